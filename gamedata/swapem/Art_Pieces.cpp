/*
 * Builds shaded pictures by stacking fills on the caller's canvas, so the order of the fills
 * decides what stays visible. The ball, tile and glow painters take one colour and derive their
 * lights and darks from it. The arrow and chevron functions paint nothing: they return an outline
 * that the caller can grow, rotate or fill. No state is kept between calls. The shadow step works
 * on whatever the canvas already holds, so it belongs after the painting it should cover.
 */
#include "gamedata/swapem/Art_Pieces.h"

#include <algorithm>
#include <cmath>

namespace swapem::art {

void Ball(Canvas& c, float cx, float cy, float r, Colour base) {
    // Body: light from the upper left.
    Colour light = Shade(base, 1.35f), dark = Shade(base, 0.45f);
    c.Fill(Circle(cx, cy, r), [=](float x, float y) {
        // The farthest rim point lies about 0.53r + r from the light centre, and 1.53 / 1.55 =
        // 0.99, so the second blend stays just short of full dark inside the ball.
        float d = std::hypot(x - (cx - r * 0.35f), y - (cy - r * 0.4f)) / (r * 1.55f);
        return d < 0.5f ? Mix(light, base, d * 2) : Mix(base, dark, (d - 0.5f) * 2);
    });
    // Reflected light along the lower rim.
    c.Fill(Subtract(Circle(cx, cy, r * 0.93f), Circle(cx - r * 0.08f, cy - r * 0.12f, r * 0.9f)),
           Solid(WithAlpha(Shade(base, 1.5f), 0.45f)));
    // Rim.
    c.Fill(Ring(Circle(cx, cy, r - 0.6f), 0.8f), Solid(WithAlpha(Shade(base, 0.3f), 0.9f)));
    // Highlights.
    c.Fill(Ellipse(cx - r * 0.32f, cy - r * 0.45f, r * 0.42f, r * 0.26f),
           Linear(0, cy - r * 0.7f, 0, cy - r * 0.2f, Colour{1, 1, 1, 0.85f}, Colour{1, 1, 1, 0.05f}));
    c.Fill(Circle(cx + r * 0.42f, cy + r * 0.42f, r * 0.09f), Solid(Colour{1, 1, 1, 0.35f}));
}

void Tile(Canvas& c, float x0, float y0, float x1, float y1, float radius, Colour base) {
    Colour top = Shade(base, 1.25f), bottom = Shade(base, 0.7f);
    c.Fill(RoundRect(x0, y0, x1, y1, radius), Solid(Shade(base, 0.35f)));
    c.Fill(RoundRect(x0 + 1.5f, y0 + 1.5f, x1 - 1.5f, y1 - 1.5f, radius - 1), Linear(0, y0, 0, y1, top, bottom));
    // Bevel: light top-left edge, dark bottom-right edge, then the face.
    c.Fill(RoundRect(x0 + 2.5f, y0 + 2.5f, x1 - 4.5f, y1 - 4.5f, radius - 2), Solid(WithAlpha(Shade(base, 1.6f), 0.55f)));
    c.Fill(RoundRect(x0 + 4.5f, y0 + 4.5f, x1 - 2.5f, y1 - 2.5f, radius - 2), Solid(WithAlpha(Shade(base, 0.5f), 0.6f)));
    c.Fill(RoundRect(x0 + 4.5f, y0 + 4.5f, x1 - 4.5f, y1 - 4.5f, radius - 3), Linear(x0, y0, x1, y1, top, Shade(base, 0.85f)));
    // Gloss over the upper half.
    float my = y0 + (y1 - y0) * 0.45f;
    c.Fill(Intersect(RoundRect(x0 + 5, y0 + 5, x1 - 5, y1 - 5, radius - 3), RoundRect(x0, y0, x1, my, 0)),
           Linear(0, y0, 0, my, Colour{1, 1, 1, 0.28f}, Colour{1, 1, 1, 0.02f}));
}

void RingGlow(Canvas& c, float cx, float cy, float inner, float peak, float outer, Colour colour) {
    c.Fill(Circle(cx, cy, outer), [=](float x, float y) {
        float d = std::hypot(x - cx, y - cy);
        // Rises from inner to peak, then falls to outer. The floor of 1 avoids a division by zero
        // when two radii coincide. With radii 8, 32 and 77, a distance of 20 gives 12 / 24 = 0.5.
        float a = d < peak ? std::clamp((d - inner) / std::max(1.0f, peak - inner), 0.0f, 1.0f)
                           : std::clamp(1 - (d - peak) / std::max(1.0f, outer - peak), 0.0f, 1.0f);
        a = a * a * (3 - 2 * a);
        return WithAlpha(colour, colour.a * a);
    });
}

Shape LeftArrow(float cx, float cy, float size) {
    float s = size / 2;
    return Polygon({cx - s, cy, cx - s * 0.05f, cy - s * 0.72f, cx - s * 0.05f, cy - s * 0.3f, cx + s, cy - s * 0.3f,
                    cx + s, cy + s * 0.3f, cx - s * 0.05f, cy + s * 0.3f, cx - s * 0.05f, cy + s * 0.72f});
}

Shape Chevron(float cx, float cy, float size, float t, int dir) {
    float s = size / 2, d = float(dir);
    // A dir of -1 swaps the two x positions, which mirrors the chevron.
    float bx = cx - d * s * 0.3f, tx = cx + d * s * 0.3f;
    return Union(Capsule(bx, cy - s * 0.65f, tx, cy, t / 2), Capsule(tx, cy, bx, cy + s * 0.65f, t / 2));
}

void DropShadow(Canvas& c, float blur, int32_t dx, int32_t dy, float opacity) {
    Canvas shadow = c.ShadowOf(Colour{0, 0, 0, 1}, blur);
    // A second canvas is needed because the shadow must lie under a picture that is already
    // painted.
    Canvas out(c.Width(), c.Height());
    out.Draw(shadow, dx, dy, opacity);
    out.Draw(c, 0, 0);
    c = out;
}

}  // namespace swapem::art
