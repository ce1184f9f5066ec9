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

namespace {

CSkeletonInstance* State(CInstance* self) { return Skeleton_InstanceState(self); }

// A name argument; the empty text stands for none.
const char* Name(TypedValue* args, int i) {
    const char* s = QBGetString(args, i);
    return s != nullptr && *s != '\0' ? s : nullptr;
}
const char* Text(TypedValue* args, int i) {
    const char* s = QBGetString(args, i);
    return s != nullptr ? s : "";
}
float Fl(TypedValue* args, int i) { return QBGetFloat(args, i); }

void SetText(TypedValue& result, const std::string& text) { TypedValue_MakeString(result, text.c_str()); }

// The skeleton data of a sprite argument, or null when it is no skeleton sprite.
CSkeletonSprite* Holder(TypedValue* args, int i) {
    CSprite* s = Sprite_Data(QBGetInt32(args, i));
    return s != nullptr && s->kind == SPRITE_KIND_SKELETON && s->skeleton != nullptr && s->skeleton->IsLoaded()
               ? s->skeleton
               : nullptr;
}

// The list built-ins: the sprite must be a skeleton and the list must exist.
CSkeletonSprite* ListTarget(TypedValue* args, const char* refusal) {
    CSprite* s = Sprite_Data(QBGetInt32(args, 0));
    if (s == nullptr || s->kind != SPRITE_KIND_SKELETON || s->skeleton == nullptr) {
        Error_Report(refusal, false);
        return nullptr;
    }
    if (DS_GetList(QBGetInt32(args, 1)) == nullptr) {
        Error_Report("Data structure with index does not exist.", false);
        return nullptr;
    }
    return s->skeleton;
}

BUILTIN_DEFINITION(skeleton_animation_set) {
    Builtin_SetReal(result, 0);
    CSkeletonInstance* s = State(self);
    if (s == nullptr) return;
    s->SetAnimation(Text(args, 0));
    self->imageIndex = 0;
    Builtin_SetReal(result, 1);
}
BUILTIN_DEFINITION(skeleton_animation_set_ext) {
    Builtin_SetReal(result, -1);
    if (CSkeletonInstance* s = State(self)) {
        s->SetAnimationOnTrack(Text(args, 0), QBGetInt32(args, 1));
        Builtin_SetReal(result, 1);
    }
}
BUILTIN_DEFINITION(skeleton_animation_get) {
    CSkeletonInstance* s = State(self);
    SetText(result, s != nullptr ? s->GetAnimation(0) : "");
}
BUILTIN_DEFINITION(skeleton_animation_get_ext) {
    CSkeletonInstance* s = State(self);
    SetText(result, s != nullptr ? s->GetAnimation(argc == 1 ? QBGetInt32(args, 0) : 0) : "");
}
BUILTIN_DEFINITION(skeleton_animation_get_duration) {
    CSkeletonInstance* s = State(self);
    Builtin_SetReal(result, s != nullptr ? s->Holder()->GetAnimationDuration(Text(args, 0)) : 0.0);
}
BUILTIN_DEFINITION(skeleton_animation_clear) {
    if (CSkeletonInstance* s = State(self)) s->ClearTrack(QBGetInt32(args, 0));
    Builtin_SetReal(result, 0);
}
BUILTIN_DEFINITION(skeleton_animation_mix) {
    Builtin_SetReal(result, -1);
    if (CSkeletonInstance* s = State(self)) {
        s->SetMix(Text(args, 0), Text(args, 1), Fl(args, 2));
        Builtin_SetReal(result, 1);
    }
}
BUILTIN_DEFINITION(skeleton_skin_set) {
    Builtin_SetReal(result, -1);
    if (CSkeletonInstance* s = State(self)) {
        s->SetSkin(Text(args, 0));
        Builtin_SetReal(result, 1);
    }
}
BUILTIN_DEFINITION(skeleton_skin_get) {
    CSkeletonInstance* s = State(self);
    SetText(result, s != nullptr ? s->GetSkin() : "");
}
BUILTIN_DEFINITION(skeleton_attachment_set) {
    Builtin_SetReal(result, -1);
    CSkeletonInstance* s = State(self);
    if (s == nullptr) return;
    const char* attachment;
    if (args[1].Kind() == VALUE_REAL) {
        const int32_t sprite = QBGetInt32(args, 0);
        attachment = Sprite_Exists(sprite) ? Sprite_Name(sprite) : nullptr;
    } else {
        attachment = Text(args, 0);
    }
    s->SetAttachment(Text(args, 0), attachment);
    Builtin_SetReal(result, 1);
}
BUILTIN_DEFINITION(skeleton_attachment_get) {
    CSkeletonInstance* s = State(self);
    SetText(result, s != nullptr ? s->GetAttachment(Text(args, 0)) : "");
}
BUILTIN_DEFINITION(skeleton_attachment_create) {
    Builtin_SetReal(result, -1);
    CSkeletonInstance* s = State(self);
    CSprite* sprite = Sprite_Data(QBGetInt32(args, 1));
    const int32_t frame = QBGetInt32(args, 2);
    if (s == nullptr || sprite == nullptr || frame < 0) return;
    Skeleton_AttachmentCreate(s, Text(args, 0), sprite, frame, Fl(args, 3), Fl(args, 4), Fl(args, 5), Fl(args, 6),
                              Fl(args, 7));
    Builtin_SetReal(result, 1);
}
BUILTIN_DEFINITION(skeleton_collision_draw_set) {
    Builtin_SetReal(result, -1);
    if (CSkeletonInstance* s = State(self)) {
        s->drawCollision = QBGetBool(args, 0);
        Builtin_SetReal(result, 1);
    }
}

// The bone built-ins: 1 on success, 0 on failure, -1 without a state.
template <typename Call>
void BoneCall(TypedValue& result, CInstance* self, Call call) {
    CSkeletonInstance* s = State(self);
    Builtin_SetReal(result, s == nullptr ? -1 : (call(*s) ? 1 : 0));
}
BUILTIN_DEFINITION(skeleton_bone_data_get) {
    BoneCall(result, self, [&](CSkeletonInstance& s) { return s.Holder()->GetBoneData(Text(args, 0), QBGetInt32(args, 1)); });
}
BUILTIN_DEFINITION(skeleton_bone_data_set) {
    BoneCall(result, self, [&](CSkeletonInstance& s) { return s.Holder()->SetBoneData(Text(args, 0), QBGetInt32(args, 1)); });
}
BUILTIN_DEFINITION(skeleton_bone_state_get) {
    BoneCall(result, self, [&](CSkeletonInstance& s) { return s.GetBoneState(Text(args, 0), QBGetInt32(args, 1)); });
}
BUILTIN_DEFINITION(skeleton_bone_state_set) {
    BoneCall(result, self, [&](CSkeletonInstance& s) { return s.SetBoneState(Text(args, 0), QBGetInt32(args, 1)); });
}

BUILTIN_DEFINITION(skeleton_animation_list) {
    Builtin_SetReal(result, -1);
    if (CSkeletonSprite* h = ListTarget(args, "skeleton_animation_list: Sprite is not a Skeleton"))
        h->GetAnimationList(QBGetInt32(args, 1));
}
BUILTIN_DEFINITION(skeleton_skin_list) {
    Builtin_SetReal(result, -1);
    if (CSkeletonSprite* h = ListTarget(args, "skeleton_skin_list: Sprite is not a Skeleton"))
        h->GetSkinList(QBGetInt32(args, 1));
}
BUILTIN_DEFINITION(skeleton_slot_data) {
    Builtin_SetReal(result, -1);
    if (CSkeletonSprite* h = ListTarget(args, "skeleton_slot_map: Sprite is not a Skeleton"))
        h->GetSlotData(QBGetInt32(args, 1));
}

BUILTIN_DEFINITION(draw_skeleton) {
    Builtin_SetReal(result, -1);
    if (CSkeletonSprite* h = Holder(args, 0))
        Skeleton_DrawInstance(h, Name(args, 1), Name(args, 2), QBGetInt32(args, 3), Fl(args, 4), Fl(args, 5),
                              Fl(args, 6), Fl(args, 7), Fl(args, 8), QBGetUint32(args, 9), Fl(args, 10), self);
}
BUILTIN_DEFINITION(draw_skeleton_time) {
    Builtin_SetReal(result, -1);
    if (CSkeletonSprite* h = Holder(args, 0))
        Skeleton_DrawInstanceTime(h, Name(args, 1), Name(args, 2), Fl(args, 3), Fl(args, 4), Fl(args, 5), Fl(args, 6),
                                  Fl(args, 7), Fl(args, 8), QBGetUint32(args, 9), Fl(args, 10));
}
BUILTIN_DEFINITION(draw_skeleton_collision) {
    Builtin_SetReal(result, -1);
    if (CSkeletonSprite* h = Holder(args, 0))
        Skeleton_DrawCollision(h, Name(args, 1), QBGetInt32(args, 2), Fl(args, 3), Fl(args, 4), Fl(args, 5),
                               Fl(args, 6), Fl(args, 7));
}

}  // namespace

void InitSkeletonFunctions() {
    Function_Add("skeleton_animation_set", F_skeleton_animation_set, 1, 0);
    Function_Add("skeleton_animation_set_ext", F_skeleton_animation_set_ext, 2, 0);
    Function_Add("skeleton_animation_get", F_skeleton_animation_get, 0, 0);
    Function_Add("skeleton_animation_get_ext", F_skeleton_animation_get_ext, -1, 0);
    Function_Add("skeleton_animation_get_duration", F_skeleton_animation_get_duration, 1, 0);
    Function_Add("skeleton_animation_clear", F_skeleton_animation_clear, 1, 0);
    Function_Add("skeleton_animation_mix", F_skeleton_animation_mix, 3, 0);
    Function_Add("skeleton_skin_set", F_skeleton_skin_set, 1, 0);
    Function_Add("skeleton_skin_get", F_skeleton_skin_get, 0, 0);
    Function_Add("skeleton_attachment_set", F_skeleton_attachment_set, 2, 0);
    Function_Add("skeleton_attachment_get", F_skeleton_attachment_get, 1, 0);
    Function_Add("skeleton_attachment_create", F_skeleton_attachment_create, 8, 0);
    Function_Add("skeleton_collision_draw_set", F_skeleton_collision_draw_set, 1, 0);
    Function_Add("skeleton_bone_data_get", F_skeleton_bone_data_get, 2, 0);
    Function_Add("skeleton_bone_data_set", F_skeleton_bone_data_set, 2, 0);
    Function_Add("skeleton_bone_state_get", F_skeleton_bone_state_get, 2, 0);
    Function_Add("skeleton_bone_state_set", F_skeleton_bone_state_set, 2, 0);
    Function_Add("skeleton_animation_list", F_skeleton_animation_list, 2, 0);
    Function_Add("skeleton_skin_list", F_skeleton_skin_list, 2, 0);
    Function_Add("skeleton_slot_data", F_skeleton_slot_data, 2, 0);
    Function_Add("draw_skeleton", F_draw_skeleton, 11, 0);
    Function_Add("draw_skeleton_time", F_draw_skeleton_time, 11, 0);
    Function_Add("draw_skeleton_collision", F_draw_skeleton_collision, 9, 0);
}
