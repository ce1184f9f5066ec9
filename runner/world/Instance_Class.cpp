#include "world/Instance_Class.h"
#include "world/Instance_Accessors.h"

#include <cmath>
#include <vector>

#include "asset/Skeleton_Instance.h"
#include "asset/Skeleton_Retire.h"
#include "asset/Sprite_Main.h"
#include "core/MathConstants.h"
#include "core/MemoryManager.h"
#include "world/Collision_Boxes.h"
#include "world/Collision_Tree.h"
#include "world/Index_Table.h"
#include "world/Instance_Sets.h"
#include "world/Object_Class.h"
#include "world/Object_Main.h"
#include "world/World_Seams.h"
#include "world/Variable_List.h"
#include "world/Room_Class.h"
#include "world/Room_Layers.h"
#include "world/RunState.h"

namespace {

// Frames of a sprite, 0 for an index that names no sprite.
int32_t SpriteFrameCount(int32_t sprite) {
    const CSprite* data = Sprite_Data(sprite);
    return (data != nullptr) ? data->frameCount : 0;
}

float SnapToInteger(float v) {
    float nearest = std::nearbyint(v);
    return (std::fabs(v - nearest) < 0.0001f) ? nearest : v;
}

}  // namespace

// ---- construction ---------------------------------------------------------

CInstance::CInstance(float px, float py, int32_t instanceId, int32_t index, bool addToLists)
    : QBObjectBase(g_InstanceVariableCount, SLOT_KIND_UNSET) {
    queryStamp = -1;
    checkLink.Reset();
    movedLink.Reset();
    checkLink.instance = this;
    movedLink.instance = this;
    eventStamp = g_EventSerial;
    for (int32_t& a : alarm) a = -1;
    SetObjectIndex(index, addToLists);
    x = xstart = xprevious = px;
    y = ystart = yprevious = py;
    id = instanceId;
    imageIndex = 0.0f;
    liveIndex = ObjectTable_Add(this);
    objectKind = OBJECT_KIND_INSTANCE;
    if (g_ScriptObjectMode) Instance_AddAccessors(this);
}

CInstance::~CInstance() {
    if (physicsBody != nullptr && g_WorldSeam.physics != nullptr) g_WorldSeam.physics->DestroyBody(this);
    if (object != nullptr) object->RemoveInstance(this);
    // An object change not yet applied left the instance in the previous
    // type's lists.
    if (previousObject != nullptr && previousObject != object) previousObject->RemoveInstance(this);
    CollisionTreeRemoveInstance(this);
    ObjectTable_Remove(this);
    Skeleton_Retire(skeleton);
    LetGoOfElement();
}

// Taken off its layers before it goes, no element holds it; were one left, it names nothing from now on
// rather than a freed instance.
void CInstance::LetGoOfElement() {
    if (layerElement != nullptr && layerElement->instance == this) layerElement->instance = nullptr;
    layerElement = nullptr;
}

void CInstance::Detach() {
    if (physicsBody != nullptr && g_WorldSeam.physics != nullptr) g_WorldSeam.physics->DestroyBody(this);
    physicsBody = nullptr;
    if (object != nullptr) object->RemoveInstance(this);
    if (previousObject != nullptr && previousObject != object) previousObject->RemoveInstance(this);
    previousObject = nullptr;
    CollisionTreeRemoveInstance(this);
    PointerSet_Remove(ObjectChangeSet, this);
    PointerSet_Remove(DepthChangeSet, this);
    PointerSet_Remove(ActivationChangeSet, this);
}

void CInstance::Empty() {
    Detach();
    object = nullptr;
    Skeleton_Retire(skeleton);
    // Its variables and properties go: the collector follows nothing from it,
    // and a read through a value that holds it finds nothing. It takes no new
    // properties either.
    ReleaseSlotMap();
    if (slots != nullptr) {
        for (uint32_t i = 0; i < capacity; ++i) TypedValue_Release(slots[i]);
        MemoryManager::Free(slots);
        slots = nullptr;
    }
    if (properties != nullptr) properties->Clear();
    AddBool("[[Extensible]]", false, 0);
    markedDeleted = true;
    destroyDone = true;
    createDone = true;
    timelineRunning = false;
    pathIndex = -1;
    onLayer = false;
    LetGoOfElement();
    gone = true;
}

void Instance_Free(CInstance* instance) {
    if (instance == nullptr || instance->gone) return;
    // Whatever path gives it up, the id table names it no more: an entry left
    // behind would hand a freed (or, in script-object mode, collected) record
    // to every lookup and walk of the table.
    InstanceMap_Forget(instance);
    // Outside the live-object table nothing could collect it later.
    if (!g_ScriptObjectMode || instance->liveIndex < 0) {
        instance->Detach();
        delete instance;
        return;
    }
    instance->Empty();
}

CInstance* Instance_Named(QBObjectBase* object) {
    if (object == nullptr || object->objectKind != OBJECT_KIND_INSTANCE) return nullptr;
    auto* instance = static_cast<CInstance*>(object);
    if (instance->gone || Instance_Lookup(instance->id) != instance || !instance->IsLive()) return nullptr;
    return instance;
}

void CInstance::MarkMoved() {
    bboxDirty = true;
    CollisionTreeMarkMoved(this);
}

void CInstance::SetObjectIndex(int32_t index, bool addToLists) {
    objectIndex = index;
    if (object != nullptr) {
        object->RemoveInstance(this);
        object = nullptr;
    }
    if (objectIndex == -1) objectIndex = 0;
    CObjectType* type = Object_Lookup(index);
    if (type == nullptr) return;
    object = type;
    if (addToLists) type->AddInstance(this);
    maskIndex = type->mask;
    depth = static_cast<float>(type->depth);
    solid = type->Solid();
    visible = type->Visible();
    persistent = type->Persistent();
    SetSpriteIndex(type->sprite);
    MarkMoved();
}

void CInstance::ChangeObject(int32_t index) {
    PointerSet_AddUnique(ObjectChangeSet, this);
    objectIndex = index;
    if (previousObject == nullptr) previousObject = object;
    CObjectType* type = Object_Lookup(index);
    object = type;
    if (type == nullptr) {
        if (physicsBody != nullptr) RebuildPhysicsBody(g_RunRoom);
        return;
    }
    maskIndex = type->mask;
    depth = static_cast<float>(type->depth);
    solid = type->Solid();
    visible = type->Visible();
    persistent = type->Persistent();
    SetSpriteIndex(type->sprite);
    // The old object's body goes at once; the new object's is made when it uses physics.
    if (physicsBody != nullptr || type->usesPhysics) RebuildPhysicsBody(g_RunRoom);
    PointerSet_AddUnique(DepthChangeSet, this);
    MarkMoved();
}

void CInstance::UpdateObjectLists() {
    if (previousObject != nullptr) previousObject->RemoveInstance(this);
    previousObject = nullptr;
    if (object != nullptr && !object->instances.Contains(this)) object->AddInstance(this);
    if (!deactivated && g_RunRoom != nullptr && InstanceList_Contains(g_RunRoom->active, this)) {
        InstanceList_Remove(g_RunRoom->active, this);
        InstanceList_InsertByDepth(g_RunRoom->active, this);
    }
}

void CInstance::SetSpriteIndex(int32_t sprite) {
    // The skeleton state belongs to the sprite: a new sprite makes its own on
    // first use. The old one may be being posed (this may run in its pose event).
    if (sprite != spriteIndex) Skeleton_Retire(skeleton);
    spriteIndex = sprite;
    // Compared in floating point: a game can store any value in image_index,
    // and one beyond the int range must still count as past the last frame.
    if (std::trunc(imageIndex) >= static_cast<float>(SpriteFrameCount(sprite))) imageIndex = 0.0f;
    MarkMoved();
}

// ---- geometry and motion setters ------------------------------------------

void CInstance::SetMaskIndex(int32_t mask) {
    if (maskIndex == mask) return;
    maskIndex = mask;
    MarkMoved();
}

void CInstance::SetImageXScale(float scale) {
    if (imageXScale == scale) return;
    imageXScale = scale;
    MarkMoved();
}

void CInstance::SetImageYScale(float scale) {
    if (imageYScale == scale) return;
    imageYScale = scale;
    MarkMoved();
}

void CInstance::SetImageAngle(float angle) {
    if (imageAngle == angle) return;
    imageAngle = angle;
    MarkMoved();
}

void CInstance::SetPosition(float px, float py) {
    if (x == px && y == py) return;
    x = px;
    y = py;
    MarkMoved();
}

void CInstance::ComputeSpeedAndDirection() {
    if (hspeed == 0.0f) {
        direction = (vspeed > 0.0f) ? 270.0f : (vspeed < 0.0f ? 90.0f : 0.0f);
    } else {
        float a = std::atan2(vspeed, hspeed) * 180.0f / PI_F;
        direction = (a <= 0.0f) ? -a : 360.0f - a;
    }
    direction = std::fmod(SnapToInteger(direction), 360.0f);
    speed = SnapToInteger(std::sqrt(vspeed * vspeed + hspeed * hspeed));
    MarkMoved();
}

void CInstance::ComputeHVSpeed() {
    float r = direction * PI_F / 180.0f;
    hspeed = SnapToInteger(speed * std::cos(r));
    vspeed = SnapToInteger(-speed * std::sin(r));
    MarkMoved();
}

void CInstance::SetDirection(float d) {
    if (!std::isfinite(d)) return;
    // Far from zero adding 360 no longer changes a float, and the loops below
    // would never end; reduce such angles first.
    if (std::fabs(d) >= 16777216.0f) d = std::fmod(d, 360.0f);
    while (d < 0.0f) d += 360.0f;
    while (d > 360.0f) d -= 360.0f;
    direction = std::fmod(d, 360.0f);
    ComputeHVSpeed();
}

void CInstance::SetSpeed(float s) {
    if (speed == s) return;
    speed = s;
    ComputeHVSpeed();
}

void CInstance::SetHSpeed(float h) {
    if (hspeed == h) return;
    hspeed = h;
    ComputeSpeedAndDirection();
}

void CInstance::SetVSpeed(float v) {
    if (vspeed == v) return;
    vspeed = v;
    ComputeSpeedAndDirection();
}

void CInstance::SetPathPosition(float p) { pathPosition = std::fmin(1.0f, std::fmax(0.0f, p)); }

void CInstance::SetPathPositionPrevious(float p) { pathPositionPrevious = std::fmin(1.0f, std::fmax(0.0f, p)); }

// Physics bodies belong to the room's physics world, which the physics layer keeps.
void CInstance::CreatePhysicsBody(CRoom* room) {
    if (object != nullptr && object->usesPhysics && g_WorldSeam.physics != nullptr) g_WorldSeam.physics->CreateBody(this, room);
}

void CInstance::RebuildPhysicsBody(CRoom* room) {
    if (physicsBody != nullptr && g_WorldSeam.physics != nullptr) g_WorldSeam.physics->DestroyBody(this);
    physicsBody = nullptr;
    if (object != nullptr && object->usesPhysics) CreatePhysicsBody(room);
}

// ---- copying --------------------------------------------------------------

void CInstance::CopyFrom(CInstance* source, bool addToLists) {
    if (source == this) return;
    if (object != nullptr) object->RemoveInstance(this);
    carried = false;
    id = source->id;
    Skeleton_Retire(skeleton);
    if (source->skeleton != nullptr && !source->skeleton->Retired()) {
        skeleton = new CSkeletonInstance(source->skeleton->Holder());
        skeleton->SetOwner(&skeleton);
        skeleton->CopyFrom(*source->skeleton);
    }
    spriteIndex = source->spriteIndex;
    imageIndex = source->imageIndex;
    imageSpeed = source->imageSpeed;
    imageXScale = source->imageXScale;
    imageYScale = source->imageYScale;
    imageAngle = source->imageAngle;
    imageAlpha = source->imageAlpha;
    imageBlend = source->imageBlend;
    maskIndex = source->maskIndex;
    depth = source->depth;
    preciseMask = source->preciseMask;
    x = source->x;
    y = source->y;
    xstart = source->xstart;
    ystart = source->ystart;
    xprevious = source->xprevious;
    yprevious = source->yprevious;
    direction = source->direction;
    speed = source->speed;
    friction = source->friction;
    gravityDirection = source->gravityDirection;
    gravity = source->gravity;
    hspeed = source->hspeed;
    vspeed = source->vspeed;
    bboxDirty = source->bboxDirty;
    if (bboxDirty) MarkMoved();
    for (int i = 0; i < 4; ++i) bbox[i] = source->bbox[i];
    CollisionBoxes_Note(this);
    visible = source->visible;
    solid = source->solid;
    persistent = source->persistent;
    objectIndex = source->objectIndex;
    object = source->object;
    if (object != nullptr && addToLists) object->AddInstance(this);
    for (int i = 0; i < INSTANCE_ALARM_COUNT; ++i) alarm[i] = source->alarm[i];
    if (properties != nullptr && source->properties != nullptr) properties->Assign(*source->properties);
    if (source->slotMap != nullptr) {
        ReleaseSlotMap();
        mapScratch = 0;
        slotMap = CSlotMap::Create(source->slotMap->capacity);
        for (int32_t i = 0; i < source->slotMap->capacity; ++i) {
            const CSlotMapEntry& entry = source->slotMap->entries[i];
            if (entry.hash <= 0) continue;
            TypedValue* cell = SlotCellPool_Take();
            TypedValue_Reset(*cell);
            cell->Assign(*entry.cell);
            slotMap->Insert(entry.key, cell);
        }
    }
    markedDeleted = source->markedDeleted;
    deactivated = source->deactivated;
    pathIndex = source->pathIndex;
    pathPosition = source->pathPosition;
    pathPositionPrevious = source->pathPositionPrevious;
    pathSpeed = source->pathSpeed;
    pathScale = source->pathScale;
    pathOrientation = source->pathOrientation;
    pathEndAction = source->pathEndAction;
    timelineIndex = source->timelineIndex;
    timelinePrevious = source->timelinePrevious;
    timelinePosition = source->timelinePosition;
    timelineSpeed = source->timelineSpeed;
    timelineRunning = source->timelineRunning;
    timelineLoop = source->timelineLoop;
    creationCode = source->creationCode;
    outsideRoom = source->outsideRoom;
    layer = source->layer;
}

// ---- the instance-id table ------------------------------------------------

namespace {

CIndexTable<CInstance> g_InstanceTable;

}  // namespace

void InstanceMap_Insert(int32_t id, CInstance* instance) {
    // One entry an id: a second would be hidden from every lookup, so the
    // instance it names could never be taken out of the table by its id.
    if (auto* node = g_InstanceTable.Find(id)) {
        node->value = instance;
        return;
    }
    g_InstanceTable.Append(id, instance);
}

void InstanceMap_Forget(const CInstance* instance) {
    auto* node = g_InstanceTable.Find(instance->id);
    if (node != nullptr && node->value == instance) g_InstanceTable.Unlink(node);
}

bool InstanceMap_Remove(int32_t id) {
    auto* node = g_InstanceTable.Find(id);
    if (node == nullptr) return false;
    g_InstanceTable.Unlink(node);
    return true;
}

CInstance* Instance_Lookup(int32_t id) {
    if (id < 0) return nullptr;
    auto* node = g_InstanceTable.Find(id);
    return node != nullptr ? node->value : nullptr;
}

int32_t InstanceMap_Count() { return g_InstanceTable.Count(); }

CInstance* InstanceMap_Next(SInstanceMapIterator& iterator) { return g_InstanceTable.Next(iterator); }

void InstanceMap_Clear(int mode) {
    // Every mode that gives up the instance deletes it through its destructor:
    // freeing an instance as raw memory would skip leaving its lists.
    for (int32_t b = CIndexTable<CInstance>::BUCKETS - 1; b >= 0; --b) {
        while (auto* node = g_InstanceTable.First(b)) {
            CInstance* instance = node->value;
            g_InstanceTable.Unlink(node);
            if (mode >= 1 && mode <= 3) Instance_Free(instance);
        }
    }
}

void InstanceMap_DeleteAll() { InstanceMap_Clear(1); }

// ---- depth-ordered room lists ---------------------------------------------

namespace {

// Counts every change to any room list: the positional table below is only
// trusted while the count it was made at still holds.
uint64_t g_InstanceListChanges = 0;

struct ListPositions {
    const InstanceList* list = nullptr;
    uint64_t changes = 0;
    std::vector<CInstance*> order;
};
ListPositions g_ListPositions;

}  // namespace

CInstance* InstanceList_At(const InstanceList& list, int32_t index) {
    if (index < 0 || index >= list.count) return nullptr;
    ListPositions& p = g_ListPositions;
    if (p.list != &list || p.changes != g_InstanceListChanges || p.order.size() != size_t(list.count) ||
        p.order.front() != list.first) {
        p.order.clear();
        for (CInstance* at = list.first; at != nullptr && p.order.size() < size_t(list.count); at = at->next)
            p.order.push_back(at);
        p.list = &list;
        p.changes = g_InstanceListChanges;
    }
    return size_t(index) < p.order.size() ? p.order[size_t(index)] : nullptr;
}

uint64_t InstanceList_Changes() { return g_InstanceListChanges; }

void InstanceList_InsertByDepth(InstanceList& list, CInstance* instance) {
    ++g_InstanceListChanges;
    ++list.count;
    instance->roomList = &list;
    instance->listDepth = instance->depth;
    if (list.first == nullptr) {
        list.first = list.last = instance;
        instance->next = instance->previous = nullptr;
        list.depthHint = instance;
        return;
    }
    // The place is after the last instance whose depth is not greater. Everything after the hint is
    // deeper than the hint, so for an instance of the hint's depth that is the hint itself.
    CInstance* at = list.last;
    if (list.depthHint != nullptr && list.depthHint->listDepth == instance->depth) at = list.depthHint;
    else
        while (at != nullptr && at->listDepth > instance->depth) at = at->previous;
    list.depthHint = instance;
    if (at == nullptr) {
        instance->previous = nullptr;
        instance->next = list.first;
        list.first->previous = instance;
        list.first = instance;
        return;
    }
    instance->previous = at;
    instance->next = at->next;
    if (at->next != nullptr) at->next->previous = instance;
    else list.last = instance;
    at->next = instance;
}

void InstanceList_Append(InstanceList& list, CInstance* instance) {
    ++g_InstanceListChanges;
    ++list.count;
    list.depthHint = nullptr;  // the appended one may be of any depth
    instance->roomList = &list;
    instance->next = nullptr;
    instance->previous = list.last;
    if (list.last != nullptr) list.last->next = instance;
    else list.first = instance;
    list.last = instance;
}

bool InstanceList_Contains(const InstanceList& list, const CInstance* instance) {
    return instance->roomList == &list;
}

void InstanceList_Replace(InstanceList& list, CInstance* instance, CInstance* replacement) {
    if (instance->roomList != &list || replacement == instance) return;
    ++g_InstanceListChanges;
    if (list.depthHint == instance) list.depthHint = replacement;
    replacement->roomList = &list;
    replacement->listDepth = instance->listDepth;
    replacement->previous = instance->previous;
    replacement->next = instance->next;
    if (instance->previous != nullptr) instance->previous->next = replacement;
    else list.first = replacement;
    if (instance->next != nullptr) instance->next->previous = replacement;
    else list.last = replacement;
    instance->roomList = nullptr;
    instance->next = instance->previous = nullptr;
}

void InstanceList_Remove(InstanceList& list, CInstance* instance) {
    if (instance->roomList != &list) return;  // not in this list
    ++g_InstanceListChanges;
    if (list.depthHint == instance) list.depthHint = nullptr;
    instance->roomList = nullptr;
    if (instance->previous != nullptr) instance->previous->next = instance->next;
    else list.first = instance->next;
    if (instance->next != nullptr) instance->next->previous = instance->previous;
    else list.last = instance->previous;
    --list.count;
}
