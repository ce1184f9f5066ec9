// The binary allocation log written with "-memlog FILE": records of
// {tag: 4 ASCII bytes, payload length: uint32, payload}, little-endian.
//
// 64-bit addresses keep the record layout: an address occupies the two
// uint32 words the layout gives it, the first word holding the high half and
// the second the low half (so a 32-bit address reads exactly as before,
// a 0 followed by the address). A size is written low half first, then the
// high half (always 0: sizes are below 4 GiB).
#pragma once

#include <cstddef>
#include <cstdint>

// An allocation made while game code runs carries the frames of the running
// code, innermost first: the names and lines of the stack-trace chain
// (core/Error.h) that running code keeps.

// The functions below are called by the memory manager with its lock held.
void MemoryLog_Init();
bool MemoryLog_Active();
void MemoryLog_Alloc(const void* block, size_t size);
void MemoryLog_Free(const void* block);
void MemoryLog_Event(const char* text);
void MemoryLog_Flush();
