// Growable sets of instances and the three deferred sets of the step, which
// are applied after every stage (object changes, depth re-sorts, activation
// changes).
#pragma once

#include <cstdint>

class CInstance;

struct PointerSet {
    CInstance** items = nullptr;
    int32_t capacity = 0;
    int32_t count = 0;
};

// The position of the instance when it is already in the set, else appends it.
int32_t PointerSet_AddUnique(PointerSet& set, CInstance* instance);
bool PointerSet_Contains(const PointerSet& set, const CInstance* instance);
// Removes one instance (keeping the order of the rest); false when absent.
bool PointerSet_Remove(PointerSet& set, const CInstance* instance);
void PointerSet_Clear(PointerSet& set);
void PointerSet_Free(PointerSet& set);

extern PointerSet ObjectChangeSet;
extern PointerSet DepthChangeSet;
extern PointerSet ActivationChangeSet;
