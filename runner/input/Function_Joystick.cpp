// joystick_* built-ins over the two legacy joysticks.
#include "core/Function.h"
#include "platform/window/Platform_Joystick.h"
#include "input/Joystick_Events.h"

namespace {

using Axis = uint32_t PlatformJoystickPosition::*;

// Scales a raw position so that 0 gives -1, 32767 gives 0 and 65534 gives 1. A failed read also
// answers 0, which a game cannot tell from a centred stick.
void AxisValue(TypedValue& result, TypedValue* args, Axis axis) {
    PlatformJoystickPosition p;
    if (!PlatformJoystick_Read(JoystickIndex(QBGetInt32(args, 0)), &p)) return Builtin_SetReal(result, 0.0);
    Builtin_SetReal(result, static_cast<double>(p.*axis) / 32767.0 - 1.0);
}

// The record is used only after a true answer; callers test this first and otherwise answer 0 or
// an empty text.
bool Caps(TypedValue* args, PlatformJoystickCaps* caps) {
    return PlatformJoystick_GetCaps(JoystickIndex(QBGetInt32(args, 0)), caps);
}

}  // namespace

BUILTIN_DEFINITION(joystick_exists) {
    PlatformJoystickPosition p;
    Builtin_SetReal(result, PlatformJoystick_Read(JoystickIndex(QBGetInt32(args, 0)), &p) ? 1.0 : 0.0);
}

BUILTIN_DEFINITION(joystick_direction) { Builtin_SetReal(result, JoystickDirection(QBGetInt32(args, 0))); }

BUILTIN_DEFINITION(joystick_name) {
    PlatformJoystickCaps caps;
    TypedValue_SetString(result, Caps(args, &caps) ? caps.name : "");
}

BUILTIN_DEFINITION(joystick_axes) {
    PlatformJoystickCaps caps;
    Builtin_SetReal(result, Caps(args, &caps) ? caps.axes : 0);
}

BUILTIN_DEFINITION(joystick_buttons) {
    PlatformJoystickCaps caps;
    Builtin_SetReal(result, Caps(args, &caps) ? caps.buttons : 0);
}

BUILTIN_DEFINITION(joystick_has_pov) {
    PlatformJoystickCaps caps;
    // Any nonzero flags value counts as having a hat; no single bit is picked out.
    Builtin_SetReal(result, Caps(args, &caps) && caps.flags != 0 ? 1.0 : 0.0);
}

BUILTIN_DEFINITION(joystick_check_button) {
    PlatformJoystickPosition p;
    int32_t button = QBGetInt32(args, 1);
    // Buttons count from 1, so button 3 tests bit 2. The range check comes before the read and
    // keeps the shift below between 0 and 31.
    if (button < 1 || button > 32 || !PlatformJoystick_Read(JoystickIndex(QBGetInt32(args, 0)), &p)) {
        return Builtin_SetReal(result, 0.0);
    }
    Builtin_SetReal(result, (p.buttons >> (button - 1)) & 1u);
}

// The six axis built-ins differ only in the member they name; reading and scaling are shared.
BUILTIN_DEFINITION(joystick_xpos) { AxisValue(result, args, &PlatformJoystickPosition::x); }
BUILTIN_DEFINITION(joystick_ypos) { AxisValue(result, args, &PlatformJoystickPosition::y); }
BUILTIN_DEFINITION(joystick_zpos) { AxisValue(result, args, &PlatformJoystickPosition::z); }
BUILTIN_DEFINITION(joystick_rpos) { AxisValue(result, args, &PlatformJoystickPosition::r); }
BUILTIN_DEFINITION(joystick_upos) { AxisValue(result, args, &PlatformJoystickPosition::u); }
BUILTIN_DEFINITION(joystick_vpos) { AxisValue(result, args, &PlatformJoystickPosition::v); }

BUILTIN_DEFINITION(joystick_pov) {
    PlatformJoystickPosition p;
    // Positions are in hundredths of a degree: 9000 answers 90, and 36000 still passes as 360.
    // Anything larger is treated like a failed read and answers -1, since 0 is a real direction.
    if (!PlatformJoystick_Read(JoystickIndex(QBGetInt32(args, 0)), &p) || p.pov > 36000) {
        return Builtin_SetReal(result, -1.0);
    }
    Builtin_SetReal(result, p.pov / 100.0);
}
