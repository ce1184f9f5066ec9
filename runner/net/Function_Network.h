// The network built-ins ("Networking" group).
#pragma once

// Clears the socket table and registers the built-ins.
void InitNetworkingFunctions();
