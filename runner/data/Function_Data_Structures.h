// The ds_* built-ins and the direct forms through which other subsystems
// create, fill and enumerate data structures.
#pragma once

#include <cstdint>

#include "core/TypedValue.h"

// Only pointers to CInstance appear below, so this declaration is enough and includers do not need
// the full class.
class CInstance;

void InitDSFunctions();
// Installs the checked (true) or unchecked (false) ds_grid_set and ds_grid_get
// and records the release-mode flag the grid maximum and minimum read.
void InitDSAccessorFunctions(bool checked);

// The text reported when a built-in is given an index that names no structure.
extern const char* const DS_MISSING_TEXT;

// The number returned here is the map argument of the other map calls in this header. No pointer
// is handed out, so the caller has to keep the number to reach the map again.
int32_t DsMapCreateDirect();
void DsMapClearDirect(int32_t map);
// Pick the form by the range of the value, since C++ converts silently at the call: 3000000000
// does not fit an int32_t and needs the Int64 form, and a double holds every whole number exactly
// only up to 9007199254740992.
void DsMapAddIntDirect(int32_t map, const char* key, int32_t value);
void DsMapAddRealDirect(int32_t map, const char* key, double value);
void DsMapAddInt64Direct(int32_t map, const char* key, int64_t value);
void DsMapAddStringDirect(int32_t map, const char* key, const char* value);
// Map and list are both int32_t, so the compiler accepts them swapped. The container comes first
// and the structure being stored comes last.
void DsMapAddListDirect(int32_t map, const char* key, int32_t list);
int32_t DsListCreateDirect();
void DsListClearDirect(int32_t list);
void DsListAddInt64Direct(int32_t list, int64_t value);
// The list is the container here and the map is the item, the reverse of DsMapAddListDirect.
void DsListAddMapDirect(int32_t list, int32_t map);
void DS_MapSetReal(int32_t map, const char* key, double value);
void DS_MapSetString(int32_t map, const char* key, const char* value);

// The index returned is the first argument of the four queue calls below. The pairs given to the
// enqueue call are variadic, so C++ does not convert them to the expected types: a real must be
// written 1.0, because a plain 1 travels as an int and would be read back wrongly as a double.
int32_t DsQueueCreateDirect();
// Queue index, a count n, then n pairs (double, pointer): a non-null pointer
// is enqueued as a pointer value, else the real.
void DsQueueEnqueueDirect(int32_t queue, int32_t count, ...);
// The value comes back through the reference and nothing is returned, so a caller that must tell
// an empty queue from a stored value asks DsQueueSizeDirect first.
void DsQueueDequeueDirect(int32_t queue, TypedValue& result);
int32_t DsQueueSizeDirect(int32_t queue);
void DsQueueDestroyDirect(int32_t queue);

// Pastes F_ before the name and gives the function the parameter list shared by the built-ins:
// DS_BUILTIN(ds_exists) declares void F_ds_exists(TypedValue& result, ...). A definition must
// repeat these parameters exactly, or it becomes a separate overload and the declared one fails at
// link time.
#define DS_BUILTIN(name) void F_##name(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args)
DS_BUILTIN(ds_set_precision);
DS_BUILTIN(ds_exists);
DS_BUILTIN(ds_stack_create);
DS_BUILTIN(ds_stack_destroy);
DS_BUILTIN(ds_stack_clear);
DS_BUILTIN(ds_stack_copy);
DS_BUILTIN(ds_stack_size);
DS_BUILTIN(ds_stack_empty);
DS_BUILTIN(ds_stack_push);
DS_BUILTIN(ds_stack_pop);
DS_BUILTIN(ds_stack_top);
DS_BUILTIN(ds_stack_write);
DS_BUILTIN(ds_stack_read);
DS_BUILTIN(ds_queue_create);
DS_BUILTIN(ds_queue_destroy);
DS_BUILTIN(ds_queue_clear);
DS_BUILTIN(ds_queue_copy);
DS_BUILTIN(ds_queue_size);
DS_BUILTIN(ds_queue_empty);
DS_BUILTIN(ds_queue_enqueue);
DS_BUILTIN(ds_queue_dequeue);
DS_BUILTIN(ds_queue_head);
DS_BUILTIN(ds_queue_tail);
DS_BUILTIN(ds_queue_write);
DS_BUILTIN(ds_queue_read);
DS_BUILTIN(ds_list_create);
DS_BUILTIN(ds_list_destroy);
DS_BUILTIN(ds_list_clear);
DS_BUILTIN(ds_list_copy);
DS_BUILTIN(ds_list_size);
DS_BUILTIN(ds_list_empty);
DS_BUILTIN(ds_list_add);
DS_BUILTIN(ds_list_insert);
DS_BUILTIN(ds_list_replace);
DS_BUILTIN(ds_list_delete);
DS_BUILTIN(ds_list_find_index);
DS_BUILTIN(ds_list_find_value);
DS_BUILTIN(ds_list_mark_as_list);
DS_BUILTIN(ds_list_mark_as_map);
DS_BUILTIN(ds_list_sort);
DS_BUILTIN(ds_list_shuffle);
DS_BUILTIN(ds_list_write);
DS_BUILTIN(ds_list_read);
DS_BUILTIN(ds_list_set);
DS_BUILTIN(ds_list_set_post);
DS_BUILTIN(ds_list_set_pre);
DS_BUILTIN(ds_map_create);
DS_BUILTIN(ds_map_destroy);
DS_BUILTIN(ds_map_clear);
DS_BUILTIN(ds_map_copy);
DS_BUILTIN(ds_map_size);
DS_BUILTIN(ds_map_empty);
DS_BUILTIN(ds_map_add);
DS_BUILTIN(ds_map_set);
DS_BUILTIN(ds_map_set_pre);
DS_BUILTIN(ds_map_set_post);
DS_BUILTIN(ds_map_add_list);
DS_BUILTIN(ds_map_add_map);
DS_BUILTIN(ds_map_replace);
DS_BUILTIN(ds_map_replace_list);
DS_BUILTIN(ds_map_replace_map);
DS_BUILTIN(ds_map_delete);
DS_BUILTIN(ds_map_exists);
DS_BUILTIN(ds_map_find_value);
DS_BUILTIN(ds_map_find_previous);
DS_BUILTIN(ds_map_find_next);
DS_BUILTIN(ds_map_find_first);
DS_BUILTIN(ds_map_find_last);
DS_BUILTIN(ds_map_write);
DS_BUILTIN(ds_map_read);
DS_BUILTIN(ds_priority_create);
DS_BUILTIN(ds_priority_destroy);
DS_BUILTIN(ds_priority_clear);
DS_BUILTIN(ds_priority_copy);
DS_BUILTIN(ds_priority_size);
DS_BUILTIN(ds_priority_empty);
DS_BUILTIN(ds_priority_add);
DS_BUILTIN(ds_priority_change_priority);
DS_BUILTIN(ds_priority_find_priority);
DS_BUILTIN(ds_priority_delete_value);
DS_BUILTIN(ds_priority_delete_min);
DS_BUILTIN(ds_priority_find_min);
DS_BUILTIN(ds_priority_delete_max);
DS_BUILTIN(ds_priority_find_max);
DS_BUILTIN(ds_priority_write);
DS_BUILTIN(ds_priority_read);
DS_BUILTIN(ds_grid_create);
DS_BUILTIN(ds_grid_destroy);
DS_BUILTIN(ds_grid_copy);
DS_BUILTIN(ds_grid_resize);
DS_BUILTIN(ds_grid_width);
DS_BUILTIN(ds_grid_height);
DS_BUILTIN(ds_grid_clear);
DS_BUILTIN(ds_grid_set);
DS_BUILTIN(ds_grid_set_pre);
DS_BUILTIN(ds_grid_set_post);
DS_BUILTIN(ds_grid_add);
DS_BUILTIN(ds_grid_multiply);
DS_BUILTIN(ds_grid_set_region);
DS_BUILTIN(ds_grid_add_region);
DS_BUILTIN(ds_grid_multiply_region);
DS_BUILTIN(ds_grid_set_disk);
DS_BUILTIN(ds_grid_add_disk);
DS_BUILTIN(ds_grid_multiply_disk);
DS_BUILTIN(ds_grid_set_grid_region);
DS_BUILTIN(ds_grid_add_grid_region);
DS_BUILTIN(ds_grid_multiply_grid_region);
DS_BUILTIN(ds_grid_get);
DS_BUILTIN(ds_grid_get_sum);
DS_BUILTIN(ds_grid_get_max);
DS_BUILTIN(ds_grid_get_min);
DS_BUILTIN(ds_grid_get_mean);
DS_BUILTIN(ds_grid_get_disk_sum);
DS_BUILTIN(ds_grid_get_disk_max);
DS_BUILTIN(ds_grid_get_disk_min);
DS_BUILTIN(ds_grid_get_disk_mean);
DS_BUILTIN(ds_grid_value_exists);
DS_BUILTIN(ds_grid_value_x);
DS_BUILTIN(ds_grid_value_y);
DS_BUILTIN(ds_grid_value_disk_exists);
DS_BUILTIN(ds_grid_value_disk_x);
DS_BUILTIN(ds_grid_value_disk_y);
DS_BUILTIN(ds_grid_shuffle);
DS_BUILTIN(ds_grid_write);
DS_BUILTIN(ds_grid_read);
DS_BUILTIN(ds_grid_sort);
// The unchecked cell accessors that release mode installs.
DS_BUILTIN(ds_grid_set_unchecked);
// Has the same parameters as F_ds_grid_get, which is what lets one stand in for the other under a
// single script name.
DS_BUILTIN(ds_grid_get_unchecked);
#undef DS_BUILTIN
