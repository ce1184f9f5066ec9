// Row 0: each side's ball creators, every cell in a FULL game and every other cell in a HALF game,
// whose free cells take top metal blocks; between rounds of a HALF game the halves change places.
#include "game/Game_Values.h"
#include "game/board/Board_Code.h"
#include "game/board/Board_Rules.h"

namespace game {

namespace {
constinit ksl::Code kCreators{"ksl_Script_script_deploy_ball_creators"};
constinit ksl::Code kTopBlocks{"ksl_Script_script_deploy_half_game_top_blocks"};
constinit ksl::Code kChangeHalves{"ksl_Script_script_change_half_game_creator_positions"};

using board::Global;
using ksl::G;
using ksl::I;

// A creator of each colour at (x, y), both numbered after both exist (neither Create sees it).
void CreatorPair(double x, double y, double number) {
    CInstance* blue = ksl::Create(x, y, ksl::obj_ball_creator_blue);
    CInstance* red = ksl::Create(x, y, ksl::obj_ball_creator_red);
    for (CInstance* creator : {blue, red})
        if (creator != nullptr) ksl::Set(ksl::Var(creator, I::creator_num), number);
}
}  // namespace

void script_deploy_ball_creators(CInstance* self, CInstance* other, TypedValue*, int32_t, TypedValue**) {
    ksl::Frame f(kCreators, self, other);
    f.Line(1);
    const TypedValue& mode = f.Global(G::game_balls_mode);
    const double startX = Global(f, G::ball_start_x), y = Global(f, G::ball_start_y);
    const double tile = Global(f, G::ball_tile_size);
    if (Holds(mode, BallsMode::Full)) {
        f.Line(2);
        for (double i = 0; i < Global(f, G::ball_quantity); ++i) CreatorPair(startX + i * tile, y, i);
    } else if (Holds(mode, BallsMode::Half)) {
        f.Line(3);
        const double start = ksl::Equal(f.Global(G::half_balls_order), 0) ? startX : startX + tile;
        for (double i = 0; i < Global(f, G::ball_quantity_half); ++i) CreatorPair(start + i * tile * 2, y, i);
    }
}

void script_deploy_half_game_top_blocks(CInstance* self, CInstance* other, TypedValue*, int32_t, TypedValue**) {
    ksl::Frame f(kTopBlocks, self, other);
    f.Line(1);
    const double tile = Global(f, G::ball_tile_size);
    const double start = ksl::Equal(f.Global(G::half_balls_order), 0) ? 224 + tile : 224;
    f.Line(2);
    for (double i = 0; i < Global(f, G::ball_quantity_half); ++i)
        ksl::Create(start + i * tile * 2, 112, ksl::obj_top_metal_block);
}

void script_change_half_game_creator_positions(CInstance* self, CInstance* other, TypedValue*, int32_t,
                                               TypedValue**) {
    ksl::Frame f(kChangeHalves, self, other);
    f.Line(1);
    TypedValue& order = f.Global(G::half_balls_order);
    ksl::Set(order, ksl::Real(order) + 1);
    f.Line(2);
    if (ksl::Equal(order, 2)) ksl::Set(order, 0);
}

std::span<const Binding> TopRowBindings() {
    static const Binding bindings[] = {Script(kCreators, script_deploy_ball_creators),
                                       Script(kTopBlocks, script_deploy_half_game_top_blocks),
                                       Script(kChangeHalves, script_change_half_game_creator_positions)};
    return bindings;
}

}  // namespace game
