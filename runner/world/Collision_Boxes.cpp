#include "world/Collision_Boxes.h"

#include <unordered_map>
#include <vector>

#include "world/Instance_Class.h"
#include "world/Object_Class.h"

namespace {

std::vector<SBoxRecord> g_BoxRecords;
std::vector<int32_t> g_FreeBoxRecords;
bool g_BoxRunsEnabled = true;

struct BoxRun {
    const void* list = nullptr;
    uint64_t changes = ~uint64_t{0};
    const void* first = nullptr;
    int32_t count = -1;
    std::vector<CInstance*> instances;
    std::vector<int32_t> slots;
    std::vector<const SLinkedListNode*> nodes;

    SBoxRun View() const {
        return {instances.data(), slots.data(), nodes.empty() ? nullptr : nodes.data(),
                static_cast<int32_t>(instances.size())};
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
}

}  // namespace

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
    if (instance->boxRecord >= 0) ReadRecord(instance);
}

void CollisionBoxes_Forget(CInstance* instance) {
    if (instance->boxRecord >= 0) g_BoxRecords[static_cast<size_t>(instance->boxRecord)].settled = 0;
}

void CollisionBoxes_Release(CInstance* instance) {
    if (instance->boxRecord < 0) return;
    SBoxRecord& r = g_BoxRecords[static_cast<size_t>(instance->boxRecord)];
    r.settled = 0;
    r.owner = nullptr;
    g_FreeBoxRecords.push_back(instance->boxRecord);
    instance->boxRecord = -1;
}

void CollisionBoxes_SetEnabled(bool on) { g_BoxRunsEnabled = on; }

bool CollisionBoxes_Enabled() { return g_BoxRunsEnabled; }
