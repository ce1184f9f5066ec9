// The one comparison and the key hash that every container uses.
#include <cmath>

#include "DSFixture.h"
#include "data/Function_Data_Structures.h"

namespace {

// One row of the table: the two values in the order they are passed, and the exact result
// expected, -1, 0 or 1. The name appears in the failure message.
struct CompareCase {
    const char* name;
    Val a;
    Val b;
    int expected;
};

}  // namespace

TEST_F(DSTest, CompareValuesFollowsTheKindPairRules) {
    // The kind pair decides how numbers meet. Against an int64 a real loses its fraction, so 1.5
    // equals 1, while against an int32 it keeps it and 1.5 is above 1. Swapping the arguments does
    // not always flip the sign: a string and undefined give 1 both ways, so callers must not
    // derive one order from the other.
    const CompareCase cases[] = {
        {"0.1+0.2 vs 0.3 within epsilon", Val(0.1 + 0.2), Val(0.3), 0},
        {"1 vs 1.00000002 outside epsilon", Val(1.0), Val(1.00000002), -1},
        {"real above int32", Val(1.5), I32(1), 1},
        {"real truncated against int64", Val(1.5), I64(1), 0},
        {"int64 against truncated real", I64(2), Val(2.9), 0},
        {"bool true equals int32 1", Bool(true), I32(1), 0},
        {"int32 against bool", I32(0), Bool(true), -1},
        {"2^24+1 rounds onto int32 2^24", Val(16777217.0), I32(16777216), 0},
        {"int32 then real in that order", I32(3), Val(2.0), 1},
        {"int32 vs int64", I32(-5), I64(4), -1},
        {"strings abc abd", Val("abc"), Val("abd"), -1},
        {"strings b abc", Val("b"), Val("abc"), 1},
        {"empty strings", Val(""), Val(""), 0},
        {"bytes compare unsigned", Val("\xC3\xA9"), Val("z"), 1},
        {"string above real", Val("x"), Val(1.0), 1},
        {"real below string", Val(1.0), Val("x"), -1},
        {"undefined pair", Undef(), Undef(), 0},
        {"string vs undefined", Val("a"), Undef(), 1},
        {"undefined vs string", Undef(), Val("a"), 1},
        {"NaN difference", Val(NAN), Val(1.0), 1},
    };
    for (const CompareCase& c : cases)
        EXPECT_EQ(CompareValues(c.a.v, c.b.v, g_DSEpsilon), c.expected) << c.name;
}

TEST_F(DSTest, PointersOrderFromHighToLowAndArraysNeverEqual) {
    // Both cells belong to one array, so their addresses have a defined order, with cells[0] the
    // lower.
    int cells[2];
    Val low(TypedValue_FromPtr(&cells[0]));
    Val high(TypedValue_FromPtr(&cells[1]));
    // The lower address counts as the greater value, the reverse of numbers.
    EXPECT_EQ(CompareValues(low.v, high.v, g_DSEpsilon), 1);
    EXPECT_EQ(CompareValues(high.v, low.v, g_DSEpsilon), -1);
    EXPECT_EQ(CompareValues(low.v, low.v, g_DSEpsilon), 0);

    // Two array values never compare equal, not even one array with itself.
    TypedValue array;
    // The array value is put together by hand, so the test must also release it with
    // TypedValue_Free at the end.
    array.arr = RefArray_Create(&array);
    array.flags = 0;
    array.kind = VALUE_ARRAY;
    EXPECT_EQ(CompareValues(array, array, g_DSEpsilon), 1);
    TypedValue_Free(array);
}

TEST_F(DSTest, PrecisionTakesTheMagnitudeAndMarksNeverChangeTheKind) {
    // The sign is dropped, so the epsilon becomes 0.5: a difference of 0.4 is then equal and one
    // of 0.6 is not.
    DS_SetPrecision(-0.5);
    EXPECT_DOUBLE_EQ(g_DSEpsilon, 0.5);
    EXPECT_EQ(CompareValues(Val(1.0).v, Val(1.4).v, g_DSEpsilon), 0);
    EXPECT_EQ(CompareValues(Val(1.0).v, Val(1.6).v, g_DSEpsilon), -1);

    Val marked(2.0);
    marked.v.kind = DS_MARK_MAP;
    EXPECT_EQ(marked.Kind(), VALUE_REAL);
    EXPECT_EQ(CompareValues(marked.v, Val(2.0).v, g_DSEpsilon), 0);
    // The hash has to ignore the mark as the comparison does, or two equal keys would have
    // different hashes.
    EXPECT_EQ(ValueHash(marked.v), ValueHash(Val(2.0).v));
}

// A precision that is no number is taken as 0 (with it no key would equal
// itself, and every add of a present key would make one more entry).
TEST_F(DSTest, PrecisionThatIsNoNumberIsTakenAsZero) {
    // Both signs are tried because taking the magnitude of a NaN still leaves a NaN.
    for (const double nan : {std::nan(""), -std::nan("")}) {
        // A nonzero precision first, so that the 0 checked below can only come from the call that
        // follows.
        DS_SetPrecision(0.5);
        Call(F_ds_set_precision, {Val(nan)});
        EXPECT_EQ(g_DSEpsilon, 0.0);
        // Negative zero also equals 0.0, so the sign needs a check of its own.
        EXPECT_FALSE(std::signbit(g_DSEpsilon));
        Val m = Call(F_ds_map_create, {});
        // A whole number, a fraction and a number beyond the integer ranges. With epsilon 0 each
        // must still equal itself: the second add answers 0, and the set overwrites the value with
        // 3.
        for (const double key : {5.0, 5.5, 1e300}) {
            EXPECT_EQ(Call(F_ds_map_add, {Val(m.v), Val(key), Val(1)}).v.real, 1.0) << key;
            EXPECT_EQ(Call(F_ds_map_add, {Val(m.v), Val(key), Val(2)}).v.real, 0.0) << key;
            Call(F_ds_map_set, {Val(m.v), Val(key), Val(3)});
            EXPECT_EQ(Call(F_ds_map_find_value, {Val(m.v), Val(key)}).v.real, 3.0) << key;
        }
        // At epsilon 0 even a difference of 1e-12 makes a new key, which brings the three keys of
        // the loop to four.
        EXPECT_EQ(Call(F_ds_map_add, {Val(m.v), Val(5.0 + 1e-12), Val(4)}).v.real, 1.0);
        EXPECT_EQ(Call(F_ds_map_size, {Val(m.v)}).v.real, 4.0);
        Val l = Call(F_ds_list_create, {});
        Call(F_ds_list_add, {Val(l.v), Val(7.0), Val(8.0)});
        // One call added both values, so 8 is at position 1.
        EXPECT_EQ(Call(F_ds_list_find_index, {Val(l.v), Val(8.0)}).v.real, 1.0);
    }
    // The infinities keep their size: every number is then within reach of every other.
    Call(F_ds_set_precision, {Val(-HUGE_VAL)});
    EXPECT_EQ(g_DSEpsilon, HUGE_VAL);
}

TEST_F(DSTest, ValueHashGoesThroughTheNumberOrTheText) {
    EXPECT_EQ(ValueHash(Val("a").v), ValueHash(Val("a").v));
    EXPECT_NE(ValueHash(Val("a").v), ValueHash(Val("b").v));
    // Numbers of different kinds are hashed as the same real, so a key stored as an int32 can be
    // found by an equal real or int64.
    EXPECT_EQ(ValueHash(I32(7).v), ValueHash(Val(7.0).v));
    EXPECT_EQ(ValueHash(I64(7).v), ValueHash(Val(7.0).v));
    EXPECT_EQ(ValueHash(Bool(true).v), ValueHash(Val(1.0).v));
    // The hash takes no account of the epsilon: numbers close enough to compare equal can still
    // hash apart.
    EXPECT_NE(ValueHash(Val(7.0).v), ValueHash(Val(7.000000001).v));
    EXPECT_EQ(ValueHash(Undef().v), 0u);
    // The CRC of the text without the final inversion: "a" is 0x3B610CF8 inverted.
    EXPECT_EQ(ValueHash(Val("a").v), ~0xE8B7BE43u);
}

TEST_F(DSTest, StoringSharesStringsAndDropsPointerOwnership) {
    Val text("shared");
    TypedValue slot = TypedValue_FromReal(0.0);
    DS_AssignValue(slot, text.v);
    EXPECT_EQ(slot.str, text.v.str);
    // Storing a string shares its text and adds a reference; releasing the slot gives that one
    // back and leaves it undefined, ready for the next assignment.
    EXPECT_EQ(text.v.str->refCount, 2);
    DS_ReleaseValue(slot);
    EXPECT_EQ(text.v.str->refCount, 1);
    EXPECT_EQ(slot.Kind(), VALUE_UNDEFINED);

    int object = 0;
    TypedValue owning = TypedValue_FromPtr(&object);
    // The object is a local variable, so deleting it through the slot would be invalid. The stored
    // copy keeps the address but loses the ownership flag.
    owning.flags = VALUE_FLAG_OWNS_POINTER;
    DS_AssignValue(slot, owning);
    EXPECT_EQ(slot.ptr, &object);
    EXPECT_EQ(slot.flags & VALUE_FLAG_OWNS_POINTER, 0u);
    DS_ReleaseValue(slot);  // must not delete what it does not own
}
