// Strings and arrays grow into room kept behind their exact lengths, and the
// memory manager finds a block's pool in one step: what callers see stays
// exactly what exact growth gave.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "ValueTestSupport.h"
#include "core/MemoryManager.h"
#include "core/TypedValue.h"

TEST(StringAppend, ManyAppendsKeepTextAndLength) {
    TypedValue s = MakeString("");
    TypedValue piece = MakeString("xy\xC3\xA9");
    std::string expected;
    for (int i = 0; i < 5000; ++i) {
        s.AddAssign(piece);
        expected += "xy\xC3\xA9";
    }
    EXPECT_EQ(TextOf(s), expected);
    EXPECT_EQ(s.str->length, static_cast<int32_t>(expected.size()));
    TypedValue_Free(s);
    TypedValue_Free(piece);
}

TEST(StringAppend, SharedTextIsNeverChangedAndSelfAppendDoubles) {
    TypedValue a = MakeString("base");
    TypedValue b = TypedValue_Undefined();
    b.Assign(a);  // b shares a's holder
    TypedValue tail = MakeString("+");
    a.AddAssign(tail);
    EXPECT_EQ(TextOf(a), "base+");
    EXPECT_EQ(TextOf(b), "base");
    EXPECT_NE(a.str, b.str);
    for (int i = 0; i < 8; ++i) a.AddAssign(a);  // the text appended is the one that grows
    EXPECT_EQ(TextOf(a).size(), 5u * 256u);
    EXPECT_EQ(TextOf(a).substr(0, 10), "base+base+");
    a.AddAssign(TypedValue_Undefined());  // no text: nothing joined
    EXPECT_EQ(a.str->length, 5 * 256);
    TypedValue_Free(a);
    TypedValue_Free(b);
    TypedValue_Free(tail);
}

TEST(ArrayGrowth, FillingOneByOneGivesExactLengths) {
    TypedValue a = TypedValue_Undefined();
    for (int32_t i = 0; i < ARRAY_ROW_LENGTH; ++i) TypedValue_SetIndexed(a, TypedValue_FromReal(i), i);
    ASSERT_EQ(a.arr->rowCount, 1);
    EXPECT_EQ(a.arr->rows[0].length, 32000);
    for (int32_t i = 0; i < ARRAY_ROW_LENGTH; i += 997) ASSERT_EQ(a.arr->rows[0].items[i].real, i);
    TypedValue_SetIndexed(a, TypedValue_FromReal(-1), ARRAY_ROW_LENGTH);
    ASSERT_EQ(a.arr->rowCount, 2);
    EXPECT_EQ(a.arr->rows[1].length, 1);
    TypedValue_Free(a);
}

TEST(ArrayGrowth, GapsAndRowsReadAsZeroAfterGrowthInPlace) {
    TypedValue a = TypedValue_Undefined();
    // Short steps reuse the room behind the length; the skipped elements and
    // rows must still read as the real 0.
    TypedValue s = MakeString("s");
    for (int32_t i : {0, 3, 9, 40, 41, 300}) TypedValue_SetIndexed(a, s, i);
    TypedValue_Free(s);
    ASSERT_EQ(a.arr->rows[0].length, 301);
    for (int32_t i = 0; i < 301; ++i) {
        const bool set = i == 0 || i == 3 || i == 9 || i == 40 || i == 41 || i == 300;
        ASSERT_EQ(a.arr->rows[0].items[i].Kind(), set ? VALUE_STRING : VALUE_REAL) << i;
        if (!set) {
            ASSERT_EQ(a.arr->rows[0].items[i].real, 0.0) << i;
        }
    }
    for (int32_t row : {2, 5, 6}) TypedValue_SetIndexed(a, TypedValue_FromReal(row), row * ARRAY_ROW_LENGTH + 1);
    ASSERT_EQ(a.arr->rowCount, 7);
    for (int32_t row : {1, 3, 4}) {
        EXPECT_EQ(a.arr->rows[row].length, 0) << row;
        EXPECT_EQ(a.arr->rows[row].items, nullptr) << row;
    }
    EXPECT_EQ(a.arr->rows[5].length, 2);
    EXPECT_EQ(a.arr->rows[5].items[0].real, 0.0);
    // A copy made for a sharer has the same exact lengths.
    TypedValue b = TypedValue_Undefined();
    b.Assign(a);
    TypedValue_SetIndexed(b, TypedValue_FromReal(1), 1);
    ASSERT_NE(b.arr, a.arr);
    EXPECT_EQ(b.arr->rows[0].length, 301);
    EXPECT_EQ(b.arr->rowCount, 7);
    TypedValue_Free(b);
    TypedValue_Free(a);
}

TEST(MemoryManagerLookup, BlocksOfManyChunksAreFoundAndSized) {
    // Enough 8-byte blocks to fill several chunks, then blocks of every pool.
    std::vector<void*> blocks;
    for (int i = 0; i < 50000; ++i) blocks.push_back(MEMORY_ALLOC(8));
    for (size_t size : {1u, 9u, 17u, 33u, 65u, 128u}) blocks.push_back(MEMORY_ALLOC(size));
    for (void* p : blocks) {
        ASSERT_FALSE(MemoryManager::IsManaged(p));
        ASSERT_GE(MemoryManager::BlockSize(p), 8u);
    }
    EXPECT_EQ(MemoryManager::BlockSize(blocks.back()), 128u);
    EXPECT_EQ(MemoryManager::BlockSize(blocks[blocks.size() - 3]), 64u);  // 33 bytes: the 64-byte pool
    for (void* p : blocks) MemoryManager::Free(p);

    void* headed = MEMORY_ALLOC(1000);
    EXPECT_EQ(MemoryManager::BlockSize(headed), 1000u);
    EXPECT_TRUE(MemoryManager::Extend(headed, 1000));
    EXPECT_FALSE(MemoryManager::Extend(headed, 1001));
    MemoryManager::Free(headed);
    void* slot = MEMORY_ALLOC(20);
    EXPECT_TRUE(MemoryManager::Extend(slot, 32));
    EXPECT_FALSE(MemoryManager::Extend(slot, 33));
    static_cast<char*>(slot)[31] = 1;  // the room a successful Extend gave is usable
    MemoryManager::Free(slot);
    EXPECT_EQ(MemoryManager::BlockSize(nullptr), 0u);
    EXPECT_FALSE(MemoryManager::Extend(nullptr, 1));
}

TEST(MemoryManagerLookup, BlocksAThreadKeptGoBackToThePoolsWhenItEnds) {
    // A thread frees more small blocks than it keeps for itself; when it ends,
    // all of them are free again for any thread.
    std::vector<void*> freed;
    std::thread worker([&freed] {
        for (int i = 0; i < 100; ++i) freed.push_back(MEMORY_ALLOC(24));
        for (void* p : freed) MemoryManager::Free(p);
        void* again = MEMORY_ALLOC(24);  // a block the thread freed comes back first
        EXPECT_NE(std::find(freed.begin(), freed.end(), again), freed.end());
        MemoryManager::Free(again);
    });
    worker.join();
    // This thread may keep up to 64 blocks of its own; past those, the pool
    // hands out what the worker gave back.
    std::vector<void*> taken;
    for (int i = 0; i < 164; ++i) taken.push_back(MEMORY_ALLOC(24));
    for (void* p : freed) EXPECT_NE(std::find(taken.begin(), taken.end(), p), taken.end()) << p;
    for (void* p : taken) MemoryManager::Free(p);
}
