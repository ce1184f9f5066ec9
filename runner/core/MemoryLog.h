// The binary allocation log written with "-memlog FILE". Called by the memory
// manager with its lock held.
#pragma once

#include <cstddef>

void MemoryLog_Init();
void MemoryLog_Alloc(const void* block, size_t size);
void MemoryLog_Free(const void* block);
