// One step of the game: input, the event stages in their fixed order, motion,
// collisions, drawing and background scrolling.
#pragma once

#include <cstdint>

#include "world/Instance_Image.h"
#include "world/RunState.h"

// The options chunk's freeze switch: no step while another window is active.
extern bool g_OptionFreezeOnLostFocus;

void Run_Step();
