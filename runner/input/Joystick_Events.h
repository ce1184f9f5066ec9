// The two legacy joysticks: their detection and the direction reading of the
// joystick built-ins. The joystick stage of the step, which performs the
// joystick events of the mouse event type, is world/Joystick_Stage.h.
#pragma once

#include <cstdint>

// "-nodirectinput": the joysticks are not read at all.
extern bool g_NoDirectInput;

// Start of a run: the joystick decision is taken afresh at the first stage.
void Joystick_Reset();
// Finds which of the two joysticks answer (only when joystick events are wanted).
void Joystick_Detect();
// Whether joystick events are wanted: decided at the first joystick stage of
// a run (Joystick_Reset forgets the decision).
bool Joystick_Decided();
void Joystick_Decide(bool wanted);
bool Joystick_Wanted();
// Which joysticks answer (bit 0 the first, bit 1 the second), detecting them
// again first when a detection is due.
uint32_t Joystick_Present();
// The keypad code of the joystick's direction (97..105); 101 when it cannot be read.
int32_t JoystickDirection(int32_t id);
// The platform index of a built-in's joystick id: 2 is the second, anything else the first.
int JoystickIndex(int32_t id);
