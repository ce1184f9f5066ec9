// The on-screen touch pads (left, down, right) and their parent. They show at 0.6 when a person's
// side may steer, light the pressed pad, dim the others, and fade out over 120 steps five seconds
// after the last release; when steering ends they keep their look for 10 / delta steps and vanish.
// The selector reads the pointers against them; their key events light them as a touch would.
#include "game/hud/Hud_Code.h"
#include "game/ksl/Ksl_Assets.h"
#include "game/ksl/Ksl_World.h"

namespace game {

namespace {
// Each event has one Code: its handler opens a Frame with it and the binding list pairs it with
// that handler, so both places must name the same event.
constinit ksl::Code kCreate{"ksl_Object_obj_touch_parent_Create_0"};
constinit ksl::Code kAlarm0{"ksl_Object_obj_touch_parent_Alarm_0"};
constinit ksl::Code kAlarm1{"ksl_Object_obj_touch_parent_Alarm_1"};
constinit ksl::Code kStep{"ksl_Object_obj_touch_parent_Step_0"};
constinit ksl::Code kDraw{"ksl_Object_obj_touch_parent_Draw_0"};
constinit ksl::Code kLeftCreate{"ksl_Object_obj_touch_left_Create_0"};
constinit ksl::Code kLeftStep{"ksl_Object_obj_touch_left_Step_0"};
constinit ksl::Code kRightCreate{"ksl_Object_obj_touch_right_Create_0"};
constinit ksl::Code kDownCreate{"ksl_Object_obj_touch_down_Create_0"};

using ksl::Fn;
using ksl::G;
using ksl::I;
using ksl::V;

double Delta(ksl::Frame& f) { return ksl::Real(f.Global(G::delta)); }
double RoomSpeed(ksl::Frame& f) { return f.Get(V::room_speed).Real(); }

void Create(CInstance* self, CInstance* other) {
    ksl::Frame f(kCreate, self, other);
    f.Line(1);
    // Starting from 0 makes the first Step with touch_show at 1 count as a fresh showing, which
    // sets the mode and starts the countdown.
    ksl::Set(f.Self(I::local_touch_show), 0);
    ksl::Set(f.Self(I::touch_show_mode), 0);
    ksl::Set(f.Self(I::touch_alpha), 0);
    f.Set(V::image_xscale, 2);
    f.Set(V::image_yscale, 2);
}

void Step(CInstance* self, CInstance* other) {
    ksl::Frame f(kStep, self, other);
    f.Line(1);
    if (ksl::Equal(f.Global(G::touch_show), 1)) {
        if (ksl::Equal(f.Self(I::local_touch_show), 0)) {
            ksl::Set(f.Self(I::local_touch_show), 1);
            ksl::Set(f.Self(I::touch_show_mode), 1);
            // Set only on the change from hidden to shown; setting it on every step would keep the
            // alarm from ever running out. At 60 steps a second and a delta of 1 it waits 60 * 5 /
            // 1 = 300 steps.
            f.Set(V::alarm, RoomSpeed(f) * 5 / Delta(f), 0);
        }
    } else {
        f.Line(8);
        // local_touch_show still holds the previous step's state here, so this runs once, on the
        // step where steering ends. The reset below has to come after it.
        if (ksl::Equal(f.Self(I::local_touch_show), 1)) f.Set(V::alarm, 10 / Delta(f), 1);
        ksl::Set(f.Self(I::local_touch_show), 0);
    }
    f.Line(12);
    // Read after the changes above, so a pad that has just been shown gets its alpha in the same
    // step. Mode 0 is hidden, 1 is waiting at 0.6, 2 is fully lit and 3 is fading. The fade takes
    // 0.005 a step whatever delta is, hence 0.6 / 0.005 = 120 steps.
    const TypedValue& mode = f.Self(I::touch_show_mode);
    if (ksl::Equal(mode, 0)) ksl::Set(f.Self(I::touch_alpha), 0);
    else if (ksl::Equal(mode, 1)) ksl::Set(f.Self(I::touch_alpha), 0.6);
    else if (ksl::Equal(mode, 2)) ksl::Set(f.Self(I::touch_alpha), 1);
    else if (ksl::Equal(mode, 3) && ksl::Greater(f.Self(I::touch_alpha), 0))
        ksl::Set(f.Self(I::touch_alpha), ksl::Real(f.Self(I::touch_alpha)) - 0.005);
}

// Five seconds after the pads were shown or last released: fade out, unless one is held.
void Alarm0(CInstance* self, CInstance* other) {
    ksl::Frame f(kAlarm0, self, other);
    f.Line(1);
    // With a pad held the mode stays as it is, and this handler does not set the alarm again.
    if (ksl::Equal(f.Global(G::touch_pressed), 0)) ksl::Set(f.Self(I::touch_show_mode), 3);
}

void Alarm1(CInstance* self, CInstance* other) {
    ksl::Frame f(kAlarm1, self, other);
    f.Line(1);
    // Only the mode changes here; the next Step turns it into an alpha of 0.
    ksl::Set(f.Self(I::touch_show_mode), 0);
}

void Draw(CInstance* self, CInstance* other) {
    ksl::Frame f(kDraw, self, other);
    f.Line(1);
    // The scale of 2 repeats the image_xscale and image_yscale set in Create, so the picture keeps
    // the size of the instance. Change them together. The alpha is the pad's own touch_alpha,
    // which Step works out.
    f.Call(Fn::draw_sprite_ext, {ksl::Value::Of(f.Self(I::var_obj_sprite)), f.Get(V::image_index), f.Get(V::x), f.Get(V::y), 2,
                                 2, 0, ksl::c_white, ksl::Value::Of(f.Self(I::touch_alpha))});
}

template <const ksl::Code& Frame, int32_t Sprite>
void ChildCreate(CInstance* self, CInstance* other) {
    ksl::Frame f(Frame, self, other);
    f.Line(1);
    // The parent's Create sets the mode, the alpha and the scale but no sprite, so each child has
    // to name the one that Draw will use.
    ksl::Set(f.Self(I::var_obj_sprite), Sprite);
    f.Line(2);
    f.Call(Fn::event_inherited);
}

void LeftStep(CInstance* self, CInstance* other) {
    ksl::Frame f(kLeftStep, self, other);
    f.Line(1);
    // An event of the child replaces the parent's, so without this call the left pad would never
    // update its mode or alpha.
    f.Call(Fn::event_inherited);
}

// The key events of a pad: a press lights it as a touch would, a release dims all three.
template <const ksl::Code& Frame, bool Press>
void Key(CInstance* self, CInstance* other) {
    ksl::Frame f(Frame, self, other);
    f.Line(1);
    f.Call(ScriptByName(Press ? "script_touch_mouse_press" : "script_touch_mouse_release"));
}

// Declares the press and release Codes of one key. For obj_touch_left and 37 the first is
// k_obj_touch_left_press_37, named ksl_Object_obj_touch_left_KeyPress_37. TOUCH_KEY_BINDINGS
// pastes the same identifiers together, so a new key needs a line in both lists.
#define TOUCH_KEY_FRAMES(object, key)                                                 \
    constinit ksl::Code k_##object##_press_##key{"ksl_Object_" #object "_KeyPress_" #key}; \
    constinit ksl::Code k_##object##_release_##key{"ksl_Object_" #object "_KeyRelease_" #key};
TOUCH_KEY_FRAMES(obj_touch_left, 37)
TOUCH_KEY_FRAMES(obj_touch_left, 65)
TOUCH_KEY_FRAMES(obj_touch_right, 39)
TOUCH_KEY_FRAMES(obj_touch_right, 68)
TOUCH_KEY_FRAMES(obj_touch_down, 32)
TOUCH_KEY_FRAMES(obj_touch_down, 40)
TOUCH_KEY_FRAMES(obj_touch_down, 83)
#undef TOUCH_KEY_FRAMES

#define TOUCH_KEY_BINDINGS(object, key)                                           \
    Handler(k_##object##_press_##key, Key<k_##object##_press_##key, true>), \
        Handler(k_##object##_release_##key, Key<k_##object##_release_##key, false>)

}  // namespace

std::span<const Binding> TouchButtonBindings() {
    // Static because the returned span only points at the array.
    static const Binding bindings[] = {
        Handler(kCreate, Create),
        Handler(kAlarm0, Alarm0),
        Handler(kAlarm1, Alarm1),
        Handler(kStep, Step),
        Handler(kDraw, Draw),
        Handler(kLeftCreate, ChildCreate<kLeftCreate, ksl::spr_touch_left>),
        Handler(kLeftStep, LeftStep),
        Handler(kRightCreate, ChildCreate<kRightCreate, ksl::spr_touch_right>),
        Handler(kDownCreate, ChildCreate<kDownCreate, ksl::spr_touch_down>),
        TOUCH_KEY_BINDINGS(obj_touch_left, 37),
        TOUCH_KEY_BINDINGS(obj_touch_left, 65),
        TOUCH_KEY_BINDINGS(obj_touch_right, 39),
        TOUCH_KEY_BINDINGS(obj_touch_right, 68),
        TOUCH_KEY_BINDINGS(obj_touch_down, 32),
        TOUCH_KEY_BINDINGS(obj_touch_down, 40),
        TOUCH_KEY_BINDINGS(obj_touch_down, 83),
    };
    return bindings;
}
#undef TOUCH_KEY_BINDINGS

}  // namespace game
