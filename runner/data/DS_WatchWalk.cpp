#include "data/DS_WatchWalk.h"

#include <vector>

#include "core/Function_Math.h"
#include "core/Text_Limit.h"
#include "core/Watch_Output.h"

#include "data/DS_Grid.h"
#include "data/DS_List.h"
#include "data/DS_Map.h"
#include "data/DS_Priority.h"
#include "data/DS_Tables.h"
#include "data/DS_Value.h"
#include "data/Function_Data_Structures.h"
#include "data/Json_Convert.h"
#include "data/Value_WalkPath.h"

namespace {

using Walk = DSWalk;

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
    {F_json_encode, Walk::JsonTree},
    {F_string, Walk::NestedValues},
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

// The JSON writer's walk (data/Json_Convert.cpp), counted as it would go:
// a map's entries and buckets, a list's and an array's items, each text's
// bytes, and what they name in turn, at any depth, with a container met
// again inside itself written as null (not walked again). Like the writer it
// keeps its own stack of the containers it is in. Each container is counted
// before its entries are looked at, and the count stops once past its bound,
// so counting walks no more than what fits.
class JsonCount {
public:
    explicit JsonCount(uint64_t bound) : bound_(bound) {}
    uint64_t Map(int32_t index) {
        Container(DS_MARK_MAP, index);
        while (!open_.empty() && !Over()) Next();
        return bytes_;
    }

private:
    static constexpr uint64_t kBucketBytes = 1;  // an empty bucket is one test as the writer steps on

    struct Open {
        const void* container;  // a map, a list or an array record
        const CDS_MapNode* node;  // a map's last entry counted
        int32_t row;               // an array's row; a list's next item
        int32_t item;              // an array's next item in its row
        uint8_t kind;              // 0 map, 1 list, 2 array
    };

    bool Over() const { return bytes_ > bound_; }
    void Add(uint64_t bytes) { bytes_ = Text_AddBytes(bytes_, bytes); }

    void Container(uint32_t mark, int32_t index) {
        CDS_Map* map = mark == DS_MARK_MAP ? DS_GetMap(index) : nullptr;
        CDS_List* list = mark == DS_MARK_LIST ? DS_GetList(index) : nullptr;
        const uintptr_t key = (uintptr_t(uint32_t(index)) << 2) | (mark == DS_MARK_MAP ? 1u : 2u);
        if ((map == nullptr && list == nullptr) || !path_.Enter(key)) return;
        if (map != nullptr) {
            Add(uint64_t(map->Size()) * DS_JSON_ENTRY_BYTES + uint64_t(map->BucketCount()) * kBucketBytes);
            open_.push_back({map, nullptr, 0, 0, 0});
        } else {
            Add(uint64_t(list->Size()) * DS_JSON_ENTRY_BYTES);
            open_.push_back({list, nullptr, 0, 0, 1});
        }
    }
    void Value(const TypedValue& value) {
        if (value.kind & (DS_MARK_MAP | DS_MARK_LIST)) {
            const double real = value.real;
            const int32_t index = real >= 0.0 && real < 2147483648.0 ? int32_t(real) : -1;
            Container((value.kind & DS_MARK_MAP) ? DS_MARK_MAP : DS_MARK_LIST, index);
            return;
        }
        if (value.Kind() == VALUE_STRING) {
            Add(Watch_ValueBytes(value));
            return;
        }
        if (value.Kind() != VALUE_ARRAY || value.arr == nullptr) return;
        if (!path_.Enter(reinterpret_cast<uintptr_t>(value.arr))) return;
        Add(Watch_ValueBytes(value) / sizeof(TypedValue) * DS_JSON_ENTRY_BYTES);
        open_.push_back({value.arr, nullptr, 0, 0, 2});
    }
    // Counts the next entry of the innermost container, or leaves it.
    void Next() {
        Open& at = open_.back();  // not used once Value may have grown the stack
        const TypedValue* next = nullptr;
        if (at.kind == 0) {
            const auto* map = static_cast<const CDS_Map*>(at.container);
            at.node = map->NextNode(at.node);
            if (at.node != nullptr) {
                if (at.node->entry->key.Kind() == VALUE_STRING) Add(Watch_ValueBytes(at.node->entry->key));
                next = &at.node->entry->value;
            }
        } else if (at.kind == 1) {
            auto* list = static_cast<CDS_List*>(const_cast<void*>(at.container));
            if (at.row < list->Size()) next = list->GetValue(at.row++);
        } else {
            const auto* array = static_cast<const RefArray*>(at.container);
            while (array->rows != nullptr && at.row < array->rowCount && at.item >= array->rows[at.row].length) {
                ++at.row;
                at.item = 0;
            }
            if (array->rows != nullptr && at.row < array->rowCount) next = &array->rows[at.row].items[at.item++];
        }
        if (next == nullptr) {
            path_.Leave();
            open_.pop_back();
            return;
        }
        Value(*next);
    }

    uint64_t bound_;
    uint64_t bytes_ = 0;
    ValueWalkPath path_;
    std::vector<Open> open_;
};

}  // namespace

DSWalk DS_WatchWalkOf(TBuiltinFunction builtin) {
    for (const WalkRow& r : kWalks)
        if (r.builtin == builtin) return r.walk;
    return Walk::None;
}

uint64_t DS_WatchWalkBytes(TBuiltinFunction builtin, int argc, const TypedValue* args, uint64_t bound) {
    const Walk walk = DS_WatchWalkOf(builtin);
    if (walk == Walk::None) return 0;
    // The text form reads its value as it is, whatever its kind.
    if (walk == Walk::NestedValues) return argc >= 1 ? Watch_NestedValueBytes(args[0], bound) : 0;
    const int coordinates = walk == Walk::GridRegion ? 4 : walk == Walk::GridDisk ? 3 : 0;
    NumberArguments index(argc, args, 1);
    NumberArguments area(argc - 1, args + 1, coordinates);
    if (!index.known || !area.known) return DS_WALK_UNKNOWN;
    const int32_t which = index.Int(0);
    switch (walk) {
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
        case Walk::JsonTree: return JsonCount(bound).Map(which);
        case Walk::None:
        case Walk::NestedValues: break;
    }
    return 0;
}
