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

// A buffer as work that runs later names it: the index and the serial of the
// buffer that held it then. Once that buffer is freed the reference names
// nothing, even when a new buffer has taken its index.
struct BufferRef {
    int32_t index = -1;
    uint64_t serial = 0;
};
// The reference to the buffer an index holds now (names nothing for a free index).
inline BufferRef Buffer_Ref(int32_t index) {
    const IBuffer* buffer = GetBufferFromIndex(index);
    return buffer != nullptr ? BufferRef{index, buffer->serial} : BufferRef{};
}
// The buffer a reference names, or nullptr once that buffer is gone.
inline IBuffer* Buffer_Resolve(const BufferRef& ref) {
    IBuffer* buffer = GetBufferFromIndex(ref.index);
    return buffer != nullptr && buffer->serial == ref.serial ? buffer : nullptr;
}
// Frees the buffer a reference names, if it still lives; never another one.
void FreeBuffer(const BufferRef& ref);
// Frees every buffer and the table (shut-down: a game switched to numbers its
// buffers from 0 again and holds none of the old game's).
void Buffer_FreeAll();
// Write on the buffer of an index; a missing buffer reports "Illegal Buffer Index" and gives -1.
int32_t BufferWriteByIndex(int32_t index, int32_t valueType, TypedValue* value);

// Registers the buffer built-ins.
void InitBuffersFunctions();
