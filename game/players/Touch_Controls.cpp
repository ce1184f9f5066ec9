// The on-screen touch buttons' side of a move: with touch control on, the selector looks at every
// touch point each step and a point on the left, right or down button does what Left, Right and Down
// do (so a held button repeats and accelerates like a held key, and lifting it resets the hold
// counter like a key release); the scripts that place, show, light and remove the buttons.
#include "game/Game_Values.h"
#include "game/ksl/Ksl_Assets.h"
#include "game/ksl/Ksl_World.h"
#include "game/players/Players_Code.h"

namespace game {

namespace {
constinit ksl::Code kShow{"ksl_Script_script_show_touch_controls"};
constinit ksl::Code kHide{"ksl_Script_script_hide_touch_controls"};
constinit ksl::Code kPlace{"ksl_Script_script_place_touch_buttons"};
constinit ksl::Code kDestroy{"ksl_Script_script_destroy_touch_buttons"};
constinit ksl::Code kSwitchOff{"ksl_Script_script_touch_switch_off"};
constinit ksl::Code kPress{"ksl_Script_script_touch_mouse_press"};
constinit ksl::Code kRelease{"ksl_Script_script_touch_mouse_release"};

using ksl::Fn;
using ksl::G;
using ksl::I;
using ksl::V;

// Touch points 0 to 4 (point 0 is also the mouse), and the left button of each.
constexpr int kTouchPoints = 5;
constexpr int kMbLeft = 1;

struct Button {
    int32_t object;
    ksl::ScriptFn controller;
    G pressed;
};

void DestroyButtons(ksl::Frame& f) {
    for (int32_t object : {ksl::obj_touch_left, ksl::obj_touch_down, ksl::obj_touch_right})
        ksl::With(f, object, [&] { ksl::Destroy(f.self); });
    ksl::Set(f.Global(G::touch_objects_created), 0);
}

}  // namespace

void Touch_PollButtons(ksl::Frame& f) {
    // Tested in this order; a point acts on the first button it meets.
    const Button buttons[] = {{ksl::obj_touch_left, script_controller_left, G::touch_left_pressed},
                              {ksl::obj_touch_right, script_controller_right, G::touch_right_pressed},
                              {ksl::obj_touch_down, script_controller_down, G::touch_down_pressed}};
    bool held[3] = {false, false, false};
    for (int point = 0; point < kTouchPoints; ++point) {
        if (f.Call(Fn::device_mouse_check_button, {point, kMbLeft}).Real() <= 0.5) continue;
        const double x = f.Call(Fn::device_mouse_x, {point}).Real();
        const double y = f.Call(Fn::device_mouse_y, {point}).Real();
        for (size_t b = 0; b < 3; ++b) {
            if (!ksl::PositionMeeting(x, y, buttons[b].object)) continue;
            f.Call(buttons[b].controller);
            held[b] = true;
            ksl::Set(f.Global(buttons[b].pressed), 1);
            ksl::With(f, buttons[b].object, [&] { f.Call(script_touch_mouse_press); });
            break;
        }
    }
    // A button no point held this step is released; left and right start their hold counters again.
    const I counters[] = {I::kb_left_button_speedup, I::kb_right_button_speedup};
    for (size_t b = 0; b < 3; ++b) {
        if (held[b] || !ksl::Equal(f.Global(buttons[b].pressed), 1)) continue;
        f.Call(script_touch_mouse_release);
        if (b < 2) ksl::Set(f.Self(counters[b]), 0);
        ksl::Set(f.Global(buttons[b].pressed), 0);
    }
}

void script_show_touch_controls(CInstance* self, CInstance* other, TypedValue*, int32_t, TypedValue**) {
    ksl::Frame f(kShow, self, other);
    f.Line(1);
    if (Holds(f.Global(G::current_player), Player::Human)) ksl::Set(f.Global(G::touch_show), 1);
}

// Never called by the game; it sets the flag exactly as the show script does.
void script_hide_touch_controls(CInstance* self, CInstance* other, TypedValue*, int32_t, TypedValue**) {
    ksl::Frame f(kHide, self, other);
    f.Line(1);
    ksl::Set(f.Global(G::touch_show), 1);
}

void script_place_touch_buttons(CInstance* self, CInstance* other, TypedValue*, int32_t, TypedValue**) {
    ksl::Frame f(kPlace, self, other);
    f.Line(1);
    if (!ksl::Equal(f.Global(G::touch_screen), 1) || !ksl::Equal(f.Global(G::touch_objects_created), 0)) return;
    f.Line(2);
    ksl::Create(38, 802, ksl::obj_touch_left);
    ksl::Create(528, 802, ksl::obj_touch_down);
    ksl::Create(1430, 802, ksl::obj_touch_right);
    ksl::Set(f.Global(G::touch_objects_created), 1);
}

void script_destroy_touch_buttons(CInstance* self, CInstance* other, TypedValue*, int32_t, TypedValue**) {
    ksl::Frame f(kDestroy, self, other);
    f.Line(1);
    if (ksl::Equal(f.Global(G::touch_screen), 1)) DestroyButtons(f);
}

void script_touch_switch_off(CInstance* self, CInstance* other, TypedValue*, int32_t, TypedValue**) {
    ksl::Frame f(kSwitchOff, self, other);
    f.Line(1);
    DestroyButtons(f);
}

void script_touch_mouse_press(CInstance* self, CInstance* other, TypedValue*, int32_t, TypedValue**) {
    ksl::Frame f(kPress, self, other);
    f.Line(1);
    if (!ksl::Equal(f.Global(G::touch_show), 1)) return;
    f.Line(2);
    ksl::Set(f.Global(G::touch_pressed), 1);
    ksl::With(f, ksl::obj_touch_parent, [&] { ksl::Set(f.Self(I::touch_show_mode), 1); });
    f.Line(3);
    ksl::Set(f.Self(I::touch_show_mode), 2);
}

void script_touch_mouse_release(CInstance* self, CInstance* other, TypedValue*, int32_t, TypedValue**) {
    ksl::Frame f(kRelease, self, other);
    f.Line(1);
    ksl::Set(f.Global(G::touch_pressed), 0);
    if (!ksl::Equal(f.Global(G::touch_show), 1)) return;
    f.Line(2);
    // Every button dims and fades out five seconds after the last release.
    ksl::With(f, ksl::obj_touch_parent, [&] {
        ksl::Set(f.Self(I::touch_show_mode), 1);
        f.Set(V::alarm, f.Get(V::room_speed).Real() * 5 / ksl::Real(f.Global(G::delta)), 0);
        ksl::Set(f.Self(I::local_touch_show), 1);
    });
}

std::span<const Binding> TouchBindings() {
    static const Binding bindings[] = {
        Script(kShow, script_show_touch_controls),  Script(kHide, script_hide_touch_controls),
        Script(kPlace, script_place_touch_buttons), Script(kDestroy, script_destroy_touch_buttons),
        Script(kSwitchOff, script_touch_switch_off), Script(kPress, script_touch_mouse_press),
        Script(kRelease, script_touch_mouse_release),
    };
    return bindings;
}

}  // namespace game
