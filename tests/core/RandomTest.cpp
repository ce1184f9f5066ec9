#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

#include "core/Common_Random.h"

namespace {

std::vector<uint32_t> Draws(int n) {
    std::vector<uint32_t> out;
    for (int i = 0; i < n; ++i) out.push_back(Random_Next());
    return out;
}

}  // namespace

// Only a process that has drawn nothing shows the start-up state, and other
// tests of this binary may have drawn before this one: the threadsafe death
// test's child is a new process of this binary running only this test.
TEST(RandomGenerator, SeededWithZeroAtStart) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            uint32_t seed = Random_GetSeed();
            std::vector<uint32_t> atStart = Draws(4);
            std::fprintf(stderr, "seed %u draws %08x %08x %08x %08x\n", seed, atStart[0], atStart[1], atStart[2],
                         atStart[3]);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "seed 0 draws cdc05dcf f6780aef 41457df1 a5bc7f31");
}

TEST(RandomGenerator, KnownSequencesAfterSeeding) {
    // Seed 12345 drives the LCG step negative, so the arithmetic shift leaves
    // ones in bits 16 to 30 of some state words; the draws depend on it.
    struct Case {
        int32_t seed;
        std::vector<uint32_t> draws;
    } cases[] = {
        {1, {0x176c4976u, 0x67312ae8u, 0xe23c7ab9u, 0x63fd35a0u}},
        {-1, {0x9720e69du, 0x97b8085du, 0xeda9cde8u, 0xcb5884dbu}},
        {12345, {0x6645f496u, 0x2034eb28u, 0x82082b01u, 0x7a69ecf3u}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Random_Seed(c.seed), c.seed);
        EXPECT_EQ(Draws(4), c.draws) << c.seed;
        EXPECT_EQ(Random_GetSeed(), static_cast<uint32_t>(c.seed));
    }
}

TEST(RandomGenerator, OldVersionGivesTheSameSequence) {
    Random_Seed(777);
    std::vector<uint32_t> normal = Draws(64);
    Random_UseOldVersion(true);
    Random_Seed(777);
    std::vector<uint32_t> old = Draws(64);
    Random_UseOldVersion(false);
    EXPECT_EQ(normal, old);
}

TEST(RandomGenerator, RangesOfTheHelpers) {
    Random_Seed(5);
    std::set<int64_t> upTo1, upToMinus3, between;
    for (int i = 0; i < 400; ++i) {
        double f = Random_Fraction(1.0);
        EXPECT_GE(f, 0.0);
        EXPECT_LT(f, 1.0);
        EXPECT_EQ(Random_UpTo64(0), 0);
        upTo1.insert(Random_UpTo64(1));
        upToMinus3.insert(Random_UpTo64(-3));
        between.insert(Random_Between64(7, 3));
        EXPECT_EQ(Random_Between64(5, 5), 5);
        double r = RandomRangeDirect(4, 2);
        EXPECT_GE(r, 2.0);
        EXPECT_LT(r, 4.0);
        double neg = RandomDirect(-10);
        EXPECT_GT(neg, -10.0);
        EXPECT_LE(neg, 0.0);
        EXPECT_EQ(RandomDirect(0), 0.0);
        int64_t d = IRandomDirect(-2);
        EXPECT_TRUE(d >= -2 && d <= 0);
        EXPECT_LT(Random_Int(-6), 6u);
    }
    EXPECT_EQ(upTo1, (std::set<int64_t>{0, 1}));
    EXPECT_EQ(upToMinus3, (std::set<int64_t>{-3, -2, -1, 0}));
    EXPECT_EQ(between, (std::set<int64_t>{3, 4, 5, 6, 7}));
}

TEST(RandomGenerator, Below64UsesTwoDrawsLowWordFirst) {
    Random_Seed(9);
    uint64_t low = Random_Next();
    uint64_t high = Random_Next() & 0x7FFFFFFFu;
    int64_t v = static_cast<int64_t>((high << 32) | low);
    Random_Seed(9);
    EXPECT_EQ(Random_Below64(1000000007), v % 1000000007);
    Random_Seed(9);
    EXPECT_EQ(Random_Below64(-1000000007), -(v % 1000000007));
}

TEST(RandomGenerator, ExtremeArgumentsDoNotFail) {
    Random_Seed(3);
    EXPECT_EQ(Random_Int(0), 0u);
    EXPECT_LE(Random_Below64(LLONG_MIN), 0);
    EXPECT_EQ(Random_Below64(0), 0);
    EXPECT_GE(Random_UpTo64(LLONG_MAX), 0);
    EXPECT_LE(Random_UpTo64(LLONG_MIN), 0);
    // The whole 64-bit range: every value is inside it.
    (void)Random_Between64(LLONG_MIN, LLONG_MAX);
    int64_t near = Random_Between64(LLONG_MAX - 1, LLONG_MAX);
    EXPECT_GE(near, LLONG_MAX - 1);
}

TEST(RandomGenerator, ClockSeed) {
    // (hi + lo) XOR (lo with its 16-bit halves exchanged)
    EXPECT_EQ(Random_ClockSeed(0x0000000212345678ull), (0x12345678u + 2u) ^ 0x56781234u);
    uint32_t seed = Random_Randomize();
    EXPECT_EQ(Random_GetSeed(), seed);
}
