// `mod` of two reals answers what C's fmod answers, to the bit, with its
// quick quotient or without: special values, remainders of zero (signed),
// quotients near 2^53 and random pairs over every exponent.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include "vm/VM_RealMod.h"

namespace {

uint64_t RealModBits(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    return std::isnan(v) ? 0x7ff8000000000000ull : bits;  // any NaN is a NaN
}

TEST(VmRealMod, AnswersWhatFmodAnswersToTheBit) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double tiny = std::numeric_limits<double>::denorm_min();
    const double values[] = {0.0, -0.0, 1.0, -1.0, 7.5, -7.5, 3.0, 0.1, 0.3, 1e-10, 2.5e-10, 1e300, -1e300,
                             9007199254740991.0, 9007199254740992.0, 9007199254740993.0 * 3, 1000003.0, 7919.0,
                             123456789.123, tiny, 3 * tiny, std::numeric_limits<double>::max(), inf, -inf, nan,
                             4294967296.0, 0.7, 1.0 / 3.0};
    for (double x : values)
        for (double y : values) {
            if (y == 0.0) continue;
            EXPECT_EQ(RealModBits(vm::VM_RealMod(x, y)), RealModBits(std::fmod(x, y))) << x << " mod " << y;
        }
    // Random pairs: whole numbers as a game's counters and keys make them,
    // and reals of any exponent and sign.
    std::mt19937_64 random(20261216);
    std::uniform_int_distribution<int64_t> whole(-4000000000000ll, 4000000000000ll);
    std::uniform_int_distribution<uint64_t> bits;
    int checked = 0, differing = 0;
    for (int i = 0; i < 2000000; ++i) {
        double x, y;
        if (i % 2 == 0) {
            x = static_cast<double>(whole(random));
            y = static_cast<double>(whole(random) % 100000);
        } else {
            uint64_t a = bits(random), b = bits(random);
            // Exponents near each other most of the time: the quotients a loop meets.
            if (i % 4 == 1) b = (b & 0x800fffffffffffffull) | ((a & 0x7ff0000000000000ull) + (b % 60 << 52) - (30ull << 52)) % (0x7ffull << 52);
            std::memcpy(&x, &a, 8);
            std::memcpy(&y, &b, 8);
        }
        if (y == 0.0) continue;
        ++checked;
        if (RealModBits(vm::VM_RealMod(x, y)) != RealModBits(std::fmod(x, y))) ++differing;
    }
    EXPECT_GT(checked, 1900000);
    EXPECT_EQ(differing, 0);
}

// The whole-number path for a divisor that is a power of two: fmod's bits for
// every whole x below 2^63 in size (signed zeros, negatives, the edges of the
// 64-bit truncation), and no answer for anything else.
TEST(VmRealMod, PowerOfTwoDivisorsAnswerWhatFmodAnswersForWholeNumbers) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double wholes[] = {0.0, -0.0, 1.0, -1.0, 2.0, 1023.0, 1024.0, -1024.0, 1025.0, -1025.0, 4197375.0,
                             2147483647.0, 2147483648.0, -2147483648.0, 4294967297.0, 9007199254740992.0,
                             -9007199254740994.0, 9223372036854774784.0, -9223372036854774784.0, 1e18, -3e15};
    std::mt19937_64 random(20261226);
    std::uniform_int_distribution<int64_t> whole(-(int64_t{1} << 62), int64_t{1} << 62);
    std::uniform_int_distribution<int> shift(0, 62);
    for (uint32_t k = 0; k <= 31; ++k) {
        const uint32_t power = uint32_t{1} << k;
        auto check = [&](double x) {
            double out = 12345.0;
            ASSERT_TRUE(vm::VM_RealModPowerOfTwo(x, power, out)) << x << " mod " << power;
            for (double y : {static_cast<double>(power), -static_cast<double>(power)})
                EXPECT_EQ(RealModBits(out), RealModBits(std::fmod(x, y))) << x << " mod " << y;
        };
        for (double x : wholes) check(x);
        for (int i = 0; i < 20000; ++i) check(static_cast<double>(whole(random) >> shift(random)));
        // A fraction, 2^63 and beyond, infinities and NaN: the quotient's way answers them.
        for (double x : {0.5, -1024.25, 1e-300, 9223372036854775808.0, -9223372036854775808.0, 1e300, inf, -inf, nan}) {
            double out = 12345.0;
            EXPECT_FALSE(vm::VM_RealModPowerOfTwo(x, power, out)) << x << " mod " << power;
        }
    }
}

}  // namespace
