/*
 * Holds the keyboard and mouse state that the game sees during a step, and the functions that
 * query, set and clear it. The state has two sides: the g_IO arrays for the current step and
 * g_IOWindow for the window. IO_StartStep empties the one-step arrays and then refills the state
 * from a recording or from live input. IO_Init must run first, as it sets up the key map, the
 * recording and the virtual keys.
 */
#include "input/IO_Main.h"

#include <cstring>

#include "core/Common_Utf8.h"
#include "input/IO_Record.h"
#include "input/IO_VirtualKeys.h"
#include "input/Joystick_Events.h"
#include "input/Gamepad_Main.h"

uint8_t g_IOKeyHeld[IO_KEY_COUNT] = {};
uint8_t g_IOKeyPressed[IO_KEY_COUNT] = {};
uint8_t g_IOKeyReleased[IO_KEY_COUNT] = {};
int32_t g_IOLastKey = 0;
int32_t g_IOCurrentKey = 0;
uint16_t g_IOLastChar = 0;
uint16_t g_IOTypedText[IO_TEXT_UNITS] = {};
int32_t g_IOTypedLength = 0;
// All zero at first, which would map every key to 0; IO_ResetKeyMap makes each key stand for
// itself.
int32_t g_IOKeyMap[IO_KEY_COUNT] = {};
// One row of IO_MOUSE_BUTTONS entries per device; MouseSlot computes the index. The pressed and
// released arrays are laid out alike.
uint8_t g_IOMouseHeld[IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS] = {};
uint8_t g_IOMousePressed[IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS] = {};
uint8_t g_IOMouseReleased[IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS] = {};
int32_t g_IOLastMouseButton[IO_MOUSE_DEVICES] = {};
int32_t g_IOCurrentMouseButton[IO_MOUSE_DEVICES] = {};
uint8_t g_IOWheelUp[IO_MOUSE_DEVICES] = {};
uint8_t g_IOWheelDown[IO_MOUSE_DEVICES] = {};
int32_t g_IOMouseX[IO_MOUSE_DEVICES] = {};
int32_t g_IOMouseY[IO_MOUSE_DEVICES] = {};
int32_t g_IORecordedMouseX = 0;
int32_t g_IORecordedMouseY = 0;
int32_t g_IOCursorScreenX = 0;
int32_t g_IOCursorScreenY = 0;
int32_t g_IOStepCount = 0;

// The window's side of the input. It has mouse buttons for device 0 only, indexed by button - 1.
IOWindowSide g_IOWindow;

IOPointer g_PointerCurrent[IO_POINTER_COUNT] = {};
IOPointer g_PointerPrevious[IO_POINTER_COUNT] = {};

bool g_WindowVisible = false;


namespace {

bool KeyInRange(int key) { return key >= 0 && key < IO_KEY_COUNT; }
bool DeviceInRange(int device) { return device >= 0 && device < IO_MOUSE_DEVICES; }
bool ButtonInRange(int button) { return button >= 1 && button <= IO_MOUSE_BUTTONS; }

// Buttons count from 1 but entries from 0: button 1 of device 0 is entry 0, and button 2 of device
// 1 is entry IO_MOUSE_BUTTONS + 1. Callers must test for -1 before indexing.
int MouseSlot(int button, int device) {
    if (!ButtonInRange(button) || !DeviceInRange(device)) return -1;
    return device * IO_MOUSE_BUTTONS + (button - 1);
}

void ClearTypedText() {
    g_IOTypedLength = 0;
    std::memset(g_IOTypedText, 0, sizeof g_IOTypedText);
    std::memset(g_IOWindow.typedText, 0, sizeof g_IOWindow.typedText);
}

}  // namespace

// Has to run before g_PointerCurrent takes new values; afterwards both tables would hold the same
// state and the change between them would be lost.
void IO_CopyPointerTables() { std::memcpy(g_PointerPrevious, g_PointerCurrent, sizeof g_PointerPrevious); }

void IO_Init() {
    std::memset(g_PointerPrevious, 0, sizeof g_PointerPrevious);
    IO_Clear();
    IO_ResetKeyMap();
    IO_RecordOpen();
    // Buttons made from options.ini before the input started are kept.
    if (g_IOVirtualKeys == nullptr) IO_CreateVirtualKeys();
    Joystick_Reset();
}

void IO_End() {
    // IO_Init does not start the gamepads, but they are ended here with the rest of the input.
    Gamepad_Shutdown();
    IO_RecordClose();
    IO_FreeVirtualKeys();
}

// Presses, releases and wheel turns last one step, so they are emptied before new input arrives.
// The held arrays are left alone, because a key stays down across steps.
void IO_StartStep(const float* guiInverse) {
    ++g_IOStepCount;
    std::memset(g_IOKeyPressed, 0, sizeof g_IOKeyPressed);
    std::memset(g_IOKeyReleased, 0, sizeof g_IOKeyReleased);
    std::memset(g_IOWheelUp, 0, sizeof g_IOWheelUp);
    std::memset(g_IOWheelDown, 0, sizeof g_IOWheelDown);
    std::memset(g_IOMousePressed, 0, sizeof g_IOMousePressed);
    std::memset(g_IOMouseReleased, 0, sizeof g_IOMouseReleased);
    // Playback replaces live input completely: window input, gamepads and virtual keys are not
    // touched in such a step.
    if (IO_PlaybackActive()) {
        IO_PlaybackReadStep();
    } else {
        IO_TakeWindowInput();
        Gamepad_PollPads();
        IO_UpdateVirtualKeys(guiInverse);
    }
    // Written last so that the record contains the whole input of the step, virtual keys included.
    if (IO_RecordActive()) IO_RecordWriteStep();
}

// Clears both sides, since input left in g_IOWindow could return with the next step. For the mouse
// this covers device 0 only; the key map stays as it is.
void IO_Clear() {
    ClearTypedText();
    IO_ClearKeyboard();
    g_IOLastMouseButton[0] = g_IOCurrentMouseButton[0] = 0;
    g_IOWindow.lastMouseButton = g_IOWindow.currentMouseButton = 0;
    g_IOWheelUp[0] = g_IOWheelDown[0] = 0;
    g_IOWindow.wheelUp = g_IOWindow.wheelDown = 0;
    for (int b = 1; b <= IO_MOUSE_BUTTONS; ++b) {
        int slot = MouseSlot(b, 0);
        g_IOMouseHeld[slot] = g_IOMousePressed[slot] = g_IOMouseReleased[slot] = 0;
        g_IOWindow.mouseHeld[b - 1] = g_IOWindow.mousePressed[b - 1] = g_IOWindow.mouseReleased[b - 1] = 0;
    }
}

// ---- Keyboard ----------------------------------------------------------------

bool IO_KeyDown(int key) { return KeyInRange(key) && g_IOKeyHeld[key] != 0; }
bool IO_KeyPressed(int key) { return KeyInRange(key) && g_IOKeyPressed[key] != 0; }
bool IO_KeyReleased(int key) { return KeyInRange(key) && g_IOKeyReleased[key] != 0; }

int32_t IO_GetLastKey() { return g_IOLastKey; }

// The key is stored without a range check, unlike in IO_SetCurrentKey. The current key is reset on
// the window's side only; g_IOCurrentKey keeps its value.
void IO_SetLastKey(int key) {
    g_IOLastKey = key;
    g_IOWindow.lastKey = key;
    g_IOWindow.currentKey = 0;
}

int32_t IO_GetCurrentKey() { return g_IOCurrentKey; }

void IO_SetCurrentKey(int key) {
    if (KeyInRange(key)) g_IOCurrentKey = key;
}

uint16_t IO_GetLastChar() { return g_IOLastChar; }

void IO_SetLastChar(int value) {
    // Keeps the low byte and extends its sign to 16 bits: 0x41 stays 0x0041, while 0xE9 becomes
    // 0xFFE9.
    uint16_t unit = static_cast<uint16_t>(static_cast<int16_t>(static_cast<int8_t>(value & 0xFF)));
    g_IOLastChar = unit;
    g_IOWindow.lastChar = unit;
}

// The text lives in a static buffer that the next call overwrites, so a caller who needs it longer
// must copy it.
const char* IO_GetKeyboardString() {
    // Three bytes at most per unit, and the terminator.
    static char text[3 * (IO_TEXT_UNITS - 1) + 4];
    char* out = text;
    for (int i = 0; i < IO_TEXT_UNITS - 1 && g_IOTypedText[i] != 0; ++i) Utf8_EncodeNext(&out, g_IOTypedText[i]);
    *out = '\0';
    return text;
}

// Null empties the string, and text beyond IO_TEXT_UNITS - 1 units is cut to leave room for the
// terminator. Units after the terminator may be left from an older string; readers stop at the 0.
void IO_SetKeyboardString(const char* text) {
    int n = 0;
    if (text != nullptr) {
        const char* p = text;
        while (*p != '\0' && n < IO_TEXT_UNITS - 1) g_IOTypedText[n++] = Utf8_DecodeNext(&p);
    }
    g_IOTypedText[n] = 0;
    g_IOTypedLength = n;
    std::memcpy(g_IOWindow.typedText, g_IOTypedText, sizeof g_IOTypedText);
}

// Both sides are cleared, or a press still held in g_IOWindow could bring the key back.
void IO_ClearKey(int key) {
    if (!KeyInRange(key)) return;
    g_IOKeyHeld[key] = g_IOKeyPressed[key] = g_IOKeyReleased[key] = 0;
    g_IOWindow.keyHeld[key] = g_IOWindow.keyPressed[key] = g_IOWindow.keyReleased[key] = 0;
}

// The typed text is not part of this; IO_Clear empties it separately.
void IO_ClearKeyboard() {
    g_IOLastKey = g_IOCurrentKey = 0;
    g_IOLastChar = 0;
    g_IOWindow.lastKey = g_IOWindow.currentKey = 0;
    g_IOWindow.lastChar = 0;
    std::memset(g_IOKeyHeld, 0, sizeof g_IOKeyHeld);
    std::memset(g_IOKeyPressed, 0, sizeof g_IOKeyPressed);
    std::memset(g_IOKeyReleased, 0, sizeof g_IOKeyReleased);
    std::memset(g_IOWindow.keyHeld, 0, sizeof g_IOWindow.keyHeld);
    std::memset(g_IOWindow.keyPressed, 0, sizeof g_IOWindow.keyPressed);
    std::memset(g_IOWindow.keyReleased, 0, sizeof g_IOWindow.keyReleased);
}

// A key out of range has no entry and is returned unchanged, as if mapped to itself.
int32_t IO_GetKeyMap(int key) { return KeyInRange(key) ? g_IOKeyMap[key] : key; }

void IO_SetKeyMap(int key, int to) {
    if (KeyInRange(key)) g_IOKeyMap[key] = to;
}

void IO_ResetKeyMap() {
    for (int k = 0; k < IO_KEY_COUNT; ++k) g_IOKeyMap[k] = k;
}

// ---- Mouse --------------------------------------------------------------------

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

int32_t IO_GetLastMouseButton(int device) { return DeviceInRange(device) ? g_IOLastMouseButton[device] : 0; }
int32_t IO_GetMouseButton(int device) { return DeviceInRange(device) ? g_IOCurrentMouseButton[device] : 0; }

// Button 0 is out of range and is ignored, so this cannot reset the value to none; IO_Clear does
// that for device 0 by writing the array directly.
void IO_SetLastMouseButton(int button, int device) {
    if (ButtonInRange(button) && DeviceInRange(device)) g_IOLastMouseButton[device] = button;
}

void IO_SetMouseButton(int button, int device) {
    if (ButtonInRange(button) && DeviceInRange(device)) g_IOCurrentMouseButton[device] = button;
}

bool IO_MouseWheelUp(int device) { return DeviceInRange(device) && g_IOWheelUp[device] != 0; }
bool IO_MouseWheelDown(int device) { return DeviceInRange(device) && g_IOWheelDown[device] != 0; }

void IO_ClearMouseButton(int button, int device) {
    int slot = MouseSlot(button, device);
    if (slot < 0) return;
    g_IOMouseHeld[slot] = g_IOMousePressed[slot] = g_IOMouseReleased[slot] = 0;
    // Other devices have no buttons in g_IOWindow, so only their step state is cleared.
    if (device == 0) {
        g_IOWindow.mouseHeld[button - 1] = g_IOWindow.mousePressed[button - 1] = g_IOWindow.mouseReleased[button - 1] = 0;
    }
}
