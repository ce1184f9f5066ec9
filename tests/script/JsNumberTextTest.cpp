// Number text of the script library: radix text, the fixed, exponential and
// precision forms, Math.round and Math.pow. Where the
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
