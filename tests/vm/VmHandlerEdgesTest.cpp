// The edge cases of the typed value handlers: result kinds of mixed operand
// types, the bitwise and move rules, conversions of every direction, the
// comparison classes, and the exact error text of each handler and operand.
#include <cmath>

#include "VmTestSupport.h"
#include "core/MathEpsilon.h"
#include "vm/VM_CodeUnits.h"

using namespace vmtest;

namespace {

// File-scope storage that UseStrings fills anew in each SetUp, so it lives longer than any one
// test or program run.
std::vector<uint8_t> g_EdgeStrings;

// Runs short assembler programs against one fixed string table and one fixed argument list, then
// lets the tests read `result` or `error`. Expected values below depend on the order of both
// lists, so new entries belong at the end.
class VmHandlerEdges : public VmFixture {
protected:
    void SetUp() override {
        VmFixture::SetUp();
        // The position in this list is the operand of push.s: push.s 0 is "ab", push.s 7 is "abc".
        // "3000000000" is there because it exceeds the int32 range, "True" and "1" because
        // conv.s.b gives 0 for them, unlike "true".
        UseStrings(g_EdgeStrings, {"ab", "12abc", "3000000000", "true", "True", "1", "xyz", "abc"});
    }
    // Arguments: 0 the int32 5, 1 the int32 2, 2 undefined, 3 null, 4 the int32 0.
    bool RunArgs(const std::string& text) {
        // Built again for each run, so no program starts from an argument list that an earlier one
        // used. The positions are the indexes given to Arg().
        TypedValue args[] = {RawValue(VALUE_INT32, 5), RawValue(VALUE_INT32, 2), RawValue(VALUE_UNDEFINED, 0),
                             RawValue(VALUE_NULL, 0), RawValue(VALUE_INT32, 0)};
        // The count must match the length of `args`.
        return RunWith(text, 5, args);
    }
    // Reads the result as a double so one table column can hold every numeric kind. Kinds other
    // than the two integers, bools included, are read from `real`. An int64 beyond 2^53 could lose
    // digits here; the ones in the tables do not.
    double Number() const {
        return result.Kind() == VALUE_INT32 ? result.i32 : result.Kind() == VALUE_INT64 ? static_cast<double>(result.i64) : result.real;
    }
};

std::string Arg(int i) { return "pushi " + std::to_string(i) + "\nconv.i.v\ncall vmt_arg 1\n"; }
// A value holding an array (local 3).
const std::string kArray = "push.d 2.5\nconv.d.v\npushi 1\npop.v.v local 3 idx\npush.v 3\n";
// Uses local 2 where kArray uses local 3, so one program can hold both and compare two distinct
// arrays; `push.v 3` after kArray pushes the same array a second time.
const std::string kOtherArray = "push.d 1\nconv.d.v\npushi 0\npop.v.v local 2 idx\npush.v 2\n";
// Dividing reals by zero is no error, so 0/0 leaves a NaN. It is a plain real on the stack; a
// program that needs a value must add conv.d.v.
const std::string kNaN = "push.d 0\npush.d 0\ndiv.d.d\n";

// One program and its expected result. `value` is compared exactly, through Number(); `kind` is
// checked by the first test only, the comparison test reads just the value.
struct Edge {
    std::string program;
    uint32_t kind;
    double value;
};

TEST_F(VmHandlerEdges, MixedOperandsGiveTheKindsOfTheRules) {
    // What the moves of the real -8 by 1 round to. The signed move gives -4, which read as 64
    // unsigned bits is 2^64 - 4, and the nearest double is 2^64; the unsigned move gives 2^63 - 4,
    // which rounds to 2^63.
    const double two64 = 18446744073709551616.0, two63 = 9223372036854775808.0;
    // The left operand is pushed first, while the first type letter names the top one: in `pushi
    // 7, push.d 2.9, rem.d.i` the d is the divisor. Reals are truncated for bitwise work: 6.9 and
    // 3.2 give 6 & 3 = 2, again a real. An int32 move by 33 moves by 1; an int64 move by 64 clears
    // the value, yet one by 256 leaves it as it was. A real becomes true only above 0.5.
    const Edge cases[] = {
        // Quotients, remainders and integer quotients.
        {"pushi 7\npushi 2\ndiv.i.i\nexit", VALUE_INT32, 3},
        {"push.d 1\npush.d 0\ndiv.d.d\nexit", VALUE_REAL, INFINITY},
        {"push.d 7.5\npush.d 2\nrem.d.d\nexit", VALUE_REAL, 3},
        {"pushi -7\npushi 2\nrem.i.i\nexit", VALUE_INT32, -3},
        {"pushi 7\npush.d 2.9\nrem.d.i\nexit", VALUE_REAL, 3},  // the divisor truncated to 2
        {"push.d -5.5\npushi 2\nmod.i.d\nexit", VALUE_REAL, -1.5},
        {"pushi 5\npush.d 1e-10\nmod.d.i\nexit", VALUE_REAL, std::fmod(5.0, 1e-10)},
        {"pushi 1\npush.l 2\nadd.l.i\nexit", VALUE_INT64, 3},
        {Arg(0) + "push.d 1.5\nadd.d.v\nret.v", VALUE_REAL, 6.5},
        {Arg(0) + "pushi 2\nadd.i.v\nret.v", VALUE_INT32, 7},
        // Bitwise: reals give reals, bool pairs their own rule.
        {"push.d 6.9\npush.d 3.2\nand.d.d\nexit", VALUE_REAL, 2},
        {"pushi 12\npushi 3\nor.i.i\nexit", VALUE_INT32, 15},
        {"push.l 5\npush.l 1\nxor.l.l\nexit", VALUE_INT64, 4},
        {"push.b 1\npush.b 2\nand.b.b\nexit", VALUE_BOOL, 0},
        {"push.b 1\npush.b 2\nxor.b.b\nexit", VALUE_BOOL, 0},
        {"push.b 0\npush.b 0\nor.b.b\nexit", VALUE_BOOL, 0},
        {"push.d 4\npush.b 1\nor.b.d\nexit", VALUE_REAL, 5},
        // Moves.
        {"pushi 1\npushi 33\nshl.i.i\nexit", VALUE_INT32, 2},
        {"push.l 1\npushi 64\nshl.i.l\nexit", VALUE_INT64, 0},
        {"push.l 1\npush.i 256\nshl.i.l\nexit", VALUE_INT64, 1},
        {"pushi -8\npushi 1\nshr.i.i\nexit", VALUE_INT32, -4},
        {"pushi -8\npushi 1\nshr.i.i unsigned\nexit", VALUE_INT32, 2147483644},
        {"push.d -8\npush.d 1\nshr.d.d\nexit", VALUE_REAL, two64},
        {"push.d -8\npush.d 1\nshr.d.d unsigned\nexit", VALUE_REAL, two63},
        {"push.l 1099511627776\npushi 8\nshr.i.l\nexit", VALUE_INT64, 4294967296.0},
        // In place: neg and not.
        {"push.d 5.7\nnot.d\nexit", VALUE_REAL, -6},
        {"push.b 0\nnot.b\nexit", VALUE_BOOL, 1},
        {"push.b 5\nnot.b\nexit", VALUE_BOOL, 0},
        {Arg(4) + "not.v\nret.v", VALUE_INT32, -1},
        {"push.i -2147483648\nneg.i\nexit", VALUE_INT32, -2147483648.0},
        {"push.b 1\nneg.b\nexit", VALUE_BOOL, -1},
        {"push.b 1\nconv.b.v\nneg.v\nret.v", VALUE_BOOL, -1},  // a bool value keeps its kind
        {"push.f 2.5\nneg.f\nconv.f.d\nexit", VALUE_REAL, -2.5},
        // Conversions.
        {"push.d -2.7\nconv.d.i\nexit", VALUE_INT32, -2},
        {"push.d 0.5\nconv.d.b\nexit", VALUE_BOOL, 0},
        {"push.d 0.51\nconv.d.b\nexit", VALUE_BOOL, 1},
        {"pushi -3\nconv.i.b\nexit", VALUE_BOOL, 0},
        {"push.s 1\nconv.s.d\nexit", VALUE_REAL, 12},
        {"push.s 2\nconv.s.i\nexit", VALUE_INT32, 2147483647},
        {"push.s 3\nconv.s.b\nexit", VALUE_BOOL, 1},
        {"push.s 4\nconv.s.b\nexit", VALUE_BOOL, 0},
        {"push.s 5\nconv.s.b\nexit", VALUE_BOOL, 0},
        {"pushi 3\nconv.i.v\nret.v", VALUE_REAL, 3},
        {"push.l 3\nconv.l.v\nret.v", VALUE_INT64, 3},
        {"push.b 1\nconv.b.v\nret.v", VALUE_BOOL, 1},
        {"push.f 2.5\nconv.f.d\nexit", VALUE_REAL, 2.5},
        {kNaN + "conv.d.i\nexit", VALUE_INT32, -2147483648.0},
        {"push.d 1e10\nconv.d.i\nexit", VALUE_INT32, -2147483648.0},
        {Arg(2) + "conv.v.b\nexit", VALUE_BOOL, 0},  // undefined reads as false
    };
    for (const Edge& c : cases) {
        // ASSERT ends the test when a program fails, so no result of a failed run is compared; the
        // EXPECTs below let the remaining cases go on.
        ASSERT_TRUE(RunArgs(c.program)) << c.program << ": " << error;
        EXPECT_EQ(result.Kind(), c.kind) << c.program;
        EXPECT_EQ(Number(), c.value) << c.program;
    }
    ASSERT_TRUE(RunArgs("push.d 0\nneg.d\nexit"));
    // -0.0 == 0.0 holds, so the table could not tell a lost sign; only the sign bit shows it.
    EXPECT_TRUE(std::signbit(result.real));
}

TEST_F(VmHandlerEdges, ComparisonsFollowTheirClasses) {
    // 0.1 + 0.2 differs from 0.3 in its last bits and still counts as equal, by the epsilon.
    // 2147483647 against -1 has a difference of 2147483648, which an int32 subtraction would turn
    // negative. Unordered operands answer `ne` with true even for 1 and 1, while a NaN fails `ne`
    // as well, unlike in C++.
    const Edge cases[] = {
        {"push.d 0.1\npush.d 0.2\nadd.d.d\npush.d 0.3\nset.d.d eq\nexit", VALUE_BOOL, 1},
        {"push.i 2147483647\npushi -1\nset.i.i gt\nexit", VALUE_BOOL, 1},
        {"push.f 1\npush.f 1\nset.f.f ne\nexit", VALUE_BOOL, 1},  // floats are unordered
        {"push.f 1\npush.f 1\nset.f.f eq\nexit", VALUE_BOOL, 0},
        {"push.s 7\npush.s 6\nset.s.s lt\nexit", VALUE_BOOL, 1},
        {"push.s 6\npush.s 7\nset.s.s gt\nexit", VALUE_BOOL, 1},
        {Arg(2) + Arg(2) + "set.v.v eq\nexit", VALUE_BOOL, 1},  // two undefined values
        {kArray + "push.v 3\nset.v.v eq\nexit", VALUE_BOOL, 1},   // the same array
        {kArray + kOtherArray + "set.v.v ne\nexit", VALUE_BOOL, 1},  // two arrays: unequal, no order
        {kArray + kOtherArray + "set.v.v lt\nexit", VALUE_BOOL, 0},
        {kArray + kOtherArray + "set.v.v gt\nexit", VALUE_BOOL, 0},
        {kNaN + "push.d 1\nset.d.d ne\nexit", VALUE_BOOL, 0},     // a NaN holds for nothing
        {kNaN + "conv.d.v\npush.d 1\nconv.d.v\nset.v.v ne\nexit", VALUE_BOOL, 0},
        {"push.s 5\npushi 1\nset.i.s ne\nexit", VALUE_BOOL, 1},    // a string and a number: unordered
        {"push.s 5\npushi 1\nset.i.s eq\nexit", VALUE_BOOL, 0},
        {"push.d 0.5\npush.b 0\nset.b.d eq\nexit", VALUE_BOOL, 1},  // the difference truncated
        {"push.b 1\npush.s 0\nset.s.b eq\nexit", VALUE_BOOL, 1},    // a string with text counts 1
        {"pushi 1\npushi 1\nset.i.i m0\nexit", VALUE_BOOL, 0},      // code 0 names no comparison
    };
    for (const Edge& c : cases) {
        ASSERT_TRUE(RunArgs(c.program)) << c.program << ": " << error;
        EXPECT_EQ(Number(), c.value) << c.program;
    }
    const double saved = g_MathEpsilon;
    // With this epsilon 1 and 1.005 lie 0.005 apart, so they are equal, and `lt` must then be
    // false although 1 is the smaller number.
    g_MathEpsilon = 0.01;
    ASSERT_TRUE(RunArgs("push.d 1\npush.d 1.005\nset.d.d eq\nexit"));
    EXPECT_EQ(Number(), 1);
    ASSERT_TRUE(RunArgs("push.d 1\npush.d 1.005\nset.d.d lt\nexit"));
    EXPECT_EQ(Number(), 0);
    g_MathEpsilon = saved;
}

TEST_F(VmHandlerEdges, TextsComeFromRepetitionAndConversion) {
    // The count of a repetition is truncated, so 2.9 gives "ab" twice, and a negative count gives
    // the empty text. Each program ends with conv.s.v because ret.v returns a value, not a raw
    // string.
    const std::pair<std::string, const char*> cases[] = {
        {"push.d 2.9\npush.s 0\nmul.s.d\nconv.s.v\nret.v", "abab"},
        {"pushi -1\npush.s 0\nmul.s.i\nconv.s.v\nret.v", ""},
        {"push.d 3.14159265\nconv.d.s\nconv.s.v\nret.v", "3.14159"},
        {"push.d 0.5\nconv.d.s\nconv.s.v\nret.v", "0.5"},
        {"push.l 1099511627776\nconv.l.s\nconv.s.v\nret.v", "1099511627776"},
        {"push.b 1\nconv.b.s\nconv.s.v\nret.v", "true"},
    };
    for (const auto& [program, text] : cases) {
        ASSERT_TRUE(RunArgs(program)) << program << ": " << error;
        // Stops here on another kind, so that text is read from string results only.
        ASSERT_EQ(result.Kind(), VALUE_STRING) << program;
        EXPECT_STREQ(TypedValue_StringText(result), text) << program;
    }
}

TEST_F(VmHandlerEdges, EachHandlerAndOperandHasItsOwnText) {
    // A string inside a value takes the v handlers, a bare push.s the s handlers, and their
    // messages can differ: `div.v.i` reports "DoDiv :1:", `div.s.i` "DoDiv ::".
    const std::string strVar = "push.s 0\nconv.s.v\n";
    // The texts are matched whole, with their uneven spacing and markers, so they must not be
    // tidied. `rem` truncates its divisor, so 0.5 becomes 0 and divides by zero. `mod` refuses
    // 1e-11 but accepts 1e-10 in the table of kinds above. The last case asks for 2147483647 * 2 =
    // 4294967294 bytes, a size past int32 that the message must still show correctly.
    const std::pair<std::string, const char*> cases[] = {
        {"push.d 7.5\npush.d 0.5\nrem.d.d\nexit", "DoRem :: Divide by zero"},
        {"pushi 5\npush.d 1e-11\nmod.d.i\nexit", "DoMod :: Divide by zero"},
        {"pushi 7\npushi 0\nmod.i.i\nexit", "DoMod :: Divide by zero"},
        {"pushi 1\npushi 0\ndiv.i.i\nexit", "DoDiv :: Divide by zero"},
        {"push.s 0\npushi 1\nadd.i.s\nexit", "DoAdd :: Execution Error"},
        {"push.s 0\npushi 3\nmul.i.s\nexit", "DoMul :: Execution Error"},
        {"push.s 0\npushi 1\nsub.i.s\nexit", "DoSub :: Execution Engine - Cannot operate on string type"},
        {"push.f 1\npushi 1\nsub.i.f\nexit", "DoSub:: Execution Error"},
        {"pushi 1\n" + strVar + "div.v.i\nexit", "DoDiv :1: Execution Engine - Cannot operate on string type"},
        {"pushi 1\npush.s 0\ndiv.s.i\nexit", "DoDiv :: Execution Engine - Cannot operate on string type"},
        {strVar + "pushi 1\nrem.i.v\nexit", "DoRem :: Execution Engine - Cannot operate on string type"},
        {"push.s 0\nneg.s\nexit", "DoNeg :: Execution Engine - Cannot operate on string type"},
        {strVar + "neg.v\nexit", "DoNeg :1: Execution Engine - Cannot operate on string type"},
        {strVar + "not.v\nexit", "DoNot :: Execution Engine - Cannot operate on string type"},
        {kArray + "not.v\nexit", "DoNot :: illegal array use"},
        {Arg(2) + "not.v\nexit", "DoNot :: Malformed variable"},
        {"pushi 1\n" + kArray + "shl.v.i\nexit", "DoShl :: illegal array use"},
        {kArray + "pushi 1\nshl.i.v\nexit", "DoShl :2: illegal array use"},
        {"push.s 0\npushi 1\nor.i.s\nexit", "DoOr :2: Execution Engine - Cannot operate on string type"},
        {"pushi 1\npush.s 0\nor.s.i\nexit", "DoOr :: Execution Engine - Cannot operate on string type"},
        {"pushi 1\n" + strVar + "and.v.i\nexit", "DoAnd :1: Execution Engine - Cannot operate on string type"},
        {"pushi 1\n" + Arg(2) + "and.v.i\nexit", "DoAnd :1: undefined value"},
        {"push.d 1\npush.b 1\nxor.b.d\nexit", "DoXor :: Execution Error"},
        {"pushi 1\npush.b 1\nand.b.i\nexit", "DoAnd :: Execution Error"},
        {kArray + "pushi 2\nmul.i.v\nexit", "Variable is malformed"},
        {"pushi 2\n" + kArray + "mul.v.i\nexit", "illegal array use"},
        {"pushi 1\n" + kArray + "add.v.i\nexit", "DoAdd :1: illegal array use"},
        {kArray + "conv.v.i\nexit", "DoConv :1: illegal array use"},
        {"push.v -14 0\nconv.v.i\nexit", "Unable to find a handler for exception DoConv :1: Could not find variable"},
        {"pushi 1\n" + Arg(3) + "set.v.i eq\nexit", "DoSet :1: Malformed variable"},
        {"push.i 2147483647\npush.s 0\nmul.s.i\nexit",
         "DoMul :: a text of 4294967294 bytes is longer than the 67108864 bytes a string may hold"},
    };
    for (const auto& [program, message] : cases) {
        // EXPECT rather than ASSERT: a program that wrongly succeeds is reported and the later
        // cases still run.
        EXPECT_FALSE(RunArgs(program)) << program;
        EXPECT_EQ(error, message) << program;
    }
}

}  // namespace
