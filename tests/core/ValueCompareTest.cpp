/*
 * Pins down how plain reals and typed values compare. Two reals count as equal when their
 * difference lies within the global epsilon, and typed values holding reals follow the same
 * epsilon. Strings compare by their bytes, case included, and a real is not equal to a string
 * here.
 */
#include <gtest/gtest.h>

#include "core/MathEpsilon.h"
#include "core/ValueCompare.h"
#include "ValueTestSupport.h"

namespace {

TEST(ValueComparisons, RealsUseTheMathEpsilon) {
    double sum = 0;
    for (int i = 0; i < 10; ++i) sum += 0.1;
    // Ten steps of 0.1 leave sum just below 1.0, at 0.9999999999999999, so a plain == would fail.
    EXPECT_TRUE(Real_Equal(sum, 1.0));
    EXPECT_FALSE(Real_Less(sum, 1.0));
    EXPECT_TRUE(Real_GreaterEqual(sum, 1.0));
    for (int i = 0; i < 10; ++i) sum -= 0.1;
    EXPECT_TRUE(Real_Equal(sum, 0.0));
    EXPECT_FALSE(Real_Greater(sum, 0.0));
    EXPECT_TRUE(Real_Greater(2e-10, 0.0));
    EXPECT_TRUE(Real_Equal(224 + 56 * 3, 392));

    EXPECT_EQ(TypedValue_Compare(TypedValue_FromReal(0.3), TypedValue_FromReal(0.1 + 0.2)), 0);
    EXPECT_EQ(TypedValue_CompareReal(TypedValue_FromReal(1), 1.0 + 1e-9), -1);
    EXPECT_TRUE(TypedValue_Less(TypedValue_FromReal(1), TypedValue_FromReal(2)));
    EXPECT_TRUE(TypedValue_GreaterEqual(TypedValue_FromInt32(2), TypedValue_FromReal(2)));

    // The epsilon is global state: left at 0.5, it would make later tests take 1 and 1.4 as equal.
    const double saved = g_MathEpsilon;
    g_MathEpsilon = 0.5;
    EXPECT_TRUE(Real_Equal(1, 1.4));
    EXPECT_TRUE(TypedValue_Equal(TypedValue_FromReal(1), TypedValue_FromReal(1.4)));
    g_MathEpsilon = saved;
}

TEST(ValueComparisons, StringsCompareByTheirBytes) {
    TypedValue abc = MakeString("abc");
    TypedValue abd = MakeString("abd");
    TypedValue upper = MakeString("ABC");
    EXPECT_EQ(TypedValue_Compare(abc, abd), -1);
    EXPECT_EQ(TypedValue_Compare(abd, abc), 1);
    EXPECT_TRUE(TypedValue_NotEqual(abc, upper));
    EXPECT_TRUE(TypedValue_EqualsText(abc, "abc"));
    EXPECT_FALSE(TypedValue_EqualsText(abc, "ABC"));
    EXPECT_FALSE(TypedValue_EqualsText(TypedValue_FromReal(0), "0"));
    EXPECT_FALSE(TypedValue_Equal(TypedValue_FromReal(0), abc));
    TypedValue_Free(abc);
    TypedValue_Free(abd);
    TypedValue_Free(upper);
}

}  // namespace
