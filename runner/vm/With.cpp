/*
 * Turns a with target into a private array of instances that WithNext walks from its end back to a
 * null entry at index 0. WithBegin saves self and other, sets them for the first run and leaves
 * the remaining instances in the array; WithEnd frees it and restores both. The instances of an
 * object pass through one shared with-list first, which is emptied before WithBegin returns, so a
 * with inside the block can use that list again.
 */
#include "vm/With.h"

#include "core/Code_Variable.h"
#include "core/MemoryManager.h"
#include "world/Instance_Class.h"
#include "world/Instance_Sets.h"
#include "world/Object_Class.h"
#include "world/Object_Main.h"
#include "world/Room_Class.h"
#include "world/RunState.h"

namespace {

// Linked through fields in the instances themselves, so an instance can be in the list at most
// once; withOwner tells whether it is.
struct SWithList {
    CInstance* first = nullptr;
    CInstance* last = nullptr;
    int32_t count = 0;
} g_WithList;

void Unlink(CInstance* instance) {
    if (instance->withPrevious != nullptr) instance->withPrevious->withNext = instance->withNext;
    else g_WithList.first = instance->withNext;
    if (instance->withNext != nullptr) instance->withNext->withPrevious = instance->withPrevious;
    else g_WithList.last = instance->withPrevious;
    instance->withNext = instance->withPrevious = instance;
    instance->withOwner = nullptr;
    --g_WithList.count;
}

// The null at index 0 counts as an entry, so entries must be at least 1.
CInstance** NewList(int32_t entries) {
    auto** list = static_cast<CInstance**>(MEMORY_ALLOC(sizeof(CInstance*) * static_cast<size_t>(entries)));
    list[0] = nullptr;
    return list;
}

// The one target goes straight into self, so the array holds just the null entry and the first
// WithNext ends the loop.
void SingleTarget(WithIterator* iterator) {
    iterator->list = NewList(1);
    iterator->cursor = iterator->list + 1;
}

void GatherObject(int32_t objectIndex) {
    CObjectType* type = Object_Lookup(objectIndex);
    if (type == nullptr) return;
    WithList_AddObjectInstances(type);
    WithList_AddChanged(objectIndex);
    WithList_AddActivated(objectIndex);
}

}  // namespace

void WithList_Reset() {
    while (g_WithList.first != nullptr) Unlink(g_WithList.first);
    g_WithList = SWithList{};
}

// Moves an instance that is already linked to the end instead of adding it twice: with A, B
// linked, relinking A gives B, A and the count stays 2. This keeps an instance found both in the
// object's list and in a change set from running twice.
bool WithList_Relink(CInstance* instance) {
    bool wasLinked = instance->withOwner == &g_WithList;
    if (wasLinked) Unlink(instance);
    instance->withOwner = &g_WithList;
    instance->withNext = nullptr;
    instance->withPrevious = g_WithList.last;
    if (g_WithList.last != nullptr) g_WithList.last->withNext = instance;
    else g_WithList.first = instance;
    g_WithList.last = instance;
    ++g_WithList.count;
    return wasLinked;
}

void WithList_Append(CInstance* instance) { WithList_Relink(instance); }

int32_t WithList_Count() { return g_WithList.count; }

void WithList_AddObjectInstances(CObjectType* type) {
    for (SLinkedListNode* node = type->instancesRecursive.first; node != nullptr; node = node->next) {
        if (node->item == nullptr) break;
        if (node->item->IsLive()) WithList_Append(node->item);
    }
}

void WithList_AddChanged(int32_t objectIndex) {
    for (int32_t i = 0; i < ObjectChangeSet.count; ++i) {
        CInstance* instance = ObjectChangeSet.items[i];
        if (instance->IsLive() && instance->objectIndex == objectIndex) WithList_Append(instance);
    }
}

void WithList_AddActivated(int32_t objectIndex) {
    for (int32_t i = 0; i < ActivationChangeSet.count; ++i) {
        CInstance* instance = ActivationChangeSet.items[i];
        if (instance->IsLive() && instance->objectIndex == objectIndex) WithList_Append(instance);
    }
}

CInstance** WithList_Drain(CInstance** array, CInstance** last) {
    *last = g_WithList.last;
    while (g_WithList.first != nullptr) {
        CInstance* instance = g_WithList.first;
        Unlink(instance);
        if (instance != *last) *array++ = instance;
    }
    return array;
}

// With A, B, C gathered, the array becomes null, A, B with the cursor at index 3; self starts as
// C, then WithNext gives B and A.
int32_t Instance_CollectByObject(WithIterator* iterator, CInstance** self, CInstance** other, int32_t objectIndex) {
    WithList_Reset();
    GatherObject(objectIndex);
    int32_t count = g_WithList.count;
    if (count == 0) return 0;
    iterator->list = NewList(count);
    CInstance* last = nullptr;
    iterator->cursor = WithList_Drain(iterator->list + 1, &last);
    *self = last;
    *other = iterator->savedSelf;
    WithList_Reset();
    return count;
}

// Returns how many instances will run, 0 when none is found, or -1 for the targets that name no
// instance. With 0 or -1, self and other stay as they were and list stays null, which WithEnd
// accepts.
int32_t WithBegin(WithIterator* iterator, CInstance** self, CInstance** other, int32_t target) {
    iterator->savedSelf = *self;
    iterator->savedOther = *other;
    iterator->list = nullptr;
    iterator->cursor = nullptr;
    switch (target) {
        case TARGET_SELF:
        case -6:
            SingleTarget(iterator);
            *other = iterator->savedSelf;
            return 1;
        case TARGET_OTHER:
            SingleTarget(iterator);
            *self = iterator->savedOther;
            *other = iterator->savedSelf;
            return 1;
        case TARGET_NOONE:
        case TARGET_GLOBAL:
        case TARGET_LOCAL:
            return -1;
        case TARGET_ALL: {
            if (g_RunRoom == nullptr) return 0;
            int32_t count = 0;
            for (CInstance* i = g_RunRoom->active.first; i != nullptr; i = i->next) count += i->IsLive() ? 1 : 0;
            if (count == 0) return 0;
            iterator->list = NewList(count);
            CInstance** write = iterator->list + 1;
            CInstance* lastLive = nullptr;
            // Each live instance is written only when the next one is found, so the last stays out
            // of the array and count entries, the null included, are exactly enough.
            for (CInstance* i = g_RunRoom->active.first; i != nullptr; i = i->next) {
                if (!i->IsLive()) continue;
                if (lastLive != nullptr) *write++ = lastLive;
                lastLive = i;
            }
            iterator->cursor = write;
            *self = lastLive;
            *other = iterator->savedSelf;
            return count;
        }
        default:
            break;
    }
    // Tested before object indexes, because an instance id would also pass the target >= 0 test
    // below.
    if (target >= INSTANCE_ID_FIRST) {
        CInstance* instance = Instance_Lookup(target);
        if (instance == nullptr || !instance->IsLive()) return 0;
        SingleTarget(iterator);
        *self = instance;
        *other = iterator->savedSelf;
        return 1;
    }
    if (target >= 0) return Instance_CollectByObject(iterator, self, other, target);
    return 0;
}

bool WithNext(WithIterator* iterator, CInstance** self) {
    if (iterator->list == nullptr) return false;
    if (iterator->cursor <= iterator->list) return false;
    CInstance* next = *--iterator->cursor;
    if (next == nullptr) return false;
    *self = next;
    return true;
}

void WithEnd(WithIterator* iterator, CInstance** self, CInstance** other) {
    if (iterator->list != nullptr) MemoryManager::Free(iterator->list);
    // Cleared so that a second WithEnd does not free the array again.
    iterator->list = nullptr;
    iterator->cursor = nullptr;
    *self = iterator->savedSelf;
    *other = iterator->savedOther;
}
