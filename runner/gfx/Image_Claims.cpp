/*
 * Answers whether a decode may hold a given number of bytes, by an optional cap and by a trial
 * allocation.
 */
#include "gfx/Image_Claims.h"

#include <atomic>
#include <cstdlib>

namespace {
std::atomic<uint32_t> g_HoldingPerByte{0};
std::atomic<uint32_t> g_HoldingFree{0};
constexpr uint64_t kProbedFrom = uint64_t(16) << 20;
constexpr uint64_t kManagerHeader = 64;  // more than the manager's own header on a large block
}  // namespace

void Image_SetHoldingCap(uint32_t perByte, uint32_t freeBytes) {
    g_HoldingFree.store(freeBytes, std::memory_order_relaxed);
    g_HoldingPerByte.store(perByte, std::memory_order_relaxed);
}

bool Image_HoldingFits(uint64_t bytes, uint64_t fileBytes) {
    const uint64_t perByte = g_HoldingPerByte.load(std::memory_order_relaxed);
    // With perByte 10 and freeBytes 1000, a 50-byte file may hold up to 1500 bytes.
    return perByte == 0 || bytes <= perByte * fileBytes + g_HoldingFree.load(std::memory_order_relaxed);
}

bool Image_BlockCanBeHad(uint64_t bytes) {
    if (bytes < kProbedFrom) return true;
    // Keeps the sum below from wrapping to a small size that malloc would grant.
    if (bytes > uint64_t(SIZE_MAX) - kManagerHeader) return false;
    void* probe = std::malloc(size_t(bytes + kManagerHeader));
    if (probe == nullptr) return false;
    std::free(probe);
    return true;
}
