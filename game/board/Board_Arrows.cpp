// Single arrows on random cells of the deploy lines. The two pattern scatters lay most arrows of a
// board under the arrow neighbour rule (nothing beside in the row, no grill cell, no teleport above,
// no top metal block two rows above, no line shape of four); the two plain scatters test only the
// row neighbours and the grill cell (and, the spaced one, the teleport above). The "ext" forms keep
// every arrow after the first of a call apart from the nearest arrow by a spacing that relaxes.
#include <limits>

#include "game/board/Board_Code.h"
#include "game/board/Board_Rules.h"

namespace game {

namespace {
constinit ksl::Code kPattern{"ksl_Script_script_deploy_arrows_pattern"};
constinit ksl::Code kExtPattern{"ksl_Script_script_deploy_arrows_ext_pattern"};
constinit ksl::Code kPlain{"ksl_Script_script_deploy_arrows"};
constinit ksl::Code kPlainExt{"ksl_Script_script_deploy_arrows_ext"};

using board::Offset;
using board::PieceAt;
using ksl::G;

enum class Rule { Pattern, Plain, PlainWithTeleport };

bool Refused(ksl::Frame& f, double x, double y, Rule rule) {
    if (PieceAt(f, x, y, Offset{-1, 0}, ksl::obj_arrow) || PieceAt(f, x, y, Offset{+1, 0}, ksl::obj_arrow) ||
        PieceAt(f, x, y, Offset{0, 0}, ksl::obj_grill_cell))
        return true;
    if (rule == Rule::Plain) return false;
    if (PieceAt(f, x, y, Offset{0, -1}, ksl::obj_teleport)) return true;
    if (rule == Rule::PlainWithTeleport) return false;
    return PieceAt(f, x, y, Offset{0, -2}, ksl::obj_top_metal_block) || board::CompletesLineShape(f, x, y);
}

// The spacing of the "ext" forms: 400 pixels, 25 less after every 500 failures, never below 0.
struct Spacing {
    double distance = 400, failures = 0;
    void Fail() {
        if (++failures < 500) return;
        failures = 0;
        if (distance > 0) distance -= 25;
    }
};

double NearestArrowDistance(ksl::Frame& f, double x, double y) {
    CInstance* nearest = ksl::InstanceById(ksl::InstanceNearest(f, x, y, ksl::obj_arrow));
    if (nearest == nullptr) return std::numeric_limits<double>::infinity();
    return ksl::PointDistance(f, x, y, ksl::X(nearest), ksl::Y(nearest));
}

void Scatter(ksl::Frame& f, double count, Rule rule, bool spaced) {
    double placed = 0;
    Spacing spacing;
    int32_t refused = 0;
    while (placed < count) {
        const board::Cell c =
            board::DrawDeployCell(f, board::Global(f, G::deploy_columns), board::Global(f, G::deploy_lines));
        if (!ksl::PositionEmpty(f, c.x, c.y) || Refused(f, c.x, c.y, rule)) {
            if (++refused >= board::kRefusedTriesLimit) return;
            continue;
        }
        refused = 0;
        if (!spaced || placed == 0) {
            ksl::Create(c.x, c.y, ksl::obj_arrow);
            ++placed;
        } else if (NearestArrowDistance(f, c.x, c.y) > spacing.distance) {
            ksl::Create(c.x, c.y, ksl::obj_arrow);
            ++placed;
            spacing.failures = 0;
        } else {
            spacing.Fail();
        }
    }
}

}  // namespace

void script_deploy_arrows_pattern(CInstance* self, CInstance* other, TypedValue*, int32_t argc, TypedValue** args) {
    ksl::Frame f(kPattern, self, other);
    f.Line(1);
    Scatter(f, ksl::Argument(argc, args, 0).Real(), Rule::Pattern, false);
}

void script_deploy_arrows_ext_pattern(CInstance* self, CInstance* other, TypedValue*, int32_t argc,
                                      TypedValue** args) {
    ksl::Frame f(kExtPattern, self, other);
    f.Line(1);
    Scatter(f, ksl::Argument(argc, args, 0).Real(), Rule::Pattern, true);
}

void script_deploy_arrows(CInstance* self, CInstance* other, TypedValue*, int32_t argc, TypedValue** args) {
    ksl::Frame f(kPlain, self, other);
    f.Line(1);
    Scatter(f, ksl::Argument(argc, args, 0).Real(), Rule::Plain, false);
}

void script_deploy_arrows_ext(CInstance* self, CInstance* other, TypedValue*, int32_t argc, TypedValue** args) {
    ksl::Frame f(kPlainExt, self, other);
    f.Line(1);
    Scatter(f, ksl::Argument(argc, args, 0).Real(), Rule::PlainWithTeleport, true);
}

std::span<const Binding> ArrowScatterBindings() {
    static const Binding bindings[] = {
        Script(kPattern, script_deploy_arrows_pattern), Script(kExtPattern, script_deploy_arrows_ext_pattern),
        Script(kPlain, script_deploy_arrows), Script(kPlainExt, script_deploy_arrows_ext)};
    return bindings;
}

}  // namespace game
