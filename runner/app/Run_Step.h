// One step of the game: input, the event stages in their fixed order, motion,
// collisions, drawing and background scrolling.
#pragma once

#include <cstdint>

#include "world/Instance_Image.h"
#include "world/RunState.h"

// The options chunk's freeze switch: no step while another window is active.
extern bool g_OptionFreezeOnLostFocus;

void Run_Step();

// The asynchronous stage as the step runs it, after the other events and before collisions: the
// transfers that finished are collected, the services post what their back ends delivered (store
// events, push notifications, queued script calls), then every request that reports progress or has
// completed fires its event (world/Async_Stage.h).
void ProcessAsyncEvents();
