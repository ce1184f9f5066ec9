#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/mman.h>

#include "platform/system/Platform_Heap.h"
#include "support/CommandRun.h"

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

// The large pages a plain mapping marked for them gains when touched whole, in KiB: what the kernel
// can give right now, whatever the heap does.
long LargePagesOfAMarkedMapping() {
    const size_t span = size_t{2} << 20;
    void* map = mmap(nullptr, kBlockBytes + span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) return 0;
    char* aligned = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(map) + span - 1) & ~(span - 1));
    long gained = 0;
    if (madvise(aligned, kBlockBytes, MADV_HUGEPAGE) == 0) gained = LargePagesOfATouch(aligned);
    munmap(map, kBlockBytes + span);
    return gained;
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
    // Memory other tests of this process freed is taken again before any new mapping, already touched in
    // ordinary pages: the check runs as the only test of a process of its own, as start-up is a process's first.
    if (std::getenv("SWAPEM_START_HEAP_CHILD") == nullptr) {
        const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        const CommandRun run = RunCommand("SWAPEM_START_HEAP_CHILD=1 '" + self +
                                          "' --gtest_filter=StartUpHeap.BlocksTouchedAtStartUpTakeLargePagesAndAfterItOrdinaryOnes"
                                          " --gtest_shuffle=0 2>&1");
        EXPECT_EQ(run.status, 0) << run.out;
        if (run.out.find("[  SKIPPED ] 1 test") != std::string::npos) GTEST_SKIP() << run.out;
        EXPECT_NE(run.out.find("[  PASSED  ] 1 test"), std::string::npos) << run.out;
        return;
    }
    Platform_HeapLargePagesAtStart(true);
    auto* block = static_cast<char*>(std::malloc(kBlockBytes));
    ASSERT_NE(block, nullptr);
    // A block made after it keeps the first from being the heap's top, so that it stays mapped.
    void* fence = std::malloc(64);
    // Most of the block lies in whole 2 MB spans (the first and last may be cut).
    const long gained = LargePagesOfATouch(block);
    // With memory cut up by other processes the kernel may have no large page to give at all: then
    // neither half can be told apart from ordinary pages.
    if (gained < 16 * 1024 && LargePagesOfAMarkedMapping() < 16 * 1024)
        GTEST_SKIP() << "the kernel gives no large pages now, not even to a marked mapping";
    EXPECT_GE(gained, 16 * 1024);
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
