// Every test binary runs without a display or a sound device: SDL's offscreen
// video driver and OpenAL's null back end, unless whoever started the tests
// chose others. Set before main, so before anything opens a window or a device.
#include <cstdlib>

namespace {

const bool g_HeadlessDefaults = [] {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    return true;
}();

}  // namespace
