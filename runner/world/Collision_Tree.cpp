// Upkeep of the instance spatial index: entering instances when they are
// made, moving their entries when their boxes are recomputed, removing them
// when they go, rebuilding after a mass deletion, and the moved and
// collision-check queues.
#include "world/Collision_Tree.h"

#include <algorithm>

#include "world/Collision_Boxes.h"
#include "world/Instance_Class.h"
#include "world/Object_Class.h"
#include "world/Room_Class.h"
#include "world/RunState.h"

CollisionTree* g_CollisionTree = nullptr;
SInstanceQueue g_MovedQueue;
SInstanceQueue g_CheckQueue;

namespace {

constexpr int32_t NODES_PER_BLOCK = 1024;

// Every tree made gets a new generation; an instance whose generation is the
// current one has an entry in the current tree.
uint32_t g_TreeGeneration = 0;

void MakeTree() {
    g_CollisionTree = new CollisionTree(NODES_PER_BLOCK);
    ++g_TreeGeneration;
    if (g_TreeGeneration == 0) g_TreeGeneration = 1;
}

bool Entitled(const CInstance* instance) {
    return instance->IsLive() && instance->object != nullptr &&
           (instance->object->flags & OBJECT_FLAG_COLLISIONS) != 0;
}

bool InCurrentTree(const CInstance* instance) {
    return g_CollisionTree != nullptr && instance->indexGeneration == g_TreeGeneration;
}

void RemoveEntry(CInstance* instance) {
    if (!InCurrentTree(instance)) return;
    const int32_t* r = instance->indexRect;
    g_CollisionTree->Remove(&r[0], &r[2], instance, true);
    instance->indexGeneration = 0;
}

void InsertEntry(CInstance* instance, const int32_t* box) {
    int32_t minCorner[2], maxCorner[2];
    CollisionTree_NormalBox(box, minCorner, maxCorner);
    g_CollisionTree->Insert(minCorner, maxCorner, instance);
    instance->indexGeneration = g_TreeGeneration;
    instance->indexRect[0] = minCorner[0];
    instance->indexRect[1] = minCorner[1];
    instance->indexRect[2] = maxCorner[0];
    instance->indexRect[3] = maxCorner[1];
}

}  // namespace

void CollisionTree_NormalBox(const int32_t* box, int32_t minCorner[2], int32_t maxCorner[2]) {
    minCorner[0] = std::min(box[0], box[2]);
    minCorner[1] = std::min(box[1], box[3]);
    maxCorner[0] = std::max(box[0], box[2]);
    maxCorner[1] = std::max(box[1], box[3]);
}

// ---- queues -----------------------------------------------------------------

void InstanceQueue_Unlink(SInstanceQueueLink& link) {
    if (link.owner == nullptr) return;
    link.previous->next = link.next;
    link.next->previous = link.previous;
    link.next = &link;
    link.previous = &link;
    link.owner = nullptr;
}

void InstanceQueue_PushFront(SInstanceQueue& queue, SInstanceQueueLink& link) {
    InstanceQueue_Unlink(link);
    link.next = queue.head.next;
    link.previous = &queue.head;
    queue.head.next->previous = &link;
    queue.head.next = &link;
    link.owner = &queue;
}

void InstanceQueue_Clear(SInstanceQueue& queue) {
    while (!queue.Empty()) InstanceQueue_Unlink(*queue.head.next);
}

int32_t InstanceQueue_Count(const SInstanceQueue& queue) {
    int32_t n = 0;
    for (const SInstanceQueueLink* l = queue.head.next; l != &queue.head; l = l->next) ++n;
    return n;
}

// ---- upkeep -----------------------------------------------------------------

void CollisionTreeInsertInstance(CInstance* instance) {
    if (!g_OptionInstanceSpatialIndex || instance == nullptr) return;
    if (g_CollisionTree == nullptr) MakeTree();
    instance->Compute_BoundingBox(true);
    CollisionTreeQueueCheck(instance);
}

void CollisionTreeUpdateInstance(CInstance* instance, const int32_t* /*previousBox*/) {
    // The entry is found through the rectangle it was entered under, which
    // is the previous box whenever the box went through here; an instance
    // never entered has nothing to remove.
    if (!g_OptionInstanceSpatialIndex || instance == nullptr || !Entitled(instance)) return;
    if (g_CollisionTree == nullptr) MakeTree();
    RemoveEntry(instance);
    InsertEntry(instance, instance->bbox);
}

void CollisionTreeRemoveInstance(CInstance* instance) {
    if (instance == nullptr) return;
    CollisionBoxes_Release(instance);
    RemoveEntry(instance);
    InstanceQueue_Unlink(instance->movedLink);
    InstanceQueue_Unlink(instance->checkLink);
}

void CollisionTreeDiscard() {
    delete g_CollisionTree;
    g_CollisionTree = nullptr;
}

void CollisionTreeBuild() {
    if (!g_OptionInstanceSpatialIndex) return;
    CollisionTreeDiscard();
    MakeTree();
    CRoom* room = g_RunRoom;
    if (room == nullptr) return;
    for (CInstance* instance = room->active.first; instance != nullptr;) {
        CInstance* next = instance->next;
        if (Entitled(instance)) {
            if (instance->bboxDirty) {
                instance->Compute_BoundingBox(true);
            } else {
                InsertEntry(instance, instance->bbox);
            }
        }
        instance = next;
    }
}

void CollisionTreeMarkMoved(CInstance* instance) {
    // Every box marked dirty passes here, index or not: the walks' record of it is unsettled.
    if (instance != nullptr) CollisionBoxes_Forget(instance);
    if (!g_OptionInstanceSpatialIndex || instance == nullptr) return;
    InstanceQueue_PushFront(g_MovedQueue, instance->movedLink);
    CollisionTreeQueueCheck(instance);
}

void CollisionTreeQueueCheck(CInstance* instance) {
    if (!g_OptionInstanceSpatialIndex || instance == nullptr) return;
    InstanceQueue_PushFront(g_CheckQueue, instance->checkLink);
}

void CollisionTreeUpdateMoved() {
    while (!g_MovedQueue.Empty()) {
        SInstanceQueueLink& link = *g_MovedQueue.head.next;
        CInstance* instance = link.instance;
        InstanceQueue_Unlink(link);
        if (instance != nullptr && instance->IsLive()) instance->Compute_BoundingBox(true);
    }
}

void CollisionTreeSettleBox(CInstance* instance) {
    if (!instance->bboxDirty) return;
    instance->Compute_BoundingBox(false);
    if (g_OptionInstanceSpatialIndex) InstanceQueue_PushFront(g_MovedQueue, instance->movedLink);
}

int32_t CollisionTreeRootLevel() { return (g_CollisionTree != nullptr) ? g_CollisionTree->RootLevel() : 0; }
