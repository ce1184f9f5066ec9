// Networking: the sockets and HTTP requests served once a step.
// Not built yet: the entry says so once.
#pragma once

void Network_Process();
