// The OpenGL side of the tests that draw: a device made on a window (a hidden
// one through SDL's offscreen driver, Mesa underneath), the driver's modules
// kept loaded for the leak check, and every graphics module's state put back
// to its start between tests.
#pragma once

#include <cstdint>

struct SDL_Window;

// Makes the device of w x h on the window (flags as GR_D3D_Init takes them) and
// keeps the driver loaded; false, with the reason on the debug console, when it
// cannot be made.
bool GlContext_InitDevice(SDL_Window* window, int32_t w, int32_t h, uint32_t flags);

// Keeps the OpenGL driver's modules loaded until the process ends.
void KeepDriverLoaded();

// Every graphics module's state as at the start: the device, the frame, the
// transforms, the vertex batch, the state cache and the window's sizes.
void ResetGraphicsModules();
