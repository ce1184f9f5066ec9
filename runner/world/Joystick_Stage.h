// The joystick stage of the step: the joystick events of the mouse event type.
#pragma once

void Joystick_DispatchEvents();
