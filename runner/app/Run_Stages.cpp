#include "app/Run_Stages.h"

Hook<bool(RunStageCall&)> g_RunStageObserver{"RunStage_Observer", false, false};

void RunStages_Reset() { g_RunStageObserver.Reset(); }
