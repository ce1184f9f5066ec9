#include "platform/system/Platform_Heap.h"

#include <malloc.h>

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
