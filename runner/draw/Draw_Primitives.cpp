/*
 * Turns shape calls into vertices written straight into room reserved in the shared vertex batch,
 * so drawing order is the order of the calls. The plain and coloured variants differ mainly in
 * where the vertex colour comes from; both end in a common helper that reserves room, gives up
 * quietly on null, and fills what it reserved. Curved shapes read sine and cosine tables that must
 * match the current precision. The free primitive instead gathers vertices in one static builder
 * between begin and end, and reaches the batch only at the end.
 */
#include "draw/Draw_Primitives.h"

#include <algorithm>
#include <cmath>

#include "core/Error_Report.h"
#include "draw/Draw_State.h"
#include "gfx/Colour_Convert.h"
#include "gfx/GPUState.h"
#include "gfx/GPUTexture.h"
#include "gfx/Graphics_Bitmap32.h"
#include "gfx/Graphics_Device.h"
#include "gfx/Graphics_Frame.h"
#include "gfx/Graphics_Transform.h"
#include "gfx/TextureHandle.h"
#include "gfx/TexturePage.h"
#include "gfx/VertexBatch.h"

namespace {

// Exactly 16 bytes, the stride Reserve16 passes to the batch; a new field would need a new stride
// there.
struct PrimVertex16 {
    float x, y, z;
    uint32_t colour;
};
// The 16-byte layout followed by texture coordinates; its 24 bytes must match the stride used by
// Reserve24 and by DrawPrimitiveEndDirect.
struct PrimVertex24 {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

// These values are also compared with the kind a caller passes to DrawPrimitiveBeginDirect, and go
// to the batch as they are, so they cannot be renumbered here alone.
enum : int32_t { kPointList = 1, kLineList = 2, kLineStrip = 3, kTriangleList = 4, kTriangleStrip = 5, kTriangleFan = 6 };

// Segments in a full turn. SetCirclePrecisionDirect keeps it a multiple of 4 within 4..64 and
// refills the tables with it; changing it alone would leave the tables describing another circle.
int32_t g_CirclePrecision = 24;
// One entry more than the highest precision, 64, because the closing angle of a full turn is
// stored too.
float g_Cos[65], g_Sin[65];

// The free primitive under construction: a fixed store, never allocated.
struct PrimitiveBuilder {
    // Stays 0 until the first begin, a kind for which the end draws nothing.
    int32_t kind = 0;
    // The texture as the game gave it; the end looks it up again, so that a
    // texture gone since the begin leaves the primitive untextured.
    double texture = -1;
    // A copy of the entry the handle named at the begin (not its address:
    // its owner may free it before the end), with its page texture's size.
    bool mapsEntry = false;
    // Read only while mapsEntry is set, to place texture coordinates inside the entry's part of
    // the page.
    TexturePageEntry entry{};
    float pageWidth = 1.0f, pageHeight = 1.0f;
    PrimVertex24 vertices[kPrimitiveMaxVertices];
    // Set back to zero by a begin and not by the end, so ending twice submits the same vertices
    // again.
    int32_t count = 0;
};
// There is a single builder, so a new begin discards whatever an earlier one had gathered.
PrimitiveBuilder g_Primitive;

float PrimOffsetX() { return g_Transform.primitiveOffsetX; }
float PrimOffsetY() { return g_Transform.primitiveOffsetY; }
float PrimDepth() { return g_Transform.depth2D; }
uint32_t PrimColour() { return GetDrawColourDirect(); }
// A game colour with the drawing alpha, as a vertex colour.
uint32_t PrimCol(uint32_t colour) { return Colour_ToARGBWithAlpha(colour & 0xFFFFFFu, GetDrawColourDirect() >> 24); }

// The white texture leaves the vertex colour to decide what is seen. The result can be null, and
// callers must then draw nothing.
PrimVertex16* Reserve16(int32_t kind, uint32_t count) {
    return static_cast<PrimVertex16*>(VertexBuffer_Allocate(kind, g_Display.whiteTexture, 16, count));
}
PrimVertex24* Reserve24(int32_t kind, uint32_t count) {
    return static_cast<PrimVertex24*>(VertexBuffer_Allocate(kind, g_Display.whiteTexture, 24, count));
}

// Coordinates arrive as doubles and are narrowed only here, after offsets and geometry have been
// worked out. The depth is the one current at this call.
void Put16(PrimVertex16& v, double x, double y, uint32_t colour) {
    v = PrimVertex16{static_cast<float>(x), static_cast<float>(y), PrimDepth(), colour};
}
void Put24(PrimVertex24& v, double x, double y, uint32_t colour) {
    v = PrimVertex24{static_cast<float>(x), static_cast<float>(y), PrimDepth(), colour, 0.0f, 0.0f};
}

// Whole floats get a hundredth more, so that a far edge on a pixel boundary
// still reaches the pixel.
float PrimNudge(float v) {
    // For example, 32 becomes 32.01, while 32.5 is returned unchanged.
    return std::floor(v) == v ? v + 0.01f : v;  // NaN is no whole number; the infinities stay as they are
}

void PrimSwap(float& a, float& b) {
    const float t = a;
    a = b;
    b = t;
}

}  // namespace

// For example, 0.5 gives 127.5 and so 127. The range tests come before the cast because converting
// a negative or too large double to an unsigned integer is undefined.
uint32_t Draw_AlphaByte(double alpha) {
    if (!(alpha > 0.0)) return 0;  // NaN too
    if (alpha > 1.0) return 255;
    return static_cast<uint32_t>(alpha * 255.0);
}

// The flush must come first: shapes still waiting in the batch were drawn before the clear, and
// would otherwise land on top of it.
void DrawClearDirect(uint32_t colourWord) {
    GraphicsFlush();
    Display_Clear(colourWord, 1.0f, 0, kClearColour | kClearDepth | kClearStencil);
}

// The mask drops anything above the 24 colour bits, so that the top byte holds the given alpha
// alone.
void DrawClearAlphaDirect(uint32_t colour, double alpha) {
    DrawClearDirect((colour & 0xFFFFFFu) | Draw_AlphaByte(alpha) << 24);
}

void DrawPointDirect(float x, float y) {
    if (PrimVertex16* v = Reserve16(kPointList, 1)) Put16(v[0], x + PrimOffsetX(), y + PrimOffsetY(), PrimColour());
}

void DrawPointColourDirect(float x, float y, uint32_t colour) {
    if (PrimVertex16* v = Reserve16(kPointList, 1)) Put16(v[0], x + PrimOffsetX(), y + PrimOffsetY(), PrimCol(colour));
}

namespace {

void PrimLine(float x1, float y1, float x2, float y2, uint32_t v1, uint32_t v2) {
    PrimVertex16* v = Reserve16(kLineList, 2);
    if (v == nullptr) return;
    Put16(v[0], x1 + PrimOffsetX(), y1 + PrimOffsetY(), v1);
    Put16(v[1], x2 + PrimOffsetX(), y2 + PrimOffsetY(), v2);
}

// Builds a four-cornered fan by moving both ends half the width to either side, at right angles to
// the line. From (0,0) to (10,0) with width 4 and no offset, px is 2 and py is 0, giving the
// corners (0,2), (10,2), (10,-2) and (0,-2).
void PrimWideLine(float x1, float y1, float x2, float y2, float w, uint32_t v1, uint32_t v2) {
    const double X1 = double(x1) + PrimOffsetX(), Y1 = double(y1) + PrimOffsetY();
    const double X2 = double(x2) + PrimOffsetX(), Y2 = double(y2) + PrimOffsetY();
    const float len = static_cast<float>(std::sqrt((X2 - X1) * (X2 - X1) + (Y2 - Y1) * (Y2 - Y1)));
    // A line without length has no direction and would divide by zero; the second test stops NaN
    // and infinite coordinates. Both come before the reservation, so no room is taken and left
    // unfilled.
    if (len == 0.0f || !std::isfinite(len)) return;
    const double px = (X2 - X1) * (w * 0.5) / len, py = (Y2 - Y1) * (w * 0.5) / len;
    PrimVertex16* v = Reserve16(kTriangleFan, 4);
    if (v == nullptr) return;
    Put16(v[0], X1 - py, Y1 + px, v1);
    Put16(v[1], X2 - py, Y2 + px, v2);
    Put16(v[2], X2 + py, Y2 - px, v2);
    Put16(v[3], X1 + py, Y1 - px, v1);
}

// An outline is a strip of four vertices, the last repeating the first to close it; a filled
// triangle needs just three.
void PrimTriangle(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t v1, uint32_t v2, uint32_t v3,
                  bool outline) {
    PrimVertex24* v = Reserve24(outline ? kLineStrip : kTriangleList, outline ? 4 : 3);
    if (v == nullptr) return;
    Put24(v[0], x1, y1, v1);
    Put24(v[1], x2, y2, v2);
    Put24(v[2], x3, y3, v3);
    if (outline) Put24(v[3], x1, y1, v1);
}

}  // namespace

void DrawLineDirect(float x1, float y1, float x2, float y2) { PrimLine(x1, y1, x2, y2, PrimColour(), PrimColour()); }

void DrawLineColourDirect(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2) {
    PrimLine(x1, y1, x2, y2, PrimCol(c1), PrimCol(c2));
}

void DrawLineWidthDirect(float x1, float y1, float x2, float y2, float width) {
    PrimWideLine(x1, y1, x2, y2, width, PrimColour(), PrimColour());
}

void DrawLineWidthColourDirect(float x1, float y1, float x2, float y2, float width, uint32_t c1, uint32_t c2) {
    PrimWideLine(x1, y1, x2, y2, width, PrimCol(c1), PrimCol(c2));
}

void DrawTriangleDirect(float x1, float y1, float x2, float y2, float x3, float y3, bool outline) {
    const uint32_t c = PrimColour();
    PrimTriangle(x1, y1, x2, y2, x3, y3, c, c, c, outline);
}

void DrawTriangleColourDirect(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1, uint32_t c2,
                              uint32_t c3, bool outline) {
    PrimTriangle(x1, y1, x2, y2, x3, y3, PrimCol(c1), PrimCol(c2), PrimCol(c3), outline);
}

void DrawRectangleDirect(float x1, float y1, float x2, float y2, bool outline) {
    if (x1 > x2) PrimSwap(x1, x2);
    if (y1 > y2) PrimSwap(y1, y2);
    const double ox = PrimOffsetX(), oy = PrimOffsetY();
    const uint32_t c = PrimColour();
    if (outline) {
        const double corners[5][2] = {{x1 + ox, y1 + oy}, {x2 + ox, y1 + oy}, {x2 + ox, y2 + oy}, {x1 + ox, y2 + oy},
                                      {x1 + ox, y1 + oy}};
        if (PrimVertex24* v = Reserve24(kLineStrip, 5))
            for (int i = 0; i < 5; ++i) Put24(v[i], corners[i][0], corners[i][1], c);
        // The strip leaves its corners to the fill rules; the points light them.
        if (PrimVertex24* v = Reserve24(kPointList, 4))
            for (int i = 0; i < 4; ++i) Put24(v[i], corners[i][0], corners[i][1], c);
        return;
    }
    // Two triangles that share the diagonal from the top left to the bottom right corner.
    PrimVertex24* v = Reserve24(kTriangleList, 6);
    if (v == nullptr) return;
    Put24(v[0], x1, y1, c);
    Put24(v[1], x2 + ox, y1, c);
    Put24(v[2], x2 + ox, y2 + oy, c);
    Put24(v[3], x2 + ox, y2 + oy, c);
    Put24(v[4], x1, y2 + oy, c);
    Put24(v[5], x1, y1, c);
}

// The colours go clockwise from the top left: c1, c2, c3, c4. They belong to the sorted positions,
// not to the corners as passed, so giving the right edge first does not mirror them.
void DrawRectangleColourDirect(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3,
                               uint32_t c4, bool outline) {
    float L = x1, T = y1, R = x2 + PrimOffsetX(), B = y2 + PrimOffsetY();
    if (L > R) PrimSwap(L, R);
    if (T > B) PrimSwap(T, B);
    R = PrimNudge(R);
    B = PrimNudge(B);
    // Five vertices serve both forms: the last repeats the first, which closes the outline strip
    // and adds only a triangle without area to the fan.
    PrimVertex24* v = Reserve24(outline ? kLineStrip : kTriangleFan, 5);
    if (v == nullptr) return;
    Put24(v[0], L, T, PrimCol(c1));
    Put24(v[1], R, T, PrimCol(c2));
    Put24(v[2], R, B, PrimCol(c3));
    Put24(v[3], L, B, PrimCol(c4));
    Put24(v[4], L, T, PrimCol(c1));
}

// Clamping comes before rounding, so the result cannot fall below 4: 3 becomes 4, 30 becomes 28,
// and 100 becomes 64. The multiple of 4 lets rounded rectangles split the table into equal
// quarters.
void SetCirclePrecisionDirect(int32_t precision) {
    if (precision < 4) precision = 4;
    if (precision > 64) precision = 64;
    precision &= ~3;
    g_CirclePrecision = precision;
    // The loop includes the last index, a full turn, so that users can read entry i + 1 without
    // wrapping. At precision 24, entry 6 is a quarter turn.
    for (int32_t i = 0; i <= precision; ++i) {
        const float angle = static_cast<float>(2 * i) * 3.1415927f / static_cast<float>(precision);
        g_Cos[i] = std::cos(angle);
        g_Sin[i] = std::sin(angle);
    }
}

int32_t GetCirclePrecision() { return g_CirclePrecision; }
void InitCirclePrecision() { SetCirclePrecisionDirect(24); }

namespace {
// The tables are ready before anything can draw.
const bool g_CircleTablesReady = (InitCirclePrecision(), true);
}  // namespace

// Scales the unit circle of the tables to the box given by two opposite corners. Their order does
// not matter, as the centre is a mean and the radii are absolute values.
void DrawEllipseCore(float x1, float y1, float x2, float y2, uint32_t centreVertex, uint32_t edgeVertex, bool outline) {
    const double X1 = double(x1) + PrimOffsetX(), Y1 = double(y1) + PrimOffsetY();
    const double X2 = double(x2) + PrimOffsetX(), Y2 = double(y2) + PrimOffsetY();
    const double cx = (X1 + X2) * 0.5, cy = (Y1 + Y2) * 0.5;
    const double rx = std::fabs((X1 - X2) * 0.5), ry = std::fabs((Y1 - Y2) * 0.5);
    const int32_t n = g_CirclePrecision;
    auto px = [&](int32_t i) { return g_Cos[i] * rx + cx; };
    auto py = [&](int32_t i) { return g_Sin[i] * ry + cy; };
    if (outline) {
        // Entry n lies back at the starting angle, so n + 1 points close the strip.
        PrimVertex16* v = Reserve16(kLineStrip, uint32_t(n + 1));
        if (v == nullptr) return;
        for (int32_t i = 0; i <= n; ++i) Put16(v[i], px(i), py(i), edgeVertex);
        return;
    }
    // One separate triangle per segment, 72 vertices at precision 24. Each has its own copy of the
    // centre, whose colour blends out to the edge colour.
    PrimVertex16* v = Reserve16(kTriangleList, uint32_t(3 * n));
    if (v == nullptr) return;
    for (int32_t i = 0; i < n; ++i) {
        Put16(v[3 * i], cx, cy, centreVertex);
        Put16(v[3 * i + 1], px(i), py(i), edgeVertex);
        Put16(v[3 * i + 2], px(i + 1), py(i + 1), edgeVertex);
    }
}

// A circle is the ellipse in the square reaching one radius to every side of its centre.
void DrawCircleDirect(float x, float y, float radius, bool outline) {
    DrawEllipseCore(x - radius, y - radius, x + radius, y + radius, PrimColour(), PrimColour(), outline);
}

void DrawCircleColourDirect(float x, float y, float radius, uint32_t centre, uint32_t edge, bool outline) {
    DrawEllipseCore(x - radius, y - radius, x + radius, y + radius, PrimCol(centre), PrimCol(edge), outline);
}

void DrawEllipseDirect(float x1, float y1, float x2, float y2, bool outline) {
    DrawEllipseCore(x1, y1, x2, y2, PrimColour(), PrimColour(), outline);
}

void DrawEllipseColourDirect(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline) {
    DrawEllipseCore(x1, y1, x2, y2, PrimCol(centre), PrimCol(edge), outline);
}

// Draws four quarter arcs around the centre; the straight sides are simply the joins between one
// arc's end and the next one's start. Corner width and height are full ellipse diameters, not
// radii.
void DrawRoundrectCore(float x1, float y1, float x2, float y2, float cornerWidth, float cornerHeight,
                       uint32_t centreVertex, uint32_t edgeVertex, bool outline) {
    const double X1 = double(x1) + PrimOffsetX(), Y1 = double(y1) + PrimOffsetY();
    const double X2 = double(x2) + PrimOffsetX(), Y2 = double(y2) + PrimOffsetY();
    const double W = std::fabs(X2 - X1), H = std::fabs(Y2 - Y1);
    // A corner larger than the box is cut to its size, which keeps hx and hy from going negative
    // because of it. When both are cut, the shape is a plain ellipse.
    const double rw = std::min(double(cornerWidth), W), rh = std::min(double(cornerHeight), H);
    const double cx = (X1 + X2) * 0.5, cy = (Y1 + Y2) * 0.5;
    // Distance from the box centre to the arc centres. With W 100 and rw 20, hx is 40, and the
    // arc's own 10 brings it to the edge at 50.
    const double hx = W * 0.5 - rw * 0.5, hy = H * 0.5 - rh * 0.5;
    const int32_t n = g_CirclePrecision, q = n / 4;
    // The centre, four arcs of q + 1 points and a closing vertex make n + 6: at precision 24 that
    // is 1 + 28 + 1 = 30.
    PrimVertex24* v = Reserve24(outline ? kLineStrip : kTriangleFan, uint32_t(n + 6));
    if (v == nullptr) return;
    int32_t at = 0;
    Put24(v[at++], cx, cy, centreVertex);
    auto arc = [&](int32_t from, int32_t to, double sx, double sy) {
        for (int32_t i = from; i <= to; ++i)
            Put24(v[at++], g_Cos[i] * rw * 0.5 + cx + sx * hx, g_Sin[i] * rh * 0.5 + cy + sy * hy, edgeVertex);
    };
    // The arcs follow the table through one full turn. Neighbouring arcs both use the boundary
    // entry, each about its own centre, and that pair of points spans a straight side.
    arc(0, q, 1, 1);
    arc(q, 2 * q, -1, 1);
    arc(2 * q, 3 * q, -1, -1);
    arc(3 * q, n, 1, -1);
    v[at++] = v[1];
    // An outline must not start from the centre, so that slot becomes a copy of the first arc
    // point and the strip begins with a segment of no length.
    if (outline) v[0] = v[1];
}

namespace {

// Sorted corners, far edges nudged off whole numbers.
void PrimRoundrectFront(float x1, float y1, float x2, float y2, float rw, float rh, uint32_t centre, uint32_t edge,
                        bool outline) {
    // Sorting comes first so that the nudge falls on the larger coordinates.
    if (x1 > x2) PrimSwap(x1, x2);
    if (y1 > y2) PrimSwap(y1, y2);
    DrawRoundrectCore(x1, y1, PrimNudge(x2), PrimNudge(y2), rw, rh, centre, edge, outline);
}

}  // namespace

void DrawRoundrectDirect(float x1, float y1, float x2, float y2, float cornerWidth, float cornerHeight, bool outline) {
    PrimRoundrectFront(x1, y1, x2, y2, cornerWidth, cornerHeight, PrimColour(), PrimColour(), outline);
}

void DrawRoundrectColourDirect(float x1, float y1, float x2, float y2, float cornerWidth, float cornerHeight,
                               uint32_t centre, uint32_t edge, bool outline) {
    PrimRoundrectFront(x1, y1, x2, y2, cornerWidth, cornerHeight, PrimCol(centre), PrimCol(edge), outline);
}

// Draws the shaft, then a filled head with its tip on the end point. With a shaft from (0,0) to
// (30,0) and size 9, ax is 9 and ay is 0, so the head's base runs from (21,3) to (21,-3): two
// thirds as wide as the head is long.
void DrawArrowDirect(float x1, float y1, float x2, float y2, float size) {
    const double dx = double(x2) - x1, dy = double(y2) - y1;
    const float len = static_cast<float>(std::sqrt(dx * dx + dy * dy));
    if (len == 0.0f || !std::isfinite(len)) return;
    // The head is never longer than the shaft.
    const float s = std::min(size, len);
    const float ax = static_cast<float>(s * dx / len), ay = static_cast<float>(s * dy / len);
    const uint32_t c = PrimColour();
    PrimLine(x1, y1, x2, y2, c, c);
    PrimVertex24* v = Reserve24(kTriangleList, 3);
    if (v == nullptr) return;
    Put24(v[0], double(x2) - ax - ay / 3.0, double(y2) - ay + ax / 3.0, c);
    Put24(v[1], x2, y2, c);
    Put24(v[2], double(x2) - ax + ay / 3.0, double(y2) - ay - ax / 3.0, c);
}

// Two triangles split the box along the diagonal from bottom left to top right, one light and one
// dark; swapping them makes the button look pressed. The face goes on last, in the current drawing
// colour, and leaves a bevel two units wide.
void DrawButtonDirect(float x1, float y1, float x2, float y2, bool up) {
    constexpr uint32_t kLight = 0xFFFFFF, kDark = 0x808080;
    const uint32_t first = up ? kLight : kDark, second = up ? kDark : kLight;
    DrawTriangleColourDirect(x1, y1, x2, y1, x1, y2, first, first, first, false);
    DrawTriangleColourDirect(x1, y2, x2, y1, x2, y2, second, second, second, false);
    DrawRectangleDirect(x1 + 2, y1 + 2, x2 - 2, y2 - 2, false);
}

// Layers the bar from back to front: background, filled part, border. An amount of zero leaves
// after the background, so an empty bar without one draws nothing, not even a border.
void DrawHealthbarDirect(float x1, float y1, float x2, float y2, float amount, uint32_t back, uint32_t minColour,
                         uint32_t midColour, uint32_t maxColour, int32_t direction, bool showBack, bool showBorder) {
    auto box = [](float a, float b, float c, float d, uint32_t colour, bool outline) {
        DrawRectangleColourDirect(a, b, c, d, colour, colour, colour, colour, outline);
    };
    if (showBack) {
        box(x1, y1, x2, y2, back, false);
        if (showBorder) box(x1, y1, x2, y2, 0, true);
    }
    if (!(amount >= 0.0f)) amount = 0.0f;  // NaN too
    if (amount > 100.0f)
        amount = 100.0f;
    else if (amount == 0.0f)
        return;
    // The direction names the edge that stays fixed: 1 the right, 2 the top, 3 the bottom,
    // anything else the left. For x from 10 to 110 at amount 25, the default fills 10 to 35 and
    // direction 1 fills 85 to 110.
    const float f = amount / 100.0f;
    const float dx = (x2 - x1) * f, dy = (y2 - y1) * f;
    float l = x1, t = y1, r = x2, b = y2;
    switch (direction) {
        case 1: l = x2 - dx; break;
        case 2: b = y1 + dy; break;
        case 3: t = y2 - dy; break;
        default: r = x1 + dx; break;
    }
    // Two blends meet at 50, where the colour is midColour; an amount of 75 is halfway from
    // midColour to maxColour.
    const uint32_t colour = amount <= 50.0f ? Colour_Lerp(minColour, midColour, amount / 50.0)
                                            : Colour_Lerp(midColour, maxColour, (amount - 50.0) / 50.0);
    box(l, t, r, b, colour, false);
    // Drawn again because the fill has just covered part of the border drawn with the background.
    if (showBorder) box(x1, y1, x2, y2, 0, true);
}

bool DrawPrimitiveBeginDirect(int32_t kind, double texture) {
    PrimitiveBuilder& p = g_Primitive;
    TextureHandleTarget target;
    // Game code hands textures over as handles; anything that is not -1 or a
    // live handle is refused rather than read as an address.
    if (texture != -1.0 && !TextureHandle_Resolve(texture, &target)) return false;
    // Nothing in the builder changes before this point, so a refused begin leaves the earlier
    // primitive as it was.
    p.count = 0;
    p.kind = kind;
    p.texture = texture;
    p.mapsEntry = target.isEntry;
    p.entry = target.entry;
    p.pageWidth = p.pageHeight = 1.0f;
    if (target.isEntry) {
        GPUTexture* t = TexturePage_GetTexture(target.page);
        p.pageWidth = static_cast<float>(GPUTexture_Width(t));
        p.pageHeight = static_cast<float>(GPUTexture_Height(t));
    }
    return true;
}

namespace {

// Vertices past the fixed store are dropped without a message. Colour and depth are settled here,
// so later changes to the drawing state do not touch vertices already added.
void PrimAddVertex(float x, float y, uint32_t colour, bool textured, float u, float v) {
    PrimitiveBuilder& p = g_Primitive;
    if (p.count >= kPrimitiveMaxVertices) return;
    // Converts coordinates relative to the entry into fractions of the whole page. With
    // targetWidth 64, sourceX 128 and a page 512 wide, u 0.5 becomes (32 + 128) / 512 = 0.3125.
    // The size tests prevent a division by zero.
    if (textured && p.mapsEntry && p.pageWidth > 0.0f && p.pageHeight > 0.0f) {
        u = (p.entry.targetWidth * u + p.entry.sourceX) / p.pageWidth;
        v = (p.entry.targetHeight * v + p.entry.sourceY) / p.pageHeight;
    }
    if (!textured) u = v = 0.0f;
    p.vertices[p.count++] = PrimVertex24{x, y, PrimDepth(), colour, u, v};
}

// Takes the alpha from the caller, unlike PrimCol, which uses the drawing alpha.
uint32_t PrimVertexColour(uint32_t colour, double alpha) {
    return Colour_ToARGBWithAlpha(colour & 0xFFFFFFu, Draw_AlphaByte(alpha));
}

}  // namespace

void DrawVertexDirect(float x, float y) { PrimAddVertex(x, y, PrimColour(), false, 0, 0); }

void DrawVertexColourDirect(float x, float y, uint32_t colour, double alpha) {
    PrimAddVertex(x, y, PrimVertexColour(colour, alpha), false, 0, 0);
}

void DrawVertexTextureDirect(float x, float y, float u, float v) { PrimAddVertex(x, y, PrimColour(), true, u, v); }

void DrawVertexTextureColourDirect(float x, float y, float u, float v, uint32_t colour, double alpha) {
    PrimAddVertex(x, y, PrimVertexColour(colour, alpha), true, u, v);
}

// Copies the gathered vertices into the batch, leaving out those that do not complete a shape.
void DrawPrimitiveEndDirect() {
    PrimitiveBuilder& p = g_Primitive;
    const int32_t n = p.count;
    int32_t used;
    // Lists are cut to whole shapes: 5 line vertices give 4, and 7 triangle vertices give 6.
    // Strips and fans keep all vertices once there are enough for one shape, two for lines and
    // three for triangles. An unknown kind draws nothing.
    switch (p.kind) {
        case kPointList: used = n >= 1 ? n : 0; break;
        case kLineList: used = n / 2 * 2; break;
        case kLineStrip: used = n - 1 >= 1 ? n : 0; break;
        case kTriangleList: used = n / 3 * 3; break;
        case kTriangleStrip:
        case kTriangleFan: used = n - 2 >= 1 ? n : 0; break;
        default: return;
    }
    if (used < 1) return;
    // The texture may have gone since the begin; then the primitive is untextured.
    TextureHandleTarget target;
    GPUTexture* texture = p.texture != -1.0 && TextureHandle_Resolve(p.texture, &target)
                              ? TexturePage_GetTexture(target.page)
                              : nullptr;
    auto* v = static_cast<PrimVertex24*>(VertexBuffer_Allocate(p.kind, texture, 24, uint32_t(used)));
    if (v == nullptr) return;
    for (int32_t i = 0; i < used; ++i) v[i] = p.vertices[i];
}
