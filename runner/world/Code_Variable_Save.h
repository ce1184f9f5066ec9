// The saved-game form of the global variables.
#pragma once

class IBuffer;

// The global slots and the variable scope flags.
void Variable_SaveGlobals(IBuffer* buffer);
bool Variable_LoadGlobals(IBuffer* buffer);
