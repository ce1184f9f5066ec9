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

// An allocation made on the tagging thread while game code runs carries the
// frames of the running code, innermost first, each its code name and current
// line: the interpreter's frames (through the core's seam, core/Core_Seams.h)
// while it runs, and those of compiled code (the stack-trace chain of
// core/Error.h) outside it.

// The functions below are called by the memory manager with its lock held.
void MemoryLog_Init();
bool MemoryLog_Active();
void MemoryLog_Alloc(const void* block, size_t size);
void MemoryLog_Free(const void* block);
void MemoryLog_Event(const char* text);
void MemoryLog_Flush();
// At the process's end: writes out what the buffer holds and keeps nothing
// after it. Called with the lock held, or while the thread that holds it waits
// for the end and nothing else can reach the log.
void MemoryLog_End();
