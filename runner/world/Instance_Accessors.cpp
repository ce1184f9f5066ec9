/*
 * Hangs the shared records of g_InstanceAccessors on an instance by name and marks those same
 * records for the collector; an empty list makes both no-ops.
 */
#include "world/Instance_Accessors.h"

#include "world/Instance_Class.h"

std::vector<InstanceAccessor> g_InstanceAccessors;

void Instance_AddAccessors(CInstance* instance) {
    constexpr uint32_t kEnumerable = 1;
    for (const InstanceAccessor& accessor : g_InstanceAccessors)
        instance->AddObject(accessor.name.c_str(), accessor.record, kEnumerable);
}

void Instance_MarkAccessors(uint8_t* reachable, int32_t length) {
    for (const InstanceAccessor& accessor : g_InstanceAccessors) accessor.record->Mark(reachable, length);
}
