// The six index tables through which games and the runner address containers.
// Each kind has its own table: a new structure takes the lowest free index of
// its kind, found in a few word reads however many structures the table holds;
// tables start at 16 entries, double as they fill and never shrink.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CDS_Map;
class CDS_List;
class CDS_Stack;
class CDS_Queue;
class CDS_Grid;
class CDS_Priority;

enum DSKind : int32_t {
    ds_type_map = 1,
    ds_type_list = 2,
    ds_type_stack = 3,
    ds_type_queue = 4,
    ds_type_grid = 5,
    ds_type_priority = 6,
};

// A set of indices as bits, with a word of summary bits over every 64 words
// (level by level up to one word), so that the lowest index in the set is
// found by one word a level. Adding an index already there changes nothing:
// its memory is one bit an index, however often indices come and go.
struct DSIndexBits {
    std::vector<std::vector<uint64_t>> levels;  // [0]: a bit an index; [k + 1]: a bit a word of [k]

    // Room for the indices below n (the new ones absent).
    void Reserve(int64_t n);
    void Add(int32_t index);
    void Remove(int32_t index);
    // The lowest index in the set, -1 when it is empty.
    int32_t Lowest() const;
    void Clear() { levels.clear(); }
    // The bytes the set holds (its words' room), for the tests.
    size_t Bytes() const;
};

template <typename T>
struct DSIndexTable {
    int32_t capacity = 0;
    int32_t slotCount = 0;  // one more than the highest index handed out
    T** slots = nullptr;
    // The indices below slotCount that may be free: every empty slot is in
    // it (emptied through Take, or handed out by Alloc and not yet filled);
    // a slot filled since is dropped when it is the lowest. An index is in
    // it once however often it is emptied and handed out.
    DSIndexBits mayBeFree;

    // The lowest free index; a new index past the end grows the table. The
    // caller fills the slot; until then the same index is handed out again.
    int32_t Alloc();
    // Empties the slot and returns what it held (nullptr for an index that
    // names nothing). Every slot is emptied through here, so that Alloc finds it.
    T* Take(int32_t index);
    // Forgets every index (the slots already emptied and the table freed).
    void Reset();
    T* Get(int32_t index) const {
        return index >= 0 && index < slotCount ? slots[index] : nullptr;
    }
    bool InRange(int32_t index) const { return index >= 0 && index < slotCount; }
    // The bytes the table keeps to find free indices (beside its slots).
    size_t FreeIndexBytes() const { return mayBeFree.Bytes(); }
};

extern DSIndexTable<CDS_Map> g_DSMaps;
// Moves whenever a map slot is filled or emptied (never 0), so a map pointer
// found from an index and noted beside this count stands while it is equal.
extern uint64_t g_DSMapSlotsChanged;
extern DSIndexTable<CDS_List> g_DSLists;
extern DSIndexTable<CDS_Stack> g_DSStacks;
extern DSIndexTable<CDS_Queue> g_DSQueues;
extern DSIndexTable<CDS_Grid> g_DSGrids;
extern DSIndexTable<CDS_Priority> g_DSPriorities;

int32_t DS_AllocMapIndex();
int32_t DS_AllocListIndex();
void DS_InstallMap(int32_t index, CDS_Map* map);
void DS_InstallList(int32_t index, CDS_List* list);
CDS_Map* DS_GetMap(int32_t index);
CDS_List* DS_GetList(int32_t index);
int32_t DS_CreateStack();
int32_t DS_CreateGrid(int32_t width, int32_t height);

// The tables for enumeration (remote debugger, collector, CSV loading).
CDS_Map** DS_GetMaps(int32_t* slotCount);
CDS_List** DS_GetLists(int32_t* slotCount);
CDS_Stack** DS_GetStacks(int32_t* slotCount);
CDS_Queue** DS_GetQueues(int32_t* slotCount);
CDS_Grid** DS_GetGrids(int32_t* slotCount);
CDS_Priority** DS_GetPriorities(int32_t* slotCount);

// Destroys a structure and empties its slot (its own marked values destroy
// what they name). The slot is emptied first, so a mark that names a
// structure being destroyed finds nothing.
void DS_DestroyMap(int32_t index);
void DS_DestroyList(int32_t index);
// What a marked value does when its list or map clears it: nothing for an
// index that names no structure, or a structure that is clearing right now.
void DS_DestroyMapByMark(int32_t index);
void DS_DestroyListByMark(int32_t index);

// The collector's pass over every existing container: maps, lists, stacks,
// queues, grids, then priority queues.
void DS_MarkAll(uint8_t* markBuffer, int32_t length);

// Frees every structure and empties the six tables (shut-down).
void DS_FreeAll();
