/*
 * Pins down who owns what behind a TypedValue. Strings and arrays sit in reference-counted records
 * that Assign shares, while a pointer is destroyed only through the value whose flag claims it. An
 * array record also stores the address of its owning value: writes through the owner or a sole
 * holder stay in place, and a write through another sharer first takes a private copy. The tests
 * read counts and owner fields straight after each step, so the order of assigns, writes and frees
 * matters. Failed indexing reports through the global ArrayIndexError, which the tests clear
 * before checking it.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/TypedValue.h"
#include "core/MemoryManager.h"
#include "ValueTestSupport.h"

namespace {

TEST(TypedValueString, CopiesShareTheHolderAndTheLastReleaseFreesIt) {
    TypedValue a = MakeString("hello");
    TypedValue b = TypedValue_Undefined();
    b.Assign(a);
    ASSERT_EQ(a.str, b.str);
    EXPECT_EQ(a.str->refCount, 2);
    EXPECT_EQ(a.str->length, 5);
    TypedValue_Free(a);
    EXPECT_EQ(b.str->refCount, 1);
    EXPECT_EQ(TextOf(b), "hello");
    TypedValue_Free(b);  // the sanitizer build checks the holder is freed exactly once
    EXPECT_EQ(b.Kind(), VALUE_UNDEFINED);
}

TEST(TypedValueString, SetStringReplacesAndReleaseKeepsKindAndFlags) {
    TypedValue v = MakeString("one");
    TypedValue keep = TypedValue_Undefined();
    keep.Assign(v);
    TypedValue_SetString(v, "two");
    EXPECT_EQ(TextOf(keep), "one");
    EXPECT_EQ(TextOf(v), "two");
    // An arbitrary non-zero value, there to show that the release leaves the flags alone.
    v.flags = 5;
    // Unlike TypedValue_Free, which ends in VALUE_UNDEFINED, this drops only the payload. The
    // value still claims to be a string while str is null, so code that reads a string's kind
    // cannot assume a holder behind it.
    TypedValue_Release(v);
    EXPECT_EQ(v.Kind(), VALUE_STRING);
    EXPECT_EQ(v.flags, 5u);
    EXPECT_EQ(v.str, nullptr);
    TypedValue_Free(keep);
}

TEST(TypedValueString, NoTextGivesAHolderWithoutText) {
    TypedValue v = TypedValue_Undefined();
    // Null text still counts as success and still allocates a holder, so "no text" (text null,
    // length 0) stays distinct from "no holder" (str null).
    EXPECT_TRUE(TypedValue_SetString(v, nullptr));
    ASSERT_NE(v.str, nullptr);
    EXPECT_EQ(v.str->text, nullptr);
    EXPECT_EQ(v.str->length, 0);
    TypedValue_Free(v);
}

TEST(TypedValueString, SetStringFromItsOwnTextAndSetRefStringOfItsOwnHolder) {
    TypedValue v = MakeString("self");
    // The argument points into the very text being replaced, so the new text has to be built
    // before the old holder is let go.
    TypedValue_SetString(v, v.str->text);
    EXPECT_EQ(TextOf(v), "self");
    // Passing the holder the value already has must leave the count at 1: releasing first would
    // free it, and adding without releasing would leak it.
    TypedValue_SetRefString(v, v.str);
    EXPECT_EQ(v.str->refCount, 1);
    EXPECT_EQ(TextOf(v), "self");
    TypedValue_Free(v);
}

TEST(TypedValueString, ConcatTreatsNoTextAsNone) {
    char* ab = String_Concat("ab", nullptr);
    ASSERT_NE(ab, nullptr);
    EXPECT_STREQ(ab, "ab");
    char* joined = String_Concat("ab", "cd");
    EXPECT_STREQ(joined, "abcd");
    // With neither side present there is no allocation, so this result needs no Free, unlike the
    // two above.
    EXPECT_EQ(String_Concat(nullptr, nullptr), nullptr);
    MemoryManager::Free(ab);
    MemoryManager::Free(joined);
}

// Counts its own destructions in an int owned by the test, so a missed or doubled delete shows up
// as a wrong number. That int must outlive the probe.
struct Probe : IOwnedObject {
    int* deaths;
    explicit Probe(int* d) : deaths(d) {}
    ~Probe() override { ++*deaths; }
};

TEST(TypedValuePointer, OwningPointerIsDestroyedOnceAndCopiesDoNotOwn) {
    int deaths = 0;
    TypedValue owner = TypedValue_FromPtr(new Probe(&deaths));
    // TypedValue_FromPtr alone does not take ownership; this flag makes TypedValue_Free destroy
    // the object. Assign must not pass the ownership on, or freeing both values would destroy the
    // probe twice.
    owner.flags = VALUE_FLAG_OWNS_POINTER;
    TypedValue copy = TypedValue_Undefined();
    copy.Assign(owner);
    EXPECT_EQ(copy.ptr, owner.ptr);
    TypedValue_Free(copy);
    EXPECT_EQ(deaths, 0);
    TypedValue_Free(owner);
    EXPECT_EQ(deaths, 1);

    // A probe on the stack: if the free of an unflagged value deleted it, memory that never came
    // from new would be released. Its own destructor runs at the end of the scope, after the last
    // check.
    Probe unowned(&deaths);
    TypedValue plain = TypedValue_FromPtr(&unowned);
    TypedValue_Free(plain);
    EXPECT_EQ(deaths, 1);
}

TEST(TypedValuePointer, PointersKeepAllSixtyFourBits) {
    // Never dereferenced; the address only has bits set above the low 32, so storing it in a
    // narrower field would change it.
    void* high = reinterpret_cast<void*>(uintptr_t{0x7fff12345678abcdu});
    TypedValue a = TypedValue_FromPtr(high);
    TypedValue b = TypedValue_Undefined();
    b.Assign(a);
    EXPECT_EQ(b.ptr, high);
}

// ---- Arrays ------------------------------------------------------------------

TEST(TypedValueArray, WriteThroughOwnerIsSeenBySharersWriteThroughSharerCopies) {
    TypedValue a;
    FillRealArray(a, {1, 2});
    // Ownership is tied to the address of the variable, not to its contents, so a bitwise copy of
    // a TypedValue would not be the owner.
    ASSERT_EQ(a.arr->owner, &a);
    TypedValue b = TypedValue_Undefined();
    b.Assign(a);
    ASSERT_EQ(a.arr, b.arr);
    EXPECT_EQ(a.arr->refCount, 2);

    TypedValue_SetIndexed(a, TypedValue_FromReal(10), 0);  // owner writes in place
    EXPECT_EQ(a.arr, b.arr);
    EXPECT_EQ(b.arr->rows[0].items[0].real, 10);

    TypedValue_SetIndexed(b, TypedValue_FromReal(20), 0);  // sharer takes a private copy
    ASSERT_NE(a.arr, b.arr);
    EXPECT_EQ(b.arr->owner, &b);
    EXPECT_EQ(a.arr->refCount, 1);
    EXPECT_EQ(b.arr->refCount, 1);
    EXPECT_EQ(a.arr->rows[0].items[0].real, 10);
    EXPECT_EQ(b.arr->rows[0].items[0].real, 20);
    EXPECT_EQ(b.arr->rows[0].items[1].real, 2);
    TypedValue_Free(a);
    TypedValue_Free(b);
}

TEST(TypedValueArray, ReleasingTheOwnerLeavesTheRecordWithoutOwnerAndTheNextWriterTakesIt) {
    TypedValue a;
    FillRealArray(a, {1});
    TypedValue b = TypedValue_Undefined();
    b.Assign(a);
    TypedValue_Free(a);
    EXPECT_EQ(b.arr->owner, nullptr);
    EXPECT_EQ(b.arr->refCount, 1);
    RefArray* record = b.arr;
    // With a count of 1 nobody else can see the change, so the missing owner does not force a copy
    // and the record address stays the same.
    TypedValue_SetIndexed(b, TypedValue_FromReal(3), 0);  // only holder: in place
    EXPECT_EQ(b.arr, record);
    TypedValue_Free(b);
}

TEST(TypedValueArray, IndexAcrossRowsGrowsExactly) {
    TypedValue v = TypedValue_Undefined();
    // A flat index splits into rows of 32000: 40000 is row 1, column 8000. That needs two rows,
    // and row 1 needs length 8001.
    TypedValue_SetIndexed(v, TypedValue_FromReal(7), 40000);
    ASSERT_EQ(v.Kind(), VALUE_ARRAY);
    RefArray* r = v.arr;
    ASSERT_EQ(r->rowCount, 2);
    // Rows that are skipped over exist but hold no items, so their items pointer must not be read
    // before checking the length.
    EXPECT_EQ(r->rows[0].length, 0);
    EXPECT_EQ(r->rows[0].items, nullptr);
    ASSERT_EQ(r->rows[1].length, 8001);
    // The gap in front of the written column is filled with real zeros rather than undefined
    // values.
    for (int i = 0; i < 8000; ++i) {
        ASSERT_EQ(r->rows[1].items[i].kind, VALUE_REAL);
        ASSERT_EQ(r->rows[1].items[i].real, 0.0);
    }
    EXPECT_EQ(r->rows[1].items[8000].real, 7);
    TypedValue_Free(v);
}

TEST(TypedValueArray, FailedReadsFillTheIndexError) {
    TypedValue v;
    FillRealArray(v, {1, 2, 3});
    struct Case { int32_t index; ArrayIndexErrorRecord expected; };
    // Expected fields are failed, row, column, rowCount and rowLength. Division truncates towards
    // zero, so -1 gives row 0, column -1, while -32000 gives row -1, column 0. A rowLength of -1
    // means that the row itself does not exist.
    const Case cases[] = {
        {5, {true, 0, 5, 1, 3}},
        {32000, {true, 1, 0, 1, -1}},
        {-1, {true, 0, -1, 1, 3}},
        {-32000, {true, -1, 0, 1, -1}},
    };
    for (const Case& c : cases) {
        // Cleared for each case so that a record left by the previous one cannot satisfy the
        // checks.
        ArrayIndexError = {false, 0, 0, 0, 0};
        TypedValue result = TypedValue_Undefined();
        result.flags = 9;
        EXPECT_FALSE(TypedValue_GetIndexed(result, v, c.index)) << c.index;
        EXPECT_EQ(result.kind, VALUE_REAL);
        EXPECT_EQ(result.real, 0.0);
        EXPECT_EQ(result.flags, 9u);  // untouched
        EXPECT_TRUE(ArrayIndexError.failed);
        EXPECT_EQ(ArrayIndexError.row, c.expected.row) << c.index;
        EXPECT_EQ(ArrayIndexError.column, c.expected.column) << c.index;
        EXPECT_EQ(ArrayIndexError.rowCount, c.expected.rowCount) << c.index;
        EXPECT_EQ(ArrayIndexError.rowLength, c.expected.rowLength) << c.index;
    }
    TypedValue element = TypedValue_Undefined();
    EXPECT_TRUE(TypedValue_GetIndexed(element, v, 2));
    EXPECT_EQ(element.real, 3);
    TypedValue_Free(v);
}

TEST(TypedValueArray, NegativeWriteGrowsOneEmptyRowAndStoresNothing) {
    TypedValue v = TypedValue_Undefined();
    v.kind = VALUE_ARRAY;
    v.arr = RefArray_Create(&v);
    ArrayIndexError = {false, 0, 0, 0, 0};
    // Index -1 maps to row 0, column -1. The row is valid, so it is created before the column is
    // rejected, which is why the error shows one row of length 0.
    TypedValue_SetArrayElement(v, TypedValue_FromReal(1), -1);
    EXPECT_EQ(v.arr->rowCount, 1);
    EXPECT_EQ(v.arr->rows[0].length, 0);
    EXPECT_TRUE(ArrayIndexError.failed);
    EXPECT_EQ(ArrayIndexError.row, 0);
    EXPECT_EQ(ArrayIndexError.column, -1);
    EXPECT_EQ(ArrayIndexError.rowCount, 1);
    EXPECT_EQ(ArrayIndexError.rowLength, 0);
    // A negative index yields no element, so callers have to test the pointer before writing
    // through it.
    EXPECT_EQ(TypedValue_ArrayElementForWrite(v, -5), nullptr);
    TypedValue_Free(v);
}

TEST(TypedValueArray, WholeValueReadAndNonArrayIndexing) {
    TypedValue v;
    FillRealArray(v, {4});
    TypedValue whole = TypedValue_Undefined();
    // ARRAY_INDEX_NO_INDEX asks for the value itself; the array is shared, not copied, hence the
    // count of 2.
    EXPECT_TRUE(TypedValue_GetIndexed(whole, v, ARRAY_INDEX_NO_INDEX));
    EXPECT_EQ(whole.arr, v.arr);
    EXPECT_EQ(v.arr->refCount, 2);
    TypedValue_Free(whole);
    TypedValue_Free(v);

    TypedValue real = TypedValue_FromReal(2);
    TypedValue out = TypedValue_Undefined();
    // Indexing a non-array raises a runtime error yet still returns true and hands back the plain
    // value, so the return value alone does not reveal the mistake.
    std::string report = CaptureRuntimeError([&] { EXPECT_TRUE(TypedValue_GetIndexed(out, real, 3)); });
    EXPECT_NE(report.find("trying to index a variable which is not an array"), std::string::npos);
    EXPECT_EQ(out.real, 2);
}

TEST(TypedValueArray, StoringAnElementOfTheSameArrayIntoItself) {
    TypedValue a = TypedValue_Undefined();
    TypedValue x = MakeString("x");
    TypedValue_SetIndexed(a, x, 0);
    TypedValue_Free(x);
    // Growing the row moves the items block: the stored value must survive.
    TypedValue_SetIndexed(a, a.arr->rows[0].items[0], 5000);
    EXPECT_EQ(TextOf(a.arr->rows[0].items[5000]), "x");
    EXPECT_EQ(a.arr->rows[0].items[0].str->refCount, 2);
    // a = a[0]: the array is freed while its element is copied out.
    a.Assign(a.arr->rows[0].items[0]);
    EXPECT_EQ(TextOf(a), "x");
    // Three references existed at the peak: slots 0 and 5000 plus the new copy in a. Freeing the
    // array drops two and leaves one.
    EXPECT_EQ(a.str->refCount, 1);
    TypedValue_Free(a);
}

TEST(TypedValueArray, CopyIsDeepForOneLevelAndNestedArraysAreShared) {
    TypedValue inner;
    FillRealArray(inner, {1});
    TypedValue outer = TypedValue_Undefined();
    TypedValue_SetIndexed(outer, inner, 0);
    EXPECT_EQ(inner.arr->refCount, 2);
    // The copy starts with one reference that belongs to the caller, and with a null owner. The
    // nested array gains a reference instead of being duplicated: inner, outer's slot and the
    // copy's slot make 3.
    RefArray* copy = RefArray_Copy(outer.arr, nullptr);
    EXPECT_EQ(copy->refCount, 1);
    EXPECT_EQ(copy->rows[0].items[0].arr, inner.arr);
    EXPECT_EQ(inner.arr->refCount, 3);
    // Wrapped by hand so that TypedValue_Free can give up the copy's single reference; the count
    // is not raised here.
    TypedValue holder = TypedValue_Undefined();
    holder.kind = VALUE_ARRAY;
    holder.arr = copy;
    TypedValue_Free(holder);
    EXPECT_EQ(inner.arr->refCount, 2);
    TypedValue_Free(outer);
    EXPECT_EQ(inner.arr->refCount, 1);
    TypedValue_Free(inner);
}

TEST(TypedValueArray, ElementForWriteMakesAnArrayAndSeparatesShared) {
    TypedValue v = TypedValue_FromReal(3);
    // Asking for a writable element turns the real into an array, and index 2 makes the row three
    // long. The pointer leads into the items block, which can move when the row grows, so use it
    // before any further write.
    TypedValue* e = TypedValue_ArrayElementForWrite(v, 2);
    ASSERT_NE(e, nullptr);
    e->Assign(TypedValue_FromReal(9));
    EXPECT_EQ(v.Kind(), VALUE_ARRAY);
    EXPECT_EQ(v.arr->rows[0].length, 3);

    TypedValue other = TypedValue_Undefined();
    other.Assign(v);  // v owns; other shares
    // The separation has to happen before the pointer is returned, because a later write through
    // it can no longer be intercepted and would reach v as well.
    TypedValue* mine = TypedValue_ArrayElementForWrite(other, 0);
    ASSERT_NE(mine, nullptr);
    EXPECT_NE(other.arr, v.arr);
    EXPECT_EQ(other.arr->owner, &other);
    TypedValue_Free(v);
    TypedValue_Free(other);
}

TEST(TypedValueArray, OwnerlessRecordsGainAnOwnerWhenReadOrStoredWhole) {
    TypedValue a;
    FillRealArray(a, {1});
    TypedValue b = TypedValue_Undefined();
    b.Assign(a);
    TypedValue_Free(a);
    ASSERT_EQ(b.arr->owner, nullptr);

    TypedValue slot;
    FillRealArray(slot, {9});
    TypedValue_SetIndexed(slot, b, ARRAY_INDEX_NO_INDEX);
    EXPECT_EQ(slot.arr, b.arr);
    EXPECT_EQ(b.arr->owner, &b);  // the stored value became owner before the copy
    EXPECT_EQ(b.arr->refCount, 2);

    TypedValue_Free(b);
    ASSERT_EQ(slot.arr->owner, nullptr);
    TypedValue element = TypedValue_Undefined();
    // Even a read can change the array record: an ownerless one is claimed by the value it is read
    // through.
    EXPECT_TRUE(TypedValue_GetIndexed(element, slot, 0));
    EXPECT_EQ(slot.arr->owner, &slot);
    TypedValue_Free(slot);
}

}  // namespace
