/*
 * Pins the text made from doubles: shortest form when 0 digits are asked for, otherwise rounded to
 * that many significant digits. Layout tests go through one helper; the last test calls the
 * library directly to find which buffer sizes are refused with null.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "core/RealText.h"

namespace {

std::string Shortest(double d, int digits = 0) {
    char buffer[256];
    char* end = Real_ToShortestText(buffer, &d, digits, sizeof buffer);
    if (!end) return "<null>";
    EXPECT_EQ(static_cast<size_t>(end - buffer), std::strlen(buffer));
    return buffer;
}

TEST(RealText, ShortestDigitsInPlainOrExponentialLayout) {
    struct Case { double value; const char* text; };
    // At the large end the zeros to append decide, not the magnitude: 1e20 and 1.23e22 both need
    // 20 and stay plain, while 1e21 and 1.23e23 need 21 and turn exponential.
    const Case cases[] = {
        {123.456, "123.456"},
        {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333333333"},
        {0.000001, "0.000001"},
        {0.0000001, "1e-7"},
        {1.5e-7, "1.5e-7"},
        {1e21, "1e+21"},
        {1e20, "100000000000000000000"},
        {1.23e22, "12300000000000000000000"},
        {1.23e23, "1.23e+23"},
        {-2.5, "-2.5"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {100, "100"},
        {0.5, "0.5"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
        {0.0, "0"},
        {-0.0, "-0"},
    };
    for (const Case& c : cases) EXPECT_EQ(Shortest(c.value), c.text) << c.text;
}

TEST(RealText, SignificantDigitsAreRoundedAndTrimmed) {
    EXPECT_EQ(Shortest(1.0 / 3.0, 3), "0.333");
    EXPECT_EQ(Shortest(2.5, 5), "2.5");
    // Rounded to 12, then filled with zeros to keep the magnitude.
    EXPECT_EQ(Shortest(123456, 2), "120000");
    EXPECT_EQ(Shortest(0.1, 25), "0.1000000000000000055511151");
}

TEST(RealText, SmallBuffersAreRefused) {
    char buffer[32];
    double d = 123.456;
    EXPECT_EQ(Real_ToShortestText(buffer, &d, 25, 34 - 1), nullptr);  // below digits + 10
    EXPECT_EQ(Real_ToShortestText(buffer, &d, 0, 9), nullptr);
    // Six digits with the point after the third: k is 6, so 11 bytes are refused and 12 suffice.
    const char digits[] = "123456";
    EXPECT_EQ(Real_FormatDigits(buffer, digits, digits + 6, 3, false, 11), nullptr);  // below k + 6
    EXPECT_NE(Real_FormatDigits(buffer, digits, digits + 6, 3, false, 12), nullptr);
    EXPECT_STREQ(buffer, "123.456");
    // Fits the k + 6 rule but not the zeros of the layout.
    EXPECT_EQ(Real_FormatDigits(buffer, digits, digits + 1, 20, true, 8), nullptr);
}

}  // namespace
