// The buffer table: games name binary buffers by small indices. The table
// starts empty, becomes 32 slots at the first allocation and doubles whenever
// no slot is free; a null slot is free and slots are never removed.
#pragma once

#include <cstdint>

#include "data/IBuffer.h"

extern int32_t g_BufferSlotCount;
extern IBuffer** g_Buffers;

// The lowest free slot, growing the table when there is none.
int32_t Buffer_AllocIndex();
// A fast buffer for type 3, a standard one for types 0, 1, 2 and 4; any other
// type is a fatal runtime error. Returns the index.
int32_t CreateBuffer(int32_t size, int32_t type, int32_t alignment);
// A fixed buffer of alignment 1 over the memory, freed with the buffer only when owns is set.
int32_t CreateBufferFromMemory(void* memory, int32_t size, bool owns);
// Puts a buffer made elsewhere into the lowest free slot; returns the index.
int32_t Buffer_AddToTable(IBuffer* buffer);
// The buffer in a slot, or nullptr for a free slot or an index outside the table.
inline IBuffer* GetBufferFromIndex(int32_t index) {
    return static_cast<uint32_t>(index) < static_cast<uint32_t>(g_BufferSlotCount) ? g_Buffers[index] : nullptr;
}
void FreeBuffer(int32_t index);
// Frees every buffer and the table (shut-down: a game switched to numbers its
// buffers from 0 again and holds none of the old game's).
void Buffer_FreeAll();
// Write on the buffer of an index; a missing buffer reports "Illegal Buffer Index" and gives -1.
int32_t BufferWriteByIndex(int32_t index, int32_t valueType, TypedValue* value);

// Registers the buffer built-ins.
void InitBuffersFunctions();
