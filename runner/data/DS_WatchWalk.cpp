#include "data/DS_WatchWalk.h"

#include "data/DS_Grid.h"
#include "data/DS_List.h"
#include "data/DS_Map.h"
#include "data/DS_Priority.h"
#include "data/DS_Tables.h"
#include "data/Function_Data_Structures.h"

namespace {

// How a built-in walks: its whole list, priority queue or map, or a grid's
// region (x1, y1, x2, y2) or disk (x, y, radius) after the grid's index.
enum class Walk { List, Priority, Map, GridRegion, GridDisk };

struct WalkRow {
    TBuiltinFunction builtin;
    Walk walk;
};

constexpr WalkRow kWalks[] = {
    {F_ds_list_find_index, Walk::List},
    {F_ds_priority_find_min, Walk::Priority},
    {F_ds_priority_find_max, Walk::Priority},
    {F_ds_priority_find_priority, Walk::Priority},
    {F_ds_map_find_first, Walk::Map},
    {F_ds_map_find_last, Walk::Map},
    {F_ds_map_find_next, Walk::Map},
    {F_ds_map_find_previous, Walk::Map},
    {F_ds_grid_get_sum, Walk::GridRegion},
    {F_ds_grid_get_max, Walk::GridRegion},
    {F_ds_grid_get_min, Walk::GridRegion},
    {F_ds_grid_get_mean, Walk::GridRegion},
    {F_ds_grid_value_exists, Walk::GridRegion},
    {F_ds_grid_value_x, Walk::GridRegion},
    {F_ds_grid_value_y, Walk::GridRegion},
    {F_ds_grid_get_disk_sum, Walk::GridDisk},
    {F_ds_grid_get_disk_max, Walk::GridDisk},
    {F_ds_grid_get_disk_min, Walk::GridDisk},
    {F_ds_grid_get_disk_mean, Walk::GridDisk},
    {F_ds_grid_value_disk_exists, Walk::GridDisk},
    {F_ds_grid_value_disk_x, Walk::GridDisk},
    {F_ds_grid_value_disk_y, Walk::GridDisk},
};

constexpr uint64_t kEntryBytes = sizeof(TypedValue);

// The first `count` arguments copied, read as the built-ins' number getters
// read them; `known` is false when one is missing or of a kind those getters
// would refuse (the call then fails, reading 0 in its place) or convert by
// running code (an object).
class NumberArguments {
public:
    NumberArguments(int argc, const TypedValue* args, int count) {
        for (int i = 0; i < count; ++i) {
            if (i >= argc) {
                known = false;
                return;
            }
            switch (args[i].Kind()) {
                case VALUE_REAL:
                case VALUE_BOOL:
                case VALUE_INT32:
                case VALUE_INT64:
                case VALUE_STRING: break;  // read without running code or reporting
                default: known = false; return;
            }
            // A bit copy: the getters only read it, and it is never released.
            copies[i] = args[i];
        }
    }
    int32_t Int(int i) { return QBGetInt32(copies, i); }
    double Real(int i) { return QBGetReal(copies, i); }

    bool known = true;

private:
    TypedValue copies[4] = {};
};

uint64_t Entries(int64_t count) { return count > 0 ? static_cast<uint64_t>(count) * kEntryBytes : 0; }

}  // namespace

uint64_t DS_WatchWalkBytes(TBuiltinFunction builtin, int argc, const TypedValue* args) {
    const WalkRow* row = nullptr;
    for (const WalkRow& r : kWalks)
        if (r.builtin == builtin) row = &r;
    if (row == nullptr) return 0;
    const int coordinates = row->walk == Walk::GridRegion ? 4 : row->walk == Walk::GridDisk ? 3 : 0;
    NumberArguments index(argc, args, 1);
    NumberArguments area(argc - 1, args + 1, coordinates);
    if (!index.known || !area.known) return DS_WALK_UNKNOWN;
    const int32_t which = index.Int(0);
    switch (row->walk) {
        case Walk::List: {
            const CDS_List* list = g_DSLists.Get(which);
            return list != nullptr ? Entries(list->Size()) : 0;
        }
        case Walk::Priority: {
            const CDS_Priority* queue = g_DSPriorities.Get(which);
            return queue != nullptr ? Entries(queue->Size()) : 0;
        }
        case Walk::Map: {
            const CDS_Map* map = g_DSMaps.Get(which);
            return map != nullptr ? Entries(int64_t(map->Size()) + map->BucketCount()) : 0;
        }
        case Walk::GridRegion: {
            const CDS_Grid* grid = g_DSGrids.Get(which);
            return grid != nullptr ? Entries(grid->RectCells(area.Int(0), area.Int(1), area.Int(2), area.Int(3))) : 0;
        }
        case Walk::GridDisk: {
            const CDS_Grid* grid = g_DSGrids.Get(which);
            return grid != nullptr ? Entries(grid->DiskCells(area.Real(0), area.Real(1), area.Real(2))) : 0;
        }
    }
    return 0;
}
