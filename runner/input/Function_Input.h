// The keyboard, mouse, joystick and window built-ins.
#pragma once

#include <cstdint>

#include "core/Hook.h"

// The mouse-button checks shared by the mouse and device-mouse built-ins:
// mb_none (0) none of buttons 1..3, mb_any (-1) any of them, 1..3 that
// button, anything else 0.
double MouseCheckButtonValue(int32_t button, int32_t device);
double MouseCheckButtonPressedValue(int32_t button, int32_t device);
double MouseCheckButtonReleasedValue(int32_t button, int32_t device);

// The keyboard, mouse and joystick entries of the interaction group, in
// their registration order (the group's other entries come in around them).
void InitInteractionInputFunctions();

// The gamepad built-ins (group "Gamepad..").
void InitGamepadFunctions();

// The clipboard and priority built-ins (with the miscellaneous group).
void InitDesktopFunctions();
// The niceness that a program priority (-3 idle .. 3 highest; others normal) asks for.
int Desktop_PriorityNice(int32_t priority);
