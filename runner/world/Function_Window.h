// The window built-ins and the device-mouse built-ins, which map the mouse through the room's views.
#pragma once

// The device-mouse entries of the platform-services group, under both names.
void InitDeviceMouseFunctions();
// The window entries of the graphics group, in its order (the graphics
// group's registrar calls it at their place).
void InitWindowGraphicFunctions();
// window_handle, window_device and set_application_title.
void InitWindowFunctions();
