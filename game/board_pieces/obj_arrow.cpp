// obj_arrow: a plain arrow on the board. Its Create counts it into total_arrows (the match sizes
// the arrow patterns from it) and draws its direction. A ball that stepped off it lights it and,
// a sixth of a second later, makes it reverse (Alarm 0); the light holds two seconds (Alarm 2). A
// powered ball makes it explode (Alarm 3). The Step fades the pink colour and the light, takes a
// turn request and turns the sign 10 degrees a step towards its new angle.
#include "game/board/Board_Code.h"
#include "game/board_pieces/Pieces_Bindings.h"
#include "game/board_pieces/Pieces_Common.h"
#include "game/ksl/Ksl_Assets.h"
#include "game/ksl/Ksl_World.h"

namespace game {

namespace {
constinit ksl::Code kCreate{"ksl_Object_obj_arrow_Create_0"};
constinit ksl::Code kDestroy{"ksl_Object_obj_arrow_Destroy_0"};
constinit ksl::Code kAlarm0{"ksl_Object_obj_arrow_Alarm_0"};
constinit ksl::Code kAlarm2{"ksl_Object_obj_arrow_Alarm_2"};
constinit ksl::Code kAlarm3{"ksl_Object_obj_arrow_Alarm_3"};
constinit ksl::Code kStep{"ksl_Object_obj_arrow_Step_0"};
constinit ksl::Code kDraw{"ksl_Object_obj_arrow_Draw_0"};

using ksl::Fn;
using ksl::G;
using ksl::I;
using ksl::V;

void Create(CInstance* self, CInstance* other) {
    ksl::Frame f(kCreate, self, other);
    f.Line(1);
    ksl::Set(f.Self(I::var_shadow_sprite), f.Call(script_define_shadow_tile_sprite));
    f.Line(2);
    ksl::Set(f.Self(I::var_arrow_box_active_sprite), ksl::spr_arrow_box_active);
    ksl::Set(f.Self(I::var_arrow_box_halo_sprite), ksl::spr_arrow_active_halo);
    f.Line(3);
    // Destroy takes this one off again, so the total follows the arrows on the board.
    ksl::Set(f.Global(G::total_arrows), ksl::Real(f.Global(G::total_arrows)) + 1);
    f.Line(4);
    ksl::Set(f.Self(I::arrow_direction), ksl::IRandom(1));
    f.Line(5);
    ksl::Set(f.Self(I::color_mode), "arrow_blue");
    ksl::Set(f.Self(I::color_mode2), "arrow_pink");
    f.Line(6);
    const TypedValue& direction = f.Self(I::arrow_direction);
    if (ksl::Equal(direction, 0) || ksl::Equal(direction, 1)) {
        // Direction 0 is angle 0 and direction 1 is 180. Angle and target start equal, so a new
        // arrow stands still instead of turning into place.
        const double angle = ksl::Equal(direction, 0) ? 0 : 180;
        ksl::Set(f.Self(I::arrow_angle), angle);
        ksl::Set(f.Self(I::arrow_target_angle), angle);
    }
    f.Line(7);
    // Step and Draw read from these on their first run, so they need a value here; arrow_variable
    // 0 means not pink.
    for (I variable : {I::arrow_change_state, I::arrow_variable, I::arrow_variable_alpha, I::arrow_variable_chance,
                       I::arrow_box_lighten, I::arrow_box_lighten_alpha, I::arrow_box_lighten_complete})
        ksl::Set(f.Self(variable), 0);
}

void Destroy(CInstance* self, CInstance* other) {
    ksl::Frame f(kDestroy, self, other);
    f.Line(1);
    ksl::Set(f.Global(G::total_arrows), ksl::Real(f.Global(G::total_arrows)) - 1);
    f.Line(2);
    pieces::StandardTileDestroy(self, other);  // the inherited Destroy
}

void Alarm0(CInstance* self, CInstance* other) {
    ksl::Frame f(kAlarm0, self, other);
    f.Line(1);
    // Only asks for the turn: Step flips the direction and clears the flag.
    ksl::Set(f.Self(I::arrow_change_state), 1);
    f.Line(2);
    // Arrows reversing together give one sound, as it does not start again while it still plays.
    pieces::PlayEffect(f, ksl::snd_arrow, true);
}

void Alarm2(CInstance* self, CInstance* other) {
    ksl::Frame f(kAlarm2, self, other);
    f.Line(1);
    // Step sees the 0, fades the light out and lets the next lighting arm this alarm again.
    ksl::Set(f.Self(I::arrow_box_lighten), 0);
}

void Alarm3(CInstance* self, CInstance* other) {
    ksl::Frame f(kAlarm3, self, other);
    const double x = f.Get(V::x).Real(), y = f.Get(V::y).Real();
    f.Line(1);
    ksl::Create(x, y, ksl::obj_shake);
    f.Line(2);
    // 28 is half a cell, so the burst starts in the middle.
    CInstance* burst = ksl::Create(x + 28, y + 28, ksl::obj_particle_explode);
    const bool pink = ksl::Equal(f.Self(I::arrow_variable), 1);
    if (burst != nullptr) {
        ksl::Set(ksl::Var(burst, I::color_mode), f.Self(pink ? I::color_mode2 : I::color_mode));
        ksl::Set(ksl::Var(burst, I::part_shape), ksl::spr_pt_shape_disk);
        ksl::Set(ksl::Var(burst, I::part_quantity), 90);
    }
    f.Line(3);
    ksl::Set(f.Global(G::arrows_destroyed), ksl::Real(f.Global(G::arrows_destroyed)) + 1);
    // A pink arrow counts in both totals.
    if (pink) ksl::Set(f.Global(G::arrows_destroyed_variable), ksl::Real(f.Global(G::arrows_destroyed_variable)) + 1);
    f.Line(4);
    // Comes last, since the arrow's place and colour are needed above; total_arrows is lowered in
    // Destroy, not here.
    ksl::Destroy(f.self);
}

// Moves a fade by `step` towards `goal`, landing on it one step after passing it.
void Fade(TypedValue& value, double step, double goal) {
    // The sign of step must fit the goal: up for 1, down for 0. At delta 1, 0.95 rises to 1.05 and
    // is set to 1 on the next step; a falling 0.05 passes through -0.05, which Draw skips.
    const bool short_of_goal = goal > 0 ? ksl::Less(value, goal) : ksl::Greater(value, goal);
    ksl::Set(value, short_of_goal ? ksl::Real(value) + step : goal);
}

void Step(CInstance* self, CInstance* other) {
    ksl::Frame f(kStep, self, other);
    const double delta = pieces::Delta();
    f.Line(1);
    const bool pink = !ksl::Equal(f.Self(I::arrow_variable), 0);
    Fade(f.Self(I::arrow_variable_alpha), pink ? 0.1 * delta : -0.1 * delta, pink ? 1 : 0);
    // Chosen afresh each step, so the lit box and halo follow a change to pink even while the
    // light is on.
    ksl::Set(f.Self(I::var_arrow_box_active_sprite), pink ? ksl::spr_arrow_box_pink_active : ksl::spr_arrow_box_active);
    ksl::Set(f.Self(I::var_arrow_box_halo_sprite), pink ? ksl::spr_arrow_pink_halo : ksl::spr_arrow_active_halo);
    f.Line(2);
    TypedValue& light = f.Self(I::arrow_box_lighten_alpha);
    if (ksl::Equal(f.Self(I::arrow_box_lighten), 1)) {
        if (ksl::Less(light, 1)) {
            ksl::Set(light, ksl::Real(light) + 0.5 * delta);
        } else {
            ksl::Set(light, 1);
            // Arming once per lighting matters: set again each step, the alarm would be put off
            // forever and the light would never go out.
            if (ksl::Equal(f.Self(I::arrow_box_lighten_complete), 0)) {
                // At a room speed of 60 this is 120 steps with delta 1 and 240 with delta 0.5.
                f.Set(V::alarm, pieces::RoomSpeed(f) * 2 / delta, 2);
                ksl::Set(f.Self(I::arrow_box_lighten_complete), 1);
            }
        }
    } else {
        Fade(light, -0.1 * delta, 0);
        ksl::Set(f.Self(I::arrow_box_lighten_complete), 0);
    }
    f.Line(3);
    // The direction flips at once, while the sign needs 18 steps for its half turn. Clearing the
    // flag makes one request one reversal; requests made before the same Step merge into one.
    if (ksl::Equal(f.Self(I::arrow_change_state), 1)) {
        const bool left = ksl::Equal(f.Self(I::arrow_direction), 0);
        ksl::Set(f.Self(I::arrow_direction), left ? 1 : 0);
        ksl::Set(f.Self(I::arrow_target_angle), left ? 180 : 0);
        ksl::Set(f.Self(I::arrow_change_state), 0);
    }
    f.Line(4);
    // The sign turns a fixed 10 degrees a step, whatever the frame rate.
    TypedValue& angle = f.Self(I::arrow_angle);
    // The angle moves in tens between 0 and 180, so it meets the target exactly even when reversed
    // midway: from 60 back to 0 takes 6 steps. A step that does not divide 180 would leave the
    // sign swinging around its target.
    const double target = ksl::Real(f.Self(I::arrow_target_angle));
    if (ksl::Less(angle, target)) ksl::Set(angle, ksl::Real(angle) + 10);
    else if (ksl::Greater(angle, target)) ksl::Set(angle, ksl::Real(angle) - 10);
}

void Draw(CInstance* self, CInstance* other) {
    ksl::Frame f(kDraw, self, other);
    f.Line(1);
    // Painted from bottom to top: own tile, pink tile, lit box with halo, then the sign, so that
    // it stays visible over them.
    f.Call(Fn::draw_sprite, {f.Get(V::sprite_index), f.Get(V::image_index), f.Get(V::x), f.Get(V::y)});
    f.Line(2);
    if (ksl::Greater(f.Self(I::arrow_variable_alpha), 0))
        pieces::DrawLikeSelf(f, ksl::spr_arrow_box_pink, ksl::Real(f.Self(I::arrow_variable_alpha)));
    f.Line(3);
    const double light = ksl::Real(f.Self(I::arrow_box_lighten_alpha));
    if (ksl::Greater(f.Self(I::arrow_box_lighten_alpha), 0)) {
        pieces::DrawLikeSelf(f, ksl::Real(f.Self(I::var_arrow_box_active_sprite)), light);
        // Additive blending is for the halo alone; it has to be set back, or whatever is drawn
        // next would be added too.
        f.Call(Fn::draw_set_blend_mode, {ksl::bm_add});
        pieces::DrawLikeSelf(f, ksl::Real(f.Self(I::var_arrow_box_halo_sprite)), light);
        f.Call(Fn::draw_set_blend_mode, {ksl::bm_normal});
    }
    f.Line(4);
    // Placed at the middle of the 56 cell, with arrow_angle instead of image_angle, so the sign
    // turns without the tile.
    pieces::DrawSpriteExt(f, ksl::spr_arrow, f.Get(V::image_index).Real(), f.Get(V::x).Real() + 28,
                          f.Get(V::y).Real() + 28, f.Get(V::image_xscale).Real(), f.Get(V::image_yscale).Real(),
                          ksl::Real(f.Self(I::arrow_angle)), f.Get(V::image_blend).Real(), f.Get(V::image_alpha).Real());
}

}  // namespace

std::span<const Binding> ArrowBindings() {
    static const Binding bindings[] = {Handler(kCreate, Create), Handler(kDestroy, Destroy),
                                       Handler(kAlarm0, Alarm0), Handler(kAlarm2, Alarm2),
                                       Handler(kAlarm3, Alarm3), Handler(kStep, Step),
                                       Handler(kDraw, Draw)};
    return bindings;
}

}  // namespace game
