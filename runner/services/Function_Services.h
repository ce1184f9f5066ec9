// The platform-service built-ins of this platform: the user's language and the power-save switch.
#pragma once

void InitServicesFunctions();
