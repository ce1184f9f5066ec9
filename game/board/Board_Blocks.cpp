// Stone blocks scattered over the deploy area (kept off grill cells, off the cells right below
// teleports and apart from each other by a relaxing spacing), power bonuses on free grill cells, and
// two scripts that do nothing.
#include <limits>

#include "game/board/Board_Code.h"
#include "game/board/Board_Rules.h"

namespace game {

namespace {
// Each script's Frame and its row in BlockBindings share one of these; constinit sets them up
// before any dynamic initialisation runs.
constinit ksl::Code kBlocksExt{"ksl_Script_script_deploy_gray_blocks_ext"};
constinit ksl::Code kBlocks{"ksl_Script_script_deploy_gray_blocks"};
constinit ksl::Code kPowerOnCells{"ksl_Script_script_deploy_power_on_cells"};

using board::Global;
using board::Offset;
using board::PieceAt;
using ksl::G;

board::Cell DrawCell(ksl::Frame& f) {
    return board::DrawDeployCell(f, Global(f, G::deploy_columns), Global(f, G::deploy_lines));
}
}  // namespace

// Tries random cells until count blocks stand. Unfit cells and fit cells too near another block
// are counted separately: the first count can end the call, the second only shrinks the spacing.
void script_deploy_gray_blocks_ext(CInstance* self, CInstance* other, TypedValue*, int32_t argc, TypedValue** args) {
    ksl::Frame f(kBlocksExt, self, other);
    f.Line(1);
    const double count = ksl::Argument(argc, args, 0).Real();
    double placed = 0, spacing = 200, failures = 0;
    int32_t refused = 0;
    while (placed < count) {
        const board::Cell c = DrawCell(f);
        if (!ksl::PositionEmpty(f, c.x, c.y) || PieceAt(f, c.x, c.y, Offset{0, -1}, ksl::obj_teleport) ||
            PieceAt(f, c.x, c.y, Offset{0, 0}, ksl::obj_grill_cell)) {
            // Counts unfit cells in a row, since a fit one resets it. At the limit the call ends
            // with fewer blocks than asked, so a crowded board cannot hold the loop forever.
            if (++refused >= board::kRefusedTriesLimit) return;
            continue;
        }
        refused = 0;
        // The first block of a call skips the spacing test, even when blocks from an earlier call
        // already stand.
        if (placed == 0) {
            ksl::Create(c.x, c.y, ksl::obj_block);
            ++placed;
            continue;
        }
        CInstance* nearest = ksl::InstanceById(ksl::InstanceNearest(f, c.x, c.y, ksl::obj_block));
        // With no block found the distance is infinite and passes at any spacing.
        const double distance = nearest == nullptr ? std::numeric_limits<double>::infinity()
                                                   : ksl::PointDistance(f, c.x, c.y, ksl::X(nearest), ksl::Y(nearest));
        if (distance > spacing) {
            ksl::Create(c.x, c.y, ksl::obj_block);
            ++placed;
            failures = 0;
        } else if (++failures >= 500) {
            // 500 failures since the last block or cut take 25 pixels off: 200 becomes 175, and
            // eight cuts reach 0. Placing a block clears the failures but does not restore the
            // spacing.
            spacing = spacing > 0 ? spacing - 25 : 0;
            failures = 0;
        }
    }
}

// The plain form keeps no spacing and does not test for grill cells; it ends early only after a
// full run of refused tries.
void script_deploy_gray_blocks(CInstance* self, CInstance* other, TypedValue*, int32_t argc, TypedValue** args) {
    ksl::Frame f(kBlocks, self, other);
    f.Line(1);
    const double count = ksl::Argument(argc, args, 0).Real();
    double placed = 0;
    int32_t refused = 0;
    while (placed < count) {
        const board::Cell c = DrawCell(f);
        if (ksl::PositionEmpty(f, c.x, c.y) &&
            !ksl::PlaceMeeting(f, c.x, c.y - Global(f, G::ball_tile_size), ksl::obj_teleport)) {
            ksl::Create(c.x, c.y, ksl::obj_block);
            ++placed;
            refused = 0;
        } else if (++refused >= board::kRefusedTriesLimit) {
            return;
        }
    }
}

void script_deploy_power_on_cells(CInstance* self, CInstance* other, TypedValue*, int32_t, TypedValue**) {
    ksl::Frame f(kPowerOnCells, self, other);
    f.Line(1);
    // Inside the body f.self is the grill cell being visited, so position and overlap tests are
    // that cell's own. Cells already meeting either kind of bonus are skipped.
    ksl::With(f, ksl::obj_grill_cell, [&] {
        const double x = ksl::X(f.self), y = ksl::Y(f.self);
        if (!ksl::PlaceMeeting(f, x, y, ksl::obj_powerbonus) && !ksl::PlaceMeeting(f, x, y, ksl::obj_bonus))
            ksl::Create(x, y, ksl::obj_powerbonus);
    });
}

// Empty scripts: they leave the caller's result as it was.
constinit ksl::Code kRemoveGrayBlocks{"ksl_Script_script_remove_gray_blocks"};
constinit ksl::Code kConvertBallsToBonuses{"ksl_Script_script_convert_balls_to_bonuses"};

void script_remove_gray_blocks(CInstance*, CInstance*, TypedValue*, int32_t, TypedValue**) {}
void script_convert_balls_to_bonuses(CInstance*, CInstance*, TypedValue*, int32_t, TypedValue**) {}

// The array is static because the span only points at it.
std::span<const Binding> BlockBindings() {
    static const Binding bindings[] = {
        Script(kBlocksExt, script_deploy_gray_blocks_ext), Script(kBlocks, script_deploy_gray_blocks),
        Script(kPowerOnCells, script_deploy_power_on_cells),
        Script(kRemoveGrayBlocks, script_remove_gray_blocks),
        Script(kConvertBallsToBonuses, script_convert_balls_to_bonuses)};
    return bindings;
}

}  // namespace game
