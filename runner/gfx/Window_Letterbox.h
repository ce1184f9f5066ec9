// The application surface's place in the window: the letterbox it is drawn into when its aspect
// is kept, with bars on two sides.
#pragma once

#include <cstdint>

// Written by the drawing pass: the application surface, whether it is in use this frame and kept in
// aspect. The bars belong to a surface in use whether the pass copies it to the window or the game
// draws it there itself (through the GUI layer, which the bars frame as well).
extern int32_t g_AppSurfaceWidth;
extern int32_t g_AppSurfaceHeight;
extern bool g_AppSurfaceInUse;
extern bool g_AppSurfaceKeepAspect;

// The rectangle of the back buffer the application surface fills (all of it without bars).
void Window_GetLetterboxRect(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);
