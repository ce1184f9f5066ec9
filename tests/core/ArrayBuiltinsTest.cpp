/*
 * Calls the array and type built-ins directly as function pointers with hand-built argument lists,
 * then checks the result's kind and value, the record behind an array and the text of raised
 * errors. ArrayVar owns an array for the length of a test; ArrayCall lends it to a call without
 * taking ownership, frees the arguments made for that call and keeps the result until it goes
 * itself. RealOf sits on top of ArrayCall for answers that must be reals. Expected numbers rest on
 * the flat index, row * 32000 + column. Writes go into the shared record, so the tests also look
 * at its rows and items.
 */
#include <gtest/gtest.h>

#include <string>

#include "BuiltinTestSupport.h"
#include "core/Function_Math.h"

using namespace builtin_test;

namespace {

// A variable holding a one-row array of the given reals.
struct ArrayVar {
    TypedValue value;
    // Each item goes to the flat index 0, 1, 2 and so on, so all land in row 0. An empty list
    // stores nothing and leaves the value as TypedValue_Reset made it, not an array.
    ArrayVar(std::initializer_list<double> items) {
        TypedValue_Reset(value);
        int i = 0;
        for (double d : items) TypedValue_SetIndexed(value, TypedValue_FromReal(d), i++);
    }
    ~ArrayVar() { TypedValue_Free(value); }
    // A copy would carry the same record with no count of its own, and both destructors would let
    // it go.
    ArrayVar(const ArrayVar&) = delete;
    ArrayVar& operator=(const ArrayVar&) = delete;
};

// The argument list of a built-in call: the array shared bit for bit (as the
// registry passes it), then further values owned here.
struct ArrayCall {
    std::vector<TypedValue> args;
    // Runs parallel to args: owned[i] says whether the destructor frees args[i]. Shared and Arg
    // grow both vectors together.
    std::vector<bool> owned;
    TypedValue result;
    ArrayCall() { TypedValue_Reset(result); }
    // Borrowed arguments are skipped because their ArrayVar frees them; freeing them here too
    // would drop the record once too often.
    ~ArrayCall() {
        for (size_t i = 0; i < args.size(); ++i)
            if (owned[i]) TypedValue_Free(args[i]);
        TypedValue_Free(result);
    }
    // Returns the call as an lvalue, which lets a chained temporary ArrayCall() bind to the
    // non-const reference RealOf takes.
    ArrayCall& Shared(const TypedValue& v) {
        args.push_back(v);
        owned.push_back(false);
        return *this;
    }
    ArrayCall& Arg(TypedValue v) {
        args.push_back(v);
        owned.push_back(true);
        return *this;
    }
    // The reference points into this object. After a chain on a temporary it dies with the full
    // statement, so tests that inspect a string or array result keep a named ArrayCall.
    TypedValue& Run(TBuiltinFunction f) {
        f(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
        return result;
    }
};

// Returns the number by value, so it outlives a temporary call. A wrong kind is reported but does
// not stop the test.
double RealOf(TBuiltinFunction f, ArrayCall& call) {
    TypedValue& r = call.Run(f);
    EXPECT_EQ(r.Kind(), VALUE_REAL);
    return r.real;
}

TEST(ArrayBuiltins, Lengths) {
    ArrayVar a{10, 20, 30};
    EXPECT_EQ(RealOf(F_array_length_1d, ArrayCall().Shared(a.value)), 3.0);
    EXPECT_EQ(RealOf(F_array_length_1d, ArrayCall().Arg(Real(5))), 0.0);
    // The second argument picks the row: row 0 has 3 items, while row -1 and row 1, one past the
    // last, answer 0.
    EXPECT_EQ(RealOf(F_array_length_2d, ArrayCall().Shared(a.value).Arg(Real(0))), 3.0);
    EXPECT_EQ(RealOf(F_array_length_2d, ArrayCall().Shared(a.value).Arg(Real(-1))), 0.0);
    EXPECT_EQ(RealOf(F_array_length_2d, ArrayCall().Shared(a.value).Arg(Real(1))), 0.0);  // the row count
    EXPECT_EQ(RealOf(F_array_height_2d, ArrayCall().Shared(a.value)), 1.0);
    EXPECT_EQ(RealOf(F_array_height_2d, ArrayCall().Shared(a.value).Arg(Real(0))), 0.0);  // exactly one argument
    EXPECT_EQ(RealOf(F_array_height_2d, ArrayCall().Arg(Str("x"))), 0.0);

    // An array value without a record is no array here.
    TypedValue empty;
    TypedValue_Reset(empty);
    empty.kind = VALUE_ARRAY;
    // Passed as Shared, so TypedValue_Free is not run on this hand-made value.
    EXPECT_EQ(RealOf(F_array_length_1d, ArrayCall().Shared(empty)), 0.0);
}

TEST(ArrayBuiltins, GetReadsFlatIndicesAndReportsMissingElements) {
    ArrayVar a{10, 20, 30};
    // 32004 = 1 * 32000 + 4, so row 1 comes into being with length 5 beside row 0 with length 3.
    // The ranges in the messages below come from these sizes.
    TypedValue_SetIndexed(a.value, TypedValue_FromReal(77), 32000 + 4);  // row 1, column 4

    EXPECT_EQ(RealOf(F_array_get, ArrayCall().Shared(a.value).Arg(Real(2))), 30.0);
    EXPECT_EQ(RealOf(F_array_get, ArrayCall().Shared(a.value).Arg(Real(32004))), 77.0);
    // Row 0, column 32004 gives 0 * 32000 + 32004, the same element as row 1, column 4: the column
    // is not held to its row.
    EXPECT_EQ(RealOf(F_array_get_2D, ArrayCall().Shared(a.value).Arg(Real(0)).Arg(Real(32004))), 77.0);
    EXPECT_EQ(RealOf(F_array_get_2D, ArrayCall().Shared(a.value).Arg(Real(1)).Arg(Real(4))), 77.0);
    // A missing element reads as 0 through array_get_2D, with no error.
    EXPECT_EQ(RealOf(F_array_get_2D, ArrayCall().Shared(a.value).Arg(Real(5)).Arg(Real(5))), 0.0);
    {
        ArrayCall c;
        EXPECT_EQ(c.Shared(a.value).Arg(Real(1)).Run(F_array_get_2D).Kind(), VALUE_UNDEFINED);  // wrong count
    }
    {
        ArrayCall c;
        EXPECT_EQ(c.Arg(Real(5)).Arg(Real(0)).Run(F_array_get).Kind(), VALUE_UNDEFINED);  // not an array
    }

    struct Missing {
        int index;
        const char* message;
    };
    // A message shows [row,column], then [row count, length of that row]. 32010 is row 1, column
    // 10, and that row has 5 items; 64000 is row 2, which does not exist, so its length shows as
    // -1. Index -1 divides towards zero, giving row 0, column -1.
    Missing cases[] = {
        {5, "array_get :: Index [0,5] out of range [2,3]"},
        {32010, "array_get :: Index [1,10] out of range [2,5]"},
        {64000, "array_get :: Index [2,0] out of range [2,-1]"},
        {-1, "array_get :: Index [0,-1] out of range [2,3]"},
    };
    for (const Missing& m : cases) {
        SCOPED_TRACE(m.message);
        // A fresh capture for each case, so that a message from one index cannot satisfy the check
        // of the next.
        ErrorCapture errors;
        EXPECT_EQ(RealOf(F_array_get, ArrayCall().Shared(a.value).Arg(Real(m.index))), 0.0);
        EXPECT_TRUE(errors.Fatal());
        EXPECT_TRUE(errors.Shows(m.message)) << errors.Text();
    }
    // An earlier failed access does not make a good read fail.
    ErrorCapture errors;
    // Sets the shared failure flag by hand, as a failed access would leave it; the read must not
    // take it for its own failure.
    ArrayIndexError.failed = true;
    EXPECT_EQ(RealOf(F_array_get, ArrayCall().Shared(a.value).Arg(Real(0))), 10.0);
    EXPECT_FALSE(errors.Occurred());
}

TEST(ArrayBuiltins, ReadingAnOwnerlessElementArrayMakesTheResultItsOwner) {
    // a[0] holds an array whose record lost its owner (the variable it came from let go).
    ArrayVar a{0};
    TypedValue inner = TypedValue_Undefined();
    TypedValue_SetIndexed(inner, TypedValue_FromReal(5), 0);
    TypedValue_SetIndexed(a.value, inner, 0);
    // The element in a[0] still holds the record after this, but the record's owner is now null,
    // which the assertion below confirms before the readers run.
    TypedValue_Free(inner);
    const RefArray* record = a.value.arr->rows[0].items[0].arr;
    ASSERT_EQ(record->owner, nullptr);

    // The order matters: F_array_set_post overwrites a[0] with 1 and hands back the old array, so
    // a reader after it would no longer find the record there.
    TBuiltinFunction readers[] = {F_array_get, F_array_set_post};
    for (TBuiltinFunction reader : readers) {
        // Cleared again each round, since the reader before made its own result the owner and that
        // result is gone.
        const_cast<RefArray*>(record)->owner = nullptr;
        ArrayCall c;
        c.Shared(a.value).Arg(Real(0));
        if (reader == F_array_set_post) c.Arg(Real(1));
        TypedValue& r = c.Run(reader);
        ASSERT_EQ(r.Kind(), VALUE_ARRAY);
        EXPECT_EQ(r.arr, record);
        EXPECT_EQ(r.arr->owner, &r);  // the value that holds it, not a temporary of the call
    }
}

TEST(ArrayBuiltins, SetGrowsRowsPastTheRowLength) {
    ArrayVar a{1};
    {
        ArrayCall c;
        // 40000 = 1 * 32000 + 8000: row 1, column 8000, so the new row must be 8001 long.
        EXPECT_EQ(c.Shared(a.value).Arg(Real(40000)).Arg(Real(7)).Run(F_array_set).Kind(), VALUE_UNDEFINED);
    }
    RefArray* record = a.value.arr;
    ASSERT_EQ(record->rowCount, 2);
    EXPECT_EQ(record->rows[0].length, 1);
    ASSERT_EQ(record->rows[1].length, 8001);
    // The columns skipped by the write must hold real 0, not undefined; the first, some middle and
    // the last of them are sampled.
    for (int i : {0, 1, 4000, 7999}) {
        EXPECT_EQ(record->rows[1].items[i].Kind(), VALUE_REAL) << i;
        EXPECT_EQ(record->rows[1].items[i].real, 0.0) << i;
    }
    EXPECT_EQ(record->rows[1].items[8000].real, 7.0);
    EXPECT_EQ(RealOf(F_array_get_2D, ArrayCall().Shared(a.value).Arg(Real(1)).Arg(Real(8000))), 7.0);

    // Two-dimensional writes address row * 32000 + column in 32-bit arithmetic.
    ArrayCall().Shared(a.value).Arg(Real(0)).Arg(Real(96000)).Arg(Real(9)).Run(F_array_set_2D);
    // 0 * 32000 + 96000 is row 3, column 0, so the row count goes from 2 to 4.
    ASSERT_EQ(a.value.arr->rowCount, 4);
    EXPECT_EQ(a.value.arr->rows[3].length, 1);
    EXPECT_EQ(a.value.arr->rows[3].items[0].real, 9.0);
}

TEST(ArrayBuiltins, WritesAreSeenThroughEverySharer) {
    ArrayVar a{1, 2, 3};
    TypedValue b;
    TypedValue_Reset(b);
    b.Assign(a.value);  // b = a
    ASSERT_EQ(b.arr, a.value.arr);
    // The write goes through b and replaces a real with a string; a must show the new kind as well
    // as the new text.
    ArrayCall().Shared(b).Arg(Real(0)).Arg(Str("one")).Run(F_array_set);
    EXPECT_EQ(b.arr, a.value.arr);  // no copy was made
    ASSERT_EQ(a.value.arr->rows[0].items[0].Kind(), VALUE_STRING);
    EXPECT_STREQ(a.value.arr->rows[0].items[0].str->text, "one");
    TypedValue_Free(b);
}

TEST(ArrayBuiltins, PreAndPostForms) {
    ArrayVar a{5, 6};
    {
        ArrayCall c;
        // The pre form answers with the value just written, the post form below with the one it
        // replaced.
        TypedValue& r = c.Shared(a.value).Arg(Real(1)).Arg(Str("new")).Run(F_array_set_pre);
        ASSERT_EQ(r.Kind(), VALUE_STRING);
        EXPECT_EQ(r.str, a.value.arr->rows[0].items[1].str);  // a copy shares the text
        EXPECT_EQ(r.str->refCount, 3);                       // argument, element, result
    }
    EXPECT_EQ(RealOf(F_array_set_post, ArrayCall().Shared(a.value).Arg(Real(0)).Arg(Real(50))), 5.0);
    EXPECT_EQ(a.value.arr->rows[0].items[0].real, 50.0);
    // The element did not exist before: real 0, and the write still happens.
    EXPECT_EQ(RealOf(F_array_set_post, ArrayCall().Shared(a.value).Arg(Real(4)).Arg(Real(8))), 0.0);
    // Row 0 had 2 items; writing column 4 made it 5 long.
    EXPECT_EQ(a.value.arr->rows[0].items[4].real, 8.0);

    EXPECT_EQ(RealOf(F_array_set_2D_post, ArrayCall().Shared(a.value).Arg(Real(0)).Arg(Real(4)).Arg(Real(9))), 8.0);
    {
        ArrayCall c;
        TypedValue& r = c.Shared(a.value).Arg(Real(0)).Arg(Real(4)).Arg(Real(10)).Run(F_array_set_2D_pre);
        EXPECT_EQ(r.real, 10.0);
        EXPECT_EQ(a.value.arr->rows[0].items[4].real, 10.0);
    }
}

TEST(ArrayBuiltins, WritersCheckTheirArguments) {
    ArrayVar a{1};
    struct Case {
        TBuiltinFunction function;
        // True passes a real array, so the argument count is what gets refused; false passes the
        // real 3 with a correct count, so the kind is.
        bool arrayFirst;
        int extra;  // arguments after the first
        const char* message;
    };
    // The pre and post forms report under the plain name, array_set or array_set_2d, except
    // F_array_set_post, whose message for a non-array names no function.
    Case cases[] = {
        {F_array_set, true, 1, "array_set :: takes 3 arguments"},
        {F_array_set, false, 2, "array_set :: argument 0 is not an array"},
        {F_array_set_pre, true, 3, "array_set :: takes 3 arguments"},
        {F_array_set_pre, false, 2, "array_set :: argument 0 is not an array"},
        {F_array_set_2D, true, 2, "array_set_2d :: takes 4 arguments"},
        {F_array_set_2D, false, 3, "array_set_2d :: argument 0 is not an array"},
        {F_array_set_2D_pre, false, 3, "array_set_2d :: argument 0 is not an array"},
        {F_array_set_2D_post, true, 2, "array_set_2d :: takes 4 arguments"},
        {F_array_set_2D_post, false, 3, "array_set_2d :: argument 0 is not an array"},
        {F_array_set_post, false, 2, "trying to index a variable which is not an array"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ErrorCapture errors;
        ArrayCall call;
        if (c.arrayFirst) call.Shared(a.value);
        else call.Arg(Real(3));
        // The fillers are real 0, so a full-length call that wrote despite its refusal would turn
        // a[0] from 1 to 0 and fail the last check.
        for (int i = 0; i < c.extra; ++i) call.Arg(Real(0));
        call.Run(c.function);
        EXPECT_TRUE(errors.Fatal());
        EXPECT_TRUE(errors.Shows(c.message)) << errors.Text();
    }
    // Calls short of arguments never read past the list: a missing index reads as 0.
    {
        ArrayCall get;
        get.Shared(a.value);
        EXPECT_EQ(RealOf(F_array_get, get), 1.0);
        ArrayCall length;
        length.Shared(a.value);
        EXPECT_EQ(RealOf(F_array_length_2d, length), 1.0);
        ErrorCapture errors;
        ArrayCall none;
        // The count is 0 and the data pointer of an empty vector must not be read, so the built-in
        // has to look at the count before argument 0.
        none.Run(F_array_set_post);
        EXPECT_TRUE(errors.Shows("trying to index a variable which is not an array")) << errors.Text();
    }
    // Nothing was written by the refused calls.
    EXPECT_EQ(a.value.arr->rowCount, 1);
    EXPECT_EQ(a.value.arr->rows[0].length, 1);
    EXPECT_EQ(a.value.arr->rows[0].items[0].real, 1.0);
}

TEST(TypeBuiltins, KindTests) {
    struct Case {
        TBuiltinFunction function;
        TypedValue value;
        double expected;
    };
    ArrayVar a{1};
    TypedValue vec3;
    TypedValue_Reset(vec3);
    // Only the kind is under test, so the vector has no data behind it.
    vec3.kind = VALUE_VEC3;
    vec3.ptr = nullptr;
    // Kinds must match exactly: an int32 or a bool is no real, and an int32 is no int64. The table
    // borrows a.value and frees nothing.
    Case cases[] = {
        {F_is_real, Real(1), 1},        {F_is_real, Int32(1), 0},        {F_is_real, Bool(true), 0},
        {F_is_bool, Bool(false), 1},    {F_is_int32, Int32(3), 1},       {F_is_int64, Int64(3), 1},
        {F_is_int64, Int32(3), 0},      {F_is_undefined, Undefined(), 1}, {F_is_undefined, Real(0), 0},
        {F_is_ptr, TypedValue_FromPtr(nullptr), 1}, {F_is_array, a.value, 1}, {F_is_array, Real(2), 0},
        {F_is_vec3, vec3, 1},           {F_is_vec4, vec3, 0},            {F_is_matrix, Real(0), 0},
    };
    for (const Case& c : cases) {
        TypedValue arg = c.value;
        TypedValue result = TypedValue_Undefined();
        c.function(result, nullptr, nullptr, 1, &arg);
        EXPECT_EQ(result.Kind(), VALUE_REAL);
        EXPECT_EQ(result.real, c.expected);
    }
    {
        ArrayCall c;
        TypedValue& r = c.Arg(Str("s")).Run(F_is_string);
        EXPECT_EQ(r.real, 1.0);
    }
    // Marks in the upper bits of the kind word do not change a value's kind.
    TypedValue marked = TypedValue_FromReal(4);
    // The raw kind word now differs from VALUE_REAL, so a test comparing it unmasked would answer
    // 0.
    marked.kind |= 0x80000000u;
    TypedValue result = TypedValue_Undefined();
    F_is_real(result, nullptr, nullptr, 1, &marked);
    EXPECT_EQ(result.real, 1.0);
}

TEST(TypeBuiltins, Conversions) {
    {
        ArrayCall c;
        // Leading space is skipped and reading stops at the first character that cannot continue
        // the number.
        TypedValue& r = c.Arg(Str(" 12.5abc")).Run(F_real);
        EXPECT_EQ(r.Kind(), VALUE_REAL);
        EXPECT_EQ(r.real, 12.5);
    }
    EXPECT_EQ(RealOf(F_real, ArrayCall().Arg(Int32(-3))), -3.0);
    EXPECT_EQ(RealOf(F_real, ArrayCall().Arg(Undefined())), 0.0);

    struct TextCase {
        TypedValue value;
        const char* text;
    };
    ArrayVar pair{1, 2};
    // Whole reals print without decimals, others with two, and negative zero loses its sign.
    // F_string and TypedValue_ToNewText must give the same text for each entry.
    TextCase texts[] = {
        {Real(10), "10"}, {Real(10.5), "10.50"}, {Real(-0.0), "0"}, {Undefined(), "undefined"},
        {Int64(-5), "-5"}, {Bool(true), "1"}, {Str("as is"), "as is"}, {pair.value, "{ { 1,2 },  }"},
    };
    for (TextCase& t : texts) {
        TypedValue result = TypedValue_Undefined();
        F_string(result, nullptr, nullptr, 1, &t.value);
        ASSERT_EQ(result.Kind(), VALUE_STRING) << t.text;
        EXPECT_STREQ(result.str->text, t.text);
        TypedValue_Free(result);
        // The caller owns this text and gives it back through MemoryManager::Free.
        char* copy = TypedValue_ToNewText(t.value);
        EXPECT_STREQ(copy, t.text);
        MemoryManager::Free(copy);
    }
    // Entry 6 is the string made by Str, which nothing else frees; pair frees its own array. The
    // index must follow if the table is reordered.
    TypedValue_Free(texts[6].value);

    {
        ArrayCall c;
        TypedValue& r = c.Arg(Str("42")).Run(F_int64);
        EXPECT_EQ(r.Kind(), VALUE_INT64);
        EXPECT_EQ(r.i64, 42);
    }
    {
        ArrayCall c;
        // Text is read as hexadecimal: ff is 15 * 16 + 15 = 255.
        TypedValue& r = c.Arg(Str("ff")).Run(F_ptr);
        EXPECT_EQ(r.Kind(), VALUE_PTR);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(r.ptr), 255u);
    }
    {
        ErrorCapture errors;
        TypedValue unset;
        TypedValue_Reset(unset);
        // Unset is a kind apart from undefined: the conversion raises an error and still leaves an
        // int64 0 in the result.
        unset.kind = VALUE_UNSET;
        TypedValue result = TypedValue_Undefined();
        F_int64(result, nullptr, nullptr, 1, &unset);
        EXPECT_EQ(result.Kind(), VALUE_INT64);
        EXPECT_EQ(result.i64, 0);
        EXPECT_TRUE(errors.Shows("I64 argument is unset")) << errors.Text();
    }
}

}  // namespace
