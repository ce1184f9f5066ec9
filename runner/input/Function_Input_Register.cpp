// Registration of the keyboard, mouse and joystick built-ins of the interaction group (the window and
// device-mouse ones are world/Function_Window.h).
#include <initializer_list>

#include "core/Function.h"
#include "input/Function_Input.h"
#include "core/Game_Header.h"

// With the semicolon after it, the definition macro yields just a declaration. The bodies live in
// other source files and need external linkage, so they must stay outside any unnamed namespace
// there.
#define DECLARE(name) BUILTIN_DEFINITION(name);
// One list of names, expanded through whichever macro is passed as X. A new built-in needs its
// name here, so that its F_ function is declared, and also a row in one of the tables below.
#define INPUT_BUILTINS(X) \
    X(keyboard_get_numlock) X(keyboard_set_numlock) X(keyboard_key_press) X(keyboard_key_release) \
    X(keyboard_set_map) X(keyboard_get_map) X(keyboard_unset_map) X(keyboard_check) X(keyboard_check_pressed) \
    X(keyboard_check_released) X(keyboard_check_direct) X(mouse_check_button) X(mouse_check_button_pressed) \
    X(mouse_check_button_released) X(mouse_wheel_up) X(mouse_wheel_down) X(joystick_exists) \
    X(joystick_direction) X(joystick_name) X(joystick_axes) X(joystick_buttons) X(joystick_has_pov) \
    X(joystick_check_button) X(joystick_xpos) X(joystick_ypos) X(joystick_zpos) X(joystick_rpos) \
    X(joystick_upos) X(joystick_vpos) X(joystick_pov) X(keyboard_clear) X(mouse_clear) X(io_clear) \
    X(io_handle) X(device_mouse_dbclick_enable) X(keyboard_wait) X(mouse_wait)
INPUT_BUILTINS(DECLARE)
#undef DECLARE

void InitInteractionInputFunctions() {
    // Registration is split into three tables because the joystick group in the middle is
    // conditional. Rows are added in the order written, and the header promises that order, so new
    // rows should not be sorted in among the old ones.
    static constexpr BuiltinRow kRows[] = {
        {"keyboard_get_numlock", F_keyboard_get_numlock, 0, 0},
        {"keyboard_set_numlock", F_keyboard_set_numlock, 1, 0},
        {"keyboard_key_press", F_keyboard_key_press, 1, 0},
        {"keyboard_key_release", F_keyboard_key_release, 1, 0},
        {"keyboard_set_map", F_keyboard_set_map, 2, 0},
        {"keyboard_get_map", F_keyboard_get_map, 1, 0},
        {"keyboard_unset_map", F_keyboard_unset_map, 0, 0},
        {"keyboard_check", F_keyboard_check, 1, 0},
        {"keyboard_check_pressed", F_keyboard_check_pressed, 1, 0},
        {"keyboard_check_released", F_keyboard_check_released, 1, 0},
        {"keyboard_check_direct", F_keyboard_check_direct, 1, 0},
        {"mouse_check_button", F_mouse_check_button, 1, 0},
        {"mouse_check_button_pressed", F_mouse_check_button_pressed, 1, 0},
        {"mouse_check_button_released", F_mouse_check_button_released, 1, 0},
        {"mouse_wheel_up", F_mouse_wheel_up, 0, 0},
        {"mouse_wheel_down", F_mouse_wheel_down, 0, 0},
    };
    Function_AddTable(kRows);
    // The joystick entries are left out for games of the newer layout.
    if (!g_NewerLayout) {
        // The layout flag is read once, when this function runs, so it must be settled before
        // then. The joystick functions are declared and named here in either case, so they have to
        // be linked in even for games that do not get them. All of these take the joystick number
        // alone, except joystick_check_button, which also takes a button.
        static constexpr BuiltinRow kJoystickRows[] = {
            {"joystick_exists", F_joystick_exists, 1, 0},
            {"joystick_direction", F_joystick_direction, 1, 0},
            {"joystick_name", F_joystick_name, 1, 0},
            {"joystick_axes", F_joystick_axes, 1, 0},
            {"joystick_buttons", F_joystick_buttons, 1, 0},
            {"joystick_has_pov", F_joystick_has_pov, 1, 0},
            {"joystick_check_button", F_joystick_check_button, 2, 0},
            {"joystick_xpos", F_joystick_xpos, 1, 0},
            {"joystick_ypos", F_joystick_ypos, 1, 0},
            {"joystick_zpos", F_joystick_zpos, 1, 0},
            {"joystick_rpos", F_joystick_rpos, 1, 0},
            {"joystick_upos", F_joystick_upos, 1, 0},
            {"joystick_vpos", F_joystick_vpos, 1, 0},
            {"joystick_pov", F_joystick_pov, 1, 0},
        };
        Function_AddTable(kJoystickRows);
    }
    // Kept apart from the first table so that these entries follow the joystick ones when those
    // are present, and follow the mouse wheel entries directly when they are not.
    static constexpr BuiltinRow kLaterRows[] = {
        {"keyboard_clear", F_keyboard_clear, 1, 0},
        {"mouse_clear", F_mouse_clear, 1, 0},
        {"io_clear", F_io_clear, 0, 0},
        {"io_handle", F_io_handle, 0, 0},
        {"device_mouse_dbclick_enable", F_device_mouse_dbclick_enable, 1, 0},
        {"keyboard_wait", F_keyboard_wait, 0, 0},
        {"mouse_wait", F_mouse_wait, 0, 0},
    };
    Function_AddTable(kLaterRows);
}
