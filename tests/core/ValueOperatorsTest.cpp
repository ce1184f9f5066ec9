/*
 * Pins down the arithmetic on typed values, along with increments, array reads and integer
 * division. When a typed number is on the left, its kind decides the kind of the result, and the
 * right operand is converted to it first; the forms that start with a plain number give a real. A
 * string on the left joins text instead. Failures are reported as runtime errors, captured here as
 * text, and in the failing sums, differences and divisions checked here the result is a copy of
 * the left operand. Strings and arrays have counted holders, so a result that shares or owns one
 * is freed by itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/MathEpsilon.h"
#include "core/ValueOperators.h"
#include "ValueTestSupport.h"

namespace {

TEST(ValueOperators, KindOfTheLeftOperandIsKept) {
    struct Case {
        const char* name;
        TypedValue left, right;
        void (*op)(TypedValue&, const TypedValue&, const TypedValue&);
        uint32_t kind;
        double expected;  // compared through the kind's own payload
    };
    // The right operand is converted before the operation, not the result after it: int32 5 * real
    // 2.9 is 5 * 2 = 10, while 14.5 cut down would be 14. Division truncates toward zero, so int64
    // -7 / 2 is -3. INT32_MIN / -1 would be 2147483648, which no int32 can hold; it wraps back to
    // INT32_MIN, where a plain C++ int division would be undefined.
    const Case cases[] = {
        {"int32 7 / real 2", TypedValue_FromInt32(7), TypedValue_FromReal(2), TypedValue_Div, VALUE_INT32, 3},
        {"real 7 / int32 2", TypedValue_FromReal(7), TypedValue_FromInt32(2), TypedValue_Div, VALUE_REAL, 3.5},
        {"int64 -7 / real 2", TypedValue_FromInt64(-7), TypedValue_FromReal(2), TypedValue_Div, VALUE_INT64, -3},
        {"bool true + 1", TypedValue_FromBool(true), TypedValue_FromReal(1), TypedValue_Add, VALUE_BOOL, 2},
        {"int32 max + 1 wraps", TypedValue_FromInt32(INT32_MAX), TypedValue_FromReal(1), TypedValue_Add, VALUE_INT32, INT32_MIN},
        {"int32 5 * real 2.9", TypedValue_FromInt32(5), TypedValue_FromReal(2.9), TypedValue_Mul, VALUE_INT32, 10},
        {"int64 10 - int32 15", TypedValue_FromInt64(10), TypedValue_FromInt32(15), TypedValue_Sub, VALUE_INT64, -5},
        {"int32 min / -1 wraps", TypedValue_FromInt32(INT32_MIN), TypedValue_FromReal(-1), TypedValue_Div, VALUE_INT32, INT32_MIN},
    };
    for (const Case& c : cases) {
        TypedValue r = TypedValue_Undefined();
        c.op(r, c.left, c.right);
        // ASSERT ends the test on a wrong kind, because the payload read below would then be the
        // wrong one.
        ASSERT_EQ(r.Kind(), c.kind) << c.name;
        // A bool falls through to the real payload, where it keeps its number; that is how true +
        // 1 can be 2.
        const double got = c.kind == VALUE_INT32 ? r.i32 : c.kind == VALUE_INT64 ? static_cast<double>(r.i64) : r.real;
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST(ValueOperators, PlainNumberOperands) {
    TypedValue r = TypedValue_Undefined();
    TypedValue_SubDouble(r, TypedValue_FromInt32(10), 2.7);  // the real 2.7 converts to the int32 2
    EXPECT_EQ(r.Kind(), VALUE_INT32);
    EXPECT_EQ(r.i32, 8);
    TypedValue_AddDouble(r, TypedValue_FromInt32(1), -2.9);  // truncated toward zero first
    EXPECT_EQ(r.i32, -1);
    TypedValue_AddDouble(r, TypedValue_FromInt32(0), 3e9);  // out of range: the int32 conversion's smallest value
    EXPECT_EQ(r.i32, INT32_MIN);
    // The same operand fits an int64, so here the sum is exact.
    TypedValue_AddDouble(r, TypedValue_FromInt64(0), 3e9);
    EXPECT_EQ(r.i64, 3000000000);
    TypedValue_AddFloat(r, TypedValue_FromReal(1.5), 0.25f);
    EXPECT_EQ(r.Kind(), VALUE_REAL);
    EXPECT_EQ(r.real, 1.75);
    // The product needs 43 bits, so the multiplication has to be done in the left operand's int64,
    // not in the int type of the 4.
    TypedValue_MulInt(r, TypedValue_FromInt64(int64_t{1} << 40), 4);
    EXPECT_EQ(r.i64, int64_t{1} << 42);
    TypedValue_DivDouble(r, TypedValue_FromReal(1), 4);
    EXPECT_EQ(r.real, 0.25);
}

TEST(ValueOperators, StringsJoinAndNonStringsCountAsNoText) {
    TypedValue ab = MakeString("ab");
    TypedValue cd = MakeString("cd");
    TypedValue r = TypedValue_Undefined();
    TypedValue_Add(r, ab, cd);
    EXPECT_EQ(TextOf(r), "abcd");
    EXPECT_EQ(TextOf(ab), "ab");
    // The sum has a record of its own, so the text of ab is not touched through r.
    EXPECT_NE(r.str, ab.str);
    TypedValue_Free(r);

    // Undefined joins as no text and without an error, whereas the real 3 further down is
    // reported. In both cases the result is the left text.
    TypedValue_Add(r, ab, TypedValue_Undefined());
    EXPECT_EQ(TextOf(r), "ab");
    TypedValue_Free(r);

    std::string report = CaptureRuntimeError([&] { TypedValue_Add(r, ab, TypedValue_FromReal(3)); });
    EXPECT_NE(report.find("unable to add a number to string"), std::string::npos);
    EXPECT_EQ(TextOf(r), "ab");
    TypedValue_Free(r);

    // A string kind with no text attached counts as empty on the left, so the sum is just the
    // right text.
    TypedValue noHolder = TypedValue_Undefined();
    noHolder.kind = VALUE_STRING;
    TypedValue_Add(r, noHolder, cd);
    EXPECT_EQ(TextOf(r), "cd");
    TypedValue_Free(r);

    ab.AddAssign(cd);
    EXPECT_EQ(TextOf(ab), "abcd");
    TypedValue_Free(ab);
    TypedValue_Free(cd);
}

// s = s + x stores the sum back into s: a text only s holds grows where it
// is; a text held elsewhere too is left as it was (copy on write).
TEST(ValueOperators, SumStoredIntoItsLeftOperand) {
    TypedValue s = MakeString("ab");
    TypedValue cd = MakeString("cd");
    TypedValue bang = MakeString("!");
    // A bare pointer adds no holder, so s stays the only one and may grow in place.
    RefString* own = s.str;
    for (int i = 0; i < 1000; ++i) TypedValue_Add(s, s, cd);
    EXPECT_EQ(s.str, own);  // one holder all along: the text was never copied whole per sum
    // 2 characters at the start plus 1000 * 2 appended make 2002.
    EXPECT_EQ(TextOf(s).size(), 2002u);
    EXPECT_EQ(TextOf(s).substr(0, 6), "abcdcd");

    TypedValue_SetString(s, "xy");
    // The target and both operands are one value, so the text being read is also the text being
    // grown. The sum must take in the old two characters just once more.
    TypedValue_Add(s, s, s);  // joined with itself
    EXPECT_EQ(TextOf(s), "xyxy");

    TypedValue kept = TypedValue_Undefined();
    kept.Assign(s);  // shared now
    TypedValue_Add(s, s, bang);
    EXPECT_EQ(TextOf(s), "xyxy!");
    EXPECT_EQ(TextOf(kept), "xyxy");
    EXPECT_NE(s.str, kept.str);

    // The refused sum has s as its own target, so the text must survive the error unchanged.
    const std::string report = CaptureRuntimeError([&] { TypedValue_Add(s, s, TypedValue_FromReal(3)); });
    EXPECT_NE(report.find("unable to add a number to string"), std::string::npos);
    EXPECT_EQ(TextOf(s), "xyxy!");
    TypedValue_Add(s, s, TypedValue_Undefined());
    EXPECT_EQ(TextOf(s), "xyxy!");
    TypedValue_Free(kept);
    TypedValue_Free(s);
    TypedValue_Free(cd);
    TypedValue_Free(bang);
}

TEST(ValueOperators, NumberFirstFormsReadStringsAsNumbers) {
    TypedValue four = MakeString("4");
    TypedValue two = MakeString("2");
    TypedValue r = TypedValue_Undefined();
    // The string is read as a number and the result is a real, even though the left operand is an
    // int: 3 + "4" is 7.0.
    Int_AddTypedValue(r, 3, four);
    EXPECT_EQ(r.Kind(), VALUE_REAL);
    EXPECT_EQ(r.real, 7);
    // A typed real on the left does the same with a string on the right: 1.5 + "2" is 3.5. Only a
    // string on the left joins text.
    TypedValue_Add(r, TypedValue_FromReal(1.5), two);
    EXPECT_EQ(r.real, 3.5);
    Double_DivTypedValue(r, 1, two);
    EXPECT_EQ(r.real, 0.5);
    Int_SubTypedValue(r, 1, TypedValue_FromInt32(3));
    EXPECT_EQ(r.Kind(), VALUE_REAL);
    EXPECT_EQ(r.real, -2);
    // Undefined counts as 0 here, with no error.
    Double_MulTypedValue(r, 2, TypedValue_Undefined());
    EXPECT_EQ(r.real, 0);
    TypedValue_Free(four);
    TypedValue_Free(two);
}

TEST(ValueOperators, TypeErrorsPrintBothOperands) {
    TypedValue arr;
    FillRealArray(arr, {1, 2});
    TypedValue r = TypedValue_Undefined();
    // Adding a number to an array is silently a copy of the array.
    std::string report = CaptureRuntimeError([&] { TypedValue_AddInt(r, arr, 3); });
    EXPECT_EQ(report, "");
    // The copy shares the record and does not duplicate the items, so r is a second holder and is
    // freed separately.
    EXPECT_EQ(r.arr, arr.arr);
    TypedValue_Free(r);

    report = CaptureRuntimeError([&] { TypedValue_SubInt(r, arr, 3); });
    // The int 3 is reported with type 0, the kind of a real; the array has type 2.
    EXPECT_NE(report.find("invalid type for -= lhs={ { 1,2 },  } (type=2), rhs=3 (type=0)"), std::string::npos)
        << report;
    EXPECT_EQ(r.arr, arr.arr);  // the result is a copy of the left operand
    TypedValue_Free(r);
    TypedValue_Free(arr);

    TypedValue x = TypedValue_Undefined();
    report = CaptureRuntimeError([&] { x.PostIncrement(r); });
    EXPECT_NE(report.find("invalid type for ++ lhs=undefined (type=5), rhs=undefined (type=5)"), std::string::npos)
        << report;
    EXPECT_EQ(x.Kind(), VALUE_UNDEFINED);

    TypedValue ab = MakeString("ab");
    report = CaptureRuntimeError([&] { TypedValue_AddInt(r, ab, 3); });
    EXPECT_NE(report.find("unable to add a number to string"), std::string::npos);
    EXPECT_EQ(TextOf(r), "ab");
    TypedValue_Free(r);
    TypedValue_Free(ab);

    report = CaptureRuntimeError([&] { TypedValue_Div(r, TypedValue_FromInt32(1), TypedValue_FromInt32(0)); });
    EXPECT_NE(report.find("DoDiv :: Divide by zero"), std::string::npos);
    // After the error the result is the left operand, 1, still as an int32.
    EXPECT_EQ(r.i32, 1);
}

TEST(ValueOperators, PostIncrementAndDecrement) {
    TypedValue v = TypedValue_FromInt32(4);
    TypedValue old = TypedValue_Undefined();
    v.PostIncrement(old);
    EXPECT_EQ(old.i32, 4);
    EXPECT_EQ(v.i32, 5);
    TypedValue b = TypedValue_FromBool(false);
    // old takes over the kind of the value as well as its number. Taking 1 from false gives -1 in
    // the real payload, and the kind stays bool.
    b.PostDecrement(old);
    EXPECT_EQ(old.Kind(), VALUE_BOOL);
    EXPECT_EQ(b.Kind(), VALUE_BOOL);
    EXPECT_EQ(b.real, -1);
}

TEST(ValueOperators, ArrayReadAnswersTheElementOrReportsBounds) {
    TypedValue a;
    FillRealArray(a, {5, 6});
    // The owner is cleared so that the check below can show that the read itself sets it to the
    // value it was made through.
    a.arr->owner = nullptr;
    TypedValue* e = a.ArrayRead(1);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->real, 6);
    EXPECT_EQ(a.arr->owner, &a);

    // One index covers both dimensions: 32000 asks for row 1, item 0, while 7 asks for row 0, item
    // 7. The array has a single row of two items, so the first request fails on the row and the
    // second on the item.
    std::string report = CaptureRuntimeError([&] { e = a.ArrayRead(32000); });
    EXPECT_NE(report.find("first index out of bounds request 1 maximum size is 1"), std::string::npos) << report;
    // A failed read answers a pointer to an undefined value and not null, so callers can still
    // look through it.
    EXPECT_EQ(e->Kind(), VALUE_UNDEFINED);
    report = CaptureRuntimeError([&] { e = a.ArrayRead(7); });
    EXPECT_NE(report.find("second index out of bounds request 0,7 maximum size is 2"), std::string::npos) << report;
    TypedValue real = TypedValue_FromReal(1);
    report = CaptureRuntimeError([&] { e = real.ArrayRead(0); });
    EXPECT_NE(report.find("trying to index variable that is not an array"), std::string::npos);
    // When the value is no array, the answer is the value itself.
    EXPECT_EQ(e, &real);
    TypedValue_Free(a);
}

TEST(ValueOperators, IntegerDivision) {
    // Both operands are truncated before dividing: 7.9 div 2.9 is 7 / 2 = 3, while the real
    // quotient 2.72 would give 2. The quotient is truncated toward zero as well, so -7 div 2 is
    // -3.
    const double pairs[][3] = {{10, 4, 2}, {20, 4, 5}, {30, 4, 7}, {40, 4, 10}, {50, 4, 12}, {-7, 2, -3}, {7.9, 2.9, 3}};
    for (const auto& p : pairs) {
        TypedValue r = TypedValue_Undefined();
        TypedValue_IntDiv(r, TypedValue_FromReal(p[0]), TypedValue_FromReal(p[1]));
        EXPECT_EQ(r.Kind(), VALUE_REAL);
        EXPECT_EQ(r.real, p[2]) << p[0] << " div " << p[1];
    }
    TypedValue unset = TypedValue_Undefined();
    unset.kind = VALUE_UNSET;
    TypedValue r = TypedValue_Undefined();
    std::string report = CaptureRuntimeError([&] { TypedValue_IntDiv(r, unset, TypedValue_FromReal(2)); });
    // The error names I64 because the operands pass through the int64 conversion, although the
    // result is a real.
    EXPECT_NE(report.find("I64 argument is unset"), std::string::npos);
}

}  // namespace
