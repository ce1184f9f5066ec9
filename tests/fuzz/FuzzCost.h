// What one fuzz input cost in memory, for the corpus run: the most the test
// binary's C++ heap (every operator new, counted here) and the runner's large
// blocks (counted by its allocator) held above what they held when the input
// started. Blocks a C library takes with malloc (the image and sound
// libraries' own tables) are not seen.
#pragma once

#include <cstdint>

void FuzzCost_Start();
int64_t FuzzCost_Peak();
