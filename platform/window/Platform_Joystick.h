// The two legacy joysticks of the joystick built-ins and events, over SDL's
// joysticks: index 0 is the first joystick the system lists, 1 the second.
#pragma once

#include <cstdint>

struct PlatformJoystickPosition {
    uint32_t x = 32768, y = 32768, z = 32768, r = 32768, u = 32768, v = 32768;  // 0..65535, 32768 centred
    uint32_t buttons = 0;  // bit k: button k + 1 is down
    uint32_t pov = 65535;  // hat direction in hundredths of a degree clockwise from up; 65535 centred
};

struct PlatformJoystickCaps {
    char name[128] = {};
    int axes = 0;
    int buttons = 0;
    // Non-zero when the joystick has more than two axes or a hat: bit 0 a z
    // axis, bit 1 r, bit 2 u, bit 3 v, bit 4 a point-of-view hat.
    uint32_t flags = 0;
};

bool PlatformJoystick_Read(int index, PlatformJoystickPosition* out);
bool PlatformJoystick_GetCaps(int index, PlatformJoystickCaps* out);
// Forgets the opened joysticks so that the next read finds them afresh.
void PlatformJoystick_Refresh();
