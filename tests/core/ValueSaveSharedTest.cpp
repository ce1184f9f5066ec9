// The saved form of values whose arrays are held in more than one place: written in full where
// each is held (the form has no "the same array again"), in time that follows what the value
// holds, and refused whole, with nothing written, when it passes what the buffer can take.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/MemoryManager.h"
#include "core/TypedValue.h"
#include "data/Buffer_Standard.h"
#include "data/File_Area.h"
#include "data/TypedValue_Save.h"
#include "support/SharedLevels.h"

namespace {

// The same shape with no array held twice: 2^levels - 1 records of their own.
TypedValue UnsharedLevels(int32_t levels) {
    if (levels == 0) return TypedValue_FromReal(0);
    TypedValue node = TypedValue_Undefined();
    for (int32_t i = 0; i < 2; ++i) {
        TypedValue below = UnsharedLevels(levels - 1);
        TypedValue_SetIndexed(node, below, i);
        TypedValue_Free(below);
    }
    return node;
}

std::vector<uint8_t> SavedBytes(const TypedValue& value, IBuffer& buffer) {
    TypedValue_Save(value, &buffer);
    return std::vector<uint8_t>(buffer.data, buffer.data + buffer.cursor);
}

// One-row records built by hand, holding one another as the test says (loops included), and
// given back without the release walking the loops.
class Records {
public:
    RefArray* Make(int32_t items) {
        RefArray* record = RefArray_Create(nullptr);
        record->rows = static_cast<RefArrayRow*>(MEMORY_ALLOC_CLEAR(sizeof(RefArrayRow)));
        record->rowCount = 1;
        record->rows[0].items = static_cast<TypedValue*>(MEMORY_ALLOC_CLEAR(sizeof(TypedValue) * size_t(items)));
        record->rows[0].length = items;
        made_.push_back(record);
        return record;
    }
    static void Hold(RefArray* holder, int32_t item, RefArray* held) {
        TypedValue& slot = holder->rows[0].items[item];
        slot.kind = VALUE_ARRAY;
        slot.flags = 0;
        slot.arr = held;
        ++held->refCount;
    }
    static TypedValue Value(RefArray* record) {
        TypedValue value = TypedValue_Undefined();
        value.kind = VALUE_ARRAY;
        value.arr = record;
        return value;
    }
    ~Records() {
        for (RefArray* record : made_)
            for (int32_t i = 0; i < record->rows[0].length; ++i) record->rows[0].items[i] = TypedValue_FromReal(0);
        for (RefArray* record : made_) {
            record->refCount = 1;
            TypedValue value = Value(record);
            TypedValue_Free(value);
        }
    }

private:
    std::vector<RefArray*> made_;
};

// Levels below an array whose item `item` leads down, each level one row of `width` items.
int32_t LevelsThrough(const TypedValue& top, int32_t item, int32_t width) {
    int32_t levels = 0;
    for (const TypedValue* at = &top; at->Kind() == VALUE_ARRAY && at->arr && at->arr->rowCount == 1;) {
        if (at->arr->rows[0].length != width) return -1;
        ++levels;
        at = &at->arr->rows[0].items[item];
    }
    return levels;
}

// Each level's form is written once and copied where it is held again: the bytes are those of
// the same shape with nothing shared, and a buffer that wraps (written value by value, no
// copies) holds the same bytes.
TEST(ValueSaveShared, SharedLevelsSaveTheBytesOfTheUnsharedShape) {
    constexpr int32_t kLevels = 12;
    TypedValue shared = SharedLevels(kLevels), unshared = UnsharedLevels(kLevels);
    Buffer_Standard fromShared(1, BUFFER_GROW, 1), fromUnshared(1, BUFFER_GROW, 1);
    Buffer_Standard wrapping(1 << 20, BUFFER_WRAP, 1);
    const std::vector<uint8_t> bytes = SavedBytes(shared, fromShared);
    // 2^k - 1 arrays (kind, row count, a row length, two items) and 2^k reals (kind, f64).
    EXPECT_EQ(bytes.size(), size_t((1 << kLevels) - 1) * 12 + size_t(1 << kLevels) * 12);
    EXPECT_EQ(bytes, SavedBytes(unshared, fromUnshared));
    EXPECT_EQ(bytes, SavedBytes(shared, wrapping));
    EXPECT_FALSE(fromShared.writeRefused);
    TypedValue_Free(shared);
    TypedValue_Free(unshared);
}

// 999 shared levels stand for 2^999 arrays: the value is refused whole at once, nothing of it
// written, in every kind of buffer; the next value is written as usual.
TEST(ValueSaveShared, AValueTooLargeForTheBufferIsRefusedWholeAtOnce) {
    TypedValue shared = SharedLevels(999);
    for (const int32_t type : {BUFFER_GROW, BUFFER_FIXED, BUFFER_WRAP}) {
        Buffer_Standard buffer(4096, type, 1);
        buffer.cursor = 4;
        TypedValue_Save(shared, &buffer);
        EXPECT_TRUE(buffer.writeRefused) << type;
        EXPECT_EQ(buffer.cursor, 4) << type;
        TypedValue_Save(TypedValue_FromReal(5), &buffer);
        EXPECT_EQ(buffer.cursor, 16) << type;
    }
    // A fixed buffer a byte too short for a small shared value takes none of it.
    TypedValue small = SharedLevels(3);
    Buffer_Standard sized(1, BUFFER_GROW, 1);
    const size_t whole = SavedBytes(small, sized).size();
    Buffer_Standard tooShort(int32_t(whole) - 1, BUFFER_FIXED, 1);
    TypedValue_Save(small, &tooShort);
    EXPECT_TRUE(tooShort.writeRefused);
    EXPECT_EQ(tooShort.cursor, 0);
    TypedValue_Free(small);
    TypedValue_Free(shared);
}

// Loops and sharing together: x[i] = [x[i+1], x[i+1], x[0]] for 999 records, so every record
// reaches every other. The records that hold one another are written once per walk of them
// (met again there, on the path or beside it, an empty array): the form is 999 levels deep
// through item 0, and the second and third items are empty arrays.
TEST(ValueSaveShared, ArraysThatHoldOneAnotherAndShareAreWrittenOncePerWalk) {
    constexpr int32_t kCount = 999;
    Records records;
    std::vector<RefArray*> x;
    for (int32_t i = 0; i < kCount; ++i) x.push_back(records.Make(3));
    for (int32_t i = 0; i < kCount; ++i) {
        RefArray* next = i + 1 < kCount ? x[size_t(i) + 1] : x[0];
        Records::Hold(x[size_t(i)], 0, next);
        Records::Hold(x[size_t(i)], 1, next);
        Records::Hold(x[size_t(i)], 2, x[0]);
    }
    Buffer_Standard buffer(1, BUFFER_GROW, 1);
    const TypedValue top = Records::Value(x[0]);
    TypedValue_Save(top, &buffer);
    ASSERT_FALSE(buffer.writeRefused);
    // Per record: kind, one row of three; its second and third items are empty arrays (kind, no rows).
    EXPECT_EQ(buffer.cursor, kCount * (12 + 2 * 8) + 8);  // the innermost's first item: x[0] again, empty

    buffer.cursor = 0;
    TypedValue loaded;
    loaded.flags = 0;
    ASSERT_TRUE(TypedValue_Load(loaded, &buffer));
    EXPECT_EQ(LevelsThrough(loaded, 0, 3), kCount);
    for (const TypedValue* at = &loaded; at->arr->rowCount == 1; at = &at->arr->rows[0].items[0])
        for (int32_t item : {1, 2}) ASSERT_EQ(at->arr->rows[0].items[item].arr->rowCount, 0);
    TypedValue_Free(loaded);
}

}  // namespace
