#include "platform/system/Platform_Heap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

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

namespace {
// The advice for the pages wholly inside [data, data + bytes), if there are any.
void AdviseWholePages(const void* data, size_t bytes, int advice) {
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t start = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(page - 1);
    if (data == nullptr || end <= start) return;
    madvise(reinterpret_cast<void*>(start), end - start, advice);
}
}  // namespace

void Platform_ReleaseUntilTouched(const void* data, size_t bytes) {
#ifdef MADV_PAGEOUT
    AdviseWholePages(data, bytes, MADV_PAGEOUT);
#else
    (void)data;
    (void)bytes;
#endif
}

void Platform_DiscardPages(void* block, size_t bytes) { AdviseWholePages(block, bytes, MADV_DONTNEED); }

namespace {
// The heap's region marked for large pages by Platform_HeapLargePagesAtStart.
uintptr_t g_LargeHeapStart = 0, g_LargeHeapEnd = 0;
constexpr size_t kStartPad = size_t{256} << 20;
constexpr size_t kUsualPad = size_t{128} << 10;  // the C library's own
constexpr uintptr_t kLargeSpan = uintptr_t{2} << 20;
}  // namespace

void Platform_HeapLargePagesAtStart(bool on) {
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
    if (on) {
        if (g_LargeHeapEnd != 0) return;
        Platform_KeepHeapForReuse();  // large blocks from the heap, not from mappings of their own
        // The heap grows once by the pad, and that whole region is marked: a region that grew
        // later would be a mapping of its own, without the mark.
        mallopt(M_TOP_PAD, static_cast<int>(kStartPad));
        void* probe = malloc(size_t{1} << 20);
        if (probe == nullptr) return;
        const uintptr_t start = (reinterpret_cast<uintptr_t>(probe) + kLargeSpan - 1) & ~(kLargeSpan - 1);
        const uintptr_t end = reinterpret_cast<uintptr_t>(sbrk(0)) & ~(kLargeSpan - 1);
        if (end > start && madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE) == 0) {
            g_LargeHeapStart = start;
            g_LargeHeapEnd = end;
        }
        free(probe);
        return;
    }
    if (g_LargeHeapEnd == 0) return;
    mallopt(M_TOP_PAD, static_cast<int>(kUsualPad));
    // Pages faulted in from here on are ordinary ones again (those already large stay so); the
    // part of the region the heap gave back meanwhile is no longer mapped, which madvise reports
    // and which changes nothing.
    madvise(reinterpret_cast<void*>(g_LargeHeapStart), g_LargeHeapEnd - g_LargeHeapStart, MADV_NOHUGEPAGE);
    g_LargeHeapStart = g_LargeHeapEnd = 0;
#else
    (void)on;
#endif
}
