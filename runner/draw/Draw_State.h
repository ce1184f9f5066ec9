// The drawing colour and alpha that every colour-less drawing operation uses.
// The colour is kept as a vertex colour (0xAARRGGBB) whose top byte always
// equals the drawing alpha byte.
#pragma once

#include <cstdint>

// A game colour (red + 256 x green + 65536 x blue); bits above 23 are ignored.
void SetDrawColourDirect(uint32_t colour);
// Alpha 0..1, clamped, then truncated to a byte.
void SetDrawAlphaDirect(double alpha);
// The vertex colour 0xAARRGGBB.
uint32_t GetDrawColourDirect();
// The game colour (blue-green-red) of the drawing colour.
uint32_t GetDrawGameColour();
// The drawing alpha, 0..1 (byte / 255).
double GetDrawAlphaDirect();
// Black, opaque.
void DrawState_Reset();

void InitDrawStateFunctions();
