// Per-pixel tests of a sprite's frame mask placed in the room. Every test
// walks the world pixels where the instance's box and the shape overlap and
// maps each pixel centre back into the mask through the inverse of the
// placement (scale, then rotation counter-clockwise on screen).
#include <algorithm>
#include <cmath>

#include "asset/Sprite_Class.h"
#include "core/MathConstants.h"

namespace {

struct SArea {
    int32_t left, top, right, bottom;
    bool Empty() const { return left > right || top > bottom; }
};

SArea Intersect(const int32_t* a, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return {std::max(a[0], left), std::max(a[1], top), std::min(a[2], right), std::min(a[3], bottom)};
}

}  // namespace

bool CSprite::MaskPixelAt(int32_t frame, int32_t x, int32_t y, float xscale, float yscale, float angle, int32_t px,
                          int32_t py) const {
    if (xscale == 0.0f || yscale == 0.0f || width <= 0 || height <= 0) return false;
    const double dx = static_cast<double>(px) + 0.5 - x;
    const double dy = static_cast<double>(py) + 0.5 - y;
    double ux = dx, vy = dy;
    if (angle != 0.0f) {
        const double theta = static_cast<double>(angle) * PI_F / 180.0;
        const double c = std::cos(theta), s = std::sin(theta);
        ux = c * dx - s * dy;
        vy = s * dx + c * dy;
    }
    const double u = std::floor(ux / xscale + xOrigin);
    const double v = std::floor(vy / yscale + yOrigin);
    if (u < 0 || v < 0 || u >= width || v >= height) return false;
    // Without per-pixel testing the whole bounding box is solid.
    if (preciseMask != 1) return u >= bbox.left && u <= bbox.right && v >= bbox.top && v <= bbox.bottom;
    UnpackMasks();
    if (masks.empty()) return true;
    int32_t f = frame;
    const int32_t frames = static_cast<int32_t>(masks.size());
    f %= frames;
    if (f < 0) f += frames;
    const std::vector<uint8_t>& mask = masks[static_cast<size_t>(f)];
    if (mask.empty()) return true;
    const size_t at = static_cast<size_t>(v) * static_cast<size_t>(width) + static_cast<size_t>(u);
    return at < mask.size() && mask[at] != 0;
}

bool CSprite::CollidePoint(int32_t frame, const int32_t* box, int32_t x, int32_t y, float xscale, float yscale,
                           float angle, int32_t px, int32_t py) const {
    if (px < box[0] || px > box[2] || py < box[1] || py > box[3]) return false;
    return MaskPixelAt(frame, x, y, xscale, yscale, angle, px, py);
}

bool CSprite::CollideRectangle(int32_t frame, const int32_t* box, int32_t x, int32_t y, float xscale, float yscale,
                               float angle, const int32_t* rect) const {
    const SArea area = Intersect(box, rect[0], rect[1], rect[2], rect[3]);
    if (area.Empty()) return false;
    for (int32_t py = area.top; py <= area.bottom; ++py) {
        for (int32_t px = area.left; px <= area.right; ++px) {
            if (MaskPixelAt(frame, x, y, xscale, yscale, angle, px, py)) return true;
        }
    }
    return false;
}

bool CSprite::CollideEllipse(int32_t frame, const int32_t* box, int32_t x, int32_t y, float xscale, float yscale,
                             float angle, const int32_t* rect) const {
    const SArea area = Intersect(box, rect[0], rect[1], rect[2], rect[3]);
    if (area.Empty()) return false;
    // The ellipse covers the pixels of the inclusive rectangle, so its
    // half-axes reach the outer edges of the border pixels.
    const double cx = (static_cast<double>(rect[0]) + rect[2] + 1) / 2.0, cy = (static_cast<double>(rect[1]) + rect[3] + 1) / 2.0;
    const double hx = (static_cast<double>(rect[2]) - rect[0] + 1) / 2.0, hy = (static_cast<double>(rect[3]) - rect[1] + 1) / 2.0;
    for (int32_t py = area.top; py <= area.bottom; ++py) {
        for (int32_t px = area.left; px <= area.right; ++px) {
            const double qx = (px + 0.5 - cx) / hx, qy = (py + 0.5 - cy) / hy;
            if (qx * qx + qy * qy > 1.0) continue;
            if (MaskPixelAt(frame, x, y, xscale, yscale, angle, px, py)) return true;
        }
    }
    return false;
}

bool CSprite::CollideLine(int32_t frame, const int32_t* box, int32_t x, int32_t y, float xscale, float yscale,
                          float angle, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
    // Walk only the part of the segment inside the box (parametric clipping),
    // so a long segment costs no more than the box it crosses.
    const double dx = static_cast<double>(x2) - x1, dy = static_cast<double>(y2) - y1;
    double t0 = 0.0, t1 = 1.0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x1 - (box[0] - 0.5), (box[2] + 0.5) - x1, y1 - (box[1] - 0.5), (box[3] + 0.5) - y1};
    for (int k = 0; k < 4; ++k) {
        if (p[k] == 0.0) {
            if (q[k] < 0.0) return false;
            continue;
        }
        const double r = q[k] / p[k];
        if (p[k] < 0.0) t0 = std::max(t0, r);
        else t1 = std::min(t1, r);
    }
    if (t0 > t1) return false;
    const double span = std::max(std::fabs(dx), std::fabs(dy)) * (t1 - t0);
    const auto steps = static_cast<int64_t>(std::ceil(span));
    for (int64_t i = 0; i <= steps; ++i) {
        const double t = (steps == 0) ? t0 : t0 + (t1 - t0) * static_cast<double>(i) / static_cast<double>(steps);
        const auto px = static_cast<int32_t>(std::lround(x1 + dx * t));
        const auto py = static_cast<int32_t>(std::lround(y1 + dy * t));
        if (px < box[0] || px > box[2] || py < box[1] || py > box[3]) continue;
        if (MaskPixelAt(frame, x, y, xscale, yscale, angle, px, py)) return true;
    }
    return false;
}

bool CSprite::CollideSprite(int32_t frame, const int32_t* box, int32_t x, int32_t y, float xscale, float yscale,
                            float angle, const CSprite* other, int32_t otherFrame, const int32_t* otherBox,
                            int32_t otherX, int32_t otherY, float otherXScale, float otherYScale,
                            float otherAngle) const {
    if (other == nullptr) return false;
    const SArea area = Intersect(box, otherBox[0], otherBox[1], otherBox[2], otherBox[3]);
    if (area.Empty()) return false;
    for (int32_t py = area.top; py <= area.bottom; ++py) {
        for (int32_t px = area.left; px <= area.right; ++px) {
            if (MaskPixelAt(frame, x, y, xscale, yscale, angle, px, py) &&
                other->MaskPixelAt(otherFrame, otherX, otherY, otherXScale, otherYScale, otherAngle, px, py))
                return true;
        }
    }
    return false;
}
