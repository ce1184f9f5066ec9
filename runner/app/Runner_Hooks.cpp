#include "app/Runner_Hooks.h"

void RunnerHooks_ResetAll() { RunStages_Reset(); }
