// The seams through which lower layers reach up (core/Error_Report.h, ...): installed once at start-up
// by Runner_RegisterLayers, and by tests that run those paths without a whole start-up.
#pragma once

void App_InstallSeams();
