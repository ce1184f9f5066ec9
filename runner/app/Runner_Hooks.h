// Resetting what tests replace: the debugger's seams and the frame's and the step's
// stages (app/Run_Stages.h). The wiring itself is app/Runner_Layers.h.
#pragma once

#include "app/Run_Stages.h"
#include "app/Runner_Layers.h"
#include "core/Profiler.h"
#include "vm/VM_Debug.h"

// Puts back every replaced stage and forgets the debugger's functions (tests).
void RunnerHooks_ResetAll();
