// One step of the game: input, the event stages in their fixed order, motion,
// collisions, drawing and background scrolling.
#pragma once

#include <cstdint>

#include "core/Hook.h"

class CInstance;

// The options chunk's freeze switch: no step while another window is active.
extern bool g_OptionFreezeOnLostFocus;
// Microseconds between the starts of this step and the previous one (`delta_time`).
extern int64_t g_StepDelta;

// A sprite's playback speed in frames per second (newer containers), or a
// value of 0 or less when the sprite does not exist; the sprite layer registers it.
extern Hook<double(int32_t sprite)> g_HookSprite_PlaybackSpeed;

void Run_Step();
void Instance_AdvanceImage(CInstance* instance);
