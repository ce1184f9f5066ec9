#include "world/Collision_Boxes.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "world/Instance_Class.h"
#include "world/Instance_Collision.h"
#include "world/Object_Class.h"

namespace {

std::vector<SBoxRecord> g_BoxRecords;
std::vector<int32_t> g_FreeBoxRecords;
bool g_BoxRunsEnabled = true;

// Every record changed (read again or unsettled), in order; a grid takes
// the entries after the last one it has seen. The log starts again when it
// grows long, and every grid made before is made again.
std::vector<int32_t> g_SlotLog;
uint32_t g_SlotLogEpoch = 1;
constexpr size_t SLOT_LOG_LIMIT = 1 << 16;

void LogSlot(int32_t slot) {
    if (g_SlotLog.size() >= SLOT_LOG_LIMIT) {
        g_SlotLog.clear();
        ++g_SlotLogEpoch;
    }
    g_SlotLog.push_back(slot);
}

// A uniform grid over a run's recorded boxes: each cell lists the positions
// whose box meets it, ascending; loose holds the positions that are in no
// cell (unsettled, a skeleton's sprite, a box of very many cells, or changed
// since the grid was made), with a flag each.
constexpr int32_t CELL_SHIFT = 6;
constexpr int64_t GRID_CELLS_MAX = 64;   // a side
constexpr int64_t BOX_CELLS_MAX = 16;    // a box meeting more cells is loose
constexpr int64_t AREA_CELLS_MAX = 16;   // an area meeting more asks for every position
// Boxes and areas beyond this stay out of the grid: within it the tests' float
// comparisons of box edges are exact.
constexpr int64_t COORDINATE_MAX = int64_t{1} << 22;

// A grid is made only for a run asked about this many times since it was
// made: while instances are being made between queries (a room's start, a
// board's deal), the run is made again at every change and a walk over it
// costs less than a grid.
constexpr int32_t GRID_AFTER_WALKS = 4;

struct BoxGrid {
    bool made = false;
    int32_t walks = 0;  // since the run was made
    uint32_t epoch = 0;
    size_t logSeen = 0;
    int64_t originX = 0, originY = 0;  // in cells
    int64_t width = 0, height = 0;     // in cells
    std::vector<int32_t> cellStart;    // width * height + 1
    std::vector<int32_t> cellItems;
    std::vector<int32_t> loose;
    std::vector<uint8_t> isLoose;
    std::vector<int32_t> slotPosition;  // by slot: the position in the run, -1 for none
    std::vector<int32_t> near;          // the answer of the last question
};

int64_t CellOf(int64_t v) { return v >> CELL_SHIFT; }

struct BoxRun {
    const void* list = nullptr;
    uint64_t changes = ~uint64_t{0};
    const void* first = nullptr;
    int32_t count = -1;
    std::vector<CInstance*> instances;
    std::vector<int32_t> slots;
    std::vector<const SLinkedListNode*> nodes;
    BoxGrid grid;

    SBoxRun View() {
        return {instances.data(), slots.data(), nodes.empty() ? nullptr : nodes.data(),
                static_cast<int32_t>(instances.size()), this};
    }
};

BoxRun g_RoomRun;
std::unordered_map<const SLinkedList*, BoxRun> g_TypeRuns;

void ReadRecord(CInstance* instance) {
    SBoxRecord& r = g_BoxRecords[static_cast<size_t>(instance->boxRecord)];
    r.box[0] = instance->bbox[0];
    r.box[1] = instance->bbox[1];
    r.box[2] = instance->bbox[2];
    r.box[3] = instance->bbox[3];
    r.sprite = instance->spriteIndex;
    r.settled = instance->bboxDirty ? 0 : 1;
    r.owner = instance;
}

int32_t SlotOf(CInstance* instance) {
    if (instance->boxRecord < 0) {
        if (!g_FreeBoxRecords.empty()) {
            instance->boxRecord = g_FreeBoxRecords.back();
            g_FreeBoxRecords.pop_back();
        } else {
            instance->boxRecord = static_cast<int32_t>(g_BoxRecords.size());
            g_BoxRecords.emplace_back();
        }
        ReadRecord(instance);
    }
    return instance->boxRecord;
}

void Refill(BoxRun& run, const void* list, uint64_t changes, const void* first, int32_t count) {
    run.list = list;
    run.changes = changes;
    run.first = first;
    run.count = count;
    run.slots.clear();
    for (CInstance* i : run.instances) run.slots.push_back(SlotOf(i));
    run.grid.made = false;
    run.grid.walks = 0;
}

void MakeLoose(BoxGrid& g, int32_t k) {
    if (g.isLoose[static_cast<size_t>(k)] != 0) return;
    g.isLoose[static_cast<size_t>(k)] = 1;
    g.loose.push_back(k);
}

void MakeGrid(BoxRun& run) {
    BoxGrid& g = run.grid;
    const auto count = static_cast<int32_t>(run.instances.size());
    g.made = true;
    g.epoch = g_SlotLogEpoch;
    g.logSeen = g_SlotLog.size();
    g.loose.clear();
    g.isLoose.assign(static_cast<size_t>(count), 0);
    g.slotPosition.assign(g_BoxRecords.size(), -1);
    // Which positions go in cells, and the cells' extent.
    int64_t minX = INT64_MAX, minY = INT64_MAX, maxX = INT64_MIN, maxY = INT64_MIN;
    std::vector<uint8_t>& inCells = g.isLoose;  // 0: in cells, 1: loose
    for (int32_t k = 0; k < count; ++k) {
        const int32_t slot = run.slots[static_cast<size_t>(k)];
        g.slotPosition[static_cast<size_t>(slot)] = k;
        const SBoxRecord& r = g_BoxRecords[static_cast<size_t>(slot)];
        const int64_t l = std::min(r.box[0], r.box[2]), t = std::min(r.box[1], r.box[3]);
        const int64_t rt = std::max(r.box[0], r.box[2]), b = std::max(r.box[1], r.box[3]);
        if (r.settled == 0 || r.owner != run.instances[static_cast<size_t>(k)] || Sprite_MayPoseSkeleton(r.sprite) ||
            std::min(l, t) < -COORDINATE_MAX || std::max(rt, b) > COORDINATE_MAX ||
            CellOf(rt) - CellOf(l) >= BOX_CELLS_MAX || CellOf(b) - CellOf(t) >= BOX_CELLS_MAX) {
            MakeLoose(g, k);
            continue;
        }
        minX = std::min(minX, CellOf(l)), minY = std::min(minY, CellOf(t));
        maxX = std::max(maxX, CellOf(rt)), maxY = std::max(maxY, CellOf(b));
    }
    if (minX > maxX || maxX - minX >= GRID_CELLS_MAX || maxY - minY >= GRID_CELLS_MAX) {
        // Nothing in cells, or spread too wide for this grid: every position is loose.
        for (int32_t k = 0; k < count; ++k) MakeLoose(g, k);
        g.width = g.height = 0;
        g.cellStart.assign(1, 0);
        g.cellItems.clear();
        return;
    }
    g.originX = minX, g.originY = minY;
    g.width = maxX - minX + 1, g.height = maxY - minY + 1;
    g.cellStart.assign(static_cast<size_t>(g.width * g.height + 1), 0);
    auto forCells = [&](int32_t k, auto each) {
        const SBoxRecord& r = g_BoxRecords[static_cast<size_t>(run.slots[static_cast<size_t>(k)])];
        const int64_t cl = CellOf(std::min(r.box[0], r.box[2])) - g.originX;
        const int64_t ct = CellOf(std::min(r.box[1], r.box[3])) - g.originY;
        const int64_t cr = CellOf(std::max(r.box[0], r.box[2])) - g.originX;
        const int64_t cb = CellOf(std::max(r.box[1], r.box[3])) - g.originY;
        for (int64_t y = ct; y <= cb; ++y)
            for (int64_t x = cl; x <= cr; ++x) each(static_cast<size_t>(y * g.width + x));
    };
    for (int32_t k = 0; k < count; ++k)
        if (inCells[static_cast<size_t>(k)] == 0) forCells(k, [&](size_t c) { ++g.cellStart[c + 1]; });
    for (size_t c = 1; c < g.cellStart.size(); ++c) g.cellStart[c] += g.cellStart[c - 1];
    g.cellItems.assign(static_cast<size_t>(g.cellStart.back()), 0);
    std::vector<int32_t> fill(g.cellStart.begin(), g.cellStart.end() - 1);
    for (int32_t k = 0; k < count; ++k)
        if (inCells[static_cast<size_t>(k)] == 0)
            forCells(k, [&](size_t c) { g.cellItems[static_cast<size_t>(fill[c]++)] = k; });
}

}  // namespace

const std::vector<int32_t>* CollisionBoxes_Near(const SBoxRun& view, int64_t left, int64_t top, int64_t right,
                                                int64_t bottom) {
    if (std::min(left, top) < -COORDINATE_MAX || std::max(right, bottom) > COORDINATE_MAX ||
        CellOf(right) - CellOf(left) >= AREA_CELLS_MAX || CellOf(bottom) - CellOf(top) >= AREA_CELLS_MAX)
        return nullptr;
    BoxRun& run = *static_cast<BoxRun*>(view.grid);
    BoxGrid& g = run.grid;
    if (!g.made && ++g.walks < GRID_AFTER_WALKS) return nullptr;
    if (!g.made || g.epoch != g_SlotLogEpoch) MakeGrid(run);
    // Records changed since: loose from now on.
    for (; g.logSeen < g_SlotLog.size(); ++g.logSeen) {
        const auto slot = static_cast<size_t>(g_SlotLog[g.logSeen]);
        if (slot < g.slotPosition.size() && g.slotPosition[slot] >= 0) MakeLoose(g, g.slotPosition[slot]);
    }
    g.near.assign(g.loose.begin(), g.loose.end());
    const int64_t cl = std::max<int64_t>(CellOf(left) - g.originX, 0);
    const int64_t ct = std::max<int64_t>(CellOf(top) - g.originY, 0);
    const int64_t cr = std::min<int64_t>(CellOf(right) - g.originX, g.width - 1);
    const int64_t cb = std::min<int64_t>(CellOf(bottom) - g.originY, g.height - 1);
    for (int64_t y = ct; y <= cb; ++y)
        for (int64_t x = cl; x <= cr; ++x) {
            const auto c = static_cast<size_t>(y * g.width + x);
            for (int32_t n = g.cellStart[c]; n < g.cellStart[c + 1]; ++n) {
                const int32_t k = g.cellItems[static_cast<size_t>(n)];
                if (g.isLoose[static_cast<size_t>(k)] == 0) g.near.push_back(k);
            }
        }
    std::sort(g.near.begin(), g.near.end());
    g.near.erase(std::unique(g.near.begin(), g.near.end()), g.near.end());
    return &g.near;
}

const SBoxRecord* CollisionBoxes_Records() { return g_BoxRecords.data(); }

SBoxRun CollisionBoxes_RoomRun(const InstanceList& list) {
    BoxRun& run = g_RoomRun;
    const uint64_t changes = InstanceList_Changes();
    if (run.list != &list || run.changes != changes || run.first != list.first || run.count != list.count) {
        run.instances.clear();
        for (CInstance* i = list.first; i != nullptr; i = i->next) run.instances.push_back(i);
        Refill(run, &list, changes, list.first, list.count);
    }
    return run.View();
}

SBoxRun CollisionBoxes_TypeRun(const SLinkedList& list) {
    BoxRun& run = g_TypeRuns[&list];
    const uint64_t changes = ObjectLists_Changes();
    if (run.list != &list || run.changes != changes || run.first != list.first || run.count != list.count) {
        run.instances.clear();
        run.nodes.clear();
        for (const SLinkedListNode* n = list.first; n != nullptr; n = n->next)
            if (n->item != nullptr) {
                run.instances.push_back(n->item);
                run.nodes.push_back(n);
            }
        Refill(run, &list, changes, list.first, list.count);
    }
    return run.View();
}

void CollisionBoxes_Note(CInstance* instance) {
    if (instance->boxRecord < 0) return;
    ReadRecord(instance);
    LogSlot(instance->boxRecord);
}

void CollisionBoxes_Forget(CInstance* instance) {
    if (instance->boxRecord < 0) return;
    g_BoxRecords[static_cast<size_t>(instance->boxRecord)].settled = 0;
    LogSlot(instance->boxRecord);
}

void CollisionBoxes_Release(CInstance* instance) {
    if (instance->boxRecord < 0) return;
    SBoxRecord& r = g_BoxRecords[static_cast<size_t>(instance->boxRecord)];
    r.settled = 0;
    r.owner = nullptr;
    LogSlot(instance->boxRecord);
    g_FreeBoxRecords.push_back(instance->boxRecord);
    instance->boxRecord = -1;
}

void CollisionBoxes_SetEnabled(bool on) { g_BoxRunsEnabled = on; }

bool CollisionBoxes_Enabled() { return g_BoxRunsEnabled; }
