// The GUI transform: the GUI events draw in GUI coordinates, a size of the game's choosing (or the
// window's) mapped onto the frame, or a scale and offset of its own when maximised. The inverse maps
// window pixels back to GUI coordinates (the virtual keys are hit through it).
#pragma once

#include <cstdint>

// The GUI size (-1: follow the window) and maximise settings.
struct GUISettings {
    int32_t width = -1, height = -1;
    bool maximise = false;
    float maximiseScaleX = 1.0f, maximiseScaleY = 1.0f;
    float maximiseOffsetX = 2147483648.0f, maximiseOffsetY = 2147483648.0f;
};
extern GUISettings g_GUISettings;
// Window pixels to GUI coordinates (4x4, row-major, applied to row vectors), as last set.
extern float g_GUIInverse[16];

// The size the frame is drawn at: the back buffer's (the window's client area before there is one).
int32_t Display_FrameWidth();
int32_t Display_FrameHeight();

void GUI_ComputeTransform(float* view, float* inverse, float* scaleX, float* scaleY, float* offsetX, float* offsetY);
// Draws through the GUI transform from here on: the view matrix and the view bounds, the inverse kept.
void GUI_SetTransform();
// The whole frame's viewport and projection, then the GUI transform.
void GUI_BeginDraw();
// While the drawing pass runs the GUI events: a surface target reset goes back to the GUI transform.
bool GUI_Drawing();
void GUI_SetDrawing(bool drawing);
// The settings back to their defaults, the inverse to the identity, not drawing.
void GUI_Reset();
