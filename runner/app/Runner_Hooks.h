// Resetting what tests replace: the observer of the frame's and the step's stages
// (app/Run_Stages.h). The wiring itself is app/Runner_Layers.h.
#pragma once

#include "app/Run_Stages.h"
#include "app/Runner_Layers.h"
#include "core/Profiler.h"
#include "vm/VM_Debug.h"

// Forgets the stages' observer, so that every stage runs its real service again (tests).
void RunnerHooks_ResetAll();
