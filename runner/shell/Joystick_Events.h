// The two legacy joysticks: their detection, the direction reading of the
// joystick built-ins, and the joystick stage of the step, which performs
// the joystick events of the mouse event type.
#pragma once

#include <cstdint>

// "-nodirectinput": the joysticks are not read at all.
extern bool g_NoDirectInput;

// Start of a run: the joystick decision is taken afresh at the first stage.
void Joystick_Reset();
// Finds which of the two joysticks answer (only when joystick events are wanted).
void Joystick_Detect();
// The joystick stage of the step.
void Joystick_DispatchEvents();
// The keypad code of the joystick's direction (97..105); 101 when it cannot be read.
int32_t JoystickDirection(int32_t id);
// The platform index of a built-in's joystick id: 2 is the second, anything else the first.
int JoystickIndex(int32_t id);
