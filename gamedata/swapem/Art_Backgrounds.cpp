// The two backgrounds: the match board and the front-end backdrop.
#include <cmath>
#include <stdexcept>
#include <string>

#include "gamedata/swapem/Art_Painters.h"
#include "gamedata/swapem/Art_Pieces.h"

namespace swapem {

using namespace art;

namespace {

// The board: 30 x 17 cells of 56 px at (224,112)-(1904,1064).
constexpr float kBoardX0 = 224, kBoardY0 = 112, kBoardX1 = 1904, kBoardY1 = 1064, kCell = 56;

gamedata::Image GameBoard(const BackgroundRow& row) {
    const float w = float(row.width), h = float(row.height);
    Canvas c(row.width, row.height);
    // Backdrop: deep blue with a vignette and a faint texture.
    c.Fill(RoundRect(0, 0, w, h, 0), [=](float x, float y) {
        float v = std::hypot((x - w / 2) / w, (y - h / 2) / h) * 1.6f;
        float n = Fractal(x / 90, y / 90, 5, 4);
        Colour col = Mix(Hex(0x1C2A5E), Hex(0x060920), v);
        return Shade(col, 0.85f + n * 0.3f);
    });
    // The red side on the left, the green side on the right: soft coloured light in the margins.
    c.Glow(RoundRect(0, 0, kBoardX0, h, 0), Linear(0, 0, kBoardX0, 0, Hex(0xE2433B, 0.28f), Hex(0xE2433B, 0.0f)));
    c.Glow(RoundRect(kBoardX1, 0, w, h, 0), Linear(w, 0, kBoardX1, 0, Hex(0x39C55A, 0.35f), Hex(0x39C55A, 0.0f)));
    // Frame around the board, with a shadow.
    Canvas shadow(row.width, row.height);
    shadow.Fill(RoundRect(kBoardX0 - 14, kBoardY0 - 14, kBoardX1 + 14, kBoardY1 + 14, 18), Solid(Colour{0, 0, 0, 0.7f}));
    shadow.Blur(14);
    c.Draw(shadow, -6, 10);
    c.Fill(RoundRect(kBoardX0 - 14, kBoardY0 - 14, kBoardX1 + 14, kBoardY1 + 14, 18),
           Linear(0, kBoardY0 - 14, 0, kBoardY1 + 14, Hex(0xB9C4D6), Hex(0x3F4859)));
    c.Fill(RoundRect(kBoardX0 - 10, kBoardY0 - 10, kBoardX1 + 10, kBoardY1 + 10, 14),
           Linear(0, kBoardY0 - 10, 0, kBoardY1 + 10, Hex(0x4A5468), Hex(0x222836)));
    c.Fill(RoundRect(kBoardX0 - 3, kBoardY0 - 3, kBoardX1 + 3, kBoardY1 + 3, 6), Solid(Hex(0x05070F)));
    // Cells: a quiet two-tone checker with a bevel on each cell.
    c.Fill(RoundRect(kBoardX0, kBoardY0, kBoardX1, kBoardY1, 0), [=](float x, float y) {
        int cx = int((x - kBoardX0) / kCell), cy = int((y - kBoardY0) / kCell);
        float fx = (x - kBoardX0) - cx * kCell, fy = (y - kBoardY0) - cy * kCell;
        Colour base = ((cx + cy) & 1) ? Hex(0x1E2B4F) : Hex(0x233259);
        // Rows nearer the bottom (the goal line) are a little warmer.
        base = Mix(base, Hex(0x2A2F55), float(cy) / 17.0f * 0.5f);
        float n = Fractal(x / 40, y / 40, 9, 3);
        base = Shade(base, 0.92f + n * 0.16f);
        if (fx < 1.5f || fy < 1.5f) base = Shade(base, 1.25f);
        else if (fx > kCell - 1.5f || fy > kCell - 1.5f) base = Shade(base, 0.65f);
        return base;
    });
    // Goal line along the bottom row.
    c.Glow(RoundRect(kBoardX0, kBoardY1 - kCell, kBoardX1, kBoardY1, 0),
           Linear(0, kBoardY1 - kCell, 0, kBoardY1, Hex(0xF7B731, 0.0f), Hex(0xF7B731, 0.18f)));
    // A soft sheen across the board.
    c.Glow(RoundRect(kBoardX0, kBoardY0, kBoardX1, kBoardY1, 0),
           Radial(1060, 300, 1100, Colour{0.6f, 0.75f, 1, 0.10f}, Colour{0, 0, 0, 0}));
    return c.ToImage();
}

gamedata::Image MenuBackdrop(const BackgroundRow& row) {
    const float w = float(row.width), h = float(row.height);
    Canvas c(row.width, row.height);
    c.Fill(RoundRect(0, 0, w, h, 0), [=](float x, float y) {
        float d = std::hypot((x - w * 0.5f) / w, (y - h * 0.38f) / h) * 1.5f;
        Colour col = d < 0.5f ? Mix(Hex(0x5B2A9E), Hex(0x2B1A6B), d * 2) : Mix(Hex(0x2B1A6B), Hex(0x090A24), (d - 0.5f) * 2);
        // Diagonal rays from the upper middle.
        float ang = std::atan2(y + 200, x - w * 0.5f);
        float ray = 0.5f + 0.5f * std::sin(ang * 22);
        return Shade(col, 0.94f + ray * 0.1f);
    });
    // Floating balls out of focus, green and red, placed by a fixed sequence.
    uint32_t s = 12345;
    for (int i = 0; i < 34; ++i) {
        s = s * 1103515245u + 12345u;
        float x = float(s % 1920);
        s = s * 1103515245u + 12345u;
        float y = float(s % 1080);
        s = s * 1103515245u + 12345u;
        float r = 18 + float(s % 70);
        Colour col = (i % 2) ? kGreen : kRed;
        if (i % 5 == 0) col = kGold;
        float blur = 0.25f + float((s >> 8) % 100) / 300.0f;
        c.Glow(Circle(x, y, r), Radial(x, y, r, WithAlpha(col, blur * 0.5f), WithAlpha(col, 0.0f)));
        c.Fill(Ring(Circle(x, y, r * 0.8f), 1.5f), Solid(WithAlpha(Shade(col, 1.4f), blur * 0.35f)));
    }
    // A faint grid of cells at the bottom, like a board seen far away.
    c.Glow(RoundRect(0, h * 0.62f, w, h, 0), [=](float x, float y) {
        float gx = std::fmod(x, 56.0f), gy = std::fmod(y, 56.0f);
        float line = (gx < 2 || gy < 2) ? 1.0f : 0.0f;
        float fade = (y - h * 0.62f) / (h * 0.38f);
        return Colour{0.6f, 0.7f, 1, line * fade * 0.08f};
    });
    return c.ToImage();
}

}  // namespace

gamedata::Image PaintBackground(const BackgroundRow& row) {
    if (std::string(row.name) == "bg_game_main") return GameBoard(row);
    if (std::string(row.name) == "bg_menu") return MenuBackdrop(row);
    throw std::invalid_argument(std::string("no painter for background ") + row.name);
}

}  // namespace swapem
