/*
 * Changes a sprite's origin, collision box or precision at run time and makes the instances that
 * show it follow. Each changer looks the sprite up, does nothing if it is missing, edits it and
 * then calls Sprite_UpdateInstancesOfSprite. The edit has to come first, so that a box recomputed
 * after the marking uses the new data. The handlers are installed by name through
 * Function_ReplaceTable, with no argument counts of their own.
 */
#include "world/Function_Sprite_Instance.h"

#include "asset/Sprite_Main.h"
#include "core/Error.h"
#include "core/Function.h"
#include "world/Collision_Tree.h"
#include "world/Instance_Class.h"
#include "world/Room_Class.h"
#include "world/RunState.h"

void Sprite_UpdateInstancesOfSprite(int32_t sprite) {
    if (g_RunRoom == nullptr) return;
    // Deactivated instances are marked too, or they could come back with a box from before the
    // change.
    for (InstanceList* list : {&g_RunRoom->active, &g_RunRoom->deactivated})
        for (CInstance* instance = list->first; instance != nullptr; instance = instance->next) {
            if (instance->spriteIndex != sprite) continue;
            instance->bboxDirty = true;
            CollisionTreeMarkMoved(instance);
        }
}

namespace {

void Report(const char* text) { Error_Report(text, false); }

CSprite* Arg(TypedValue* args, int i) { return Sprite_Data(QBGetInt32(args, i)); }

bool Above0(TypedValue* args, int i) { return QBGetInt32(args, i) > 0; }

BUILTIN_DEFINITION(sprite_set_offset) {
    CSprite* s = Arg(args, 0);
    if (s == nullptr) return;
    s->xOrigin = QBGetInt32(args, 1);
    s->yOrigin = QBGetInt32(args, 2);
    // Runs after both origin fields are set, so the radius is not worked out from a half-changed
    // origin.
    s->ComputeRotationRadius();
    Sprite_UpdateInstancesOfSprite(s->index);
}

BUILTIN_DEFINITION(sprite_set_bbox_mode) {
    CSprite* s = Arg(args, 0);
    if (s == nullptr) return;
    s->SetBoundingBoxMode(QBGetInt32(args, 1));
    Sprite_UpdateInstancesOfSprite(s->index);
}

BUILTIN_DEFINITION(sprite_set_bbox) {
    CSprite* s = Arg(args, 0);
    if (s == nullptr) return;
    s->SetBoundingBox({QBGetInt32(args, 1), QBGetInt32(args, 2), QBGetInt32(args, 3), QBGetInt32(args, 4)});
    Sprite_UpdateInstancesOfSprite(s->index);
}

BUILTIN_DEFINITION(sprite_set_precise) {
    CSprite* s = Arg(args, 0);
    if (s == nullptr) return;
    const bool precise = Above0(args, 1);
    // Only switching on can be refused, and only for a non-bitmap sprite without masks; the sprite
    // then stays as it was.
    if (precise && s->kind != SPRITE_KIND_BITMAP && !s->HasMasks())
        return Report("sprite_set_precise: can't set precise collision on vector sprite with no collision masks generated");
    s->SetPrecise(precise);
    Sprite_UpdateInstancesOfSprite(s->index);
}

}  // namespace

void InitSpriteInstanceFunctions() {
    static constexpr BuiltinFill kFills[] = {
        {"sprite_set_offset", F_sprite_set_offset},
        {"sprite_set_bbox_mode", F_sprite_set_bbox_mode},
        {"sprite_set_bbox", F_sprite_set_bbox},
        {"sprite_set_precise", F_sprite_set_precise},
    };
    Function_ReplaceTable(kFills);
}
