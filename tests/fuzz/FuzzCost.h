// What one fuzz input cost in memory, for the corpus run: the most the
// process's heap held at once above what it held when the input started.
// Every block taken with malloc is counted (the test binary's own malloc and
// its kin: the runner's allocator and the C libraries' tables alike), except
// under AddressSanitizer, which keeps its own malloc: there the test binary's
// operator new and the runner's large blocks are counted, and blocks a C
// library takes with malloc are not seen.
#pragma once

#include <cstdint>

void FuzzCost_Start();
int64_t FuzzCost_Peak();
// Whether FuzzCost_Peak counts every malloc block (false under the sanitizer).
bool FuzzCost_CountsMalloc();
