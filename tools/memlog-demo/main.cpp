// Allocates and frees under allocation tags so that "-memlog FILE" records
// NAME, EVNT, ALLC and FREE entries.
//
//   memlog-demo -memlog FILE
#include <cstdio>

#include "core/Error.h"
#include "core/MemoryManager.h"

int main() {
    g_MemoryTagThread = true;
    Memory_InstallHandlers();
    MemoryManager::LogEvent("start %d", 1);

    void* untagged = MEMORY_ALLOC(24);
    MemoryManager::PushTag("Array Set Value");
    void* a = MEMORY_ALLOC(40);
    void* b = MEMORY_ALLOC(1000);
    MemoryManager::PopTag();
    MemoryManager::PushTag("Array Set Value");
    void* c = MEMORY_ALLOC(8);
    MemoryManager::PopTag();

    // A running built-in names the allocations made inside it.
    g_CurrentBuiltinName = "ds_list_add";
    void* d = MEMORY_ALLOC(16);
    g_CurrentBuiltinName = nullptr;

    MemoryManager::Free(nullptr);  // writes nothing
    MemoryManager::Free(a);
    MemoryManager::Free(b);
    MemoryManager::Free(c);
    MemoryManager::Free(d);
    MemoryManager::Free(untagged);
    MemoryManager::LogEvent("end");
    std::printf("%p %p %p %p %p\n", untagged, a, b, c, d);
    return 0;
}
