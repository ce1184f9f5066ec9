/*
 * Reads the desktop's size, refresh rate and depth, and judges a requested mode by comparing it
 * with them; setting a mode is the same comparison and changes nothing.
 */
#include "gfx/Display_Mode.h"

#include "gfx/Graphics_Device.h"
#include "platform/window/Platform_Window.h"

DesktopMode Display_CurrentMode() {
    DesktopMode m;
    int w = 0, h = 0;
    PlatformWindow_GetDesktopSize(&w, &h);
    m.width = w;
    m.height = h;
    // With no adapter listed, frequency and depth keep their -1, so a request for 60 Hz is then
    // refused.
    if (!g_Display.adapters.empty()) {
        m.frequency = g_Display.adapters[0].desktopRefreshRate;
        m.depth = g_Display.adapters[0].desktopBitsPerPixel;
    }
    return m;
}

bool Display_TestMode(int32_t width, int32_t height, int32_t frequency, int32_t depth) {
    const DesktopMode m = Display_CurrentMode();
    auto keeps = [](int32_t asked, int32_t current) { return asked <= 0 || asked == current; };
    return keeps(width, m.width) && keeps(height, m.height) && keeps(frequency, m.frequency) && keeps(depth, m.depth);
}

bool Display_SetMode(int32_t width, int32_t height, int32_t frequency, int32_t depth) {
    // Nothing to change when the mode is the current one; any other is refused.
    return Display_TestMode(width, height, frequency, depth);
}
