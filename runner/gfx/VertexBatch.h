// The vertex batch: every 2D and 3D primitive is reserved here under a key
// (primitive kind, texture, vertex layout) and drawn in one call per run of
// equal keys. Storage: one growing dynamic vertex buffer (method 0), a pool of
// dynamic buffers used in a ring of frames (1), or memory handed over at each
// draw (2).
#pragma once

#include <cstdint>

struct GPUTexture;
namespace gpu {
class VertexBuffer;
}

constexpr uint32_t VertexBatch_MaxVertices = 65536;
constexpr uint32_t VertexBatch_MaxBytes = 0x240000;

// Record flags.
constexpr uint32_t kVBLocked = 1, kVBDynamic = 2, kVBUsedThisFrame = 4, kVBByteAddressed = 8;
// Creation flags of VertexBuffer_Create.
constexpr uint32_t kVBCreateDynamic = 2, kVBCreateByteAddressed = 8;

struct PooledVertexBuffer {
    PooledVertexBuffer* previous = nullptr;
    PooledVertexBuffer* next = nullptr;
    uint32_t flags = 0;
    gpu::VertexBuffer* buffer = nullptr;
    uint32_t code = 0;
    uint32_t stride = 0;
    uint32_t lockStart = 0;
    uint32_t used = 0;
    uint32_t capacity = 0;
    uint8_t* lockedAddress = nullptr;
    int64_t lastUsedFrame = 0;
};

struct VertexBatchState {
    int32_t kind = -1;  // -1: nothing pending
    GPUTexture* texture = nullptr;
    uint32_t size = 0;
    bool breakFlag = true;
    int32_t method = 0;
    bool methodFixed = false;  // "-multivb" or "-novb" was given
    int32_t batchMethod = 0;   // the method of the pending batch (2 when a lock failed)
    PooledVertexBuffer* single = nullptr;
    uint32_t singleCapacity = 0x48000;
    uint8_t* memory = nullptr;
    uint32_t memoryCapacity = 0x48000;
    uint32_t memoryVertices = 0;
    uint32_t poolMinimum = 16384;
    PooledVertexBuffer* current = nullptr;
    uint8_t* writeBase = nullptr;
    uint32_t stride = 0;
    uint32_t code = 0;
    int64_t frame = 0;
    PooledVertexBuffer* poolHead = nullptr;
    PooledVertexBuffer* poolTail = nullptr;
    int32_t buffersCreated = 0;
    int64_t bytesCreated = 0;
    int32_t drawCalls = 0;
    int32_t baseTextureStage = 0;
    // The frame in which the single buffer last went back to its beginning:
    // a frame that fills it twice has it doubled, so that a frame's drawing
    // settles into a few draw calls.
    int64_t lastWrapFrame = -1;
};
constexpr uint32_t kVertexBatchGrowLimit = 0x2000000;
extern VertexBatchState g_VertexBatch;

// Address at which to write count vertices of the layout (size 16, 24, 36, a
// fixed-function code or a vertex-format id).
void* VertexBuffer_Allocate(int32_t kind, GPUTexture* texture, uint32_t size, uint32_t count);
void VertexBatch_Unreserve(uint32_t count);
void GraphicsFlush();
void VertexBuffer_UnlockAll();
void VertexBuffer_FreePool();
void VertexBatch_SetMethod(int32_t method);
int32_t VertexBatch_GetMethod();
// A texture record going away: the pending batch keeps drawing without it.
void VertexBatch_ForgetTexture(GPUTexture* texture);

uint32_t VertexFormat_GetStride(uint32_t code);
uint32_t VertexFormat_CodeForStride(uint32_t size);

void VertexBuffer_Init(PooledVertexBuffer* record);
bool VertexBuffer_Create(PooledVertexBuffer* record, uint32_t code, uint32_t size, uint32_t flags);
void VertexBuffer_Lock(PooledVertexBuffer* record);
void VertexBuffer_Unlock(PooledVertexBuffer* record);
// False (after a report) when the device buffer cannot be written.
bool VertexBuffer_Upload(PooledVertexBuffer* record, const void* data, uint32_t bytes);
void VertexBuffer_ReleaseDevice(PooledVertexBuffer* record);
void VertexBuffer_DrawFrozen(int32_t kind, int32_t count, int32_t first, uint32_t formatId, GPUTexture* texture,
                             PooledVertexBuffer* record);
inline bool VertexBuffer_CanFreeze() { return true; }
inline bool VertexBuffer_IsFrozenValid() { return true; }
