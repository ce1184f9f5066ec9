/*
 * Owns the table that gives buffers their indices, and creates, finds and frees them through it.
 * Freeing a buffer empties its slot, and the lowest empty slot is handed out first, so an index is
 * soon reused; work that runs later should therefore hold a BufferRef, whose serial tells the old
 * buffer from its successor.
 */
#include "data/Buffer_Manager.h"

#include "core/Error.h"
#include "core/MemoryManager.h"
#include "data/Buffer_Fast.h"
#include "data/Buffer_Standard.h"
#include "core/Error_Report.h"

int32_t g_BufferSlotCount = 0;
IBuffer** g_Buffers = nullptr;

// The slot is not reserved: until a buffer is stored in it, another call returns the same index.
int32_t Buffer_AllocIndex() {
    for (int32_t i = 0; i < g_BufferSlotCount; ++i) {
        if (!g_Buffers[i]) return i;
    }
    // The first added slot is the old count: with 32 slots in use the table grows to 64 and index
    // 32 is returned.
    const int32_t first = g_BufferSlotCount;
    const int32_t count = g_BufferSlotCount == 0 ? 32 : g_BufferSlotCount * 2;
    MEMORY_SETLENGTH(&g_Buffers, sizeof(IBuffer*) * size_t(count));  // new slots read as null
    g_BufferSlotCount = count;
    return first;
}

int32_t Buffer_AddToTable(IBuffer* buffer) {
    const int32_t index = Buffer_AllocIndex();
    g_Buffers[index] = buffer;
    return index;
}

int32_t CreateBuffer(int32_t size, int32_t type, int32_t alignment) {
    switch (type) {
        case BUFFER_FAST: return Buffer_AddToTable(new Buffer_Fast(size, alignment));
        case BUFFER_FIXED:
        case BUFFER_GROW:
        case BUFFER_WRAP:
        case BUFFER_VBUFFER: return Buffer_AddToTable(new Buffer_Standard(size, type, alignment));
        default:
            Error_RuntimeError(
                "Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, "
                "buffer_vbuffer");
            return -1;
    }
}

int32_t CreateBufferFromMemory(void* memory, int32_t size, bool owns) {
    return Buffer_AddToTable(new Buffer_Standard(memory, size, BUFFER_FIXED, 1, owns));
}

void FreeBuffer(int32_t index) {
    if (index < 0 || index >= g_BufferSlotCount) return;
    // A slot that is already free holds null, which delete accepts, so freeing twice does no harm.
    delete g_Buffers[index];
    g_Buffers[index] = nullptr;
}

void FreeBuffer(const BufferRef& ref) {
    if (Buffer_Resolve(ref) != nullptr) FreeBuffer(ref.index);
}

void Buffer_FreeAll() {
    for (int32_t i = 0; i < g_BufferSlotCount; ++i) delete g_Buffers[i];
    MemoryManager::Free(g_Buffers);
    // Pointer and count are reset together, so look-ups find nothing and the next allocation
    // starts again with 32 slots.
    g_Buffers = nullptr;
    g_BufferSlotCount = 0;
}

int32_t BufferWriteByIndex(int32_t index, int32_t valueType, TypedValue* value) {
    IBuffer* buffer = GetBufferFromIndex(index);
    if (!buffer) {
        Error_Report("Illegal Buffer Index", false);
        return -1;
    }
    return buffer->Write(valueType, value);
}
