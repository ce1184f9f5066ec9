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

}  // namespace
