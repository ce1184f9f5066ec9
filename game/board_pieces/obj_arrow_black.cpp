// obj_arrow_black: a black arrow. Its Create draws a direction and shows the arrow one step later,
// so that a direction written right after creation is the one drawn. It never reverses: the ball
// that steps off it lights it and sets it to explode (Alarm 0), leaving its remains painted into
// the background picture (obj_arrow_black_remains).
#include "game/board/Board_Code.h"
#include "game/board_pieces/Pieces_Bindings.h"
#include "game/board_pieces/Pieces_Common.h"
#include "game/ksl/Ksl_Assets.h"
#include "game/ksl/Ksl_World.h"

namespace game {

namespace {
constinit ksl::Code kCreate{"ksl_Object_obj_arrow_black_Create_0"};
constinit ksl::Code kDestroy{"ksl_Object_obj_arrow_black_Destroy_0"};
constinit ksl::Code kAlarm0{"ksl_Object_obj_arrow_black_Alarm_0"};
constinit ksl::Code kAlarm1{"ksl_Object_obj_arrow_black_Alarm_1"};
constinit ksl::Code kStep{"ksl_Object_obj_arrow_black_Step_0"};
constinit ksl::Code kDraw{"ksl_Object_obj_arrow_black_Draw_0"};
constinit ksl::Code kRemainsCreate{"ksl_Object_obj_arrow_black_remains_Create_0"};

using ksl::Fn;
using ksl::G;
using ksl::I;
using ksl::V;

void Create(CInstance* self, CInstance* other) {
    ksl::Frame f(kCreate, self, other);
    f.Line(1);
    ksl::Set(f.Self(I::var_shadow_sprite), f.Call(script_define_shadow_tile_sprite));
    f.Line(2);
    ksl::Set(f.Self(I::arrow_direction), ksl::IRandom(1));
    f.Line(3);
    ksl::Set(f.Self(I::destroy_shake), 0);
    ksl::Set(f.Self(I::explode_sound), 1);
    ksl::Set(f.Self(I::arrow_box_lighten), 0);
    ksl::Set(f.Self(I::arrow_box_lighten_alpha), 0);
    ksl::Set(f.Self(I::arrow_alpha), 0);
    f.Line(4);
    const TypedValue& direction = f.Self(I::arrow_direction);
    if (ksl::Equal(direction, 0) || ksl::Equal(direction, 1)) {
        const double angle = ksl::Equal(direction, 0) ? 0 : 180;
        ksl::Set(f.Self(I::arrow_angle), angle);
        ksl::Set(f.Self(I::arrow_target_angle), angle);
    }
    f.Line(5);
    f.Set(V::alarm, 1, 1);
}

// One step after creation: the sign shows the direction it has by now.
void Alarm1(CInstance* self, CInstance* other) {
    ksl::Frame f(kAlarm1, self, other);
    f.Line(1);
    const TypedValue& direction = f.Self(I::arrow_direction);
    if (ksl::Equal(direction, 0) || ksl::Equal(direction, 1)) {
        const double angle = ksl::Equal(direction, 0) ? 0 : 180;
        ksl::Set(f.Self(I::arrow_angle), angle);
        ksl::Set(f.Self(I::arrow_target_angle), angle);
    }
    f.Line(2);
    ksl::Set(f.Self(I::arrow_alpha), 1);
}

// The halo's steps are fixed per step; nothing puts a lit black arrow out before it explodes.
void Step(CInstance* self, CInstance* other) {
    ksl::Frame f(kStep, self, other);
    f.Line(1);
    TypedValue& light = f.Self(I::arrow_box_lighten_alpha);
    if (ksl::Equal(f.Self(I::arrow_box_lighten), 1)) {
        if (ksl::Less(light, 1)) ksl::Set(light, ksl::Real(light) + 0.5);
    } else if (ksl::Greater(light, 0)) {
        ksl::Set(light, ksl::Real(light) - 0.1);
    }
}

void Alarm0(CInstance* self, CInstance* other) {
    ksl::Frame f(kAlarm0, self, other);
    const double x = f.Get(V::x).Real(), y = f.Get(V::y).Real();
    f.Line(1);
    // Started even while an earlier one sounds: two black arrows exploding together are heard twice.
    if (ksl::Equal(f.Self(I::explode_sound), 1)) pieces::PlayEffect(f, ksl::snd_black_arrow, false);
    f.Line(2);
    if (ksl::Equal(f.Self(I::destroy_shake), 1)) ksl::Create(x, y, ksl::obj_shake);
    f.Line(3);
    if (CInstance* burst = ksl::Create(x + 28, y + 28, ksl::obj_particle_explode)) {
        ksl::Set(ksl::Var(burst, I::color_mode), "arrow_black");
        ksl::Set(ksl::Var(burst, I::part_shape), ksl::spr_pt_shape_disk);
        ksl::Set(ksl::Var(burst, I::part_quantity), 90);
        ksl::Set(ksl::Var(burst, I::part_blend), 0);  // black particles would vanish when added
    }
    f.Line(4);
    ksl::Set(f.Global(G::arrows_destroyed), ksl::Real(f.Global(G::arrows_destroyed)) + 1);
    f.Line(5);
    ksl::Destroy(f.self);
}

void Destroy(CInstance* self, CInstance* other) {
    ksl::Frame f(kDestroy, self, other);
    f.Line(1);
    ksl::Create(f.Get(V::x).Real(), f.Get(V::y).Real(), ksl::obj_arrow_black_remains);
    f.Line(2);
    pieces::StandardTileDestroy(self, other);  // the inherited Destroy
}

void Draw(CInstance* self, CInstance* other) {
    ksl::Frame f(kDraw, self, other);
    f.Line(1);
    f.Call(Fn::draw_sprite, {f.Get(V::sprite_index), f.Get(V::image_index), f.Get(V::x), f.Get(V::y)});
    f.Line(2);
    if (ksl::Greater(f.Self(I::arrow_box_lighten_alpha), 0))
        pieces::DrawLikeSelf(f, ksl::spr_arrow_black_halo, ksl::Real(f.Self(I::arrow_box_lighten_alpha)));
    f.Line(3);
    pieces::DrawSpriteExt(f, ksl::spr_arrow_black, f.Get(V::image_index).Real(), f.Get(V::x).Real() + 28,
                          f.Get(V::y).Real() + 28, f.Get(V::image_xscale).Real(), f.Get(V::image_yscale).Real(),
                          ksl::Real(f.Self(I::arrow_angle)), f.Get(V::image_blend).Real(),
                          ksl::Real(f.Self(I::arrow_alpha)));
}

// The remains are only painted into the background picture, turned and with one of two flashes.
void RemainsCreate(CInstance* self, CInstance* other) {
    ksl::Frame f(kRemainsCreate, self, other);
    f.Line(1);
    f.Set(V::image_angle, ksl::Choose({0, 90, 180, 270, 360}));
    f.Line(2);
    ksl::Set(f.Self(I::flash_sprite),
             ksl::Choose({ksl::spr_arrow_black_remains_flash, ksl::spr_arrow_black_remains_flash2}));
}

}  // namespace

std::span<const Binding> BlackArrowPieceBindings() {
    static const Binding bindings[] = {Handler(kCreate, Create),   Handler(kAlarm1, Alarm1),
                                       Handler(kStep, Step),       Handler(kAlarm0, Alarm0),
                                       Handler(kDestroy, Destroy), Handler(kDraw, Draw),
                                       Handler(kRemainsCreate, RemainsCreate)};
    return bindings;
}

}  // namespace game
