// The clock the frame driver, the step and the game-speed timer read.
#pragma once

#include <cstdint>

// The clock and the sleep the frame driver and the step use; tests replace
// them with a clock of their own.
struct RunClock {
    uint64_t (*now)();                    // microseconds
    uint32_t (*sleep)(int64_t microseconds);
};
extern RunClock g_RunClock;
// Puts back the real clock (Timing_Now, Timing_Sleep).
void RunClock_UseReal();
