// Game-made vertex buffers: a block of vertices of one vertex format, written
// element by element through a builder, then drawn (copied into the vertex
// batch, in pieces when they do not fit one reservation) or frozen into a
// device buffer of their own and drawn from there.
#pragma once

#include <cstdint>

#include "gfx/VertexFormat_Main.h"

struct GPUTexture;
struct PooledVertexBuffer;
struct VertexBufferInfo;

struct CVertexBuffer {
    uint8_t* data = nullptr;  // none once frozen
    uint32_t capacity = 0;
    uint32_t writePosition = 0;
    uint32_t elementCounter = 0;  // elements of the current vertex (unchecked writers)
    uint32_t elementCount = 0;    // elements of the builder's format
    uint32_t writtenMask = 0;     // element bits of the current vertex (checked writers)
    uint32_t vertexCount = 0;
    bool frozen = false;
    VertexFormatRef builder;   // open builder's format, or none
    VertexFormatRef finished;  // format of the contents, set when the builder closes
    PooledVertexBuffer* device = nullptr;
};

constexpr uint32_t kVertexBufferDefaultSize = 32768;

// A new buffer with a zeroed block of size bytes; -1 when the memory cannot be had.
int32_t VertexBuffer_New(uint32_t size);
CVertexBuffer* VertexBuffer_Get(int32_t index);
int32_t VertexBuffer_TableSize();
void VertexBuffer_Destroy(int32_t index);
// Grows the block to at least bytes (by half its capacity plus a vertex at a time).
bool VertexBuffer_Reserve(CVertexBuffer* buffer, uint64_t bytes, uint32_t step);
// Moves the vertices into a device buffer; false (buffer unchanged) when the device cannot take them.
bool VertexBuffer_Freeze(CVertexBuffer* buffer);
// Draws the finished contents as primitives of a kind (1-6).
void VertexBuffer_Submit(CVertexBuffer* buffer, int32_t kind, GPUTexture* texture);
// The device is going away: frozen buffers keep their place and are frozen again when next drawn.
void VertexBuffer_ReleaseAllDevice();
void VertexBuffer_FreeAll();
// The buffer's bytes for the buffer built-ins; false when the index names none.
bool VertexBuffer_Lookup(int32_t index, VertexBufferInfo* out);
