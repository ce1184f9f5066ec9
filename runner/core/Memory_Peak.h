// The most the calling thread's large blocks (those past the pools' sizes)
// have held at once since Memory_PeakReset, above what they held then: what
// making a result held at its busiest, counted by the allocator itself rather
// than read from the system's resident pages.
#pragma once

#include <cstdint>

void Memory_PeakReset();
int64_t Memory_PeakAbove();
