// The ds_* built-ins and the direct forms through which other subsystems
// create, fill and enumerate data structures.
#pragma once

#include <cstdint>

#include "core/TypedValue.h"

class CInstance;

void InitDSFunctions();
// Installs the checked (true) or unchecked (false) ds_grid_set and ds_grid_get
// and records the release-mode flag the grid maximum and minimum read.
void InitDSAccessorFunctions(bool checked);

// The text reported when a built-in is given an index that names no structure.
extern const char* const DS_MISSING_TEXT;

int32_t DsMapCreateDirect();
void DsMapClearDirect(int32_t map);
void DsMapAddIntDirect(int32_t map, const char* key, int32_t value);
void DsMapAddRealDirect(int32_t map, const char* key, double value);
void DsMapAddInt64Direct(int32_t map, const char* key, int64_t value);
void DsMapAddStringDirect(int32_t map, const char* key, const char* value);
void DsMapAddListDirect(int32_t map, const char* key, int32_t list);
int32_t DsListCreateDirect();
void DsListClearDirect(int32_t list);
void DsListAddInt64Direct(int32_t list, int64_t value);
void DsListAddMapDirect(int32_t list, int32_t map);
void DS_MapSetReal(int32_t map, const char* key, double value);
void DS_MapSetString(int32_t map, const char* key, const char* value);

int32_t DsQueueCreateDirect();
// Queue index, a count n, then n pairs (double, pointer): a non-null pointer
// is enqueued as a pointer value, else the real.
void DsQueueEnqueueDirect(int32_t queue, int32_t count, ...);
void DsQueueDequeueDirect(int32_t queue, TypedValue& result);
int32_t DsQueueSizeDirect(int32_t queue);
void DsQueueDestroyDirect(int32_t queue);

#define DS_BUILTIN(name) void F_##name(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args)
DS_BUILTIN(ds_set_precision);
DS_BUILTIN(ds_exists);
DS_BUILTIN(ds_map_create);
DS_BUILTIN(ds_map_destroy);
DS_BUILTIN(ds_map_add);
DS_BUILTIN(ds_map_add_list);
DS_BUILTIN(ds_map_add_map);
DS_BUILTIN(ds_map_clear);
DS_BUILTIN(ds_map_find_value);
DS_BUILTIN(ds_list_create);
DS_BUILTIN(ds_list_destroy);
DS_BUILTIN(ds_list_add);
DS_BUILTIN(ds_list_clear);
DS_BUILTIN(ds_list_mark_as_map);
DS_BUILTIN(ds_queue_create);
DS_BUILTIN(ds_queue_enqueue);
DS_BUILTIN(ds_queue_dequeue);
DS_BUILTIN(ds_queue_size);
DS_BUILTIN(ds_queue_destroy);
#undef DS_BUILTIN
