#include "services/Services_Main.h"

#include "core/Not_Built.h"

void Services_Tick() { Subsystem_NotBuilt("Platform services"); }
void Steam_Process() { Subsystem_NotBuilt("Steam"); }
void Services_RequestPauseEvent() { Subsystem_NotBuilt("Platform services"); }
