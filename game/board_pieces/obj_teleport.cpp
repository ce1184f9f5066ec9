// obj_teleport: a cell that swallows a falling ball and lets it out at another teleport (the
// passage itself is the ball's). A teleport only holds whether it is open, the timer that reopens
// it 30 steps after a ball last closed it, and its picture: a turning vortex under three different
// turning clouds. Eight obj_teleport_rot_part_emitter circle its centre, streaming particles.
#include "game/board_pieces/Pieces_Bindings.h"
#include "game/board_pieces/Pieces_Common.h"
#include "game/ksl/Ksl_Assets.h"

namespace game {

namespace {
// Runs a teleport cell as event functions that talk through instance variables. Create picks the
// look and sets alarm 1, which a step later places the emitters; after that each emitter moves by
// itself from values handed to it once. Step watches for teleport_enabled at 0 and starts alarm 0
// once, with teleport_switch remembering that it is running, and alarm 0 puts both back. Draw only
// reads the angles that Step has turned. Each Code object serves both its function's Frame and the
// binding table at the end.
constinit ksl::Code kCreate{"ksl_Object_obj_teleport_Create_0"};
constinit ksl::Code kAlarm0{"ksl_Object_obj_teleport_Alarm_0"};
constinit ksl::Code kAlarm1{"ksl_Object_obj_teleport_Alarm_1"};
constinit ksl::Code kStep{"ksl_Object_obj_teleport_Step_0"};
constinit ksl::Code kDraw{"ksl_Object_obj_teleport_Draw_0"};
constinit ksl::Code kEmitterCreate{"ksl_Object_obj_teleport_rot_part_emitter_Create_0"};
constinit ksl::Code kEmitterStep{"ksl_Object_obj_teleport_rot_part_emitter_Step_0"};

pieces::OtherScript script_part_teleport_stream{"script_part_teleport_stream"};

using ksl::Fn;
using ksl::I;
using ksl::V;

constexpr I kCloudSprite[] = {I::teleport_cl_spr1, I::teleport_cl_spr2, I::teleport_cl_spr3};
constexpr I kCloudAngle[] = {I::teleport_cl_rot1, I::teleport_cl_rot2, I::teleport_cl_rot3};
constexpr I kCloudSpeed[] = {I::teleport_cl_speed1, I::teleport_cl_speed2, I::teleport_cl_speed3};

// Reads one array entry as a number. The entry lands in a temporary that has to be freed, so the
// number is taken out first.
double Element(TypedValue& array, int32_t index) {
    TypedValue element = TypedValue_Undefined();
    TypedValue_GetIndexed(element, array, index);
    const double value = ksl::Real(element);
    TypedValue_Free(element);
    return value;
}

void SetElement(TypedValue& array, int32_t index, double value) {
    TypedValue_SetIndexed(array, TypedValue_FromReal(value), index);
}

void Create(CInstance* self, CInstance* other) {
    ksl::Frame f(kCreate, self, other);
    f.Line(1);
    ksl::Set(f.Self(I::teleport_enabled), 1);
    ksl::Set(f.Self(I::teleport_switch), 0);
    ksl::Set(f.Self(I::teleport_rot), ksl::IRandom(360));
    f.Line(2);
    // The emitters wait one step for alarm 1, so a position assigned right after creation is
    // already in x and y when Alarm1 reads them.
    f.Set(V::alarm, 1, 1);
    f.Line(3);
    const double clouds[] = {ksl::spr_teleport_clouds1, ksl::spr_teleport_clouds2, ksl::spr_teleport_clouds3,
                             ksl::spr_teleport_clouds4, ksl::spr_teleport_clouds5, ksl::spr_teleport_clouds6};
    for (int32_t i = 0; i < 6; ++i) {
        // The two arrays share their index: t_sprites holds the candidates, t_sprites_selected
        // whether a candidate is taken.
        SetElement(f.Self(I::t_sprites), i, clouds[i]);
        SetElement(f.Self(I::t_sprites_selected), i, 0);
    }
    f.Line(4);
    // Three different clouds out of the six.
    for (I cloud : kCloudSprite) {
        // Draws 0 to 5 and repeats while the entry is taken. At most two of the six are taken
        // here, so a free one is left to hit.
        int32_t c = static_cast<int32_t>(ksl::IRandom(5));
        while (Element(f.Self(I::t_sprites_selected), c) != 0) c = static_cast<int32_t>(ksl::IRandom(5));
        ksl::Set(f.Self(cloud), Element(f.Self(I::t_sprites), c));
        SetElement(f.Self(I::t_sprites_selected), c, 1);
    }
    f.Line(5);
    for (I angle : kCloudAngle) ksl::Set(f.Self(angle), ksl::IRandom(359));
    f.Line(6);
    // Gives 1 to 1.4 degrees a step, so a cloud needs between about 257 and 360 steps for a full
    // turn.
    for (I speed : kCloudSpeed) ksl::Set(f.Self(speed), f.Call(Fn::random, {0.4}).Real() + 1);
}

// Reopens 30 steps after a ball last closed it.
void Alarm0(CInstance* self, CInstance* other) {
    ksl::Frame f(kAlarm0, self, other);
    f.Line(1);
    ksl::Set(f.Self(I::teleport_enabled), 1);
    ksl::Set(f.Self(I::teleport_switch), 0);
}

// The eight emitters, spread round the circle, each up to 10 degrees late.
void Alarm1(CInstance* self, CInstance* other) {
    ksl::Frame f(kAlarm1, self, other);
    f.Line(1);
    const double x = f.Get(V::x).Real(), y = f.Get(V::y).Real();
    for (int32_t i = 0; i < 8; ++i) {
        CInstance* emitter = ksl::Create(x, y, ksl::obj_teleport_rot_part_emitter);
        if (emitter == nullptr) continue;
        // Written after creation because the emitter's own Create sets centre and angle to 0. The
        // centre is handed over once; an emitter does not follow a teleport that moves later.
        ksl::Set(ksl::Var(emitter, I::rot_center_x), x + 28);
        ksl::Set(ksl::Var(emitter, I::rot_center_y), y + 28);
        // Emitter 0 starts at 0 to 10 degrees, emitter 7 at 315 to 325, so neighbours stay at
        // least 35 degrees apart at the start.
        ksl::Set(ksl::Var(emitter, I::rot_place), i * 45 + ksl::IRandom(10));
    }
}

void Step(CInstance* self, CInstance* other) {
    ksl::Frame f(kStep, self, other);
    f.Line(1);
    // Without teleport_switch the alarm would be set afresh on every closed step and never run
    // out. Closing the teleport again while the switch is 1 does not lengthen the wait.
    if (ksl::Equal(f.Self(I::teleport_switch), 0) && ksl::Equal(f.Self(I::teleport_enabled), 0)) {
        f.Set(V::alarm, pieces::RoomSpeed(f) * 0.5, 0);  // half a second of steps, whatever the frame factor
        ksl::Set(f.Self(I::teleport_switch), 1);
    }
    f.Line(2);
    // The vortex and the clouds turn by fixed amounts a step.
    TypedValue& rot = f.Self(I::teleport_rot);
    ksl::Set(rot, ksl::Real(rot) - 0.2);
    // Keeps the angle from growing without end: -359.9 turns to -360.1 and becomes -0.1, which
    // draws the same.
    if (!pieces::Above(ksl::Real(rot), -360)) ksl::Set(rot, ksl::Real(rot) + 360);
    f.Line(3);
    for (int32_t k = 0; k < 3; ++k) {
        TypedValue& angle = f.Self(kCloudAngle[k]);
        ksl::Set(angle, ksl::Real(angle) - ksl::Real(f.Self(kCloudSpeed[k])));
        // The clouds wrap at 0 instead: 0.5 less 1.2 is -0.7, stored as 359.3.
        if (ksl::Less(angle, 0)) ksl::Set(angle, ksl::Real(angle) + 360);
    }
}

void Draw(CInstance* self, CInstance* other) {
    ksl::Frame f(kDraw, self, other);
    f.Line(1);
    // The same offset of 28 as in Alarm1, so the picture and the emitters' circles share one
    // centre.
    const double cx = f.Get(V::x).Real() + 28, cy = f.Get(V::y).Real() + 28, blend = f.Get(V::image_blend).Real();
    pieces::DrawSpriteExt(f, ksl::spr_teleport, f.Get(V::image_index).Real(), cx, cy, 0.5, 0.5,
                          ksl::Real(f.Self(I::teleport_rot)), blend, f.Get(V::image_alpha).Real());
    f.Line(2);
    // Drawn after the vortex and so on top of it. Their alpha is fixed at 0.5: image_alpha fades
    // the vortex but not the clouds.
    for (int32_t k = 0; k < 3; ++k)
        pieces::DrawSpriteExt(f, ksl::Real(f.Self(kCloudSprite[k])), 0, cx, cy, 1, 1,
                              ksl::Real(f.Self(kCloudAngle[k])), blend, 0.5);
}

void EmitterCreate(CInstance* self, CInstance* other) {
    ksl::Frame f(kEmitterCreate, self, other);
    f.Line(1);
    ksl::Set(f.Self(I::rot_center_x), 0);
    ksl::Set(f.Self(I::rot_center_y), 0);
    // Each emitter gets its own pace, 0.5 to 3.5 degrees a step, and below its own radius, 15 to
    // 35.
    ksl::Set(f.Self(I::rot_speed), f.Call(Fn::random, {3}).Real() + 0.5);
    ksl::Set(f.Self(I::rot_length), ksl::IRandom(20) + 15);
    ksl::Set(f.Self(I::rot_place), 0);
}

// Circles its teleport's centre clockwise (the angle falls, y pointing down), one particle a step.
void EmitterStep(CInstance* self, CInstance* other) {
    ksl::Frame f(kEmitterStep, self, other);
    f.Line(1);
    const ksl::Value length = ksl::Value::Of(f.Self(I::rot_length)), place = ksl::Value::Of(f.Self(I::rot_place));
    // The place comes from the angle before this step's turn, so the first step stands at the
    // starting angle itself.
    f.Set(V::x, ksl::Real(f.Self(I::rot_center_x)) + f.Call(Fn::lengthdir_x, {length, place}).Real());
    f.Set(V::y, ksl::Real(f.Self(I::rot_center_y)) + f.Call(Fn::lengthdir_y, {length, place}).Real());
    f.Line(2);
    TypedValue& angle = f.Self(I::rot_place);
    // Scaled by Delta, unlike the teleport's own vortex and clouds.
    ksl::Set(angle, ksl::Real(angle) - ksl::Real(f.Self(I::rot_speed)) * pieces::Delta());
    if (!pieces::Above(ksl::Real(angle), -360)) ksl::Set(angle, ksl::Real(angle) + 360);
    f.Line(3);
    // Comes after x and y are set, so the script runs with the emitter at this step's place.
    f.Call(script_part_teleport_stream());
}

}  // namespace

// The span does not own its rows, so the table is static and outlives the call. A new event
// function needs its row here too.
std::span<const Binding> TeleportPieceBindings() {
    static const Binding bindings[] = {
        Handler(kCreate, Create),         Handler(kAlarm0, Alarm0),
        Handler(kAlarm1, Alarm1),         Handler(kStep, Step),
        Handler(kDraw, Draw),             Handler(kEmitterCreate, EmitterCreate),
        Handler(kEmitterStep, EmitterStep),
    };
    return bindings;
}

}  // namespace game
