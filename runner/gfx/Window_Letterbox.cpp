/*
 * Works out the centred part of the back buffer that keeps the application surface's proportions,
 * using the size and flags held in the globals here.
 */
#include "gfx/Window_Letterbox.h"

#include <cstdint>

#include "gfx/Graphics_Window.h"

int32_t g_AppSurfaceWidth = 0;
int32_t g_AppSurfaceHeight = 0;
bool g_AppSurfaceInUse = false;
bool g_AppSurfaceKeepAspect = false;

namespace {

// Toward zero, held within the integer range (NaN reads as 0).
int32_t LetterboxTrunc(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

}  // namespace

void Window_GetLetterboxRect(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
    *left = 0;
    *top = 0;
    double bw = g_BackBufferWidth, bh = g_BackBufferHeight;
    double aw = g_AppSurfaceWidth, ah = g_AppSurfaceHeight;
    if (!g_AppSurfaceInUse || !g_AppSurfaceKeepAspect || aw <= 0.0 || ah <= 0.0) {
        *right = g_BackBufferWidth;
        *bottom = g_BackBufferHeight;
        return;
    }
    double r = aw / ah;
    // The window is too tall for the surface, so the bars go above and below. A 1280x720 surface
    // in a 1920x1200 back buffer gives h = 1080, top = 60 and bottom = 1140; otherwise the bars go
    // left and right.
    if (bh > bw / r) {
        double h = (ah / aw) * bw;
        *top = LetterboxTrunc((bh - h) * 0.5);
        *bottom = LetterboxTrunc(*top + h);
        *right = g_BackBufferWidth;
    } else {
        double w = bh * r;
        *left = LetterboxTrunc((bw - w) * 0.5);
        *right = LetterboxTrunc(*left + w);
        *bottom = g_BackBufferHeight;
    }
}
