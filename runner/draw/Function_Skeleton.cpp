/*
 * Makes skeletal animation callable from the game and registers the built-ins by name. Calls about
 * the calling instance fetch its skeleton state through SkState and fall back to -1, 0 or an empty
 * text when there is none. Calls about a sprite go another way: the drawing ones resolve it
 * through SkHolder and quietly draw nothing on failure, while the list ones use SkListTarget,
 * which reports the error. Results are mostly written before the work starts, so an early exit
 * still leaves a defined value. Nothing is kept here between calls; the state lives in the
 * instance and in the sprite's skeleton.
 */
#include "draw/Function_Skeleton.h"

#include <cmath>
#include <string>

#include "asset/Skeleton_Instance.h"
#include "asset/Skeleton_Sprite.h"
#include "asset/Sprite_Main.h"
#include "core/Error_Report.h"
#include "core/Function.h"
#include "data/DS_Tables.h"
#include "draw/Skeleton_Draw.h"
#include "world/Instance_Class.h"
#include "world/Instance_Collision.h"
#include "world/Self_Kind.h"

namespace {

// Null means the calling instance has no skeleton state, so the callers below test the pointer
// before using it. It is fetched anew on every call and not stored.
CSkeletonInstance* SkState(CInstance* self) { return Instance_SkeletonState(self); }

// A name argument; the empty text stands for none.
const char* SkName(TypedValue* args, int i) {
    // Null and "" both come out as null, which gives the drawing calls a single form of "no name"
    // to deal with.
    const char* s = QBGetString(args, i);
    return s != nullptr && *s != '\0' ? s : nullptr;
}
const char* SkText(TypedValue* args, int i) {
    // The opposite choice to SkName: a missing string becomes "", so the skeleton methods that
    // take their names from here are not handed a null pointer.
    const char* s = QBGetString(args, i);
    return s != nullptr ? s : "";
}
float SkFl(TypedValue* args, int i) { return QBGetFloat(args, i); }

void SkSetText(TypedValue& result, const std::string& text) { TypedValue_MakeString(result, text.c_str()); }

// The skeleton data of a sprite argument, or null when it is no skeleton sprite.
CSkeletonSprite* SkHolder(TypedValue* args, int i) {
    // The tests rely on their order: the sprite must exist before its kind is read, and the
    // skeleton pointer must be set before IsLoaded is called on it.
    CSprite* s = Sprite_Data(QBGetInt32(args, i));
    return s != nullptr && s->kind == SPRITE_KIND_SKELETON && s->skeleton != nullptr && s->skeleton->IsLoaded()
               ? s->skeleton
               : nullptr;
}

// The list built-ins: the sprite must be a skeleton and the list must exist.
CSkeletonSprite* SkListTarget(TypedValue* args, const char* refusal) {
    // The sprite is checked before the list, so a call with both arguments wrong raises one
    // report, the one about the sprite. The caller supplies that text because this helper cannot
    // tell which built-in is running.
    CSprite* s = Sprite_Data(QBGetInt32(args, 0));
    if (s == nullptr || s->kind != SPRITE_KIND_SKELETON || s->skeleton == nullptr) {
        Error_Report(refusal, false);
        return nullptr;
    }
    // The list is only looked up to prove that it exists. The callers read argument 1 again and
    // pass on the id, not this pointer.
    if (DS_GetList(QBGetInt32(args, 1)) == nullptr) {
        Error_Report("Data structure with index does not exist.", false);
        return nullptr;
    }
    return s->skeleton;
}

BUILTIN_DEFINITION(skeleton_animation_set) {
    // The failure value goes in first, so the early return below answers 0 and only a completed
    // change answers 1.
    Builtin_SetReal(result, 0);
    CSkeletonInstance* s = SkState(self);
    if (s == nullptr) return;
    s->SetAnimation(SkText(args, 0));
    // Without this the instance would carry the frame position of the previous animation into the
    // new one.
    self->imageIndex = 0;
    Builtin_SetReal(result, 1);
}
// Sets an animation on the track given by argument 1. Unlike skeleton_animation_set it answers -1
// without a state and leaves imageIndex alone.
BUILTIN_DEFINITION(skeleton_animation_set_ext) {
    Builtin_SetReal(result, -1);
    if (CSkeletonInstance* s = SkState(self)) {
        s->SetAnimationOnTrack(SkText(args, 0), QBGetInt32(args, 1));
        Builtin_SetReal(result, 1);
    }
}
BUILTIN_DEFINITION(skeleton_animation_get) {
    CSkeletonInstance* s = SkState(self);
    SkSetText(result, s != nullptr ? s->GetAnimation(0) : "");
}
BUILTIN_DEFINITION(skeleton_animation_get_ext) {
    CSkeletonInstance* s = SkState(self);
    // The argument is optional, so args[0] may be read only when argc is 1. With any other count
    // the answer is for track 0, the same as skeleton_animation_get.
    SkSetText(result, s != nullptr ? s->GetAnimation(argc == 1 ? QBGetInt32(args, 0) : 0) : "");
}
BUILTIN_DEFINITION(skeleton_animation_get_duration) {
    CSkeletonInstance* s = SkState(self);
    // The length is looked up by name in the skeleton data behind the instance, so it does not
    // depend on which animation is playing. Without a state it is 0.
    Builtin_SetReal(result, s != nullptr ? s->Holder()->GetAnimationDuration(SkText(args, 0)) : 0.0);
}
BUILTIN_DEFINITION(skeleton_animation_clear) {
    if (CSkeletonInstance* s = SkState(self)) s->ClearTrack(QBGetInt32(args, 0));
    Builtin_SetReal(result, 0);
}
// An answer of 1 says only that there was a state to take the call. SetMix's outcome is not looked
// at, and the same holds for SetSkin below.
BUILTIN_DEFINITION(skeleton_animation_mix) {
    Builtin_SetReal(result, -1);
    if (CSkeletonInstance* s = SkState(self)) {
        s->SetMix(SkText(args, 0), SkText(args, 1), SkFl(args, 2));
        Builtin_SetReal(result, 1);
    }
}
BUILTIN_DEFINITION(skeleton_skin_set) {
    Builtin_SetReal(result, -1);
    if (CSkeletonInstance* s = SkState(self)) {
        s->SetSkin(SkText(args, 0));
        Builtin_SetReal(result, 1);
    }
}
BUILTIN_DEFINITION(skeleton_skin_get) {
    CSkeletonInstance* s = SkState(self);
    SkSetText(result, s != nullptr ? s->GetSkin() : "");
}
BUILTIN_DEFINITION(skeleton_attachment_set) {
    Builtin_SetReal(result, -1);
    CSkeletonInstance* s = SkState(self);
    if (s == nullptr) return;
    const char* attachment;
    // A real number is taken as a sprite index and replaced by that sprite's name; any other kind
    // is read as the attachment name itself.
    if (args[1].Kind() == VALUE_REAL) {
        const int32_t sprite = QBGetInt32(args, 1);
        // A sprite that does not exist gives null, while an empty text argument gives "".
        // SetAttachment therefore sees two different values for the two cases.
        attachment = Sprite_Exists(sprite) ? Sprite_Name(sprite) : nullptr;
    } else {
        attachment = SkText(args, 1);
    }
    s->SetAttachment(SkText(args, 0), attachment);
    Builtin_SetReal(result, 1);
}
BUILTIN_DEFINITION(skeleton_attachment_get) {
    CSkeletonInstance* s = SkState(self);
    SkSetText(result, s != nullptr ? s->GetAttachment(SkText(args, 0)) : "");
}
BUILTIN_DEFINITION(skeleton_attachment_create) {
    Builtin_SetReal(result, -1);
    CSkeletonInstance* s = SkState(self);
    CSprite* sprite = Sprite_Data(QBGetInt32(args, 1));
    const int32_t frame = QBGetInt32(args, 2);
    // One test covers every refusal: no state, no such sprite or a negative frame. The result is
    // still the -1 set at the top.
    if (s == nullptr || sprite == nullptr || frame < 0) return;
    Skeleton_AttachmentCreate(s, SkText(args, 0), sprite, frame, SkFl(args, 3), SkFl(args, 4), SkFl(args, 5),
                              SkFl(args, 6), SkFl(args, 7));
    Builtin_SetReal(result, 1);
}
BUILTIN_DEFINITION(skeleton_collision_draw_set) {
    Builtin_SetReal(result, -1);
    if (CSkeletonInstance* s = SkState(self)) {
        s->drawCollision = QBGetBool(args, 0);
        Builtin_SetReal(result, 1);
    }
}

// The bone built-ins: 1 on success, 0 on failure, -1 without a state.
template <typename Call>
void SkBoneCall(TypedValue& result, CInstance* self, Call call) {
    // The call runs only when there is a state, which is why it can take a reference. The lambdas
    // read their arguments inside the call, so without a state the arguments are not read.
    CSkeletonInstance* s = SkState(self);
    Builtin_SetReal(result, s == nullptr ? -1 : (call(*s) ? 1 : 0));
}
// The two data built-ins go through Holder(), the skeleton data behind the instance, while the two
// state built-ins further down call the instance's own state.
BUILTIN_DEFINITION(skeleton_bone_data_get) {
    SkBoneCall(result, self,
               [&](CSkeletonInstance& s) { return s.Holder()->GetBoneData(SkText(args, 0), QBGetInt32(args, 1)); });
}
BUILTIN_DEFINITION(skeleton_bone_data_set) {
    SkBoneCall(result, self,
               [&](CSkeletonInstance& s) { return s.Holder()->SetBoneData(SkText(args, 0), QBGetInt32(args, 1)); });
}
BUILTIN_DEFINITION(skeleton_bone_state_get) {
    SkBoneCall(result, self,
               [&](CSkeletonInstance& s) { return s.GetBoneState(SkText(args, 0), QBGetInt32(args, 1)); });
}
BUILTIN_DEFINITION(skeleton_bone_state_set) {
    SkBoneCall(result, self,
               [&](CSkeletonInstance& s) { return s.SetBoneState(SkText(args, 0), QBGetInt32(args, 1)); });
}

BUILTIN_DEFINITION(skeleton_animation_list) {
    Builtin_SetReal(result, -1);
    if (CSkeletonSprite* h = SkListTarget(args, "skeleton_animation_list: Sprite is not a Skeleton"))
        h->GetAnimationList(QBGetInt32(args, 1));
}
BUILTIN_DEFINITION(skeleton_skin_list) {
    Builtin_SetReal(result, -1);
    if (CSkeletonSprite* h = SkListTarget(args, "skeleton_skin_list: Sprite is not a Skeleton"))
        h->GetSkinList(QBGetInt32(args, 1));
}
BUILTIN_DEFINITION(skeleton_slot_data) {
    Builtin_SetReal(result, -1);
    if (CSkeletonSprite* h = SkListTarget(args, "skeleton_slot_map: Sprite is not a Skeleton"))
        h->GetSlotData(QBGetInt32(args, 1));
}

BUILTIN_DEFINITION(draw_skeleton) {
    Builtin_SetReal(result, -1);
    // Both names pass through SkName, so an empty text arrives as null. The calling instance is
    // handed along as well, which the two drawing forms below do not do.
    if (CSkeletonSprite* h = SkHolder(args, 0))
        Skeleton_DrawInstance(h, SkName(args, 1), SkName(args, 2), QBGetInt32(args, 3), SkFl(args, 4), SkFl(args, 5),
                              SkFl(args, 6), SkFl(args, 7), SkFl(args, 8), QBGetUint32(args, 9), SkFl(args, 10),
                              Self_AsInstance(self));
}
// Takes its arguments in the same order as draw_skeleton, but argument 3 is read as a float, so a
// value such as 0.5 keeps its fraction.
BUILTIN_DEFINITION(draw_skeleton_time) {
    Builtin_SetReal(result, -1);
    if (CSkeletonSprite* h = SkHolder(args, 0))
        Skeleton_DrawInstanceTime(h, SkName(args, 1), SkName(args, 2), SkFl(args, 3), SkFl(args, 4), SkFl(args, 5),
                                  SkFl(args, 6), SkFl(args, 7), SkFl(args, 8), QBGetUint32(args, 9), SkFl(args, 10));
}
// Takes one name instead of two, so the integer moves up to argument 2 and the floats start at
// argument 3.
BUILTIN_DEFINITION(draw_skeleton_collision) {
    Builtin_SetReal(result, -1);
    if (CSkeletonSprite* h = SkHolder(args, 0))
        Skeleton_DrawCollision(h, SkName(args, 1), QBGetInt32(args, 2), SkFl(args, 3), SkFl(args, 4), SkFl(args, 5),
                               SkFl(args, 6), SkFl(args, 7));
}

}  // namespace

void InitSkeletonFunctions() {
    // ActsOnSelf marks the rows whose functions work on the calling instance's state. The number
    // after the function is its argument count; the -1 belongs to skeleton_animation_get_ext,
    // which inspects argc itself.
    static constexpr BuiltinRow kRows[] = {
        ActsOnSelf({"skeleton_animation_set", F_skeleton_animation_set, 1, 0}),
        ActsOnSelf({"skeleton_animation_set_ext", F_skeleton_animation_set_ext, 2, 0}),
        ActsOnSelf({"skeleton_animation_get", F_skeleton_animation_get, 0, 0}),
        ActsOnSelf({"skeleton_animation_get_ext", F_skeleton_animation_get_ext, -1, 0}),
        ActsOnSelf({"skeleton_animation_get_duration", F_skeleton_animation_get_duration, 1, 0}),
        ActsOnSelf({"skeleton_animation_clear", F_skeleton_animation_clear, 1, 0}),
        ActsOnSelf({"skeleton_animation_mix", F_skeleton_animation_mix, 3, 0}),
        ActsOnSelf({"skeleton_skin_set", F_skeleton_skin_set, 1, 0}),
        ActsOnSelf({"skeleton_skin_get", F_skeleton_skin_get, 0, 0}),
        ActsOnSelf({"skeleton_attachment_set", F_skeleton_attachment_set, 2, 0}),
        ActsOnSelf({"skeleton_attachment_get", F_skeleton_attachment_get, 1, 0}),
        ActsOnSelf({"skeleton_attachment_create", F_skeleton_attachment_create, 8, 0}),
        ActsOnSelf({"skeleton_collision_draw_set", F_skeleton_collision_draw_set, 1, 0}),
        ActsOnSelf({"skeleton_bone_data_get", F_skeleton_bone_data_get, 2, 0}),
        ActsOnSelf({"skeleton_bone_data_set", F_skeleton_bone_data_set, 2, 0}),
        ActsOnSelf({"skeleton_bone_state_get", F_skeleton_bone_state_get, 2, 0}),
        ActsOnSelf({"skeleton_bone_state_set", F_skeleton_bone_state_set, 2, 0}),
        {"skeleton_animation_list", F_skeleton_animation_list, 2, 0},
        {"skeleton_skin_list", F_skeleton_skin_list, 2, 0},
        {"skeleton_slot_data", F_skeleton_slot_data, 2, 0},
        {"draw_skeleton", F_draw_skeleton, 11, 0},
        {"draw_skeleton_time", F_draw_skeleton_time, 11, 0},
        {"draw_skeleton_collision", F_draw_skeleton_collision, 9, 0},
    };
    // The rows have static storage, so they stay valid after this function returns.
    Function_AddTable(kRows);
}
