// Services the sprite and background code needs from layers above it.
#pragma once

#include <cstdint>

#include "core/Hook.h"

class TBitmap;

// A rectangle of a surface as a new 32-bit bitmap the caller deletes; null
// until the surface layer registers.
extern Hook<TBitmap*(int32_t surface, int32_t x, int32_t y, int32_t width, int32_t height)> g_HookSurface_GetBitmap;
