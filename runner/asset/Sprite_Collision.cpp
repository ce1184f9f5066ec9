// Per-pixel tests of a sprite's frame mask placed in the room. Every test
// walks the room pixels where the instance's box and the shape overlap and
// maps each pixel back into the frame through the inverse of the placement
// (scale, then rotation counter-clockwise on screen); the first solid pixel
// answers.
#include <algorithm>
#include <cmath>

#include "asset/Sprite_Class.h"
#include "core/Number_Checked.h"
#include "core/Profiler.h"

namespace {

// Pi rounded to single precision but held in a double, so it parts from true pi at the eighth
// significant digit. Putting a more exact value here would shift turned positions slightly and
// could flip pixels at a mask's edge.
constexpr double kPi = 3.1415927410125732;

// A frame pixel's column or row from a mapped position (whole already, or truncated here); far
// positions stay far on their side, outside every frame.
int64_t PixelOf(double v) { return Real_ToInteger<int64_t, OutOfRange::Nearest>(v); }

// All four edges are inclusive: left == right is one column. An area with left > right or top >
// bottom holds nothing, and the loops over it never run.
struct SArea {
    int32_t left, top, right, bottom;
    bool Empty() const { return left > right || top > bottom; }
};

SArea Intersect(const int32_t* a, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return {std::max(a[0], left), std::max(a[1], top), std::min(a[2], right), std::min(a[3], bottom)};
}

// The remainder takes the sign of the frame, so negative frames are shifted up: with 4 masks, 5
// becomes 1 and -1 becomes 3.
int32_t Wrap(int32_t frame, int32_t count) {
    if (count <= 0) return 0;
    const int32_t f = frame % count;
    return f < 0 ? f + count : f;
}

// The placement of one frame in the room, inverted: room pixel -> frame pixel.
struct Placement {
    // Both pointers are borrowed, so a placement must not outlive the sprite or its mask list.
    const CSprite* sprite;
    const std::vector<uint8_t>* mask;  // null: solid over the frame
    int32_t x, y;
    // The shape tests store the scale as given and divide by it; CollideSprite stores its inverse
    // and multiplies. SolidUnrotated and SolidRotated divide, so they fit only placements of the
    // first sort.
    float xscale, yscale;
    float s = 0.0f, c = 1.0f;

    // The angle is negated because room y grows downward. At 90 degrees s is about -1 and c about
    // 0, so a room pixel 10 above the position (dx 0, dy -10) maps to 10 pixels right of the
    // origin in the frame.
    void Turn(float angle) {
        const float a = static_cast<float>(-static_cast<long double>(angle) * kPi / 180.0L);
        s = std::sin(a);
        c = std::cos(a);
    }
    // Whether the frame pixel (u, v) is solid.
    bool Solid(int64_t u, int64_t v) const {
        // Tested before the index is formed, since the conversions to size_t below would turn a
        // negative position into a huge one.
        if (u < 0 || v < 0 || u >= sprite->width || v >= sprite->height) return false;
        if (sprite->preciseMask != 1) {
            // A sprite that is not precise collides by its bounding box.
            return u >= sprite->bbox.left && u <= sprite->bbox.right && v >= sprite->bbox.top &&
                   v <= sprite->bbox.bottom;
        }
        if (mask == nullptr) return true;
        // One byte per pixel, row by row: in a frame 4 wide, pixel (1, 2) is byte 9. A mask
        // shorter than the frame counts as empty past its end, and only the value 1 is solid.
        const size_t at = size_t(v) * size_t(sprite->width) + size_t(u);
        return at < mask->size() && (*mask)[at] == 1;
    }
    // The shape tests' mapping: floor of single-precision sums.
    bool SolidUnrotated(double px, double py) const {
        // With x 100, scale 2 and origin 8, room column 103 gives 3 / 2 + 8 = 9.5, so frame column
        // 9. The sum is narrowed to float before the floor, so a value just under a whole number
        // may round up into the next pixel.
        const float lx = static_cast<float>((px - x) / xscale + sprite->xOrigin);
        const float ly = static_cast<float>((py - y) / yscale + sprite->yOrigin);
        return Solid(PixelOf(std::floor(lx)), PixelOf(std::floor(ly)));
    }
    // The offset is turned back first, then divided by the scale, and the origin is added last;
    // this undoes the placement in reverse order.
    bool SolidRotated(double px, double py) const {
        const double dx = px - x, dy = py - y;
        const float lx = static_cast<float>((dy * s + dx * c) / xscale + sprite->xOrigin);
        const float ly = static_cast<float>((dy * c - dx * s) / yscale + sprite->yOrigin);
        return Solid(PixelOf(std::floor(lx)), PixelOf(std::floor(ly)));
    }
};

// The shared preparation of the shape tests: 1 solid everywhere (no masks),
// 0 nothing (no frames), else -1 and the placement filled in.
int Prepare(const CSprite* sprite, int32_t frame, int32_t x, int32_t y, float xscale, float yscale, float angle,
            Placement* p) {
    sprite->UnpackMasks();
    // The callers return this answer before they look at the box, so a sprite without masks
    // reports a hit wherever the shape lies.
    if (!sprite->HasMasks()) return 1;
    if (sprite->frameCount <= 0) return 0;
    // The frame wraps by the number of masks, not of frames, so a sprite with a single mask uses
    // it for every frame.
    const std::vector<uint8_t>& mask = sprite->masks[size_t(Wrap(frame, int32_t(sprite->masks.size())))];
    *p = Placement{sprite, &mask, x, y, xscale, yscale};
    p->Turn(angle);
    return -1;
}

}  // namespace

// The instance's box is not consulted here; a point off the sprite fails in Solid, because it maps
// outside the frame.
bool CSprite::CollidePoint(int32_t frame, const int32_t*, int32_t x, int32_t y, float xscale, float yscale,
                           float angle, int32_t px, int32_t py) const {
    Placement p{};
    if (const int r = Prepare(this, frame, x, y, xscale, yscale, angle, &p); r >= 0) return r == 1;
    return std::fabs(angle) < 0.0001f ? p.SolidUnrotated(px, py) : p.SolidRotated(px, py);
}

namespace {

// The rectangle and ellipse walk: x outer, y inner; `skip` leaves out pixels.
template <typename Skip>
bool WalkArea(const Placement& p, const SArea& area, float xscale, float yscale, float angle, Skip skip) {
    // With no scale and no turn the mapping is a whole-number shift, which avoids floating point
    // for each pixel.
    const bool plain = xscale == 1.0f && yscale == 1.0f && std::fabs(angle) < 0.0001f;
    for (int32_t X = area.left; X <= area.right; ++X)
        for (int32_t Y = area.top; Y <= area.bottom; ++Y) {
            if (skip(X, Y)) continue;
            // Widened to 64 bits so that origin plus room position cannot overflow. With origin 16
            // and the sprite at 100, room column 110 is frame column 26.
            const bool solid = plain ? p.Solid(int64_t{p.sprite->xOrigin} + X - p.x, int64_t{p.sprite->yOrigin} + Y - p.y)
                                     : p.SolidRotated(X, Y);
            if (solid) return true;
        }
    return false;
}

}  // namespace

bool CSprite::CollideRectangle(int32_t frame, const int32_t* box, int32_t x, int32_t y, float xscale, float yscale,
                               float angle, const int32_t* rect) const {
    Placement p{};
    if (const int r = Prepare(this, frame, x, y, xscale, yscale, angle, &p); r >= 0) return r == 1;
    const SArea area = Intersect(box, rect[0], rect[1], rect[2], rect[3]);
    return WalkArea(p, area, xscale, yscale, angle, [](int32_t, int32_t) { return false; });
}

bool CSprite::CollideEllipse(int32_t frame, const int32_t* box, int32_t x, int32_t y, float xscale, float yscale,
                             float angle, const int32_t* rect) const {
    Placement p{};
    if (const int r = Prepare(this, frame, x, y, xscale, yscale, angle, &p); r >= 0) return r == 1;
    const SArea area = Intersect(box, rect[0], rect[1], rect[2], rect[3]);
    // Centre and half-axes are halved as whole numbers. A rectangle over columns 10..15 gets
    // centre 12 and half-axis 2, so column 15 gives (3 / 2)² = 2.25 and falls outside.
    const float cx = static_cast<float>((int64_t{rect[0]} + rect[2]) / 2);
    const float cy = static_cast<float>((int64_t{rect[1]} + rect[3]) / 2);
    const float rx = static_cast<float>((int64_t{rect[2]} - rect[0]) / 2);
    const float ry = static_cast<float>((int64_t{rect[3]} - rect[1]) / 2);
    // A half-axis of 0 (an ellipse one or two pixels across) holds only its centre line.
    auto term = [](float d, float r) { return r > 0.0f ? (d / r) * (d / r) : (d == 0.0f ? 0.0f : 2.0f); };
    // Pixels exactly on the rim (sum 1) are tested. With half-axes 4 and 3, an offset of (2, 3)
    // gives 0.25 + 1 = 1.25 and is left out.
    return WalkArea(p, area, xscale, yscale, angle, [&](int32_t X, int32_t Y) {
        return term(static_cast<float>(X) - cx, rx) + term(static_cast<float>(Y) - cy, ry) > 1.0f;
    });
}

bool CSprite::CollideLine(int32_t frame, const int32_t* box, int32_t x, int32_t y, float xscale, float yscale,
                          float angle, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
    // Straight lines, and a line of a single point, become a rectangle one pixel thick. That also
    // keeps the divisors of both slopes below from being zero.
    if (x1 == x2 || y1 == y2) {
        const int32_t rect[4] = {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
        return CollideRectangle(frame, box, x, y, xscale, yscale, angle, rect);
    }
    Placement p{};
    if (const int r = Prepare(this, frame, x, y, xscale, yscale, angle, &p); r >= 0) return r == 1;
    const int64_t ddx = int64_t{x2} - x1, ddy = int64_t{y2} - y1;
    // The walk follows the longer axis so that the line has no gaps; an exact diagonal goes to the
    // column walk below.
    if (std::llabs(ddx) < std::llabs(ddy)) {
        // Steep: one point per row.
        const bool down = y1 < y2;
        const int32_t ymin = down ? y1 : y2, ymax = down ? y2 : y1;
        const int32_t xAtMin = down ? x1 : x2, xAtMax = down ? x2 : x1;
        const float slope = static_cast<float>(xAtMax - xAtMin) / static_cast<float>(ymax - ymin);
        // Only the rows are clipped to the box. Each column is worked out from the line's own end,
        // so clipping the start does not shift the line: from (0, 0) to (2, 8), row 6 gives column
        // 1.5.
        for (int32_t Y = std::max(ymin, box[1]); Y <= std::min(box[3], ymax); ++Y) {
            const double X = static_cast<double>(static_cast<float>(Y - ymin) * slope + static_cast<float>(xAtMin));
            if (p.SolidRotated(X, Y)) return true;
        }
        return false;
    }
    // Both coordinates are swapped together, so the line stays the same and the loop can run left
    // to right.
    if (x2 < x1) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const float slope = static_cast<float>(y2 - y1) / static_cast<float>(x2 - x1);
    for (int32_t X = std::max(x1, box[0]); X <= std::min(box[2], x2); ++X) {
        const double Y = static_cast<double>(static_cast<float>(X - x1) * slope + static_cast<float>(y1));
        if (p.SolidRotated(X, Y)) return true;
    }
    return false;
}

bool CSprite::CollideSprite(int32_t frame, const int32_t* box, int32_t x, int32_t y, float xscale, float yscale,
                            float angle, const CSprite* other, int32_t otherFrame, const int32_t* otherBox,
                            int32_t otherX, int32_t otherY, float otherXScale, float otherYScale,
                            float otherAngle) const {
    ProfileScope section(PROFILE_SECTION_PRECISE_COLLISION);
    if (other == nullptr || frameCount <= 0 || other->frameCount <= 0) return false;
    UnpackMasks();
    other->UnpackMasks();
    // Unlike in the shape tests, a missing mask does not settle the answer: null makes the frame
    // solid, and the pixels are still walked.
    auto maskOf = [](const CSprite* s, int32_t f) -> const std::vector<uint8_t>* {
        if (!s->HasMasks() || s->masks.empty()) return nullptr;
        return &s->masks[size_t(Wrap(f, int32_t(s->masks.size())))];
    };
    Placement a{this, maskOf(this, frame), x, y, static_cast<float>(1.0 / xscale), static_cast<float>(1.0 / yscale)};
    Placement b{other, maskOf(other, otherFrame), otherX, otherY, static_cast<float>(1.0 / otherXScale),
                static_cast<float>(1.0 / otherYScale)};
    const SArea area = Intersect(box, otherBox[0], otherBox[1], otherBox[2], otherBox[3]);
    // Exact zero is asked for here, not the small tolerance of the shape tests. One turned sprite
    // sends both through the rotated mapping, where an angle of 0 gives s = 0 and c = 1.
    const bool unturned = angle == 0.0f && otherAngle == 0.0f;
    const bool unscaled = a.xscale == 1.0f && a.yscale == 1.0f && b.xscale == 1.0f && b.yscale == 1.0f;
    if (!unturned) {
        a.Turn(angle);
        b.Turn(otherAngle);
    }
    // Inverted scales here: frame pixel = trunc(offset × inverted scale + origin).
    auto local = [&](const Placement& p, int32_t X, int32_t Y, int64_t* u, int64_t* v) {
        const double dx = double(X) - p.x, dy = double(Y) - p.y;
        // The mapping truncates where the shape tests floor: at scale 2 and origin 0, an offset of
        // -1 gives -0.5 and lands on pixel 0, not -1.
        if (unturned && unscaled) {
            *u = int64_t{p.sprite->xOrigin} + X - p.x;
            *v = int64_t{p.sprite->yOrigin} + Y - p.y;
        } else if (unturned) {
            *u = PixelOf(static_cast<float>(dx * p.xscale + p.sprite->xOrigin));
            *v = PixelOf(static_cast<float>(dy * p.yscale + p.sprite->yOrigin));
        } else {
            *u = PixelOf(static_cast<float>((dx * p.c + dy * p.s) * p.xscale + p.sprite->xOrigin));
            *v = PixelOf(static_cast<float>((dy * p.c - dx * p.s) * p.yscale + p.sprite->yOrigin));
        }
    };
    for (int32_t X = area.left; X <= area.right; ++X)
        for (int32_t Y = area.top; Y <= area.bottom; ++Y) {
            int64_t u, v;
            local(a, X, Y, &u, &v);
            // The second sprite is mapped only where the first is solid, which saves work on empty
            // pixels.
            if (!a.Solid(u, v)) continue;
            local(b, X, Y, &u, &v);
            if (b.Solid(u, v)) return true;
        }
    return false;
}
