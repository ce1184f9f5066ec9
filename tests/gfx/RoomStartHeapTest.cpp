// A room's first frames leave free heap behind them (the renderer compiling its drawing code for the
// room's first draws, the last room's instances and buffers): once the room has shown its first
// frames the heap gives those pages back to the system, and not before.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gfx/GPUTexture.h"
#include "platform/system/Platform_Heap.h"

namespace {

#if defined(SWAPEM_SANITIZED)
constexpr bool kHeapIsTheLibrarys = false;
#else
constexpr bool kHeapIsTheLibrarys = true;
#endif

constexpr size_t kBlockBytes = size_t{8} << 20;

// The share of the whole pages inside [data, data + bytes) that are in memory.
double ResidentShare(const void* data, size_t bytes) {
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t start = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(page - 1);
    std::vector<unsigned char> in((end - start) / page);
    if (in.empty() || mincore(reinterpret_cast<void*>(start), end - start, in.data()) != 0) return -1;
    size_t resident = 0;
    for (unsigned char c : in) resident += c & 1;
    return double(resident) / double(in.size());
}

TEST(RoomStartHeap, FreePagesGoBackOnceTheRoomHasShownItsFirstFramesAndNotBefore) {
    if (!kHeapIsTheLibrarys) GTEST_SKIP() << "malloc is not the C library's heap in this build";
    Platform_KeepHeapForReuse();  // a block of this size from the heap, not a mapping of its own
    // Whatever an earlier test left pending is done with first.
    for (int i = 0; i < 100; ++i) GPUTexture_ReturnFreedMemory(true);
    auto* block = static_cast<char*>(std::malloc(kBlockBytes));
    ASSERT_NE(block, nullptr);
    std::memset(block, 1, kBlockBytes);
    void* fence = std::malloc(64);  // keeps the block from joining the heap's top, which goes back anyway
    const uintptr_t at = reinterpret_cast<uintptr_t>(block);
    std::free(block);
    const auto* freed = reinterpret_cast<const void*>(at);
    ASSERT_GT(ResidentShare(freed, kBlockBytes), 0.9) << "free heap stays in memory until given back";

    GPUTexture_NoteRoomStarted();
    for (int frame = 1; frame < 60; ++frame) {
        GPUTexture_ReturnFreedMemory(true);
        GPUTexture_ReturnFreedMemory(false);  // a frame not shown does not count
    }
    EXPECT_GT(ResidentShare(freed, kBlockBytes), 0.9) << "given back while the room was still starting";
    GPUTexture_ReturnFreedMemory(true);
    EXPECT_LT(ResidentShare(freed, kBlockBytes), 0.1) << "kept after the room's first frames";
    std::free(fence);
}

}  // namespace
