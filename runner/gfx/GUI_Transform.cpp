/*
 * Places GUI drawing on the frame and keeps the matrix that turns window pixels back into GUI
 * coordinates. GUI_BeginDraw sets the viewport and a projection centred on the frame, then
 * GUI_SetTransform has GUI_ComputeTransform turn g_GUISettings and the letterbox rectangle into a
 * scale and an offset, which give the view matrix, the view bounds and g_GUIInverse. A change of
 * settings or window size reaches g_GUIInverse only at the next GUI_SetTransform.
 */
#include "gfx/GUI_Transform.h"

#include <cmath>

#include "gfx/Graphics_Device.h"
#include "gfx/Graphics_Transform.h"
#include "gfx/Graphics_Window.h"
#include "gfx/Matrix.h"
#include "gfx/Window_Letterbox.h"

GUISettings g_GUISettings;
float g_GUIInverse[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

namespace {
bool g_GUIDrawing = false;
}  // namespace

int32_t Display_FrameWidth() { return g_BackBufferWidth > 0 ? g_BackBufferWidth : g_WindowClientWidth; }
int32_t Display_FrameHeight() { return g_BackBufferHeight > 0 ? g_BackBufferHeight : g_WindowClientHeight; }

bool GUI_Drawing() { return g_GUIDrawing; }
void GUI_SetDrawing(bool drawing) { g_GUIDrawing = drawing; }

void GUI_Reset() {
    g_GUISettings = GUISettings{};
    Matrix_Identity(g_GUIInverse);
    g_GUIDrawing = false;
}

void GUI_ComputeTransform(float* view, float* inverse, float* scaleX, float* scaleY, float* offsetX,
                          float* offsetY) {
    int32_t l = 0, t = 0, r = 0, b = 0;
    Window_GetLetterboxRect(&l, &t, &r, &b);
    const float W = float(r - l), H = float(b - t);
    const GUISettings& g = g_GUISettings;
    float sx = 1.0f, sy = 1.0f, ox, oy;
    if (g.maximise) {
        ox = -std::floor(float(Display_FrameWidth()) * 0.5f);
        oy = -std::floor(float(Display_FrameHeight()) * 0.5f);
        // The default offset, 2147483648, means none was given and leaves the centred one.
        if (g.maximiseOffsetX != 2147483648.0f) ox += g.maximiseOffsetX;
        if (g.maximiseOffsetY != 2147483648.0f) oy += g.maximiseOffsetY;
        sx = g.maximiseScaleX;
        sy = g.maximiseScaleY;
    } else {
        // A GUI size of 0 or less follows the window: no division by it.
        if (g.width > 0) sx = W / float(g.width);
        if (g.height > 0) sy = H / float(g.height);
        // Offsets count from the frame's centre. With a frame 1000 wide, a letterbox 800 wide and
        // a GUI width of 400, sx is 2 and ox is -400, so GUI x 0 lands at pixel 100.
        ox = -std::floor(W * 0.5f);
        oy = -std::floor(H * 0.5f);
    }
    // A scale of zero (a window with no area) would make the inverse infinite.
    if (!(sx != 0.0f) || !std::isfinite(sx)) sx = 1.0f;
    // NaN != 0 is true, so a NaN scale is caught by isfinite and not by the zero test.
    if (!(sy != 0.0f) || !std::isfinite(sy)) sy = 1.0f;
    Matrix_Identity(view);
    view[0] = sx;
    view[5] = sy;
    view[12] = ox;
    view[13] = oy;
    view[14] = 1.0f;
    Matrix_Identity(inverse);
    inverse[0] = 1.0f / sx;
    inverse[5] = 1.0f / sy;
    // Pixels count from the frame's corner, hence the added half frame: pixel 100 above gives (100
    // - 500 + 400) / 2 = 0.
    inverse[12] = -(float(Display_FrameWidth()) * 0.5f + ox) / sx;
    inverse[13] = -(float(Display_FrameHeight()) * 0.5f + oy) / sy;
    inverse[14] = -1.0f;
    *scaleX = sx;
    *scaleY = sy;
    *offsetX = ox;
    *offsetY = oy;
}

void GUI_SetTransform() {
    float view[16], sx, sy, ox, oy;
    GUI_ComputeTransform(view, g_GUIInverse, &sx, &sy, &ox, &oy);
    Graphics_SetMatrix(kMatrixView, view);
    const float w = float(Display_FrameWidth()) * 0.5f, h = float(Display_FrameHeight()) * 0.5f;
    int32_t* bounds = g_Transform.viewBounds;
    // Rounded outwards so that partly visible units count: above, -50 to 450.
    bounds[0] = int32_t(std::floor((-w - ox) / sx));
    bounds[2] = int32_t(std::ceil((w - ox) / sx));
    bounds[1] = int32_t(std::floor((-h - oy) / sy));
    bounds[3] = int32_t(std::ceil((h - oy) / sy));
    Graphics_MarkWorldChanged();
}

void GUI_BeginDraw() {
    const int32_t w = Display_FrameWidth(), h = Display_FrameHeight();
    Display_SetViewport(0, 0, w, h);
    float projection[16];
    Matrix_BuildOrtho(projection, float(w), -float(h), 1.0f, 32000.0f);
    Graphics_SetMatrix(kMatrixProjection, projection);
    GUI_SetTransform();
}
