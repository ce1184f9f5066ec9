// obj_block: a stone block, one of six looks drawn at random. It ends the fall of an ordinary
// ball; a powered ball, or the match clearing the board, breaks it (Alarm 0) into a burst of
// stone particles, with a screen shake unless one is already running.
#include "game/board/Board_Code.h"
#include "game/board_pieces/Pieces_Bindings.h"
#include "game/board_pieces/Pieces_Common.h"
#include "world/Function_Instance.h"
#include "game/ksl/Ksl_Assets.h"
#include "game/ksl/Ksl_World.h"

namespace game {

namespace {
constinit ksl::Code kCreate{"ksl_Object_obj_block_Create_0"};
constinit ksl::Code kDestroy{"ksl_Object_obj_block_Destroy_0"};
constinit ksl::Code kAlarm0{"ksl_Object_obj_block_Alarm_0"};
constinit ksl::Code kDraw{"ksl_Object_obj_block_Draw_0"};

using ksl::Fn;
using ksl::I;
using ksl::V;

void Create(CInstance* self, CInstance* other) {
    ksl::Frame f(kCreate, self, other);
    f.Line(1);
    f.Set(V::sprite_index, ksl::Choose({ksl::spr_block, ksl::spr_block2, ksl::spr_block3, ksl::spr_block4,
                                        ksl::spr_block5, ksl::spr_block6}));
    f.Line(2);
    ksl::Set(f.Self(I::var_shadow_sprite), f.Call(script_define_shadow_tile_sprite));
    f.Line(3);
    ksl::Set(f.Self(I::color_mode), "stone_block");
}

void Alarm0(CInstance* self, CInstance* other) {
    ksl::Frame f(kAlarm0, self, other);
    f.Line(1);
    if (InstanceExistsDirect(f.self, f.other, ksl::obj_shake) == 0)
        ksl::Create(f.Get(V::x).Real(), f.Get(V::y).Real(), ksl::obj_shake);
    f.Line(2);
    ksl::Destroy(f.self);
}

void Destroy(CInstance* self, CInstance* other) {
    ksl::Frame f(kDestroy, self, other);
    f.Line(1);
    if (CInstance* burst = ksl::Create(f.Get(V::x).Real() + 28, f.Get(V::y).Real() + 28, ksl::obj_particle_explode)) {
        ksl::Set(ksl::Var(burst, I::color_mode), f.Self(I::color_mode));
        ksl::Set(ksl::Var(burst, I::part_shape), ksl::spr_pt_shape_disk);
        ksl::Set(ksl::Var(burst, I::part_quantity), 45);
    }
    f.Line(2);
    pieces::StandardTileDestroy(self, other);  // the inherited Destroy
}

void Draw(CInstance* self, CInstance* other) {
    ksl::Frame f(kDraw, self, other);
    f.Line(1);
    f.Call(Fn::draw_sprite, {f.Get(V::sprite_index), f.Get(V::image_index), f.Get(V::x), f.Get(V::y)});
}

}  // namespace

std::span<const Binding> StoneBlockBindings() {
    static const Binding bindings[] = {Handler(kCreate, Create), Handler(kDestroy, Destroy), Handler(kAlarm0, Alarm0),
                                       Handler(kDraw, Draw)};
    return bindings;
}

}  // namespace game
