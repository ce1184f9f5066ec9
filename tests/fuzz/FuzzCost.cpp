// The test binary's own malloc, calloc, realloc, free and aligned allocations
// (glibc's own, reached through their __libc_ names, do the work): each
// block's usable size is added to a count whose peak FuzzCost_Peak reports.
// Every heap block of the process goes through them: operator new (the
// library's, which calls malloc), the runner's allocator and the C libraries
// (image, sound and archive readers, json-c, zlib). One relaxed add and a
// compare per block keep the corpus run as fast as it was.
//
// Under the sanitizers their own malloc must stay in place (AddressSanitizer
// keeps its shadow and red zones there): there the count is taken in the
// test binary's operator new and delete instead, and the runner's large
// blocks are added from its allocator's own count, as before.
#include "FuzzCost.h"

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

#include "core/Memory_Peak.h"

// The tests are compiled without the sanitizers' instrumentation but link
// their runtime: SWAPEM_SANITIZED says so (the compiler's own marks are gone).
#if defined(SWAPEM_SANITIZED) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || \
    defined(SWAPEM_THREAD_SANITIZED)
#define FUZZ_COST_MALLOC 0
#else
#define FUZZ_COST_MALLOC 1
#endif

namespace {

std::atomic<int64_t> g_HeapBytes{0};
std::atomic<int64_t> g_HeapPeak{0};
int64_t g_HeapBase = 0;

[[maybe_unused]] void Count(void* block) {
    if (block == nullptr) return;
    const int64_t size = int64_t(malloc_usable_size(block));
    const int64_t now = g_HeapBytes.fetch_add(size, std::memory_order_relaxed) + size;
    int64_t peak = g_HeapPeak.load(std::memory_order_relaxed);
    while (now > peak && !g_HeapPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

[[maybe_unused]] void Uncount(void* block) {
    if (block != nullptr) g_HeapBytes.fetch_sub(int64_t(malloc_usable_size(block)), std::memory_order_relaxed);
}

}  // namespace

#if FUZZ_COST_MALLOC

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void* __libc_valloc(size_t size);
void* __libc_pvalloc(size_t size);
void __libc_free(void* block);

void* malloc(size_t size) noexcept {
    void* block = __libc_malloc(size);
    Count(block);
    return block;
}

void* calloc(size_t count, size_t size) noexcept {
    void* block = __libc_calloc(count, size);
    Count(block);
    return block;
}

void* realloc(void* block, size_t size) noexcept {
    // The old block is given back only when the new one was had (a failed
    // realloc leaves it as it was).
    const int64_t before = block != nullptr ? int64_t(malloc_usable_size(block)) : 0;
    void* grown = __libc_realloc(block, size);
    if (grown == nullptr) {
        if (size == 0 && block != nullptr) g_HeapBytes.fetch_sub(before, std::memory_order_relaxed);
        return nullptr;
    }
    g_HeapBytes.fetch_sub(before, std::memory_order_relaxed);
    Count(grown);
    return grown;
}

void free(void* block) noexcept {
    Uncount(block);
    __libc_free(block);
}

void cfree(void* block) noexcept { free(block); }

void* memalign(size_t alignment, size_t size) noexcept {
    void* block = __libc_memalign(alignment, size);
    Count(block);
    return block;
}

void* aligned_alloc(size_t alignment, size_t size) noexcept { return memalign(alignment, size); }

int posix_memalign(void** out, size_t alignment, size_t size) noexcept {
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* block = memalign(alignment, size);
    if (block == nullptr) return ENOMEM;
    *out = block;
    return 0;
}

void* reallocarray(void* block, size_t count, size_t size) noexcept {
    size_t total = 0;
    if (__builtin_mul_overflow(count, size, &total)) {
        errno = ENOMEM;
        return nullptr;
    }
    return realloc(block, total);
}

void* valloc(size_t size) noexcept {
    void* block = __libc_valloc(size);
    Count(block);
    return block;
}

void* pvalloc(size_t size) noexcept {
    void* block = __libc_pvalloc(size);
    Count(block);
    return block;
}
}

void FuzzCost_Start() {
    g_HeapBase = g_HeapBytes.load(std::memory_order_relaxed);
    g_HeapPeak.store(g_HeapBase, std::memory_order_relaxed);
}

// The runner's large blocks come from malloc too: already counted.
int64_t FuzzCost_Peak() { return g_HeapPeak.load(std::memory_order_relaxed) - g_HeapBase; }

bool FuzzCost_CountsMalloc() { return true; }

#else

void FuzzCost_Start() {
    g_HeapBase = g_HeapBytes.load(std::memory_order_relaxed);
    g_HeapPeak.store(g_HeapBase, std::memory_order_relaxed);
    Memory_PeakReset();
}

int64_t FuzzCost_Peak() { return g_HeapPeak.load(std::memory_order_relaxed) - g_HeapBase + Memory_PeakAbove(); }

bool FuzzCost_CountsMalloc() { return false; }

// clang links its ThreadSanitizer runtime into the program, operator new and delete with it: there
// they stay the runtime's, and only the runner's large blocks are counted.
#if !(defined(__clang__) && defined(SWAPEM_THREAD_SANITIZED))

namespace {

void* Take(size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    Count(block);
    return block;
}

void Give(void* block) {
    Uncount(block);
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

#endif
#endif
