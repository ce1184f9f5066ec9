// The input state that the game sees during a step: keys and mouse buttons
// held, pressed and released in this step, the wheel and the mouse position.
// The window side fills it at the start of every step.
#pragma once

#include <cstdint>

constexpr int IO_KEY_COUNT = 256;
constexpr int IO_MOUSE_DEVICES = 10;
constexpr int IO_MOUSE_BUTTONS = 3;

// Step side. Mouse tables are indexed device * 3 + (button - 1).
extern uint8_t g_IOKeyHeld[IO_KEY_COUNT];
extern uint8_t g_IOKeyPressed[IO_KEY_COUNT];
extern uint8_t g_IOKeyReleased[IO_KEY_COUNT];
extern uint8_t g_IOMouseHeld[IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS];
extern uint8_t g_IOMousePressed[IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS];
extern uint8_t g_IOMouseReleased[IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS];
extern uint8_t g_IOWheelUp[IO_MOUSE_DEVICES];
extern uint8_t g_IOWheelDown[IO_MOUSE_DEVICES];
// Per device, in window client pixels.
extern int32_t g_IOMouseX[IO_MOUSE_DEVICES];
extern int32_t g_IOMouseY[IO_MOUSE_DEVICES];
// Input stages run since start.
extern int32_t g_IOStepCount;

// Whether the main window is shown (what window_get_visible answers); the
// mouse pass of the step runs only while it is set.
extern bool g_WindowVisible;

// The input stage: counts the step and clears this step's pressed and
// released edges and wheel flags.
void IO_StartStep();
// Clears everything a game sees of keyboard and mouse device 0.
void IO_Clear();

bool IO_KeyDown(int key);
bool IO_KeyPressed(int key);
bool IO_KeyReleased(int key);
bool IO_MouseButtonDown(int button, int device);
bool IO_MouseButtonPressed(int button, int device);
bool IO_MouseButtonReleased(int button, int device);
bool IO_MouseWheelUp(int device);
bool IO_MouseWheelDown(int device);

// A device's mouse position in room coordinates.
int32_t Window_ViewsMouseGetX(int device);
int32_t Window_ViewsMouseGetY(int device);
