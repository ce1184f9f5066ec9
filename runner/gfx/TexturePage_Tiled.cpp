/*
 * Fills an area with repeated copies of a texture page, or the view with repeated copies of a page
 * entry, by writing textured quads into the shared vertex buffer. The page form walks whole-pixel
 * positions in 64-bit integers, using the two start and step helpers, and reserves each quad
 * separately. The entry form works in floats: it moves the start to just before the view, counts
 * columns and rows up front, and reserves many quads at once. Both take their depth from
 * g_Transform and return false when a reservation fails, leaving copies already written in place.
 */
#include "gfx/TexturePage_Tiled.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Number_Checked.h"
#include "gfx/Colour_Convert.h"
#include "gfx/GPUState.h"
#include "gfx/GPUTexture.h"
#include "gfx/Graphics_Transform.h"
#include "gfx/TexturePage.h"
#include "gfx/VertexBatch.h"

namespace {

// Six 4-byte fields make 24 bytes, the size passed to VertexBuffer_Allocate, so the layout and
// that number must change together.
struct Vertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

// Out-of-range alpha is held to the ends: 2.0 gives 510, clamped to 255.
uint32_t AlphaByte(float alpha) {
    const double a = std::nearbyint(static_cast<double>(alpha) * 255.0);
    return Real_ToInteger<uint32_t>(std::clamp(a, 0.0, 255.0));  // NaN passes the clamp: 0
}

constexpr int64_t kFarthest = std::numeric_limits<int64_t>::max();

// Start of the first copy on an axis: the position's nearest pixel wrapped
// into one step before the area's start. Positions beyond the 64-bit range
// stop at its ends.
int64_t FirstStart(float position, int64_t step, float areaStart, bool tiled) {
    const int64_t p = Real_ToInteger<int64_t, OutOfRange::Nearest>(std::nearbyint(position));
    if (!tiled) return p;
    // The remainder keeps the sign of p, so after the next line j lies above -step and at most 0,
    // and j + step cannot overflow. The step must be positive, which the caller has checked.
    int64_t j = p % step;
    if (j > 0) j -= step;
    if (static_cast<double>(areaStart) > static_cast<double>(j + step)) {
        // Skip whole steps at once (a loop of single steps when far away).
        const double gap = static_cast<double>(areaStart) - static_cast<double>(j + step);
        // With position 70, step 32 and area start 100, j is 6, then -26; the gap is 94, so 3
        // steps bring j to 70, whose copy reaches past 100. The loop below makes up for any
        // rounding of large values in double.
        const int64_t steps =
            Real_ToInteger<int64_t, OutOfRange::Nearest>(std::ceil(gap / static_cast<double>(step)));
        j = Int64_AddSaturate(j, Int64_MulSaturate(steps, step));
        while (j < kFarthest - step && static_cast<double>(areaStart) > static_cast<double>(j + step)) j += step;
    }
    return j;
}

// The next copy's start, false past the 64-bit range or the area's end.
bool NextStart(int64_t& at, int64_t step, double end) {
    // Tested before adding, since signed overflow would be undefined.
    if (at > kFarthest - step) return false;
    at += step;
    return static_cast<double>(at) < end;
}

}  // namespace

bool TexturePage_DrawTiled(int32_t page, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                           bool tileX, bool tileY, float areaLeft, float areaTop, float areaWidth, float areaHeight,
                           uint32_t colour, float alpha) {
    TexturePage* p = TexturePage_Get(page);
    if (p == nullptr || !p->used) return false;
    const int64_t stepX = Real_ToInteger<int64_t>(p->width * xScale);
    const int64_t stepY = Real_ToInteger<int64_t>(p->height * yScale);
    // A step of zero would divide by zero in FirstStart, and without a positive step the loops
    // would not advance.
    if (stepX <= 0 || stepY <= 0) return false;
    const uint32_t argb = Colour_ToARGBWithAlpha(colour, AlphaByte(alpha));
    const float left = -xScale * xOrigin, right = left + p->width * xScale;
    const float top = -yScale * yOrigin, bottom = top + p->height * yScale;
    // The image may fill only part of its texture: 100 pixels at a texel width of 1/128 end at
    // 0.78125.
    const float uR = p->width * p->texelWidth, vB = p->height * p->texelHeight;
    const float z = g_Transform.depth2D;
    const double endX = static_cast<double>(areaLeft) + areaWidth, endY = static_cast<double>(areaTop) + areaHeight;
    const int64_t firstRow = FirstStart(y, stepY, areaTop, tileY);
    // An axis that is not tiled skips the end test and leaves through the break after one copy,
    // even when that copy lies outside the area.
    for (int64_t col = FirstStart(x, stepX, areaLeft, tileX); !tileX || static_cast<double>(col) < endX;) {
        for (int64_t row = firstRow; !tileY || static_cast<double>(row) < endY;) {
            auto* v = static_cast<Vertex*>(VertexBuffer_Allocate(6, p->texture, 24, 4));
            if (v == nullptr) return false;
            const float px = static_cast<float>(col), py = static_cast<float>(row);
            v[0] = {px + left, py + top, z, argb, 0.0f, 0.0f};
            v[1] = {px + right, py + top, z, argb, uR, 0.0f};
            v[2] = {px + right, py + bottom, z, argb, uR, vB};
            v[3] = {px + left, py + bottom, z, argb, 0.0f, vB};
            if (!tileY || !NextStart(row, stepY, endY)) break;
        }
        if (!tileX || !NextStart(col, stepX, endX)) break;
    }
    return true;
}

bool TexturePageEntry_DrawTiled(TexturePageEntry* entry, float xOrigin, float yOrigin, float x, float y,
                                float xScale, float yScale, bool tileX, bool tileY, float, float, float, float,
                                uint32_t colour, float alpha) {
    if (xScale < 0.0001f || yScale < 0.0001f || entry == nullptr || !TexturePageEntry_Check(entry)) return false;
    TexturePageEntry e;
    std::memcpy(&e, entry, sizeof e);
    TexturePage* p = TexturePage_Get(e.page);
    if (p == nullptr || !p->used) return false;
    // A single copy needs no view coverage, so it takes the ordinary path with its position
    // unchanged.
    if (!tileX && !tileY)
        return TexturePageEntry_DrawExt(entry, xOrigin, yOrigin, x, y, xScale, yScale, 0.0f, colour, alpha);
    const float pw = e.boundingWidth * xScale, ph = e.boundingHeight * yScale;
    // Written as a negated test so that NaN fails too; a zero bounding size would otherwise divide
    // by zero below.
    if (!(pw > 0.0f) || !(ph > 0.0f)) return false;
    // The origin shifts the tiling as it shifts a single copy (the page
    // form does the same), so a tiled sprite lines up with the sprite drawn
    // once at the same position.
    x -= xOrigin * xScale;
    y -= yOrigin * yScale;
    const int32_t* view = g_Transform.viewBounds;
    int64_t columns = 1, rows = 1;
    if (tileX) {
        // fmod keeps the sign of its first operand, so the start falls less than two steps before
        // the view's left edge, never inside it. With a view from 0 to 100, a step of 32 and x at
        // 70, it becomes -26.
        x = view[0] + std::fmod(x - view[0], pw) - pw;
        const float across = static_cast<float>(int64_t{view[2]} - view[0]);
        // The extra 2 pays for the steps lost before the edge: in the same example 131 / 32 + 2
        // gives 6 columns, reaching from -26 to 166.
        columns = Real_ToInteger<int64_t, OutOfRange::Nearest>((across + pw - 1.0f) / pw + 2.0f);
    }
    if (tileY) {
        y = view[1] + std::fmod(y - view[1], ph) - ph;
        const float down = static_cast<float>(int64_t{view[3]} - view[1]);
        rows = Real_ToInteger<int64_t, OutOfRange::Nearest>((down + ph - 1.0f) / ph + 2.0f);
    }
    // An inside-out view can give no copies, which counts as success with nothing to draw.
    if (columns <= 0 || rows <= 0) return true;
    const uint32_t argb = Colour_ToARGB(colour, alpha);
    const bool ids = g_TexturePageCornerIds;
    // Corner ids: bottom-left none, top-left blue bit, top-right red bit, bottom-right both.
    const uint32_t base = argb & ~0x00010001u;
    // Both id bits are cleared from the colour first, so white gives FFFEFFFE at bottom-left and
    // FFFFFFFF at bottom-right.
    const uint32_t cBL = ids ? base : argb, cTL = ids ? base | 0x1u : argb, cTR = ids ? base | 0x10000u : argb,
                   cBR = ids ? base | 0x10001u : argb;
    const float uL = e.sourceX * p->texelWidth, vT = e.sourceY * p->texelHeight;
    const float uR = (e.sourceX + e.sourceWidth) * p->texelWidth, vB = (e.sourceY + e.sourceHeight) * p->texelHeight;
    // Copies are spaced by the bounding size but drawn at the target size and offset, which keeps
    // the entry's empty margins between them.
    const float w = e.targetWidth * xScale, h = e.targetHeight * yScale;
    const float z = g_Transform.depth2D;
    // Rows go to the batch in chunks that fit one reservation.
    const int64_t perChunk =
        std::max<int64_t>(1, int64_t{VertexBatch_MaxVertices} / Int64_MulSaturate(columns, 6));
    float rowTop = e.targetY * yScale + y;
    for (int64_t done = 0; done < rows;) {
        const int64_t chunk = std::min(perChunk, rows - done);
        const uint64_t count = static_cast<uint64_t>(Int64_MulSaturate(Int64_MulSaturate(chunk, columns), 6));
        // Only a single row too long for one reservation gets here, and it does so on the first
        // pass, before anything is written. The saturating products keep a huge column count from
        // wrapping to a small one.
        if (count > VertexBatch_MaxVertices) return false;
        auto* v = static_cast<Vertex*>(VertexBuffer_Allocate(4, p->texture, 24, static_cast<uint32_t>(count)));
        if (v == nullptr) return false;
        // rowTop carries on across chunks, while colX restarts with each row.
        for (int64_t r = 0; r < chunk; ++r, rowTop += ph) {
            float colX = e.targetX * xScale + x;
            for (int64_t c = 0; c < columns; ++c, colX += pw) {
                const float l = colX, t = rowTop, rr = colX + w, b = rowTop + h;
                *v++ = {l, b, z, cBL, uL, vB};
                *v++ = {l, t, z, cTL, uL, vT};
                *v++ = {rr, t, z, cTR, uR, vT};
                *v++ = {rr, t, z, cTR, uR, vT};
                *v++ = {rr, b, z, cBR, uR, vB};
                *v++ = {l, b, z, cBL, uL, vB};
            }
        }
        done += chunk;
    }
    return true;
}
