/*
 * Works out in advance which object types respond to which event, so that the lists can be read by
 * event type and number without searching every type. ObjectLists_Rebuild fills them by asking
 * each type's FindEvent, which makes inherited handlers count as well. Collisions are handled
 * apart, either as a list of type pairs or, with the spatial index, as flags on the types. The
 * results are snapshots and have to be built again when types, parents or events change.
 */
#include "world/Object_Lists.h"

#include <algorithm>

#include "core/MemoryManager.h"
#include "world/Event_Dispatch.h"
#include "world/Object_Class.h"
#include "world/Object_Main.h"
#include "world/RunState.h"

EventObjectList EventObjectLists[12][EVENT_LIST_NUMBERS] = {};
CollisionPairListData CollisionPairList = {0, 0, nullptr};

namespace {

constexpr int32_t GROW_BY = 5;

// Resets the counts and keeps the memory for the next fill. All numbers of the type are covered,
// so those not filled again read as empty.
void ResetCounts(int32_t type) {
    for (EventObjectList& list : EventObjectLists[type]) list.count = 0;
}

// Capacity goes 0, 5, 10 and so on; it is raised before the block is resized because the new size
// is computed from it.
void Append(EventObjectList& list, int32_t objectIndex) {
    if (list.count >= list.capacity) {
        list.capacity += GROW_BY;
        MEMORY_SETLENGTH(&list.objects, sizeof(int32_t) * static_cast<size_t>(list.capacity));
    }
    list.objects[list.count++] = objectIndex;
}

// Goes through the types in index order, so each list is sorted and names a type at most once.
void FillNumber(int32_t type, int32_t number) {
    EventObjectList& list = EventObjectLists[type][number];
    for (int32_t i = 0; i < g_ObjectCount; ++i) {
        CObjectType* object = Object_Lookup(i);
        if (object != nullptr && object->FindEvent(type, number) != nullptr) Append(list, i);
    }
}

// Create, destroy and draw only have number 0.
void BuildSingle(int32_t type) {
    ResetCounts(type);
    FillNumber(type, 0);
}

}  // namespace

// Out-of-range arguments get a shared empty list, so callers can loop over the result unchecked.
// The reference is to the live list, whose contents change with the next build.
const EventObjectList& ObjectLists_Get(int32_t type, int32_t number) {
    static const EventObjectList kEmpty = {0, 0, nullptr};
    if (type < 0 || type >= 12 || number < 0 || number >= EVENT_LIST_NUMBERS) return kEmpty;
    return EventObjectLists[type][number];
}

// highest is inclusive and is cut to the last list there is; a negative value just empties the
// type's lists.
void ObjectLists_BuildForType(int32_t type, int32_t highest) {
    if (type < 0 || type >= 12) return;
    ResetCounts(type);
    highest = std::min(highest, EVENT_LIST_NUMBERS - 1);
    for (int32_t number = 0; number <= highest; ++number) FillNumber(type, number);
}

void ObjectLists_Rebuild() {
    BuildSingle(EV_CREATE);
    BuildSingle(EV_DESTROY);
    ObjectLists_BuildForType(EV_ALARM, 12);
    ObjectLists_BuildForType(EV_STEP, 16);
    // Only emptied: collision handlers are found through the pairs built at the end.
    ResetCounts(EV_COLLISION);
    ObjectLists_BuildForType(EV_KEYBOARD, 128);
    ObjectLists_BuildForType(EV_MOUSE, 128);
    ObjectLists_BuildForType(EV_OTHER, 128);
    BuildSingle(EV_DRAW);
    ObjectLists_BuildForType(EV_KEYPRESS, 128);
    ObjectLists_BuildForType(EV_KEYRELEASE, 128);
    ObjectLists_BuildCollisionPairs();
}

void ObjectLists_BuildCollisionPairs() {
    if (CollisionPairList.pairs != nullptr) MemoryManager::Free(CollisionPairList.pairs);
    CollisionPairList = {0, 0, nullptr};

    bool anyType = false;
    // Stays true only if every existing type uses physics; a single one that does not is enough to
    // allow the spatial index branch.
    bool allPhysics = true;
    for (int32_t i = 0; i < g_ObjectCount; ++i) {
        if (CObjectType* object = Object_Lookup(i)) {
            anyType = true;
            allPhysics = allPhysics && object->usesPhysics;
        }
    }
    if (anyType && !allPhysics && g_OptionInstanceSpatialIndex) {
        // The spatial index finds the pairs itself; only the types are marked.
        for (int32_t i = 0; i < g_ObjectCount; ++i) {
            CObjectType* object = Object_Lookup(i);
            if (object == nullptr) continue;
            for (int32_t j = 0; j < g_ObjectCount; ++j) {
                if (object->FindEvent(EV_COLLISION, j) == nullptr) continue;
                object->flags |= OBJECT_FLAG_COLLISION_EVENTS;
                if (CObjectType* other = Object_Lookup(j)) other->flags |= OBJECT_FLAG_COLLISION_EVENTS;
            }
        }
        return;
    }

    for (int32_t i = 0; i < g_ObjectCount; ++i) {
        CObjectType* object = Object_Lookup(i);
        if (object == nullptr) continue;
        for (int32_t j = 0; j < g_ObjectCount; ++j) {
            if (object->FindEvent(EV_COLLISION, j) == nullptr) continue;
            // A pair has no order: once {2, 5} is stored for a handler in type 2, a handler in
            // type 5 for type 2 finds it known and adds nothing. A type that handles collisions
            // with itself gives a pair with both indices equal.
            int32_t low = std::min(i, j);
            int32_t high = std::max(i, j);
            bool known = false;
            for (int32_t k = 0; k < CollisionPairList.count && !known; ++k) {
                const CollisionPair& p = CollisionPairList.pairs[k];
                known = std::min(p.first, p.second) == low && std::max(p.first, p.second) == high;
            }
            if (known) continue;
            if (CollisionPairList.count >= CollisionPairList.capacity) {
                CollisionPairList.capacity += GROW_BY;
                MEMORY_SETLENGTH(&CollisionPairList.pairs,
                                 sizeof(CollisionPair) * static_cast<size_t>(CollisionPairList.capacity));
            }
            CObjectType* other = Object_Lookup(j);
            // The type with the handler that was found first goes first. other is null when no
            // type has index j, and the pair is stored all the same.
            CollisionPairList.pairs[CollisionPairList.count++] = {i, j, object, other, 1};
            object->flags |= OBJECT_FLAG_COLLISION_EVENTS;
            if (other != nullptr) other->flags |= OBJECT_FLAG_COLLISION_EVENTS;
        }
    }
}

void ObjectLists_FreeAll() {
    for (auto& row : EventObjectLists) {
        for (EventObjectList& list : row) {
            if (list.objects != nullptr && list.capacity > 0) MemoryManager::Free(list.objects);
            // Back to the empty state, so a second call frees nothing and a later build starts
            // from zero capacity.
            list = {0, 0, nullptr};
        }
    }
    if (CollisionPairList.pairs != nullptr) MemoryManager::Free(CollisionPairList.pairs);
    CollisionPairList = {0, 0, nullptr};
}
