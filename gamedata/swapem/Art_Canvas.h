// A small software painter for the game's art: anti-aliased shapes given as signed distances,
// solid and gradient paints, layers with blur, all in floating point and premultiplied alpha.
// Everything is deterministic: the same calls give the same pixels.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gamedata/writer/GameData.h"

namespace swapem::art {

struct Colour {
    float r = 0, g = 0, b = 0, a = 1;  // straight (not premultiplied), 0..1
};
Colour Hex(uint32_t rgb, float alpha = 1.0f);
Colour Mix(const Colour& a, const Colour& b, float t);
Colour Shade(const Colour& c, float factor);  // factor > 1 lightens towards white, < 1 darkens
Colour WithAlpha(Colour c, float alpha);

using Paint = std::function<Colour(float x, float y)>;
Paint Solid(Colour c);
Paint Linear(float x0, float y0, float x1, float y1, Colour c0, Colour c1);
Paint Linear3(float x0, float y0, float x1, float y1, Colour c0, Colour c1, Colour c2);
Paint Radial(float cx, float cy, float radius, Colour inner, Colour outer);

// A shape: signed distance (negative inside, in pixels) and the box outside which it is empty.
struct Shape {
    std::function<float(float x, float y)> distance;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
Shape Circle(float cx, float cy, float r);
Shape Ellipse(float cx, float cy, float rx, float ry);
Shape RoundRect(float x0, float y0, float x1, float y1, float radius);
Shape Polygon(std::vector<float> xy);  // x, y pairs, any winding
Shape Capsule(float ax, float ay, float bx, float by, float radius);
Shape Ring(const Shape& s, float halfWidth);  // band of the given half width around the outline
Shape Union(const Shape& a, const Shape& b);
Shape Subtract(const Shape& a, const Shape& b);
Shape Intersect(const Shape& a, const Shape& b);
Shape Offset(const Shape& s, float by);       // grows (positive) or shrinks the shape
Shape Rotated(const Shape& s, float cx, float cy, float radians);

class Canvas {
public:
    Canvas(int32_t width, int32_t height);
    int32_t Width() const { return m_w; }
    int32_t Height() const { return m_h; }

    // Paints the shape over what is there; opacity scales the coverage.
    void Fill(const Shape& shape, const Paint& paint, float opacity = 1.0f);
    // Adds light: the paint's colour times coverage is added (clamped at the end).
    void Glow(const Shape& shape, const Paint& paint, float opacity = 1.0f);
    // Paints every pixel with the paint where the coverage function is above 0 (0..1 per pixel).
    void FillCoverage(const std::vector<float>& coverage, int32_t cw, int32_t ch, int32_t dx, int32_t dy,
                      const Paint& paint, float opacity = 1.0f);
    // Composites another canvas over this one at (dx, dy).
    void Draw(const Canvas& layer, int32_t dx, int32_t dy, float opacity = 1.0f);
    // Keeps only the part of this canvas inside the shape (anti-aliased).
    void Clip(const Shape& shape);
    // Multiplies the colour (not alpha) by a paint's colour, for shading.
    void Tint(const Paint& paint, const Shape& shape, float strength);
    void Blur(float radius);  // three box passes approximate a Gaussian
    // A blurred copy of the alpha channel, filled with a colour: drop shadows and glows.
    Canvas ShadowOf(Colour colour, float blur, int32_t grow = 0) const;
    void Clear();

    // Straight-alpha RGBA bytes, rows top to bottom.
    gamedata::Image ToImage() const;
    std::vector<float> Alpha() const;

    // Premultiplied pixel access.
    float* At(int32_t x, int32_t y) { return &m_px[(size_t(y) * m_w + x) * 4]; }
    const float* At(int32_t x, int32_t y) const { return &m_px[(size_t(y) * m_w + x) * 4]; }

private:
    template <typename Blend>
    void Cover(const Shape& shape, Blend blend);
    int32_t m_w, m_h;
    std::vector<float> m_px;
};

// Value noise in 0..1, smooth, repeating every `period` units when period > 0.
float Noise(float x, float y, uint32_t seed, int32_t period = 0);
float Fractal(float x, float y, uint32_t seed, int octaves, int32_t period = 0);

// Text drawn with DejaVu Sans (Bold): the line's top-left corner at (x, y) or centred on (cx, cy).
struct TextStyle {
    bool bold = true;
    int32_t pixelSize = 24;
    Paint fill = Solid(Colour{1, 1, 1, 1});
    Colour outline{0, 0, 0, 0};  // drawn when outlineWidth > 0
    int32_t outlineWidth = 0;
    Colour shadow{0, 0, 0, 0};   // drawn when shadow.a > 0
    float shadowBlur = 0;
    int32_t shadowX = 0, shadowY = 0;
    float stretchY = 1.0f;  // taller letters for display lettering
};
// Answers the width of the line's ink box (without outline).
int32_t TextWidth(const std::string& utf8, const TextStyle& style);
void DrawTextCentred(Canvas& canvas, const std::string& utf8, float cx, float cy, const TextStyle& style);

}  // namespace swapem::art
