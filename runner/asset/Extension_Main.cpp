#include "asset/Extension_Main.h"

// No extension package is loaded yet in this build: every name answers "none".
int32_t Extension_FindFunction(const char* /*name*/) { return -1; }
