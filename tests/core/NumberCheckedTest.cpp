// The one conversion of a real to an integer and the saturating integer arithmetic: what every edge
// number becomes, and that the number getters read arguments exactly as the conversion does.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "core/Argument_Read.h"
#include "core/Function.h"
#include "core/Number_Checked.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int32_t kMin32 = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax32 = std::numeric_limits<int32_t>::max();
constexpr int64_t kMin64 = std::numeric_limits<int64_t>::min();
// As a double this limit rounds up to 2^63, one past the largest int64, so the 2^63 row below must
// already read as out of range.
constexpr int64_t kMax64 = std::numeric_limits<int64_t>::max();

// One real with the integer expected from each conversion. The fraction is dropped toward zero
// before the range matters: 2147483647.9 still fits int32, and -1.9 gives -1.
struct EdgeRealCase {
    double real;
    // Finite reals beyond either end both give the minimum, so 2147483648.0 becomes kMin32.
    // Infinities and NaN give 0.
    int32_t int32;          // the getters' reading
    // Differs from the plain reading for values above the range and for infinities, which go to
    // the end on their side. NaN stays 0.
    int32_t int32Nearest;   // the nearer end
    int64_t int64;
    int64_t int64Nearest;
    // The low 32 bits of the int64 reading, so it wraps where int32 does not: -1.9 gives
    // 0xFFFFFFFF, -2147483649.0 gives 2147483647 and 2^53 gives 0.
    uint32_t uint32;
    // Follows the int32 rule and does not wrap: 2147483647.0 gives -128, where keeping the low
    // byte would give -1.
    int8_t int8;
};

const EdgeRealCase kRealCases[] = {
    {0.0, 0, 0, 0, 0, 0u, 0},
    {-0.0, 0, 0, 0, 0, 0u, 0},
    {0.5, 0, 0, 0, 0, 0u, 0},
    {-0.5, 0, 0, 0, 0, 0u, 0},
    {1.9, 1, 1, 1, 1, 1u, 1},
    {-1.9, -1, -1, -1, -1, 0xFFFFFFFFu, -1},
    {2147483647.0, kMax32, kMax32, 2147483647, 2147483647, 2147483647u, -128},
    {2147483647.9, kMax32, kMax32, 2147483647, 2147483647, 2147483647u, -128},
    {2147483648.0, kMin32, kMax32, 2147483648, 2147483648, 2147483648u, -128},
    {-2147483648.0, kMin32, kMin32, -2147483648LL, -2147483648LL, 2147483648u, -128},
    {-2147483648.9, kMin32, kMin32, -2147483648LL, -2147483648LL, 2147483648u, -128},
    {-2147483649.0, kMin32, kMin32, -2147483649LL, -2147483649LL, 2147483647u, -128},
    {4294967295.0, kMin32, kMax32, 4294967295LL, 4294967295LL, 0xFFFFFFFFu, -128},
    {9007199254740992.0, kMin32, kMax32, 9007199254740992LL, 9007199254740992LL, 0u, -128},  // 2^53
    {9223372036854775808.0, kMin32, kMax32, kMin64, kMax64, 0u, -128},                       // 2^63
    {-9223372036854775808.0, kMin32, kMin32, kMin64, kMin64, 0u, -128},                      // -2^63
    {1e308, kMin32, kMax32, kMin64, kMax64, 0u, -128},
    {-1e308, kMin32, kMin32, kMin64, kMin64, 0u, -128},
    {kInf, 0, kMax32, 0, kMax64, 0u, 0},
    {-kInf, 0, kMin32, 0, kMin64, 0u, 0},
    {std::nan(""), 0, 0, 0, 0, 0u, 0},
    {127.0, 127, 127, 127, 127, 127u, 127},
    {128.0, 128, 128, 128, 128, 128u, -128},
};

TEST(NumberChecked, EveryRealHasOneIntegerReadingOfEachType) {
    for (const EdgeRealCase& c : kRealCases) {
        SCOPED_TRACE(c.real);
        EXPECT_EQ(Real_ToInteger<int32_t>(c.real), c.int32);
        // The extra parentheses keep the macro from splitting its arguments at the comma between
        // the template arguments.
        EXPECT_EQ((Real_ToInteger<int32_t, OutOfRange::Nearest>(c.real)), c.int32Nearest);
        EXPECT_EQ(Real_ToInteger<int64_t>(c.real), c.int64);
        EXPECT_EQ((Real_ToInteger<int64_t, OutOfRange::Nearest>(c.real)), c.int64Nearest);
        EXPECT_EQ(Real_ToInteger<uint32_t>(c.real), c.uint32);
        EXPECT_EQ(Real_ToInteger<int8_t>(c.real), c.int8);
        // The readings the argument readers name are the conversion's.
        EXPECT_EQ(Real_ArgumentInt32(c.real), c.int32);
        EXPECT_EQ(Real_ArgumentUint32(c.real), c.uint32);
    }
}

// The getters, inline fast path and full path alike, read a real argument as the conversion does.
TEST(NumberChecked, TheNumberGettersReadEveryRealAsTheConversionDoes) {
    for (const EdgeRealCase& c : kRealCases) {
        SCOPED_TRACE(c.real);
        // Only the kind changes, so the stored real survives: 128.0 marked as a boolean must still
        // read 128, not 1.
        for (bool asBool : {false, true}) {  // a boolean holds its real too and takes the full path
            TypedValue arg = TypedValue_FromReal(c.real);
            if (asBool) arg.kind = VALUE_BOOL;
            EXPECT_EQ(QBGetInt32(&arg, 0), c.int32);
            EXPECT_EQ(QBGetInt64(&arg, 0), c.int64);
            EXPECT_EQ(QBGetUint32(&arg, 0), c.uint32);
        }
    }
}

TEST(NumberChecked, SumsDifferencesAndProductsStopAtTheEndsOfTheRange) {
    struct Case {
        int32_t a, b;
        int32_t sum, difference, product;
    };
    // Results that fit stay exact, the others stop at the end on the side of the true result:
    // kMin32 * -1 is 2147483648, one too many, so kMax32, while kMin32 - 1 stays kMin32.
    const Case cases[] = {
        {2, 3, 5, -1, 6},
        {kMin32, 1, kMin32 + 1, kMin32, kMin32},
        {kMin32, -1, kMin32, kMin32 + 1, kMax32},
        {kMax32, 1, kMax32, kMax32 - 1, kMax32},
        {kMin32, 1900, kMin32 + 1900, kMin32, kMin32},
        {kMin32, kMin32, kMin32, 0, kMax32},
        {kMax32, kMin32, -1, kMax32, kMin32},
        {-32000, 32000, 0, -64000, -1024000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + ", " + std::to_string(c.b));
        EXPECT_EQ(Int32_AddSaturate(c.a, c.b), c.sum);
        EXPECT_EQ(Int32_SubSaturate(c.a, c.b), c.difference);
        EXPECT_EQ(Int32_MulSaturate(c.a, c.b), c.product);
    }
    EXPECT_EQ(Int64_AddSaturate(kMax64, 1), kMax64);
    EXPECT_EQ(Int64_AddSaturate(kMin64, -1), kMin64);
    // Operands of opposite sign cannot overflow a sum, so extreme inputs alone must not trigger
    // the limit.
    EXPECT_EQ(Int64_AddSaturate(kMin64, kMax64), -1);
    EXPECT_EQ(Int64_MulSaturate(kMin64, -1), kMax64);
    EXPECT_EQ(Int64_MulSaturate(kMax64, 2), kMax64);
    EXPECT_EQ(Int64_MulSaturate(kMax64, -2), kMin64);
    EXPECT_EQ(Int64_MulSaturate(-3, 5), -15);
    // Widening before the multiplication keeps the product, -68719476736000, exact until it is
    // narrowed; in 32 bits it would overflow first.
    EXPECT_EQ(Integer_Saturate<int32_t>(int64_t{kMin32} * 32000), kMin32);
    EXPECT_EQ(Integer_Saturate<int32_t>(int64_t{kMax32} + 1), kMax32);
    EXPECT_EQ(Integer_Saturate<int32_t>(-5), -5);
    // Negative input stops at 0 for an unsigned target instead of wrapping to 251; likewise 300
    // below gives 255, not 44.
    EXPECT_EQ(Integer_Saturate<uint8_t>(-5), 0);
    EXPECT_EQ(Integer_Saturate<uint8_t>(300), 255);
    EXPECT_EQ(Integer_Saturate<uint32_t>(kMax64), 0xFFFFFFFFu);
}

}  // namespace
