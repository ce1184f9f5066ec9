// Strings and arrays grow into room kept behind their exact lengths, and the
// memory manager finds a block's pool in one step: what callers see stays
// exactly what exact growth gave.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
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
    // hands out what the worker gave back: its 100 and the up to 15 blocks its
    // last refill left unused in its cache, which went back with them.
    std::vector<void*> taken;
    for (int i = 0; i < 64 + 100 + 15; ++i) taken.push_back(MEMORY_ALLOC(24));
    for (void* p : freed) EXPECT_NE(std::find(taken.begin(), taken.end(), p), taken.end()) << p;
    for (void* p : taken) MemoryManager::Free(p);
}

TEST(ArrayGrowth, InOrderFillAcrossRowsKeepsExactLengthsAndCopies) {
    TypedValue a = TypedValue_Undefined();
    constexpr int32_t kCount = 1000000;
    for (int32_t i = 0; i < kCount; ++i) TypedValue_SetIndexed(a, TypedValue_FromReal(i), i);
    ASSERT_EQ(a.arr->rowCount, 32);
    for (int32_t r = 0; r < 31; ++r) ASSERT_EQ(a.arr->rows[r].length, ARRAY_ROW_LENGTH) << r;
    EXPECT_EQ(a.arr->rows[31].length, kCount - 31 * ARRAY_ROW_LENGTH);
    TypedValue out = TypedValue_Undefined();
    for (int32_t i = 0; i < kCount; i += 9973) {
        ASSERT_TRUE(TypedValue_GetIndexed(out, a, i));
        ASSERT_EQ(out.real, i);
    }
    EXPECT_FALSE(TypedValue_GetIndexed(out, a, kCount));  // nothing past the exact end
    ArrayIndexError.failed = false;

    // A sharer's store lands in its own copy, which has the same lengths.
    TypedValue b = TypedValue_Undefined();
    b.Assign(a);
    TypedValue_SetIndexed(b, TypedValue_FromReal(-1), 5);
    ASSERT_NE(b.arr, a.arr);
    EXPECT_EQ(a.arr->rows[0].items[5].real, 5);
    EXPECT_EQ(b.arr->rows[0].items[5].real, -1);
    EXPECT_EQ(b.arr->rows[31].length, a.arr->rows[31].length);
    // The copy's rows are exact; growing one again reads the gap as 0.
    TypedValue_SetIndexed(b, TypedValue_FromReal(7), kCount + 3);
    EXPECT_EQ(b.arr->rows[31].length, kCount - 31 * ARRAY_ROW_LENGTH + 4);
    EXPECT_EQ(b.arr->rows[31].items[8000].real, 0.0);
    EXPECT_EQ(b.arr->rows[31].items[8000].Kind(), VALUE_REAL);
    EXPECT_EQ(a.arr->rows[31].length, kCount - 31 * ARRAY_ROW_LENGTH);
    TypedValue_Free(b);
    TypedValue_Free(a);
}

// Stores of reals, strings and sparse indices, with copies taken between
// them, against a plain model of rows and exact lengths.
TEST(ArrayGrowth, StoresMatchAModelOfExactRows) {
    using Model = std::vector<std::vector<std::string>>;  // "" reads as the real 0
    auto check = [](const TypedValue& v, const Model& m, int step) {
        ASSERT_EQ(v.arr->rowCount, int32_t(m.size())) << step;
        for (size_t r = 0; r < m.size(); ++r) {
            const RefArrayRow& row = v.arr->rows[r];
            ASSERT_EQ(row.length, int32_t(m[r].size())) << step << " row " << r;
            for (size_t c = 0; c < m[r].size(); ++c) {
                const TypedValue& e = row.items[c];
                const std::string seen = e.Kind() == VALUE_STRING ? "s" + TextOf(e)
                                         : e.real == 0.0          ? ""
                                                                  : std::to_string(e.real);
                ASSERT_EQ(seen, m[r][c]) << step << " at " << r << "," << c;
            }
        }
    };
    auto store = [](TypedValue& v, Model& m, int32_t index, int n) {
        int32_t row, column;
        ArrayIndex_Split(index, row, column);
        if (int32_t(m.size()) <= row) m.resize(size_t(row) + 1);
        if (int32_t(m[size_t(row)].size()) <= column) m[size_t(row)].resize(size_t(column) + 1);
        if (n % 3 == 0) {
            TypedValue s = MakeString(std::to_string(n).c_str());
            TypedValue_SetIndexed(v, s, index);
            TypedValue_Free(s);
            m[size_t(row)][size_t(column)] = "s" + std::to_string(n);
        } else {
            TypedValue_SetIndexed(v, TypedValue_FromReal(n), index);
            m[size_t(row)][size_t(column)] = std::to_string(double(n));
        }
    };
    TypedValue a = TypedValue_Undefined(), b = TypedValue_Undefined();
    Model ma, mb;
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xffff; };
    for (int step = 1; step <= 3000; ++step) {
        const uint32_t pick = next();
        // Mostly near the end of row 0, sometimes far past it or in later rows.
        const int32_t end = ma.empty() ? 0 : int32_t(ma[0].size());
        int32_t index = pick % 8 == 0 ? int32_t(next() % 3) * ARRAY_ROW_LENGTH + int32_t(next() % 400)
                                      : std::max(0, end - 4 + int32_t(pick % 12));
        store(a, ma, index, step);
        if (step % 250 == 0) {
            // Take a share. The owner writes in place, so the sharer sees it;
            // the sharer's own write gives it a copy.
            b.Assign(a);
            mb = ma;
            if (pick % 2) {
                store(a, ma, index + 1, step + 1);
                mb = ma;
            }
            store(b, mb, index, step + 2);
            check(a, ma, step);
            check(b, mb, step);
        }
    }
    check(a, ma, -1);
    TypedValue_Free(a);
    TypedValue_Free(b);
}

// A row whose block was made outside the core (as loading saved values does)
// has no recorded room; growing it still gives exact lengths and zero gaps.
TEST(ArrayGrowth, RowsMadeElsewhereGrowFromTheirBlock) {
    TypedValue a = TypedValue_Undefined();
    a.kind = VALUE_ARRAY;
    a.arr = RefArray_Create(&a);
    a.arr->rows = static_cast<RefArrayRow*>(MEMORY_ALLOC_CLEAR(sizeof(RefArrayRow)));
    a.arr->rowCount = 1;
    a.arr->rows[0].items = static_cast<TypedValue*>(MEMORY_ALLOC_CLEAR(3 * sizeof(TypedValue)));
    a.arr->rows[0].length = 3;
    for (int32_t i = 0; i < 3; ++i) a.arr->rows[0].items[i] = TypedValue_FromReal(i + 1);
    TypedValue_SetIndexed(a, TypedValue_FromReal(9), 1);
    TypedValue_SetIndexed(a, TypedValue_FromReal(40), 40);
    TypedValue_SetIndexed(a, TypedValue_FromReal(2), 2 * ARRAY_ROW_LENGTH);  // past the row table too
    ASSERT_EQ(a.arr->rowCount, 3);
    ASSERT_EQ(a.arr->rows[0].length, 41);
    EXPECT_EQ(a.arr->rows[0].items[0].real, 1);
    EXPECT_EQ(a.arr->rows[0].items[1].real, 9);
    EXPECT_EQ(a.arr->rows[0].items[2].real, 3);
    for (int32_t i = 3; i < 40; ++i) ASSERT_EQ(a.arr->rows[0].items[i].real, 0.0) << i;
    EXPECT_EQ(a.arr->rows[0].items[40].real, 40);
    EXPECT_EQ(a.arr->rows[1].length, 0);
    EXPECT_EQ(a.arr->rows[2].length, 1);
    TypedValue_Free(a);
}

TEST(MemoryManagerGrowth, LargeHeadedBlocksGrowKeepingTheirBytes) {
    const int64_t before = MemoryManager::BytesInUse();
    auto* block = static_cast<unsigned char*>(MEMORY_ALLOC(5000));
    for (int i = 0; i < 5000; ++i) block[i] = static_cast<unsigned char>(i % 251 + 1);
    size_t size = 5000;
    for (size_t grown : {5001u, 20000u, 300000u, 5000000u}) {
        block = static_cast<unsigned char*>(MEMORY_REALLOC(block, grown));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(MemoryManager::BlockSize(block), grown);
        EXPECT_EQ(MemoryManager::BytesInUse() - before, int64_t(grown));
        for (int i = 0; i < 5000; ++i) ASSERT_EQ(block[i], i % 251 + 1) << grown;
        for (size_t i = size; i < grown; ++i) ASSERT_EQ(block[i], 0) << grown << " at " << i;
        std::memset(block + size, 0x5a, grown - size);  // dirty the new bytes before the next growth
        size = grown;
    }
    EXPECT_TRUE(MemoryManager::IsManaged(block));  // its header moved with it
    MemoryManager::Free(block);
    EXPECT_EQ(MemoryManager::BytesInUse(), before);
}

// The room behind a row's length is left as the memory held it (growth does
// not clear it): whatever lies there must never be read, released or shown.
// Each way of storing past the end writes the real 0 over what it skips.
TEST(ArrayGrowth, DirtyRoomBehindTheLengthIsNeverRead) {
    struct Case {
        const char* name;
        int32_t skip;  // elements left unset between the old end and the store
        void (*store)(TypedValue& array, int32_t index);
    };
    const Case cases[] = {
        {"real append", 0, [](TypedValue& a, int32_t i) { TypedValue_SetIndexed(a, TypedValue_FromReal(5), i); }},
        {"real past a gap", 5, [](TypedValue& a, int32_t i) { TypedValue_SetIndexed(a, TypedValue_FromReal(5), i); }},
        {"real past the room", 40, [](TypedValue& a, int32_t i) { TypedValue_SetIndexed(a, TypedValue_FromReal(5), i); }},
        {"string past a gap", 5,
         [](TypedValue& a, int32_t i) {
             TypedValue s = MakeString("5");
             TypedValue_SetIndexed(a, s, i);
             TypedValue_Free(s);
         }},
        {"element for write", 3,
         [](TypedValue& a, int32_t i) {
             TypedValue* slot = TypedValue_ArrayElementForWrite(a, i);
             ASSERT_NE(slot, nullptr);
             EXPECT_EQ(slot->Kind(), VALUE_REAL);  // handed out as the real 0
             EXPECT_EQ(slot->real, 0.0);
             *slot = TypedValue_FromReal(5);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TypedValue a = TypedValue_Undefined();
        for (int32_t i = 0; i < 20; ++i) TypedValue_SetIndexed(a, TypedValue_FromReal(i + 1), i);
        RefArrayRow& row = a.arr->rows[0];
        ASSERT_GT(row.capacity, 25);  // in-order growth leaves room
        // What a freed block may hold: a string kind with a wild holder.
        std::memset(static_cast<void*>(row.items + 20), 0xA5, sizeof(TypedValue) * size_t(row.capacity - 20));
        for (int32_t i = 20; i < row.capacity; ++i) row.items[i].kind = VALUE_STRING;
        c.store(a, 20 + c.skip);
        ASSERT_EQ(row.length, 21 + c.skip);
        for (int32_t i = 20; i < 20 + c.skip; ++i) {
            EXPECT_EQ(row.items[i].Kind(), VALUE_REAL) << i;
            EXPECT_EQ(row.items[i].real, 0.0) << i;
        }
        TypedValue out = TypedValue_Undefined();
        ASSERT_TRUE(TypedValue_GetIndexed(out, a, 20 + c.skip));
        EXPECT_EQ(out.Kind() == VALUE_STRING ? std::stod(TextOf(out)) : out.real, 5.0);
        TypedValue_Free(out);
        TypedValue_Free(a);  // releases only what the length covers
    }
}

// Growth moves a row only while it is first growing: once a row is as long as
// the one before it, the next row is made that long at once, so filling rows
// in order (a list past 32,000 elements, or the rows of a grid) moves none of
// the later rows' blocks, and lengths stay exact.
TEST(ArrayGrowth, LaterRowsTakeTheRoomOfTheRowBefore) {
    struct Case {
        int32_t rows, columns;
    };
    for (const Case c : {Case{4, ARRAY_ROW_LENGTH}, Case{30, 300}, Case{5, 3}}) {
        SCOPED_TRACE(c.columns);
        TypedValue a = TypedValue_Undefined();
        for (int32_t r = 0; r < c.rows; ++r) {
            const TypedValue* block = nullptr;
            for (int32_t col = 0; col < c.columns; ++col) {
                TypedValue_SetIndexed(a, TypedValue_FromReal(r * 1000 + col), r * ARRAY_ROW_LENGTH + col);
                if (r == 0) continue;
                if (col == 0) block = a.arr->rows[r].items;
                ASSERT_EQ(a.arr->rows[r].items, block) << "row " << r << " moved at " << col;
            }
        }
        ASSERT_EQ(a.arr->rowCount, c.rows);
        for (int32_t r = 0; r < c.rows; ++r) {
            ASSERT_EQ(a.arr->rows[r].length, c.columns);
            ASSERT_EQ(a.arr->rows[r].items[c.columns - 1].real, r * 1000 + c.columns - 1);
        }
        // A short row does not make the next one short: it grows as it needs.
        const int32_t far = std::min(2 * c.columns, ARRAY_ROW_LENGTH - 1);
        TypedValue_SetIndexed(a, TypedValue_FromReal(1), (c.rows + 1) * ARRAY_ROW_LENGTH + far);
        EXPECT_EQ(a.arr->rows[c.rows].length, 0);
        EXPECT_EQ(a.arr->rows[c.rows + 1].length, far + 1);
        EXPECT_EQ(a.arr->rows[c.rows + 1].items[far - 1].real, 0.0);
        EXPECT_EQ(a.arr->rows[c.rows + 1].items[far].real, 1.0);
        TypedValue_Free(a);
    }
}

TEST(MemoryManagerGrowth, UnclearedGrowthKeepsBytesAndCountsLikeRealloc) {
    // From nothing through a pool slot, a small headed block and large ones
    // (grown in place by the system heap): the kept bytes survive and the
    // bytes in use follow the block's size as for the clearing resize.
    const int64_t before = MemoryManager::BytesInUse();
    unsigned char* block = nullptr;
    size_t size = 0;
    for (size_t grown : {24u, 100u, 1000u, 5000u, 300000u, 3000000u}) {
        block = static_cast<unsigned char*>(MEMORY_GROW(block, grown));
        ASSERT_NE(block, nullptr);
        ASSERT_GE(MemoryManager::BlockSize(block), grown);
        ASSERT_TRUE(MemoryManager::Extend(block, grown));
        for (size_t i = 0; i < size; ++i) ASSERT_EQ(block[i], i % 251 + 1) << grown << " at " << i;
        for (size_t i = size; i < grown; ++i) block[i] = static_cast<unsigned char>(i % 251 + 1);
        if (grown > 128) {
            EXPECT_EQ(MemoryManager::BytesInUse() - before, int64_t(grown));
        }
        size = grown;
    }
    EXPECT_TRUE(MemoryManager::IsManaged(block));
    MemoryManager::Free(block);
    EXPECT_EQ(MemoryManager::BytesInUse(), before);
}
