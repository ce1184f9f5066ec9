/*
 * Holds the step-timing values shared across the run, zero at start.
 */
#include "world/RunState.h"

int64_t g_StepDelta = 0;
int64_t g_LastStepTime = 0;
