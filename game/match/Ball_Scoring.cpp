// What a falling ball earns and leaves behind: the bonus tile under it scores once for the ball's
// colour, a power bonus under it charges that side's power bar, a rising pop-up shows the points,
// and every cell it enters keeps a light cell of its colour. A side's fired power rides on the next
// ball that side creates.
#include "game/Game_Values.h"
#include "game/ksl/Ksl_Assets.h"
#include "game/ksl/Ksl_World.h"
#include "game/match/Match_Bindings.h"
#include "game/match/Match_Code.h"
#include "world/Instance_Class.h"

namespace game {

namespace {
// Each Code serves twice: its script opens its frame with it, and the table at the end binds the
// script through it.
constinit ksl::Code kTransObjects{"ksl_Script_script_check_collision_with_trans_objects"};
constinit ksl::Code kCreatePoints{"ksl_Script_script_create_points"};
constinit ksl::Code kLightSide{"ksl_Script_script_create_light_cell_side"};
constinit ksl::Code kLightDown{"ksl_Script_script_create_light_cell_down"};
constinit ksl::Code kPowerResetGreen{"ksl_Script_script_powerbonus_reset_green"};
constinit ksl::Code kPowerResetRed{"ksl_Script_script_powerbonus_reset_red"};

using ksl::Fn;
using ksl::G;
using ksl::I;
using ksl::V;

// Silent unless the sound_fx global equals 1; the sound is played at priority 10 without looping.
void PlaySound(ksl::Frame& f, int32_t sound) {
    if (ksl::Equal(f.Global(G::sound_fx), 1)) f.Call(Fn::audio_play_sound, {sound, 10, 0});
}

void AddTo(TypedValue& slot, double amount) { ksl::Set(slot, ksl::Real(slot) + amount); }

// The piece of `object` under self, handled with it as self and the ball as other.
template <class Body>
bool WithPieceUnder(ksl::Frame& f, int32_t object, Body body) {
    const double x = f.Get(V::x).Real(), y = f.Get(V::y).Real();
    // With is entered only once a piece is known to be there. The result tells that a piece was
    // found, not that body did anything with it.
    if (!ksl::PlaceMeeting(f, x, y, object)) return false;
    const double found = f.Call(Fn::instance_place, {x, y, object}).Real();
    ksl::With(f, static_cast<int32_t>(found), body);
    return true;
}

// Adds round(powerbonus_qty / 3.5) to the side's wins in the Half and Full modes only: 7 adds 2,
// and 10 adds 3 (2.86 rounded). The bar is told to recalculate in every mode.
void PowerBonusFor(ksl::Frame& f, G wins, int32_t bar) {
    const TypedValue& mode = f.Global(G::game_balls_mode);
    if (Holds(mode, BallsMode::Half) || Holds(mode, BallsMode::Full))
        AddTo(f.Global(wins), f.Call(Fn::round, {ksl::Real(f.Global(G::powerbonus_qty)) / 3.5}).Real());
    // Runs nested inside the pickup's With; self is the bar only within this body and is the
    // pickup again afterwards, which the caller's Destroy depends on.
    ksl::With(f, bar, [&] { ksl::Set(f.Self(I::allow_bar_calc), 1); });
}

void LightCell(ksl::Frame& f, double x, double y) {
    // The ball carries the object index of its own light cell, so no colour test is needed here.
    ksl::Create(x, y, static_cast<int32_t>(ksl::Real(f.Self(I::light_cell_obj))));
}

// Moves a side's activated flag onto the ball that is self. Clearing the global means only one
// ball takes the power; with the flag not at 1 the ball is left untouched.
void PowerReset(ksl::Frame& f, G activated) {
    if (!ksl::Equal(f.Global(activated), 1)) return;
    ksl::Set(f.Self(I::ball_powerbonus), 1);
    ksl::Set(f.Global(activated), 0);
}

}  // namespace

void script_check_collision_with_trans_objects(CInstance* self, CInstance* other, TypedValue*, int32_t,
                                               TypedValue**) {
    ksl::Frame f(kTransObjects, self, other);
    f.Line(1);
    const bool onTile = WithPieceUnder(f, ksl::obj_bonus, [&] {
        // Leaves only this body: a spent tile still counts as found, so the power bonus check
        // below is skipped for it too.
        if (!ksl::Equal(f.Self(I::bonus_active), 1)) return;
        PlaySound(f, ksl::snd_bonus);
        const ksl::Value points = ksl::Value::Of(f.Self(I::bonus_value));
        // Self is the tile here, so the pop-up starts 28 to the right of the tile's x, whatever
        // the ball's exact position.
        f.Call(script_create_points, {f.Get(V::x).Real() + 28, f.Get(V::y), points, 1});
        // Spends the tile, so later calls over it earn nothing. This happens even when the ball is
        // neither green nor red and no score changes.
        ksl::Set(f.Self(I::bonus_active), 0);
        // Inside the With the ball is other, so its colour is read from there and not through
        // f.Self.
        const TypedValue& colour = *f.other->GetVariableSlot(int32_t(I::ball_color));
        if (Holds(colour, TurnColour::Green)) AddTo(f.Global(G::score_green), points.Real());
        else if (Holds(colour, TurnColour::Red)) AddTo(f.Global(G::score_red), points.Real());
    });
    if (onTile) return;
    f.Line(2);
    WithPieceUnder(f, ksl::obj_powerbonus, [&] {
        PlaySound(f, ksl::snd_power_pickup);
        const TypedValue& colour = *f.other->GetVariableSlot(int32_t(I::ball_color));
        if (Holds(colour, TurnColour::Green)) PowerBonusFor(f, G::wins_green, ksl::obj_hud_green_bar);
        else if (Holds(colour, TurnColour::Red)) PowerBonusFor(f, G::wins_red, ksl::obj_hud_red_bar);
        // Removing the pickup keeps it from charging a bar twice. It comes last because the body
        // still runs with the pickup as self.
        ksl::Destroy(f.self);
    });
}

// Takes x, y, the points and the moving_up value, in that order.
void script_create_points(CInstance* self, CInstance* other, TypedValue*, int32_t argc, TypedValue** args) {
    ksl::Frame f(kCreatePoints, self, other);
    f.Line(1);
    CInstance* popUp = ksl::Create(ksl::Argument(argc, args, 0).Real(), ksl::Argument(argc, args, 1).Real(),
                                   ksl::obj_instant_points);
    if (popUp == nullptr) return;
    f.Line(2);
    // Points of 50 become the text "+50".
    const std::string text = "+" + f.Call(Fn::string, {ksl::Argument(argc, args, 2)}).Text();
    ksl::Set(ksl::Var(popUp, I::show_points), text.c_str());
    f.Line(3);
    // The Create event has already run inside Create, so this and the text above replace anything
    // it put in these two variables.
    ksl::Set(ksl::Var(popUp, I::moving_up), ksl::Argument(argc, args, 3));
}

void script_create_light_cell_side(CInstance* self, CInstance* other, TypedValue*, int32_t, TypedValue**) {
    ksl::Frame f(kLightSide, self, other);
    f.Line(1);
    const TypedValue& column = f.Self(I::ball_column);
    // Acts only when the column has changed since the last cell, so calling it every step does not
    // pile up cells in one place.
    if (ksl::Equal(column, ksl::Real(f.Self(I::prev_column)))) return;
    f.Line(2);
    // Here x comes from the column and y from the ball, each less 28: a column at 500 and a ball
    // at y 300 put the cell at (472, 272).
    const double left = f.Call(script_get_column_x, {ksl::Value::Of(column)}).Real() - 28;
    LightCell(f, left, f.Get(V::y).Real() - 28);
    // Remembered only after the cell is made; this is what stops the next call in the same column.
    ksl::Set(f.Self(I::prev_column), f.Self(I::ball_column));
}

void script_create_light_cell_down(CInstance* self, CInstance* other, TypedValue*, int32_t, TypedValue**) {
    ksl::Frame f(kLightDown, self, other);
    f.Line(1);
    const TypedValue& row = f.Self(I::ball_row);
    // The same guard for falling, kept in prev_row, so sideways and downward moves are tracked
    // independently.
    if (ksl::Equal(row, ksl::Real(f.Self(I::prev_row)))) return;
    f.Line(2);
    // The reverse of the sideways case: y is taken from the row and x from the ball, so the cell
    // lines up with the row even if the ball is between rows.
    const double top = f.Call(script_get_row_y, {ksl::Value::Of(row)}).Real() - 28;
    LightCell(f, f.Get(V::x).Real() - 28, top);
    ksl::Set(f.Self(I::prev_row), f.Self(I::ball_row));
}

void script_powerbonus_reset_green(CInstance* self, CInstance* other, TypedValue*, int32_t, TypedValue**) {
    ksl::Frame f(kPowerResetGreen, self, other);
    f.Line(1);
    PowerReset(f, G::powerbonus_green_activated);
}

void script_powerbonus_reset_red(CInstance* self, CInstance* other, TypedValue*, int32_t, TypedValue**) {
    ksl::Frame f(kPowerResetRed, self, other);
    f.Line(1);
    PowerReset(f, G::powerbonus_red_activated);
}

std::span<const Binding> BallScoringBindings() {
    // Static, because the returned span only points at the array and must stay valid after the
    // return.
    static const Binding bindings[] = {
        Script(kTransObjects, script_check_collision_with_trans_objects),
        Script(kCreatePoints, script_create_points),
        Script(kLightSide, script_create_light_cell_side),
        Script(kLightDown, script_create_light_cell_down),
        Script(kPowerResetGreen, script_powerbonus_reset_green),
        Script(kPowerResetRed, script_powerbonus_reset_red),
    };
    return bindings;
}

}  // namespace game
