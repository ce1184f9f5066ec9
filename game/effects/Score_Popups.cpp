// The score pop-ups: "+points" where a ball scores and "+" with the power text where a power bonus
// was taken. Each grows (and rises, when asked) from its creation; one second later a countdown
// starts, and when it runs out the text is gone at once (image_alpha only counts; the text itself
// is drawn at the drawing alpha in force).
#include "game/Game_Values.h"
#include "game/effects/Effects_Code.h"
#include "game/ksl/Ksl_Assets.h"

namespace game {

namespace {

using ksl::Fn;
using ksl::G;
using ksl::I;
using ksl::V;
using ksl::Value;

// What the two kinds do differently.
struct Popup {
    // The three shared events keep one code record per kind, so that the common bodies below run
    // in a Frame opened for the right object.
    ksl::Code alarm0;
    ksl::Code step;
    ksl::Code draw;
    // True for the points pop-up. It decides whether the growth and fade steps come from self or
    // are worked out again, and which text and colour are drawn.
    bool points;
};
// The strings are matched to the fields by position: alarm, step, draw.
constinit Popup kPoints{"ksl_Object_obj_instant_points_Alarm_0", "ksl_Object_obj_instant_points_Step_0",
                        "ksl_Object_obj_instant_points_Draw_0", true};
constinit Popup kPower{"ksl_Object_obj_instant_power_Alarm_0", "ksl_Object_obj_instant_power_Step_0",
                       "ksl_Object_obj_instant_power_Draw_0", false};

// The first phase lasts one second at the frame factor of the creation.
void ArmFirstPhase(ksl::Frame& f) { f.Set(V::alarm, f.Get(V::room_speed).Real() / effects::Delta(f), 0); }

constinit ksl::Code kPointsCreate{"ksl_Object_obj_instant_points_Create_0"};

// Sets up a pop-up that stands still and grows. Its step sizes are worked out once here and kept
// in self, where PopupStep finds them.
void PointsCreate(CInstance* self, CInstance* other) {
    ksl::Frame f(kPointsCreate, self, other);
    f.Line(1);
    // A copy for this instance, so a later change of the global does not reach a pop-up already on
    // screen. It is used as a divisor and must not be zero.
    ksl::Set(f.Self(I::LOC_RSM), f.Global(G::RSM));
    ksl::Set(f.Self(I::moving_up), 0);
    ksl::Set(f.Self(I::allow_fade), 0);
    ksl::Set(f.Self(I::scale), 0.3);
    const double rsm = ksl::Real(f.Self(I::LOC_RSM));
    // With LOC_RSM at 1 the text grows by 0.03 a step, with 2 by 0.015.
    ksl::Set(f.Self(I::scale_step), 0.03 / rsm);
    ksl::Set(f.Self(I::fade_step), 0.1 / rsm);
    ksl::Set(f.Self(I::show_points), "");
    f.Line(8);
    // At a room speed of 60 and a frame factor of 2 the alarm is set to 30 steps, which is one
    // second when only 30 steps run in it.
    ArmFirstPhase(f);
    f.Line(9);
    ksl::Set(f.Self(I::var_speed), 0);
    ksl::Set(f.Self(I::col_points), f.Global(G::col_points));
    ksl::Set(f.Self(I::col_points_outline), f.Global(G::col_points_outline));
}

constinit ksl::Code kPowerCreate{"ksl_Object_obj_instant_power_Create_0"};

// Differs from PointsCreate in rising from the start and in storing no step sizes: PopupStep
// derives them from LOC_RSM for this kind.
void PowerCreate(CInstance* self, CInstance* other) {
    ksl::Frame f(kPowerCreate, self, other);
    f.Line(1);
    ksl::Set(f.Self(I::LOC_RSM), f.Global(G::RSM));
    ksl::Set(f.Self(I::moving_up), 1);
    f.Line(3);
    // The result need not be a text; PopupDraw checks it before use.
    ksl::Set(f.Self(I::str_popup_text),
             f.Call(Fn::ds_map_find_value, {effects::Held(f, G::lang_ds_map), "game_bonus_power"}));
    f.Line(4);
    ksl::Set(f.Self(I::allow_fade), 0);
    ksl::Set(f.Self(I::scale), 0.3);
    f.Line(6);
    // The colour is settled by the side to move at creation and stays when the turn changes.
    // Anything but green gets the red colour.
    const bool green = Holds(f.Global(G::current_turn), TurnColour::Green);
    ksl::Set(f.Self(I::text_color), f.Global(green ? G::col_inst_power_green : G::col_inst_power_red));
    ksl::Set(f.Self(I::col_points_outline), f.Global(G::col_points_outline));
    f.Line(8);
    ArmFirstPhase(f);
    ksl::Set(f.Self(I::var_speed), 0);
}

// Only opens the countdown; PopupStep does the counting, while growth and rise go on as before.
void PopupAlarm0(ksl::Frame& f) {
    f.Line(1);
    ksl::Set(f.Self(I::allow_fade), 1);
}
void PointsAlarm0(CInstance* self, CInstance* other) {
    ksl::Frame f(kPoints.alarm0, self, other);
    PopupAlarm0(f);
}
void PowerAlarm0(CInstance* self, CInstance* other) {
    ksl::Frame f(kPower.alarm0, self, other);
    PopupAlarm0(f);
}

// Grows, counts down once allowed (gone at the runtime's epsilon), and rises faster and faster.
void PopupStep(ksl::Frame& f, const Popup& kind) {
    const double delta = effects::Delta(f), rsm = ksl::Real(f.Self(I::LOC_RSM));
    f.Line(1);
    // Both branches follow the same formula, 0.03 / rsm. For the points it was worked out in
    // PointsCreate.
    const double grow = kind.points ? ksl::Real(f.Self(I::scale_step)) : 0.03 / rsm;
    // From 0.3, with both factors at 1, the scale reaches 0.3 + 60 * 0.03 = 2.1 after 60 steps.
    ksl::Set(f.Self(I::scale), ksl::Real(f.Self(I::scale)) + grow * delta);
    f.Line(2);
    if (ksl::Equal(f.Self(I::allow_fade), 1)) {
        const double fade = kind.points ? ksl::Real(f.Self(I::fade_step)) : 0.1 / rsm;
        // From a full alpha of 1, with both factors at 1, the countdown takes ten steps.
        f.Set(V::image_alpha, f.Get(V::image_alpha).Real() - fade * delta);
        f.Line(4);
        // Ten subtractions of 0.1 from 1 can leave a tiny positive remainder; a plain comparison
        // with 0 would then keep the text one step longer.
        if (!ksl::Greater(f.Get(V::image_alpha).v, 0)) {
            ksl::Destroy(f.self);
            // Leaves at once so that no movement is set on an instance just destroyed.
            return;
        }
    }
    f.Line(6);
    if (ksl::Equal(f.Self(I::moving_up), 1)) {
        // Directions are in degrees counter-clockwise from the right, so 90 is straight up.
        f.Set(V::direction, 90);
        TypedValue& speed = f.Self(I::var_speed);
        // The reference writes the new value back into self, where it builds up: 0.35 after ten
        // steps. Only the speed given to the runtime is multiplied by the frame factor, here 0.7
        // at a factor of 2.
        ksl::Set(speed, ksl::Real(speed) + 0.035);
        f.Set(V::speed, ksl::Real(speed) * delta);
    }
}
void PointsStep(CInstance* self, CInstance* other) {
    ksl::Frame f(kPoints.step, self, other);
    PopupStep(f, kPoints);
}
void PowerStep(CInstance* self, CInstance* other) {
    ksl::Frame f(kPower.step, self, other);
    PopupStep(f, kPower);
}

void PopupDraw(ksl::Frame& f, const Popup& kind) {
    f.Line(1);
    // Font and alignment are shared drawing state that other draw events may have changed, so they
    // are set on each draw.
    f.Call(Fn::draw_set_font, {ksl::font_hud_points});
    // 1 means centred, here and in the next call, so the text grows evenly around the instance's
    // position.
    f.Call(Fn::draw_set_halign, {1});
    f.Call(Fn::draw_set_valign, {1});
    f.Line(4);
    Value text = effects::Held(f, I::show_points);
    Value face = effects::Held(f, I::col_points);
    if (!kind.points) {
        // A language without the power text shows "+" alone.
        const Value power = effects::Held(f, I::str_popup_text);
        text = Value(std::string("+") + (power.IsText() ? power.Text() : ""));
        face = effects::Held(f, I::text_color);
    }
    // Used for both width and height, so the text keeps its proportions as it grows.
    const Value scale = effects::Held(f, I::scale);
    f.Call(ScriptByName("draw_text_transformed_outline2"),
           {f.Get(V::x), f.Get(V::y), text, scale, scale, 0, face, effects::Held(f, I::col_points_outline), 2});
}
void PointsDraw(CInstance* self, CInstance* other) {
    ksl::Frame f(kPoints.draw, self, other);
    PopupDraw(f, kPoints);
}
void PowerDraw(CInstance* self, CInstance* other) {
    ksl::Frame f(kPower.draw, self, other);
    PopupDraw(f, kPower);
}

}  // namespace

// The alarm, step and draw rows take their records from kPoints and kPower, the same ones the
// handlers open their frames with.
std::span<const Binding> ScorePopupBindings() {
    static const Binding rows[] = {
        Handler(kPointsCreate, &PointsCreate),
        Handler(kPoints.alarm0, &PointsAlarm0),
        Handler(kPoints.step, &PointsStep),
        Handler(kPoints.draw, &PointsDraw),
        Handler(kPowerCreate, &PowerCreate),
        Handler(kPower.alarm0, &PowerAlarm0),
        Handler(kPower.step, &PowerStep),
        Handler(kPower.draw, &PowerDraw),
    };
    return rows;
}

}  // namespace game
