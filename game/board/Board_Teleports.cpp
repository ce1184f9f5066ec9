// Teleports, laid once per match: never beside or above another teleport, never above a piece,
// at most one to a column (the "ext" form), and apart by a spacing that relaxes without a floor.
#include "game/board/Board_Code.h"
#include "game/board/Board_Rules.h"

namespace game {

namespace {
constinit ksl::Code kTeleportExt{"ksl_Script_script_deploy_teleport_ext"};
constinit ksl::Code kTeleport{"ksl_Script_script_deploy_teleport"};

using board::Offset;
using board::PieceAt;

void Scatter(ksl::Frame& f, double count, bool onePerColumn) {
    double placed = 0, spacing = 400, failures = 0;
    int32_t refused = 0;
    while (placed < count) {
        // 30 columns by 14 lines make 420 cells, whose corners run from (224, 224) to (1848, 952).
        const double column = ksl::IRandom(29), line = ksl::IRandom(13);
        const double x = 224 + 56 * column, y = 224 + 56 * line;
        // The cell below must be empty of everything, which also rules out a teleport there; above
        // and beside, only teleports matter.
        const bool cellRefused = !ksl::PositionEmpty(f, x, y) || PieceAt(f, x, y, Offset{0, 0}, ksl::obj_grill_cell) ||
                                 !ksl::PositionEmpty(f, x, y + 56) ||
                                 PieceAt(f, x, y, Offset{0, -1}, ksl::obj_teleport) ||
                                 PieceAt(f, x, y, Offset{-1, 0}, ksl::obj_teleport) ||
                                 PieceAt(f, x, y, Offset{+1, 0}, ksl::obj_teleport);
        // The column script is asked last, only for a cell that passed and once a teleport has
        // been placed.
        const bool columnTaken = !cellRefused && placed != 0 && onePerColumn &&
                                 f.Call(script_check_column_for_object, {column, ksl::obj_teleport}).Real() != 0;
        if (cellRefused || columnTaken) {
            if (++refused >= board::kRefusedTriesLimit) return;
            continue;
        }
        // Only refusals in a row count, so draws that are merely too near never use up this limit;
        // the spacing ladder deals with them.
        refused = 0;
        if (placed == 0) {
            ksl::Create(x, y, ksl::obj_teleport);
            ++placed;
            continue;
        }
        CInstance* nearest = ksl::InstanceById(ksl::InstanceNearest(f, x, y, ksl::obj_teleport));
        // Each 1000 too-near draws take 50 off the spacing: 400 becomes 350. Teleports laid here
        // are never closer than a diagonal step, about 79, so a spacing of 50, reached after 7000
        // such draws, accepts any cell that passed the tests.
        if (nearest == nullptr || ksl::PointDistance(f, x, y, ksl::X(nearest), ksl::Y(nearest)) > spacing) {
            ksl::Create(x, y, ksl::obj_teleport);
            ++placed;
            failures = 0;
        } else if (++failures >= 1000) {
            // No floor: below 0 every distance passes, so the ladder stops failing there.
            spacing -= 50;
            failures = 0;
        }
    }
}

}  // namespace

void script_deploy_teleport_ext(CInstance* self, CInstance* other, TypedValue*, int32_t argc, TypedValue** args) {
    ksl::Frame f(kTeleportExt, self, other);
    f.Line(1);
    Scatter(f, ksl::Argument(argc, args, 0).Real(), true);
}

// Without the column rule two teleports may share a column, as long as they pass the cell tests
// and the spacing.
void script_deploy_teleport(CInstance* self, CInstance* other, TypedValue*, int32_t argc, TypedValue** args) {
    ksl::Frame f(kTeleport, self, other);
    f.Line(1);
    Scatter(f, ksl::Argument(argc, args, 0).Real(), false);
}

std::span<const Binding> TeleportBindings() {
    static const Binding bindings[] = {Script(kTeleportExt, script_deploy_teleport_ext),
                                       Script(kTeleport, script_deploy_teleport)};
    return bindings;
}

}  // namespace game
