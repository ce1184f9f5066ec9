// The rows of an instance: position and motion, alarms, flags, depth,
// bounding box, sprite and image, path and timeline, layer, and five
// run-wide values registered among them. Setters that change derived state
// go through the instance's own setters, which keep speed and direction
// consistent and mark the bounding box for recomputation.
#include "asset/Sprite_Main.h"
#include "core/Code_Variable.h"
#include "gfx/Graphics_Device.h"
#include "world/Room_Layers.h"
#include "world/Async_Stage.h"
#include "world/Instance_Class.h"
#include "world/Instance_Sets.h"
#include "world/Variable_BuiltIn.h"
#include "world/Variable_BuiltIn_Value.h"
#include "world/Run_Commands.h"
#include "world/Instance_Image.h"
#include "world/RunState.h"
#include "world/World_Seams.h"


namespace {

using namespace builtinvar;

// ---- fields read and stored as they are ------------------------------------

double Read(bool field) { return field ? 1 : 0; }
double Read(int32_t field) { return field; }
double Read(uint32_t field) { return field; }
double Read(float field) { return field; }

template <auto Field>
bool GetField(CInstance* self, int32_t, TypedValue* result) {
    if (self == nullptr) return false;
    return Answer(result, Read(self->*Field));
}

// Floats: the value narrowed to single and stored, nothing derived.
template <float CInstance::*Field>
bool SetSingle(CInstance* self, int32_t, TypedValue* value) {
    if (self == nullptr) return false;
    self->*Field = Single(Real(value));
    return true;
}

// Integers: narrowed to single, then rounded.
template <int32_t CInstance::*Field>
bool SetRoundedSingle(CInstance* self, int32_t, TypedValue* value) {
    if (self == nullptr) return false;
    self->*Field = Rounded(Single(Real(value)));
    return true;
}

// The flag treatment: set when the real is above 0.5.
template <bool CInstance::*Field>
bool SetFlag(CInstance* self, int32_t, TypedValue* value) {
    if (self == nullptr) return false;
    self->*Field = Flag(Real(value));
    return true;
}

// solid, visible and persistent: set when the single, rounded, is not 0
// (so -1 and 0.6 set the flag, 0.5 and -0.5 clear it).
template <bool CInstance::*Field>
bool SetNonZero(CInstance* self, int32_t, TypedValue* value) {
    if (self == nullptr) return false;
    self->*Field = Rounded(Single(Real(value))) != 0;
    return true;
}

// Through one of the instance's setters taking a single.
template <void (CInstance::*Setter)(float)>
bool CallSingle(CInstance* self, int32_t, TypedValue* value) {
    if (self == nullptr) return false;
    (self->*Setter)(Single(Real(value)));
    return true;
}

// ---- position ---------------------------------------------------------------

bool SetX(CInstance* self, int32_t, TypedValue* value) {
    if (self == nullptr) return false;
    self->SetPosition(Single(Real(value)), self->y);
    return true;
}

bool SetY(CInstance* self, int32_t, TypedValue* value) {
    if (self == nullptr) return false;
    self->SetPosition(self->x, Single(Real(value)));
    return true;
}

// ---- alarms, depth and the bounding box ----------------------------------------

bool GetAlarm(CInstance* self, int32_t index, TypedValue* result) {
    if (self == nullptr) return false;
    return Answer(result, self->GetAlarm(Record(index, INSTANCE_ALARM_COUNT)));
}

bool SetAlarm(CInstance* self, int32_t index, TypedValue* value) {
    if (self == nullptr) return false;
    self->SetAlarm(Record(index, INSTANCE_ALARM_COUNT), Rounded(Single(Real(value))));
    return true;
}

// A new depth moves the instance's layer along and queues the re-sort of
// the room's list after the stage; the same depth again does nothing.
bool SetDepth(CInstance* self, int32_t, TypedValue* value) {
    if (self == nullptr) return false;
    const float d = Instance_Depth(Single(Real(value)));
    if (d == self->depth) return true;
    self->depth = d;
    if (self->onLayer) Layer_UpdateInstanceDepth(g_RunRoom, self);
    PointerSet_AddUnique(DepthChangeSet, self);
    return true;
}

template <int Edge>
bool GetBoundingBox(CInstance* self, int32_t, TypedValue* result) {
    if (self == nullptr) return false;
    return Answer(result, self->GetBoundingBox()[Edge]);
}

// ---- sprite and image -----------------------------------------------------------

bool SetSpriteIndex(CInstance* self, int32_t, TypedValue* value) {
    if (self == nullptr) return false;
    self->SetSpriteIndex(TypedValue_ToInt32(*value));
    return true;
}

bool GetImageSingle(CInstance* self, int32_t, TypedValue* result) {
    if (self == nullptr) return false;
    return Answer(result, self->imageSpeed != 0.0f ? -1.0 : static_cast<double>(self->imageIndex));
}

// Below 0 restarts the animation at speed 1; otherwise shows that frame still.
bool SetImageSingle(CInstance* self, int32_t, TypedValue* value) {
    if (self == nullptr) return false;
    const double d = Real(value);
    if (d < 0.0) {
        self->imageSpeed = 1.0f;
    } else {
        self->imageIndex = Single(d);
        self->imageSpeed = 0.0f;
    }
    return true;
}

bool GetImageNumber(CInstance* self, int32_t, TypedValue* result) {
    if (self == nullptr) return false;
    return Answer(result, self->GetImageNumber());
}

// A measure of the instance's sprite, scaled by the image scale (offsets
// too: an origin of 16 at x scale -2 reads -32); 0 without a sprite.
template <int32_t CSprite::*Measure, float CInstance::*Scale>
bool GetSpriteMeasure(CInstance* self, int32_t, TypedValue* result) {
    if (self == nullptr) return false;
    if (!Sprite_Exists(self->spriteIndex)) return Answer(result, 0);
    const CSprite* sprite = Sprite_Data(self->spriteIndex);
    return Answer(result, static_cast<double>(static_cast<float>(sprite->*Measure)) * static_cast<double>(self->*Scale));
}

bool SetImageBlend(CInstance* self, int32_t, TypedValue* value) {
    if (self == nullptr) return false;
    self->imageBlend = static_cast<uint32_t>(Rounded(Single(Real(value))));
    return true;
}

bool SetMaskIndex(CInstance* self, int32_t, TypedValue* value) {
    if (self == nullptr) return false;
    self->SetMaskIndex(Rounded(Single(Real(value))));
    return true;
}

// ---- layer ------------------------------------------------------------------------

// The id of the layer the instance is on, -1 when it is on none, when that
// layer is gone, or when the runner made it for the instance's depth.
bool GetLayer(CInstance* self, int32_t, TypedValue* result) {
    if (self == nullptr) return false;
    const CLayer* layer = self->onLayer ? Layer_FindById(g_RunRoom, self->layer) : nullptr;
    const bool user = layer != nullptr && !layer->managed;
    return Answer(result, user ? self->layer : -1);
}

// Off its layer, then onto the layer of that id when the room has one; the
// instance keeps the number either way.
bool SetLayer(CInstance* self, int32_t, TypedValue* value) {
    if (self == nullptr) return false;
    const int32_t id = Real_ToInt32(Real(value));
    if (CLayer* layer = Layer_FindById(g_RunRoom, id)) {
        Layer_PlaceInstance(g_RunRoom, layer, self);
        return true;
    }
    if (self->onLayer) Layer_RemoveInstance(g_RunRoom, self);
    self->layer = id;
    return true;
}

// ---- run-wide values ---------------------------------------------------------------

bool GetAsyncLoad(CInstance*, int32_t, TypedValue* result) { return Answer(result, g_AsyncLoad); }
bool GetIapData(CInstance*, int32_t, TypedValue* result) { return Answer(result, g_IapData); }
bool GetDisplayAa(CInstance*, int32_t, TypedValue* result) { return Answer(result, g_Display.multisampleMask); }
bool GetDeltaTime(CInstance*, int32_t, TypedValue* result) { return Answer(result, static_cast<double>(g_StepDelta)); }
bool GetOne(CInstance*, int32_t, TypedValue* result) { return Answer(result, 1); }

template <auto Field>
void AddSingle(const char* name) {
    BuiltinVariable_Add(name, GetField<Field>, SetSingle<Field>);
}

}  // namespace

void Variables_RegisterInstance() {
    BuiltinVariable_Add("x", GetField<&CInstance::x>, SetX);
    BuiltinVariable_Add("y", GetField<&CInstance::y>, SetY);
    AddSingle<&CInstance::xprevious>("xprevious");
    AddSingle<&CInstance::yprevious>("yprevious");
    AddSingle<&CInstance::xstart>("xstart");
    AddSingle<&CInstance::ystart>("ystart");
    BuiltinVariable_Add("hspeed", GetField<&CInstance::hspeed>, CallSingle<&CInstance::SetHSpeed>);
    BuiltinVariable_Add("vspeed", GetField<&CInstance::vspeed>, CallSingle<&CInstance::SetVSpeed>);
    BuiltinVariable_Add("direction", GetField<&CInstance::direction>, CallSingle<&CInstance::SetDirection>);
    BuiltinVariable_Add("speed", GetField<&CInstance::speed>, CallSingle<&CInstance::SetSpeed>);
    AddSingle<&CInstance::friction>("friction");
    AddSingle<&CInstance::gravity>("gravity");
    AddSingle<&CInstance::gravityDirection>("gravity_direction");
    BuiltinVariable_Add("object_index", GetField<&CInstance::objectIndex>, nullptr);
    BuiltinVariable_Add("id", GetField<&CInstance::id>, nullptr);
    BuiltinVariable_Add("alarm", GetAlarm, SetAlarm);
    BuiltinVariable_Add("solid", GetField<&CInstance::solid>, SetNonZero<&CInstance::solid>);
    BuiltinVariable_Add("visible", GetField<&CInstance::visible>, SetNonZero<&CInstance::visible>);
    BuiltinVariable_Add("persistent", GetField<&CInstance::persistent>, SetNonZero<&CInstance::persistent>);
    BuiltinVariable_Add("depth", GetField<&CInstance::depth>, SetDepth);
    BuiltinVariable_Add("bbox_left", GetBoundingBox<0>, nullptr);
    BuiltinVariable_Add("bbox_right", GetBoundingBox<2>, nullptr);
    BuiltinVariable_Add("bbox_top", GetBoundingBox<1>, nullptr);
    BuiltinVariable_Add("bbox_bottom", GetBoundingBox<3>, nullptr);
    BuiltinVariable_Add("sprite_index", GetField<&CInstance::spriteIndex>, SetSpriteIndex);
    AddSingle<&CInstance::imageIndex>("image_index");
    BuiltinVariable_Add("image_single", GetImageSingle, SetImageSingle);
    BuiltinVariable_Add("image_number", GetImageNumber, nullptr);
    BuiltinVariable_Add("sprite_width", GetSpriteMeasure<&CSprite::width, &CInstance::imageXScale>, nullptr);
    BuiltinVariable_Add("sprite_height", GetSpriteMeasure<&CSprite::height, &CInstance::imageYScale>, nullptr);
    BuiltinVariable_Add("sprite_xoffset", GetSpriteMeasure<&CSprite::xOrigin, &CInstance::imageXScale>, nullptr);
    BuiltinVariable_Add("sprite_yoffset", GetSpriteMeasure<&CSprite::yOrigin, &CInstance::imageYScale>, nullptr);
    BuiltinVariable_Add("image_xscale", GetField<&CInstance::imageXScale>, CallSingle<&CInstance::SetImageXScale>);
    BuiltinVariable_Add("image_yscale", GetField<&CInstance::imageYScale>, CallSingle<&CInstance::SetImageYScale>);
    BuiltinVariable_Add("image_angle", GetField<&CInstance::imageAngle>, CallSingle<&CInstance::SetImageAngle>);
    AddSingle<&CInstance::imageAlpha>("image_alpha");
    BuiltinVariable_Add("image_blend", GetField<&CInstance::imageBlend>, SetImageBlend);
    AddSingle<&CInstance::imageSpeed>("image_speed");
    BuiltinVariable_Add("mask_index", GetField<&CInstance::maskIndex>, SetMaskIndex);
    BuiltinVariable_Add("path_index", GetField<&CInstance::pathIndex>, nullptr);
    BuiltinVariable_Add("path_position", GetField<&CInstance::pathPosition>, CallSingle<&CInstance::SetPathPosition>);
    BuiltinVariable_Add("path_positionprevious", GetField<&CInstance::pathPositionPrevious>,
                        CallSingle<&CInstance::SetPathPositionPrevious>);
    BuiltinVariable_Add("path_speed", GetField<&CInstance::pathSpeed>, CallSingle<&CInstance::SetPathSpeed>);
    AddSingle<&CInstance::pathScale>("path_scale");
    AddSingle<&CInstance::pathOrientation>("path_orientation");
    BuiltinVariable_Add("path_endaction", GetField<&CInstance::pathEndAction>,
                        SetRoundedSingle<&CInstance::pathEndAction>);
    BuiltinVariable_Add("timeline_index", GetField<&CInstance::timelineIndex>,
                        SetRoundedSingle<&CInstance::timelineIndex>);
    AddSingle<&CInstance::timelinePosition>("timeline_position");
    AddSingle<&CInstance::timelineSpeed>("timeline_speed");
    BuiltinVariable_Add("timeline_running", GetField<&CInstance::timelineRunning>,
                        SetFlag<&CInstance::timelineRunning>);
    BuiltinVariable_Add("timeline_loop", GetField<&CInstance::timelineLoop>, SetFlag<&CInstance::timelineLoop>);
    BuiltinVariable_Add("async_load", GetAsyncLoad, nullptr);
    BuiltinVariable_Add("iap_data", GetIapData, nullptr);
    RegisterPhysics();
    BuiltinVariable_Add("display_aa", GetDisplayAa, nullptr);
    BuiltinVariable_Add("delta_time", GetDeltaTime, nullptr);
    BuiltinVariable_Add("webgl_enabled", GetOne, nullptr);
    BuiltinVariable_Add("layer", GetLayer, SetLayer);
}
