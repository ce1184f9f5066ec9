// Number text of the script library: radix text, the fixed, exponential and
// precision forms, parseInt and parseFloat, Math.round and Math.pow. Where the
// runner deliberately answers otherwise than the script standard, the
// standard's answer is in the comment.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "script/JS_NumberText.h"

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(JsNumberText, RadixText) {
    struct Case { double value; int radix; const char* text; };
    const Case cases[] = {
        {255, 16, "ff"}, {-2.5, 2, "-10.1"}, {0.5, 2, "0.1"}, {0, 2, "0"}, {35, 36, "z"},
        {4294967296.0, 16, "100000000"}, {-255.5, 16, "-ff.8"}, {kNaN, 8, "NaN"}, {-kInf, 2, "-Infinity"},
    };
    for (const Case& c : cases) EXPECT_EQ(JS_Number_ToRadixText(c.value, c.radix), c.text) << c.text;
    // A fraction that never ends in radix 3 stops after a bounded number of digits.
    const std::string third = JS_Number_ToRadixText(0.1, 3);
    EXPECT_EQ(third.rfind("0.0022002200220022", 0), 0u) << third;
    EXPECT_LT(third.size(), 1200u);
    // The largest double in binary: its 1024 integral digits, all written.
    EXPECT_EQ(JS_Number_ToRadixText(std::numeric_limits<double>::max(), 2).size(), 1024u);
}

TEST(JsNumberText, FixedExponentialPrecision) {
    EXPECT_EQ(JS_Number_ToFixedText(1.005, 0), "1");
    EXPECT_EQ(JS_Number_ToFixedText(3.14159, 2), "3.14");
    // The magnitude test: 1e21 and beyond give the decimal text.
    EXPECT_EQ(JS_Number_ToFixedText(-1e21, 2), "-1e+21");
    EXPECT_EQ(JS_Number_ToFixedText(kNaN, 2), "NaN");
    EXPECT_EQ(JS_Number_ToExponentialText(123456, 5), "1.23456e+05");  // the standard writes 1.23456e+5
    EXPECT_EQ(JS_Number_ToExponentialText(-kInf, 5), "-Infinity");
    struct Case { double value; int precision; const char* text; };
    const Case cases[] = {
        {5, 3, "5.00"}, {-5, 3, "-5.00"}, {0.5, 3, "0.500"}, {0.05, 2, "0.050"}, {100, 5, "100.00"},
        {0, 3, "0.00"}, {123.456, 4, "123.5"}, {kInf, 3, "Infinity"},
        {123456, 2, "1.2e+05"},  // the standard writes 1.2e+5
    };
    for (const Case& c : cases) EXPECT_EQ(JS_Number_ToPrecisionText(c.value, c.precision), c.text) << c.text;
}

TEST(JsNumberText, ParseInt) {
    struct Case { const char* text; int32_t radix; double value; };
    const Case cases[] = {
        {"  -0x1F", 0, -31}, {"0x1f", 16, 31}, {"ff", 16, 255}, {"12abc", 0, 12}, {"101", 2, 5},
        {"z", 36, 35}, {"+7", 10, 7}, {"\t\n\f\r 42", 0, 42},
        // The digits wrap in a 32-bit integer (the standard gives 4294967297 and 2147483648).
        {"4294967297", 10, 1}, {"2147483648", 10, -2147483648.0},
        {"0xFFFFFFFF", 0, -1},  // the standard gives 4294967295
    };
    for (const Case& c : cases) EXPECT_EQ(JS_ParseIntText(c.text, c.radix), c.value) << c.text;
    const Case nanCases[] = {
        {"0x", 16, 0}, {"12", 37, 0}, {"12", 1, 0}, {"\v12", 0, 0}, {"", 0, 0}, {"-", 0, 0}, {"9", 8, 0},
    };
    for (const Case& c : nanCases) EXPECT_TRUE(std::isnan(JS_ParseIntText(c.text, c.radix))) << c.text;
}

TEST(JsNumberText, ParseFloat) {
    struct Case { const char* text; double value; };
    const Case cases[] = {
        {" 2.5x", 2.5}, {"-.5", -0.5}, {"+1e3", 1000}, {"1e", 1}, {"1e-400", 0}, {"3.", 3}, {"0x10", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(JS_ParseFloatText(c.text), c.value) << c.text;
    // 1e400 is no number here (the standard gives Infinity); so is "Infinity" (the standard reads it).
    for (const char* text : {"1e400", "abc", "", ".", "Infinity", "\v1"})
        EXPECT_TRUE(std::isnan(JS_ParseFloatText(text))) << text;
}

TEST(JsNumberText, MathRoundAndPow) {
    struct RoundCase { double x; int32_t r; };
    // Ties go to the even integer (the standard rounds ties up: 3, -2, 1, 0 for the first four).
    const RoundCase rounds[] = {
        {2.5, 2}, {-2.5, -2}, {0.5, 0}, {-0.5, 0}, {3.5, 4}, {1.4, 1}, {-1.6, -2},
        // Outside the 32-bit range and NaN give the lowest integer (the standard gives NaN and the number).
        {kNaN, INT32_MIN}, {3e9, INT32_MIN}, {-3e9, INT32_MIN}, {2147483647.0, 2147483647},
    };
    for (const RoundCase& c : rounds) EXPECT_EQ(JS_MathRound(c.x), c.r) << c.x;

    EXPECT_EQ(JS_MathPow(kNaN, 0), 1);
    EXPECT_TRUE(std::isnan(JS_MathPow(-8, 1.0 / 3)));
    EXPECT_TRUE(std::isnan(JS_MathPow(1, kInf)));
    EXPECT_TRUE(std::isnan(JS_MathPow(-1, -kInf)));
    EXPECT_EQ(JS_MathPow(-kInf, 3), -kInf);
    EXPECT_EQ(JS_MathPow(-kInf, 2), kInf);
    EXPECT_TRUE(std::signbit(JS_MathPow(-kInf, -3)));
    EXPECT_EQ(JS_MathPow(-0.0, -3), -kInf);
    EXPECT_EQ(JS_MathPow(0.0, -1), kInf);
    EXPECT_EQ(JS_MathPow(0.5, kInf), 0);
    EXPECT_EQ(JS_MathPow(2, -kInf), 0);
    EXPECT_EQ(JS_MathPow(-2, 3), -8);
    // An exponent beyond the 32-bit range counts as no integer (the standard gives Infinity).
    EXPECT_TRUE(std::isnan(JS_MathPow(-2, 1e10)));
}

}  // namespace
