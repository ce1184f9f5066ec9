// What the input layer reaches above itself, in one table the program fills
// once at start-up (App_InstallSeams).
#pragma once

#include "core/Hook.h"

struct InputSeam {
    // The main window's message pump (app), run by input built-ins while they
    // wait; false once the window was asked to close. Unset: false.
    Hook<bool()> pumpMessages{"Window_PumpMessages", false, false};
};
extern InputSeam g_InputSeam;
