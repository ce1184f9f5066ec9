// The instance spatial index: the boxes of the room's instances in an R-tree
// when the game option asks for it, kept in step with the instances, and the
// two instance queues (moved instances, instances to check for collisions in
// the next collision pass). With the option off no tree is made and every
// upkeep operation returns at once.
#pragma once

#include <cstdint>

#include "world/Collision_RTree.h"
#include "world/Instance_Class.h"

using CollisionTree = RTree<CInstance*>;

// The index, null until first needed (and while the option is off).
extern CollisionTree* g_CollisionTree;

void CollisionTreeInsertInstance(CInstance* instance);
// previousBox: {left, top, right, bottom} before the recomputation.
void CollisionTreeUpdateInstance(CInstance* instance, const int32_t* previousBox);
void CollisionTreeRemoveInstance(CInstance* instance);
// Makes a new index and enters every entitled instance of the current room
// (the caller discarded the old one).
void CollisionTreeBuild();
// Deletes the index (its deleting destructor); the next use makes a new one.
void CollisionTreeDiscard();
void CollisionTreeMarkMoved(CInstance* instance);
void CollisionTreeQueueCheck(CInstance* instance);
void CollisionTreeUpdateMoved();

// For the callbacks of index searches: brings a dirty box up to date without
// touching the index being searched; the entry follows at the next
// CollisionTreeUpdateMoved.
void CollisionTreeSettleBox(CInstance* instance);

// The root's level, 0 without an index.
int32_t CollisionTreeRootLevel();

// An intrusive queue of instances with a sentinel head.
struct SInstanceQueue {
    SInstanceQueueLink head;
    SInstanceQueue() { head.Reset(); }
    bool Empty() const { return head.next == &head; }
};
extern SInstanceQueue g_MovedQueue;
extern SInstanceQueue g_CheckQueue;

void InstanceQueue_PushFront(SInstanceQueue& queue, SInstanceQueueLink& link);
void InstanceQueue_Unlink(SInstanceQueueLink& link);
// Unlinks every entry.
void InstanceQueue_Clear(SInstanceQueue& queue);
int32_t InstanceQueue_Count(const SInstanceQueue& queue);

// The instance's box as the index stores it: corners ordered.
void CollisionTree_NormalBox(const int32_t* box, int32_t minCorner[2], int32_t maxCorner[2]);
