#include "vm/ObjectGC.h"

#include <cstdint>

#include "core/Core_Seams.h"
#include "core/MemoryManager.h"
#include "data/DS_Tables.h"
#include "world/Instance_Accessors.h"
#include "world/Instance_Base.h"
#include "world/Instance_Class.h"
#include "world/Room_Class.h"
#include "world/RunState.h"
#include "world/Run_Room.h"

namespace {

struct Marking {
    uint8_t* reachable;
    int32_t length;
};

void MarkHeld(const TypedValue& value, void* context) {
    const auto* m = static_cast<const Marking*>(context);
    GC_MarkValue(value, m->reachable, m->length);
}

}  // namespace

bool ObjectGC_Collect(QBObjectBase* object) {
    if (!g_ScriptObjectMode) return false;
    ++g_ObjectMarkGeneration;
    const int32_t length = g_LiveObjects.capacity;
    auto* reachable = static_cast<uint8_t*>(MEMORY_ALLOC_CLEAR(length > 0 ? static_cast<size_t>(length) : 1));
    if (g_pGlobal != nullptr) g_pGlobal->Mark(reachable, length);
    Instance_MarkAccessors(reachable, length);
    // Every instance the runner holds: those of the id table, and those of
    // every room's lists (the current one's and those of every room kept from
    // an earlier visit, which come back with what they hold when the room is
    // entered again) and the carried ones between rooms. None of them is
    // freed here, gone or not: a gone one the runner still held would be read
    // as soon as the table or the list is walked again.
    Marking marking{reachable, length};
    SInstanceMapIterator every;
    while (CInstance* instance = InstanceMap_Next(every)) instance->Mark(reachable, length);
    auto mark = [](CInstance* instance, void* context) {
        auto* m = static_cast<Marking*>(context);
        instance->Mark(m->reachable, m->length);
    };
    RunRoom_EachHeldInstance(mark, &marking);
    // Every instance not given up, wherever it is held: the sweep below never
    // frees one, so what it holds is read again. Some are in no list: those
    // layer and camera scripts run on, the debugger's watch instance.
    for (int32_t i = 0; i < length; ++i) {
        QBObjectBase* candidate = g_LiveObjects.items[i];
        if (candidate != nullptr && candidate->objectKind == OBJECT_KIND_INSTANCE &&
            !static_cast<CInstance*>(candidate)->gone)
            candidate->Mark(reachable, length);
    }
    // Data structures outlive rooms and restarts: they hold what they hold
    // also between rooms (the collection at the end of a game runs there).
    DS_MarkAll(reachable, length);
    // The arrays the debugger's link holds for later requests.
    if (g_CoreSeam.debugger != nullptr) g_CoreSeam.debugger->EachHeldValue(&MarkHeld, &marking);
    bool answer = false;
    if (object != nullptr) {
        answer = object->liveIndex >= 0 && object->liveIndex < length && reachable[object->liveIndex] == 0;
    } else {
        for (int32_t i = 0; i < length && i < g_LiveObjects.capacity; ++i) {
            QBObjectBase* candidate = g_LiveObjects.items[i];
            if (reachable[i] != 0 || candidate == nullptr) continue;
            // An instance belongs to its room until it is given up; a gone one
            // stayed, empty, for the values that held it, and none does now
            // (nor the runner: it was marked above if it did).
            if (candidate->objectKind == OBJECT_KIND_INSTANCE && !static_cast<CInstance*>(candidate)->gone) continue;
            QBObjectBase_Free(candidate);
        }
    }
    MemoryManager::Free(reachable);
    return answer;
}
