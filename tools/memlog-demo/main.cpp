// Allocates and frees under allocation tags so that "-memlog FILE" records
// NAME, EVNT, ALLC and FREE entries.
//
//   memlog-demo -memlog FILE
#include <cstdio>
#include <string>
#include <vector>

#include "core/Error.h"
#include "core/MemoryLog.h"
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

    // Many tags: each is named once, however often it is used.
    std::vector<std::string> names;
    for (int i = 0; i < 50; ++i) names.push_back("tag" + std::to_string(i));
    for (int round = 0; round < 2; ++round) {
        for (const std::string& name : names) {
            MemoryManager::PushTag(name.c_str());
            MemoryManager::Free(MEMORY_ALLOC(8));
            MemoryManager::PopTag();
        }
    }

    // Allocations made while game code runs carry its frames.
    void* e = nullptr;
    {
        StackTraceScope outer("gml_Script_outer", 20);
        StackTraceScope inner("gml_Script_inner", 10);
        e = MEMORY_ALLOC(8);
    }
    MemoryManager::Free(e);

    // More records than the 1 MiB buffer holds: it is written out as it fills.
    for (int i = 0; i < 30000; ++i) MemoryManager::Free(MEMORY_ALLOC(8));
    MemoryManager::LogEvent("last");
    return 0;
}
