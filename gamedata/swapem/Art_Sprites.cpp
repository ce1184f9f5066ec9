// Painters of every bitmap sprite, looked up by the sprite's name.
#include <cmath>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>

#include "gamedata/swapem/Art_Painters.h"
#include "gamedata/swapem/Art_Pieces.h"

namespace swapem {

using namespace art;
using gamedata::Image;

namespace {

constexpr float kPi = 3.14159265f;
using Painter = std::function<std::vector<Image>(const SpriteRow&)>;

// Wraps one canvas as a list of one frame. PaintSprite compares the list's length with row.frames,
// so a sprite whose painter ends here must have a frame count of 1 in its row.
std::vector<Image> One(const Canvas& c) { return {c.ToImage()}; }

// ---- arrows and their boxes ----
std::vector<Image> ArrowSign(const SpriteRow& r, Colour top, Colour bottom, Colour outline) {
    Canvas c(r.width, r.height);
    // Size 40 around (28, 28) spans x 8 to 48, and the head reaches 14.4 px up and down, y 13.6 to
    // 42.4. The gradient below runs from 14 to 42 for that reason; move them together.
    Shape a = LeftArrow(28, 28, 40);
    // The grown copy goes down first, so that only a 2.2 px border of it still shows once the
    // arrow covers its middle.
    c.Fill(Offset(a, 2.2f), Solid(outline));
    c.Fill(a, Linear(0, 14, 0, 42, top, bottom));
    // Shrinking the arrow keeps the sheen off its edges, and the rectangle cuts it at y 27, just
    // above the middle.
    c.Fill(Intersect(Offset(a, -2.5f), RoundRect(0, 0, 56, 27, 0)), Solid(Colour{1, 1, 1, 0.22f}));
    DropShadow(c, 2.5f, -1, 2, 0.55f);
    return One(c);
}

std::vector<Image> Halo(const SpriteRow& r, Colour colour) {
    Canvas c(r.width, r.height);
    // The side of the cell is 28 px from the centre, so the ramp there is at (28 - 8) / 24 = 0.83,
    // or about 0.93 after smoothing. The outer radius of 77 lets the glow reach zero just before
    // the left and top borders, which are 78 px away.
    RingGlow(c, 78, 78, 8, 32, 77, colour);  // brightest just outside the 56-px cell
    c.Glow(Circle(78, 78, 40), Radial(78, 78, 40, WithAlpha(Shade(colour, 1.4f), 0.35f), WithAlpha(colour, 0)));
    return One(c);
}

std::vector<Image> ArrowBox(const SpriteRow& r, Colour base, bool lit, float opacity) {
    Canvas c(r.width, r.height);
    Tile(c, 1, 1, 55, 55, 9, lit ? Shade(base, 1.25f) : base);
    if (lit) c.Glow(RoundRect(4, 4, 52, 52, 7), Radial(28, 28, 30, Colour{1, 1, 1, 0.55f}, Colour{1, 1, 1, 0}));
    // The finished box is faded as one picture. Fading the separate fills instead would let the
    // lower layers of the tile show through the upper ones.
    if (opacity < 1) {
        Canvas o(r.width, r.height);
        o.Draw(c, 0, 0, opacity);
        return One(o);
    }
    return One(c);
}

// ---- balls ----
std::vector<Image> BallSprite(const SpriteRow& r, Colour base) {
    Canvas c(r.width, r.height);
    // The radius follows the row's width, so one painter serves balls of different sizes: a width
    // of 100 gives radius 41 and a 9 px margin at each side. Height only sets the centre, so the
    // row should be about square.
    float cx = r.width / 2.0f, cy = r.height / 2.0f, rad = r.width * 0.41f;
    Ball(c, cx, cy, rad, base);
    return One(c);
}

std::vector<Image> WinnerGlow(const SpriteRow& r, Colour colour) {
    Canvas c(r.width, r.height);
    // The glow peaks at 27, right under the thin ring at 27.5, and is down to zero at 33, which is
    // the distance from the centre to the left and top borders.
    RingGlow(c, 33, 33, 14, 27, 33, Shade(colour, 1.3f));
    c.Fill(Ring(Circle(33, 33, 27.5f), 1.2f), Solid(WithAlpha(Shade(colour, 1.7f), 0.9f)));
    return One(c);
}

std::vector<Image> BallShadow(const SpriteRow& r) {
    Canvas c(r.width, r.height);
    // The disc starts 11.5 px from the left and top borders (37.5 - 26). That margin gives the
    // blur room to spread without being cut off in a straight line.
    c.Fill(Circle(37.5f, 37.5f, 26), Solid(Colour{0, 0, 0, 0.55f}));
    c.Blur(5);
    return One(c);
}

std::vector<Image> Selection(const SpriteRow& r, Colour colour) {
    Canvas c(r.width, r.height);
    RingGlow(c, 33, 33, 24, 30, 33, WithAlpha(colour, 0.7f));
    c.Fill(Ring(Circle(33, 33, 29.5f), 2.2f), Solid(Shade(colour, 1.35f)));
    for (int i = 0; i < 4; ++i) {
        // Four ticks on the diagonals at 45, 135, 225 and 315 degrees. Each runs from radius 24 to
        // 31 and so crosses the ring at 29.5. The first goes from about (50, 50) to (54.9, 54.9).
        float a = kPi / 4 + i * kPi / 2;
        c.Fill(Capsule(33 + std::cos(a) * 24, 33 + std::sin(a) * 24, 33 + std::cos(a) * 31, 33 + std::sin(a) * 31, 2.2f),
               Solid(Colour{1, 1, 1, 0.95f}));
    }
    return One(c);
}

// ---- stones, metal, bonuses ----
std::vector<Image> Block(const SpriteRow& r, uint32_t seed, Colour base) {
    Canvas c(r.width, r.height);
    Tile(c, 1, 1, 55, 55, 6, base);
    // Grain of the stone.
    c.Tint([=](float x, float y) {
               // Noise of 0.5 gives 1.0, 1.0 and 0.97, so the middle of the noise range leaves the
               // base colour almost as it is. Blue stays 0.03 lower throughout, which warms the
               // stone a little.
               float n = Fractal(x / 9, y / 9, seed, 4);
               return Colour{0.75f + n * 0.5f, 0.75f + n * 0.5f, 0.72f + n * 0.5f, 1};
           },
           RoundRect(4, 4, 52, 52, 4), 1.0f);
    // A few cracks and chips that differ per look.
    uint32_t h = seed * 2654435761u;
    // Two to four cracks: seed 11 gives 2 + 2 = 4, seed 18 gives 2 and seed 25 gives 3.
    for (int k = 0; k < 2 + int(seed % 3); ++k) {
        h = h * 1103515245u + 12345u;
        // One hash value supplies four numbers from different bit positions: a start point from 8
        // to 47 on each axis, an angle from 0 to 6.27 radians and a length from 6 to 15 px.
        // Changing a shift or a modulus redraws the cracks of all the stones.
        float x0 = 8 + float(h % 40), y0 = 8 + float((h >> 8) % 40);
        float ang = float((h >> 16) % 628) / 100.0f, len = 6 + float((h >> 24) % 10);
        float x1 = x0 + std::cos(ang) * len, y1 = y0 + std::sin(ang) * len;
        // The second part of the crack bends by 0.7 radians, about 40 degrees, and is 0.6 times as
        // long, so the crack looks broken and not ruled.
        float x2 = x1 + std::cos(ang + 0.7f) * len * 0.6f, y2 = y1 + std::sin(ang + 0.7f) * len * 0.6f;
        Shape crack = Union(Capsule(x0, y0, x1, y1, 0.7f), Capsule(x1, y1, x2, y2, 0.55f));
        // The wider light stroke must come before the dark one; what is left of it on both sides
        // looks like a chipped edge.
        c.Fill(Offset(crack, 0.6f), Solid(WithAlpha(Shade(base, 1.4f), 0.35f)));
        c.Fill(crack, Solid(WithAlpha(Shade(base, 0.35f), 0.85f)));
    }
    return One(c);
}

std::vector<Image> MetalBlock(const SpriteRow& r) {
    Canvas c(r.width, r.height);
    Tile(c, 1, 1, 55, 55, 4, kSteel);
    c.Fill(Polygon({10, 52, 26, 4, 36, 4, 20, 52}), Solid(Colour{1, 1, 1, 0.12f}));
    c.Fill(Polygon({26, 52, 42, 4, 46, 4, 30, 52}), Solid(Colour{1, 1, 1, 0.08f}));
    for (float x : {9.5f, 46.5f})
        for (float y : {9.5f, 46.5f}) {
            // Rivets sit 18.5 px from the centre on both axes, since 28 - 18.5 = 9.5 and 28 + 18.5
            // = 46.5. The dark disc, 0.8 px lower and slightly larger, goes first and shows as a
            // thin shadow under the head.
            c.Fill(Circle(x, y + 0.8f, 3.2f), Solid(Colour{0, 0, 0, 0.35f}));
            c.Fill(Circle(x, y, 3), Radial(x - 1, y - 1, 4, Hex(0xF2F5F8), Hex(0x5B6573)));
        }
    return One(c);
}

std::vector<Image> Bonus(const SpriteRow& r, int value) {
    static const uint32_t colours[] = {0x2BB3C8, 0x67C23A, 0xF2C230, 0xF28C28, 0xD94FD0};
    // The value must be from 10 to 50: 10 picks entry 0 and 50 picks entry 4. There is no range
    // check, so a 0 or a 60 would read outside the table. The loop in Painters passes only 10, 20,
    // 30, 40 and 50.
    Colour base = Hex(colours[value / 10 - 1]);
    Canvas c(r.width, r.height);
    Tile(c, 1, 1, 55, 55, 10, base);
    c.Glow(Circle(28, 28, 22), Radial(28, 24, 22, Colour{1, 1, 1, 0.35f}, Colour{1, 1, 1, 0}));
    TextStyle t;
    t.pixelSize = 26;
    t.fill = Linear(0, 16, 0, 40, Hex(0xFFFFFF), Hex(0xFFF1C4));
    t.outline = WithAlpha(Shade(base, 0.3f), 1);
    t.outlineWidth = 2;
    t.shadow = Colour{0, 0, 0, 0.5f};
    t.shadowBlur = 1.5f;
    t.shadowY = 2;
    DrawTextCentred(c, std::to_string(value), 28, 29, t);
    return One(c);
}

std::vector<Image> Cross(const SpriteRow& r) {
    Canvas c(r.width, r.height);
    Shape x = Union(Capsule(17, 17, 49, 49, 5), Capsule(49, 17, 17, 49, 5));
    // White goes under the red as a 2.5 px border. Both are on the canvas before the shadow is
    // made, so the shadow follows the bordered outline and not just the red strokes.
    c.Fill(Offset(x, 2.5f), Solid(Colour{1, 1, 1, 1}));
    c.Fill(x, Linear(0, 14, 0, 52, Hex(0xFF5A4E), Hex(0xB81D16)));
    DropShadow(c, 2, 1, 2, 0.5f);
    return One(c);
}

std::vector<Image> Cursor(const SpriteRow& r) {
    Canvas c(r.width, r.height);
    // The tip is the first point, (2, 2). The 1.6 px outline still fits to the left of it, up to x
    // 0.4, so moving the tip closer to the corner would cut the outline.
    Shape p = Polygon({2, 2, 2, 36, 11, 28, 17, 42, 24, 39, 18, 26, 30, 26});
    c.Fill(Offset(p, 1.6f), Solid(Hex(0x101020)));
    c.Fill(p, Linear(0, 2, 0, 40, Hex(0xFFFFFF), Hex(0xD6E4F5)));
    DropShadow(c, 2, 2, 3, 0.45f);
    return One(c);
}

std::vector<Image> Curtain(const SpriteRow& r, bool top) {
    Canvas c(r.width, r.height);
    const float h = float(r.height);
    auto body = [=](float x, float y) {
        // Measuring from the screen edge lets both curtains share one gradient, darkest at the
        // edge and fully blue 170 px in.
        float fromEdge = top ? y : h - y;  // 0 at the screen edge
        Colour col = Mix(Hex(0x0A0F26), Hex(0x1D2A5C), fromEdge / 170);
        // The product of the two waves lies between -1 and 1, so the brightness stays between 0.76
        // and 1. The first makes 13 folds over 1920 px; the slower one varies their depth so that
        // they don't look alike.
        float fold = 0.88f + 0.12f * std::sin(x / 1920 * kPi * 26) * std::sin(x / 1920 * kPi * 7 + 1);
        col = Shade(col, fold);
        return col;
    };
    // The rectangle goes 2 px past the sides and the screen edge, so its own border falls outside
    // a picture 1920 px wide. Only the edge at the trim, y 170 or 24, is seen.
    c.Fill(RoundRect(-2, top ? -2 : 24, 1922, top ? 170 : h + 2, 0), body);
    float trim = top ? 170 : 24;
    c.Fill(RoundRect(-2, trim - 3, 1922, trim + 3, 0), Linear(0, trim - 3, 0, trim + 3, Hex(0xFFE08A), Hex(0xB7832A)));
    // Soft shade below the trim fading into the content.
    float f0 = top ? trim + 3 : 0, f1 = top ? h : trim - 3;
    // The shade is darkest at the trim for both curtains. At the top it runs down from y 173. At
    // the bottom it lies above the trim, and the gradient's ends are swapped so that it runs from
    // y 21 up to 0.
    c.Fill(RoundRect(-2, f0, 1922, f1, 0),
           Linear(0, top ? f0 : f1, 0, top ? f1 : f0, Colour{0, 0, 0, 0.45f}, Colour{0, 0, 0, 0}));
    return One(c);
}

std::vector<Image> DarkCell(const SpriteRow& r) {
    Canvas c(r.width, r.height);
    c.Fill(RoundRect(0, 0, 56, 56, 3), Solid(Colour{0, 0, 0, 1}));
    return One(c);
}

// ---- round game buttons ----
void ButtonBase(Canvas& c, Colour base) {
    // Paints from the outside in: a shadow 3 px lower, the metal rim, a groove, the face and the
    // gloss. The discs shrink from 81 to 72 to 68, so each leaves a ring of the one before. The
    // button painters call this before drawing their symbol, which it would otherwise cover.
    c.Fill(Circle(86, 89, 81), Solid(Colour{0, 0, 0, 0.35f}));
    c.Fill(Circle(86, 86, 81), Linear(0, 5, 0, 167, Hex(0xE9EEF5), Hex(0x6D7685)));
    // This gradient is dark at the top, opposite to the rim's, which makes the groove look sunken.
    c.Fill(Circle(86, 86, 72), Linear(0, 14, 0, 158, Shade(base, 0.55f), Shade(base, 1.2f)));
    c.Fill(Circle(86, 86, 68), Radial(70, 60, 110, Shade(base, 1.3f), Shade(base, 0.6f)));
    c.Fill(Ellipse(86, 50, 48, 26), Linear(0, 24, 0, 76, Colour{1, 1, 1, 0.45f}, Colour{1, 1, 1, 0}));
}

std::vector<Image> ButtonLook(const SpriteRow& r) {
    Canvas c(r.width, r.height);
    ButtonBase(c, Hex(0x1FA3A8));
    // Two circles of radius 66, centred 44 px above and below the middle, overlap in a lens from y
    // 64 to 108 and about 98 px wide. The iris of radius 17 fits inside its half height of 22.
    Shape eye = Intersect(Circle(86, 130, 66), Circle(86, 42, 66));
    c.Fill(Offset(eye, 3), Solid(Hex(0x0B3D40)));
    c.Fill(eye, Solid(Hex(0xFFFFFF)));
    c.Fill(Circle(86, 86, 17), Radial(80, 80, 20, Hex(0x5EC8FF), Hex(0x1468A8)));
    c.Fill(Circle(86, 86, 8), Solid(Hex(0x081520)));
    c.Fill(Circle(80, 80, 4), Solid(Colour{1, 1, 1, 0.9f}));
    return One(c);
}

std::vector<Image> ButtonMenu(const SpriteRow& r) {
    Canvas c(r.width, r.height);
    ButtonBase(c, Hex(0x4C5BD4));
    // The bars are 24 px apart around the centre at y 86. Each is 16 px high, its radius being 8,
    // which leaves gaps of 8 px. The shadow copies lie 2 px lower and so stay within the gaps.
    for (float y : {62.0f, 86.0f, 110.0f}) {
        c.Fill(Capsule(58, y + 2, 114, y + 2, 8), Solid(Colour{0, 0, 0, 0.3f}));
        c.Fill(Capsule(58, y, 114, y, 8), Linear(0, y - 8, 0, y + 8, Hex(0xFFFFFF), Hex(0xD4DBF5)));
    }
    return One(c);
}

std::vector<Image> ButtonPower(const SpriteRow& r) {
    Canvas c(r.width, r.height);
    ButtonBase(c, Hex(0xE0741E));
    Shape bolt = Polygon({96, 36, 58, 94, 82, 94, 72, 138, 116, 74, 90, 74, 104, 36});
    c.Fill(Offset(bolt, 4), Solid(Hex(0x5A2A05)));
    c.Fill(bolt, Linear(0, 36, 0, 138, Hex(0xFFF6A8), Hex(0xFFC21F)));
    return One(c);
}

std::vector<Image> StoreBadge(const SpriteRow& r, const std::string& small, const std::string& big) {
    Canvas c(r.width, r.height);
    c.Fill(RoundRect(1, 1, 424, 127, 18), Solid(Hex(0xA6A6A6)));
    c.Fill(RoundRect(3, 3, 422, 125, 16), Linear(0, 0, 0, 128, Hex(0x1C1C22), Hex(0x050507)));
    // Our own "play" mark: a triangle split into four coloured facets.
    float x0 = 30, y0 = 24, x1 = 108, y1 = 104, ym = 64;
    // The first two facets fill the whole triangle, upper and lower half. The next two are painted
    // over them, so the order decides which parts of the first colours remain.
    c.Fill(Polygon({x0, y0, x1, ym, x0, ym}), Solid(Hex(0x2FD3F0)));
    c.Fill(Polygon({x0, ym, x1, ym, x0, y1}), Solid(Hex(0xF7C52B)));
    c.Fill(Polygon({x0, y0, 72, ym, x0, y1}), Solid(Hex(0x36D47A)));
    c.Fill(Polygon({x1, ym, 72, ym, x0 + 18, y1 - 9}), Solid(Hex(0xF0443A)));
    TextStyle s;
    s.bold = false;
    s.pixelSize = 22;
    s.fill = Solid(Hex(0xE8E8E8));
    // This is the middle of a 290 px column that starts at x 128, to the right of the mark: 128 +
    // 145 = 273.
    float textX = 128 + (290.0f) / 2;
    DrawTextCentred(c, small, textX, 40, s);
    TextStyle b;
    b.pixelSize = 44;
    int32_t w = TextWidth(big, b);
    // Long captions are scaled down to about 280 px so that they stay inside the column. A width
    // of 308 at size 44 gives 44 * 280 / 308 = 40. Shorter captions keep their size.
    if (w > 280) b.pixelSize = 44 * 280 / w;
    DrawTextCentred(c, big, textX, 84, b);
    return One(c);
}

std::vector<Image> SideLight(const SpriteRow& r, Colour colour, int dir, int number, bool lit) {
    Canvas c(r.width, r.height);
    // Higher numbers give thinner chevrons: 11.5 px for 1 down to 7 px for 4. The result must stay
    // positive, so this formula does not stretch beyond number 8.
    float t = 13 - number * 1.5f;
    Shape ch = Chevron(28, 28, 44, t, dir);
    if (lit) {
        // The halo needs a canvas of its own, because Blur works on a whole canvas and would
        // soften the chevron too. The sharp chevron is then painted over it.
        Canvas glow(r.width, r.height);
        glow.Fill(Offset(ch, 4), Solid(Shade(colour, 1.3f)));
        glow.Blur(5);
        c.Draw(glow, 0, 0, 0.9f);
        c.Fill(ch, Linear(0, 8, 0, 48, Shade(colour, 1.8f), Shade(colour, 1.2f)));
    } else {
        c.Fill(Offset(ch, 1.5f), Solid(WithAlpha(Shade(colour, 0.25f), 0.8f)));
        c.Fill(ch, Linear(0, 8, 0, 48, Shade(colour, 0.8f), Shade(colour, 0.45f)));
    }
    return One(c);
}

// ---- grill and fire ----
void Grill(Canvas& c, bool burnt) {
    c.Fill(RoundRect(1, 1, 55, 55, 4), Solid(burnt ? Hex(0x1B1512) : Hex(0x2A2522)));
    Colour bar = burnt ? Hex(0x4A3A30) : Hex(0x6C6A6E);
    for (int i = 0; i < 5; ++i) {
        // The bars are centred at 7, 17.5, 28, 38.5 and 49, so the middle one is at the centre of
        // the cell and the outer ones are equally far from its sides.
        float p = 7 + i * 10.5f;
        c.Fill(RoundRect(p - 2, 3, p + 2, 53, 1.5f), Linear(p - 2, 0, p + 2, 0, Shade(bar, 1.4f), Shade(bar, 0.6f)));
    }
    // The crossbar comes after the upright bars so that it lies on top of them.
    c.Fill(RoundRect(3, 25, 53, 31, 1.5f), Linear(0, 25, 0, 31, Shade(bar, 1.4f), Shade(bar, 0.6f)));
    if (burnt)
        c.Fill(RoundRect(1, 1, 55, 55, 4), [](float x, float y) {
            // Noise of 0.35 or less leaves the bars bare, and above that the soot thickens: 0.6
            // gives an alpha of 0.25 * 1.2 = 0.3. Without the lower limit of 0 the alpha would
            // turn negative.
            float n = Fractal(x / 7, y / 7, 77, 3);
            return Colour{0.05f, 0.03f, 0.02f, std::max(0.0f, n - 0.35f) * 1.2f};
        });
}

std::vector<Image> GrillBurning(const SpriteRow& r) {
    std::vector<Image> frames;
    // The number of frames is taken from the row, so the list has the length that PaintSprite
    // checks for. The grate is painted again for each frame, since the flames are added on top of
    // it.
    const int n = r.frames;
    for (int f = 0; f < n; ++f) {
        Canvas c(r.width, r.height);
        Grill(c, false);
        float t = float(f) / float(n);  // the loop repeats after n frames
        c.Glow(RoundRect(1, 1, 55, 55, 4), [=](float x, float y) {
            // Flames rise: noise scrolled upwards, periodic in time.
            float v = Fractal(x / 8, y / 8 + t * 8, 91, 3, 7);
            // Height sets the base heat and noise moves it. With noise at 0.5, the top of the cell
            // gets -0.15, clamped to 0, the middle 0.475 and the bottom 1.1, clamped to 1. Noise
            // of 0.7 adds 0.18, which makes tongues of flame reach higher.
            float heat = std::clamp((y / 56.0f) * 1.25f - 0.15f + (v - 0.5f) * 0.9f, 0.0f, 1.0f);
            // Alpha starts at 0 for no heat, so the grate stays visible above the flames. Both
            // halves meet at the same orange at heat 0.5, which avoids a visible step.
            Colour col = heat < 0.5f ? Mix(Hex(0xB0200A, 0), Hex(0xFF6A10, 0.9f), heat * 2)
                                     : Mix(Hex(0xFF6A10, 0.9f), Hex(0xFFF0A0, 1), (heat - 0.5f) * 2);
            return col;
        });
        frames.push_back(c.ToImage());
    }
    return frames;
}

std::vector<Image> LightenCell(const SpriteRow& r, Colour colour) {
    Canvas c(r.width, r.height);
    Canvas glow(r.width, r.height);
    // Only the frame is blurred, on its own canvas; the sharp ring painted last keeps the cell's
    // border crisp.
    glow.Fill(Ring(RoundRect(6, 6, 58, 58, 6), 2.5f), Solid(colour));
    glow.Blur(3);
    c.Draw(glow, 0, 0);
    // The centre is nearly clear, at alpha 0.05, so that what is in the cell stays readable. Full
    // strength comes at radius 40, about the distance to a corner: 28 * 1.414 = 39.6.
    c.Fill(RoundRect(4, 4, 60, 60, 6), Radial(32, 32, 40, WithAlpha(colour, 0.05f), WithAlpha(colour, 0.45f)));
    c.Fill(Ring(RoundRect(5, 5, 59, 59, 6), 1.2f), Solid(WithAlpha(Shade(colour, 1.5f), 0.9f)));
    return One(c);
}

std::vector<Image> Logo(const SpriteRow& r) {
    Canvas c(r.width, r.height);
    TextStyle t;
    t.pixelSize = 150;
    t.stretchY = 1.3f;
    t.fill = Linear3(0, 30, 0, 190, Hex(0xFFF9C4), Hex(0xFFC42E), Hex(0xF05A14));
    t.outline = Hex(0x2A0E4A);
    t.outlineWidth = 10;
    t.shadow = Colour{0, 0, 0, 0.65f};
    t.shadowBlur = 7;
    t.shadowY = 9;
    const std::string title = "SWAP'EM FRENZY";
    int32_t w = TextWidth(title, t);
    // The limit keeps room for the balls. At a width of 1360 the left ball is centred at 844 - 680
    // - 84 = 80, and its 68 px backing still ends 12 px inside the picture. A title 1500 px wide
    // would drop to size 136.
    if (w > 1360) t.pixelSize = 150 * 1360 / w;
    // The width is measured again because the size may just have changed, and both the glow and
    // the balls are placed by it.
    w = TextWidth(title, t);
    // A soft glow behind the lettering.
    Canvas glow(r.width, r.height);
    glow.Fill(RoundRect(844 - w / 2.0f - 20, 40, 844 + w / 2.0f + 20, 184, 60), Solid(Hex(0xFFB02E, 0.35f)));
    glow.Blur(24);
    c.Draw(glow, 0, 0);
    DrawTextCentred(c, title, 844, 116, t);
    // A green and a red ball at the ends of the title.
    float left = 844 - w / 2.0f - 84, right = 844 + w / 2.0f + 84;
    // The centres are 84 px beyond the lettering and the backing disc has radius 68, so 16 px stay
    // free between them. The backing shows as an 8 px rim around the ball.
    for (auto [x, col] : {std::pair{left, kGreen}, std::pair{right, kRed}}) {
        c.Fill(Circle(x + 4, 122, 66), Solid(Colour{0, 0, 0, 0.4f}));
        c.Fill(Circle(x, 112, 68), Solid(Hex(0x2A0E4A)));
        Ball(c, x, 112, 60, col);
    }
    return One(c);
}

// ---- players seen from above, facing down (+y) ----
struct Pose {
    // Fractions, not pixels: PlayerBody multiplies an arm's reach by 74 and a foot's by 46, so an
    // arm of 0.85 puts the hand 62.9 px below the shoulder. Left means the left of the picture,
    // the smaller x, although the figure faces down.
    float leftArm, rightArm;   // reach of each hand forward (+) or back (-)
    float leftFoot, rightFoot;
    bool push;
};

std::vector<Image> PlayerBody(const SpriteRow& r, Colour jersey, const Pose& p) {
    Canvas c(r.width, r.height);
    // The figure is built around the row's origin, so moving the origin moves the whole body. Its
    // measurements are fixed pixels and do not scale with the row's size.
    const float cx = float(r.originX), cy = float(r.originY);
    const Colour skin = Hex(0xF1C29A), shoe = Hex(0x23262F), dark = Shade(jersey, 0.45f), shorts = Hex(0x2B3350);
    // Legs and shoes stick out in front of and behind the body as the figure runs.
    for (auto [x, reach] : {std::pair{cx - 24, p.leftFoot}, std::pair{cx + 24, p.rightFoot}}) {
        // The shoe is shifted 10 px further in the direction of the step, and a reach of 0 counts
        // as forward. The pale bar sits 8 px above the shoe's centre either way: 2 against 10, or
        // -18 against -10.
        float fy = cy + reach * 46;
        c.Fill(Capsule(x, cy, x, fy, 13), Solid(Shade(shorts, 0.8f)));
        c.Fill(Ellipse(x, fy + (reach >= 0 ? 10 : -10), 14, 20), Solid(Shade(shoe, 0.6f)));
        c.Fill(Ellipse(x, fy + (reach >= 0 ? 10 : -10), 12, 18), Linear(x - 12, 0, x + 12, 0, Shade(shoe, 1.6f), shoe));
        c.Fill(Capsule(x - 5, fy + (reach >= 0 ? 2 : -18), x + 5, fy + (reach >= 0 ? 2 : -18), 2), Solid(Colour{1, 1, 1, 0.6f}));
    }
    // Arms: sleeve from the shoulder, bent at the elbow, then the forearm and the hand.
    auto arm = [&](float side, float reach) {
        float sx = cx + side * 56, sy = cy;
        // A running hand is 62 px from the body's middle, slightly outside the shoulder at 56. A
        // pushing hand is drawn in to 34, so both hands meet what is in front of the figure.
        float hx = p.push ? cx + side * 34 : sx + side * 6;
        float hy = cy + reach * 74;
        // The elbow is halfway between shoulder and hand, then moved outwards. For a run that is
        // (56 + 62) / 2 + 10 = 69 px from the middle, and for a push (56 + 34) / 2 + 18 = 63.
        float ex = (sx + hx) / 2 + side * (p.push ? 18 : 10), ey = (sy + hy) / 2;
        // The order makes the overlaps: the forearm first, then the sleeve over the elbow, then
        // the hand over the wrist. Each part has a darker, wider copy beneath it that serves as
        // its outline.
        c.Fill(Capsule(ex, ey, hx, hy, 11), Solid(Shade(skin, 0.6f)));
        c.Fill(Capsule(ex, ey, hx, hy, 9.5f), Linear(ex - 10 * side, 0, ex + 10 * side, 0, Shade(skin, 1.08f), Shade(skin, 0.85f)));
        c.Fill(Capsule(sx, sy, ex, ey, 16), Solid(dark));
        c.Fill(Capsule(sx, sy, ex, ey, 14), Linear(sx - 14, 0, sx + 14, 0, Shade(jersey, 1.2f), Shade(jersey, 0.8f)));
        c.Fill(Circle(hx, hy, 14), Solid(Shade(skin, 0.55f)));
        c.Fill(Circle(hx, hy, 12.5f), Radial(hx - 4, hy - 5, 17, Shade(skin, 1.15f), skin));
    };
    // The arms are painted before the torso, which then hides the joints at the shoulders.
    arm(-1, p.leftArm);
    arm(1, p.rightArm);
    // Torso and shoulders seen from above.
    Shape torso = Union(Ellipse(cx, cy + 2, 58, 40), Union(Circle(cx - 50, cy, 25), Circle(cx + 50, cy, 25)));
    c.Fill(Offset(torso, 3), Solid(dark));
    c.Fill(torso, Radial(cx - 20, cy - 24, 120, Shade(jersey, 1.35f), Shade(jersey, 0.7f)));
    // Team stripes over the shoulders and a collar around the neck (the head sits on top).
    for (float side : {-1.0f, 1.0f})
        c.Fill(Intersect(torso, Capsule(cx + side * 38, cy - 40, cx + side * 30, cy + 42, 5)), Solid(Colour{1, 1, 1, 0.8f}));
    c.Fill(Ring(Circle(cx, cy, 30), 4), Solid(dark));
    c.Fill(Ellipse(cx - 16, cy - 22, 26, 9), Solid(Colour{1, 1, 1, 0.18f}));
    // The shadow comes last so that it includes the limbs. It falls down and to the left, the same
    // direction as in TileShadow.
    DropShadow(c, 7, -5, 6, 0.45f);
    return One(c);
}

std::vector<Image> PlayerHead(const SpriteRow& r, Colour cap) {
    Canvas c(r.width, r.height);
    const Colour skin = Hex(0xF1C29A), hair = Hex(0x4A2E1C);
    // Ears at the sides and hair at the back show around the cap.
    for (float side : {-1.0f, 1.0f}) {
        c.Fill(Ellipse(50 + side * 35, 54, 8, 11), Solid(Shade(skin, 0.6f)));
        c.Fill(Ellipse(50 + side * 35, 54, 6.5f, 9.5f), Radial(50 + side * 33, 50, 12, Shade(skin, 1.1f), skin));
    }
    c.Fill(Ellipse(50, 38, 36, 28), Radial(50, 30, 40, Shade(hair, 1.3f), hair));
    // Visor towards the facing direction (down).
    c.Fill(Ellipse(50, 74, 26, 18), Solid(Shade(cap, 0.45f)));
    c.Fill(Ellipse(50, 73, 24, 16), Linear(0, 60, 0, 90, Shade(cap, 1.1f), Shade(cap, 0.7f)));
    c.Fill(Circle(50, 48, 36), Solid(Shade(cap, 0.4f)));
    c.Fill(Circle(50, 48, 34), Radial(40, 36, 48, Shade(cap, 1.35f), Shade(cap, 0.75f)));
    // Six seams, 60 degrees apart, run from the crown to 2 px short of the cap's edge. The button
    // painted afterwards covers the point where they meet.
    for (int i = 0; i < 6; ++i) {
        float a = i * kPi / 3;
        c.Fill(Capsule(50, 48, 50 + std::cos(a) * 32, 48 + std::sin(a) * 32, 0.8f), Solid(WithAlpha(Shade(cap, 0.5f), 0.5f)));
    }
    c.Fill(Circle(50, 48, 6), Solid(Shade(cap, 1.5f)));
    DropShadow(c, 4, -3, 4, 0.45f);
    return One(c);
}

// ---- HUD bars ----
std::vector<Image> BarFrame(const SpriteRow& r) {
    Canvas c(r.width, r.height);
    c.Fill(RoundRect(0, 0, 316, 48, 12), Linear(0, 0, 0, 48, Hex(0xC9D3E3), Hex(0x4E5A70)));
    c.Fill(RoundRect(3, 3, 313, 45, 10), Linear(0, 3, 0, 45, Hex(0x0A0E1C), Hex(0x1E2740)));
    c.Fill(RoundRect(8, 6, 308, 13, 4), Solid(Colour{0, 0, 0, 0.35f}));
    return One(c);
}

std::vector<Image> BarFill(const SpriteRow& r, Colour base) {
    Canvas c(r.width, r.height);
    float w = float(r.width);
    c.Fill(RoundRect(0, 0, w, 36, 0), Linear3(0, 0, 0, 36, Shade(base, 1.45f), base, Shade(base, 0.55f)));
    c.Fill(RoundRect(0, 4, w, 12, 0), Solid(Colour{1, 1, 1, 0.28f}));
    // Bars up to 8 px wide get no glints. On wider ones a slanted strip starts every 24 px from x
    // 10, leaning 10 px to the right towards the top. The loop checks only the start, so at a
    // width of 40 the strip at 34 is cut by the border.
    if (r.width > 8)
        for (float x = 10; x < w; x += 24)
            c.Fill(Polygon({x, 36, x + 10, 0, x + 16, 0, x + 6, 36}), Solid(Colour{1, 1, 1, 0.07f}));
    return One(c);
}

// ---- particle shapes (white: the particles tint them) ----
std::vector<Image> PtDisk(const SpriteRow& r) {
    Canvas c(r.width, r.height);
    c.Fill(Circle(64, 64, 62), [](float x, float y) {
        // The distance is scaled so that the rim is 1. The smoothing keeps the alpha flat at both
        // ends, so neither the centre nor the rim shows an edge; halfway, at 31 px, it is 0.5.
        float d = std::hypot(x - 64, y - 64) / 62;
        float a = std::clamp(1 - d, 0.0f, 1.0f);
        return Colour{1, 1, 1, a * a * (3 - 2 * a)};
    });
    return One(c);
}

std::vector<Image> PtFlare(const SpriteRow& r) {
    Canvas c(r.width, r.height);
    c.Glow(Circle(64, 64, 64), [](float x, float y) {
        // Absolute distances fold the four quarters into one, so the single test for dx equal to
        // dy draws both diagonals. The long rays fade out at 64 px and the half-strength diagonals
        // at 48. At the centre the parts add up to 1 + 2 + 0.5 = 3.5, hence the limit of 1.
        float dx = std::fabs(x - 64), dy = std::fabs(y - 64), d = std::hypot(dx, dy);
        float core = std::exp(-d * d / 180);
        float rays = std::exp(-dy * dy / 3) * std::max(0.0f, 1 - dx / 64) + std::exp(-dx * dx / 3) * std::max(0.0f, 1 - dy / 64);
        float diag = std::exp(-(dx - dy) * (dx - dy) / 3) * std::max(0.0f, 1 - d / 48) * 0.5f;
        return Colour{1, 1, 1, std::min(1.0f, core + rays + diag)};
    });
    return One(c);
}

std::vector<Image> PtLine(const SpriteRow& r) {
    Canvas c(r.width, r.height);
    c.Fill(RoundRect(0, 0, 128, 32, 0), [](float x, float y) {
        // Along the line the alpha is a parabola that reaches zero at x 2 and 126; beyond them it
        // would be negative without the limit. Across it falls off as a bell curve, down to about
        // 0.05 at 14 px from the middle.
        float u = (x - 64) / 62, v = (y - 16) / 14;
        float a = std::max(0.0f, 1 - u * u) * std::exp(-v * v * 3);
        return Colour{1, 1, 1, a};
    });
    return One(c);
}

std::vector<Image> PtSphere(const SpriteRow& r) {
    Canvas c(r.width, r.height);
    c.Fill(Circle(64, 64, 60), Radial(46, 42, 100, Hex(0xFFFFFF), Hex(0x6E6E6E)));
    c.Fill(Ellipse(48, 40, 20, 12), Solid(Colour{1, 1, 1, 0.6f}));
    return One(c);
}

std::vector<Image> Sector(const SpriteRow& r) {
    Canvas c(r.width, r.height);
    c.Fill(Circle(74, 74, 74), [](float x, float y) {
        float dx = x - 74, dy = y - 74, d = std::hypot(dx, dy);
        float ang = std::atan2(dy, dx);
        // The full turn is added because atan2 can return negative angles and fmod keeps the sign.
        // The result runs from 0 to 1 within each third of the circle.
        float s = std::fmod(ang + 2 * kPi, 2 * kPi / 3) / (2 * kPi / 3);  // three sectors
        // The wedge is strongest at 0.3 and gone at 0.08 and 0.52, so each one covers about 53 of
        // its 120 degrees.
        float wedge = std::clamp(1 - std::fabs(s - 0.3f) / 0.22f, 0.0f, 1.0f);
        // The band fades in from radius 36 to 46 and out from 67 to 73, so it ends before the
        // circle does.
        float band = std::clamp((d - 36) / 10, 0.0f, 1.0f) * std::clamp((73 - d) / 6, 0.0f, 1.0f);
        return Colour{1, 1, 1, wedge * band * 0.9f};
    });
    return One(c);
}

std::vector<Image> Teleport(const SpriteRow& r) {
    Canvas c(r.width, r.height);
    c.Fill(Circle(70, 70, 68), [](float x, float y) {
        float dx = x - 70, dy = y - 70, d = std::hypot(dx, dy) / 68;
        float ang = std::atan2(dy, dx);
        // Four arms, wound by 14 radians, a little over two turns of the wave, between centre and
        // rim. The factor for the angle must be a whole number; otherwise a seam would show where
        // atan2 jumps from pi to -pi.
        float swirl = 0.5f + 0.5f * std::sin(ang * 4 + d * 14);
        Colour col = Mix(Hex(0x6FE6FF), Hex(0x8A2BE2), d);
        col = Shade(col, 0.6f + swirl * 0.7f);
        // Up to two thirds of the radius the first factor is 1, and from there it drops to 0 at
        // the rim. The swirl moves the alpha between 0.55 and 1, so the gaps between the arms are
        // partly see-through.
        float a = std::clamp((1 - d) * 3, 0.0f, 1.0f) * (0.55f + 0.45f * swirl);
        col.a = a;
        return col;
    });
    c.Fill(Circle(70, 70, 14), Radial(70, 70, 14, Hex(0x05020F), Hex(0x2A0A55, 0.6f)));
    return One(c);
}

std::vector<Image> Cloud(const SpriteRow& r, uint32_t seed) {
    Canvas c(r.width, r.height);
    uint32_t h = seed * 747796405u + 2891336453u;
    for (int i = 0; i < 7; ++i) {
        h = h * 1103515245u + 12345u;
        // Each hash gives a direction, a distance of up to 25 px and a radius of 16 to 29 px. A
        // puff therefore reaches at most 54 px from the centre at 60, which leaves 6 px for the
        // blur.
        float a = float(h % 628) / 100, d = float((h >> 10) % 26);
        float rad = 16 + float((h >> 20) % 14);
        float x = 60 + std::cos(a) * d, y = 60 + std::sin(a) * d;
        c.Fill(Circle(x, y, rad), Radial(x - rad * 0.3f, y - rad * 0.3f, rad * 1.4f, Hex(0xFFFFFF, 0.9f), Hex(0xB9A2F0, 0.5f)));
    }
    // Blurring first melts the puffs together; the noise is applied afterwards so that it keeps
    // its detail.
    c.Blur(4);
    c.Tint([seed](float x, float y) {
               float n = Fractal(x / 12, y / 12, seed, 3);
               return Colour{0.8f + n * 0.3f, 0.8f + n * 0.3f, 0.9f + n * 0.1f, 1};
           },
           RoundRect(0, 0, 120, 120, 0), 1);
    return One(c);
}

std::vector<Image> Remains(const SpriteRow& r) {
    Canvas c(r.width, r.height);
    c.Fill(Circle(42, 42, 42), [](float x, float y) {
        float dx = x - 42, dy = y - 42, d = std::hypot(dx, dy) / 40;
        float n = Fractal(x / 8, y / 8, 19, 4);
        // Near the centre the first term dominates and the mark is solid. At distance 1 only the
        // noise is left, so noise of 0.8 still gives 0.36 while anything up to 0.5 gives nothing,
        // which makes the edge ragged.
        float a = std::clamp((1 - d) * 1.6f + (n - 0.5f) * 1.2f, 0.0f, 1.0f);
        return Colour{0.08f + n * 0.1f, 0.05f + n * 0.05f, 0.03f, a * 0.9f};
    });
    for (int i = 0; i < 7; ++i) {
        // Seven steps of 0.9 radians make 6.3, close to a full turn of 6.28, so the streaks are
        // spread almost evenly. The added 0.3 keeps the first one off the horizontal.
        float a = i * 0.9f + 0.3f;
        c.Fill(Capsule(42 + std::cos(a) * 10, 42 + std::sin(a) * 10, 42 + std::cos(a) * 36, 42 + std::sin(a) * 36, 1.3f),
               Solid(Colour{0, 0, 0, 0.55f}));
    }
    return One(c);
}

std::vector<Image> Flash(const SpriteRow& r, int rays) {
    Canvas c(r.width, r.height);
    float m = r.width / 2.0f;
    c.Glow(Circle(m, m, m), [=](float x, float y) {
        float dx = x - m, dy = y - m, d = std::hypot(dx, dy) / m;
        float ang = std::atan2(dy, dx);
        // The absolute cosine peaks once for each ray over the full circle: with 8 rays it is
        // cos(4 * angle), which has 8 peaks. The power of 12 narrows them to spikes, which shrink
        // to nothing at the rim.
        float ray = std::pow(std::fabs(std::cos(ang * rays / 2.0f)), 12.0f) * std::max(0.0f, 1 - d);
        float core = std::exp(-d * d * 9);
        Colour col = Mix(Hex(0xFFFFFF), Hex(0xFFB02E), d * 1.4f);
        col.a = std::min(1.0f, core + ray);
        return col;
    });
    return One(c);
}

std::vector<Image> TileShadow(const SpriteRow& r, int variant) {
    Canvas c(r.width, r.height);
    // The cell lies at (11,4)-(67,60); light from the upper right casts the shadow down and left.
    c.Fill(RoundRect(5, 10, 61, 66, 6), Solid(Colour{0, 0, 0, variant == 2 ? 0.4f : 0.5f}));
    c.Blur(variant == 2 ? 4.5f : 3.5f);
    // The clip must follow the blur, which would otherwise spread the shadow back over the line at
    // x 11, the cell's left side.
    if (variant == 1) c.Clip(RoundRect(11, -10, 80, 80, 0));  // column 0: nothing past the board edge
    return One(c);
}

std::vector<Image> TitleCorner(const SpriteRow& r) {
    Canvas c(r.width, r.height);
    // Only the upper left quarter of the disc remains, so the rounded side faces up and left.
    c.Fill(Intersect(Circle(32, 32, 32), RoundRect(0, 0, 32, 32, 0)), Solid(Colour{1, 1, 1, 1}));
    return One(c);
}

std::vector<Image> Plain(const SpriteRow& r, Colour colour) {
    Canvas c(r.width, r.height);
    if (colour.a > 0) c.Fill(RoundRect(0, 0, float(r.width), float(r.height), 0), Solid(colour));
    return One(c);
}

std::vector<Image> TouchPad(const SpriteRow& r, int dir) {
    Canvas c(r.width, r.height);
    float w = float(r.width), h = float(r.height);
    c.Fill(RoundRect(2, 2, w - 2, h - 2, 26), Linear(0, 0, 0, h, Colour{1, 1, 1, 0.28f}, Colour{1, 1, 1, 0.12f}));
    c.Fill(Ring(RoundRect(4, 4, w - 4, h - 4, 24), 2.5f), Solid(Colour{1, 1, 1, 0.75f}));
    float cx = w / 2, cy = h / 2;
    // The arrow is drawn pointing left and turned about its own centre. With y growing downwards,
    // a quarter turn of -pi / 2 takes left to down, and half a turn takes it to right. Here 0
    // means down, negative left and positive right.
    Shape arrow = dir == 0 ? Rotated(LeftArrow(cx, cy, 80), cx, cy, -kPi / 2)
                           : (dir < 0 ? LeftArrow(cx, cy, 80) : Rotated(LeftArrow(cx, cy, 80), cx, cy, kPi));
    c.Fill(Offset(arrow, 2), Solid(Colour{0, 0, 0, 0.3f}));
    c.Fill(arrow, Solid(Colour{1, 1, 1, 0.9f}));
    return One(c);
}

const std::map<std::string, Painter>& Painters() {
    // The table is built on the first call and kept for the rest of the run, so the references
    // that callers get stay valid. Its painters run only when looked up, after the building
    // function has returned.
    static const std::map<std::string, Painter> painters = [] {
        std::map<std::string, Painter> p;
        const Colour white = Hex(0xFFFFFF), ice = Hex(0xCFE6FF), navy = Hex(0x0B1F4A);
        // The colours are captured by value because they are locals of the building function and
        // are gone when the painter runs.
        p["spr_arrow"] = [=](const SpriteRow& r) { return ArrowSign(r, white, ice, navy); };
        p["spr_arrow_black"] = [](const SpriteRow& r) { return ArrowSign(r, Hex(0x3A3A44), Hex(0x0C0C10), Hex(0xFF9A2E)); };
        p["spr_arrow_active_halo"] = [](const SpriteRow& r) { return Halo(r, Hex(0x4DA8FF, 0.9f)); };
        p["spr_arrow_black_halo"] = [](const SpriteRow& r) { return Halo(r, Hex(0xFF5A1F, 0.85f)); };
        p["spr_arrow_pink_halo"] = [](const SpriteRow& r) { return Halo(r, Hex(0xFF4FC0, 0.9f)); };
        p["spr_arrow_black_remains"] = Remains;
        p["spr_arrow_black_remains_flash"] = [](const SpriteRow& r) { return Flash(r, 8); };
        p["spr_arrow_black_remains_flash2"] = [](const SpriteRow& r) { return Flash(r, 6); };
        p["spr_arrow_box"] = [](const SpriteRow& r) { return ArrowBox(r, kBlue, false, 1); };
        p["spr_arrow_box_active"] = [](const SpriteRow& r) { return ArrowBox(r, kBlue, true, 1); };
        p["spr_arrow_box_black"] = [](const SpriteRow& r) { return ArrowBox(r, Hex(0x2E2F38), false, 1); };
        p["spr_arrow_box_pink"] = [](const SpriteRow& r) { return ArrowBox(r, kPink, false, 0.92f); };
        p["spr_arrow_box_pink_active"] = [](const SpriteRow& r) { return ArrowBox(r, kPink, true, 1); };
        p["spr_ball_green_large"] = [](const SpriteRow& r) { return BallSprite(r, kGreen); };
        p["spr_ball_red_large"] = [](const SpriteRow& r) { return BallSprite(r, kRed); };
        p["spr_ball_blue"] = [](const SpriteRow& r) { return BallSprite(r, kGreen); };  // the green side's ball
        p["spr_ball_red"] = [](const SpriteRow& r) { return BallSprite(r, kRed); };
        // As with the ball itself, names with "blue" stand for the green side, here and for the
        // selection further down.
        p["spr_ball_blue_winner"] = [](const SpriteRow& r) { return WinnerGlow(r, kGreen); };
        p["spr_ball_red_winner"] = [](const SpriteRow& r) { return WinnerGlow(r, kRed); };
        p["spr_ball_shadow"] = BallShadow;
        const uint32_t stones[] = {0x8A8176, 0x7D8088, 0x94806A, 0x6F7A72, 0x8C7A7A, 0x857F70};
        const char* blocks[] = {"spr_block", "spr_block2", "spr_block3", "spr_block4", "spr_block5", "spr_block6"};
        // The seeds are 11, 18, 25, 32, 39 and 46. Each painter holds its own copy of the index
        // and of the colour table; capturing them by reference would leave it with dangling ones.
        for (uint32_t i = 0; i < 6; ++i)
            p[blocks[i]] = [=](const SpriteRow& r) { return Block(r, 11 + i * 7, Hex(stones[i])); };
        for (int v = 10; v <= 50; v += 10)
            p["spr_bonus_" + std::to_string(v)] = [v](const SpriteRow& r) { return Bonus(r, v); };
        p["spr_cross"] = Cross;
        p["spr_cursor_normal"] = Cursor;
        p["spr_curtains_bottom"] = [](const SpriteRow& r) { return Curtain(r, false); };
        p["spr_curtains_top"] = [](const SpriteRow& r) { return Curtain(r, true); };
        p["spr_dark_cell"] = DarkCell;
        p["spr_game_button_look"] = ButtonLook;
        p["spr_game_button_menu"] = ButtonMenu;
        p["spr_game_button_power"] = ButtonPower;
        p["spr_google_play_eng"] = [](const SpriteRow& r) { return StoreBadge(r, "DOWNLOAD THE", "MOBILE APP"); };
        p["spr_google_play_rus"] = [](const SpriteRow& r) { return StoreBadge(r, "СКАЧАЙТЕ", "ПРИЛОЖЕНИЕ"); };
        for (int i = 1; i <= 4; ++i) {
            // The fixed zero in the suffix works only for single digits. A tenth entry would come
            // out as "_010".
            std::string n = "_0" + std::to_string(i);
            p["spr_green_arrow" + n] = [i](const SpriteRow& r) { return SideLight(r, kGreen, 1, i, false); };
            p["spr_green_arrow_lite" + n] = [i](const SpriteRow& r) { return SideLight(r, kGreen, 1, i, true); };
            p["spr_red_arrow" + n] = [i](const SpriteRow& r) { return SideLight(r, kRed, -1, i, false); };
            p["spr_red_arrow_lite" + n] = [i](const SpriteRow& r) { return SideLight(r, kRed, -1, i, true); };
        }
        p["spr_grill_burning"] = GrillBurning;
        // The standing cell uses the burnt grate; the unburnt one appears only beneath the flames
        // of GrillBurning.
        p["spr_grill_cell"] = [](const SpriteRow& r) {
            Canvas c(r.width, r.height);
            Grill(c, true);
            return One(c);
        };
        p["spr_lighten_cell_green"] = [](const SpriteRow& r) { return LightenCell(r, kGreen); };
        p["spr_lighten_cell_red"] = [](const SpriteRow& r) { return LightenCell(r, kRed); };
        p["spr_lighten_cell_hi"] = [](const SpriteRow& r) { return LightenCell(r, Hex(0x9FD8FF)); };
        p["spr_lighten_cell_opponent_hi"] = [](const SpriteRow& r) { return LightenCell(r, Hex(0xFFB347)); };
        p["spr_menu_logo_front"] = Logo;
        p["spr_metal_block"] = MetalBlock;
        // Frames: 01 run 3 and 6, 02 run 1, 03 run 2, 04 run 4, 05 run 5, 06-09 push 1-4 (09 also standing).
        const Pose poses[9] = {{0.05f, 0.05f, 0, 0, false},        {0.55f, -0.35f, -0.3f, 0.35f, false},
                               {0.85f, -0.6f, -0.5f, 0.55f, false}, {-0.35f, 0.55f, 0.35f, -0.3f, false},
                               {-0.6f, 0.85f, 0.55f, -0.5f, false}, {0.55f, 0.55f, -0.2f, 0.2f, true},
                               {0.75f, 0.75f, 0.3f, -0.3f, true},   {0.95f, 0.95f, -0.1f, 0.25f, true},
                               {0.7f, 0.7f, 0, 0, true}};
        // Position i in the table becomes suffix i + 1, so reordering the poses changes which
        // picture a name gets. Poses 04 and 05 are 02 and 03 with left and right swapped; change
        // them in pairs to keep the run even.
        for (int i = 0; i < 9; ++i) {
            std::string n = "_0" + std::to_string(i + 1);
            Pose pose = poses[i];
            p["spr_player_green" + n] = [pose](const SpriteRow& r) { return PlayerBody(r, kGreen, pose); };
            p["spr_player_red" + n] = [pose](const SpriteRow& r) { return PlayerBody(r, kRed, pose); };
        }
        p["spr_player_green_head"] = [](const SpriteRow& r) { return PlayerHead(r, kGreen); };
        p["spr_player_red_head"] = [](const SpriteRow& r) { return PlayerHead(r, kRed); };
        p["spr_progress_bar_bg"] = BarFrame;
        p["spr_progress_bar_green"] = [](const SpriteRow& r) { return BarFill(r, kGreen); };
        p["spr_progress_bar_green_end"] = [](const SpriteRow& r) { return BarFill(r, Shade(kGreen, 1.4f)); };
        p["spr_progress_bar_red"] = [](const SpriteRow& r) { return BarFill(r, kRed); };
        p["spr_progress_bar_red_end"] = [](const SpriteRow& r) { return BarFill(r, Shade(kRed, 1.4f)); };
        p["spr_pt_shape_disk"] = PtDisk;
        p["spr_pt_shape_flare"] = PtFlare;
        p["spr_pt_shape_line"] = PtLine;
        p["spr_pt_shape_sphere"] = PtSphere;
        // Invisible hit boxes: never seen, so fully transparent.
        p["spr_scroll_obj_mask"] = [](const SpriteRow& r) { return Plain(r, Colour{0, 0, 0, 0}); };
        p["spr_text_mask"] = [](const SpriteRow& r) { return Plain(r, Colour{0, 0, 0, 0}); };
        p["spr_tile_mask"] = [](const SpriteRow& r) { return Plain(r, Colour{0, 0, 0, 0}); };
        p["spr_selection_blue"] = [](const SpriteRow& r) { return Selection(r, kGreen); };
        p["spr_selection_red"] = [](const SpriteRow& r) { return Selection(r, kRed); };
        p["spr_selection_sector"] = Sector;
        p["spr_teleport"] = Teleport;
        for (uint32_t i = 1; i <= 6; ++i)
            p["spr_teleport_clouds" + std::to_string(i)] = [i](const SpriteRow& r) { return Cloud(r, 300 + i * 17); };
        p["spr_tile_shadow"] = [](const SpriteRow& r) { return TileShadow(r, 0); };
        p["spr_tile_shadow_left"] = [](const SpriteRow& r) { return TileShadow(r, 1); };
        p["spr_tile_shadow_right"] = [](const SpriteRow& r) { return TileShadow(r, 2); };
        p["spr_title_bar_corner"] = TitleCorner;
        p["spr_title_bar_segment"] = [](const SpriteRow& r) { return Plain(r, Colour{1, 1, 1, 1}); };
        p["spr_touch_down"] = [](const SpriteRow& r) { return TouchPad(r, 0); };
        p["spr_touch_left"] = [](const SpriteRow& r) { return TouchPad(r, -1); };
        p["spr_touch_right"] = [](const SpriteRow& r) { return TouchPad(r, 1); };
        return p;
    }();
    return painters;
}

}  // namespace

std::vector<Image> PaintSprite(const SpriteRow& row) {
    auto it = Painters().find(row.name);
    if (it == Painters().end()) throw std::invalid_argument(std::string("no painter for sprite ") + row.name);
    std::vector<Image> frames = it->second(row);
    // Catches a row whose frame count disagrees with its painter, such as 2 frames for a painter
    // that ends in One. Since std::invalid_argument derives from std::logic_error, a handler for
    // the latter receives both failures.
    if (int32_t(frames.size()) != row.frames)
        throw std::logic_error(std::string("sprite ") + row.name + " painted with the wrong frame count");
    return frames;
}

}  // namespace swapem
