// Bonus tiles on the first board, worth more the deeper their row, kept apart and never under an
// occupied cell; and the generic scatters of any object on free cells.
#include <limits>

#include "game/board/Board_Code.h"
#include "game/board/Board_Rules.h"
#include "game/match/Match_Code.h"

namespace game {

namespace {
constinit ksl::Code kBonusesExt{"ksl_Script_script_deploy_bonuses_ext"};
constinit ksl::Code kBonuses{"ksl_Script_script_deploy_bonuses"};
constinit ksl::Code kObjects{"ksl_Script_script_deploy_objects"};
constinit ksl::Code kObjectsExt{"ksl_Script_script_deploy_objects_ext"};

using board::Global;
using board::Offset;
using board::PieceAt;
using ksl::G;

board::Cell DrawCell(ksl::Frame& f) {
    return board::DrawDeployCell(f, Global(f, G::deploy_columns), Global(f, G::deploy_lines));
}

// The tile of a cell's row: 10 points in rows 2-4, 20 in 5-7, 30 in 8-10, 40 in 11-13, else 50.
int32_t TileOfRow(ksl::Frame& f, double y) {
    const double row = f.Call(script_ai_check_row, {y}).Real();
    if (row >= 2 && row <= 4) return ksl::obj_bonus_1;
    if (row >= 5 && row <= 7) return ksl::obj_bonus_2;
    if (row >= 8 && row <= 10) return ksl::obj_bonus_3;
    if (row >= 11 && row <= 13) return ksl::obj_bonus_4;
    return ksl::obj_bonus_5;
}

double NearestDistance(ksl::Frame& f, double x, double y, int32_t object) {
    CInstance* nearest = ksl::InstanceById(ksl::InstanceNearest(f, x, y, object));
    if (nearest == nullptr) return std::numeric_limits<double>::infinity();
    return ksl::PointDistance(f, x, y, ksl::X(nearest), ksl::Y(nearest));
}

// A row-2 cell below a top metal block takes a tile only with an arrow beside it.
bool BelowMetalBlockAlone(ksl::Frame& f, double x, double y) {
    if (!ksl::PlaceMeeting(f, x, y - 112, ksl::obj_top_metal_block)) return false;
    return !PieceAt(f, x, y, Offset{-1, 0}, ksl::obj_arrow) && !PieceAt(f, x, y, Offset{+1, 0}, ksl::obj_arrow);
}

// The spaced scatter of bonus tiles (object < 0) or of one object: the first without a spacing
// test, each later one farther than the spacing from the nearest of its kind.
void SpacedScatter(ksl::Frame& f, double count, int32_t object, double spacing, bool bonusRules) {
    const int32_t kind = object < 0 ? ksl::obj_bonus : object;
    double placed = 0, failures = 0;
    int32_t refused = 0;
    while (placed < count) {
        const board::Cell c = DrawCell(f);
        const bool cellRefused = !ksl::PositionEmpty(f, c.x, c.y) || (bonusRules && BelowMetalBlockAlone(f, c.x, c.y)) ||
                                 PieceAt(f, c.x, c.y, Offset{0, 0}, ksl::obj_grill_cell) ||
                                 (bonusRules && !ksl::PositionEmpty(f, c.x, c.y - 56));
        if (cellRefused) {
            if (++refused >= board::kRefusedTriesLimit) return;
            continue;
        }
        refused = 0;
        const int32_t made = object < 0 ? TileOfRow(f, c.y) : object;
        if (placed == 0) {
            ksl::Create(c.x, c.y, made);
            ++placed;
        } else if (NearestDistance(f, c.x, c.y, kind) > spacing) {
            ksl::Create(c.x, c.y, made);
            ++placed;
            failures = 0;
        } else if (++failures >= 500) {
            spacing = spacing > 0 ? spacing - 25 : 0;
            failures = 0;
        }
    }
}

// The unspaced scatter: a tile of its row (object < 0) or the object on every try whose corner is
// free (and, with the grill test, that is no grill cell).
void PlainScatter(ksl::Frame& f, double count, int32_t object, bool grillTest) {
    double placed = 0;
    int32_t refused = 0;
    while (placed < count) {
        const board::Cell c = DrawCell(f);
        if (ksl::PositionEmpty(f, c.x, c.y) && !(grillTest && PieceAt(f, c.x, c.y, Offset{0, 0}, ksl::obj_grill_cell))) {
            ksl::Create(c.x, c.y, object < 0 ? TileOfRow(f, c.y) : object);
            ++placed;
            refused = 0;
        } else if (++refused >= board::kRefusedTriesLimit) {
            return;
        }
    }
}

}  // namespace

void script_deploy_bonuses_ext(CInstance* self, CInstance* other, TypedValue*, int32_t argc, TypedValue** args) {
    ksl::Frame f(kBonusesExt, self, other);
    f.Line(1);
    SpacedScatter(f, ksl::Argument(argc, args, 0).Real(), -1, 300, true);
}

void script_deploy_bonuses(CInstance* self, CInstance* other, TypedValue*, int32_t argc, TypedValue** args) {
    ksl::Frame f(kBonuses, self, other);
    f.Line(1);
    PlainScatter(f, ksl::Argument(argc, args, 0).Real(), -1, true);
}

void script_deploy_objects(CInstance* self, CInstance* other, TypedValue*, int32_t argc, TypedValue** args) {
    ksl::Frame f(kObjects, self, other);
    f.Line(1);
    const int32_t object = static_cast<int32_t>(ksl::Argument(argc, args, 0).Real());
    if (object < 0) return;  // no object: nothing to place
    PlainScatter(f, ksl::Argument(argc, args, 1).Real(), object, false);
}

void script_deploy_objects_ext(CInstance* self, CInstance* other, TypedValue*, int32_t argc, TypedValue** args) {
    ksl::Frame f(kObjectsExt, self, other);
    f.Line(1);
    const int32_t object = static_cast<int32_t>(ksl::Argument(argc, args, 0).Real());
    if (object < 0) return;
    SpacedScatter(f, ksl::Argument(argc, args, 1).Real(), object, 200, false);
}

std::span<const Binding> BonusBindings() {
    static const Binding bindings[] = {
        Script(kBonusesExt, script_deploy_bonuses_ext), Script(kBonuses, script_deploy_bonuses),
        Script(kObjects, script_deploy_objects), Script(kObjectsExt, script_deploy_objects_ext)};
    return bindings;
}

}  // namespace game
