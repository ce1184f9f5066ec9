// The runner's one pseudo-random generator (WELL512a) and its direct forms.
//
// Every random number of the runtime comes from here. The C library's rand is
// seeded separately and serves only the script object model.
#pragma once

#include <cstdint>

// Reseeds the sixteen state words from seed through the LCG step
// x * 214013 + 2531011; returns the seed.
int32_t Random_Seed(int32_t seed);
// The seed of the last seeding, as random_get_seed reports it.
uint32_t Random_GetSeed();
// Old-version mode changes only the mixing constant, not the state.
void Random_UseOldVersion(bool old);
uint32_t Random_Next();
// x * (draw / 2^32): in [0, x) for positive x.
double Random_Fraction(double x);
// draw modulo |n|; an empty range (n = 0) answers 0 without drawing.
uint32_t Random_Int(int32_t n);
// Two draws form a 63-bit value; the answer lies in [0, |n|) with the sign of n (0 for n = 0).
int64_t Random_Below64(int64_t n);

// An integer in [0, n], or [n, 0] for negative n (irandom).
int64_t Random_UpTo64(int64_t n);
// An integer in [min(a, b), max(a, b)] inclusive (irandom_range).
int64_t Random_Between64(int64_t a, int64_t b);
// Seed made from the clock (randomize); returns the new seed.
uint32_t Random_Randomize();
// The seed randomize makes of a clock value: (high + low) XOR low with its 16-bit halves exchanged.
uint32_t Random_ClockSeed(uint64_t t);

// Direct forms called by compiled game code.
double RandomDirect(double x);
double RandomRangeDirect(double a, double b);
int64_t IRandomDirect(int32_t n);
