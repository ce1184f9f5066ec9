// Tiled drawing of texture pages and texture-page entries: copies of one
// image side by side along one or both axes.
#pragma once

#include <cstdint>

struct TexturePageEntry;

// A whole page, one triangle fan per tile, over the area (left, top, width,
// height); an axis that is not tiled gets one copy at x (or y). False for a
// bad page or a step size below one pixel.
bool TexturePage_DrawTiled(int32_t page, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                           bool tileX, bool tileY, float areaLeft, float areaTop, float areaWidth, float areaHeight,
                           uint32_t colour, float alpha);
// An entry tiled over the current view bounds (the area is not used). False
// for a bad entry or a scale below 0.0001.
bool TexturePageEntry_DrawTiled(TexturePageEntry* entry, float xOrigin, float yOrigin, float x, float y,
                                float xScale, float yScale, bool tileX, bool tileY, float areaLeft, float areaTop,
                                float areaWidth, float areaHeight, uint32_t colour, float alpha);
