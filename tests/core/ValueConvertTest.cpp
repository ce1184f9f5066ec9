/*
 * Pins down how typed values turn into reals, integers, pointers, text and hash keys, and how two
 * pixel helpers change bytes in place. An array passes a number conversion on to its first
 * element, level by level, until a value that is no array is reached. Kinds that cannot be read
 * raise a runtime error, which the tests capture as text. The tests build their values by hand and
 * release the strings and arrays they make.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/MemoryManager.h"
#include "core/TypedValue_Convert.h"
#include "ValueTestSupport.h"

namespace {

std::string Text(const TypedValue& v) {
    TextBuffer buffer;
    TextBuffer_Init(buffer, 4);  // small, so the tests also grow it
    TypedValue_ToText(buffer, v);
    // The text is copied into a std::string first, because buffer.start must not be read once the
    // buffer is freed.
    std::string s = buffer.start;
    TextBuffer_Free(buffer);
    return s;
}

TEST(ValueConvert, StringsReadTheirLongestNumericPrefix) {
    struct Case { const char* text; double real; int32_t i32; int64_t i64; };
    // The integer columns stop at the first character that is no digit, so they know no exponent:
    // "-3.5e2x" is -350 as a real but -3 as an integer, and "1e400" is infinity but 1. Too many
    // digits give the nearest limit: "99999999999" becomes INT32_MAX yet fits an int64. "0x10"
    // reads only its leading 0.
    const Case cases[] = {
        {" 12.5abc", 12.5, 12, 12},
        {"abc", 0, 0, 0},
        {"42", 42, 42, 42},
        {"0x10", 0, 0, 0},
        {"-3.5e2x", -350, -3, -3},
        {"\t+7", 7, 7, 7},
        {"1e", 1, 1, 1},
        {".5", 0.5, 0, 0},
        {"5.", 5, 5, 5},
        {"-", 0, 0, 0},
        {"99999999999", 99999999999.0, INT32_MAX, 99999999999},
        {"-99999999999999999999", -1e20, INT32_MIN, INT64_MIN},
        {"1e400", std::numeric_limits<double>::infinity(), 1, 1},
        {"1e-400", 0, 1, 1},
    };
    for (const Case& c : cases) {
        TypedValue v = MakeString(c.text);
        EXPECT_EQ(TypedValue_ToReal(v), c.real) << c.text;
        EXPECT_EQ(TypedValue_ToInt32(v), c.i32) << c.text;
        EXPECT_EQ(TypedValue_ToInt64(v), c.i64) << c.text;
        TypedValue_Free(v);
    }
    TypedValue noHolder = TypedValue_Undefined();
    noHolder.kind = VALUE_STRING;
    EXPECT_EQ(TypedValue_ToReal(noHolder), 0);
    TypedValue ff = MakeString("ff");
    // The pointer conversion reads the string as hexadecimal, unlike the number conversions above:
    // "ff" is 15 * 16 + 15 = 255.
    EXPECT_EQ(TypedValue_ToPtr(ff), reinterpret_cast<void*>(255));
    TypedValue_Free(ff);
}

TEST(ValueConvert, RealsTruncateAndOutOfRangeGivesTheSmallest) {
    EXPECT_EQ(TypedValue_ToInt32(TypedValue_FromReal(-3.9)), -3);
    // A real outside the range gives the smallest integer whatever its sign, and so does NaN. This
    // differs from strings, where a value that is too large gives the largest integer.
    EXPECT_EQ(TypedValue_ToInt32(TypedValue_FromReal(3e9)), INT32_MIN);
    EXPECT_EQ(TypedValue_ToInt32(TypedValue_FromReal(NAN)), INT32_MIN);
    EXPECT_EQ(TypedValue_ToInt64(TypedValue_FromReal(1e19)), INT64_MIN);
    EXPECT_EQ(TypedValue_ToInt64(TypedValue_FromReal(-1e18)), -1000000000000000000);
    // Narrowing an int64 keeps the low 32 bits, so 0x100000005 gives 5 and not the smallest
    // integer.
    EXPECT_EQ(TypedValue_ToInt32(TypedValue_FromInt64(0x100000005)), 5);
    EXPECT_EQ(TypedValue_ToInt64(TypedValue_FromInt32(-2)), -2);
    EXPECT_EQ(TypedValue_ToReal(TypedValue_Undefined()), 0);
    // The address needs more than 32 bits, so a conversion passing through an int32 would lose its
    // upper part.
    void* high = reinterpret_cast<void*>(uintptr_t{0x7fff00001234});
    EXPECT_EQ(TypedValue_ToPtr(TypedValue_FromPtr(high)), high);
    EXPECT_EQ(TypedValue_ToInt64(TypedValue_FromPtr(high)), 0x7fff00001234);
}

TEST(ValueConvert, ArraysGiveTheirFirstElement) {
    // An empty array reads as 0 and stays empty: a read makes no element.
    TypedValue empty = TypedValue_Undefined();
    empty.kind = VALUE_ARRAY;
    empty.arr = RefArray_Create(&empty);
    EXPECT_EQ(TypedValue_ToReal(empty), 0);
    EXPECT_EQ(TypedValue_ToInt64(empty), 0);
    EXPECT_EQ(empty.arr->rowCount, 0);

    TypedValue outer = TypedValue_Undefined();
    TypedValue inner;
    FillRealArray(inner, {6.5});
    TypedValue_SetIndexed(outer, inner, 0);
    // The read goes down two levels, outer[0] to inner and inner[0] to 6.5, and only the number
    // found there is truncated to 6.
    EXPECT_EQ(TypedValue_ToReal(outer), 6.5);
    EXPECT_EQ(TypedValue_ToInt32(outer), 6);
    TypedValue_Free(inner);
    TypedValue_Free(outer);
    TypedValue_Free(empty);
}

// real(v) of an array whose element 0 is an array, every level also held by the
// game: a read copies nothing and changes none of the game's arrays.
TEST(ValueConvert, ReadingSharedNestedArraysCopiesNothing) {
    TypedValue bottom, middle = TypedValue_Undefined(), top = TypedValue_Undefined();
    FillRealArray(bottom, {4.5, 1});
    TypedValue_SetIndexed(middle, bottom, 0);  // middle = [bottom], bottom still the game's
    TypedValue_SetIndexed(top, middle, 0);     // top = [middle]
    TypedValue alias = TypedValue_Undefined();
    alias.Assign(top);  // a second holder of top, owning nothing
    // Record addresses and holder counts are noted before the reads, so a read that copies an
    // array, or takes a hold and does not give it back, shows up in the comparisons below.
    RefArray* const records[] = {top.arr, middle.arr, bottom.arr};
    const int32_t counts[] = {top.arr->refCount, middle.arr->refCount, bottom.arr->refCount};
    for (const TypedValue* read : {&alias, &top, &middle}) {
        EXPECT_EQ(TypedValue_ToReal(*read), 4.5);
        EXPECT_EQ(TypedValue_ToInt32(*read), 4);
        EXPECT_EQ(TypedValue_ToInt64(*read), 4);
    }
    EXPECT_EQ(alias.arr, records[0]);
    EXPECT_EQ(top.arr->rows[0].items[0].arr, records[1]);
    EXPECT_EQ(middle.arr->rows[0].items[0].arr, records[2]);
    EXPECT_EQ(top.arr->refCount, counts[0]);
    EXPECT_EQ(middle.arr->refCount, counts[1]);
    EXPECT_EQ(bottom.arr->refCount, counts[2]);
    EXPECT_EQ(bottom.arr->rows[0].length, 2);
    for (TypedValue* v : {&alias, &top, &middle, &bottom}) TypedValue_Free(*v);
}

// Arrays held by reference can hold themselves, directly or through another: element 0 followed down
// never reaches a value that is no array. Such an array reads as no number (0), and reading it ends.
TEST(ValueConvert, ArraysWhoseFirstElementsLeadBackToThemselvesGiveZero) {
    TypedValue a, b;
    FillRealArray(a, {1.0});
    FillRealArray(b, {2.0});
    // The element is written directly, so the new hold on the record has to be counted by hand.
    auto hold = [](TypedValue& in, const TypedValue& what) {
        in.arr->rows[0].items[0] = what;
        ++what.arr->refCount;
    };
    // Undoes hold. The count goes down first, while the element still leads to the record; after
    // the overwrite that way is gone. Without this step the records of a loop would keep each
    // other's counts above zero when a and b are freed.
    auto letGo = [](TypedValue& in) {
        --in.arr->rows[0].items[0].arr->refCount;
        in.arr->rows[0].items[0] = TypedValue_FromReal(0);
    };
    hold(a, a);  // a[0] = a
    EXPECT_EQ(TypedValue_ToReal(a), 0);
    EXPECT_EQ(TypedValue_ToInt32(a), 0);
    EXPECT_EQ(TypedValue_ToInt64(a), 0);
    letGo(a);
    hold(a, b);  // a[0] = b, b[0] = a
    hold(b, a);
    EXPECT_EQ(TypedValue_ToReal(a), 0);
    EXPECT_EQ(TypedValue_ToInt32(b), 0);
    letGo(b);
    letGo(a);
    TypedValue_Free(a);
    TypedValue_Free(b);
}

TEST(ValueConvert, UnsetAndUnreadableKindsRaiseErrors) {
    TypedValue unset = TypedValue_Undefined();
    unset.kind = VALUE_UNSET;
    TypedValue object = TypedValue_Undefined();
    object.kind = VALUE_OBJECT;
    // Starts at 1 so that the 0 checked below must come from the conversion, which still returns
    // after raising the error.
    double real = 1;
    EXPECT_NE(CaptureRuntimeError([&] { real = TypedValue_ToReal(unset); }).find("REAL argument is unset"),
              std::string::npos);
    EXPECT_EQ(real, 0);
    // The number in the message is the kind of the value: 6 for this object, 3 for the pointer
    // below.
    EXPECT_NE(CaptureRuntimeError([&] { TypedValue_ToInt32(object); }).find("I32 argument incorrect type 6"),
              std::string::npos);
    EXPECT_NE(CaptureRuntimeError([&] { TypedValue_ToReal(TypedValue_FromPtr(nullptr)); })
                  .find("REAL argument incorrect type 3"),
              std::string::npos);
    EXPECT_NE(CaptureRuntimeError([&] { TypedValue_ToPtr(unset); }).find("PTR argument is unset"), std::string::npos);
    EXPECT_NE(CaptureRuntimeError([&] { Text(unset); }).find("STRING argument is unset"), std::string::npos);
}

TEST(ValueText, KindsPrintAsTheRunnerPrintsThem) {
    struct Case { TypedValue value; const char* text; };
    TypedValue object = TypedValue_Undefined();
    object.kind = VALUE_OBJECT;
    const Case cases[] = {
        {TypedValue_FromReal(10), "10"},
        {TypedValue_FromReal(10.5), "10.50"},
        {TypedValue_FromReal(-0.0), "0"},
        {TypedValue_FromReal(2.345), "2.35"},
        {TypedValue_FromReal(NAN), "NaN"},
        {TypedValue_FromInt64(-5), "-5"},
        {TypedValue_FromInt32(-7), "-7"},
        {TypedValue_Undefined(), "undefined"},
        {TypedValue_FromBool(true), "1"},
        {TypedValue_FromReal(2.0), "2"},
        {object, "null"},
    };
    for (const Case& c : cases) EXPECT_EQ(Text(c.value), c.text);
    // A bool keeps its number in the real payload, so it can hold 2.0; its text is still "1" and
    // not "2".
    TypedValue two = TypedValue_FromBool(false);
    two.real = 2.0;
    EXPECT_EQ(Text(two), "1");
    EXPECT_EQ(Text(TypedValue_FromReal(1e300)).substr(0, 4), "1000");  // outside int64: "%.2f"
}

TEST(ValueText, ArraysPrintRowsAndSelfReferencesOnce) {
    TypedValue a;
    FillRealArray(a, {1, 2});
    EXPECT_EQ(Text(a), "{ { 1,2 },  }");
    TypedValue empty = TypedValue_Undefined();
    empty.kind = VALUE_ARRAY;
    // An array kind that was given no record prints like an array without rows.
    EXPECT_EQ(Text(empty), "{  }");

    TypedValue_SetIndexed(a, a, 2);  // a[2] = a: the array holds itself
    EXPECT_EQ(Text(a), "{ { 1,2,{  } },  }");
    EXPECT_EQ(Text(a), "{ { 1,2,{  } },  }");  // a second conversion prints it again
    // Break the cycle so the record can be freed.
    TypedValue_SetIndexed(a, TypedValue_FromReal(0), 2);
    TypedValue_Free(a);
}

TEST(ValueText, BuilderCollectsSeveralValues) {
    // The builder starts with no storage at all, and the appends have to grow it to 2 + 4 + 50 =
    // 56 characters.
    TextBuilder builder{nullptr, 0, 0};
    TypedValue s = MakeString("x=");
    TextBuffer_AppendValue(builder, s);
    TextBuffer_AppendValue(builder, TypedValue_FromReal(3.25));
    for (int i = 0; i < 50; ++i) TextBuffer_AppendValue(builder, TypedValue_FromInt32(i % 10));
    std::string expected = "x=3.25";
    for (int i = 0; i < 50; ++i) expected += static_cast<char>('0' + i % 10);
    EXPECT_EQ(builder.text, expected);
    EXPECT_EQ(builder.length, static_cast<int32_t>(expected.size()));
    TextBuilder_Free(builder);
    TypedValue_Free(s);
}

TEST(ValueHash, KeysHashByValueOrIdentity) {
    // The fraction is dropped, so 3.2 and 3.9 share the hash 3: equal hashes do not mean equal
    // keys.
    EXPECT_EQ(TypedValue_Hash(TypedValue_FromReal(3.2)), 3);
    EXPECT_EQ(TypedValue_Hash(TypedValue_FromReal(3.9)), 3);
    TypedValue a1 = MakeString("abc");
    TypedValue a2 = MakeString("abc");
    TypedValue b = MakeString("abd");
    EXPECT_EQ(TypedValue_Hash(a1), TypedValue_Hash(a2));
    EXPECT_NE(TypedValue_Hash(a1), TypedValue_Hash(b));
    TypedValue x, y;
    FillRealArray(x, {1});
    FillRealArray(y, {1});
    // Strings with the same bytes hash alike, but arrays hash by which record they are, so equal
    // contents in two records give different hashes.
    EXPECT_NE(TypedValue_Hash(x), TypedValue_Hash(y));
    // Index 100000 forces the row to grow, and a hash that followed the storage of the items could
    // change with it.
    const int32_t before = TypedValue_Hash(x);
    TypedValue_SetIndexed(x, TypedValue_FromReal(2), 100000);  // growth keeps the identity
    EXPECT_EQ(TypedValue_Hash(x), before);
    EXPECT_EQ(TypedValue_Hash(TypedValue_FromInt64(0x100000007)), 7);
    for (TypedValue* v : {&a1, &a2, &b, &x, &y}) TypedValue_Free(*v);
}

TEST(Pixels, SwapAndOpaque) {
    uint8_t pixels[] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Each pixel takes four bytes, of which the first and third trade places and the fourth stays.
    // The result points just past the last pixel: 2 * 1 * 4 = 8 bytes on.
    EXPECT_EQ(Pixels_SwapRedBlue(pixels, 2, 1), pixels + 8);
    const uint8_t swapped[] = {3, 2, 1, 4, 7, 6, 5, 8};
    EXPECT_EQ(0, memcmp(pixels, swapped, 8));
    EXPECT_EQ(Pixels_SetOpaque(pixels, 1, 2), pixels + 8);
    EXPECT_EQ(pixels[3], 255);
    EXPECT_EQ(pixels[7], 255);
}

}  // namespace
