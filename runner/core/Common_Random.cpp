#include "core/Common_Random.h"

#include <time.h>


#include "core/Timing.h"

namespace {

constexpr uint32_t MIX_NORMAL = 0xDA442D24u;
constexpr uint32_t MIX_OLD = 0xDA442D20u;

struct WellState {
    uint32_t words[16];
    uint32_t index;
    uint32_t seed;
    uint32_t mix;
};

constexpr void SeedState(WellState& s, int32_t seed) {
    s.seed = static_cast<uint32_t>(seed);
    uint32_t x = static_cast<uint32_t>(seed);
    for (int i = 0; i < 16; ++i) {
        // The step is taken as a signed value and shifted arithmetically, so a
        // negative y leaves ones in bits 16 to 30: older games depend on those words.
        int32_t y = static_cast<int32_t>(x * 214013u + 2531011u);
        x = static_cast<uint32_t>(y >> 16) & 0x7FFFFFFFu;
        s.words[i] = x;
    }
    s.index = 0;
}

constexpr WellState MakeInitialState() {
    WellState s{};
    s.mix = MIX_NORMAL;
    SeedState(s, 0);
    return s;
}

// Seeded with 0 before any code runs (constant-initialised, so no start-up order issue).
constinit WellState g_Random = MakeInitialState();

// A 63-bit value from two draws: the first is the low word.
uint64_t Draw63() {
    uint64_t low = Random_Next();
    uint64_t high = Random_Next() & 0x7FFFFFFFu;
    return (high << 32) | low;
}

}  // namespace

int32_t Random_Seed(int32_t seed) {
    SeedState(g_Random, seed);
    return seed;
}

uint32_t Random_GetSeed() { return g_Random.seed; }

void Random_UseOldVersion(bool old) { g_Random.mix = old ? MIX_OLD : MIX_NORMAL; }

uint32_t Random_Next() {
    uint32_t* st = g_Random.words;
    uint32_t i = g_Random.index;
    uint32_t a = st[i];
    uint32_t c = st[(i + 13) & 15];
    uint32_t b = a ^ c ^ (a << 16) ^ (c << 15);
    c = st[(i + 9) & 15];
    c ^= c >> 11;
    a = b ^ c;
    st[i] = a;
    uint32_t d = a ^ ((a << 5) & g_Random.mix);
    i = (i + 15) & 15;
    a = st[i];
    st[i] = a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (c << 28);
    g_Random.index = i;
    return st[i];
}

double Random_Fraction(double x) { return x * (static_cast<double>(Random_Next()) / 4294967296.0); }

uint32_t Random_Int(int32_t n) {
    if (n == 0) return 0;
    uint32_t magnitude = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    return Random_Next() % magnitude;
}

int64_t Random_Below64(int64_t n) {
    uint64_t v = Draw63();
    if (n == 0) return 0;
    // Magnitudes are taken unsigned so that the most negative n does not overflow.
    uint64_t magnitude = n < 0 ? 0u - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    uint64_t r = v % magnitude;
    return n < 0 ? static_cast<int64_t>(0u - r) : static_cast<int64_t>(r);
}

int64_t Random_UpTo64(int64_t n) {
    // Span |n| + 1 so that n itself can come out; irandom(0) is always 0.
    uint64_t v = Draw63();
    if (n >= 0) {
        uint64_t span = static_cast<uint64_t>(n) + 1u;
        return static_cast<int64_t>(v % span);
    }
    uint64_t span = (0u - static_cast<uint64_t>(n)) + 1u;
    return static_cast<int64_t>(0u - v % span);
}

int64_t Random_Between64(int64_t a, int64_t b) {
    int64_t low = a >= b ? b : a;
    int64_t high = a >= b ? a : b;
    uint64_t span = static_cast<uint64_t>(high) - static_cast<uint64_t>(low) + 1u;
    uint64_t v = Draw63();
    // span 0 means the whole 64-bit range: every 63-bit draw already lies in it.
    uint64_t offset = span == 0 ? v : v % span;
    return static_cast<int64_t>(static_cast<uint64_t>(low) + offset);
}

uint32_t Random_ClockSeed(uint64_t t) {
    uint32_t lo = static_cast<uint32_t>(t);
    uint32_t hi = static_cast<uint32_t>(t >> 32);
    return (hi + lo) ^ ((lo << 16) | (lo >> 16));
}

uint32_t Random_Randomize() {
    // The clock's microseconds since start-up plus its raw reading at start-up
    // (monotonic nanoseconds here), recovered from one reading of each.
    uint64_t sinceStart = Timing_Now();
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t nowNs = static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
    uint64_t startValue = nowNs - sinceStart * 1000u;
    uint32_t seed = Random_ClockSeed(sinceStart + startValue);
    Random_Seed(static_cast<int32_t>(seed));
    return seed;
}

double RandomDirect(double x) { return Random_Fraction(1.0) * x; }

double RandomRangeDirect(double a, double b) {
    double low = a < b ? a : b;
    double high = a < b ? b : a;
    return low + Random_Fraction(1.0) * (high - low);
}

int64_t IRandomDirect(int32_t n) { return Random_UpTo64(n); }
