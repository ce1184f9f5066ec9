// The display's mode. This platform leaves the mode to the desktop: a mode can
// be "set" only when it is the one in effect, and every other is refused.
#pragma once

#include <cstdint>

struct DesktopMode {
    int32_t width = 0, height = 0;
    int32_t frequency = -1;  // -1 when it cannot be read
    int32_t depth = -1;      // bits per pixel; -1 when it cannot be read
};
DesktopMode Display_CurrentMode();
// True when the mode asked for is the current one; a value of 0 or less keeps that property.
bool Display_TestMode(int32_t width, int32_t height, int32_t frequency, int32_t depth);
bool Display_SetMode(int32_t width, int32_t height, int32_t frequency, int32_t depth);
