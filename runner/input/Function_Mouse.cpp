// mouse_* and device_mouse_* built-ins.
#include "core/Function.h"
#include "core/Timing.h"
#include "input/Function_Input.h"
#include "input/IO_Main.h"
#include "input/IO_Window.h"

namespace {

using ButtonTest = bool (*)(int, int);

// Runs one of the IO_MouseButton tests for a script's button code and gives the answer as 1 or 0.
// Code -1 asks whether any of buttons 1 to 3 passes and 0 whether none does: with only button 2
// down, -1 and 2 give 1 while 0 gives 0. Other codes outside 1..IO_MOUSE_BUTTONS give 0.
double CheckButton(int32_t button, int32_t device, ButtonTest test) {
    if (button == 0 || button == -1) {
        bool any = test(1, device) || test(2, device) || test(3, device);
        // A device out of range fails every test, so code 0 reads 1 there.
        return (button == -1 ? any : !any) ? 1.0 : 0.0;
    }
    return button >= 1 && button <= IO_MOUSE_BUTTONS && test(button, device) ? 1.0 : 0.0;
}

}  // namespace

double MouseCheckButtonValue(int32_t button, int32_t device) { return CheckButton(button, device, IO_MouseButtonDown); }
double MouseCheckButtonPressedValue(int32_t button, int32_t device) {
    return CheckButton(button, device, IO_MouseButtonPressed);
}
double MouseCheckButtonReleasedValue(int32_t button, int32_t device) {
    return CheckButton(button, device, IO_MouseButtonReleased);
}

BUILTIN_DEFINITION(mouse_check_button) { Builtin_SetReal(result, MouseCheckButtonValue(QBGetInt32(args, 0), 0)); }
BUILTIN_DEFINITION(mouse_check_button_pressed) {
    Builtin_SetReal(result, MouseCheckButtonPressedValue(QBGetInt32(args, 0), 0));
}
BUILTIN_DEFINITION(mouse_check_button_released) {
    Builtin_SetReal(result, MouseCheckButtonReleasedValue(QBGetInt32(args, 0), 0));
}
BUILTIN_DEFINITION(mouse_wheel_up) { Builtin_SetReal(result, IO_MouseWheelUp(0) ? 1.0 : 0.0); }
BUILTIN_DEFINITION(mouse_wheel_down) { Builtin_SetReal(result, IO_MouseWheelDown(0) ? 1.0 : 0.0); }

BUILTIN_DEFINITION(mouse_clear) {
    // Messages still waiting are handled first; a click among them could otherwise set the button
    // again right after the clear.
    PumpMessages();
    int32_t button = QBGetInt32(args, 0);
    if (button == -1) {
        for (int b = 1; b <= IO_MOUSE_BUTTONS; ++b) IO_ClearMouseButton(b, 0);
    } else {
        // IO_ClearMouseButton ignores numbers outside 1..IO_MOUSE_BUTTONS, so 0 clears nothing,
        // although the check functions give it a meaning.
        IO_ClearMouseButton(button, 0);
    }
    Builtin_SetReal(result, 0.0);
}

// Scripts pass the device first and the button second, the reverse of the helper's parameters.
BUILTIN_DEFINITION(device_mouse_check_button) {
    Builtin_SetReal(result, MouseCheckButtonValue(QBGetInt32(args, 1), QBGetInt32(args, 0)));
}
BUILTIN_DEFINITION(device_mouse_check_button_pressed) {
    Builtin_SetReal(result, MouseCheckButtonPressedValue(QBGetInt32(args, 1), QBGetInt32(args, 0)));
}
BUILTIN_DEFINITION(device_mouse_check_button_released) {
    Builtin_SetReal(result, MouseCheckButtonReleasedValue(QBGetInt32(args, 1), QBGetInt32(args, 0)));
}

namespace {
bool g_DoubleClick = true;  // stored for device_mouse_dbclick_enable; nothing reads it here
}

BUILTIN_DEFINITION(device_mouse_dbclick_enable) {
    g_DoubleClick = QBGetBool(args, 0);
    Builtin_SetReal(result, 0.0);
}
