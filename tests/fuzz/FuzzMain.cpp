// The libFuzzer entry point of one target, chosen when the fuzz build compiles
// this file with SWAPEM_FUZZ_TARGET set; in the test build it is empty.
#ifdef SWAPEM_FUZZ_TARGET
#include "FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return SWAPEM_FUZZ_TARGET(data, size); }
#endif
