// The in-game sprite buttons at the left edge: menu (opens the pause), look (shows the other side's
// balls while held) and power (fires the stored power of the side to move). Their base presses a
// switched-on button to 1.15 times its size, completes a click on release over it (the child acts
// in Alarm 0 one step later) and fades a switched-off button to a faint alpha.
#include "game/Game_Values.h"
#include "game/hud/Hud_Code.h"
#include "game/ksl/Ksl_Assets.h"
#include "game/ksl/Ksl_World.h"

namespace game {

namespace {
// Each record names an object and one of its events and is used twice, by the handler's Frame and
// by its row in GameButtonBindings. Mouse_4 is the press, Mouse_7 the release, Mouse_11 the
// pointer leaving and Mouse_0 the button held down.
constinit ksl::Code kCreate{"ksl_Object_obj_game_buttons_parent_Create_0"};
constinit ksl::Code kAlarm0{"ksl_Object_obj_game_buttons_parent_Alarm_0"};
constinit ksl::Code kStep{"ksl_Object_obj_game_buttons_parent_Step_0"};
constinit ksl::Code kPressed{"ksl_Object_obj_game_buttons_parent_Mouse_4"};
constinit ksl::Code kReleased{"ksl_Object_obj_game_buttons_parent_Mouse_7"};
constinit ksl::Code kLeave{"ksl_Object_obj_game_buttons_parent_Mouse_11"};
constinit ksl::Code kDraw{"ksl_Object_obj_game_buttons_parent_Draw_0"};
constinit ksl::Code kMenuCreate{"ksl_Object_obj_game_button_menu_Create_0"};
constinit ksl::Code kMenuAlarm0{"ksl_Object_obj_game_button_menu_Alarm_0"};
constinit ksl::Code kPowerCreate{"ksl_Object_obj_game_button_power_Create_0"};
constinit ksl::Code kPowerAlarm0{"ksl_Object_obj_game_button_power_Alarm_0"};
// Step_1 is the begin step, which runs before the normal step. The on/off flag is therefore
// settled before the base's Step picks the direction of the fade.
constinit ksl::Code kPowerBegin{"ksl_Object_obj_game_button_power_Step_1"};
constinit ksl::Code kLookCreate{"ksl_Object_obj_game_button_look_Create_0"};
constinit ksl::Code kLookBegin{"ksl_Object_obj_game_button_look_Step_1"};
constinit ksl::Code kLookHeld{"ksl_Object_obj_game_button_look_Mouse_0"};

using ksl::Fn;
using ksl::G;
using ksl::I;
using ksl::V;

// The runtime's numbers for the key press event and the Escape key, as event_perform expects them.
constexpr double kEvKeyPress = 9, kVkEscape = 27;

// The flag is stored the other way round: 0 means the button is on, 1 that it is off.
bool SwitchedOn(ksl::Frame& f) { return ksl::Equal(f.Self(I::local_button_deactivated), 0); }

// A human side is choosing its ball.
bool Choosing(ksl::Frame& f) {
    return ksl::Equal(f.Global(G::kb_selector_active), 1) && Holds(f.Global(G::game_status), MatchState::Play);
}

// Reads local_button_deactivated but does not set it; the child must have done so before calling
// this as its inherited event.
void Create(CInstance* self, CInstance* other) {
    ksl::Frame f(kCreate, self, other);
    f.Line(1);
    ksl::Set(f.Self(I::var_obj_scale), 1);
    ksl::Set(f.Self(I::button_activated), 0);
    ksl::Set(f.Self(I::loc_disabled_game_button_alpha), f.Global(G::disabled_game_button_alpha));
    ksl::Set(f.Self(I::loc_clicked_game_button_scale), f.Global(G::clicked_game_button_scale));
    f.Line(5);
    // Starts at the final alpha for its state, so a new button shows no fade.
    f.Set(V::image_alpha, SwitchedOn(f) ? ksl::Value(1) : ksl::Value::Of(f.Self(I::loc_disabled_game_button_alpha)));
}

// Does nothing itself. The look button has no Alarm 0 handler of its own, so a completed click on
// it ends here.
void Alarm0(CInstance* self, CInstance* other) {
    ksl::Frame f(kAlarm0, self, other);
}

// The fade between on and off, 0.05 a step whatever the frame factor.
void Step(CInstance* self, CInstance* other) {
    ksl::Frame f(kStep, self, other);
    f.Line(1);
    const double alpha = f.Get(V::image_alpha).Real();
    if (SwitchedOn(f)) {
        // The alpha is moved in small steps and left alone once it reaches its end. From 1 down to
        // a disabled alpha of 0.5, for example, takes ten steps.
        if (cmp::Lt(alpha, 1)) f.Set(V::image_alpha, alpha + 0.05);
    } else if (cmp::Gt(alpha, ksl::Real(f.Self(I::loc_disabled_game_button_alpha)))) {
        f.Set(V::image_alpha, alpha - 0.05);
    }
}

// Arms the click by setting button_activated; Released acts only if that is still set, and Leave
// clears it.
void Pressed(CInstance* self, CInstance* other) {
    ksl::Frame f(kPressed, self, other);
    f.Line(1);
    if (SwitchedOn(f)) {
        ksl::Set(f.Self(I::var_obj_scale), f.Self(I::loc_clicked_game_button_scale));
        ksl::Set(f.Self(I::button_activated), 1);
    } else {
        ksl::Set(f.Self(I::button_activated), 0);
    }
}

// Dragging off the button cancels the click. Coming back with the mouse button still down does not
// arm it again; that takes a new press.
void Leave(CInstance* self, CInstance* other) {
    ksl::Frame f(kLeave, self, other);
    f.Line(1);
    if (!ksl::Equal(f.Self(I::button_activated), 1)) return;
    ksl::Set(f.Self(I::button_activated), 0);
    ksl::Set(f.Self(I::var_obj_scale), 1);
}

void Released(CInstance* self, CInstance* other) {
    ksl::Frame f(kReleased, self, other);
    f.Line(1);
    // Ignores a release whose press began elsewhere or was cancelled by Leave.
    if (!ksl::Equal(f.Self(I::button_activated), 1)) return;
    ksl::Set(f.Self(I::button_activated), 0);
    ksl::Set(f.Self(I::var_obj_scale), 1);
    // Sets alarm 0 to one step. The base stays free of any action this way: each child supplies
    // its own in its Alarm 0.
    f.Set(V::alarm, 1, 0);
}

void Draw(CInstance* self, CInstance* other) {
    ksl::Frame f(kDraw, self, other);
    f.Line(1);
    // The enlarged size exists only in this draw call. The instance's own image scale is not
    // touched, so the area that reacts to the mouse stays the same while pressed.
    const ksl::Value scale = ksl::Value::Of(f.Self(I::var_obj_scale));
    f.Call(Fn::draw_sprite_ext, {f.Get(V::sprite_index), f.Get(V::image_index), f.Get(V::x), f.Get(V::y), scale, scale, 0,
                                 ksl::c_white, f.Get(V::image_alpha)});
}

// Common start of the three buttons. The flag has to be set before the inherited Create, which
// chooses the first alpha from it.
void ChildCreate(ksl::Frame& f, double deactivated) {
    f.Line(1);
    ksl::Set(f.Self(I::local_button_deactivated), deactivated);
    f.Line(2);
    f.Call(Fn::event_inherited);
}

void MenuCreate(CInstance* self, CInstance* other) {
    ksl::Frame f(kMenuCreate, self, other);
    // Starts switched on, and no handler of the menu button changes that, so it can be pressed at
    // any time in the match.
    ChildCreate(f, 0);
}

// The pause goes on as if Escape had been pressed.
void MenuAlarm0(CInstance* self, CInstance* other) {
    ksl::Frame f(kMenuAlarm0, self, other);
    f.Line(1);
    // The event runs with the pause menu as self, so the menu's own key handler does the work.
    // Without such an instance nothing happens.
    ksl::With(f, ksl::obj_pause_menu, [&] { f.Call(Fn::event_perform, {kEvKeyPress, kVkEscape}); });
}

void PowerCreate(CInstance* self, CInstance* other) {
    ksl::Frame f(kPowerCreate, self, other);
    f.Line(1);
    // Gives the variable a value at creation, since PowerAlarm0 compares it with both colours.
    ksl::Set(f.Self(I::power_button_mode), "");
    ChildCreate(f, 1);
}

// Live only while a human side chooses its ball with its power stored; the computer's power is never
// fired from here.
void PowerBegin(CInstance* self, CInstance* other) {
    ksl::Frame f(kPowerBegin, self, other);
    f.Line(1);
    // Off by default in each step; the branches below switch it on again when their conditions
    // hold, so the early return leaves it off.
    ksl::Set(f.Self(I::local_button_deactivated), 1);
    if (!Choosing(f)) return;
    f.Line(3);
    const TypedValue& turn = f.Global(G::current_turn);
    // Green needs only its stored power, while red must also be played by a human.
    if (Holds(turn, TurnColour::Green) && ksl::Equal(f.Global(G::powerbonus_green), 1)) {
        ksl::Set(f.Self(I::local_button_deactivated), 0);
        // Records the side to fire for. It is not cleared when the button goes off, so
        // PowerAlarm0, running a step after the release, still knows whose click it was.
        Store(f.Self(I::power_button_mode), TurnColour::Green);
    } else if (Holds(turn, TurnColour::Red) && Holds(f.Global(G::game_opponent), Player::Human) &&
               ksl::Equal(f.Global(G::powerbonus_red), 1)) {
        ksl::Set(f.Self(I::local_button_deactivated), 0);
        Store(f.Self(I::power_button_mode), TurnColour::Red);
    }
}

void PowerAlarm0(CInstance* self, CInstance* other) {
    ksl::Frame f(kPowerAlarm0, self, other);
    f.Line(1);
    // The sound is not started again while it is still playing. The runtime answers with a number,
    // and 0.5 or less counts as false.
    if (ksl::Equal(f.Global(G::sound_fx), 1) && f.Call(Fn::audio_is_playing, {ksl::snd_powerbonus}).Real() <= 0.5)
        f.Call(Fn::audio_play_sound, {ksl::snd_powerbonus, 10, 0});
    f.Line(3);
    // Gathers the globals and the bar object of one side, so the loop below can treat both colours
    // alike.
    struct Side {
        TurnColour colour;
        G wins, activated, ready;
        int32_t bar;
    };
    const Side sides[] = {
        {TurnColour::Green, G::wins_green, G::powerbonus_green_activated, G::powerbonus_green, ksl::obj_hud_green_bar},
        {TurnColour::Red, G::wins_red, G::powerbonus_red_activated, G::powerbonus_red, ksl::obj_hud_red_bar}};
    for (const Side& side : sides) {
        if (!Holds(f.Self(I::power_button_mode), side.colour)) continue;
        // Spends the power: the side's win count starts again from 0, the bonus is marked as
        // activated and the stored power is taken away. With that last flag at 0, PowerBegin
        // switches the button off in the next step.
        ksl::Set(f.Global(side.wins), 0);
        ksl::Set(f.Global(side.activated), 1);
        ksl::Set(f.Global(side.ready), 0);
        // Within the block f.Self refers to the bar, not to the button, so the switch is set on
        // the bar of the side that fired.
        ksl::With(f, side.bar, [&] { ksl::Set(f.Self(I::allow_bar_calc), 1); });
        return;
    }
}

void LookCreate(CInstance* self, CInstance* other) {
    ksl::Frame f(kLookCreate, self, other);
    ChildCreate(f, 1);
}

void LookBegin(CInstance* self, CInstance* other) {
    ksl::Frame f(kLookBegin, self, other);
    f.Line(1);
    // Worked out anew in each step from Choosing alone; whose turn it is and the stored power play
    // no part.
    ksl::Set(f.Self(I::local_button_deactivated), Choosing(f) ? 0 : 1);
}

// Comes again in each step while the mouse button is down over this one, so look_switch is set to
// 1 repeatedly. Nothing here sets it back; that is left to the object that owns it.
void LookHeld(CInstance* self, CInstance* other) {
    ksl::Frame f(kLookHeld, self, other);
    f.Line(1);
    if (!SwitchedOn(f)) return;
    ksl::With(f, ksl::obj_look_opponent, [&] { ksl::Set(f.Self(I::look_switch), 1); });
}

}  // namespace

// Rows for the base come first, then those of the three children. An event without a row for a
// child, such as the press or the draw, is handled by the base.
std::span<const Binding> GameButtonBindings() {
    static const Binding bindings[] = {
        Handler(kCreate, Create),           Handler(kAlarm0, Alarm0),           Handler(kStep, Step),
        Handler(kPressed, Pressed),         Handler(kReleased, Released),       Handler(kLeave, Leave),
        Handler(kDraw, Draw),               Handler(kMenuCreate, MenuCreate),   Handler(kMenuAlarm0, MenuAlarm0),
        Handler(kPowerCreate, PowerCreate), Handler(kPowerAlarm0, PowerAlarm0), Handler(kPowerBegin, PowerBegin),
        Handler(kLookCreate, LookCreate),   Handler(kLookBegin, LookBegin),     Handler(kLookHeld, LookHeld),
    };
    return bindings;
}

}  // namespace game
