// The test binary's own operator new and delete: each block's usable size is
// added to a count whose peak FuzzCost_Peak reports. One relaxed add and a
// compare per block keep the corpus run as fast as it was.
#include "FuzzCost.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "core/Memory_Peak.h"

namespace {

std::atomic<int64_t> g_HeapBytes{0};
std::atomic<int64_t> g_HeapPeak{0};
int64_t g_HeapBase = 0;

void* Take(size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) return nullptr;
    const int64_t now = g_HeapBytes.fetch_add(int64_t(malloc_usable_size(block)), std::memory_order_relaxed) +
                        int64_t(malloc_usable_size(block));
    int64_t peak = g_HeapPeak.load(std::memory_order_relaxed);
    while (now > peak && !g_HeapPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
    return block;
}

void Give(void* block) {
    if (block == nullptr) return;
    g_HeapBytes.fetch_sub(int64_t(malloc_usable_size(block)), std::memory_order_relaxed);
    std::free(block);
}

void* TakeOrThrow(size_t size) {
    for (;;) {
        if (void* block = Take(size)) return block;
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) throw std::bad_alloc();
        handler();
    }
}

}  // namespace

void FuzzCost_Start() {
    g_HeapBase = g_HeapBytes.load(std::memory_order_relaxed);
    g_HeapPeak.store(g_HeapBase, std::memory_order_relaxed);
    Memory_PeakReset();
}

int64_t FuzzCost_Peak() { return g_HeapPeak.load(std::memory_order_relaxed) - g_HeapBase + Memory_PeakAbove(); }

void* operator new(size_t size) { return TakeOrThrow(size); }
void* operator new[](size_t size) { return TakeOrThrow(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Take(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Take(size); }
void operator delete(void* block) noexcept { Give(block); }
void operator delete[](void* block) noexcept { Give(block); }
void operator delete(void* block, size_t) noexcept { Give(block); }
void operator delete[](void* block, size_t) noexcept { Give(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Give(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Give(block); }
