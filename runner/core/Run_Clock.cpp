/*
 * Points the replaceable clock at the real timing functions.
 */
#include "core/Run_Clock.h"

#include "core/Timing.h"

RunClock g_RunClock{Timing_Now, Timing_Sleep};

void RunClock_UseReal() { g_RunClock = RunClock{Timing_Now, Timing_Sleep}; }
