/*
 * Keeps arrays of instance pointers without duplicates, in the order of adding. Lookups scan from
 * the front, so adding, testing and removing take time in proportion to the count. The sets hold
 * plain pointers and do not own the instances.
 */
#include "world/Instance_Sets.h"

#include "core/MemoryManager.h"

PointerSet ObjectChangeSet;
PointerSet DepthChangeSet;
PointerSet ActivationChangeSet;

int32_t PointerSet_AddUnique(PointerSet& set, CInstance* instance) {
    for (int32_t i = 0; i < set.count; ++i) {
        if (set.items[i] == instance) return i;
    }
    if (set.count >= set.capacity) {
        // Capacity runs 8, 16, 32 and so on; the first growth starts from a null array.
        int32_t grown = (set.capacity > 0) ? set.capacity * 2 : 8;
        set.items = static_cast<CInstance**>(
            MemoryManager::Realloc(set.items, sizeof(CInstance*) * static_cast<size_t>(grown), "Platform/MemoryManager", __LINE__));
        set.capacity = grown;
    }
    set.items[set.count] = instance;
    return set.count++;
}

bool PointerSet_Contains(const PointerSet& set, const CInstance* instance) {
    for (int32_t i = 0; i < set.count; ++i) {
        if (set.items[i] == instance) return true;
    }
    return false;
}

bool PointerSet_Remove(PointerSet& set, const CInstance* instance) {
    for (int32_t i = 0; i < set.count; ++i) {
        if (set.items[i] != instance) continue;
        for (int32_t j = i + 1; j < set.count; ++j) set.items[j - 1] = set.items[j];
        --set.count;
        return true;
    }
    return false;
}

// Keeps the storage for refilling; PointerSet_Free gives it back.
void PointerSet_Clear(PointerSet& set) { set.count = 0; }

void PointerSet_Free(PointerSet& set) {
    if (set.items != nullptr) MemoryManager::Free(set.items);
    set = PointerSet{};
}
