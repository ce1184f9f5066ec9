#include "data/DS_Tables.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/MemoryManager.h"
#include "data/DS_Grid.h"
#include "data/DS_List.h"
#include "data/DS_Map.h"
#include "data/DS_Priority.h"
#include "data/DS_Queue.h"
#include "data/DS_Stack.h"

DSIndexTable<CDS_Map> g_DSMaps;
uint64_t g_DSMapSlotsChanged = 1;
DSIndexTable<CDS_List> g_DSLists;
DSIndexTable<CDS_Stack> g_DSStacks;
DSIndexTable<CDS_Queue> g_DSQueues;
DSIndexTable<CDS_Grid> g_DSGrids;
DSIndexTable<CDS_Priority> g_DSPriorities;

namespace {

constexpr int32_t kFirstCapacity = 16;

size_t WordsFor(int64_t bits) { return static_cast<size_t>((bits + 63) / 64); }

}  // namespace

void DSIndexBits::Reserve(int64_t n) {
    if (levels.empty()) levels.emplace_back();
    if (levels[0].size() >= WordsFor(n)) return;
    levels[0].resize(WordsFor(n), 0);
    // Each level above has a bit for every word of the one below, up to one
    // word: made again from the level below (a table doubles, so this is
    // paid a few times in all).
    size_t level = 0;
    for (; levels[level].size() > 1; ++level) {
        if (level + 1 == levels.size()) levels.emplace_back();
        const std::vector<uint64_t>& below = levels[level];
        std::vector<uint64_t>& above = levels[level + 1];
        above.assign(WordsFor(static_cast<int64_t>(below.size())), 0);
        for (size_t w = 0; w < below.size(); ++w)
            if (below[w] != 0) above[w / 64] |= uint64_t{1} << (w % 64);
    }
    levels.resize(level + 1);
}

void DSIndexBits::Add(int32_t index) {
    uint64_t at = static_cast<uint64_t>(index);
    // (A table whose slots were grown without its Alloc: room made here, doubled.)
    if (levels.empty() || at / 64 >= levels[0].size())
        Reserve(std::max<int64_t>(int64_t{index} + 1, static_cast<int64_t>(levels.empty() ? 0 : levels[0].size()) * 128));
    for (std::vector<uint64_t>& level : levels) {
        uint64_t& word = level[at / 64];
        const bool wasEmpty = word == 0;
        word |= uint64_t{1} << (at % 64);
        if (!wasEmpty) return;  // the levels above already see this word
        at /= 64;
    }
}

void DSIndexBits::Remove(int32_t index) {
    uint64_t at = static_cast<uint64_t>(index);
    if (levels.empty() || at / 64 >= levels[0].size()) return;
    for (std::vector<uint64_t>& level : levels) {
        uint64_t& word = level[at / 64];
        word &= ~(uint64_t{1} << (at % 64));
        if (word != 0) return;  // the word still holds others: the levels above stay
        at /= 64;
    }
}

int32_t DSIndexBits::Lowest() const {
    if (levels.empty() || levels.back()[0] == 0) return -1;
    uint64_t at = 0;
    for (size_t level = levels.size(); level-- > 0;) at = at * 64 + static_cast<uint64_t>(__builtin_ctzll(levels[level][at]));
    return static_cast<int32_t>(at);
}

size_t DSIndexBits::Bytes() const {
    size_t bytes = levels.capacity() * sizeof(std::vector<uint64_t>);
    for (const std::vector<uint64_t>& level : levels) bytes += level.capacity() * sizeof(uint64_t);
    return bytes;
}

template <typename T>
int32_t DSIndexTable<T>::Alloc() {
    // Indices filled since they were noted leave one by one: each noted index
    // is dropped once, so a new index costs a few word reads on average.
    for (int32_t lowest = mayBeFree.Lowest(); lowest >= 0; lowest = mayBeFree.Lowest()) {
        if (lowest < slotCount && slots[lowest] == nullptr) return lowest;
        mayBeFree.Remove(lowest);
    }
    if (slotCount >= capacity) {
        // Doubling: a million structures move the table some 16 times, not 60,000.
        const int64_t grown = slotCount < kFirstCapacity ? kFirstCapacity : int64_t(slotCount) * 2;
        const int32_t next = grown > INT32_MAX ? INT32_MAX : static_cast<int32_t>(grown);
        MemoryManager::SetLength(&slots, sizeof(T*) * static_cast<size_t>(next), __FILE__, __LINE__);
        mayBeFree.Reserve(next);
        capacity = next;
    }
    // Noted until it is filled (the caller may ask again first).
    const int32_t index = slotCount++;
    mayBeFree.Add(index);
    return index;
}

template <typename T>
T* DSIndexTable<T>::Take(int32_t index) {
    T* item = Get(index);
    if (item == nullptr) return nullptr;
    slots[index] = nullptr;
    mayBeFree.Add(index);
    return item;
}

template <typename T>
void DSIndexTable<T>::Reset() {
    MemoryManager::Free(slots);
    slots = nullptr;
    capacity = 0;
    slotCount = 0;
    mayBeFree.Clear();
}

template struct DSIndexTable<CDS_Map>;
template struct DSIndexTable<CDS_List>;
template struct DSIndexTable<CDS_Stack>;
template struct DSIndexTable<CDS_Queue>;
template struct DSIndexTable<CDS_Grid>;
template struct DSIndexTable<CDS_Priority>;

int32_t DS_AllocMapIndex() { return g_DSMaps.Alloc(); }
int32_t DS_AllocListIndex() { return g_DSLists.Alloc(); }

void DS_InstallMap(int32_t index, CDS_Map* map) {
    if (!g_DSMaps.InRange(index)) return;
    g_DSMaps.slots[index] = map;
    ++g_DSMapSlotsChanged;
}

void DS_InstallList(int32_t index, CDS_List* list) {
    if (g_DSLists.InRange(index)) g_DSLists.slots[index] = list;
}

CDS_Map* DS_GetMap(int32_t index) { return g_DSMaps.Get(index); }
CDS_List* DS_GetList(int32_t index) { return g_DSLists.Get(index); }

int32_t DS_CreateStack() {
    const int32_t index = g_DSStacks.Alloc();
    g_DSStacks.slots[index] = new CDS_Stack();
    return index;
}

int32_t DS_CreateGrid(int32_t width, int32_t height) {
    const int32_t index = g_DSGrids.Alloc();
    g_DSGrids.slots[index] = new CDS_Grid(width, height);
    return index;
}

CDS_Map** DS_GetMaps(int32_t* slotCount) {
    *slotCount = g_DSMaps.slotCount;
    return g_DSMaps.slots;
}
CDS_List** DS_GetLists(int32_t* slotCount) {
    *slotCount = g_DSLists.slotCount;
    return g_DSLists.slots;
}
CDS_Stack** DS_GetStacks(int32_t* slotCount) {
    *slotCount = g_DSStacks.slotCount;
    return g_DSStacks.slots;
}
CDS_Queue** DS_GetQueues(int32_t* slotCount) {
    *slotCount = g_DSQueues.slotCount;
    return g_DSQueues.slots;
}
CDS_Grid** DS_GetGrids(int32_t* slotCount) {
    *slotCount = g_DSGrids.slotCount;
    return g_DSGrids.slots;
}
CDS_Priority** DS_GetPriorities(int32_t* slotCount) {
    *slotCount = g_DSPriorities.slotCount;
    return g_DSPriorities.slots;
}

void DS_DestroyMap(int32_t index) {
    CDS_Map* map = g_DSMaps.Take(index);
    if (map == nullptr) return;
    ++g_DSMapSlotsChanged;
    delete map;
}

void DS_DestroyList(int32_t index) {
    CDS_List* list = g_DSLists.Take(index);
    if (list == nullptr) return;
    delete list;
}

namespace {

// Containers marked inside a container being destroyed, waiting their turn:
// a chain of maps and lists nested a million deep is destroyed one after
// another, never by a destruction inside a destruction on the machine stack.
struct MarkedDestroy {
    bool map;
    int32_t index;
};
std::vector<MarkedDestroy> g_MarkedWaiting;
bool g_MarkedDestroying = false;

// Each is looked up again when its turn comes: a container met twice (or
// one still being cleared further out) is not destroyed again.
void DestroyMarked(MarkedDestroy first) {
    if (g_MarkedDestroying) {
        g_MarkedWaiting.push_back(first);
        return;
    }
    g_MarkedDestroying = true;
    g_MarkedWaiting.push_back(first);
    while (!g_MarkedWaiting.empty()) {
        const MarkedDestroy next = g_MarkedWaiting.back();
        g_MarkedWaiting.pop_back();
        if (next.map) {
            CDS_Map* map = g_DSMaps.Get(next.index);
            if (map != nullptr && !map->m_clearing) DS_DestroyMap(next.index);
        } else {
            CDS_List* list = g_DSLists.Get(next.index);
            if (list != nullptr && !list->m_clearing) DS_DestroyList(next.index);
        }
    }
    g_MarkedDestroying = false;
}

}  // namespace

void DS_DestroyMapByMark(int32_t index) {
    CDS_Map* map = g_DSMaps.Get(index);
    if (map == nullptr || map->m_clearing) return;
    DestroyMarked({true, index});
}

void DS_DestroyListByMark(int32_t index) {
    CDS_List* list = g_DSLists.Get(index);
    if (list == nullptr || list->m_clearing) return;
    DestroyMarked({false, index});
}

namespace {

template <typename T, typename F>
void ForEach(const DSIndexTable<T>& table, F f) {
    for (int32_t i = 0; i < table.slotCount; ++i)
        if (table.slots[i]) f(table.slots[i]);
}

template <typename T>
void FreeTable(DSIndexTable<T>& table) {
    for (int32_t i = 0; i < table.slotCount; ++i) {
        T* item = table.slots[i];
        if (item == nullptr) continue;
        table.slots[i] = nullptr;
        delete item;
    }
    table.Reset();
}

}  // namespace

void DS_MarkAll(uint8_t* markBuffer, int32_t length) {
    ForEach(g_DSMaps, [&](CDS_Map* m) { m->Mark(markBuffer, length); });
    ForEach(g_DSLists, [&](CDS_List* l) { l->Mark(markBuffer, length); });
    ForEach(g_DSStacks, [&](CDS_Stack* s) { s->Mark(markBuffer, length); });
    ForEach(g_DSQueues, [&](CDS_Queue* q) { q->Mark(markBuffer, length); });
    ForEach(g_DSGrids, [&](CDS_Grid* g) { g->Mark(markBuffer, length); });
    ForEach(g_DSPriorities, [&](CDS_Priority* p) { p->Mark(markBuffer, length); });
}

void DS_FreeAll() {
    // Marks may name structures of the other tables; a destroyed slot is null
    // before its container goes, so every structure is freed exactly once.
    FreeTable(g_DSMaps);
    ++g_DSMapSlotsChanged;
    FreeTable(g_DSLists);
    FreeTable(g_DSStacks);
    FreeTable(g_DSQueues);
    FreeTable(g_DSGrids);
    FreeTable(g_DSPriorities);
}
