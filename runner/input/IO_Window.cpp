// The window side of the input state: what the window procedure records
// between two steps, and its transfer into the step side.
#include <cstring>

#include "platform/window/Platform_Window.h"
#include "input/IO_Main.h"
#include "input/IO_Window.h"
#include "input/Input_Seams.h"

namespace {

// A physical key as the game sees it; -1 when the map sends it out of range.
int MapKey(int key) {
    int mapped = IO_GetKeyMap(key);
    return mapped >= 0 && mapped < IO_KEY_COUNT ? mapped : -1;
}

}  // namespace

void IO_WindowKeyDown(int key, bool repeat) {
    int k = MapKey(key);
    if (k < 0) return;
    IOWindowSide& w = g_IOWindow;
    w.previousCurrentKey = w.currentKey;
    w.lastKey = k;
    w.currentKey = k;
    if (w.keyHeld[k] == 0 && !repeat) w.keyPressed[k] = 1;
    w.keyHeld[k] = 1;
}

void IO_WindowKeyUp(int key, int /*modifiers*/) {
    int k = MapKey(key);
    if (k < 0) return;
    IOWindowSide& w = g_IOWindow;
    if (w.currentKey == k) {
        int prev = w.previousCurrentKey;
        bool prevHeld = prev >= 0 && prev < IO_KEY_COUNT && w.keyHeld[prev] != 0;
        w.currentKey = prevHeld && prev != k ? prev : 0;
    }
    w.keyHeld[k] = 0;
    w.keyReleased[k] = 1;
}

void IO_WindowChar(uint16_t unit) {
    IOWindowSide& w = g_IOWindow;
    w.lastChar = unit;
    // A full buffer starts over empty; the typed length stays the count of
    // units in the text, so backspace and the next character behave.
    if (g_IOTypedLength >= IO_TEXT_UNITS - 2) {
        g_IOTypedLength = 0;
        w.typedText[0] = 0;
    }
    if (unit == 8 && g_IOTypedLength > 0) {
        --g_IOTypedLength;
        w.typedText[g_IOTypedLength] = 0;
        return;
    }
    if (unit < 32) {
        w.typedText[g_IOTypedLength] = 0;
        return;
    }
    w.typedText[g_IOTypedLength++] = unit;
    w.typedText[g_IOTypedLength] = 0;
}

void IO_WindowMouseDown(int button, int x, int y) {
    if (button < 1 || button > IO_MOUSE_BUTTONS) return;
    IOWindowSide& w = g_IOWindow;
    w.currentMouseButton = button;
    w.lastMouseButton = button;
    if (w.mouseHeld[button - 1] == 0) w.mousePressed[button - 1] = 1;
    w.mouseHeld[button - 1] = 1;
    if (button == 1) {
        g_PointerCurrent[0].x = x;
        g_PointerCurrent[0].y = y;
        g_PointerCurrent[0].state = IO_POINTER_DOWN | 3u;
    }
}

void IO_WindowMouseUp(int button, int x, int y) {
    if (button < 1 || button > IO_MOUSE_BUTTONS) return;
    IOWindowSide& w = g_IOWindow;
    w.currentMouseButton = 0;
    w.mouseHeld[button - 1] = 0;
    w.mousePressed[button - 1] = 0;
    w.mouseReleased[button - 1] = 1;
    if (button == 1) {
        g_PointerCurrent[0].x = x;
        g_PointerCurrent[0].y = y;
        g_PointerCurrent[0].state = 0;
    }
}

void IO_WindowWheelUp() { g_IOWindow.wheelUp = 1; }
void IO_WindowWheelDown() { g_IOWindow.wheelDown = 1; }

void IO_WindowMouseMove(int x, int y) {
    g_IOWindow.mouseX = x;
    g_IOWindow.mouseY = y;
}

void IO_TakeWindowInput() {
    IOWindowSide& w = g_IOWindow;
    if (w.seed) {
        std::memcpy(w.typedText, g_IOTypedText, sizeof w.typedText);
        w.lastChar = g_IOLastChar;
        w.lastKey = g_IOLastKey;
        w.currentKey = g_IOCurrentKey;
        std::memcpy(w.keyHeld, g_IOKeyHeld, sizeof w.keyHeld);
        std::memcpy(w.keyPressed, g_IOKeyPressed, sizeof w.keyPressed);
        std::memcpy(w.keyReleased, g_IOKeyReleased, sizeof w.keyReleased);
        w.lastMouseButton = g_IOLastMouseButton[0];
        w.currentMouseButton = g_IOCurrentMouseButton[0];
        std::memcpy(w.mouseHeld, g_IOMouseHeld, sizeof w.mouseHeld);
        std::memcpy(w.mousePressed, g_IOMousePressed, sizeof w.mousePressed);
        std::memcpy(w.mouseReleased, g_IOMouseReleased, sizeof w.mouseReleased);
        w.wheelUp = g_IOWheelUp[0];
        w.wheelDown = g_IOWheelDown[0];
        w.seed = false;
    }
    PlatformWindow_GetGlobalMouse(&g_IOCursorScreenX, &g_IOCursorScreenY);

    g_IOMouseX[0] = g_IORecordedMouseX = g_PointerCurrent[0].x = w.mouseX;
    g_IOMouseY[0] = g_IORecordedMouseY = g_PointerCurrent[0].y = w.mouseY;
    g_IOLastChar = w.lastChar;
    std::memcpy(g_IOTypedText, w.typedText, sizeof g_IOTypedText);
    g_IOCurrentKey = w.currentKey;
    g_IOLastKey = w.lastKey;
    std::memcpy(g_IOKeyHeld, w.keyHeld, sizeof g_IOKeyHeld);
    for (int k = 0; k < IO_KEY_COUNT; ++k) {
        g_IOKeyPressed[k] |= w.keyPressed[k];
        g_IOKeyReleased[k] |= w.keyReleased[k];
    }
    g_IOCurrentMouseButton[0] = w.currentMouseButton;
    g_IOLastMouseButton[0] = w.lastMouseButton;
    for (int b = 0; b < IO_MOUSE_BUTTONS; ++b) {
        g_IOMouseHeld[b] = w.mouseHeld[b];
        g_IOMousePressed[b] |= w.mousePressed[b];
        g_IOMouseReleased[b] |= w.mouseReleased[b];
    }
    g_IOWheelUp[0] = w.wheelUp;
    g_IOWheelDown[0] = w.wheelDown;

    std::memset(w.keyPressed, 0, sizeof w.keyPressed);
    std::memset(w.keyReleased, 0, sizeof w.keyReleased);
    w.wheelUp = w.wheelDown = 0;
    std::memset(w.mousePressed, 0, sizeof w.mousePressed);
    std::memset(w.mouseReleased, 0, sizeof w.mouseReleased);
}


bool IO_PumpMessages() { return g_InputSeam.pumpMessages(); }

// ---- Message handlers of the window procedure -------------------------------

void Window_OnKeyDown(int key, bool repeat) { IO_WindowKeyDown(key, repeat); }

void Window_OnKeyUp(int key, int modifiers) { IO_WindowKeyUp(key, modifiers); }

void Window_OnMouseDown(int button, int x, int y) {
    if (g_IOWindow.captureCount++ == 0) PlatformWindow_SetMouseCapture(true);
    IO_WindowMouseDown(button, x, y);
}

void Window_OnMouseUp(int button, int x, int y) {
    if (g_IOWindow.captureCount-- <= 1) {
        g_IOWindow.captureCount = 0;
        PlatformWindow_SetMouseCapture(false);
    }
    IO_WindowMouseUp(button, x, y);
}

bool Window_OnMouseWheel(int delta) {
    if (delta > 0) {
        IO_WindowWheelUp();
        return true;
    }
    if (delta < 0) {
        IO_WindowWheelDown();
        return true;
    }
    return false;
}
