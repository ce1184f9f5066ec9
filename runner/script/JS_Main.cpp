#include "script/JS_Main.h"

#include "core/Not_Built.h"

void JS_InitBuiltinObjects() { Subsystem_NotBuilt("Script objects"); }
