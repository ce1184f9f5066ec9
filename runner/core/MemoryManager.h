// The allocator of the whole runner: small blocks from five fixed-size pools,
// larger ones from the system heap behind a guarded 16-byte header, one named
// recursive lock, allocation tags and an optional binary allocation log.
#pragma once

#include <cstddef>
#include <cstdint>

// Set on the main thread by the start-up and clear on every other thread: only
// the thread that has it pushes allocation tags and records them in the log.
extern thread_local bool g_MemoryTagThread;

namespace MemoryManager {
void* Alloc(size_t size, const char* file, int line, bool clear);
void Free(void* block);
void* Realloc(void* block, size_t size, const char* file, int line);
// Realloc that leaves the added bytes as they come (not cleared): for tables
// that keep their own length and write each entry before it is read.
void* Grow(void* block, size_t size, const char* file, int line);
// Resizes the block held in a pointer field; new bytes read as zero; never shrinks.
void SetLength(void** field, size_t size, const char* file, int line);
template <typename T>
inline void SetLength(T** field, size_t size, const char* file, int line) {
    SetLength(reinterpret_cast<void**>(field), size, file, line);
}
bool IsManaged(const void* block);
// Bytes the block can hold without moving: the slot size of a pool block, the
// size of a headed block, 0 for none or a foreign pointer.
size_t BlockSize(const void* block);
// Growth in place for the block's owner: true when the block already holds
// size bytes, which the caller may then use (bytes a resize or a cleared
// allocation added still read as zero); false when it must be resized. Takes no
// lock: it reads only what stays fixed while the caller holds the block.
bool Extend(void* block, size_t size);
int PushTag(const char* text);
void PopTag();
// The tag that applies to an allocation made now on the tagging thread (the
// innermost stored tag), or nullptr.
const char* CurrentTag();
void Unlock();
void ReportTotal();
int64_t BytesInUse();
void LogEvent(const char* format, ...) __attribute__((format(printf, 1, 2)));
void InitLog();
// Writes out what the allocation log still buffers (called at exit).
void FlushLog();
}  // namespace MemoryManager

// While one is open on a thread, a block the system cannot give that thread
// (a headed block made or grown, a new span of the small-block pools, and
// operator new's under the runner's handler) throws std::bad_alloc instead of
// ending the process: for a reader whose failure is an ordinary answer and
// which gives back everything it made when the exception passes. Other
// threads, and the same thread outside every scope, keep the out-of-memory end.
class MemoryFailureThrowScope {
public:
    MemoryFailureThrowScope();
    ~MemoryFailureThrowScope();
    MemoryFailureThrowScope(const MemoryFailureThrowScope&) = delete;
    MemoryFailureThrowScope& operator=(const MemoryFailureThrowScope&) = delete;
};

void* Memory_Alloc(size_t size);
void* Memory_Realloc(void* block, size_t size);
void Memory_Free(void* block);
void Memory_InstallHandlers();
[[noreturn]] void Memory_OutOfMemory(size_t size);

#define MEMORY_ALLOC(size) MemoryManager::Alloc((size), __FILE__, __LINE__, false)
#define MEMORY_ALLOC_CLEAR(size) MemoryManager::Alloc((size), __FILE__, __LINE__, true)
#define MEMORY_REALLOC(block, size) MemoryManager::Realloc((block), (size), __FILE__, __LINE__)
#define MEMORY_GROW(block, size) MemoryManager::Grow((block), (size), __FILE__, __LINE__)
#define MEMORY_SETLENGTH(field, size) MemoryManager::SetLength((field), (size), __FILE__, __LINE__)
