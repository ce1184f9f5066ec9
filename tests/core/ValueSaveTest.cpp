/*
 * Pins down the byte form in which typed values are saved, and that loading restores them or
 * refuses bad data. Saving appends at the buffer's cursor and loading reads from it, so each test
 * sets the cursor back to 0 between the two. An array is written as its kind, its row count and,
 * for each row, a length followed by the items in the same form. A load that fails returns false
 * and leaves the value undefined.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/TypedValue_Convert.h"
#include "data/Buffer_Standard.h"
#include "ValueTestSupport.h"
#include "data/TypedValue_Save.h"
#include "support/DeepValue.h"

namespace {

// The cursor marks the end of what was written, so this has to be called before the cursor is set
// back for loading.
std::vector<uint8_t> Bytes(const IBuffer& b) { return std::vector<uint8_t>(b.data, b.data + b.cursor); }

template <typename T>
void Put(std::vector<uint8_t>& out, T v) {
    uint8_t bytes[sizeof v];
    // Copies the bytes as they lie in memory, so the expected data has the byte order of the
    // machine running the test.
    std::memcpy(bytes, &v, sizeof v);
    out.insert(out.end(), bytes, bytes + sizeof v);
}

TEST(ValueSave, ArrayFormatAndRoundTrip) {
    TypedValue a = TypedValue_Undefined();
    TypedValue text = MakeString("a");
    TypedValue_SetIndexed(a, TypedValue_FromReal(1), 0);
    TypedValue_SetIndexed(a, text, 1);
    // The array keeps its own hold on the text, so the local one can go before the save.
    TypedValue_Free(text);

    Buffer_Standard buffer(1, BUFFER_GROW, 1);
    TypedValue_Save(a, &buffer);
    // The form of [1, "a"]: kind 2 for an array, one row, two items; then kind 0 with its f64, and
    // kind 1 with its characters and a closing 0. That makes 12 + 12 + 6 = 30 bytes.
    std::vector<uint8_t> expected;
    Put<int32_t>(expected, 2);
    Put<int32_t>(expected, 1);
    Put<int32_t>(expected, 2);
    Put<int32_t>(expected, 0);
    Put<double>(expected, 1.0);
    Put<int32_t>(expected, 1);
    expected.push_back('a');
    expected.push_back(0);
    EXPECT_EQ(Bytes(buffer), expected);

    buffer.cursor = 0;
    TypedValue loaded;
    loaded.flags = 0;
    ASSERT_TRUE(TypedValue_Load(loaded, &buffer));
    ASSERT_EQ(loaded.Kind(), VALUE_ARRAY);
    EXPECT_EQ(loaded.arr->owner, &loaded);
    ASSERT_EQ(loaded.arr->rowCount, 1);
    ASSERT_EQ(loaded.arr->rows[0].length, 2);
    EXPECT_EQ(loaded.arr->rows[0].items[0].real, 1.0);
    EXPECT_EQ(TextOf(loaded.arr->rows[0].items[1]), "a");
    TypedValue_Free(loaded);
    TypedValue_Free(a);
}

TEST(ValueSave, ScalarsAndStringsWithoutText) {
    Buffer_Standard buffer(1, BUFFER_GROW, 1);
    TypedValue noText = TypedValue_Undefined();
    noText.kind = VALUE_STRING;
    const TypedValue values[] = {TypedValue_FromReal(-2.5), TypedValue_Undefined(), noText, TypedValue_FromInt32(9)};
    for (const TypedValue& v : values) TypedValue_Save(v, &buffer);
    buffer.cursor = 0;
    TypedValue r;
    r.flags = 0;
    ASSERT_TRUE(TypedValue_Load(r, &buffer));
    EXPECT_EQ(r.Kind(), VALUE_REAL);
    EXPECT_EQ(r.real, -2.5);
    ASSERT_TRUE(TypedValue_Load(r, &buffer));
    EXPECT_EQ(r.Kind(), VALUE_UNDEFINED);
    ASSERT_TRUE(TypedValue_Load(r, &buffer));
    EXPECT_EQ(r.Kind(), VALUE_STRING);
    EXPECT_EQ(TypedValue_GetText(r), nullptr);  // not the marker character 4
    TypedValue_Free(r);
    // Only the kind of the int32 9 was written, so it comes back as an int32 with the value 0.
    ASSERT_TRUE(TypedValue_Load(r, &buffer));
    EXPECT_EQ(r.Kind(), VALUE_INT32);  // no payload is saved for other kinds
    EXPECT_EQ(r.i64, 0);
}

TEST(ValueSave, ArrayHoldingItselfSavesTheInnerOccurrenceEmpty) {
    TypedValue a;
    FillRealArray(a, {3});
    TypedValue_SetIndexed(a, a, 1);
    Buffer_Standard buffer(1, BUFFER_GROW, 1);
    TypedValue_Save(a, &buffer);
    // The loop is broken before the free, as the array would otherwise go on holding itself. The
    // saved bytes are already in the buffer and do not change.
    TypedValue_SetIndexed(a, TypedValue_FromReal(0), 1);
    TypedValue_Free(a);

    buffer.cursor = 0;
    TypedValue r;
    r.flags = 0;
    ASSERT_TRUE(TypedValue_Load(r, &buffer));
    ASSERT_EQ(r.arr->rows[0].length, 2);
    const TypedValue& inner = r.arr->rows[0].items[1];
    ASSERT_EQ(inner.Kind(), VALUE_ARRAY);
    // The inner occurrence was written with no rows, so the loaded array is finite and a plain
    // free releases it.
    EXPECT_EQ(inner.arr->rowCount, 0);
    TypedValue_Free(r);
}

// A value nests in a save to any depth: an array a million levels deep (as a
// game builds node = [level, node]) is saved and loaded back whole, each level
// in its place, beside the values saved after it.
TEST(ValueSave, AnArrayAMillionLevelsDeepIsSavedAndLoadedWhole) {
    constexpr int32_t kDepth = 1000000;
    TypedValue deep = DeepArray_Make(kDepth);
    Buffer_Standard buffer(1, BUFFER_GROW, 1);
    TypedValue_Save(deep, &buffer);
    TypedValue_Save(TypedValue_FromReal(7), &buffer);
    DeepArray_Free(deep);

    buffer.cursor = 0;
    TypedValue loaded;
    loaded.flags = 0;
    ASSERT_TRUE(TypedValue_Load(loaded, &buffer));
    // Starts false, so only DeepArray_Depth can make the check below pass.
    bool numbered = false;
    EXPECT_EQ(DeepArray_Depth(loaded, &numbered), kDepth);
    EXPECT_TRUE(numbered);
    DeepArray_Free(loaded);
    TypedValue after;
    after.flags = 0;
    // Reading 7 here shows that the deep load stopped exactly at the end of its own bytes.
    ASSERT_TRUE(TypedValue_Load(after, &buffer));
    EXPECT_EQ(after.real, 7.0);
}

TEST(ValueSave, MalformedBuffersAreRefused) {
    std::vector<std::vector<uint8_t>> cases;
    std::vector<uint8_t> c;
    Put<int32_t>(c, 2);
    Put<int32_t>(c, 1000000);  // row count far beyond the data
    cases.push_back(c);
    c.clear();
    Put<int32_t>(c, 2);
    Put<int32_t>(c, -1);
    cases.push_back(c);
    c.clear();
    Put<int32_t>(c, 2);
    Put<int32_t>(c, 1);
    Put<int32_t>(c, 3);  // three elements, only one present
    Put<int32_t>(c, 0);
    Put<double>(c, 1.0);
    cases.push_back(c);
    c.clear();
    Put<int32_t>(c, 0);  // a real without its f64
    cases.push_back(c);
    c.clear();
    // Each level takes 12 bytes and promises one item, so after 24000 bytes the innermost item has
    // nothing left to read.
    for (int i = 0; i < 2000; ++i) {  // arrays nested deeper than the bytes hold
        Put<int32_t>(c, 2);
        Put<int32_t>(c, 1);
        Put<int32_t>(c, 1);
    }
    cases.push_back(c);
    for (const auto& bytes : cases) {
        // The buffer is fixed and exactly as long as the data, so a read past the data is also a
        // read past the buffer. The memcpy does not move the cursor, and the load starts at the
        // first byte.
        Buffer_Standard buffer(static_cast<int32_t>(bytes.size()), BUFFER_FIXED, 1);
        std::memcpy(buffer.data, bytes.data(), bytes.size());
        TypedValue r;
        r.flags = 0;
        EXPECT_FALSE(TypedValue_Load(r, &buffer));
        // This also holds for the case where one of three items was read before the data ran out:
        // no partial array is handed back.
        EXPECT_EQ(r.Kind(), VALUE_UNDEFINED);
    }
}

TEST(ValueSave, WriteInt64JoinsTheHalves) {
    Buffer_Standard buffer(1, BUFFER_GROW, 1);
    // The low half comes first and the high half second; together they are stored as one 8-byte
    // integer.
    EXPECT_EQ(buffer.WriteInt64(0x89abcdefu, 0x01234567u), 0);
    ASSERT_EQ(buffer.cursor, 8);
    int64_t stored;
    std::memcpy(&stored, buffer.data, 8);
    EXPECT_EQ(stored, 0x0123456789abcdef);
}

}  // namespace
