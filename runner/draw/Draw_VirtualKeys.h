// Drawing the visible on-screen virtual keys over the frame.
#pragma once

#include <cstdint>

// The keys are drawn by the debug overlay (g_GraphicsSeam.overlay); without one they are not drawn.

void IO_DrawVirtualKeys();
