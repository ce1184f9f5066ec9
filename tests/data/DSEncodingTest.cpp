// The hexadecimal text encodings: exact texts, round trips, older forms and
// texts whose counts promise more than they hold.
#include <cstring>
#include <string>

#include "DSFixture.h"
#include "support/DeepValue.h"
#include "core/MemoryManager.h"
#include "data/DS_Grid.h"
#include "data/DS_List.h"
#include "data/DS_Map.h"
#include "data/DS_Priority.h"
#include "data/DS_Queue.h"
#include "data/DS_Stack.h"
#include "core/Memory_Peak.h"
#include "data/Function_Data_Structures.h"

namespace {

template <typename T>
std::string Text(const T& container) {
    char* text = container.WriteToString();
    std::string out = text ? text : "";
    MemoryManager::Free(text);
    return out;
}

// Hex of little-endian fields, for building texts in tests.
std::string I32Hex(int32_t v) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (int i = 0; i < 4; ++i) {
        const uint8_t b = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Encoded values, for building texts in tests.
std::string RealValue(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return I32Hex(VALUE_REAL) + I32Hex(int32_t(uint32_t(bits))) + I32Hex(int32_t(uint32_t(bits >> 32)));
}
std::string ArrayValue(std::initializer_list<std::initializer_list<std::string>> rows) {
    std::string out = I32Hex(VALUE_ARRAY) + I32Hex(int32_t(rows.size()));
    for (const auto& row : rows) {
        out += I32Hex(int32_t(row.size()));
        for (const std::string& item : row) out += item;
    }
    return out;
}

// Arrays nested until the text holds `bytes` bytes (after `prefixBytes` of
// header and fields): every level one row long, its length announcing a
// quarter of the bytes behind it (the most one count may announce), and only
// the next level there.
std::string NestedClaims(size_t prefixBytes, size_t bytes) {
    std::string out;
    for (size_t at = prefixBytes + 12; at <= bytes; at += 12)
        out += I32Hex(VALUE_ARRAY) + I32Hex(1) + I32Hex(int32_t((bytes - at) / 4));
    return out;
}

// One container of every kind, each filled with the same values in order
// (priorities and map keys count up from 0; grid cells fill row by row).
struct EveryKind {
    CDS_List list;
    CDS_Stack stack;
    CDS_Queue queue;
    CDS_Priority pq;
    CDS_Map map;
    CDS_Grid grid;

    template <size_t N>
    EveryKind(const Val (&values)[N], int32_t gridWidth, int32_t gridHeight) : grid(gridWidth, gridHeight) {
        int i = 0;
        for (const Val& v : values) {
            list.Add(v.v);
            stack.Push(v.v);
            queue.Enqueue(v.v);
            pq.Add(v.v, Val(i).v);
            map.Add(Val(i).v, v.v);
            grid.SetCell(i % gridWidth, i / gridWidth, v.v);
            ++i;
        }
    }
};

}  // namespace

TEST_F(DSTest, EncodingsMatchTheDocumentedTexts) {
    CDS_List list;
    EXPECT_EQ(Text(list), "2E01000000000000");
    list.Add(Val(1).v);
    EXPECT_EQ(Text(list), "2E0100000100000000000000000000000000F03F");
    CDS_List strings;
    strings.Add(Val("ab").v);
    EXPECT_EQ(Text(strings), "2E0100000100000001000000020000006162");

    CDS_Map map;
    map.Add(Val("a").v, Val(1).v);
    EXPECT_EQ(Text(map), "920100000100000001000000010000006100000000000000000000F03F");

    CDS_Grid grid(2, 1);
    grid.SetCell(0, 0, Val(1).v);
    grid.SetCell(1, 0, Val(2).v);
    EXPECT_EQ(Text(grid), "5A020000020000000100000000000000000000000000F03F000000000000000000000040");
}

TEST_F(DSTest, EveryContainerReadsBackWhatItWrote) {
    Val array;
    array.v.arr = RefArray_Create(&array.v);
    array.v.kind = VALUE_ARRAY;
    array.v.flags = 0;
    array.v.arr->rowCount = 2;
    array.v.arr->rows = static_cast<RefArrayRow*>(MEMORY_ALLOC_CLEAR(2 * sizeof(RefArrayRow)));
    array.v.arr->rows[0].length = 1;
    array.v.arr->rows[0].items = static_cast<TypedValue*>(MEMORY_ALLOC_CLEAR(sizeof(TypedValue)));
    DS_CopyValue(array.v.arr->rows[0].items[0], Val("cell").v);
    int anchor = 0;
    const Val values[] = {Val(2.5), Val("text"), Val(""), I32(-7), I64(INT64_C(1) << 40), Bool(true), Undef(),
                          Val(TypedValue_FromPtr(&anchor)), Val(array)};

    EveryKind all(values, 3, 3);
    auto& [list, stack, queue, pq, map, grid] = all;
    queue.Dequeue();

    auto same = [](const TypedValue& a, const TypedValue& b) {
        if (a.kind != b.kind) return false;
        if (a.Kind() == VALUE_ARRAY) {
            if (a.arr->rowCount != b.arr->rowCount) return false;
            for (int32_t r = 0; r < a.arr->rowCount; ++r)
                if (a.arr->rows[r].length != b.arr->rows[r].length) return false;
            return CompareValues(a.arr->rows[0].items[0], b.arr->rows[0].items[0], 0) == 0;
        }
        return CompareValues(a, b, 0) == 0;
    };

    CDS_List list2;
    ASSERT_TRUE(list2.ReadFromString(Text(list).c_str(), false));
    ASSERT_EQ(list2.Size(), list.Size());
    for (int32_t k = 0; k < list.Size(); ++k) EXPECT_TRUE(same(*list.GetValue(k), *list2.GetValue(k))) << k;
    EXPECT_EQ(Text(list2), Text(list));
    EXPECT_EQ(list2.m_capacity, list2.Size());  // read texts size their slots exactly
    // The whole 64-bit pointer survives.
    EXPECT_EQ(list2.GetValue(7)->ptr, &anchor);

    CDS_Stack stack2;
    ASSERT_TRUE(stack2.ReadFromString(Text(stack).c_str(), false));
    EXPECT_EQ(Text(stack2), Text(stack));
    EXPECT_EQ(stack2.Size(), stack.Size());
    EXPECT_EQ(stack2.m_capacity, stack2.Size());

    CDS_Queue queue2;
    ASSERT_TRUE(queue2.ReadFromString(Text(queue).c_str(), false));
    EXPECT_EQ(Text(queue2), Text(queue));
    EXPECT_EQ(queue2.Size(), queue.Size());
    EXPECT_EQ(Val(*queue2.Head()).Text(), "text");

    CDS_Priority pq2;
    ASSERT_TRUE(pq2.ReadFromString(Text(pq).c_str(), false));
    EXPECT_EQ(Text(pq2), Text(pq));
    EXPECT_EQ(pq2.FindMax()->kind, static_cast<uint32_t>(VALUE_ARRAY));

    CDS_Map map2;
    ASSERT_TRUE(map2.ReadFromString(Text(map).c_str(), false));
    EXPECT_EQ(Text(map2), Text(map));
    EXPECT_EQ(Val(map2.Find(Val(1).v)->value).Text(), "text");

    CDS_Grid grid2(1, 1);
    ASSERT_TRUE(grid2.ReadFromString(Text(grid).c_str(), false));
    EXPECT_EQ(Text(grid2), Text(grid));
    EXPECT_EQ(grid2.m_width, 3);
    EXPECT_EQ(grid2.Cell(1, 1).i64, INT64_C(1) << 40);
}

TEST_F(DSTest, QueueTextCarriesDequeuedSlots) {
    CDS_Queue queue;
    for (int i = 1; i <= 3; ++i) queue.Enqueue(Val(i).v);
    queue.Dequeue();
    const std::string text = Text(queue);
    // header, tail 3, head 1, capacity 16, then 16 values of 12 bytes each.
    EXPECT_EQ(text.substr(0, 32), "CA000000" + I32Hex(3) + I32Hex(1) + I32Hex(16));
    EXPECT_EQ(text.size(), 32u + 16u * 24u);
    EXPECT_EQ(text.substr(32, 24), "00000000000000000000F03F");  // the dequeued 1
    EXPECT_EQ(text.substr(32 + 15 * 24), "000000000000000000000000");
}

TEST_F(DSTest, MarkedValuesAndArraysEncodeAsDocumented) {
    CDS_List list;
    Val marked(0.0);
    marked.v.kind = DS_MARK_MAP;
    list.Add(marked.v);
    const std::string text = Text(list);
    EXPECT_EQ(text, "2E0100000100000000000080");
    EXPECT_NE(DebugLog().find("Attempting to WriteValue for unsupported type -2147483648\n"), std::string::npos);
    CDS_List back;
    ASSERT_TRUE(back.ReadFromString(text.c_str(), false));
    EXPECT_EQ(back.GetValue(0)->kind, static_cast<uint32_t>(VALUE_UNDEFINED));
    EXPECT_NE(DebugLog().find("Attempting to ReadValue for unsupported type -2147483648\n"), std::string::npos);

    // An array of two rows of lengths 1 and 0.
    Val array;
    array.v.arr = RefArray_Create(&array.v);
    array.v.kind = VALUE_ARRAY;
    array.v.flags = 0;
    array.v.arr->rowCount = 2;
    array.v.arr->rows = static_cast<RefArrayRow*>(MEMORY_ALLOC_CLEAR(2 * sizeof(RefArrayRow)));
    array.v.arr->rows[0].length = 1;
    array.v.arr->rows[0].items = static_cast<TypedValue*>(MEMORY_ALLOC_CLEAR(sizeof(TypedValue)));
    CDS_List holder;
    holder.Add(array.v);
    EXPECT_EQ(Text(holder), "2E01000001000000" + I32Hex(2) + I32Hex(2) + I32Hex(1) +
                                "000000000000000000000000" + I32Hex(0));
}

TEST_F(DSTest, OlderAndLegacyFormsRead) {
    // A 601 grid: a string, a real and a kind 13 with no payload.
    const std::string grid601 = "59020000" + I32Hex(3) + I32Hex(1) + I32Hex(1) + I32Hex(1) + "61" + I32Hex(0) +
                                "000000000000F03F" + I32Hex(13);
    CDS_Grid grid(1, 1);
    ASSERT_TRUE(grid.ReadFromString(grid601.c_str(), false));
    EXPECT_EQ(Val(grid.Cell(0, 0)).Text(), "a");
    EXPECT_EQ(grid.Cell(1, 0).real, 1.0);
    EXPECT_EQ(grid.Cell(2, 0).kind, static_cast<uint32_t>(VALUE_BOOL));
    EXPECT_EQ(grid.Cell(2, 0).real, 0.0);

    // An older-form mark never arrives as a mark.
    const std::string list301 = "2D010000" + I32Hex(1) + "00000080";
    CDS_List list;
    ASSERT_TRUE(list.ReadFromString(list301.c_str(), false));
    EXPECT_EQ(list.GetValue(0)->kind, static_cast<uint32_t>(VALUE_UNDEFINED));

    // Legacy values: kind word, real and string; the kind word picks the field.
    const std::string legacy = "2E010000" + I32Hex(2) + I32Hex(0) + "0000000000000840" + I32Hex(0) + I32Hex(1) +
                               "0000000000000000" + I32Hex(2) + "6869";
    ASSERT_TRUE(list.ReadFromString(legacy.c_str(), true));
    ASSERT_EQ(list.Size(), 2);
    EXPECT_EQ(list.GetValue(0)->real, 3.0);
    EXPECT_EQ(Val(*list.GetValue(1)).Text(), "hi");

    // Lower-case digits read too.
    CDS_List lower;
    ASSERT_TRUE(lower.ReadFromString("2e0100000100000000000000000000000000f03f", false));
    EXPECT_EQ(lower.GetValue(0)->real, 1.0);
}

TEST_F(DSTest, MapReadsTheColonFormAndRefusesOtherHeaders) {
    CDS_Map map;
    ASSERT_TRUE(map.ReadFromString("0:3FF0000000000000:4000000000000000", false));
    ASSERT_EQ(map.Size(), 1);
    EXPECT_EQ(map.Find(Val(1).v)->value.real, 2.0);

    ASSERT_TRUE(map.ReadFromString("3:61:62,3:63:64", false));
    EXPECT_EQ(map.Size(), 2);
    EXPECT_EQ(Val(map.Find(Val("a").v)->value).Text(), "b");
    EXPECT_EQ(Val(map.Find(Val("c").v)->value).Text(), "d");

    // Missing low digits are 0; digits past 16 are cut off.
    ASSERT_TRUE(map.ReadFromString("2:40:6869,0:3FF00000000000000000:3FF0", false));
    EXPECT_EQ(map.Size(), 2);
    EXPECT_EQ(Val(map.Find(Val(2).v)->value).Text(), "hi");
    EXPECT_EQ(map.Find(Val(1).v)->value.real, 1.0);

    CDS_List list;
    list.Add(Val(1).v);
    EXPECT_FALSE(map.ReadFromString(Text(list).c_str(), false));
    EXPECT_TRUE(map.Empty());
    EXPECT_FALSE(map.ReadFromString("3", false));

    // A repeated key in the current form keeps its first value.
    const std::string twice = "92010000" + I32Hex(2) + I32Hex(0) + "000000000000F03F" + I32Hex(0) +
                              "0000000000000040" + I32Hex(0) + "000000000000F03F" + I32Hex(0) + "0000000000000840";
    ASSERT_TRUE(map.ReadFromString(twice.c_str(), false));
    EXPECT_EQ(map.Size(), 1);
    EXPECT_EQ(map.Find(Val(1).v)->value.real, 2.0);
}

TEST_F(DSTest, ReadersRefuseCountsAndSizesPastTheText) {
    CDS_List list;
    list.Add(Val(5).v);
    const struct {
        const char* name;
        std::string text;
    } lists[] = {
        {"huge count", "2E010000FFFFFF7F"},
        {"negative count", "2E010000FFFFFFFF"},
        {"string longer than the text", "2E010000" + I32Hex(1) + I32Hex(1) + I32Hex(1000) + "6162"},
        {"array rows past the end", "2E010000" + I32Hex(1) + I32Hex(2) + I32Hex(0x7fffffff)},
        {"wrong header", "2F010000" + I32Hex(0)},
    };
    for (const auto& c : lists) {
        EXPECT_FALSE(list.ReadFromString(c.text.c_str(), false)) << c.name;
    }

    CDS_Queue queue;
    EXPECT_FALSE(queue.ReadFromString(("CA000000" + I32Hex(5) + I32Hex(0) + I32Hex(2)).c_str(), false));
    EXPECT_FALSE(queue.ReadFromString(("CA000000" + I32Hex(1) + I32Hex(2) + I32Hex(2)).c_str(), false));
    CDS_Grid grid(1, 1);
    EXPECT_FALSE(grid.ReadFromString(("5A020000" + I32Hex(100000) + I32Hex(100000)).c_str(), false));
    EXPECT_FALSE(grid.ReadFromString(("5A020000" + I32Hex(0x7fffffff) + I32Hex(0)).c_str(), false));
    EXPECT_EQ(grid.m_width, 1);
    CDS_Map map;
    EXPECT_FALSE(map.ReadFromString(("92010000" + I32Hex(0x40000000)).c_str(), false));

    // Nesting that the text's bytes cannot hold is refused.
    std::string deep = "2E010000" + I32Hex(1);
    for (int i = 0; i < 400; ++i) deep += I32Hex(2) + I32Hex(1) + I32Hex(1);
    list.Add(Val(2).v);
    EXPECT_FALSE(list.ReadFromString(deep.c_str(), false));
    EXPECT_EQ(list.Size(), 2);  // the 5 and the 2: no refused text above touched it

    // A text that merely ends early reads its missing numbers as 0, also when
    // the count promises more values than the bytes could hold.
    ASSERT_TRUE(list.ReadFromString(("2E010000" + I32Hex(5) + I32Hex(0) + "000000000000F03F").c_str(), false));
    ASSERT_EQ(list.Size(), 5);
    EXPECT_EQ(list.m_slots[0].real, 1.0);
    for (int i = 1; i < 5; ++i) EXPECT_EQ(list.m_slots[i].Kind(), VALUE_REAL) << i;
    CDS_Grid short_grid(1, 1);
    ASSERT_TRUE(short_grid.ReadFromString(("5A020000" + I32Hex(3) + I32Hex(2)).c_str(), false));
    EXPECT_EQ(short_grid.m_width * short_grid.m_height, 6);
    // Beyond what the bytes back, only a bounded number of missing values is
    // believed: a count of a million in a 12-byte text is refused.
    EXPECT_FALSE(list.ReadFromString(("2E010000" + I32Hex(1000000)).c_str(), false));
    EXPECT_EQ(list.Size(), 5);
    ASSERT_TRUE(list.ReadFromString(("2E010000" + I32Hex(65536)).c_str(), false));
    EXPECT_EQ(list.Size(), 65536);
    EXPECT_FALSE(grid.ReadFromString(("5A020000" + I32Hex(1000) + I32Hex(1000)).c_str(), false));
    ASSERT_TRUE(list.ReadFromString(("2E010000" + I32Hex(5) + I32Hex(0) + "000000000000F03F").c_str(), false));
    // A refused text leaves the container as it was.
    EXPECT_FALSE(list.ReadFromString(deep.c_str(), false));
    EXPECT_EQ(list.Size(), 5);
    CDS_Stack stack;
    ASSERT_TRUE(stack.ReadFromString(("66000000" + I32Hex(1) + I32Hex(0)).c_str(), false));
    EXPECT_EQ(stack.Size(), 1);
    EXPECT_EQ(stack.Top()->real, 0.0);
}

TEST_F(DSTest, AnArrayHoldingItselfWritesAFiniteText) {
    Val array;
    array.v.arr = RefArray_Create(&array.v);
    array.v.kind = VALUE_ARRAY;
    array.v.flags = 0;
    array.v.arr->rowCount = 1;
    array.v.arr->rows = static_cast<RefArrayRow*>(MEMORY_ALLOC_CLEAR(sizeof(RefArrayRow)));
    array.v.arr->rows[0].length = 1;
    array.v.arr->rows[0].items = static_cast<TypedValue*>(MEMORY_ALLOC_CLEAR(sizeof(TypedValue)));
    DS_CopyValue(array.v.arr->rows[0].items[0], array.v);  // the array's one cell is the array

    CDS_List list;
    list.Add(array.v);
    const std::string text = Text(list);
    // A kind word, a row count and a row length; the array met again inside
    // itself is undefined there.
    EXPECT_EQ(text, "2E010000" + I32Hex(1) + I32Hex(VALUE_ARRAY) + I32Hex(1) + I32Hex(1) + I32Hex(VALUE_UNDEFINED));
    CDS_List back;
    EXPECT_TRUE(back.ReadFromString(text.c_str(), false));

    list.Clear();
    DS_ReleaseValue(array.v.arr->rows[0].items[0]);  // break the cycle
}

// Arrays nest in the containers' texts to any depth: a list, a map and a grid
// holding an array a million levels deep write it whole and read it back
// whole, each level in its place; an array held twice side by side (no cycle)
// is written twice.
TEST_F(DSTest, AnArrayAMillionLevelsDeepIsWrittenAndReadBackWhole) {
    constexpr int32_t kDepth = 1000000;
    TypedValue deep = DeepArray_Make(kDepth);
    const Val key("k");
    // Writes the container, reads the text into `back` and moves the value
    // read out of `slot` (so that it is given back level by level here).
    auto check = [&](const char* kind, auto& written, auto& back, auto slot) {
        const std::string text = Text(written);
        EXPECT_GE(text.size(), size_t(kDepth) * 2 * 24) << kind;  // each level: kind, rows, length and its real (kind and bytes)
        ASSERT_TRUE(back.ReadFromString(text.c_str(), false)) << kind;
        TypedValue read = *slot(back);
        TypedValue_Reset(*slot(back));
        bool numbered = false;
        EXPECT_EQ(DeepArray_Depth(read, &numbered), kDepth) << kind;
        EXPECT_TRUE(numbered) << kind;
        DeepArray_Free(read);
    };
    {
        CDS_List list, back;
        list.Add(deep);
        check("list", list, back, [](CDS_List& l) { return l.GetValue(0); });
    }
    {
        CDS_Map map, back;
        map.Add(key.v, deep);
        check("map", map, back, [&](CDS_Map& m) { return &m.Find(key.v)->value; });
    }
    {
        CDS_Grid grid(2, 1), back(1, 1);
        grid.SetCell(0, 0, deep);
        grid.SetCell(1, 0, deep);
        check("grid", grid, back, [](CDS_Grid& g) { return &g.Cell(1, 0); });
        TypedValue first = back.Cell(0, 0);
        TypedValue_Reset(back.Cell(0, 0));
        EXPECT_EQ(DeepArray_Depth(first), kDepth);
        DeepArray_Free(first);
    }
    DeepArray_Free(deep);
}

// Damaged texts: every reader either refuses or fills its container, and what
// it filled writes out again, without reading or writing outside any block.
TEST_F(DSTest, DamagedTextsNeverLeaveTheirBlocks) {
    Val array;
    array.v.arr = RefArray_Create(&array.v);
    array.v.kind = VALUE_ARRAY;
    array.v.flags = 0;
    array.v.arr->rowCount = 1;
    array.v.arr->rows = static_cast<RefArrayRow*>(MEMORY_ALLOC_CLEAR(sizeof(RefArrayRow)));
    array.v.arr->rows[0].length = 1;
    array.v.arr->rows[0].items = static_cast<TypedValue*>(MEMORY_ALLOC_CLEAR(sizeof(TypedValue)));
    const Val values[] = {Val(1.5), Val("ab"), I32(3), I64(4), Bool(true), Undef(), Val(array)};
    EveryKind all(values, 2, 4);
    auto& [list, stack, queue, pq, map, grid] = all;
    const std::string texts[] = {Text(list), Text(stack), Text(queue), Text(pq), Text(map), Text(grid)};

    uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    const char digits[] = "0123456789ABCDEFx:,";
    for (int round = 0; round < 80; ++round) {
        for (const std::string& original : texts) {
            std::string text = original;
            const int edits = 1 + int(next() % 4);
            for (int e = 0; e < edits; ++e) {
                const size_t at = next() % text.size();
                switch (next() % 3) {
                    case 0: text[at] = digits[next() % (sizeof digits - 1)]; break;
                    case 1: text.erase(at, 1 + next() % 8); break;
                    default: text = text.substr(0, at); break;
                }
                if (text.empty()) text = "0";
            }
            const bool legacy = next() % 4 == 0;
            CDS_List l;
            CDS_Stack s;
            CDS_Queue q;
            CDS_Priority p;
            CDS_Map m;
            CDS_Grid g(1, 1);
            if (l.ReadFromString(text.c_str(), legacy)) Text(l);
            if (s.ReadFromString(text.c_str(), legacy)) Text(s);
            if (q.ReadFromString(text.c_str(), legacy)) Text(q);
            if (p.ReadFromString(text.c_str(), legacy)) Text(p);
            if (m.ReadFromString(text.c_str(), legacy)) Text(m);
            if (g.ReadFromString(text.c_str(), legacy)) Text(g);
        }
    }
    // The undamaged texts still read back whole.
    CDS_Queue q;
    ASSERT_TRUE(q.ReadFromString(texts[2].c_str(), false));
    EXPECT_EQ(Text(q), texts[2]);
}

// Each count inside a value is weighed against the bytes left less what the
// arrays around it have announced and not yet read, so a text whose levels
// each announce a quarter of the bytes behind them is refused at its second
// level: read by each read built-in, a text of a mebibyte of digits holds at
// most a few times its size at once, and nothing is read.
TEST_F(DSTest, NestedCountsTogetherCostNoMoreThanTheTextHolds) {
    constexpr size_t kBytes = size_t(512) << 10;  // 1 MiB of digits
    struct Kind {
        const char* name;
        Builtin create, write, read;
        std::string prefix;  // header and fields, up to the nested value
        std::initializer_list<Val> createArgs;
    };
    const Kind kinds[] = {
        {"ds_list_read", F_ds_list_create, F_ds_list_write, F_ds_list_read, "2E010000" + I32Hex(1), {}},
        {"ds_stack_read", F_ds_stack_create, F_ds_stack_write, F_ds_stack_read, "66000000" + I32Hex(1), {}},
        {"ds_queue_read", F_ds_queue_create, F_ds_queue_write, F_ds_queue_read,
         "CA000000" + I32Hex(1) + I32Hex(0) + I32Hex(1), {}},
        {"ds_priority_read", F_ds_priority_create, F_ds_priority_write, F_ds_priority_read,
         "F6010000" + I32Hex(1), {}},
        {"ds_map_read", F_ds_map_create, F_ds_map_write, F_ds_map_read, "92010000" + I32Hex(1) + RealValue(1), {}},
        {"ds_grid_read", F_ds_grid_create, F_ds_grid_write, F_ds_grid_read, "5A020000" + I32Hex(1) + I32Hex(1),
         {Val(1), Val(1)}},
    };
    for (const Kind& k : kinds) {
        const Val text((k.prefix + NestedClaims(k.prefix.size() / 2, kBytes)).c_str());
        ASSERT_GE(text.Text().size(), 2 * kBytes - 24) << k.name;
        const Val index = Call(k.create, k.createArgs);
        const std::string before = Call(k.write, {index}).Text();
        ClearText();
        Memory_PeakReset();
        Call(k.read, {index, text});
        EXPECT_LT(Memory_PeakAbove(), int64_t(4 * text.Text().size())) << k.name << ": bytes held at the busiest";
        EXPECT_TRUE(Call(k.write, {index}).Text() == before) << k.name << ": the structure changed";
        EXPECT_NE(Errors().find(std::string(k.name) + ": the text is not a valid encoding"), std::string::npos)
            << k.name;
    }
}

// Damaged texts inside values: what a shorter text leaves out reads as 0, as
// for the containers' own counts; a count that the bytes left, less what the
// open arrays have announced, cannot back is refused, and so is a string
// longer than the text. A refused text leaves the list as it was.
TEST_F(DSTest, DamagedArraysInTextsAreAnsweredByTheirRule) {
    const std::string one = RealValue(1), two = RealValue(2), zero = RealValue(0);
    const std::string list = "2E010000" + I32Hex(1);
    const struct {
        const char* name;
        std::string text;
        bool reads;
        std::string written;  // the list's text after a read (when it reads)
    } cases[] = {
        {"arrays nested beside values read whole", list + ArrayValue({{ArrayValue({{one}, {}}), two}, {}}), true, ""},
        {"arrays in the older form", "2D010000" + I32Hex(1) + ArrayValue({{one, I32Hex(1) + I32Hex(1) + "61"}}), true,
         list + ArrayValue({{one, I32Hex(1) + I32Hex(1) + "61"}})},
        {"the list's count past the end: missing values are 0", "2E010000" + I32Hex(3) + ArrayValue({{one}}), true,
         "2E010000" + I32Hex(3) + ArrayValue({{one}}) + zero + zero},
        {"a row cut short: its missing value is 0", list + I32Hex(VALUE_ARRAY) + I32Hex(1) + I32Hex(2) + one, true,
         list + ArrayValue({{one, zero}})},
        {"an unsupported kind in a row is undefined", list + ArrayValue({{I32Hex(99)}}), true,
         list + ArrayValue({{I32Hex(VALUE_UNDEFINED)}})},
        {"more rows than the bytes hold", list + I32Hex(VALUE_ARRAY) + I32Hex(100) + I32Hex(0), false, ""},
        {"a row longer than the bytes hold", list + I32Hex(VALUE_ARRAY) + I32Hex(1) + I32Hex(50) + one, false, ""},
        {"a negative row count", list + I32Hex(VALUE_ARRAY) + I32Hex(-1), false, ""},
        {"a negative row length", list + I32Hex(VALUE_ARRAY) + I32Hex(1) + I32Hex(-2) + one, false, ""},
        {"a string in a row longer than the text", list + ArrayValue({{I32Hex(1) + I32Hex(1000) + "6162"}}), false, ""},
        {"levels that each announce a quarter of the bytes behind them", list + NestedClaims(8, 2000), false, ""},
        // Six values fit the 24 bytes left, but not beside the enclosing row's second value.
        {"a row announcing what its enclosing row still needs",
         list + I32Hex(VALUE_ARRAY) + I32Hex(1) + I32Hex(2) + I32Hex(VALUE_ARRAY) + I32Hex(1) + I32Hex(6) + one + one,
         false, ""},
        {"a wrong header", "2F010000" + I32Hex(0), false, ""},
    };
    for (const auto& c : cases) {
        CDS_List read;
        read.Add(Val(5).v);
        const std::string before = Text(read);
        ClearText();
        EXPECT_EQ(read.ReadFromString(c.text.c_str(), false), c.reads) << c.name;
        EXPECT_EQ(Text(read), c.reads ? (c.written.empty() ? c.text : c.written) : before) << c.name;
    }
    CDS_List unsupported;
    ClearText();
    ASSERT_TRUE(unsupported.ReadFromString((list + ArrayValue({{I32Hex(99)}})).c_str(), false));
    EXPECT_NE(DebugLog().find("Attempting to ReadValue for unsupported type 99\n"), std::string::npos);
}
