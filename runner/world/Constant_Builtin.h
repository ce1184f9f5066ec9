// The built-in constants the runner defines before the game's own.
#pragma once

// Registers the built-in constants, then the platform-service families. The
// two calling-convention constants are left out while external calls are off.
void Constants_RegisterBuiltIn(bool externalCallsOff);
