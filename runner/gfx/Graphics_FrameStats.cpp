#include "gfx/Graphics_FrameStats.h"

#include "core/Not_Built.h"

void Display_DumpFrameStats() { Subsystem_NotBuilt("Frame statistics"); }
