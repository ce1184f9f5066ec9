// obj_ball_selector: the human side's control of a move. It takes up the side on turn when the match
// asks it to, moves the keyboard cursor from creator to creator on Left/A and Right/D (at once, then
// repeating faster and faster while the key is held), chooses the creator under the cursor on
// Down, S or Space, and draws the cursor and the mark on the chosen creator. A click on a creator
// and the touch buttons reach the same scripts. The choice is three globals that the player figure
// and the match controller act on.
#include "game/Game_Values.h"
#include "game/ksl/Ksl_Assets.h"
#include "game/ksl/Ksl_World.h"
#include "game/players/Players_Code.h"
#include "world/Instance_Class.h"

namespace game {

namespace {
// Each constant is used twice: by the Frame its function opens and by its row in SelectorBindings,
// so both go by the same name.
constinit ksl::Code kCreate{"ksl_Object_obj_ball_selector_Create_0"};
constinit ksl::Code kAlarm2{"ksl_Object_obj_ball_selector_Alarm_2"};
constinit ksl::Code kStep{"ksl_Object_obj_ball_selector_Step_0"};
constinit ksl::Code kDraw{"ksl_Object_obj_ball_selector_Draw_0"};
constinit ksl::Code kChoose{"ksl_Script_script_choose_ball_creator"};
constinit ksl::Code kMove{"ksl_Script_script_kb_selector_move"};
constinit ksl::Code kActivateKey{"ksl_Script_script_activate_ball_creator_key"};
constinit ksl::Code kLeft{"ksl_Script_script_controller_left"};
constinit ksl::Code kRight{"ksl_Script_script_controller_right"};
constinit ksl::Code kDown{"ksl_Script_script_controller_down"};
constinit ksl::Code kActivate{"ksl_Script_script_ball_creator_activate"};

using ksl::Fn;
using ksl::G;
using ksl::I;
using ksl::V;

double Global(ksl::Frame& f, G slot) { return ksl::Real(f.Global(slot)); }
double Own(ksl::Frame& f, I slot) { return ksl::Real(f.Self(slot)); }

// The cursor's RED colour of the sector highlights.
constexpr double kRedSector = 255;
// The opacity the cursor and the mark gain or lose each step.
constexpr double kFadeStep = 0.1;

void Create(CInstance* self, CInstance* other) {
    ksl::Frame f(kCreate, self, other);
    f.Line(1);
    ksl::Set(f.Self(I::selector_rot_angle), 0);
    // This look lasts until Step answers selector_activate_switch and takes the sprites and blend
    // of the side on turn.
    ksl::Set(f.Self(I::sprite_selection), ksl::spr_selection_blue);
    ksl::Set(f.Self(I::sprite_selection_sector_blend), 65280);
    ksl::Set(f.Self(I::sprite_selection_ball_active), ksl::spr_ball_blue_winner);
    // The repeat gate starts open so that the first request moves the cursor at once.
    // ControllerMove closes it; Alarm2 and an activation in Step open it.
    ksl::Set(f.Self(I::kb_buttons_enabled), 1);
    ksl::Set(f.Self(I::kb_left_button_speedup), 0);
    ksl::Set(f.Self(I::kb_right_button_speedup), 0);
    ksl::Set(f.Self(I::var_kb_selector_alpha), 0);
    ksl::Set(f.Self(I::var_chosen_selector_alpha), 0);
    f.Line(2);
    f.Set(V::x, Global(f, G::selector_x));
    f.Set(V::y, Global(f, G::selector_y));
    f.Line(3);
    // Both figures start at the selector's own position, so x and y have to be set before this
    // point.
    ksl::Create(ksl::X(self), ksl::Y(self), ksl::obj_player_green);
    ksl::Create(ksl::X(self), ksl::Y(self), ksl::obj_player_red);
}

// Ends the delay ControllerMove started by opening the repeat gate. If a creator was chosen
// meanwhile, the gate stays shut until Step takes up the next activation.
void Alarm2(CInstance* self, CInstance* other) {
    ksl::Frame f(kAlarm2, self, other);
    f.Line(1);
    if (ksl::Equal(f.Global(G::chosen_ball), 0)) ksl::Set(f.Self(I::kb_buttons_enabled), 1);
}

// One fade step of an opacity towards 1 (show) or 0.
void Fade(TypedValue& alpha, bool show) {
    // There is no clamp; the comparisons stop the fade at its ends. Ten steps of 0.1 from 0 can
    // add up to slightly less than 1, and an epsilon larger than that rounding error counts the
    // sum as 1, so no eleventh step goes to about 1.1.
    const double value = ksl::Real(alpha);
    if (show && cmp::Lt(value, 1)) ksl::Set(alpha, value + kFadeStep);
    if (!show && cmp::Gt(value, 0)) ksl::Set(alpha, value - kFadeStep);
}

void Step(CInstance* self, CInstance* other) {
    ksl::Frame f(kStep, self, other);
    f.Line(1);
    TypedValue& angle = f.Self(I::selector_rot_angle);
    // From 0 the angle reaches -360 after 900 steps of 0.4. Adding a full turn there keeps the
    // number small without a visible jump, since both angles look the same.
    ksl::Set(angle, ksl::Real(angle) - 0.4);
    if (cmp::Le(ksl::Real(angle), -360)) ksl::Set(angle, ksl::Real(angle) + 360);

    f.Line(2);
    // The switch is a one-time request: it is set back to 0 below, so the side on turn is taken up
    // once per request.
    if (ksl::Equal(f.Global(G::selector_activate_switch), 1)) {
        // The gate may still be shut from the last move, because Alarm2 leaves it alone once a
        // creator is chosen.
        ksl::Set(f.Self(I::kb_buttons_enabled), 1);
        const TypedValue& turn = f.Global(G::current_turn);
        if (Holds(turn, TurnColour::Green)) {
            ksl::Set(f.Global(G::selector_x), f.Global(G::selector_x_blue));
            ksl::Set(f.Self(I::sprite_selection), ksl::spr_selection_blue);
            ksl::Set(f.Self(I::sprite_selection_sector_blend), f.Global(G::col_green_selector));
            ksl::Set(f.Self(I::sprite_selection_ball_active), ksl::spr_ball_blue_winner);
            ksl::Set(f.Global(G::kb_selector_active), 1);
            // The keyboard cursor starts from the side's own column, not from the cell where the
            // last move left it.
            ksl::Set(f.Global(G::kb_selector_x), f.Global(G::selector_x));
        } else if (Holds(turn, TurnColour::Red)) {
            ksl::Set(f.Global(G::selector_x), f.Global(G::selector_x_red));
            ksl::Set(f.Self(I::sprite_selection), ksl::spr_selection_red);
            ksl::Set(f.Self(I::sprite_selection_sector_blend), kRedSector);
            ksl::Set(f.Self(I::sprite_selection_ball_active), ksl::spr_ball_red_winner);
            // Against the computer the cursor stays off during RED's moves.
            if (Holds(f.Global(G::game_opponent), Player::Human)) {
                ksl::Set(f.Global(G::kb_selector_active), 1);
                ksl::Set(f.Global(G::kb_selector_x), f.Global(G::selector_x));
            }
        }
        // This has to follow the branches, which put the side's column into selector_x. With a
        // turn that is neither GREEN nor RED the old column is used, and the switch is cleared all
        // the same.
        f.Set(V::x, Global(f, G::selector_x));
        f.Set(V::y, Global(f, G::selector_y));
        ksl::Set(f.Global(G::selector_activate_switch), 0);
        ksl::Set(f.Global(G::selector_active), 1);
    }

    f.Line(3);
    // While selector_show is off, the cursor's opacity stands still, but the mark's goes on
    // fading. Draw shows neither in that time.
    if (ksl::Equal(f.Global(G::selector_show), 1))
        Fade(f.Self(I::var_kb_selector_alpha), ksl::Equal(f.Global(G::kb_selector_show), 1));
    Fade(f.Self(I::var_chosen_selector_alpha), ksl::Equal(f.Global(G::chosen_selector_show), 1));

    f.Line(4);
    // Polled last, so a touch in the step of an activation already meets the open gate and the new
    // cursor column.
    if (ksl::Equal(f.Global(G::touch_screen), 1)) Touch_PollButtons(f);
}

void Draw(CInstance* self, CInstance* other) {
    ksl::Frame f(kDraw, self, other);
    f.Line(1);
    if (!ksl::Equal(f.Global(G::selector_show), 1)) return;
    const ksl::Value frame = f.Get(V::image_index), xscale = f.Get(V::image_xscale), yscale = f.Get(V::image_yscale);
    const ksl::Value blend = f.Get(V::image_blend);
    const double cursorAlpha = Own(f, I::var_kb_selector_alpha), chosenAlpha = Own(f, I::var_chosen_selector_alpha);
    const double cursorX = Global(f, G::kb_selector_x), chosenX = Global(f, G::chosen_ball_x);
    // Cursor and mark share one row and differ only in their column: the cursor follows
    // kb_selector_x, the mark stays at the x stored when the creator was chosen.
    const double rowY = Global(f, G::kb_selector_y);
    f.Line(2);
    if (cmp::Gt(cursorAlpha, 0))
        f.Call(Fn::draw_sprite_ext, {ksl::Value::Of(f.Self(I::sprite_selection)), frame, cursorX, rowY, xscale, yscale,
                                     f.Get(V::image_angle), blend, cursorAlpha});
    f.Line(3);
    // The mark is drawn at angle 0, while the cursor above turns with the selector's image_angle.
    if (cmp::Gt(chosenAlpha, 0))
        f.Call(Fn::draw_sprite_ext, {ksl::Value::Of(f.Self(I::sprite_selection_ball_active)), frame, chosenX, rowY,
                                     xscale, yscale, 0, blend, chosenAlpha});
    f.Line(4);
    if (cmp::Gt(cursorAlpha, 0) || cmp::Gt(chosenAlpha, 0)) {
        const ksl::Value angle = ksl::Value::Of(f.Self(I::selector_rot_angle));
        const ksl::Value colour = ksl::Value::Of(f.Self(I::sprite_selection_sector_blend));
        // The blend mode is drawing state that outlasts these calls, so it is put back to 0 after
        // the two highlights; otherwise later drawing would use it too.
        f.Call(Fn::draw_set_blend_mode, {1});
        // Each highlight has half the opacity of the sprite it belongs to, such as 0.3 for a
        // cursor at 0.6, so the two fade together.
        f.Call(Fn::draw_sprite_ext,
               {ksl::spr_selection_sector, frame, cursorX, rowY, 0.55, 0.55, angle, colour, cursorAlpha * 0.5});
        f.Call(Fn::draw_sprite_ext,
               {ksl::spr_selection_sector, frame, chosenX, rowY, 0.55, 0.55, angle, colour, chosenAlpha * 0.5});
        f.Call(Fn::draw_set_blend_mode, {0});
    }
}

// The keys: each keyboard event runs in every step while its key is held.
template <int Key>
constinit ksl::Code kKeyboard{nullptr};
// A key bound in SelectorBindings needs its own specialization here; without one it would fall
// back to the primary template and its null name.
template <>
constinit ksl::Code kKeyboard<32>{"ksl_Object_obj_ball_selector_Keyboard_32"};
template <>
constinit ksl::Code kKeyboard<37>{"ksl_Object_obj_ball_selector_Keyboard_37"};
template <>
constinit ksl::Code kKeyboard<39>{"ksl_Object_obj_ball_selector_Keyboard_39"};
template <>
constinit ksl::Code kKeyboard<40>{"ksl_Object_obj_ball_selector_Keyboard_40"};
template <>
constinit ksl::Code kKeyboard<65>{"ksl_Object_obj_ball_selector_Keyboard_65"};
template <>
constinit ksl::Code kKeyboard<68>{"ksl_Object_obj_ball_selector_Keyboard_68"};
template <>
constinit ksl::Code kKeyboard<83>{"ksl_Object_obj_ball_selector_Keyboard_83"};

// Makes one event handler from a key code and a script. It keeps no state about the hold: the gate
// and the counter in ControllerMove decide which of the calls made while a key is down move the
// cursor.
template <int Key, ksl::ScriptFn Script>
void Keyboard(CInstance* self, CInstance* other) {
    ksl::Frame f(kKeyboard<Key>, self, other);
    f.Line(1);
    f.Call(Script);
}

// Only the four direction keys have a release handler, because only they drive a hold counter;
// Space, S and Down have nothing to reset.
template <int Key>
constinit ksl::Code kRelease{nullptr};
template <>
constinit ksl::Code kRelease<37>{"ksl_Object_obj_ball_selector_KeyRelease_37"};
template <>
constinit ksl::Code kRelease<39>{"ksl_Object_obj_ball_selector_KeyRelease_39"};
template <>
constinit ksl::Code kRelease<65>{"ksl_Object_obj_ball_selector_KeyRelease_65"};
template <>
constinit ksl::Code kRelease<68>{"ksl_Object_obj_ball_selector_KeyRelease_68"};

// A released direction key starts its hold counter again (the repeat gate stays as it is).
template <int Key, I Counter>
void KeyRelease(CInstance* self, CInstance* other) {
    ksl::Frame f(kRelease<Key>, self, other);
    f.Line(1);
    // Left and A share one counter, as do Right and D, so letting go of one key also slows the
    // repeat of the other if that is still held.
    ksl::Set(f.Self(Counter), 0);
}

// One left or right request: a move when the repeat gate is open, then the gate closes for a delay
// that shrinks as the hold counter grows.
void ControllerMove(ksl::Frame& f, const char* direction, I counter) {
    // Once a creator is chosen, the cursor stays where it is and the hold counter stops growing.
    if (!ksl::Equal(f.Global(G::chosen_ball), 0)) return;
    f.Line(2);
    if (ksl::Equal(f.Self(I::kb_buttons_enabled), 1)) {
        f.Call(script_kb_selector_move, {direction});
        // One gate serves both directions, so changing from left to right within the delay has to
        // wait for the alarm as well.
        ksl::Set(f.Self(I::kb_buttons_enabled), 0);
        const double roomSpeed = f.Get(V::room_speed).Real();
        // Alarm 2 runs Alarm2, which opens the gate. With room_speed 60 and delta 1, a counter of
        // 0 gives 60 / 4 = 15 steps, a counter of 6 gives 6, and the limit of 14 gives about 3.3.
        f.Set(V::alarm, roomSpeed / (4 + Own(f, counter)) / Global(f, G::delta), 2);
    }
    f.Line(3);
    // This runs on calls that find the gate shut too, so the counter measures the length of the
    // hold, not the number of moves. It gains 0.5 a call and stops at 14 after 28 calls, which
    // caps the repeat speed.
    if (cmp::Lt(Own(f, counter), 14)) ksl::Set(f.Self(counter), Own(f, counter) + 0.5);
}

}  // namespace

void script_controller_left(CInstance* self, CInstance* other, TypedValue*, int32_t, TypedValue**) {
    ksl::Frame f(kLeft, self, other);
    f.Line(1);
    // The counter has to be the one that the releases of Left and A and Touch_PollButtons reset,
    // or a new hold would start at the speed of the last one.
    ControllerMove(f, "LEFT", I::kb_left_button_speedup);
}

void script_controller_right(CInstance* self, CInstance* other, TypedValue*, int32_t, TypedValue**) {
    ksl::Frame f(kRight, self, other);
    f.Line(1);
    ControllerMove(f, "RIGHT", I::kb_right_button_speedup);
}

void script_controller_down(CInstance* self, CInstance* other, TypedValue*, int32_t, TypedValue**) {
    ksl::Frame f(kDown, self, other);
    f.Line(1);
    // A held Down comes here again and again; after a successful choice the later calls end at the
    // chosen_ball test.
    f.Call(script_activate_ball_creator_key);
}

void script_kb_selector_move(CInstance* self, CInstance* other, TypedValue*, int32_t argc, TypedValue** args) {
    ksl::Frame f(kMove, self, other);
    f.Line(1);
    const ksl::Value direction = ksl::Argument(argc, args, 0);
    // The tile size has to be above 0: each search below ends only at a creator or at the edge,
    // and a step of 0 would bring it no nearer to either.
    const double tile = Global(f, G::ball_tile_size), rowY = Global(f, G::kb_selector_y);
    // The search moves this local copy. The global cursor is written only where a creator is
    // found, so it stays put when there is none before the edge.
    double p = Global(f, G::kb_selector_x);
    // The cursor jumps over cells without a creator and stops at the board's edge: no wrap-around.
    if (ksl::Equal(direction.v, "LEFT")) {
        f.Line(2);
        const double edge = Global(f, G::tiles_start_x);
        for (;;) {
            p -= tile;
            // The edge itself is not searched: with tiles_start_x 100, a tile of 50 and the cursor
            // at 200, the cell at 150 is tested and 100 ends the loop.
            if (cmp::Le(p, edge)) break;
            if (ksl::PositionMeeting(p, rowY, ksl::obj_ball_creator_parent)) {
                ksl::Set(f.Global(G::kb_selector_x), p);
                break;
            }
        }
    } else if (ksl::Equal(direction.v, "RIGHT")) {
        f.Line(3);
        const double edge = Global(f, G::tiles_end_x);
        for (;;) {
            p += tile;
            // As on the left, a position equal to the edge within the epsilon already ends the
            // search.
            if (!cmp::Lt(p, edge)) break;
            if (ksl::PositionMeeting(p, rowY, ksl::obj_ball_creator_parent)) {
                ksl::Set(f.Global(G::kb_selector_x), p);
                break;
            }
        }
    }
}

void script_activate_ball_creator_key(CInstance* self, CInstance* other, TypedValue*, int32_t, TypedValue**) {
    ksl::Frame f(kActivateKey, self, other);
    f.Line(1);
    const double cursorX = Global(f, G::kb_selector_x), rowY = Global(f, G::kb_selector_y);
    // Needs a move without a chosen creator, a cursor in use and a creator under it; on an empty
    // cell the key does nothing.
    if (!ksl::Equal(f.Global(G::chosen_ball), 0) || !ksl::Equal(f.Global(G::kb_selector_active), 1) ||
        !ksl::PositionMeeting(cursorX, rowY, ksl::obj_ball_creator_parent))
        return;
    f.Line(2);
    CInstance* creator = ksl::InstancePosition(cursorX, rowY, ksl::obj_ball_creator_parent);
    if (creator == nullptr) return;
    // The choice runs with the creator as self, because script_choose_ball_creator reads the id, x
    // and ball_color of its self and changes that instance's sprite.
    ksl::With(f, creator->id, [&] { f.Call(script_choose_ball_creator); });
}

void script_choose_ball_creator(CInstance* self, CInstance* other, TypedValue*, int32_t, TypedValue**) {
    ksl::Frame f(kChoose, self, other);
    f.Line(1);
    // Refused once the move has its creator, and, against the computer, on any RED creator.
    if (!ksl::Equal(f.Global(G::chosen_ball), 0)) return;
    if (!Holds(f.Global(G::game_opponent), Player::Human) && !Holds(f.Self(I::ball_color), TurnColour::Green)) return;
    f.Line(2);
    // Despite its name, cpu_selected takes the id of a creator chosen by a human as well.
    ksl::Set(f.Global(G::cpu_selected), f.Get(V::id));
    // From here on ControllerMove, Alarm2 and both choosing scripts do nothing until chosen_ball
    // is 0 again.
    ksl::Set(f.Global(G::chosen_ball), 1);
    ksl::Set(f.Global(G::chosen_ball_x), f.Get(V::x));
    f.Line(3);
    ksl::Set(f.Self(I::creator_sprite), f.Self(I::creator_active_sprite));
}

void script_ball_creator_activate(CInstance* self, CInstance* other, TypedValue*, int32_t, TypedValue**) {
    ksl::Frame f(kActivate, self, other);
    f.Line(1);
    // One release per move: a request while a move runs is ignored.
    if (ksl::Equal(f.Global(G::turn_is_running), 0) && ksl::Equal(f.Self(I::creator_enabled), 1) &&
        ksl::Equal(f.Self(I::ball_activated), 0)) {
        f.Line(2);
        // Two locks close together: ball_activated for this creator and turn_is_running for all of
        // them, so a second request in the same step is refused too, whichever creator it comes
        // from.
        ksl::Set(f.Self(I::ball_activated), 1);
        ksl::Set(f.Global(G::turn_is_running), 1);
    }
}

// The array is static so that the returned span stays valid. Space and S are bound straight to the
// activating script, while Down reaches it through script_controller_down, which the touch button
// shares.
std::span<const Binding> SelectorBindings() {
    static const Binding bindings[] = {
        Handler(kCreate, Create),
        Handler(kAlarm2, Alarm2),
        Handler(kStep, Step),
        Handler(kDraw, Draw),
        Handler(kKeyboard<32>, Keyboard<32, script_activate_ball_creator_key>),
        Handler(kKeyboard<83>, Keyboard<83, script_activate_ball_creator_key>),
        Handler(kKeyboard<40>, Keyboard<40, script_controller_down>),
        Handler(kKeyboard<37>, Keyboard<37, script_controller_left>),
        Handler(kKeyboard<65>, Keyboard<65, script_controller_left>),
        Handler(kKeyboard<39>, Keyboard<39, script_controller_right>),
        Handler(kKeyboard<68>, Keyboard<68, script_controller_right>),
        Handler(kRelease<37>, KeyRelease<37, I::kb_left_button_speedup>),
        Handler(kRelease<65>, KeyRelease<65, I::kb_left_button_speedup>),
        Handler(kRelease<39>, KeyRelease<39, I::kb_right_button_speedup>),
        Handler(kRelease<68>, KeyRelease<68, I::kb_right_button_speedup>),
        Script(kChoose, script_choose_ball_creator),
        Script(kMove, script_kb_selector_move),
        Script(kActivateKey, script_activate_ball_creator_key),
        Script(kLeft, script_controller_left),
        Script(kRight, script_controller_right),
        Script(kDown, script_controller_down),
        Script(kActivate, script_ball_creator_activate),
    };
    return bindings;
}

}  // namespace game
