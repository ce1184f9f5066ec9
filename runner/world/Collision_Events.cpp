/*
 * Runs the collision pass along one of two roads, picked at each call by the spatial index option.
 * The index road searches around the queued instances, gathers candidate pairs in g_Pending and
 * handles them once the searches are over. The object road walks the instance lists of each
 * enabled pair of types and handles what it meets on the spot. Both end in HandleMeeting, which
 * tests the overlap itself before it sends any event. The query stamp and the check queue carry
 * over from one pass to the next.
 */
#include "world/Collision_Events.h"

#include "asset/Sprite_Main.h"
#include "core/MemoryManager.h"
#include "world/Collision_Tree.h"
#include "world/Event_Dispatch.h"
#include "world/Instance_Class.h"
#include "world/Object_Class.h"
#include "world/Object_Lists.h"
#include "world/Object_Main.h"
#include "world/RunState.h"
#include "core/Profiler.h"

// An instance whose queryStamp equals this has already searched in the current pass. With A and B
// both queued, A's search records (A, B) and then A is stamped, so B's search finds A and leaves
// the pair out.
int32_t g_CollisionQueryStamp = 0;

namespace {

struct PairList {
    InstancePair* items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};
PairList g_Pending;

void AppendPair(CInstance* a, CInstance* b) {
    // The floor of 32 is doubled as well, so an empty list grows to 64, then 128, then 256.
    if (g_Pending.count >= g_Pending.capacity) {
        g_Pending.capacity = 2 * (g_Pending.capacity > 32 ? g_Pending.capacity : 32);
        MEMORY_SETLENGTH(&g_Pending.items, sizeof(InstancePair) * static_cast<size_t>(g_Pending.capacity));
    }
    g_Pending.items[g_Pending.count++] = {a, b};
}

void ReturnToPrevious(CInstance* i) {
    i->SetPosition(i->xprevious, i->yprevious);
    i->SetPathPosition(i->pathPositionPrevious);
}

void StepAgain(CInstance* i) {
    i->SetPosition(static_cast<float>(static_cast<double>(i->x) + i->hspeed),
                   static_cast<float>(static_cast<double>(i->y) + i->vspeed));
}

// Steps 1 and 3 to 5 of handling a pair; the spatial-index road queues b in between.
void HandleMeeting(CInstance* a, CInstance* b, bool queueSecond) {
    // Tested now even for a recorded pair, because the events of pairs handled before it may have
    // moved the two apart.
    if (!a->Collision_Instance(b, true)) return;
    if (queueSecond) CollisionTreeQueueCheck(b);
    // One solid side is enough to send both back, so the events see both at their previous
    // positions.
    if (a->solid || b->solid) {
        ReturnToPrevious(a);
        ReturnToPrevious(b);
    }
    PerformEventOnInstance(a, b, EV_COLLISION, b->objectIndex);
    PerformEventOnInstance(b, a, EV_COLLISION, a->objectIndex);
    // Solidity is read again because the events may have changed it. The move is then redone with
    // the speeds they left: back at x 100 with no path, an hspeed turned from 4 to -4 gives 96; if
    // the two still overlap, both return to 100.
    if (a->solid || b->solid) {
        a->AdvancePath();
        b->AdvancePath();
        StepAgain(a);
        StepAgain(b);
        if (a->Collision_Instance(b, true)) {
            ReturnToPrevious(a);
            ReturnToPrevious(b);
        }
    }
}

bool HandlesCollisionWith(const CInstance* self, int32_t otherObject) {
    return self->object != nullptr && self->object->FindEvent(EV_COLLISION, otherObject) != nullptr;
}

// Whether the instance's collision sprite has several frames and a precise
// mask, so that its shape may change without it moving.
bool AnimatedPreciseShape(const CInstance* instance) {
    if (!instance->preciseMask) return false;
    const CSprite* sprite = Sprite_Data(instance->maskIndex >= 0 ? instance->maskIndex : instance->spriteIndex);
    return sprite != nullptr && sprite->frameCount > 1;
}

void SpatialIndexRoad() {
    g_Pending.count = 0;
    SInstanceQueue keep;
    if (g_CollisionTree != nullptr) {
        CollisionTreeUpdateMoved();
        SInstanceQueueLink* link = g_CheckQueue.head.next;
        while (link != &g_CheckQueue.head) {
            // Taken before the link is unlinked, as it may join the keep list below.
            SInstanceQueueLink* next = link->next;
            CInstance* instance = link->instance;
            if (instance == nullptr || !instance->IsLive()) {
                InstanceQueue_Unlink(*link);
                link = next;
                continue;
            }
            int32_t minCorner[2], maxCorner[2];
            CollisionTree_NormalBox(instance->bbox, minCorner, maxCorner);
            g_CollisionTree->Search(minCorner, maxCorner, &Collision_CollectPair, instance);
            InstanceQueue_Unlink(*link);
            // Kept for the next pass, since its next frame may touch something although it has not
            // moved.
            if (AnimatedPreciseShape(instance)) InstanceQueue_PushFront(keep, *link);
            instance->queryStamp = g_CollisionQueryStamp;
            link = next;
        }
    }
    ++g_CollisionQueryStamp;
    // Without a tree the loop above is skipped and this drops whatever was waiting. Kept links sit
    // in their own queue and survive.
    InstanceQueue_Clear(g_CheckQueue);
    // The keep list goes to the front of the check queue in its own order.
    while (!keep.Empty()) InstanceQueue_PushFront(g_CheckQueue, *keep.head.previous);
    // Events run only after the queue walk and the searches, so what they move or queue cannot
    // disturb either.
    for (int32_t i = 0; i < g_Pending.count; ++i) Collision_HandlePair(g_Pending.items[i]);
}

bool Walkable(const CInstance* i, uint64_t stamp) { return i->IsLive() && i->eventStamp <= stamp; }

void ObjectPairRoad() {
    for (int32_t k = 0; k < CollisionPairList.count; ++k) {
        const CollisionPair entry = CollisionPairList.pairs[k];
        // The types are looked up by index for each pair: one deleted since the list was made is
        // gone from the table (and one deleted under the pair's events stays until the step's safe point).
        CObjectType* firstType = Object_Lookup(entry.first);
        CObjectType* secondType = Object_Lookup(entry.second);
        if (entry.enabled == 0 || firstType == nullptr || secondType == nullptr) continue;
        if (firstType->instances.first == nullptr) continue;
        // With the serial at 41 the stamp is 41 and the serial becomes 42, so an instance stamped
        // 42 or later during these events is passed over for this pair of types.
        const uint64_t stamp = g_EventSerial++;
        for (SLinkedListNode* s = firstType->instances.first; s != nullptr;) {
            SLinkedListNode* sNext = s->next;
            CInstance* a = s->item;
            if (a != nullptr && Walkable(a, stamp)) {
                for (SLinkedListNode* t = secondType->instances.first; t != nullptr;) {
                    SLinkedListNode* tNext = t->next;
                    CInstance* b = t->item;
                    if (b != nullptr && Walkable(b, stamp)) HandleMeeting(a, b, false);
                    t = tNext;
                }
            }
            s = sNext;
        }
    }
}

}  // namespace

bool Collision_CollectPair(CInstance* found, void* context) {
    auto* querying = static_cast<CInstance*>(context);
    if (found == querying) return true;
    // A handler on either side is enough.
    if (!HandlesCollisionWith(querying, found->objectIndex) && !HandlesCollisionWith(found, querying->objectIndex))
        return true;
    if (found->queryStamp != g_CollisionQueryStamp) AppendPair(querying, found);
    return true;
}

void Collision_HandlePair(InstancePair pair) {
    if (pair.first == nullptr || pair.second == nullptr) return;
    HandleMeeting(pair.first, pair.second, true);
}

void HandleCollision() {
    ProfileScope section(PROFILE_SECTION_HANDLE_COLLISION);
    if (g_OptionInstanceSpatialIndex) {
        SpatialIndexRoad();
    } else {
        ObjectPairRoad();
    }
}

void Collision_FreePairs() {
    if (g_Pending.items != nullptr) MemoryManager::Free(g_Pending.items);
    // Count and capacity must drop to zero with the pointer, or the next append would write
    // without allocating.
    g_Pending = PairList{};
}
