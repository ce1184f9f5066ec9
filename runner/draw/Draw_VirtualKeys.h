// Drawing the visible on-screen virtual keys over the frame.
#pragma once

#include <cstdint>

#include "core/Hook.h"

// What drawing the keys reaches above the drawing layer: the debug overlay's
// drawing (net) of an untextured triangle list of 24-byte vertices {x, y, z,
// colour, u, v} between its begin and end. Installed once at start-up
// (App_InstallSeams).
struct DrawSeam {
    Hook<void(const void* vertices, int32_t count)> drawOverlayTriangles{"IO_DrawOverlayTriangles"};
};
extern DrawSeam g_DrawSeam;

void IO_DrawVirtualKeys();
