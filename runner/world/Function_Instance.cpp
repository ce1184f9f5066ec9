// The instance built-ins of the "Game.." group.
#include "world/Function_Instance.h"

#include "core/Function.h"
#include "world/Collision_Query.h"
#include "world/Collision_Tree.h"
#include "world/Event_Dispatch.h"
#include "world/Function_Game.h"
#include "world/Instance_Class.h"
#include "world/Object_Class.h"
#include "world/Object_Main.h"
#include "asset/Sprite_Main.h"
#include "world/Room_Class.h"
#include "world/Room_Layers.h"
#include "world/RunState.h"
#include "world/Run_Commands.h"
#include "world/Instance_Designate.h"
#include "world/Self_Kind.h"

namespace {

constexpr int32_t kSelf = -1;
constexpr int32_t kOther = -2;
constexpr int32_t kAll = -3;
constexpr int32_t kNoone = -4;

PointerSet g_Collection;

// The activation region of one collection.
struct {
    float left, top, right, bottom;
    bool inside;
} g_Region;

void SetCreated(TypedValue& result, CInstance* instance) {
    if (g_ScriptObjectMode) {
        result.kind = VALUE_OBJECT;
        result.ptr = instance;
        return;
    }
    Builtin_SetReal(result, instance != nullptr ? instance->id : -1.0);
}

void SetFound(TypedValue& result, CInstance* instance) {
    Builtin_SetReal(result, instance != nullptr ? instance->id : kNoone);
}

bool IsOfObject(CInstance* instance, int32_t object) {
    return instance->objectIndex == object || (instance->object != nullptr && instance->object->IsDescendantOf(object));
}

bool OutsideRegion(CInstance* instance) {
    if (Sprite_Exists(instance->spriteIndex) || Sprite_Exists(instance->maskIndex)) {
        const int32_t* box = instance->GetBoundingBox();
        return g_Region.left > static_cast<float>(box[2]) || static_cast<float>(box[0]) > g_Region.right ||
               g_Region.top > static_cast<float>(box[3]) || static_cast<float>(box[1]) > g_Region.bottom;
    }
    return g_Region.left > instance->x || instance->x > g_Region.right || g_Region.top > instance->y ||
           instance->y > g_Region.bottom;
}

void SetRegion(TypedValue* args) {
    g_Region.left = QBGetFloat(args, 0);
    g_Region.top = QBGetFloat(args, 1);
    g_Region.right = g_Region.left + QBGetFloat(args, 2);
    g_Region.bottom = g_Region.top + QBGetFloat(args, 3);
    g_Region.inside = QBGetBool(args, 4);
}

PointerSet& Collect(InstanceCollectCallback callback, bool deactivated) {
    PointerSet_Clear(g_Collection);
    if (g_RunRoom == nullptr) return g_Collection;
    for (InstanceList* list : {&g_RunRoom->active, &g_RunRoom->deactivated}) {
        for (CInstance* i = list->first; i != nullptr;) {
            CInstance* next = i->next;  // the callback may not unlink, but keep the walk safe
            if (!i->markedDeleted && i->deactivated == deactivated) {
                if (callback != nullptr) {
                    callback(i);
                } else {
                    PointerSet_AddUnique(g_Collection, i);
                }
            }
            i = next;
        }
    }
    return g_Collection;
}

// Reactivates the caller after a deactivation that was asked to keep it.
void KeepSelf(CInstance* self, bool keep) {
    if (Self_IsInstance(self) && keep && !self->markedDeleted && self->deactivated) Instance_Activate(self);
}

}  // namespace

// ---- collectors and activation --------------------------------------------------

PointerSet& Instance_CollectActive(InstanceCollectCallback callback) { return Collect(callback, false); }
PointerSet& Instance_CollectDeactivated(InstanceCollectCallback callback) { return Collect(callback, true); }

void Instance_Deactivate(CInstance* instance) {
    PointerSet_AddUnique(ActivationChangeSet, instance);
    instance->deactivated = true;
}

void Instance_Activate(CInstance* instance) {
    PointerSet_AddUnique(ActivationChangeSet, instance);
    // The spatial index skipped its moves while it slept: bring its entry up to date.
    if (instance->deactivated) CollisionTreeMarkMoved(instance);
    instance->deactivated = false;
}

void Instance_FreeCollection() { PointerSet_Free(g_Collection); }

// ---- direct forms ---------------------------------------------------------------

int32_t InstanceCreateDirect(float x, float y, int32_t object) {
    CInstance* instance = Command_CreateInstance(object, x, y);
    return instance != nullptr ? instance->id : -1;
}

void InstanceDestroyDirect(CInstance* instance) { Command_DestroyInstance(instance); }

int32_t InstanceNumberDirect(CInstance* self, CInstance* other, int32_t target) {
    if (target == kSelf || target == kOther) {
        CInstance* i = Instance_Designated(target, self, other);
        return (i != nullptr && i->IsLive()) ? 1 : 0;
    }
    return Instance_Count(target);
}

int32_t InstanceExistsDirect(CInstance* self, CInstance* other, int32_t target) {
    if (target == kAll) {
        if (g_RunRoom == nullptr) return 0;
        for (CInstance* i = g_RunRoom->active.first; i != nullptr; i = i->next) {
            if (i->IsLive()) return 1;
        }
        return 0;
    }
    if (target == kSelf || target == kOther) {
        CInstance* i = Instance_Designated(target, self, other);
        return (i != nullptr && i->IsLive()) ? 1 : 0;
    }
    if (target < 0) return 0;
    if (target >= INSTANCE_ID_FIRST) {
        CInstance* i = Instance_Lookup(target);
        return (i != nullptr && i->IsLive()) ? 1 : 0;
    }
    CObjectType* type = Object_Lookup(target);
    if (type == nullptr) return 0;
    for (SLinkedListNode* n = type->instancesRecursive.first; n != nullptr; n = n->next) {
        if (n->item->IsLive()) return 1;
    }
    // Activated in this stage, not yet back in its object's lists.
    for (int32_t k = 0; k < ActivationChangeSet.count; ++k) {
        CInstance* i = ActivationChangeSet.items[k];
        if (i->IsLive() && IsOfObject(i, target)) return 1;
    }
    return 0;
}

// ---- built-ins --------------------------------------------------------------------

BUILTIN_DEFINITION(instance_create) {
    SetCreated(result, Command_CreateInstance(QBGetInt32(args, 2), QBGetFloat(args, 0), QBGetFloat(args, 1)));
}

BUILTIN_DEFINITION(instance_create_depth) {
    SetCreated(result, Command_CreateInstanceDepth(QBGetInt32(args, 3), QBGetFloat(args, 0), QBGetFloat(args, 1),
                                                   static_cast<float>(QBGetInt32(args, 2))));
}

BUILTIN_DEFINITION(instance_create_layer) {
    const int32_t object = QBGetInt32(args, 3);
    const float x = QBGetFloat(args, 0), y = QBGetFloat(args, 1);
    CInstance* made = args[2].Kind() == VALUE_STRING
                          ? Command_CreateInstanceLayerByName(object, x, y, QBGetString(args, 2))
                          : Command_CreateInstanceLayer(object, x, y, QBGetInt32(args, 2));
    SetCreated(result, made);
}

BUILTIN_DEFINITION(instance_destroy) { Command_DestroyInstance(self); }

BUILTIN_DEFINITION(instance_change) { Command_ChangeInstance(self, QBGetInt32(args, 0), QBGetBool(args, 1)); }

BUILTIN_DEFINITION(instance_sprite) { Command_SetSprite(self, QBGetInt32(args, 0)); }

BUILTIN_DEFINITION(instance_copy) {
    if (self == nullptr || g_RunRoom == nullptr) {
        Builtin_SetReal(result, kNoone);
        return;
    }
    const bool perform = QBGetBool(args, 0);
    CInstance* copy = g_RunRoom->CreateInstance(self->x, self->y, self->objectIndex);
    const int32_t id = copy->id, placedOn = copy->layer;
    copy->CopyFrom(self, true);
    copy->id = id;
    // The copy names the source's layer, but its element is still where its creation put it: it
    // moves there, so that the layer it names is the one holding it (a layer that no longer holds
    // its element would leave that element behind when the copy is freed).
    const int32_t named = copy->layer;
    copy->layer = placedOn;
    if (named != placedOn)
        if (CLayer* layer = Layer_FindById(g_RunRoom, named)) Layer_PlaceInstance(g_RunRoom, layer, copy);
    PointerSet_AddUnique(DepthChangeSet, copy);
    if (perform) {
        PerformEventOnInstance(copy, copy, EV_CREATE, 0);
        copy->createDone = true;
    }
    Builtin_SetReal(result, id);
}

BUILTIN_DEFINITION(instance_find) {
    const int32_t object = Instance_TargetArgument(args, 0);
    const int32_t n = QBGetInt32(args, 1);
    CInstance* found = nullptr;
    int32_t counter = -1;
    if (object == kAll) {
        if (g_RunRoom != nullptr) {
            for (CInstance* i = g_RunRoom->active.first; i != nullptr; i = i->next) {
                if (i->IsLive() && ++counter == n) {
                    found = i;
                    break;
                }
            }
        }
    } else if (object >= INSTANCE_ID_FIRST) {
        CInstance* i = Instance_Lookup(object);
        if (n == 0 && i != nullptr && i->IsLive()) found = i;
    } else if (CObjectType* type = Object_Lookup(object); type != nullptr) {
        for (SLinkedListNode* node = type->instancesRecursive.first; node != nullptr; node = node->next) {
            if (node->item->IsLive() && ++counter == n) {
                found = node->item;
                break;
            }
        }
    }
    if (g_ScriptObjectMode) {
        result.kind = VALUE_OBJECT;
        result.ptr = found;
        return;
    }
    SetFound(result, found);
}

BUILTIN_DEFINITION(instance_exists) {
    Builtin_SetReal(result, InstanceExistsDirect(self, other, Instance_TargetArgument(args, 0)));
}

BUILTIN_DEFINITION(instance_number) {
    Builtin_SetReal(result, InstanceNumberDirect(self, other, Instance_TargetArgument(args, 0)));
}

BUILTIN_DEFINITION(instance_position) {
    SetFound(result, Instance_Position(QBGetFloat(args, 0), QBGetFloat(args, 1), Instance_TargetArgument(args, 2)));
}

BUILTIN_DEFINITION(instance_nearest) {
    SetFound(result, Instance_Nearest(QBGetFloat(args, 0), QBGetFloat(args, 1), Instance_TargetArgument(args, 2)));
}

BUILTIN_DEFINITION(instance_furthest) {
    SetFound(result, Instance_Furthest(QBGetFloat(args, 0), QBGetFloat(args, 1), Instance_TargetArgument(args, 2)));
}

BUILTIN_DEFINITION(instance_place) {
    SetFound(result,
             Collision_InstancePlace(self, QBGetFloat(args, 0), QBGetFloat(args, 1), Instance_TargetArgument(args, 2)));
}

BUILTIN_DEFINITION(instance_id_get) {
    const int32_t n = QBGetInt32(args, 0);
    SetFound(result, g_RunRoom != nullptr ? InstanceList_At(g_RunRoom->active, n) : nullptr);
}

BUILTIN_DEFINITION(instance_deactivate_all) {
    Instance_CollectActive(&Instance_Deactivate);
    KeepSelf(self, QBGetBool(args, 0));
}

BUILTIN_DEFINITION(instance_deactivate_object) {
    const int32_t target = Instance_TargetArgument(args, 0);
    if (target == kSelf || target == kOther) {
        if (CInstance* i = Instance_Designated(target, self, other); i != nullptr) Instance_Deactivate(i);
        return;
    }
    if (target == kAll) {
        Instance_CollectActive(&Instance_Deactivate);
        return;
    }
    if (target >= INSTANCE_ID_FIRST) {
        CInstance* i = Instance_Lookup(target);
        if (i != nullptr && i->IsLive()) Instance_Deactivate(i);
        return;
    }
    if (Object_Lookup(target) == nullptr) return;
    PointerSet& live = Instance_CollectActive(nullptr);
    for (int32_t k = 0; k < live.count; ++k) {
        if (IsOfObject(live.items[k], target)) Instance_Deactivate(live.items[k]);
    }
}

BUILTIN_DEFINITION(instance_deactivate_region) {
    SetRegion(args);
    Instance_CollectActive([](CInstance* i) {
        if (OutsideRegion(i) != g_Region.inside) Instance_Deactivate(i);
    });
    KeepSelf(self, QBGetBool(args, 5));
}

BUILTIN_DEFINITION(instance_activate_all) { Instance_CollectDeactivated(&Instance_Activate); }

BUILTIN_DEFINITION(instance_activate_object) {
    const int32_t target = Instance_TargetArgument(args, 0);
    if (target == kSelf || target == kOther) {
        CInstance* i = Instance_Designated(target, self, other);
        if (i != nullptr && !i->markedDeleted) Instance_Activate(i);
        return;
    }
    if (target == kAll) {
        Instance_CollectDeactivated(&Instance_Activate);
        return;
    }
    if (target >= INSTANCE_ID_FIRST) {
        CInstance* i = Instance_Lookup(target);
        if (i != nullptr && !i->markedDeleted && i->deactivated) Instance_Activate(i);
        return;
    }
    PointerSet& asleep = Instance_CollectDeactivated(nullptr);
    for (int32_t k = 0; k < asleep.count; ++k) {
        if (IsOfObject(asleep.items[k], target)) Instance_Activate(asleep.items[k]);
    }
}

BUILTIN_DEFINITION(instance_activate_region) {
    SetRegion(args);
    Instance_CollectDeactivated([](CInstance* i) {
        if (OutsideRegion(i) != g_Region.inside) Instance_Activate(i);
    });
}
