// keyboard_* built-ins, io_clear and io_handle, and the two waiting built-ins.
#include <ctime>

#include "core/Function.h"
#include "core/Timing.h"
#include "platform/window/Platform_Window.h"
#include "input/IO_Main.h"
#include "input/IO_Window.h"

namespace {

using KeyTest = bool (*)(int);

// Key 0: no key 0..255 in that state; key 1: any; 2..255 that key; else false.
bool CheckKey(int32_t key, KeyTest test) {
    if (key == 0 || key == 1) {
        bool any = false;
        for (int k = 0; k < IO_KEY_COUNT && !any; ++k) any = test(k);
        return key == 1 ? any : !any;
    }
    return key >= 2 && key < IO_KEY_COUNT && test(key);
}

void SleepMilliseconds(int ms) {
    timespec ts{0, ms * 1000000L};
    nanosleep(&ts, nullptr);
}

}  // namespace

BUILTIN_DEFINITION(keyboard_check) { Builtin_SetReal(result, CheckKey(QBGetInt32(args, 0), IO_KeyDown)); }
BUILTIN_DEFINITION(keyboard_check_pressed) { Builtin_SetReal(result, CheckKey(QBGetInt32(args, 0), IO_KeyPressed)); }
BUILTIN_DEFINITION(keyboard_check_released) { Builtin_SetReal(result, CheckKey(QBGetInt32(args, 0), IO_KeyReleased)); }

BUILTIN_DEFINITION(keyboard_check_direct) {
    Builtin_SetReal(result, PlatformWindow_KeyIsDown(QBGetInt32(args, 0)) ? 1.0 : 0.0);
}

BUILTIN_DEFINITION(keyboard_get_numlock) { Builtin_SetReal(result, PlatformWindow_NumLockOn() ? 1.0 : 0.0); }

BUILTIN_DEFINITION(keyboard_set_numlock) {
    bool on = QBGetBool(args, 0);
    if (on != PlatformWindow_NumLockOn()) {
        PlatformWindow_SetNumLock(on);
        PlatformWindow_PostKey(144, true);
        PlatformWindow_PostKey(144, false);
    }
    Builtin_SetReal(result, 0.0);
}

BUILTIN_DEFINITION(keyboard_key_press) {
    PlatformWindow_PostKey(QBGetInt32(args, 0), true);
    Builtin_SetReal(result, 0.0);
}

BUILTIN_DEFINITION(keyboard_key_release) {
    PlatformWindow_PostKey(QBGetInt32(args, 0), false);
    Builtin_SetReal(result, 0.0);
}

BUILTIN_DEFINITION(keyboard_set_map) {
    IO_SetKeyMap(QBGetInt32(args, 0), QBGetInt32(args, 1));
    Builtin_SetReal(result, 0.0);
}

BUILTIN_DEFINITION(keyboard_get_map) { Builtin_SetReal(result, IO_GetKeyMap(QBGetInt32(args, 0))); }

BUILTIN_DEFINITION(keyboard_unset_map) {
    IO_ResetKeyMap();
    Builtin_SetReal(result, 0.0);
}

BUILTIN_DEFINITION(keyboard_clear) {
    PumpMessages();
    IO_ClearKey(QBGetInt32(args, 0));
    Builtin_SetReal(result, 0.0);
}

BUILTIN_DEFINITION(io_clear) {
    PumpMessages();
    IO_Clear();
    Builtin_SetReal(result, 0.0);
}

BUILTIN_DEFINITION(io_handle) {
    PumpMessages();
    Builtin_SetReal(result, 0.0);
}

// Both waits end early when the window is asked to close, so a player can
// always quit a game that waits for input, and at once without a window,
// where no input can ever come.
BUILTIN_DEFINITION(keyboard_wait) {
    IO_SetLastKey(0);
    if (!PlatformWindow_Exists()) return Builtin_SetReal(result, 0.0);
    while (PumpMessages() && g_IOWindow.lastKey == 0) SleepMilliseconds(50);
    Builtin_SetReal(result, 0.0);
}

BUILTIN_DEFINITION(mouse_wait) {
    g_IOLastMouseButton[0] = 0;
    g_IOWindow.lastMouseButton = 0;
    if (!PlatformWindow_Exists()) return Builtin_SetReal(result, 0.0);
    while (PumpMessages() && g_IOWindow.lastMouseButton == 0) SleepMilliseconds(50);
    Builtin_SetReal(result, 0.0);
}
