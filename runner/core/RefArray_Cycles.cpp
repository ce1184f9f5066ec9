#include "core/RefArray_Cycles.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/MemoryManager.h"
#include "core/TypedValue.h"

bool g_RefArrayGivingUp = false;

namespace {

std::unordered_set<RefArray*>& KeptAside() {
    static std::unordered_set<RefArray*> kept;
    return kept;
}

// Calls `visit` with every record an element of the record names.
template <typename Visit>
void EachHeldRecord(const RefArray* record, Visit&& visit) {
    for (int32_t r = 0; r < record->rowCount; ++r) {
        const RefArrayRow& row = record->rows[r];
        for (int32_t c = 0; c < row.length; ++c)
            if (row.items[c].Kind() == VALUE_ARRAY && row.items[c].arr != nullptr) visit(row.items[c].arr);
    }
}

}  // namespace

void RefArray_BeginGivingUp() { g_RefArrayGivingUp = true; }

void RefArray_KeepAside(RefArray* record) {
    if (KeptAside().insert(record).second) ++record->refCount;
}

long RefArray_EndGivingUp() {
    g_RefArrayGivingUp = false;
    std::unordered_set<RefArray*> kept;
    kept.swap(KeptAside());
    if (kept.empty()) return 0;

    // Every record the kept ones reach, each once, with the holds the reached records have among
    // themselves (one for each element that names the record).
    std::unordered_map<RefArray*, int64_t> inside;
    std::vector<RefArray*> reached, pending(kept.begin(), kept.end());
    for (RefArray* record : kept) inside.emplace(record, 0);
    while (!pending.empty()) {
        RefArray* record = pending.back();
        pending.pop_back();
        reached.push_back(record);
        EachHeldRecord(record, [&](RefArray* held) {
            auto [at, first] = inside.emplace(held, 0);
            ++at->second;
            if (first) pending.push_back(held);
        });
    }

    // A record held from outside (by more than these records and the hold taken here) stays, and
    // so does every record it reaches.
    std::unordered_set<RefArray*> staying;
    for (RefArray* record : reached) {
        const int64_t outside = int64_t(record->refCount) - inside[record] - (kept.count(record) != 0 ? 1 : 0);
        if (outside > 0 && staying.insert(record).second) pending.push_back(record);
    }
    while (!pending.empty()) {
        RefArray* record = pending.back();
        pending.pop_back();
        EachHeldRecord(record, [&](RefArray* held) {
            if (staying.insert(held).second) pending.push_back(held);
        });
    }

    // The rest hold only each other. Each is held once more first, so that nothing its elements'
    // release runs frees one of them meanwhile; then their elements go (those naming a record that
    // stays count one holder less) and the records are freed here.
    std::vector<RefArray*> freed;
    for (RefArray* record : reached)
        if (staying.count(record) == 0) {
            ++record->refCount;
            freed.push_back(record);
        }
    const std::unordered_set<RefArray*> going(freed.begin(), freed.end());
    for (RefArray* record : freed) {
        for (int32_t r = 0; r < record->rowCount; ++r) {
            RefArrayRow& row = record->rows[r];
            for (int32_t c = 0; c < row.length; ++c) {
                TypedValue& item = row.items[c];
                if (item.Kind() == VALUE_ARRAY && item.arr != nullptr && going.count(item.arr) != 0) continue;
                if (TypedValue_IsOwningKind(item)) TypedValue_Release(item);
            }
            if (row.items != nullptr) MemoryManager::Free(row.items);
            row.items = nullptr;
            row.length = 0;
        }
        if (record->rows != nullptr) MemoryManager::Free(record->rows);
        record->rows = nullptr;
        record->rowCount = 0;
    }
    for (RefArray* record : freed) {
        MemoryManager::Free(record);
        RefArray_CountFreed();
    }

    // The records kept aside that stay lose the hold taken here.
    for (RefArray* record : kept) {
        if (going.count(record) != 0) continue;
        TypedValue held;
        held.kind = VALUE_ARRAY;
        held.flags = 0;
        held.arr = record;
        TypedValue_Release(held);
    }
    return long(freed.size());
}
