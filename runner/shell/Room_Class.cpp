/*
 * Enters each new instance in the depth-ordered active list, the id table and the collision tree,
 * and later takes instances out again. Removal is a sweep over the active and deactivated lists
 * that frees either the marked instances or the whole room's.
 */
#include "shell/Room_Class.h"

#include "instance/Collision_Tree.h"
#include "instance/Instance_Sets.h"
#include "shell/RunState.h"

CRoom::~CRoom() { DeleteInstances(); }

CInstance* CRoom::CreateInstance(float x, float y, int32_t objectIndex) {
    int32_t id = ++g_LastInstanceId;
    auto* instance = new CInstance(x, y, id, objectIndex, true);
    InstanceList_InsertByDepth(active, instance);
    InstanceMap_Insert(id, instance);
    CollisionTreeInsertInstance(instance);
    return instance;
}

CInstance* CRoom::CreateInstanceDepth(float x, float y, int32_t objectIndex, float depth) {
    int32_t id = ++g_LastInstanceId;
    auto* instance = new CInstance(x, y, id, objectIndex, true);
    // Set before the insertion, which places the instance by its depth.
    instance->depth = depth;
    InstanceList_InsertByDepth(active, instance);
    InstanceMap_Insert(id, instance);
    CollisionTreeInsertInstance(instance);
    return instance;
}

namespace {

// The change sets hold bare pointers, so they must drop the instance before it is freed.
void Forget(CInstance* instance) {
    PointerSet_Remove(ObjectChangeSet, instance);
    PointerSet_Remove(DepthChangeSet, instance);
    PointerSet_Remove(ActivationChangeSet, instance);
    // An id entry that leads to a different instance is left alone.
    if (Instance_Lookup(instance->id) == instance) InstanceMap_Remove(instance->id);
    delete instance;
}

void RemoveMarked(InstanceList& list, bool all) {
    for (CInstance* instance = list.first; instance != nullptr;) {
        // Read first, because Forget frees the instance.
        CInstance* next = instance->next;
        if (all || instance->markedDeleted) {
            InstanceList_Remove(list, instance);
            Forget(instance);
        }
        instance = next;
    }
}

}  // namespace

void CRoom::RemoveDeleted() {
    // Past this many removals one by one, entering the survivors afresh is cheaper.
    constexpr int32_t kRebuildAfter = 250;
    // With the index on, 250 deletions are still handled singly; 251 cause a rebuild.
    const bool rebuild = g_OptionInstanceSpatialIndex && g_DeletedInstanceCount > kRebuildAfter;
    if (rebuild) CollisionTreeDiscard();
    RemoveMarked(active, false);
    RemoveMarked(deactivated, false);
    if (rebuild) CollisionTreeBuild();
    g_DeletedInstanceCount = 0;
}

void CRoom::DeleteInstances() {
    RemoveMarked(active, true);
    RemoveMarked(deactivated, true);
}
