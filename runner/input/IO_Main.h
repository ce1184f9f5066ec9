// The input state. Two sides: the window side, which the window procedure
// writes whenever a message arrives, and the step side, which is all the
// game reads. The input stage of every step moves the window side (or one
// recorded step) into the step side, so input never changes within a step.
#pragma once

#include <cstdint>

#include "core/Hook.h"
#include "input/Gamepad_Main.h"

constexpr int IO_KEY_COUNT = 256;
constexpr int IO_MOUSE_DEVICES = 10;
constexpr int IO_MOUSE_BUTTONS = 3;
constexpr int IO_TEXT_UNITS = 1025;  // 1024 typed units and a terminator
constexpr int IO_POINTER_COUNT = 128;

// ---- Step side -------------------------------------------------------------
// Mouse tables are indexed device * 3 + (button - 1).
extern uint8_t g_IOKeyHeld[IO_KEY_COUNT];
extern uint8_t g_IOKeyPressed[IO_KEY_COUNT];
extern uint8_t g_IOKeyReleased[IO_KEY_COUNT];
extern int32_t g_IOLastKey;
extern int32_t g_IOCurrentKey;
extern uint16_t g_IOLastChar;
extern uint16_t g_IOTypedText[IO_TEXT_UNITS];
// Units in the typed text; one count for both sides.
extern int32_t g_IOTypedLength;
extern int32_t g_IOKeyMap[IO_KEY_COUNT];
extern uint8_t g_IOMouseHeld[IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS];
extern uint8_t g_IOMousePressed[IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS];
extern uint8_t g_IOMouseReleased[IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS];
extern int32_t g_IOLastMouseButton[IO_MOUSE_DEVICES];
extern int32_t g_IOCurrentMouseButton[IO_MOUSE_DEVICES];
extern uint8_t g_IOWheelUp[IO_MOUSE_DEVICES];
extern uint8_t g_IOWheelDown[IO_MOUSE_DEVICES];
// Per device, in window client pixels.
extern int32_t g_IOMouseX[IO_MOUSE_DEVICES];
extern int32_t g_IOMouseY[IO_MOUSE_DEVICES];
// Device 0's position as recorded with the step, and the desktop cursor.
extern int32_t g_IORecordedMouseX;
extern int32_t g_IORecordedMouseY;
extern int32_t g_IOCursorScreenX;
extern int32_t g_IOCursorScreenY;
// Input stages run since start.
extern int32_t g_IOStepCount;

// ---- Window side -------------------------------------------------------------
struct IOWindowSide {
    uint8_t keyHeld[IO_KEY_COUNT]{};
    uint8_t keyPressed[IO_KEY_COUNT]{};
    uint8_t keyReleased[IO_KEY_COUNT]{};
    int32_t lastKey{};
    int32_t currentKey{};
    int32_t previousCurrentKey{};
    uint16_t lastChar{};
    uint16_t typedText[IO_TEXT_UNITS]{};
    uint8_t mouseHeld[IO_MOUSE_BUTTONS]{};
    uint8_t mousePressed[IO_MOUSE_BUTTONS]{};
    uint8_t mouseReleased[IO_MOUSE_BUTTONS]{};
    int32_t currentMouseButton{};
    int32_t lastMouseButton{};
    uint8_t wheelUp{};
    uint8_t wheelDown{};
    int32_t mouseX{};
    int32_t mouseY{};
    int32_t captureCount{};
    bool seed = true;  // the first transfer starts the window side from the step side
};
extern IOWindowSide g_IOWindow;

// ---- Pointers ------------------------------------------------------------------
// One pointer: bit 31 of the state is set while it is down; x, y in window
// client pixels. Entry 0 is the mouse.
struct IOPointer {
    uint32_t state;
    int32_t x;
    int32_t y;
    int32_t reserved0;
    int32_t reserved1;
};
constexpr uint32_t IO_POINTER_DOWN = 0x80000000u;
extern IOPointer g_PointerCurrent[IO_POINTER_COUNT];
extern IOPointer g_PointerPrevious[IO_POINTER_COUNT];
// The main loop's copy before every frame: current over previous.
void IO_CopyPointerTables();

// Whether the main window is shown (what window_get_visible answers); the
// mouse pass of the step runs only while it is set.
extern bool g_WindowVisible;

// ---- Life cycle ------------------------------------------------------------------
// Once per run, after the main window exists: clears the state, resets the
// key map, opens a recording or playback and makes the virtual-key slots.
void IO_Init();
// End of a run: gamepads stopped, recording closed, virtual keys freed.
void IO_End();
// The input stage of the step. `guiInverse` maps window pixels to GUI coordinates for the virtual
// keys' hit test (4x4 floats, row-major, applied to row vectors; the drawing pass's GUI transform,
// passed down by the step); null stands for the identity.
void IO_StartStep(const float* guiInverse = nullptr);
// Clears everything a game sees of keyboard and mouse device 0, both sides.
void IO_Clear();

// ---- Keyboard --------------------------------------------------------------------
bool IO_KeyDown(int key);
bool IO_KeyPressed(int key);
bool IO_KeyReleased(int key);
int32_t IO_GetLastKey();
void IO_SetLastKey(int key);
int32_t IO_GetCurrentKey();
void IO_SetCurrentKey(int key);
uint16_t IO_GetLastChar();
void IO_SetLastChar(int value);
// The typed text as UTF-8 in one static buffer, overwritten by the next call.
const char* IO_GetKeyboardString();
void IO_SetKeyboardString(const char* text);
void IO_ClearKey(int key);
void IO_ClearKeyboard();
int32_t IO_GetKeyMap(int key);
void IO_SetKeyMap(int key, int to);
void IO_ResetKeyMap();

// ---- Mouse ---------------------------------------------------------------------------
bool IO_MouseButtonDown(int button, int device);
bool IO_MouseButtonPressed(int button, int device);
bool IO_MouseButtonReleased(int button, int device);
int32_t IO_GetLastMouseButton(int device);
int32_t IO_GetMouseButton(int device);
void IO_SetLastMouseButton(int button, int device);
void IO_SetMouseButton(int button, int device);
bool IO_MouseWheelUp(int device);
bool IO_MouseWheelDown(int device);
void IO_ClearMouseButton(int button, int device);

// ---- Window side (what the window's events record) ------------------------------------
void IO_WindowKeyDown(int key, bool repeat);
void IO_WindowKeyUp(int key, int modifiers);
void IO_WindowChar(uint16_t unit);
void IO_WindowMouseDown(int button, int x, int y);
void IO_WindowMouseUp(int button, int x, int y);
void IO_WindowWheelUp();
void IO_WindowWheelDown();
void IO_WindowMouseMove(int x, int y);
// Moves the window side into the step side (the input stage's live path).
void IO_TakeWindowInput();

