// What the input layer reaches above itself, in one table the program fills
// once at start-up (App_InstallSeams).
#pragma once

#include "core/Hook.h"

struct InputSeam {
    // The GUI transform the virtual keys are hit through (the drawing pass's:
    // 4x4 floats, row-major, applied to row vectors); null stands for the identity.
    Hook<const float*()> guiMatrix{"GUI_Matrix", nullptr};
};
extern InputSeam g_InputSeam;
