// Array records that hold themselves, directly or through others, given up
// while a game's values are: each record a release leaves counted is kept
// aside, and at the end those only records being freed hold are freed (each
// once, whatever the depth of what they hold); those still held from outside
// stay whole.
#include <gtest/gtest.h>

#include "core/MemoryManager.h"
#include "core/RefArray_Cycles.h"
#include "core/TypedValue.h"
#include "core/TypedValue_Convert.h"

namespace {

// array = [first, second], made in place: the value owns its record, so a write through it (a
// record made to hold itself) is made in the record, not in a copy.
void Pair(TypedValue& array, const TypedValue& first, const TypedValue& second) {
    array = TypedValue_Undefined();
    TypedValue_SetIndexed(array, first, 0);
    TypedValue_SetIndexed(array, second, 1);
}

TEST(RefArrayCycles, RecordsOnlyRecordsBeingFreedHoldAreFreedAndThoseHeldFromOutsideStay) {
    const int64_t before = MemoryManager::BytesInUse();
    TypedValue text = TypedValue_Undefined();
    TypedValue_SetString(text, "held by a cycle");

    // a[1] = a
    TypedValue self, one, two, below, kept;
    Pair(self, TypedValue_FromReal(1), TypedValue_FromReal(0));
    TypedValue_SetIndexed(self, self, 1);
    ASSERT_EQ(self.arr->rows[0].items[1].arr, self.arr);
    // one = [text, two], two = [0, one]
    Pair(one, text, TypedValue_FromReal(0));
    Pair(two, TypedValue_FromReal(2), one);
    TypedValue_SetIndexed(one, two, 1);
    ASSERT_EQ(one.arr->rows[0].items[1].arr, two.arr);
    ASSERT_EQ(two.arr->rows[0].items[1].arr, one.arr);
    // A cycle below a list 100,000 deep: the list is held by nothing but the cycle's record.
    TypedValue deep = TypedValue_FromReal(0);
    for (int k = 0; k < 100000; ++k) {
        TypedValue level;
        Pair(level, TypedValue_FromReal(k), deep);
        deep.Assign(level);
        TypedValue_Free(level);
    }
    Pair(below, deep, TypedValue_FromReal(0));
    TypedValue_Free(deep);
    TypedValue_SetIndexed(below, below, 1);
    ASSERT_EQ(below.arr->rows[0].items[1].arr, below.arr);
    // A cycle still held from outside (kept here): it stays as it is.
    Pair(kept, TypedValue_FromReal(3), TypedValue_FromReal(0));
    TypedValue_SetIndexed(kept, kept, 1);
    TypedValue outside = TypedValue_Undefined();
    outside.Assign(kept);

    RefArray_BeginGivingUp();
    TypedValue_Free(self);
    TypedValue_Free(one);
    TypedValue_Free(two);
    TypedValue_Free(below);
    TypedValue_Free(kept);
    EXPECT_EQ(RefArray_EndGivingUp(), 1 + 2 + 1 + 100000);
    EXPECT_FALSE(g_RefArrayGivingUp);

    ASSERT_EQ(outside.Kind(), VALUE_ARRAY);
    EXPECT_EQ(outside.arr->refCount, 2);
    EXPECT_EQ(TypedValue_ToReal(outside.arr->rows[0].items[0]), 3);
    EXPECT_EQ(outside.arr->rows[0].items[1].arr, outside.arr);
    EXPECT_EQ(text.str->refCount, 1) << "the cycle's hold of the text went with it";
    TypedValue_Free(text);
    // The one left is the game's to break.
    TypedValue_SetIndexed(outside, TypedValue_FromReal(0), 1);
    TypedValue_Free(outside);
    EXPECT_EQ(MemoryManager::BytesInUse(), before);
    // Outside the game's end nothing is kept aside.
    EXPECT_EQ(RefArray_EndGivingUp(), 0);
}

}  // namespace
