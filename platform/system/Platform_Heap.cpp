#include "platform/system/Platform_Heap.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>

void Platform_KeepHeapForReuse() {
#ifdef __GLIBC__
    // Fixed values also stop the heap's own threshold from moving with each
    // large free, which is what would otherwise decide between reuse and faults.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
#endif
}

void Platform_ReturnFreeHeap() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

void Platform_AdviseLargePages(void* block, size_t bytes, bool on) {
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t kSpan = uintptr_t{2} << 20;
    const uintptr_t start = (reinterpret_cast<uintptr_t>(block) + kSpan - 1) & ~(kSpan - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(kSpan - 1);
    if (block == nullptr || end <= start) return;
    madvise(reinterpret_cast<void*>(start), end - start, on ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
#else
    (void)block;
    (void)bytes;
    (void)on;
#endif
}
