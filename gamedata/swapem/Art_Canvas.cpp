/*
 * Paints shapes into a float buffer of premultiplied RGBA and turns the result into straight-alpha
 * bytes. A shape builder returns a distance function with its box; Cover walks that box, turns the
 * distance at each pixel centre into coverage and hands it to the blend of Fill, Glow or Tint,
 * which asks the paint for a colour at the same point. Draw, Clip, Blur and ShadowOf work on whole
 * layers instead. The noise functions at the end keep no state, so equal arguments give equal
 * values.
 */
#include "gamedata/swapem/Art_Canvas.h"

#include <algorithm>
#include <cmath>

namespace swapem::art {

namespace {
float Clamp01(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }
// The slope is zero at 0 and 1, so neighbouring noise cells join without a crease. Expects t in
// 0..1.
float Smooth(float t) { return t * t * (3 - 2 * t); }
}  // namespace

Colour Hex(uint32_t rgb, float alpha) {
    return {float((rgb >> 16) & 255) / 255.0f, float((rgb >> 8) & 255) / 255.0f, float(rgb & 255) / 255.0f, alpha};
}
Colour Mix(const Colour& a, const Colour& b, float t) {
    // The clamp makes every gradient built on Mix hold its end colours beyond its ends.
    t = Clamp01(t);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
Colour Shade(const Colour& c, float f) {
    // A factor of 1.25 moves a quarter of the way to white, and 2 or more gives white. The white
    // carries c.a, so alpha does not change.
    if (f >= 1) return Mix(c, Colour{1, 1, 1, c.a}, f - 1);
    return {c.r * f, c.g * f, c.b * f, c.a};
}
Colour WithAlpha(Colour c, float alpha) {
    c.a = alpha;
    return c;
}

Paint Solid(Colour c) {
    return [c](float, float) { return c; };
}
Paint Linear(float x0, float y0, float x1, float y1, Colour c0, Colour c1) {
    float dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
    // With both ends at one point dx and dy are 0, so t is 0 everywhere and the paint is plain c0;
    // the 1 only avoids dividing by zero.
    if (len2 <= 0) len2 = 1;
    return [=](float x, float y) { return Mix(c0, c1, ((x - x0) * dx + (y - y0) * dy) / len2); };
}
Paint Linear3(float x0, float y0, float x1, float y1, Colour c0, Colour c1, Colour c2) {
    float dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
    if (len2 <= 0) len2 = 1;
    return [=](float x, float y) {
        float t = Clamp01(((x - x0) * dx + (y - y0) * dy) / len2);
        // c1 sits exactly halfway: t = 0.25 is an even mix of c0 and c1, t = 0.75 of c1 and c2.
        return t < 0.5f ? Mix(c0, c1, t * 2) : Mix(c1, c2, t * 2 - 1);
    };
}
// Past the radius the clamp in Mix holds the outer colour. The radius must be above 0, since it
// divides.
Paint Radial(float cx, float cy, float radius, Colour inner, Colour outer) {
    return [=](float x, float y) { return Mix(inner, outer, std::hypot(x - cx, y - cy) / radius); };
}

Shape Circle(float cx, float cy, float r) {
    return {[=](float x, float y) { return std::hypot(x - cx, y - cy) - r; }, cx - r, cy - r, cx + r, cy + r};
}
Shape Ellipse(float cx, float cy, float rx, float ry) {
    // Scaled circle distance, corrected by the gradient length: close enough for anti-aliasing.
    return {[=](float x, float y) {
                // With radii 20 and 10, a point 30 right of the centre has k = 1.5 and g = 0.075,
                // so the result is 0.5 * 1.5 / 0.075 = 10 pixels, which is exact on an axis.
                float px = (x - cx) / rx, py = (y - cy) / ry;
                float k = std::hypot(px, py);
                float g = std::hypot(px / rx, py / ry);
                // At the centre the gradient vanishes; the shorter radius is the true depth there.
                return g > 1e-6f ? (k - 1) * k / g : -std::min(rx, ry);
            },
            cx - rx, cy - ry, cx + rx, cy + ry};
}
Shape RoundRect(float x0, float y0, float x1, float y1, float radius) {
    float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, hx = (x1 - x0) / 2, hy = (y1 - y0) / 2;
    // A radius larger than half a side is cut down, which turns the box into a pill instead of
    // breaking the corner arithmetic.
    radius = std::min({radius, hx, hy});
    return {[=](float x, float y) {
                // Symmetry folds the point into one quadrant, measured from the centre of the
                // corner arc. For a box 100 by 40 with radius 10, a point 10 right of the right
                // edge at mid height has qx = 20, qy = -10, and the distance is 20 - 10 = 10.
                float qx = std::fabs(x - cx) - hx + radius, qy = std::fabs(y - cy) - hy + radius;
                float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
                // The second term counts only when both offsets are negative, that is deep inside,
                // where the nearest side decides.
                return outside + std::min(std::max(qx, qy), 0.0f) - radius;
            },
            x0, y0, x1, y1};
}
// An empty list leaves the box inverted, so Cover visits no pixel. A trailing odd value is
// ignored.
Shape Polygon(std::vector<float> p) {
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (size_t i = 0; i + 1 < p.size(); i += 2) {
        x0 = std::min(x0, p[i]);
        x1 = std::max(x1, p[i]);
        y0 = std::min(y0, p[i + 1]);
        y1 = std::max(y1, p[i + 1]);
    }
    return {[p](float x, float y) {
                size_t n = p.size() / 2;
                float d = 1e30f;
                bool inside = false;
                // j trails i and starts at the last point, so the closing edge is included without
                // repeating the first point.
                for (size_t i = 0, j = n - 1; i < n; j = i++) {
                    float ax = p[2 * j], ay = p[2 * j + 1], bx = p[2 * i], by = p[2 * i + 1];
                    float ex = bx - ax, ey = by - ay, wx = x - ax, wy = y - ay;
                    float len2 = ex * ex + ey * ey;
                    // Clamping t keeps the nearest point on the segment; a repeated point gives an
                    // edge of length 0, measured as a point.
                    float t = len2 > 0 ? Clamp01((wx * ex + wy * ey) / len2) : 0;
                    d = std::min(d, std::hypot(wx - ex * t, wy - ey * t));
                    // Even-odd rule: each edge crossed to the right of the point flips the state.
                    // The uneven comparison counts a shared corner once and skips horizontal
                    // edges, so ey is never 0 in the division.
                    if ((ay > y) != (by > y) && x < ax + (y - ay) * ex / ey) inside = !inside;
                }
                return inside ? -d : d;
            },
            x0, y0, x1, y1};
}
// The distance to the segment less the radius; with both ends equal it is a circle.
Shape Capsule(float ax, float ay, float bx, float by, float r) {
    return {[=](float x, float y) {
                float ex = bx - ax, ey = by - ay, wx = x - ax, wy = y - ay;
                float len2 = ex * ex + ey * ey;
                float t = len2 > 0 ? Clamp01((wx * ex + wy * ey) / len2) : 0;
                return std::hypot(wx - ex * t, wy - ey * t) - r;
            },
            std::min(ax, bx) - r, std::min(ay, by) - r, std::max(ax, bx) + r, std::max(ay, by) + r};
}
Shape Ring(const Shape& s, float w) {
    // Copying the function into the new shape lets it outlive the one passed in; the other
    // combining builders do the same.
    auto d = s.distance;
    return {[d, w](float x, float y) { return std::fabs(d(x, y)) - w; }, s.x0 - w, s.y0 - w, s.x1 + w, s.y1 + w};
}
// The sign is right everywhere, but inside an overlap the value can be shallower than the true
// depth, which shows if Ring or a negative Offset is applied to the result.
Shape Union(const Shape& a, const Shape& b) {
    auto da = a.distance, db = b.distance;
    return {[=](float x, float y) { return std::min(da(x, y), db(x, y)); }, std::min(a.x0, b.x0),
            std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}
// Cutting away never enlarges a, so its box still holds.
Shape Subtract(const Shape& a, const Shape& b) {
    auto da = a.distance, db = b.distance;
    return {[=](float x, float y) { return std::max(da(x, y), -db(x, y)); }, a.x0, a.y0, a.x1, a.y1};
}
Shape Intersect(const Shape& a, const Shape& b) {
    auto da = a.distance, db = b.distance;
    return {[=](float x, float y) { return std::max(da(x, y), db(x, y)); }, std::max(a.x0, b.x0),
            std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}
Shape Offset(const Shape& s, float by) {
    auto d = s.distance;
    return {[d, by](float x, float y) { return d(x, y) - by; }, s.x0 - by, s.y0 - by, s.x1 + by, s.y1 + by};
}
Shape Rotated(const Shape& s, float cx, float cy, float a) {
    auto d = s.distance;
    float c = std::cos(a), sn = std::sin(a);
    // Bounds of the rotated box.
    float xs[4] = {s.x0, s.x1, s.x1, s.x0}, ys[4] = {s.y0, s.y0, s.y1, s.y1};
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (int i = 0; i < 4; ++i) {
        // The corners turn by a, which is clockwise on screen because y runs downwards.
        float rx = cx + (xs[i] - cx) * c - (ys[i] - cy) * sn, ry = cy + (xs[i] - cx) * sn + (ys[i] - cy) * c;
        x0 = std::min(x0, rx), x1 = std::max(x1, rx), y0 = std::min(y0, ry), y1 = std::max(y1, ry);
    }
    return {[=](float x, float y) {
                float dx = x - cx, dy = y - cy;
                // The sample point turns back by a into the unrotated shape; rotation keeps
                // lengths, so the distance needs no correction.
                return d(cx + dx * c + dy * sn, cy - dx * sn + dy * c);
            },
            x0, y0, x1, y1};
}

Canvas::Canvas(int32_t width, int32_t height) : m_w(width), m_h(height), m_px(size_t(width) * height * 4, 0.0f) {}

void Canvas::Clear() { std::fill(m_px.begin(), m_px.end(), 0.0f); }

template <typename Blend>
void Canvas::Cover(const Shape& shape, Blend blend) {
    // Two pixels of margin catch the anti-aliased rim outside the box, and the limits to the
    // canvas keep At within the buffer.
    int32_t xa = std::max(0, int32_t(std::floor(shape.x0)) - 2), xb = std::min(m_w - 1, int32_t(std::ceil(shape.x1)) + 2);
    int32_t ya = std::max(0, int32_t(std::floor(shape.y0)) - 2), yb = std::min(m_h - 1, int32_t(std::ceil(shape.y1)) + 2);
    for (int32_t y = ya; y <= yb; ++y)
        for (int32_t x = xa; x <= xb; ++x) {
            float px = x + 0.5f, py = y + 0.5f;
            // Coverage is 0.5 on the outline and reaches 1 or 0 half a pixel either side. An edge
            // on a whole pixel therefore stays sharp, as the centres beside it lie exactly half a
            // pixel away.
            float cov = Clamp01(0.5f - shape.distance(px, py));
            if (cov > 0) blend(At(x, y), px, py, cov);
        }
}

void Canvas::Fill(const Shape& shape, const Paint& paint, float opacity) {
    Cover(shape, [&](float* p, float x, float y, float cov) {
        Colour c = paint(x, y);
        // Paint colours are straight, so multiplying by a here premultiplies them before they go
        // over the pixel.
        float a = c.a * cov * opacity;
        p[0] = c.r * a + p[0] * (1 - a);
        p[1] = c.g * a + p[1] * (1 - a);
        p[2] = c.b * a + p[2] * (1 - a);
        p[3] = a + p[3] * (1 - a);
    });
}

void Canvas::Glow(const Shape& shape, const Paint& paint, float opacity) {
    Cover(shape, [&](float* p, float x, float y, float cov) {
        Colour c = paint(x, y);
        float a = c.a * cov * opacity;
        p[0] += c.r * a;
        p[1] += c.g * a;
        p[2] += c.b * a;
        // Alpha grows too, so light also shows on an empty canvas.
        p[3] = std::min(1.0f, p[3] + a);
        // Keeps colour at or below alpha, as premultiplied pixels require: 0.9 plus 0.3 on an
        // opaque pixel stops at 1.
        for (int i = 0; i < 3; ++i) p[i] = std::min(p[i], p[3]);
    });
}

void Canvas::FillCoverage(const std::vector<float>& coverage, int32_t cw, int32_t ch, int32_t dx, int32_t dy,
                          const Paint& paint, float opacity) {
    for (int32_t y = 0; y < ch; ++y)
        for (int32_t x = 0; x < cw; ++x) {
            int32_t tx = x + dx, ty = y + dy;
            if (tx < 0 || ty < 0 || tx >= m_w || ty >= m_h) continue;
            float cov = coverage[size_t(y) * cw + x];
            if (cov <= 0) continue;
            // The paint is asked in canvas coordinates, so a gradient runs across the canvas and
            // not from the mask's own corner.
            Colour c = paint(tx + 0.5f, ty + 0.5f);
            float a = c.a * cov * opacity;
            float* p = At(tx, ty);
            p[0] = c.r * a + p[0] * (1 - a);
            p[1] = c.g * a + p[1] * (1 - a);
            p[2] = c.b * a + p[2] * (1 - a);
            p[3] = a + p[3] * (1 - a);
        }
}

void Canvas::Draw(const Canvas& layer, int32_t dx, int32_t dy, float opacity) {
    for (int32_t y = 0; y < layer.m_h; ++y)
        for (int32_t x = 0; x < layer.m_w; ++x) {
            int32_t tx = x + dx, ty = y + dy;
            if (tx < 0 || ty < 0 || tx >= m_w || ty >= m_h) continue;
            const float* s = layer.At(x, y);
            float* p = At(tx, ty);
            float a = s[3] * opacity;
            // The layer is already premultiplied, so its colour is scaled by opacity alone and not
            // by its alpha again.
            for (int i = 0; i < 3; ++i) p[i] = s[i] * opacity + p[i] * (1 - a);
            p[3] = a + p[3] * (1 - a);
        }
}

void Canvas::Clip(const Shape& shape) {
    // Walks the whole canvas rather than the shape's box, because the pixels outside the shape are
    // the ones to erase.
    for (int32_t y = 0; y < m_h; ++y)
        for (int32_t x = 0; x < m_w; ++x) {
            float cov = Clamp01(0.5f - shape.distance(x + 0.5f, y + 0.5f));
            float* p = At(x, y);
            for (int i = 0; i < 4; ++i) p[i] *= cov;
        }
}

void Canvas::Tint(const Paint& paint, const Shape& shape, float strength) {
    Cover(shape, [&](float* p, float x, float y, float cov) {
        Colour c = paint(x, y);
        float k = strength * cov * c.a;
        // Each factor runs from 1 at k = 0 to the paint's channel at k = 1: k = 0.5 with a channel
        // of 0 halves the colour, and white changes nothing.
        p[0] *= 1 - k + k * c.r;
        p[1] *= 1 - k + k * c.g;
        p[2] *= 1 - k + k * c.b;
    });
}

void Canvas::Blur(float radius) {
    // Half width of the box: radius 14 gives 8, a box of 17 pixels. The minimum of 1 means even
    // radius 0 blurs, so a caller wanting none must not call.
    int32_t r = std::max(1, int32_t(std::lround(radius / 1.7f)));
    std::vector<float> tmp(m_px.size());
    for (int pass = 0; pass < 3; ++pass) {
        for (int dir = 0; dir < 2; ++dir) {
            int32_t lines = dir == 0 ? m_h : m_w, len = dir == 0 ? m_w : m_h;
            for (int32_t l = 0; l < lines; ++l) {
                auto idx = [&](int32_t i) { return dir == 0 ? (size_t(l) * m_w + i) * 4 : (size_t(i) * m_w + l) * 4; };
                // A running sum of the window, so the cost per pixel does not grow with the
                // radius.
                float sum[4] = {0, 0, 0, 0};
                for (int32_t i = -r; i <= r; ++i)
                    if (i >= 0 && i < len)
                        for (int c = 0; c < 4; ++c) sum[c] += m_px[idx(i) + c];
                for (int32_t i = 0; i < len; ++i) {
                    // The divisor stays the same at the borders, so what lies beyond the canvas
                    // counts as transparent and edges fade there.
                    for (int c = 0; c < 4; ++c) tmp[idx(i) + c] = sum[c] / float(2 * r + 1);
                    int32_t out = i - r, in = i + r + 1;
                    if (out >= 0)
                        for (int c = 0; c < 4; ++c) sum[c] -= m_px[idx(out) + c];
                    if (in < len)
                        for (int c = 0; c < 4; ++c) sum[c] += m_px[idx(in) + c];
                }
            }
            // The next direction must read this one's result; the sums above need the unblurred
            // values, hence the second buffer.
            m_px.swap(tmp);
        }
    }
}

// The result has this canvas's size, so a shadow reaching past the border is cut off.
Canvas Canvas::ShadowOf(Colour colour, float blur, int32_t grow) const {
    Canvas s(m_w, m_h);
    for (int32_t y = 0; y < m_h; ++y)
        for (int32_t x = 0; x < m_w; ++x) {
            float a = 0;
            // Takes the highest alpha within a disc of radius grow, which thickens the silhouette;
            // the work rises with the square of grow, and 0 takes just the pixel itself.
            for (int32_t dy = -grow; dy <= grow; ++dy)
                for (int32_t dx = -grow; dx <= grow; ++dx) {
                    int32_t sx = x + dx, sy = y + dy;
                    if (sx >= 0 && sy >= 0 && sx < m_w && sy < m_h && dx * dx + dy * dy <= grow * grow)
                        a = std::max(a, At(sx, sy)[3]);
                }
            float* p = s.At(x, y);
            a *= colour.a;
            p[0] = colour.r * a, p[1] = colour.g * a, p[2] = colour.b * a, p[3] = a;
        }
    if (blur > 0) s.Blur(blur);
    return s;
}

gamedata::Image Canvas::ToImage() const {
    gamedata::Image img;
    img.width = m_w;
    img.height = m_h;
    img.rgba.resize(size_t(m_w) * m_h * 4);
    for (size_t i = 0; i < size_t(m_w) * m_h; ++i) {
        const float* p = &m_px[i * 4];
        float a = Clamp01(p[3]);
        uint8_t* o = &img.rgba[i * 4];
        // Dividing by alpha undoes the premultiplication; the clamp absorbs rounding above 1.
        for (int c = 0; c < 3; ++c) o[c] = a > 0 ? uint8_t(std::lround(Clamp01(p[c] / a) * 255)) : 0;
        o[3] = uint8_t(std::lround(a * 255));
        // An alpha too small for one step, such as 0.001, rounds to 0, and its colour is cleared
        // so that invisible pixels share the same bytes.
        if (o[3] == 0) o[0] = o[1] = o[2] = 0;
    }
    return img;
}

// Laid out as FillCoverage expects its mask, with this canvas's width and height as cw and ch.
std::vector<float> Canvas::Alpha() const {
    std::vector<float> a(size_t(m_w) * m_h);
    for (size_t i = 0; i < a.size(); ++i) a[i] = m_px[i * 4 + 3];
    return a;
}

namespace {
float Hash(int32_t x, int32_t y, uint32_t seed) {
    uint32_t h = uint32_t(x) * 0x8da6b343u ^ uint32_t(y) * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    // 24 bits fit a float exactly, so the result covers 0 to 1 with both ends included.
    return float(h & 0xFFFFFF) / float(0xFFFFFF);
}
}  // namespace

float Noise(float x, float y, uint32_t seed, int32_t period) {
    // Floor, not truncation, keeps the fractions in 0..1 for negative coordinates.
    int32_t ix = int32_t(std::floor(x)), iy = int32_t(std::floor(y));
    float fx = Smooth(x - ix), fy = Smooth(y - iy);
    auto h = [&](int32_t a, int32_t b) {
        // The second remainder lifts negative indices: with period 8, -1 becomes 7, so the pattern
        // joins across zero.
        if (period > 0) a = ((a % period) + period) % period, b = ((b % period) + period) % period;
        return Hash(a, b, seed);
    };
    float a = h(ix, iy), b = h(ix + 1, iy), c = h(ix, iy + 1), d = h(ix + 1, iy + 1);
    // Bilinear blend of the four corner values, multiplied out; at fx = fy = 1 it leaves d.
    return a + (b - a) * fx + (c - a) * fy + (a - b - c + d) * fx * fy;
}

float Fractal(float x, float y, uint32_t seed, int octaves, int32_t period) {
    float sum = 0, amp = 0.5f, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        // A different seed for each octave keeps the layers from repeating the same lattice
        // values.
        sum += Noise(x, y, seed + uint32_t(o) * 101u, period) * amp;
        norm += amp;
        x *= 2, y *= 2, amp *= 0.5f;
        // The coordinates have doubled, so the period must double as well for the sum to repeat
        // over the caller's original distance.
        if (period > 0) period *= 2;
    }
    // Brings the sum back to 0..1: three octaves weigh 0.5 + 0.25 + 0.125 = 0.875. At least one
    // octave is needed, or this divides 0 by 0.
    return sum / norm;
}

}  // namespace swapem::art
