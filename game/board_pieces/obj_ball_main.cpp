// obj_ball_main and its children obj_ball_blue (the GREEN side) and obj_ball_red (RED): the ball a
// side has released into the board. This file holds its record and every event but the Step (the
// movement, in obj_ball_main_Step.cpp): the side step after an arrow (Alarm 0), the winner's points
// (Alarm 1), the end of a power hit (Alarm 4) and the drawing with its highlight.
#include "game/Game_Values.h"
#include "game/board_pieces/Pieces_Bindings.h"
#include "game/board_pieces/Pieces_Common.h"
#include "game/ksl/Ksl_Assets.h"
#include "game/match/Match_Code.h"

namespace game {

namespace {
constinit ksl::Code kCreate{"ksl_Object_obj_ball_main_Create_0"};
constinit ksl::Code kDestroy{"ksl_Object_obj_ball_main_Destroy_0"};
constinit ksl::Code kAlarm0{"ksl_Object_obj_ball_main_Alarm_0"};
constinit ksl::Code kAlarm1{"ksl_Object_obj_ball_main_Alarm_1"};
constinit ksl::Code kAlarm4{"ksl_Object_obj_ball_main_Alarm_4"};
constinit ksl::Code kDraw{"ksl_Object_obj_ball_main_Draw_0"};
constinit ksl::Code kBlueCreate{"ksl_Object_obj_ball_blue_Create_0"};
constinit ksl::Code kRedCreate{"ksl_Object_obj_ball_red_Create_0"};

pieces::OtherScript script_powerbonus_reset_green{"script_powerbonus_reset_green"};
pieces::OtherScript script_powerbonus_reset_red{"script_powerbonus_reset_red"};
pieces::OtherScript script_create_points{"script_create_points"};

using ksl::G;
using ksl::I;
using ksl::V;

void Create(CInstance* self, CInstance* other) {
    ksl::Frame f(kCreate, self, other);
    f.Line(1);
    ksl::Set(f.Self(I::ball_activated), 1);
    ksl::Set(f.Self(I::ball_in_game), 0);
    Store(f.Self(I::ball_state), BallState::Stop);
    for (I variable : {I::ball_change_state, I::ball_wins, I::increase_speed, I::prev_speed, I::ball_teleport_counter,
                       I::ball_powerbonus, I::ball_row, I::ball_column, I::ball_side_direction, I::target_x,
                       I::ball_end_turn_switch})
        ksl::Set(f.Self(variable), 0);
    ksl::Set(f.Self(I::active_ball_image_alpha), 1);
    f.Line(2);
    // One row above its own: the first falling step leaves a light cell where the ball starts.
    ksl::Set(f.Self(I::prev_row), f.Call(script_check_row).Real() - 1);
    ksl::Set(f.Self(I::prev_column), f.Call(script_check_column));
    f.Line(3);
    const TypedValue& side = f.Self(I::ball_color);
    if (Holds(side, TurnColour::Green)) {
        ksl::Set(f.Self(I::part_color1), f.Global(G::col_particle_ball_green_1));
        ksl::Set(f.Self(I::part_color2), f.Global(G::col_particle_ball_green_2));
        f.Call(script_powerbonus_reset_green());
        ksl::Set(f.Self(I::var_spr_ball_winner), ksl::spr_ball_blue_winner);
    } else if (Holds(side, TurnColour::Red)) {
        ksl::Set(f.Self(I::part_color1), f.Global(G::col_particle_ball_red_1));
        ksl::Set(f.Self(I::part_color2), f.Global(G::col_particle_ball_red_2));
        ksl::Set(f.Self(I::var_spr_ball_winner), ksl::spr_ball_red_winner);
        f.Call(script_powerbonus_reset_red());
    }
    f.Line(4);
    pieces::PlayEffect(f, ksl::snd_pushing, false);
}

template <bool Green>
void SideCreate(CInstance* self, CInstance* other) {
    ksl::Frame f(Green ? kBlueCreate : kRedCreate, self, other);
    f.Line(1);
    Store(f.Self(I::ball_color), Green ? TurnColour::Green : TurnColour::Red);
    ksl::Set(f.Self(I::light_cell_obj), Green ? ksl::obj_lighten_cell_blue : ksl::obj_lighten_cell_red);
    ksl::Set(f.Self(I::color_mode), Green ? "ball_green" : "ball_red");
    f.Line(2);
    Create(self, other);  // the inherited Create
}

void Destroy(CInstance* self, CInstance* other) {
    ksl::Frame f(kDestroy, self, other);
    f.Line(1);
    ksl::Set(f.Global(G::ball_in_game), 0);
    f.Line(2);
    const TypedValue& side = f.Self(I::ball_color);
    if (Holds(side, TurnColour::Green)) ksl::Set(f.Global(G::green_arrow_lights_mode), 0);
    else if (Holds(side, TurnColour::Red)) ksl::Set(f.Global(G::red_arrow_lights_mode), 0);
}

// The side step: one column towards ball_side_direction, unless that cell is off the board or holds
// an arrow, a black arrow, a stone block or a ball; then the move ends where the ball stands.
void Alarm0(CInstance* self, CInstance* other) {
    ksl::Frame f(kAlarm0, self, other);
    f.Line(1);
    const double x = f.Get(V::x).Real(), y = f.Get(V::y).Real();
    const TypedValue& direction = f.Self(I::ball_side_direction);
    if (ksl::Equal(direction, 0)) ksl::Set(f.Self(I::target_x), x - 56);
    else if (ksl::Equal(direction, 1)) ksl::Set(f.Self(I::target_x), x + 56);
    f.Line(2);
    const double target = ksl::Real(f.Self(I::target_x));
    bool blocked = false;
    for (int32_t object : {ksl::obj_arrow, ksl::obj_arrow_black, ksl::obj_block, ksl::obj_ball_main})
        if (!blocked && ksl::PlaceMeeting(f, target, y, object)) blocked = true;
    if (!blocked)
        blocked = pieces::Below(target, ksl::Real(f.Global(G::tiles_start_x))) ||
                  pieces::Above(target, ksl::Real(f.Global(G::tiles_end_x)));
    Store(f.Self(I::ball_state), blocked ? BallState::EndMove : BallState::StepSide);
    f.Line(3);
    ksl::Set(f.Self(I::ball_change_state), 1);
}

// The winner's points, half a second after it came to rest on the bottom row; its power only while
// the match is in play.
void Alarm1(CInstance* self, CInstance* other) {
    ksl::Frame f(kAlarm1, self, other);
    f.Line(1);
    Store(f.Self(I::ball_state), BallState::BallWins);
    ksl::Set(f.Self(I::ball_change_state), 1);
    f.Line(2);
    f.Call(script_create_points(), {f.Get(V::x), f.Get(V::y), 150, 1});
    f.Line(3);
    const TypedValue& side = f.Self(I::ball_color);
    const bool green = Holds(side, TurnColour::Green);
    if (!green && !Holds(side, TurnColour::Red)) return;
    TypedValue& score = f.Global(green ? G::score_green : G::score_red);
    ksl::Set(score, ksl::Real(score) + 150);
    if (Holds(f.Global(G::game_status), MatchState::Play)) {
        TypedValue& power = f.Global(green ? G::wins_green : G::wins_red);
        ksl::Set(power, ksl::Real(power) + 150);
        pieces::RecalculatePowerBars(f, green);
    }
}

// The power is spent: the piece it hit has gone, and the ball falls on.
void Alarm4(CInstance* self, CInstance* other) {
    ksl::Frame f(kAlarm4, self, other);
    f.Line(1);
    Store(f.Self(I::ball_state), BallState::Down);
    ksl::Set(f.Self(I::ball_change_state), 1);
    ksl::Set(f.Self(I::ball_powerbonus), 0);
}

void Draw(CInstance* self, CInstance* other) {
    ksl::Frame f(kDraw, self, other);
    f.Line(1);
    pieces::DrawLikeSelf(f, f.Get(V::sprite_index).Real(), f.Get(V::image_alpha).Real());
    f.Line(2);
    const TypedValue& highlight = f.Self(I::active_ball_image_alpha);
    if (ksl::Greater(highlight, 0))
        pieces::DrawLikeSelf(f, ksl::Real(f.Self(I::var_spr_ball_winner)), ksl::Real(highlight));
}

}  // namespace

std::span<const Binding> BallBindings() {
    static const Binding bindings[] = {
        Handler(kCreate, Create),        Handler(kDestroy, Destroy),   Handler(kAlarm0, Alarm0),
        Handler(kAlarm1, Alarm1),        Handler(kAlarm4, Alarm4),     Handler(kDraw, Draw),
        Handler(kBlueCreate, SideCreate<true>), Handler(kRedCreate, SideCreate<false>),
    };
    return bindings;
}

}  // namespace game
