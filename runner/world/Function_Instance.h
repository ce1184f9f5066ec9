// The instance built-ins of the "Game.." group: creation, destruction,
// change, copy, lookup, counting, activation and deactivation; and the direct
// forms that compiled code calls with unpacked arguments.
#pragma once

#include <cstdint>

#include "world/Instance_Sets.h"

class CInstance;

// The new instance's id, or -1 when none was made (never a script object).
int32_t InstanceCreateDirect(float x, float y, int32_t object);
void InstanceDestroyDirect(CInstance* instance);
int32_t InstanceNumberDirect(CInstance* self, CInstance* other, int32_t target);
int32_t InstanceExistsDirect(CInstance* self, CInstance* other, int32_t target);

// The collectors shared by the activation built-ins: the room's instances
// (active list, then deactivated list) that are live, or not deleted but
// deactivated. Each is passed to the callback when one is given, else put in
// the collection list, which is answered (emptied at every call).
using InstanceCollectCallback = void (*)(CInstance* instance);
PointerSet& Instance_CollectActive(InstanceCollectCallback callback);
PointerSet& Instance_CollectDeactivated(InstanceCollectCallback callback);
void Instance_Deactivate(CInstance* instance);
void Instance_Activate(CInstance* instance);
// Frees the collection list (end of a run).
void Instance_FreeCollection();
