// The frame profiler's start with the command line's dump file and its
// report to the remote debugger; the timing itself is the core's
// (core/Profiler.h).
#pragma once

#include <cstdint>

class IBuffer;

// Starts the profiler: a bare file name is dumped to the save area, a path as
// it stands; no file records frames for the debugger.
void Profiler_Start(const char* file, int32_t interval);
// The debugger's profile reply: the totals, the node tree and the recorded
// frames (a lone 0 before any frame or during one), then a fresh start.
void Profiler_WriteToBuffer(IBuffer* buffer);
// Lets the remote debugger pause the profiler with the game.
