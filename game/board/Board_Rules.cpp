#include "game/board/Board_Rules.h"

namespace game::board {

namespace {

// The three cells of each shape, in the order they are tested. Two of them (the 14th and the
// 18th) reach three columns to the right in the piece's own row.
constexpr Offset kLineShapes[20][3] = {
    {{0, -1}, {0, -2}, {0, -3}},   {{0, -1}, {0, -2}, {0, +1}},   {{0, -1}, {0, +2}, {0, +1}},
    {{0, +1}, {0, +2}, {0, +3}},   {{+1, -1}, {+2, -2}, {+3, -3}}, {{+1, -1}, {+2, -2}, {-1, +1}},
    {{+1, -1}, {-1, +1}, {-2, +2}}, {{-1, +1}, {-2, +2}, {-3, +3}}, {{+1, +1}, {+2, +2}, {+3, +3}},
    {{+1, +1}, {+2, +2}, {-1, -1}}, {{+1, +1}, {-1, -1}, {-2, -2}}, {{-1, -1}, {-2, -2}, {-3, -3}},
    {{+1, -1}, {+2, 0}, {+3, -1}},  {{-1, +1}, {+1, +1}, {+3, 0}},  {{-2, 0}, {-1, -1}, {+1, -1}},
    {{-3, +1}, {-2, 0}, {-1, +1}},  {{+1, +1}, {+2, 0}, {+3, +1}},  {{-1, -1}, {+1, -1}, {+3, 0}},
    {{-2, 0}, {-1, +1}, {+1, +1}},  {{-3, -1}, {-2, 0}, {-1, -1}},
};

}  // namespace

bool CompletesLineShape(ksl::Frame& f, double x, double y) {
    // The shapes share most of their cells (nine first cells among twenty
    // shapes) and nothing moves between the tests: each cell is asked once.
    enum : int8_t { kUnasked, kEmpty, kArrow };
    int8_t known[7][7] = {};  // by row and column offset, -3..3 each
    for (const auto& shape : kLineShapes) {
        bool all = true;
        for (const Offset& cell : shape) {
            int8_t& at = known[cell.dr + 3][cell.dc + 3];
            if (at == kUnasked) at = PieceAt(f, x, y, cell, ksl::obj_arrow) ? kArrow : kEmpty;
            if (at == kEmpty) {
                all = false;
                break;
            }
        }
        if (all) return true;
    }
    return false;
}

Cell DrawDeployCell(ksl::Frame& f, double columnRange, double lineRange, double columnBase) {
    const double column = ksl::IRandom(columnRange) + columnBase;
    const double line = ksl::IRandom(lineRange);
    return {Global(f, ksl::G::tiles_start_x) + column * kCell, Global(f, ksl::G::deploy_start_y) + line * kCell};
}

double Global(ksl::Frame& f, ksl::G global) { return ksl::Real(f.Global(global)); }

}  // namespace game::board
