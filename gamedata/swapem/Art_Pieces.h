// Painting helpers shared by the sprite and background painters.
#pragma once

#include "gamedata/swapem/Art_Canvas.h"

namespace swapem::art {

// Team and piece colours.
inline const Colour kGreen = Hex(0x39C55A), kRed = Hex(0xE2433B), kBlue = Hex(0x2F8BF0), kPink = Hex(0xF0509E),
                    kGold = Hex(0xF7B731), kNavy = Hex(0x141B3C), kSteel = Hex(0x8E9AAB);

// A glossy ball: shaded body, dark rim, reflected light below and a highlight above left.
void Ball(Canvas& c, float cx, float cy, float r, Colour base);
// A bevelled square tile filling (x0,y0)-(x1,y1).
void Tile(Canvas& c, float x0, float y0, float x1, float y1, float radius, Colour base);
// A soft round glow: alpha peaks at `peak` from the centre and falls to 0 at `outer`.
void RingGlow(Canvas& c, float cx, float cy, float inner, float peak, float outer, Colour colour);
// An arrow pointing left, its middle at (cx, cy), `size` long.
Shape LeftArrow(float cx, float cy, float size);
// A chevron pointing right (dir 1) or left (dir -1).
Shape Chevron(float cx, float cy, float size, float thickness, int dir);
// Adds a soft drop shadow of what the canvas holds.
void DropShadow(Canvas& c, float blur, int32_t dx, int32_t dy, float opacity);

}  // namespace swapem::art
