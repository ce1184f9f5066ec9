// gamepad_* built-ins over the pad table.
#include "core/Console.h"
#include "core/Error_Report.h"
#include "core/Function.h"
#include "input/Function_Input.h"
#include "input/Gamepad_Class.h"
#include "input/Gamepad_Main.h"

namespace {

// May be null; callers test for that and answer 0 or an empty text.
Gamepad* Pad(TypedValue* args) { return Gamepad_Get(QBGetInt32(args, 0)); }

// The pad of the first argument and its translated button (or axis) code of the second; the warning
// about a missing controller layer comes first.
Gamepad* PadAndButton(TypedValue* args, int32_t* code, bool axis = false) {
    Gamepad_WarnNoXInput();
    const int32_t slot = QBGetInt32(args, 0);
    Gamepad* pad = Gamepad_Get(slot);
    if (pad != nullptr) {
        // The second argument is read and translated only for a pad that exists. Otherwise code
        // keeps the caller's value, so callers start it at 0 and test the pad before using it.
        const int32_t raw = QBGetInt32(args, 1);
        *code = axis ? Gamepad_MapAxis(slot, raw) : Gamepad_MapButton(slot, raw);
    }
    return pad;
}

// Shared by the threshold and dead zone setters, which pass the member to write and their own
// error text. A missing pad is ignored before the value is looked at, so it raises no range error.
void SetRange(TypedValue* args, float Gamepad::*field, const char* error) {
    Gamepad* pad = Pad(args);
    if (pad == nullptr) return;
    const double value = QBGetReal(args, 1);
    // Both ends are accepted: 0 and 1 are stored, while 1.5 shows the error and leaves the old
    // setting in place.
    if (value < 0.0 || value > 1.0) {
        Error_Show(error, false);
        return;
    }
    pad->*field = float(value);
}

BUILTIN_DEFINITION(gamepad_is_supported) { Builtin_SetReal(result, Gamepad_IsSupported() ? 1.0 : 0.0); }

BUILTIN_DEFINITION(gamepad_get_device_count) { Builtin_SetReal(result, Gamepad_Count()); }

BUILTIN_DEFINITION(gamepad_is_connected) {
    Gamepad* pad = Pad(args);
    // Finding a pad in the slot is not enough, as it may be there without being connected; the
    // null test has to come first.
    Builtin_SetReal(result, pad != nullptr && pad->Connected() ? 1.0 : 0.0);
}

BUILTIN_DEFINITION(gamepad_get_description) {
    Gamepad* pad = Pad(args);
    TypedValue_SetString(result, pad != nullptr ? pad->Description() : "");
}

BUILTIN_DEFINITION(gamepad_get_button_threshold) {
    Gamepad* pad = Pad(args);
    Builtin_SetReal(result, pad != nullptr ? pad->threshold : 0.0);
}

BUILTIN_DEFINITION(gamepad_set_button_threshold) {
    SetRange(args, &Gamepad::threshold, "Button threshold is outside the accepted range");
    Builtin_SetReal(result, 0.0);
}

BUILTIN_DEFINITION(gamepad_get_axis_deadzone) {
    Gamepad* pad = Pad(args);
    Builtin_SetReal(result, pad != nullptr ? pad->deadZone : 0.0);
}

BUILTIN_DEFINITION(gamepad_set_axis_deadzone) {
    SetRange(args, &Gamepad::deadZone, "Axis dead zone is outside the accepted range");
    Builtin_SetReal(result, 0.0);
}

BUILTIN_DEFINITION(gamepad_button_count) {
    Gamepad* pad = Pad(args);
    // A missing pad reads as having no buttons, so a loop over the count does nothing.
    Builtin_SetReal(result, pad != nullptr ? pad->ButtonCount() : 0);
}

BUILTIN_DEFINITION(gamepad_button_check) {
    int32_t code = 0;
    Gamepad* pad = PadAndButton(args, &code);
    // The check receives the translated code, not the number the game passed. Without a pad the
    // code is still 0, but the null test keeps it from being used.
    Builtin_SetReal(result, pad != nullptr && pad->ButtonCheck(code) ? 1.0 : 0.0);
}

BUILTIN_DEFINITION(gamepad_button_check_pressed) {
    int32_t code = 0;
    Gamepad* pad = PadAndButton(args, &code);
    Builtin_SetReal(result, pad != nullptr && pad->ButtonPressed(code) ? 1.0 : 0.0);
}

BUILTIN_DEFINITION(gamepad_button_check_released) {
    int32_t code = 0;
    Gamepad* pad = PadAndButton(args, &code);
    Builtin_SetReal(result, pad != nullptr && pad->ButtonReleased(code) ? 1.0 : 0.0);
}

BUILTIN_DEFINITION(gamepad_button_value) {
    int32_t code = 0;
    Gamepad* pad = PadAndButton(args, &code);
    // Unlike the three checks above, this passes on the pad's own value instead of turning it into
    // 0 or 1.
    Builtin_SetReal(result, pad != nullptr ? pad->ButtonValue(code) : 0.0);
}

BUILTIN_DEFINITION(gamepad_axis_count) {
    Gamepad* pad = Pad(args);
    Builtin_SetReal(result, pad != nullptr ? pad->AxisCount() : 0);
}

BUILTIN_DEFINITION(gamepad_axis_value) {
    int32_t code = 0;
    // The last argument selects the axis translation; without it the number would be translated as
    // a button.
    Gamepad* pad = PadAndButton(args, &code, true);
    Builtin_SetReal(result, pad != nullptr ? pad->AxisValue(code) : 0.0);
}

BUILTIN_DEFINITION(gamepad_set_vibration) {
    Gamepad_WarnNoXInput();
    // The two strengths are read only when the pad exists. The warning above does not depend on
    // that, so it is reached for an empty slot too.
    if (Gamepad* pad = Pad(args)) pad->SetVibration(QBGetFloat(args, 1), QBGetFloat(args, 2));
    Builtin_SetReal(result, 0.0);
}

BUILTIN_DEFINITION(gamepad_set_colour) {
    Gamepad_WarnNoXInput();
    if (Gamepad* pad = Pad(args)) {
        // The game's colour holds red in the low byte; the light bar's takes it high.
        const uint32_t colour = QBGetUint32(args, 1);
        // Swaps the outer bytes and leaves the middle one: 0x336699 becomes 0x996633, logged as
        // 0x1996633.
        const uint32_t rgb = (colour & 0xFFu) << 16 | (colour & 0xFF00u) | (colour >> 16 & 0xFFu);
        dbg_csol->Output("setting pad color to 0x%x\n", 0x01000000u | rgb);
        // The pad is given the colour in the game's own byte order; the swapped value serves only
        // the log line. Passing rgb here would exchange red and blue for SetColour.
        pad->SetColour(int32_t(colour));
    }
    Builtin_SetReal(result, 0.0);
}

}  // namespace

void InitGamepadFunctions() {
    // Each row pairs a script name with its function, and the third figure matches the number of
    // arguments that function reads, so change them together. The table is static, so its rows
    // outlive this call. The last two rows give both spellings of one function.
    static constexpr BuiltinRow kRows[] = {
        {"gamepad_is_supported", F_gamepad_is_supported, 0, 1},
        {"gamepad_get_device_count", F_gamepad_get_device_count, 0, 1},
        {"gamepad_is_connected", F_gamepad_is_connected, 1, 1},
        {"gamepad_get_description", F_gamepad_get_description, 1, 1},
        {"gamepad_get_button_threshold", F_gamepad_get_button_threshold, 1, 1},
        {"gamepad_set_button_threshold", F_gamepad_set_button_threshold, 2, 1},
        {"gamepad_get_axis_deadzone", F_gamepad_get_axis_deadzone, 1, 1},
        {"gamepad_set_axis_deadzone", F_gamepad_set_axis_deadzone, 2, 1},
        {"gamepad_button_count", F_gamepad_button_count, 1, 1},
        {"gamepad_button_check", F_gamepad_button_check, 2, 1},
        {"gamepad_button_check_pressed", F_gamepad_button_check_pressed, 2, 1},
        {"gamepad_button_check_released", F_gamepad_button_check_released, 2, 1},
        {"gamepad_button_value", F_gamepad_button_value, 2, 1},
        {"gamepad_axis_count", F_gamepad_axis_count, 1, 1},
        {"gamepad_axis_value", F_gamepad_axis_value, 2, 1},
        {"gamepad_set_vibration", F_gamepad_set_vibration, 3, 1},
        {"gamepad_set_color", F_gamepad_set_colour, 2, 1},
        {"gamepad_set_colour", F_gamepad_set_colour, 2, 1},
    };
    // The functions above are local to this file, so a built-in without a row in this table cannot
    // be reached from a game.
    Function_AddTable(kRows);
}
