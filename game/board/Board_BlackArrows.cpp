// Black arrows on random cells of columns 1 to 28: nothing beside them, nothing blocking right
// above them, apart from each other by a spacing that relaxes from 300 pixels and gives up below
// the caller's gen_dist_exit. The pattern form also refuses some upper-diagonal pairs and the
// twenty line shapes, and aims each new black arrow by its upper diagonal neighbours.
#include <limits>

#include "game/board/Board_Code.h"
#include "game/board/Board_Rules.h"

namespace game {

namespace {
constinit ksl::Code kPattern{"ksl_Script_script_deploy_black_arrows_pattern"};
constinit ksl::Code kPlain{"ksl_Script_script_deploy_black_arrows"};

using board::Global;
using board::Offset;
using board::PieceAt;
using ksl::G;
using ksl::I;

struct PieceTest {
    Offset at;
    int32_t object;
};

// The single tests both forms share, in order.
constexpr PieceTest kSingleTests[] = {
    {{-1, 0}, ksl::obj_arrow},       {{+1, 0}, ksl::obj_arrow},           {{-1, 0}, ksl::obj_arrow_black},
    {{+1, 0}, ksl::obj_arrow_black}, {{0, -1}, ksl::obj_arrow},           {{0, -1}, ksl::obj_arrow_black},
    {{0, -1}, ksl::obj_block},       {{0, -2}, ksl::obj_arrow},           {{0, -2}, ksl::obj_top_metal_block},
    {{0, -1}, ksl::obj_teleport},
};
// The plain form's further single tests on the upper diagonals.
constexpr PieceTest kPlainDiagonalTests[] = {
    {{-1, -1}, ksl::obj_arrow}, {{+1, -1}, ksl::obj_arrow}, {{+1, -1}, ksl::obj_block}, {{-1, -1}, ksl::obj_block}};
// The pattern form's pairs on the two upper diagonal neighbours: (left, right).
constexpr int32_t kDiagonalPairs[][2] = {
    {ksl::obj_arrow, ksl::obj_arrow}, {ksl::obj_arrow, ksl::obj_block}, {ksl::obj_block, ksl::obj_arrow}};
// What the upper diagonals say of a new black arrow's direction; a later hit replaces an earlier.
constexpr struct {
    PieceTest test;
    double direction;
} kAim[] = {{{{-1, -1}, ksl::obj_arrow}, 1}, {{{+1, -1}, ksl::obj_arrow}, 0}, {{{-1, -1}, ksl::obj_block}, 1},
            {{{+1, -1}, ksl::obj_block}, 0}};

template <size_t N>
bool AnyHolds(ksl::Frame& f, double x, double y, const PieceTest (&tests)[N]) {
    for (const PieceTest& test : tests)
        if (PieceAt(f, x, y, test.at, test.object)) return true;
    return false;
}

bool PatternRefuses(ksl::Frame& f, double x, double y) {
    if (AnyHolds(f, x, y, kSingleTests)) return true;
    for (const auto& pair : kDiagonalPairs)
        if (PieceAt(f, x, y, Offset{-1, -1}, pair[0]) && PieceAt(f, x, y, Offset{+1, -1}, pair[1])) return true;
    return board::CompletesLineShape(f, x, y);
}

bool PlainRefuses(ksl::Frame& f, double x, double y) {
    return AnyHolds(f, x, y, kSingleTests) || AnyHolds(f, x, y, kPlainDiagonalTests);
}

void Aim(ksl::Frame& f, CInstance* blackArrow, double x, double y) {
    if (blackArrow == nullptr) return;
    for (const auto& aim : kAim)
        if (PieceAt(f, x, y, aim.test.at, aim.test.object))
            ksl::Set(ksl::Var(blackArrow, I::arrow_direction), aim.direction);
}

void Scatter(ksl::Frame& f, double count, bool pattern) {
    double placed = 0, spacing = 300, rejections = 0;
    ksl::Set(f.Self(I::gen_dist_exit), 100);
    int32_t refused = 0;
    while (placed < count) {
        const double column = ksl::IRandom(Global(f, G::deploy_columns) - 2) + 1;
        const double line = ksl::IRandom(Global(f, G::deploy_lines));
        const double tile = Global(f, G::ball_tile_size);
        const double x = Global(f, G::tiles_start_x) + column * tile, y = Global(f, G::deploy_start_y) + line * tile;
        if (pattern) ksl::Set(f.Self(I::forbid_pattern), 0);
        bool dropped = !ksl::PositionEmpty(f, x, y);
        if (!dropped && pattern && PatternRefuses(f, x, y)) {
            ksl::Set(f.Self(I::forbid_pattern), 1);
            dropped = true;
        } else if (!dropped && !pattern) {
            dropped = PlainRefuses(f, x, y);
        }
        if (dropped) {
            if (++refused >= board::kRefusedTriesLimit) return;
            continue;
        }
        refused = 0;
        bool place = placed == 0;
        if (!place) {
            CInstance* nearest = ksl::InstanceById(ksl::InstanceNearest(f, x, y, ksl::obj_arrow_black));
            place = nearest == nullptr || ksl::PointDistance(f, x, y, ksl::X(nearest), ksl::Y(nearest)) > spacing;
        }
        if (place) {
            CInstance* made = ksl::Create(x, y, ksl::obj_arrow_black);
            if (pattern) Aim(f, made, x, y);
            if (placed != 0) rejections = 0;
            ++placed;
        } else if (++rejections >= 300) {
            spacing -= 25;
            rejections = 0;
            if (spacing < ksl::Real(f.Self(I::gen_dist_exit))) placed = count;
        }
    }
}

}  // namespace

void script_deploy_black_arrows_pattern(CInstance* self, CInstance* other, TypedValue*, int32_t argc,
                                        TypedValue** args) {
    ksl::Frame f(kPattern, self, other);
    f.Line(1);
    Scatter(f, ksl::Argument(argc, args, 0).Real(), true);
}

void script_deploy_black_arrows(CInstance* self, CInstance* other, TypedValue*, int32_t argc, TypedValue** args) {
    ksl::Frame f(kPlain, self, other);
    f.Line(1);
    Scatter(f, ksl::Argument(argc, args, 0).Real(), false);
}

std::span<const Binding> BlackArrowBindings() {
    static const Binding bindings[] = {Script(kPattern, script_deploy_black_arrows_pattern),
                                       Script(kPlain, script_deploy_black_arrows)};
    return bindings;
}

}  // namespace game
