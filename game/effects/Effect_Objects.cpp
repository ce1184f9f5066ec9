// The effect objects: the eighteen win emitters that circle a winning ball, the two power spinners
// that spiral in where a charged ball strikes, and the explosion that bursts where a piece goes
// (each owns its particle system and removes itself once its last particle has died); and the
// screen shake.
#include "game/effects/Effects_Code.h"
#include "game/ksl/Ksl_Assets.h"

namespace game {

namespace {

using ksl::Fn;
using ksl::G;
using ksl::I;
using ksl::V;
using ksl::Value;
using effects::Held;

// The two rotating emitters differ only in these.
struct Spin {
    const char* prefix;  // frame name up to the event
    // speed is in degrees a step and length is the circle's radius. The increase and the decrease
    // apply per step after division by LOC_RSM. endLength is the radius at which SpinStep ends the
    // spin.
    double speed, length, speedIncrease, lengthDecrease, endLength;
    bool clockwise;
    // Script names: stream runs on each active step, destroy from alarm 0, cleaner from both
    // Destroy and Room End.
    const char* stream;
    const char* destroy;
    const char* cleaner;
};
// With no decrease the radius stays at 15 and does not reach 5, so alarm 2 ends this spin. The
// length must stay above endLength: otherwise SpinStep would set alarm 0 to 1 on every step and
// cut short the three seconds that SpinAlarm2 grants.
constexpr Spin kWin{"ksl_Object_obj_win_rotating_particle_emitter_",
                    2,
                    15,
                    0,
                    0,
                    5,
                    true,
                    "script_part_ball_winner_stream",
                    "script_part_ball_winner_destroy",
                    "script_part_ball_winner_cleaner"};
// Ends by its radius. With LOC_RSM at 1, going from 50 to 25 by 1.25 takes 20 steps, while the
// speed climbs from 10 to 30. With Delta at 1 the turns add up to 10 + 11 + ... + 29 = 390
// degrees, a little over one round.
constexpr Spin kSpinner{"ksl_Object_obj_powerspinner_rotating_particle_emitter_",
                        10,
                        50,
                        1,
                        1.25,
                        25,
                        false,
                        "script_part_power_spinner_stream",
                        "script_part_power_spinner_destroy",
                        "script_part_power_spinner_cleaner"};

// The script is looked up by its name on each call, so the names in Spin and in the calls below
// must match the scripts' names exactly. It runs in the calling instance's frame.
void CallNamed(ksl::Frame& f, const char* script, std::initializer_list<Value> arguments = {}) {
    f.Call(ScriptByName(script), arguments);
}

// Copies the starting values into the instance, where a creator can still change them before alarm
// 1 starts the spin. The end radius and the direction are not copied: SpinStep reads them from the
// Spin constant, so they are the same for all emitters of a kind.
void SetSpinDefaults(ksl::Frame& f, const Spin& spin) {
    ksl::Set(f.Self(I::rot_speed), spin.speed);
    ksl::Set(f.Self(I::rot_length), spin.length);
    ksl::Set(f.Self(I::rot_place), 0);
    ksl::Set(f.Self(I::rot_speed_increase_step), spin.speedIncrease);
    ksl::Set(f.Self(I::rot_length_decrease_step), spin.lengthDecrease);
    // Holds SpinStep still until alarm 1, when the creator has had its chance to set centre, angle
    // and colours.
    ksl::Set(f.Self(I::active), 0);
}

// Placeholders for what the creator fills in after creation. An emitter whose centre is left alone
// circles the room's origin in white.
void StartCommon(ksl::Frame& f) {
    // Taken once, so a later change of the global does not alter the pace of a spin already under
    // way.
    ksl::Set(f.Self(I::LOC_RSM), f.Global(G::RSM));
    ksl::Set(f.Self(I::rot_center_x), 0);
    ksl::Set(f.Self(I::rot_center_y), 0);
    ksl::Set(f.Self(I::part_color1), ksl::c_white);
    ksl::Set(f.Self(I::part_color2), ksl::c_white);
}

// Moves on the circle, turns (scaled by the frame factor), tightens and speeds up (not scaled),
// sprays; stops once the radius is down to the end radius.
void SpinStep(ksl::Frame& f, const Spin& spin) {
    f.Line(1);
    if (ksl::Equal(f.Self(I::active), 1)) {
        const Value length = Held(f, I::rot_length), place = Held(f, I::rot_place);
        // The position uses the angle and radius from before this step's changes. lengthdir_y is
        // negative for angles between 0 and 180, as y points down, so a growing angle runs
        // counter-clockwise on the screen.
        f.Set(V::x, ksl::Real(f.Self(I::rot_center_x)) + f.Call(Fn::lengthdir_x, {length, place}).Real());
        f.Set(V::y, ksl::Real(f.Self(I::rot_center_y)) + f.Call(Fn::lengthdir_y, {length, place}).Real());
        f.Line(2);
        TypedValue& angle = f.Self(I::rot_place);
        const double turn = ksl::Real(f.Self(I::rot_speed)) * effects::Delta(f);
        if (spin.clockwise) {
            ksl::Set(angle, ksl::Real(angle) - turn);
            // For example -359 less 2 is -361, stored as -1. One correction is enough as long as a
            // single turn stays below 360 degrees.
            if (!ksl::Greater(angle, -360)) ksl::Set(angle, ksl::Real(angle) + 360);
        } else {
            ksl::Set(angle, ksl::Real(angle) + turn);
            // The mirror case: 355 plus 10 is 365, stored as 5.
            if (!ksl::Less(angle, 360)) ksl::Set(angle, ksl::Real(angle) - 360);
        }
        f.Line(3);
        // Divides both changes, so at 2 the spinner shrinks by 0.625 a step and needs 40 steps
        // instead of 20. It must not be zero.
        const double rsm = ksl::Real(f.Self(I::LOC_RSM));
        ksl::Set(f.Self(I::rot_length),
                 ksl::Real(f.Self(I::rot_length)) - ksl::Real(f.Self(I::rot_length_decrease_step)) / rsm);
        ksl::Set(f.Self(I::rot_speed),
                 ksl::Real(f.Self(I::rot_speed)) + ksl::Real(f.Self(I::rot_speed_increase_step)) / rsm);
        f.Line(4);
        // Called after the move, so the script runs with the emitter at its new place. The step
        // that reaches the end radius still sprays once.
        CallNamed(f, spin.stream);
    }
    f.Line(5);
    // Stands outside the active test, and the radius no longer changes once active is 0. From then
    // on each Step sets alarm 0 to 1 again, so the destroy script is called every step for as long
    // as the instance lives.
    if (!ksl::Greater(f.Self(I::rot_length), spin.endLength)) {
        ksl::Set(f.Self(I::active), 0);
        f.Set(V::alarm, 1, 0);
    }
}

// Alarm 2: the sparks stop and the emitter waits three seconds before it drains.
void SpinAlarm2(ksl::Frame& f) {
    f.Line(1);
    ksl::Set(f.Self(I::active), 0);
    // At room speed 60 and Delta 1 this is 180 steps. Dividing by Delta keeps the wait at three
    // seconds when the frame factor changes.
    f.Set(V::alarm, f.Get(V::room_speed).Real() * 3 / effects::Delta(f), 0);
}

constinit ksl::Code kWinCreate{"ksl_Object_obj_win_rotating_particle_emitter_Create_0"};

void WinCreate(CInstance* self, CInstance* other) {
    ksl::Frame f(kWinCreate, self, other);
    f.Line(1);
    StartCommon(f);
    f.Line(2);
    // The particles are made at once, still in the default white; WinAlarm1 sends the creator's
    // colours afterwards.
    CallNamed(f, "script_part_ball_winner_create", {Held(f, I::part_color1), Held(f, I::part_color2)});
    f.Line(3);
    SetSpinDefaults(f, kWin);
    ksl::Set(f.Self(I::drawing), 0);
    f.Line(4);
    // Alarm 1 starts the emitter a step later and alarm 2 stops it after a third of a second. At
    // room speed 60 and Delta 1 alarm 2 is 20, which leaves 19 active steps of 2 degrees, a sweep
    // of about 38.
    f.Set(V::alarm, 1, 1);
    f.Set(V::alarm, f.Get(V::room_speed).Real() / 3 / effects::Delta(f), 2);
}

constinit ksl::Code kWinDestroy{"ksl_Object_obj_win_rotating_particle_emitter_Destroy_0"};

// Runs when the instance is destroyed during play; WinRoomEnd covers the other way out.
void WinDestroy(CInstance* self, CInstance* other) {
    ksl::Frame f(kWinDestroy, self, other);
    f.Line(1);
    CallNamed(f, kWin.cleaner);
}

constinit ksl::Code kWinAlarm0{"ksl_Object_obj_win_rotating_particle_emitter_Alarm_0"};

// Destroys nothing by itself but hands over to the destroy script, three seconds after SpinAlarm2
// stopped the sparks.
void WinAlarm0(CInstance* self, CInstance* other) {
    ksl::Frame f(kWinAlarm0, self, other);
    f.Line(1);
    CallNamed(f, kWin.destroy);
}

constinit ksl::Code kWinAlarm1{"ksl_Object_obj_win_rotating_particle_emitter_Alarm_1"};

void WinAlarm1(CInstance* self, CInstance* other) {
    ksl::Frame f(kWinAlarm1, self, other);
    f.Line(1);
    CallNamed(f, "script_part_ball_winner_set_color", {Held(f, I::part_color1), Held(f, I::part_color2)});
    f.Line(2);
    // A particle system draws itself by default. That is switched off here because WinDrawEnd
    // draws it by hand; with both at work the sparks would be drawn twice.
    f.Call(Fn::part_system_automatic_draw, {Held(f, I::particle_sys_ball_winner), 0});
    f.Line(3);
    ksl::Set(f.Self(I::active), 1);
    // Separate from active: alarm 2 clears active but leaves drawing at 1, so sparks already in
    // the air stay visible until they die.
    ksl::Set(f.Self(I::drawing), 1);
}

constinit ksl::Code kWinAlarm2{"ksl_Object_obj_win_rotating_particle_emitter_Alarm_2"};

void WinAlarm2(CInstance* self, CInstance* other) {
    ksl::Frame f(kWinAlarm2, self, other);
    SpinAlarm2(f);
}

constinit ksl::Code kWinStep{"ksl_Object_obj_win_rotating_particle_emitter_Step_0"};

void WinStep(CInstance* self, CInstance* other) {
    ksl::Frame f(kWinStep, self, other);
    SpinStep(f, kWin);
}

constinit ksl::Code kWinRoomEnd{"ksl_Object_obj_win_rotating_particle_emitter_Other_5"};

// Instances that go because the room ends get no Destroy event, so the cleaner has to be called
// from here as well.
void WinRoomEnd(CInstance* self, CInstance* other) {
    ksl::Frame f(kWinRoomEnd, self, other);
    f.Line(1);
    CallNamed(f, kWin.cleaner);
}

// The sparks are drawn after the room's instances.
constinit ksl::Code kWinDrawEnd{"ksl_Object_obj_win_rotating_particle_emitter_Draw_73"};

void WinDrawEnd(CInstance* self, CInstance* other) {
    ksl::Frame f(kWinDrawEnd, self, other);
    f.Line(1);
    // The flag keeps this from drawing before WinAlarm1 has switched automatic drawing off.
    if (ksl::Equal(f.Self(I::drawing), 1)) f.Call(Fn::part_system_drawit, {Held(f, I::particle_sys_ball_winner)});
}

constinit ksl::Code kSpinnerCreate{"ksl_Object_obj_powerspinner_rotating_particle_emitter_Create_0"};

// Unlike WinCreate it makes no particles yet and sets no alarm 2: the particles wait for alarm 1,
// and the shrinking radius ends the spin.
void SpinnerCreate(CInstance* self, CInstance* other) {
    ksl::Frame f(kSpinnerCreate, self, other);
    f.Line(1);
    StartCommon(f);
    f.Line(2);
    SetSpinDefaults(f, kSpinner);
    f.Line(3);
    f.Set(V::alarm, 1, 1);
}

constinit ksl::Code kSpinnerDestroy{"ksl_Object_obj_powerspinner_rotating_particle_emitter_Destroy_0"};

void SpinnerDestroy(CInstance* self, CInstance* other) {
    ksl::Frame f(kSpinnerDestroy, self, other);
    f.Line(1);
    CallNamed(f, kSpinner.cleaner);
}

constinit ksl::Code kSpinnerAlarm0{"ksl_Object_obj_powerspinner_rotating_particle_emitter_Alarm_0"};

void SpinnerAlarm0(CInstance* self, CInstance* other) {
    ksl::Frame f(kSpinnerAlarm0, self, other);
    f.Line(1);
    CallNamed(f, kSpinner.destroy);
}

constinit ksl::Code kSpinnerAlarm1{"ksl_Object_obj_powerspinner_rotating_particle_emitter_Alarm_1"};

void SpinnerAlarm1(CInstance* self, CInstance* other) {
    ksl::Frame f(kSpinnerAlarm1, self, other);
    f.Line(1);
    // By now the creator has set the colours, so they go straight into the create script and no
    // later recolouring is needed.
    CallNamed(f, "script_part_power_spinner_create", {Held(f, I::part_color1), Held(f, I::part_color2)});
    f.Line(2);
    // Comes after the create script, so SpinStep does not call the stream script before the
    // particles exist.
    ksl::Set(f.Self(I::active), 1);
}

constinit ksl::Code kSpinnerAlarm2{"ksl_Object_obj_powerspinner_rotating_particle_emitter_Alarm_2"};

void SpinnerAlarm2(CInstance* self, CInstance* other) {
    ksl::Frame f(kSpinnerAlarm2, self, other);
    SpinAlarm2(f);
}

constinit ksl::Code kSpinnerStep{"ksl_Object_obj_powerspinner_rotating_particle_emitter_Step_0"};

void SpinnerStep(CInstance* self, CInstance* other) {
    ksl::Frame f(kSpinnerStep, self, other);
    SpinStep(f, kSpinner);
}

constinit ksl::Code kSpinnerRoomEnd{"ksl_Object_obj_powerspinner_rotating_particle_emitter_Other_5"};

// Needed beside SpinnerDestroy for the same reason as in the win emitter: a room change skips the
// Destroy event.
void SpinnerRoomEnd(CInstance* self, CInstance* other) {
    ksl::Frame f(kSpinnerRoomEnd, self, other);
    f.Line(1);
    CallNamed(f, kSpinner.cleaner);
}

constinit ksl::Code kExplodeCreate{"ksl_Object_obj_particle_explode_Create_0"};

void ExplodeCreate(CInstance* self, CInstance* other) {
    ksl::Frame f(kExplodeCreate, self, other);
    f.Line(1);
    // Defaults that the creator may replace within the next step. ExplodeAlarm1 reads shape and
    // blend again, and the quantity is read at each burst.
    ksl::Set(f.Self(I::part_shape), ksl::spr_pt_shape_disk);
    ksl::Set(f.Self(I::part_quantity), 90);
    ksl::Set(f.Self(I::part_blend), 1);
    f.Line(2);
    CallNamed(f, "script_particle_explode_create", {ksl::c_white, ksl::c_white, ksl::c_white, Held(f, I::part_shape)});
    f.Line(3);
    ksl::Set(f.Self(I::particle_enabled), 0);
    f.Line(4);
    // Counts from creation, not from the first burst. With RSM and Delta at 1 it is 5 while alarm
    // 1 is 1, so four Steps burst 90 particles each, 360 in all, before the destroy script is
    // first called.
    f.Set(V::alarm, 5 * ksl::Real(f.Global(G::RSM)) / effects::Delta(f), 0);
    f.Set(V::alarm, 1, 1);
}

constinit ksl::Code kExplodeDestroy{"ksl_Object_obj_particle_explode_Destroy_0"};

void ExplodeDestroy(CInstance* self, CInstance* other) {
    ksl::Frame f(kExplodeDestroy, self, other);
    f.Line(1);
    CallNamed(f, "script_particle_explode_cleaner");
}

constinit ksl::Code kExplodeAlarm0{"ksl_Object_obj_particle_explode_Alarm_0"};

void ExplodeAlarm0(CInstance* self, CInstance* other) {
    ksl::Frame f(kExplodeAlarm0, self, other);
    f.Line(1);
    CallNamed(f, "script_particle_explode_destroy");
}

// One step after creation the creator has said what went: its colours, blend and shape.
constinit ksl::Code kExplodeAlarm1{"ksl_Object_obj_particle_explode_Alarm_1"};

void ExplodeAlarm1(CInstance* self, CInstance* other) {
    ksl::Frame f(kExplodeAlarm1, self, other);
    f.Line(1);
    // Must come first: ExplodeCreate leaves color1 to color3 unset, and the next call reads them.
    CallNamed(f, "script_particle_explode_config_colors");
    f.Line(2);
    CallNamed(f, "script_particle_explode_set_color",
              {Held(f, I::color1), Held(f, I::color2), Held(f, I::color3), Held(f, I::part_blend)});
    f.Line(3);
    CallNamed(f, "script_particle_explode_set_shape", {Held(f, I::part_shape)});
    f.Line(4);
    // Set last, so no burst leaves with the white defaults or the default shape.
    ksl::Set(f.Self(I::particle_enabled), 1);
}

constinit ksl::Code kExplodeStep{"ksl_Object_obj_particle_explode_Step_0"};

void ExplodeStep(CInstance* self, CInstance* other) {
    ksl::Frame f(kExplodeStep, self, other);
    f.Line(1);
    // Until alarm 1 has configured the particles nothing is emitted.
    if (!ksl::Equal(f.Self(I::particle_enabled), 1)) return;
    CallNamed(f, "script_particle_explode_config_delta");
    f.Line(2);
    // Emits the whole quantity again on every enabled step, not once per explosion.
    f.Call(Fn::part_emitter_burst, {Held(f, I::particle_sys_explode), Held(f, I::emitter1), Held(f, I::particle1),
                                    Held(f, I::part_quantity)});
}

// The screen shake: view 0 jolts by up to 4 pixels each way every step for half a second, then
// stands at (0, 0) again.
constinit ksl::Code kShakeCreate{"ksl_Object_obj_shake_Create_0"};

void ShakeCreate(CInstance* self, CInstance* other) {
    ksl::Frame f(kShakeCreate, self, other);
    f.Line(1);
    // At room speed 60 and Delta 1 this is 30 steps.
    f.Set(V::alarm, f.Get(V::room_speed).Real() / 2 / effects::Delta(f), 0);
}

constinit ksl::Code kShakeAlarm0{"ksl_Object_obj_shake_Alarm_0"};

void ShakeAlarm0(CInstance* self, CInstance* other) {
    ksl::Frame f(kShakeAlarm0, self, other);
    f.Line(1);
    // Without this reset the view would stay at its last random offset, since ShakeStep stops with
    // the instance. It takes (0, 0) as the view's resting place, so a view that rests elsewhere
    // would jump there.
    f.Set(V::view_xview, 0, 0);
    f.Set(V::view_yview, 0, 0);
    f.Line(2);
    ksl::Destroy(f.self);
}

constinit ksl::Code kShakeStep{"ksl_Object_obj_shake_Step_0"};

void ShakeStep(CInstance* self, CInstance* other) {
    ksl::Frame f(kShakeStep, self, other);
    f.Line(1);
    // Sets an absolute position instead of adding to the last one, so the jolts cannot pile up and
    // carry the view away. x and y are drawn separately, which lets the direction change every
    // step.
    f.Set(V::view_xview, f.Call(Fn::random_range, {-4, 4}), 0);
    f.Line(2);
    f.Set(V::view_yview, f.Call(Fn::random_range, {-4, 4}), 0);
}

}  // namespace

// Pairs each event's Code with its function. The table is static because the returned span only
// points into it.
std::span<const Binding> EffectObjectBindings() {
    static const Binding rows[] = {
        Handler(kWinCreate, &WinCreate),
        Handler(kWinDestroy, &WinDestroy),
        Handler(kWinAlarm0, &WinAlarm0),
        Handler(kWinAlarm1, &WinAlarm1),
        Handler(kWinAlarm2, &WinAlarm2),
        Handler(kWinStep, &WinStep),
        Handler(kWinRoomEnd, &WinRoomEnd),
        Handler(kWinDrawEnd, &WinDrawEnd),
        Handler(kExplodeCreate, &ExplodeCreate),
        Handler(kExplodeDestroy, &ExplodeDestroy),
        Handler(kExplodeAlarm0, &ExplodeAlarm0),
        Handler(kExplodeAlarm1, &ExplodeAlarm1),
        Handler(kExplodeStep, &ExplodeStep),
        Handler(kSpinnerCreate, &SpinnerCreate),
        Handler(kSpinnerDestroy, &SpinnerDestroy),
        Handler(kSpinnerAlarm0, &SpinnerAlarm0),
        Handler(kSpinnerAlarm1, &SpinnerAlarm1),
        Handler(kSpinnerAlarm2, &SpinnerAlarm2),
        Handler(kSpinnerStep, &SpinnerStep),
        Handler(kSpinnerRoomEnd, &SpinnerRoomEnd),
        Handler(kShakeCreate, &ShakeCreate),
        Handler(kShakeAlarm0, &ShakeAlarm0),
        Handler(kShakeStep, &ShakeStep),
    };
    return rows;
}

}  // namespace game
