#include "core/MemoryLog.h"

#include "core/MemoryManager.h"

// First version: the log is not kept yet.
void MemoryLog_Init() {}
void MemoryLog_Alloc(const void*, size_t) {}
void MemoryLog_Free(const void*) {}

namespace MemoryManager {
void LogEvent(const char*, ...) {}
void FlushLog() {}
}  // namespace MemoryManager
