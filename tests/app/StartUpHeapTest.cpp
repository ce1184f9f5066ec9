#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/system/Platform_Heap.h"

namespace {

constexpr size_t kBlockBytes = size_t{24} << 20;  // as large as the renderer's textures at start-up

// The process's anonymous memory backed by large pages, in KiB.
long LargePageKiB() {
    std::ifstream in("/proc/self/smaps_rollup");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("AnonHugePages:", 0) == 0) return std::atol(line.c_str() + 14);
    return -1;
}

// The large pages a block gains when touched whole, in KiB.
long LargePagesOfATouch(char* block) {
    const long before = LargePageKiB();
    std::memset(block, 1, kBlockBytes);
    return LargePageKiB() - before;
}

#if defined(SWAPEM_SANITIZED)
constexpr bool kHeapIsTheLibrarys = false;
#else
constexpr bool kHeapIsTheLibrarys = true;
#endif

TEST(StartUpHeap, BlocksTouchedAtStartUpTakeLargePagesAndAfterItOrdinaryOnes) {
    // Under the address sanitizer malloc is the sanitizer's own, not the C library's heap.
    if (!kHeapIsTheLibrarys) GTEST_SKIP() << "malloc is not the C library's heap in this build";
    std::string modes;
    std::getline(std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled"), modes);
    // Only where large pages come on request can both halves be seen.
    if (modes.find("[madvise]") == std::string::npos || LargePageKiB() < 0)
        GTEST_SKIP() << "large pages are not given on request here: " << modes;
    Platform_HeapLargePagesAtStart(true);
    auto* block = static_cast<char*>(std::malloc(kBlockBytes));
    ASSERT_NE(block, nullptr);
    // A block made after it keeps the first from being the heap's top, so that it stays mapped.
    void* fence = std::malloc(64);
    // Most of the block lies in whole 2 MB spans (the first and last may be cut).
    EXPECT_GE(LargePagesOfATouch(block), 16 * 1024);
    std::free(block);
    Platform_ReturnFreeHeap();
    Platform_HeapLargePagesAtStart(false);
    // The same memory, given back and taken again after start-up, comes back in ordinary pages.
    block = static_cast<char*>(std::malloc(kBlockBytes));
    ASSERT_NE(block, nullptr);
    EXPECT_LE(LargePagesOfATouch(block), 2 * 1024);
    std::free(block);
    std::free(fence);
    // Ending twice, or ending without a start, changes nothing.
    Platform_HeapLargePagesAtStart(false);
}

}  // namespace
