// The index tables' search for the lowest free index: what it keeps to find
// one stays in proportion to the table however often structures come and go,
// and the index it hands out is the one a walk from 0 would find.
#include <cstdint>
#include <vector>

#include "DSFixture.h"
#include "core/MemoryManager.h"
#include "data/DS_Stack.h"
#include "data/Function_Data_Structures.h"

namespace {

// A table of its own, filled with an address that is never followed.
CDS_Stack* const kFilled = reinterpret_cast<CDS_Stack*>(uintptr_t{64});

// The lowest free index by the rule itself: the first empty slot, else the end.
int32_t LowestByWalk(const DSIndexTable<CDS_Stack>& table) {
    for (int32_t i = 0; i < table.slotCount; ++i)
        if (table.slots[i] == nullptr) return i;
    return table.slotCount;
}

}  // namespace

// A game that makes a temporary list each step: the table keeps the same
// few bytes after a hundred thousand steps as after the first.
TEST_F(DSTest, CreateDestroyCyclesKeepTheTableFlat) {
    Call(F_ds_list_create, {});  // one that stays, at 0
    Call(F_ds_list_destroy, {Call(F_ds_list_create, {})});
    const size_t first = g_DSLists.FreeIndexBytes();
    for (int i = 0; i < 100000; ++i) {
        const Val list = Call(F_ds_list_create, {});
        ASSERT_EQ(list.v.real, 1.0) << i;
        Call(F_ds_list_destroy, {list});
    }
    EXPECT_EQ(g_DSLists.slotCount, 2);
    EXPECT_EQ(g_DSLists.FreeIndexBytes(), first);
    // The same with maps (the runner's own asynchronous maps go this road).
    for (int i = 0; i < 100000; ++i) Call(F_ds_map_destroy, {Call(F_ds_map_create, {})});
    EXPECT_LE(g_DSMaps.FreeIndexBytes(), first);
    EXPECT_EQ(Errors(), "");
}

// Random runs of creates, destroys (of live, empty and unknown indices) and
// indices asked for twice before they are filled, against the walk: every
// index handed out is its answer, and what the table keeps to find free
// indices stays within a few bits a slot of its capacity.
TEST_F(DSTest, TheLowestFreeIndexMatchesTheWalkUnderMixedRuns) {
    DSIndexTable<CDS_Stack> table;
    uint64_t seed = 7;
    auto next = [&seed](uint32_t n) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(seed >> 33) % n;
    };
    size_t most = 0;
    for (int step = 0; step < 300000; ++step) {
        // The mix leans to making or to destroying in turns, so the table
        // fills, empties and fills again.
        const bool growing = (step / 20000) % 2 == 0;
        const uint32_t roll = next(100);
        if (roll < (growing ? 55u : 35u)) {
            const int32_t expected = LowestByWalk(table);
            const int32_t index = table.Alloc();
            ASSERT_EQ(index, expected) << step;
            if (roll % 7 == 0) {
                ASSERT_EQ(table.Alloc(), index) << step;  // not filled yet: the same again
            }
            table.slots[index] = kFilled;
        } else if (table.slotCount > 0) {
            // A destroy of any index below the end (an empty one names nothing), or past it.
            const int32_t index = static_cast<int32_t>(next(static_cast<uint32_t>(table.slotCount) + 4));
            const bool held = table.Get(index) != nullptr;
            EXPECT_EQ(table.Take(index), held ? kFilled : nullptr) << step;
        }
        most = std::max(most, table.FreeIndexBytes());
        ASSERT_LE(table.FreeIndexBytes(), static_cast<size_t>(table.capacity) / 4 + 256) << step;
    }
    // A long cycle at one index adds nothing.
    const size_t before = table.FreeIndexBytes();
    for (int i = 0; i < 200000; ++i) {
        const int32_t index = table.Alloc();
        table.slots[index] = kFilled;
        table.Take(index);
    }
    EXPECT_EQ(table.FreeIndexBytes(), before);
    for (int32_t i = 0; i < table.slotCount; ++i) table.slots[i] = nullptr;
    table.Reset();
    EXPECT_GT(most, 0u);
}
