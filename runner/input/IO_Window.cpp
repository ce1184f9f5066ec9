// The window side of the input state: what the window procedure records
// between two steps, and its transfer into the step side.
#include <cstring>

#include "core/Error.h"
#include "platform/window/Platform_Window.h"
#include "input/Gamepad_Main.h"
#include "input/IO_Main.h"
#include "input/IO_Window.h"
#include "input/Joystick_Events.h"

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

// ---- The window's events ------------------------------------------------------------

namespace {

constexpr int kWindowShift = 16, kWindowControl = 17, kWindowAlt = 18, kWindowF4 = 115;

// The physical key of the right shift, learnt when it goes down: its release
// arrives without the side, so the scan code tells the two apart.
int g_RightShiftScanCode = 0;

// Characters the desktop types for keys that make no text event.
void TypeControlCharacter(const PlatformEvent& e) {
    if (e.alt) return;
    switch (e.key) {
        case 8: case 9: case 13: case 27: IO_WindowChar(static_cast<uint16_t>(e.key)); break;
        default: break;
    }
}

// A modifier goes down as its generic code and its side's own (left 160/162/164, right 161/163/165).
void WindowKeyDown(const PlatformEvent& e) {
    switch (e.key) {
        case kWindowAlt:
            IO_WindowKeyDown(kWindowAlt, e.repeat);
            IO_WindowKeyDown(e.extended ? 165 : 164, e.repeat);
            return;
        case kWindowControl:
            IO_WindowKeyDown(kWindowControl, e.repeat);
            IO_WindowKeyDown(e.extended ? 163 : 162, e.repeat);
            return;
        case kWindowShift:
            IO_WindowKeyDown(kWindowShift, e.repeat);
            if (e.extended) {
                g_RightShiftScanCode = e.scanCode;
                IO_WindowKeyDown(161, e.repeat);
            } else {
                IO_WindowKeyDown(160, e.repeat);
            }
            return;
        case kWindowF4:
            // Alt+F4 is the desktop's close command, no key press, except in a
            // game started by another game: that game ends and sees its F4.
            if (e.alt) {
                if (g_ErrorChildGame) IO_WindowKeyDown(kWindowF4, e.repeat);
                return;
            }
            break;
        default: break;
    }
    if (e.key <= 0) return;
    IO_WindowKeyDown(e.key, e.repeat);
    TypeControlCharacter(e);
}

void WindowKeyUp(const PlatformEvent& e) {
    int modifiers = (e.shift ? 1 : 0) | (e.alt ? 2 : 0) | (e.control ? 4 : 0);
    switch (e.key) {
        case kWindowAlt:
            IO_WindowKeyUp(kWindowAlt, modifiers);
            IO_WindowKeyUp(e.extended ? 165 : 164, modifiers);
            return;
        case kWindowControl:
            IO_WindowKeyUp(kWindowControl, modifiers);
            IO_WindowKeyUp(e.extended ? 163 : 162, modifiers);
            return;
        case kWindowShift:
            IO_WindowKeyUp(kWindowShift, modifiers);
            IO_WindowKeyUp(e.scanCode == g_RightShiftScanCode && g_RightShiftScanCode != 0 ? 161 : 160, modifiers);
            return;
        default: break;
    }
    if (e.key > 0) IO_WindowKeyUp(e.key, modifiers);
}

void WindowText(const char* text) {
    // UTF-8 into UTF-16 units; characters beyond the 16-bit plane become a
    // surrogate pair as the desktop's character messages deliver them.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0) {
        uint32_t c = *p;
        int more = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        c &= more == 0 ? 0x7F : more == 1 ? 0x1F : more == 2 ? 0x0F : 0x07;
        ++p;
        for (int i = 0; i < more && (*p & 0xC0) == 0x80; ++i, ++p) c = (c << 6) | (*p & 0x3F);
        if (c >= 0x10000 && c <= 0x10FFFF) {
            c -= 0x10000;
            IO_WindowChar(static_cast<uint16_t>(0xD800 + (c >> 10)));
            IO_WindowChar(static_cast<uint16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            IO_WindowChar(static_cast<uint16_t>(c));
        }
    }
}

// The mouse is captured while any of its buttons is held, so a release outside the window still arrives.
void WindowMouseDown(int button, int x, int y) {
    if (g_IOWindow.captureCount++ == 0) PlatformWindow_SetMouseCapture(true);
    IO_WindowMouseDown(button, x, y);
}

void WindowMouseUp(int button, int x, int y) {
    if (g_IOWindow.captureCount-- <= 1) {
        g_IOWindow.captureCount = 0;
        PlatformWindow_SetMouseCapture(false);
    }
    IO_WindowMouseUp(button, x, y);
}

// Records an event of input's own; false for one the pump acts on.
bool TakeWindowEvent(const PlatformEvent& e) {
    switch (e.kind) {
        case PlatformEventKind::KeyDown:
            WindowKeyDown(e);
            return false;  // recorded, and handed on for the desktop's key commands
        case PlatformEventKind::KeyUp: WindowKeyUp(e); return true;
        case PlatformEventKind::Text: WindowText(e.text); return true;
        case PlatformEventKind::MouseMove: IO_WindowMouseMove(e.x, e.y); return true;
        case PlatformEventKind::MouseDown:
            if (e.button != 0) WindowMouseDown(e.button, e.x, e.y);
            return true;
        case PlatformEventKind::MouseUp:
            if (e.button != 0) WindowMouseUp(e.button, e.x, e.y);
            return true;
        case PlatformEventKind::MouseWheel:
            if (e.wheel > 0) IO_WindowWheelUp();
            if (e.wheel < 0) IO_WindowWheelDown();
            return true;
        case PlatformEventKind::DeviceAdded:
        case PlatformEventKind::DeviceRemoved:
            Joystick_Detect();
            Gamepad_DeviceChange();
            return true;
        default: return false;
    }
}

}  // namespace

bool IO_PollWindowEvent(PlatformEvent* event) {
    while (PlatformWindow_PollEvent(event))
        if (!TakeWindowEvent(*event)) return true;
    return false;
}
