// Arrow figures: small fixed groups of arrows dealt on the first board before the arrow patterns,
// three arrows in one of four diagonal shapes or two on a diagonal. One loop serves the three
// scripts: draw an anchor and a shape, test the figure's cells, keep the anchor apart from every
// arrow on the board, and relax that spacing when placement gets hard.
#include <limits>

#include "game/board/Board_Code.h"
#include "game/board/Board_Rules.h"

namespace game {

namespace {
constinit ksl::Code kFigure{"ksl_Script_script_deploy_arrows_figure"};
constinit ksl::Code kSmall{"ksl_Script_script_deploy_arrows_figure_small"};
constinit ksl::Code kSmallAtBottom{"ksl_Script_script_deploy_arrows_figure_small_at_bottom"};

using board::Global;
using board::Offset;
using ksl::G;

// The arrows of a figure after its anchor, and the cells its test looks at beyond its arrows.
struct Shape {
    Offset arrows[2];
    int32_t arrowCount;  // after the anchor
    Offset extra;
    bool hasExtra;
};
constexpr Shape kThreeArrowShapes[4] = {
    {{{-1, +1}, {+1, +1}}, 2, {}, false},  // one diagonally below on each side
    {{{-1, -1}, {+1, -1}}, 2, {}, false},  // one diagonally above on each side
    {{{-1, -1}, {+1, +1}}, 2, {}, false},  // a falling diagonal of three
    {{{-1, +1}, {+1, -1}}, 2, {}, false},  // a rising diagonal of three
};
constexpr Shape kTwoArrowShapes[2] = {
    {{{+1, -1}}, 1, {+1, -3}, true},
    {{{+1, +1}}, 1, {+1, -1}, true},
};

enum class Kind { Three, Small, SmallAtBottom };

struct Anchor {
    double x, y;
    const Shape* shape;
};

Anchor DrawAnchor(ksl::Frame& f, Kind kind) {
    const double columns = Global(f, G::deploy_columns), lines = Global(f, G::deploy_lines);
    double column, line;
    const Shape* shape;
    if (kind == Kind::Three) {
        column = 1 + ksl::IRandom(columns - 2);
        line = 1 + ksl::IRandom(lines - 2);
        shape = &kThreeArrowShapes[static_cast<int32_t>(ksl::IRandom(3))];
    } else {
        column = ksl::IRandom(columns - 1);
        line = kind == Kind::Small ? 1 + ksl::IRandom(lines - 2) : (lines - 4) + ksl::IRandom(3);
        shape = &kTwoArrowShapes[ksl::Choose({0, 1}).Real() > 0.5 ? 1 : 0];
    }
    const double step = kind == Kind::SmallAtBottom ? Global(f, G::ball_tile_size) : board::kCell;
    return {Global(f, G::tiles_start_x) + column * step, Global(f, G::deploy_start_y) + line * step, shape};
}

bool CellTakesArrow(ksl::Frame& f, double x, double y) {
    return f.Call(script_check_if_cell_empty, {x, y}).Real() == 1;
}

// Every tested cell is asked (their answers are added up); the figure stands only if all say yes.
bool FigureFits(ksl::Frame& f, const Anchor& a, bool testExtra) {
    int32_t tested = 1, fit = CellTakesArrow(f, a.x, a.y) ? 1 : 0;
    for (int32_t k = 0; k < a.shape->arrowCount; ++k, ++tested)
        fit += CellTakesArrow(f, a.x + board::kCell * a.shape->arrows[k].dc, a.y + board::kCell * a.shape->arrows[k].dr);
    if (testExtra && a.shape->hasExtra) {
        ++tested;
        fit += CellTakesArrow(f, a.x + board::kCell * a.shape->extra.dc, a.y + board::kCell * a.shape->extra.dr);
    }
    return fit == tested;
}

void PlaceFigure(const Anchor& a) {
    ksl::Create(a.x, a.y, ksl::obj_arrow);
    for (int32_t k = 0; k < a.shape->arrowCount; ++k)
        ksl::Create(a.x + board::kCell * a.shape->arrows[k].dc, a.y + board::kCell * a.shape->arrows[k].dr,
                    ksl::obj_arrow);
}

// The distance from a point to the nearest arrow (far when there is none).
double NearestArrowDistance(ksl::Frame& f, double x, double y) {
    CInstance* nearest = ksl::InstanceById(ksl::InstanceNearest(f, x, y, ksl::obj_arrow));
    if (nearest == nullptr) return std::numeric_limits<double>::infinity();
    return ksl::PointDistance(f, x, y, ksl::X(nearest), ksl::Y(nearest));
}

void DeployFigures(ksl::Frame& f, double count, Kind kind) {
    const double rejectionLimit = kind == Kind::Three ? 500 : 400;
    const double step = kind == Kind::Three ? 25 : 20;
    double placed = 0, spacing = 400, rejections = 0;
    int32_t refused = 0;
    while (placed < count) {
        const Anchor anchor = DrawAnchor(f, kind);
        if (!FigureFits(f, anchor, kind == Kind::Small)) {
            if (++refused >= board::kRefusedTriesLimit) return;
            continue;
        }
        refused = 0;
        if (placed == 0) {
            PlaceFigure(anchor);
            ++placed;
        } else if (NearestArrowDistance(f, anchor.x, anchor.y) > spacing) {
            PlaceFigure(anchor);
            ++placed;
            rejections = 0;
        } else if (++rejections >= rejectionLimit) {
            rejections = 0;
            if (spacing > 0) spacing -= step;
            else placed = count;  // the spacing is spent: the call ends with what stands
        }
    }
}

}  // namespace

void script_deploy_arrows_figure(CInstance* self, CInstance* other, TypedValue*, int32_t argc, TypedValue** args) {
    ksl::Frame f(kFigure, self, other);
    f.Line(1);
    DeployFigures(f, ksl::Argument(argc, args, 0).Real(), Kind::Three);
}

void script_deploy_arrows_figure_small(CInstance* self, CInstance* other, TypedValue*, int32_t argc,
                                       TypedValue** args) {
    ksl::Frame f(kSmall, self, other);
    f.Line(1);
    DeployFigures(f, ksl::Argument(argc, args, 0).Real(), Kind::Small);
}

void script_deploy_arrows_figure_small_at_bottom(CInstance* self, CInstance* other, TypedValue*, int32_t argc,
                                                 TypedValue** args) {
    ksl::Frame f(kSmallAtBottom, self, other);
    f.Line(1);
    DeployFigures(f, ksl::Argument(argc, args, 0).Real(), Kind::SmallAtBottom);
}

std::span<const Binding> ArrowFigureBindings() {
    static const Binding bindings[] = {Script(kFigure, script_deploy_arrows_figure),
                                       Script(kSmall, script_deploy_arrows_figure_small),
                                       Script(kSmallAtBottom, script_deploy_arrows_figure_small_at_bottom)};
    return bindings;
}

}  // namespace game
