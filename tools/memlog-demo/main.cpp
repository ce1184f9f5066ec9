// Allocates and frees under allocation tags so that "-memlog FILE" records
// NAME, EVNT, ALLC and FREE entries.
//
//   memlog-demo -memlog FILE
//   memlog-demo -memlog FILE -fail-together HOW,HOW
//
// The second form logs a known run of records, then two threads ask at once for
// blocks the process cannot have (under an address limit the caller sets): HOW
// is "new" (the object allocator) or "block" (the memory manager, which fails
// holding its lock).
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/Error.h"
#include "core/MemoryLog.h"
#include "core/MemoryManager.h"

namespace {

constexpr size_t kUnaffordable = size_t{3} << 30;  // above the caller's limit, below 4 GiB

int FailTogether(const std::string& hows) {
    const size_t comma = hows.find(',');
    if (comma == std::string::npos) return 2;
    const std::string how[2] = {hows.substr(0, comma), hows.substr(comma + 1)};
    MemoryManager::LogEvent("ready");
    for (int i = 0; i < 20000; ++i) MEMORY_ALLOC(8);  // kept: every record stays in the buffer
    std::atomic<int> waiting{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&, t] {
            waiting.fetch_add(1);
            while (waiting.load() < 3) {
            }
            volatile size_t size = kUnaffordable + size_t(t);
            if (how[t] == "new") {
                volatile char* p = new char[size];
                p[0] = 1;
            } else {
                static_cast<volatile char*>(MEMORY_ALLOC(size))[0] = 1;
            }
        });
    }
    while (waiting.load() < 2) {
    }
    MemoryManager::LogEvent("failing");
    waiting.fetch_add(1);
    for (std::thread& thread : threads) thread.join();
    return 3;  // neither failed
}

}  // namespace

int main(int argc, char** argv) {
    g_MemoryTagThread = true;
    Memory_InstallHandlers();
    if (argc == 5 && std::strcmp(argv[3], "-fail-together") == 0) return FailTogether(argv[4]);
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
