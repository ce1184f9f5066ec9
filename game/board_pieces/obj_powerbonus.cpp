// obj_powerbonus: a burning grill fire left where a powered ball broke an arrow. The ball's
// collection script takes it (charging the side's power bar) and destroys it, which puts the fire
// out with a burst and a power pop-up. It fades in over 20 steps and animates with the frame factor.
//
// obj_ghost_bonus: the computer opponent's stand-in for a bonus tile while it simulates a move.
#include <cmath>

#include "game/board_pieces/Pieces_Bindings.h"
#include "game/board_pieces/Pieces_Common.h"
#include "game/ksl/Ksl_Assets.h"

namespace game {

namespace {
constinit ksl::Code kCreate{"ksl_Object_obj_powerbonus_Create_0"};
constinit ksl::Code kDestroy{"ksl_Object_obj_powerbonus_Destroy_0"};
constinit ksl::Code kStep{"ksl_Object_obj_powerbonus_Step_0"};
constinit ksl::Code kDraw{"ksl_Object_obj_powerbonus_Draw_0"};
constinit ksl::Code kGhostCreate{"ksl_Object_obj_ghost_bonus_Create_0"};

pieces::OtherScript script_part_megapower_square_stream{"script_part_megapower_square_stream"};
pieces::OtherScript script_part_megapower_collector_config_delta{"script_part_megapower_collector_config_delta"};
pieces::OtherScript script_part_megapower_collector_burst{"script_part_megapower_collector_burst"};

using ksl::Fn;
using ksl::I;
using ksl::V;

void Create(CInstance* self, CInstance* other) {
    ksl::Frame f(kCreate, self, other);
    f.Line(1);
    // A frame of its own, so that neighbouring fires do not flicker together.
    const double frames = f.Call(Fn::sprite_get_number, {ksl::spr_grill_burning}).Real();
    f.Set(V::image_index, std::floor(f.Call(Fn::random, {frames}).Real()));
    f.Line(2);
    f.Set(V::image_speed, 0.2 * pieces::Delta());
    f.Line(3);
    f.Set(V::image_alpha, 0);
}

void Step(CInstance* self, CInstance* other) {
    ksl::Frame f(kStep, self, other);
    f.Line(1);
    f.Call(script_part_megapower_square_stream());
    f.Line(2);
    // Opaque after 20 steps; the value goes on to 8, which draws the same.
    const ksl::Value alpha = f.Get(V::image_alpha);
    if (ksl::Less(alpha.v, 8)) f.Set(V::image_alpha, alpha.Real() + 0.05);
    f.Line(3);
    f.Set(V::image_speed, 0.2 * pieces::Delta());
}

void Draw(CInstance* self, CInstance* other) {
    ksl::Frame f(kDraw, self, other);
    f.Line(1);
    pieces::DrawSpriteExt(f, ksl::spr_grill_burning, f.Get(V::image_index).Real(), f.Get(V::x).Real(),
                          f.Get(V::y).Real(), 1, 1, 0, ksl::c_white, f.Get(V::image_alpha).Real());
}

void Destroy(CInstance* self, CInstance* other) {
    ksl::Frame f(kDestroy, self, other);
    f.Line(1);
    f.Call(script_part_megapower_collector_config_delta());
    f.Call(script_part_megapower_collector_burst());
    f.Line(2);
    ksl::Create(f.Get(V::x).Real() + 28, f.Get(V::y).Real(), ksl::obj_instant_power);
}

void GhostCreate(CInstance* self, CInstance* other) {
    ksl::Frame f(kGhostCreate, self, other);
    f.Line(1);
    ksl::Set(f.Self(I::bonus_value), 0);
}

}  // namespace

std::span<const Binding> PowerBonusBindings() {
    static const Binding bindings[] = {Handler(kCreate, Create), Handler(kDestroy, Destroy), Handler(kStep, Step),
                                       Handler(kDraw, Draw), Handler(kGhostCreate, GhostCreate)};
    return bindings;
}

}  // namespace game
