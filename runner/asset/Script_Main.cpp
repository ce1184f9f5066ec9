#include "asset/Script_Main.h"

// No script table is loaded yet in this build: every name answers "none".
int32_t Script_Find(const char* /*name*/) { return -1; }
