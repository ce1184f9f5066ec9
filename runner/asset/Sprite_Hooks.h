// Services the sprite and background code needs from layers that may not
// exist yet: reading pixels back from a texture page, from the screen and
// from a surface. Each answers false until its layer registers.
#pragma once

#include <cstdint>

#include "asset/Asset_Bitmap.h"
#include "core/Hook.h"

// A rectangle of a texture page as 0xAARRGGBB words, rows top first.
extern Hook<bool(int32_t page, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t* out)>
    g_HookTexturePage_ReadPixels;
// A rectangle of the screen (the back buffer) or of a surface.
extern Hook<bool(int32_t x, int32_t y, int32_t width, int32_t height, AssetBitmap* out)> g_HookDisplay_ReadScreenBitmap;
extern Hook<bool(int32_t surface, int32_t x, int32_t y, int32_t width, int32_t height, AssetBitmap* out)>
    g_HookSurface_GetBitmap;
