// The frame driver: paces frames to the target rate, counts frames per
// second, runs one step between the device's frame start and end, and acts
// on the pending-room code.
#pragma once

#include <cstdint>

#include "core/Run_Clock.h"

// Frame timing state.
extern int64_t g_LastFrameTime;
extern int64_t g_FrameStart;
extern int64_t g_FrameElapsed;
extern int64_t g_FrameWait;
extern int32_t g_TargetRate;
extern int64_t g_FpsWindowStart;
extern int32_t g_FrameCount;

// A game switch was requested by the player-run built-in.
extern bool g_GameSwitchRequested;

void Run_Start();
void Run_BeginMainLoop();
int32_t Run_Frame();
