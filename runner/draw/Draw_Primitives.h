// The simple primitives: clears, points, lines, triangles, rectangles,
// circles and ellipses, rounded rectangles, arrows, buttons, health bars and
// the free primitive built vertex by vertex. Each writes straight into the
// vertex batch under the blank texture (the free primitive under its own);
// only the clears reach the device themselves.
//
// Coordinates are floats; colours are game colours (red + 256 x green +
// 65536 x blue) drawn with the drawing alpha, unless a name says "vertex"
// (0xAARRGGBB words).
#pragma once

#include <cstdint>

// Flushes what is batched, then clears the target's colour (a word with red in
// the low byte and alpha on top), depth (1.0) and stencil (0).
void DrawClearDirect(uint32_t colourWord);
void DrawClearAlphaDirect(uint32_t colour, double alpha);

void DrawPointDirect(float x, float y);
void DrawPointColourDirect(float x, float y, uint32_t colour);
void DrawLineDirect(float x1, float y1, float x2, float y2);
void DrawLineColourDirect(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2);
void DrawLineWidthDirect(float x1, float y1, float x2, float y2, float width);
void DrawLineWidthColourDirect(float x1, float y1, float x2, float y2, float width, uint32_t c1, uint32_t c2);
void DrawTriangleDirect(float x1, float y1, float x2, float y2, float x3, float y3, bool outline);
void DrawTriangleColourDirect(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1, uint32_t c2,
                              uint32_t c3, bool outline);
void DrawRectangleDirect(float x1, float y1, float x2, float y2, bool outline);
void DrawRectangleColourDirect(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3,
                               uint32_t c4, bool outline);

// 4..64, rounded down to a multiple of 4; rebuilds the sine and cosine tables.
void SetCirclePrecisionDirect(int32_t precision);
int32_t GetCirclePrecision();
void InitCirclePrecision();

void DrawEllipseCore(float x1, float y1, float x2, float y2, uint32_t centreVertex, uint32_t edgeVertex, bool outline);
void DrawCircleDirect(float x, float y, float radius, bool outline);
void DrawCircleColourDirect(float x, float y, float radius, uint32_t centre, uint32_t edge, bool outline);
void DrawEllipseDirect(float x1, float y1, float x2, float y2, bool outline);
void DrawEllipseColourDirect(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline);
void DrawRoundrectCore(float x1, float y1, float x2, float y2, float cornerWidth, float cornerHeight,
                       uint32_t centreVertex, uint32_t edgeVertex, bool outline);
void DrawRoundrectDirect(float x1, float y1, float x2, float y2, float cornerWidth, float cornerHeight, bool outline);
void DrawRoundrectColourDirect(float x1, float y1, float x2, float y2, float cornerWidth, float cornerHeight,
                               uint32_t centre, uint32_t edge, bool outline);
void DrawArrowDirect(float x1, float y1, float x2, float y2, float size);
void DrawButtonDirect(float x1, float y1, float x2, float y2, bool up);
void DrawHealthbarDirect(float x1, float y1, float x2, float y2, float amount, uint32_t back, uint32_t minColour,
                         uint32_t midColour, uint32_t maxColour, int32_t direction, bool showBack, bool showBorder);

// The free primitive. Begin answers false (and starts nothing) for a texture
// that is neither -1 nor a live texture handle.
bool DrawPrimitiveBeginDirect(int32_t kind, double texture);
void DrawVertexDirect(float x, float y);
void DrawVertexColourDirect(float x, float y, uint32_t colour, double alpha);
void DrawVertexTextureDirect(float x, float y, float u, float v);
void DrawVertexTextureColourDirect(float x, float y, float u, float v, uint32_t colour, double alpha);
void DrawPrimitiveEndDirect();
constexpr int32_t kPrimitiveMaxVertices = 1001;

// Alpha 0..1 as a byte: clamped, times 255, truncated.
uint32_t Draw_AlphaByte(double alpha);
