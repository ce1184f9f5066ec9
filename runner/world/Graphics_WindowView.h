// Mapping mouse positions between the window and the room, through the
// letterbox of the application surface and the views drawn in the last frame.
#pragma once

#include <cstdint>

#include "core/Hook.h"
#include "gfx/Window_Letterbox.h"

constexpr int32_t WINDOW_VIEW_SLOTS = 32;

struct WindowViewSlot {
    bool active;
    float viewX, viewY, viewWidth, viewHeight;
    float portX, portY, portWidth, portHeight;
    float angle;  // degrees
    int32_t surface;
    int32_t camera;
};

extern WindowViewSlot g_WindowViews[WINDOW_VIEW_SLOTS];
extern int32_t g_WindowViewCount;

// Written by the drawing pass: the port scales (surface size over the
// bounding box of the visible ports). The application surface's letterbox is
// gfx/Window_Letterbox.h.
extern float g_ViewPortScaleX;
extern float g_ViewPortScaleY;

void WindowView_Init();
void WindowView_Set(int32_t index, float portX, float portY, float portWidth, float portHeight, float viewX,
                    float viewY, float viewWidth, float viewHeight, float angle, int32_t surface, int32_t camera);
void WindowView_Clear(int32_t index);
// x and y already reduced by the letterbox left and top; outputs untouched
// for an unusable slot.
void WindowView_MouseToRoom(int32_t index, int32_t x, int32_t y, int32_t* roomX, int32_t* roomY);
void WindowView_MouseToRoomAll(int32_t x, int32_t y, int32_t* roomX, int32_t* roomY);
void WindowView_RoomToWindow(int32_t index, float x, float y, int32_t* outX, int32_t* outY);

int32_t Window_MouseGetX();
int32_t Window_MouseGetY();
int32_t Window_ViewMouseGetX(int32_t view);
int32_t Window_ViewMouseGetY(int32_t view);
void Window_ViewsMouseGet(int32_t* x, int32_t* y, int32_t device);
int32_t Window_ViewsMouseGetX(int32_t device);
int32_t Window_ViewsMouseGetY(int32_t device);
