/*
 * Holds the keyboard, mouse and wheel state as plain global tables, with range-checked queries
 * over them. IO_StartStep wipes what lasts a single step, while held flags and mouse positions
 * persist until something else changes them. A query with a key, button or device out of range
 * answers false, or 0 for a position.
 */
#include "shell/IO_Main.h"

#include <cstring>

uint8_t g_IOKeyHeld[IO_KEY_COUNT] = {};
uint8_t g_IOKeyPressed[IO_KEY_COUNT] = {};
uint8_t g_IOKeyReleased[IO_KEY_COUNT] = {};
uint8_t g_IOMouseHeld[IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS] = {};
uint8_t g_IOMousePressed[IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS] = {};
uint8_t g_IOMouseReleased[IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS] = {};
uint8_t g_IOWheelUp[IO_MOUSE_DEVICES] = {};
uint8_t g_IOWheelDown[IO_MOUSE_DEVICES] = {};
int32_t g_IOMouseX[IO_MOUSE_DEVICES] = {};
int32_t g_IOMouseY[IO_MOUSE_DEVICES] = {};
int32_t g_IOStepCount = 0;
bool g_WindowVisible = false;

namespace {

bool KeyInRange(int key) { return key >= 0 && key < IO_KEY_COUNT; }

// Flattens device and button into one table index, with buttons counted from 1: button 2 of device
// 3 gives 3 * 3 + 1 = 10. Callers must test for -1 before indexing.
int MouseSlot(int button, int device) {
    if (button < 1 || button > IO_MOUSE_BUTTONS || device < 0 || device >= IO_MOUSE_DEVICES) return -1;
    return device * IO_MOUSE_BUTTONS + (button - 1);
}

bool DeviceInRange(int device) { return device >= 0 && device < IO_MOUSE_DEVICES; }

}  // namespace

// Has to run before the step's new edges are written, or it would erase them. The held tables are
// left alone, so a key kept down still reads as held in later steps.
void IO_StartStep() {
    ++g_IOStepCount;
    std::memset(g_IOKeyPressed, 0, sizeof g_IOKeyPressed);
    std::memset(g_IOKeyReleased, 0, sizeof g_IOKeyReleased);
    std::memset(g_IOWheelUp, 0, sizeof g_IOWheelUp);
    std::memset(g_IOWheelDown, 0, sizeof g_IOWheelDown);
    std::memset(g_IOMousePressed, 0, sizeof g_IOMousePressed);
    std::memset(g_IOMouseReleased, 0, sizeof g_IOMouseReleased);
}

// Unlike IO_StartStep this also drops the held state, but for the mouse it touches device 0 alone.
// Positions and the step count stay.
void IO_Clear() {
    std::memset(g_IOKeyHeld, 0, sizeof g_IOKeyHeld);
    std::memset(g_IOKeyPressed, 0, sizeof g_IOKeyPressed);
    std::memset(g_IOKeyReleased, 0, sizeof g_IOKeyReleased);
    g_IOWheelUp[0] = 0;
    g_IOWheelDown[0] = 0;
    for (int b = 1; b <= IO_MOUSE_BUTTONS; ++b) {
        // Buttons 1 to 3 of device 0 map to slots 0 to 2, so -1 cannot occur here.
        int slot = MouseSlot(b, 0);
        g_IOMouseHeld[slot] = 0;
        g_IOMousePressed[slot] = 0;
        g_IOMouseReleased[slot] = 0;
    }
}

bool IO_KeyDown(int key) { return KeyInRange(key) && g_IOKeyHeld[key] != 0; }
bool IO_KeyPressed(int key) { return KeyInRange(key) && g_IOKeyPressed[key] != 0; }
bool IO_KeyReleased(int key) { return KeyInRange(key) && g_IOKeyReleased[key] != 0; }

bool IO_MouseButtonDown(int button, int device) {
    int slot = MouseSlot(button, device);
    return slot >= 0 && g_IOMouseHeld[slot] != 0;
}

bool IO_MouseButtonPressed(int button, int device) {
    int slot = MouseSlot(button, device);
    return slot >= 0 && g_IOMousePressed[slot] != 0;
}

bool IO_MouseButtonReleased(int button, int device) {
    int slot = MouseSlot(button, device);
    return slot >= 0 && g_IOMouseReleased[slot] != 0;
}

bool IO_MouseWheelUp(int device) { return DeviceInRange(device) && g_IOWheelUp[device] != 0; }
bool IO_MouseWheelDown(int device) { return DeviceInRange(device) && g_IOWheelDown[device] != 0; }

// Rooms have no views yet, so room coordinates are the window's.
int32_t Window_ViewsMouseGetX(int device) { return DeviceInRange(device) ? g_IOMouseX[device] : 0; }
// The 0 for a device out of range cannot be told from a real position at the edge.
int32_t Window_ViewsMouseGetY(int device) { return DeviceInRange(device) ? g_IOMouseY[device] : 0; }
