/*
 * Gathers the vertices of consecutive primitives that share kind, texture and layout, and issues
 * them as one draw. VertexBuffer_Allocate extends the pending batch in g_VertexBatch or flushes it
 * and opens a new one; the caller fills the returned memory and GraphicsFlush draws it. In a
 * record, used, lockStart and capacity count bytes when it is byte-addressed and vertices
 * otherwise. After the last flush of a frame, VertexBuffer_UnlockAll advances the frame counter
 * that decides when pool buffers may be reused. Records outside the pool share the upload, release
 * and frozen-draw functions.
 */
#include "gfx/VertexBatch.h"

#include <cstdlib>
#include <cstring>

#include "core/Error.h"
#include "core/MemoryManager.h"
#include "gfx/GPUState.h"
#include "gfx/GPUTexture.h"
#include "gfx/Graphics_Device.h"
#include "gfx/VertexFormat_Main.h"
#include "core/Error_Report.h"
#include "core/Profiler.h"

VertexBatchState g_VertexBatch;

namespace {

// A texture value that matches no texture and is not "none" either: the key
// after a flush.
GPUTexture g_NoTextureKey;

// Set in codes that are vertex-format ids; a code without it is a fixed-function code and goes to
// the device as it stands.
constexpr uint32_t kFormatIdBit = 0x1000000;

// Kinds whose primitives share vertices with their neighbours: a second strip or fan appended to
// the first would be joined to it.
bool IsStripKind(int32_t kind) { return kind == 3 || kind == 5 || kind == 6; }

// The result can be zero or negative (one vertex of kind 5 gives -1), so callers have to reject
// anything below 1. Spare vertices of a list are dropped: 7 vertices of kind 4 give 2.
int32_t PrimitiveCount(int32_t kind, int32_t count) {
    switch (kind) {
        case 2: return count / 2;
        case 3: return count - 1;
        case 4: return count / 3;
        case 5:
        case 6: return count - 2;
        default: return count;
    }
}

// The span reserved since the lock began, always in bytes: lockStart 4 and used 14 at stride 24
// give 240.
uint32_t WrittenBytes(const PooledVertexBuffer* r) {
    if (r->used <= r->lockStart) return 0;
    uint32_t n = r->used - r->lockStart;
    return (r->flags & kVBByteAddressed) ? n : n * r->stride;
}

void SetVertexCode(uint32_t code) {
    if ((code & kFormatIdBit) != 0) {
        g_Display.device->SetFVF(0);
        VertexFormat_SetOnDevice(code);
        return;
    }
    g_Display.device->SetFVF(code);
}

void LinkRecord(PooledVertexBuffer* r) {
    VertexBatchState& b = g_VertexBatch;
    r->previous = b.poolTail;
    r->next = nullptr;
    if (b.poolTail) b.poolTail->next = r;
    else b.poolHead = r;
    b.poolTail = r;
}

void UnlinkRecord(PooledVertexBuffer* r) {
    VertexBatchState& b = g_VertexBatch;
    if (r->previous) r->previous->next = r->next;
    else b.poolHead = r->next;
    if (r->next) r->next->previous = r->previous;
    else b.poolTail = r->previous;
    r->previous = r->next = nullptr;
}

[[noreturn]] void FatalCreate(uint32_t bytes) {
    const VertexBatchState& b = g_VertexBatch;
    Error_RuntimeError("Fatal Error: Can not create vertex buffer of size %d bytes\n%d vertex buffers allocated with "
                       "total size of %d KB\n",
                       static_cast<int>(bytes), b.buffersCreated, static_cast<int>(b.bytesCreated / 1024));
    // Only returns in a child game or a watch evaluation; nothing can be drawn then.
    std::abort();
}

PooledVertexBuffer* CreatePooled(uint32_t code, uint32_t n) {
    VertexBatchState& b = g_VertexBatch;
    auto* r = new PooledVertexBuffer();
    r->code = code;
    r->stride = VertexFormat_GetStride(code);
    // Small requests are rounded up so that later batches of the same code can share the buffer.
    r->capacity = n > b.poolMinimum ? n : b.poolMinimum;
    uint32_t bytes = r->capacity * r->stride;
    uint32_t fvf = (code & kFormatIdBit) ? 0 : code;
    gpu::Device* d = g_Display.device;
    r->buffer = d ? d->CreateVertexBuffer(bytes, gpu::USAGE_DYNAMIC, fvf, gpu::POOL_SYSTEMMEM) : nullptr;
    if (r->buffer) {
        r->flags |= kVBDynamic;
    } else if (d) {
        // This fallback stays without kVBDynamic, so VertexBuffer_Lock asks for neither a discard
        // nor a no-overwrite lock on it.
        r->buffer = d->CreateVertexBuffer(bytes, gpu::USAGE_WRITEONLY, fvf, gpu::POOL_DEFAULT);
    }
    if (r->buffer == nullptr) {
        delete r;
        FatalCreate(bytes);
    }
    // Seven frames back passes the age test in FindPooled, so the rest of a new buffer is open to
    // further batches in this same frame.
    r->lastUsedFrame = b.frame - 7;
    LinkRecord(r);
    ++b.buffersCreated;
    b.bytesCreated += bytes;
    return r;
}

// First fit in list order. A buffer used in frame 10 is stamped 10 when that frame ends and is
// next taken in frame 15, which leaves the device time to finish with it. During its own frame it
// stays eligible, because the stamp is set only in VertexBuffer_UnlockAll.
PooledVertexBuffer* FindPooled(uint32_t n, uint32_t code) {
    const VertexBatchState& b = g_VertexBatch;
    for (PooledVertexBuffer* r = b.poolHead; r != nullptr; r = r->next)
        if (r != b.single && r->code == code && r->capacity - r->used >= n && r->lastUsedFrame + 4 < b.frame) return r;
    return CreatePooled(code, n);
}

// Direct memory holding at least bytes; the batch then draws from it.
uint8_t* DirectMemory(uint32_t bytes) {
    VertexBatchState& b = g_VertexBatch;
    // Growing drops the old bytes without copying them; that works because VertexBuffer_Allocate
    // has flushed the batch before it calls this.
    if (b.memoryCapacity < bytes) {
        if (b.memory) MemoryManager::Free(b.memory);
        b.memory = nullptr;
        while (b.memoryCapacity < bytes) b.memoryCapacity *= 2;
    }
    // After VertexBuffer_FreePool the pointer is null but memoryCapacity keeps its grown value, so
    // the block comes back at that size.
    if (b.memory == nullptr) b.memory = static_cast<uint8_t*>(MEMORY_ALLOC(b.memoryCapacity));
    return b.memory;
}

// Does not touch the list: the caller unlinks the record first or discards the whole list.
void ReleaseRecord(PooledVertexBuffer* r) {
    VertexBuffer_ReleaseDevice(r);
    delete r;
}

void VertexBatch_Draw(int32_t kind, int32_t count, const uint8_t* data, uint32_t code) {
    VertexBatchState& b = g_VertexBatch;
    int32_t primitives = PrimitiveCount(kind, count);
    if (primitives <= 0 || g_Display.device == nullptr) return;
    gpu::Device* d = g_Display.device;
    if (data != nullptr) {
        code = VertexFormat_CodeForStride(code);
        SetVertexCode(code);
        d->DrawPrimitiveUP(static_cast<uint32_t>(kind), static_cast<uint32_t>(primitives), data,
                           VertexFormat_GetStride(code));
    } else {
        PooledVertexBuffer* r = b.current;
        // The device has to get the written range back before it draws from the buffer.
        if (r->flags & kVBLocked) VertexBuffer_Unlock(r);
        // The single buffer holds mixed layouts, so code and stride come from the batch and
        // lockStart is already a byte offset. A pool record has one layout and counts in vertices,
        // hence the multiplication.
        if (b.batchMethod == 0) {
            SetVertexCode(b.code);
            d->SetStreamSource(0, r->buffer, r->lockStart, b.stride);
        } else {
            SetVertexCode(r->code);
            d->SetStreamSource(0, r->buffer, r->stride * r->lockStart, r->stride);
        }
        d->DrawPrimitive(static_cast<uint32_t>(kind), 0, static_cast<uint32_t>(primitives));
    }
    ++b.drawCalls;
}

}  // namespace

uint32_t VertexFormat_GetStride(uint32_t code) {
    if (code & kFormatIdBit) return VertexFormat_CodeStride(code);
    return gpu::StrideOfFVF(code);
}

// Other values pass through as codes already, so converting twice changes nothing: 24 becomes
// 0x142, and 0x142 stays 0x142.
uint32_t VertexFormat_CodeForStride(uint32_t size) {
    switch (size) {
        case 16: return 0x42;
        case 24: return 0x142;
        case 36: return 0x152;
        default: return size;
    }
}

// Reserves n vertices and returns where to write them. The caller must fill them before anything
// flushes, since the flush draws the reserved range and ends the lock.
void* VertexBuffer_Allocate(int32_t kind, GPUTexture* texture, uint32_t size, uint32_t n) {
    VertexBatchState& b = g_VertexBatch;
    // Continue the pending batch.
    if (texture == b.texture && kind == b.kind && size == b.size && g_GPUState.dirty == 0 && !b.breakFlag) {
        if (b.batchMethod == 2) {
            if ((b.memoryVertices + n) * b.stride <= b.memoryCapacity) {
                uint8_t* p = b.memory + b.stride * b.memoryVertices;
                b.memoryVertices += n;
                return p;
            }
        } else if (PooledVertexBuffer* r = b.current) {
            if (r->flags & kVBByteAddressed) {
                uint32_t bytes = n * b.stride;
                if (r->used + bytes <= r->capacity) {
                    // writeBase is the address of lockStart, not of the buffer's beginning: with
                    // lockStart 4800 and used 7200 the vertices go to writeBase + 2400.
                    uint8_t* p = b.writeBase + (r->used - r->lockStart);
                    r->used += bytes;
                    return p;
                }
            } else if (r->used + n <= r->capacity) {
                uint8_t* p = b.writeBase + b.stride * (r->used - r->lockStart);
                r->used += n;
                return p;
            }
        }
    }

    // Start a new batch.
    GraphicsFlush();
    // The key is stored only now because the flush resets kind, texture and size.
    b.kind = kind;
    b.texture = texture;
    b.size = size;
    b.code = VertexFormat_CodeForStride(size);
    b.stride = VertexFormat_GetStride(b.code);
    uint32_t bytes = n * b.stride;
    // Kept per batch: a failed lock below turns it into 2 for this batch alone, while method stays
    // as chosen.
    b.batchMethod = b.method;
    if (b.batchMethod == 0) {
        // Running out of room again in a frame that has already wrapped doubles the buffer. From
        // 0x48000 this rule goes as far as 0x2400000, the first size past the limit; a larger
        // single request still grows it in the loop below.
        if (b.single != nullptr && b.single->used + bytes > b.single->capacity && b.lastWrapFrame == b.frame &&
            b.singleCapacity < kVertexBatchGrowLimit) {
            b.singleCapacity *= 2;
        }
        while (b.singleCapacity < bytes) b.singleCapacity *= 2;
        if (b.single != nullptr && b.singleCapacity > b.single->capacity) {
            // The record is about to be deleted, so current must not keep pointing at it.
            if (b.current == b.single) b.current = nullptr;
            UnlinkRecord(b.single);
            ReleaseRecord(b.single);
            b.single = nullptr;
        }
        if (b.single == nullptr) {
            auto* r = new PooledVertexBuffer();
            // Code 0, because the layout differs from batch to batch; the size is in bytes.
            if (!VertexBuffer_Create(r, 0, b.singleCapacity, kVBCreateDynamic | kVBCreateByteAddressed)) {
                delete r;
                FatalCreate(b.singleCapacity);
            }
            LinkRecord(r);
            r->lastUsedFrame = b.frame - 7;
            b.single = r;
        }
        b.current = b.single;
        if (b.single->used + bytes > b.single->capacity) {
            // Back to the beginning; a lock still open from an empty batch ends first.
            if (b.single->flags & kVBLocked) VertexBuffer_Unlock(b.single);
            // With used at 0 the next lock starts at offset 0, where a dynamic buffer is discarded
            // instead of having vertices of earlier draws overwritten.
            b.single->used = 0;
            b.lastWrapFrame = b.frame;
        }
    } else if (b.batchMethod == 1) {
        b.current = FindPooled(n, b.code);
    }
    if (b.batchMethod != 2) {
        VertexBuffer_Lock(b.current);
        b.writeBase = b.current->lockedAddress;
        // A buffer that cannot be mapped: this batch is drawn from memory.
        if (b.writeBase == nullptr) b.batchMethod = 2;
    }
    // A strip or fan closes its batch at once: the next reservation starts a new one even if its
    // key is equal.
    b.breakFlag = IsStripKind(kind);
    if (b.batchMethod == 2) {
        // After a failed lock the record's used has not moved, so no room in the device buffer is
        // lost.
        b.writeBase = DirectMemory(bytes);
        b.memoryVertices = n;
        return b.writeBase;
    }
    PooledVertexBuffer* r = b.current;
    if (r->flags & kVBByteAddressed) {
        uint8_t* p = b.writeBase + (r->used - r->lockStart);
        r->used += bytes;
        return p;
    }
    uint8_t* p = b.writeBase + b.stride * (r->used - r->lockStart);
    r->used += n;
    return p;
}

// Gives back the tail of a reservation when fewer vertices were written. The cut is capped at the
// batch's own vertices, so used never falls below lockStart: returning 10 of 6 leaves an empty
// batch.
void VertexBatch_Unreserve(uint32_t n) {
    VertexBatchState& b = g_VertexBatch;
    if (b.kind < 0) return;
    if (b.batchMethod == 2) {
        b.memoryVertices = n < b.memoryVertices ? b.memoryVertices - n : 0;
        return;
    }
    PooledVertexBuffer* r = b.current;
    if (r == nullptr) return;
    uint32_t back = (r->flags & kVBByteAddressed) ? n * b.stride : n;
    uint32_t reserved = r->used - r->lockStart;
    r->used -= back < reserved ? back : reserved;
}

// Draws the pending batch, then passes on state changes. The order matters: the batch was
// collected before those changes and has to be drawn under the old state. With nothing pending the
// state is still flushed.
void GraphicsFlush() {
    ProfileScope section(PROFILE_SECTION_GRAPHICS_FLUSH);
    VertexBatchState& b = g_VertexBatch;
    if (b.kind >= 0) {
        GPUTexture_SetStage(b.baseTextureStage, b.texture);
        if (b.batchMethod == 2) {
            VertexBatch_Draw(b.kind, static_cast<int32_t>(b.memoryVertices), b.memory, b.code);
            b.memoryVertices = 0;
        } else if (PooledVertexBuffer* r = b.current) {
            uint32_t n = r->used - r->lockStart;
            // Turns bytes into vertices: 2400 bytes at stride 24 are 100.
            if (r->flags & kVBByteAddressed) n /= b.stride ? b.stride : 1;
            VertexBatch_Draw(b.kind, static_cast<int32_t>(n), nullptr, b.code);
            // A batch too short to draw still ends its lock, so that the next
            // batch's vertices start at its own lock start.
            if (r->flags & kVBLocked) VertexBuffer_Unlock(r);
            // Marked full, the record has no room for the next batch, which then takes another
            // pool buffer, or wraps or replaces the single one.
            if (g_Display.perBatchBuffer) r->used = r->capacity;
        }
        b.kind = -1;
        b.texture = &g_NoTextureKey;
        b.size = 0;
        b.breakFlag = true;
    }
    GPUState_Flush();
}

// Only the pointer is cleared; kind and vertices stay, so the later flush sets nullptr on the
// stage and not a dangling record.
void VertexBatch_ForgetTexture(GPUTexture* texture) {
    if (texture != nullptr && g_VertexBatch.texture == texture) g_VertexBatch.texture = nullptr;
}

// Ends the frame for all linked buffers. A batch still pending here is dropped, not drawn, so
// GraphicsFlush has to come first. The single buffer never carries kVBUsedThisFrame, so its write
// position runs on into the next frame.
void VertexBuffer_UnlockAll() {
    VertexBatchState& b = g_VertexBatch;
    for (PooledVertexBuffer* r = b.poolHead; r != nullptr; r = r->next) {
        if (r->flags & kVBLocked) VertexBuffer_Unlock(r);
        if (r->flags & kVBUsedThisFrame) {
            if (!(r->flags & kVBByteAddressed)) r->used = 0;
            r->lastUsedFrame = b.frame;
            r->flags &= ~kVBUsedThisFrame;
        }
    }
    ++b.frame;
    b.current = nullptr;
    b.kind = -1;
    b.breakFlag = true;
    // In this mode each batch uses up a whole buffer, so new ones are made smaller.
    if (g_Display.perBatchBuffer) b.poolMinimum = 4096;
}

void VertexBuffer_FreePool() {
    VertexBatchState& b = g_VertexBatch;
    for (PooledVertexBuffer* r = b.poolHead; r != nullptr;) {
        // Read before the record is deleted.
        PooledVertexBuffer* next = r->next;
        ReleaseRecord(r);
        r = next;
    }
    b.poolHead = b.poolTail = nullptr;
    b.single = nullptr;
    b.current = nullptr;
    if (b.memory) MemoryManager::Free(b.memory);
    b.memory = nullptr;
    b.memoryVertices = 0;
    b.kind = -1;
    b.breakFlag = true;
}

// The flush closes the pending batch under its old method; the next reservation picks up the new
// one. Values outside 0 to 2 become 0.
void VertexBatch_SetMethod(int32_t method) {
    GraphicsFlush();
    g_VertexBatch.method = method >= 0 && method <= 2 ? method : 0;
}

int32_t VertexBatch_GetMethod() { return g_VertexBatch.method; }

// Overwrites the device buffer pointer and the list links without releasing anything, so it is for
// records that hold neither.
void VertexBuffer_Init(PooledVertexBuffer* r) { *r = PooledVertexBuffer{}; }

// Size is in bytes with kVBCreateByteAddressed, else in vertices. Flags are added to those already
// in the record, and used is not reset, so pass a fresh one. False means there is no device; a
// refused creation ends in FatalCreate.
bool VertexBuffer_Create(PooledVertexBuffer* r, uint32_t code, uint32_t size, uint32_t flags) {
    VertexBatchState& b = g_VertexBatch;
    r->code = code;
    r->stride = VertexFormat_GetStride(code);
    r->capacity = size;
    r->lastUsedFrame = 0;
    if (flags & kVBCreateByteAddressed) r->flags |= kVBByteAddressed;
    uint32_t bytes = (flags & kVBCreateByteAddressed) ? size : size * r->stride;
    uint32_t fvf = (code & kFormatIdBit) ? 0 : code;
    gpu::Device* d = g_Display.device;
    if (d == nullptr) return false;
    if (flags & kVBCreateDynamic) {
        r->buffer = d->CreateVertexBuffer(bytes, gpu::USAGE_DYNAMIC, fvf, gpu::POOL_SYSTEMMEM);
        if (r->buffer) r->flags |= kVBDynamic;
    } else {
        r->buffer = d->CreateVertexBuffer(bytes, gpu::USAGE_WRITEONLY, fvf, g_Display.managedPool);
    }
    if (r->buffer == nullptr) r->buffer = d->CreateVertexBuffer(bytes, gpu::USAGE_WRITEONLY, fvf, gpu::POOL_DEFAULT);
    if (r->buffer == nullptr) FatalCreate(bytes);
    ++b.buffersCreated;
    b.bytesCreated += bytes;
    return true;
}

// Maps everything from used to the end, so one lock serves all reservations of a batch. A record
// already locked is left as it is. A full buffer or a refused mapping leaves lockedAddress null,
// which VertexBuffer_Allocate takes as the sign to use memory.
void VertexBuffer_Lock(PooledVertexBuffer* r) {
    if (r == nullptr || (r->flags & kVBLocked) || r->buffer == nullptr || g_Display.device == nullptr) return;
    bool bytesAddressed = (r->flags & kVBByteAddressed) != 0;
    uint32_t offset = bytesAddressed ? r->used : r->used * r->stride;
    uint32_t size = bytesAddressed ? r->capacity - r->used : (r->capacity - r->used) * r->stride;
    r->lockStart = r->used;
    bool dynamic = (r->flags & kVBDynamic) != 0;
    uint32_t lockFlags;
    // The first lock of a pool buffer in a frame may discard, as used is back at 0. Later ones
    // start behind vertices already given to draws and promise not to overwrite them.
    if (!bytesAddressed && !(r->flags & kVBUsedThisFrame)) {
        r->flags |= kVBUsedThisFrame;
        lockFlags = dynamic ? gpu::LOCK_DISCARD : 0;
    } else if (!dynamic) {
        lockFlags = 0;
    } else {
        lockFlags = offset != 0 ? gpu::LOCK_NOOVERWRITE : gpu::LOCK_DISCARD;
    }
    r->lockedAddress = size != 0 ? static_cast<uint8_t*>(g_Display.device->Lock(r->buffer, offset, size, lockFlags))
                                 : nullptr;
    if (r->lockedAddress != nullptr) r->flags |= kVBLocked;
}

void VertexBuffer_Unlock(PooledVertexBuffer* r) {
    if (r == nullptr || !(r->flags & kVBLocked)) return;
    if (g_Display.device) g_Display.device->Unlock(r->buffer, WrittenBytes(r));
    r->flags &= ~kVBLocked;
    r->lockedAddress = nullptr;
}

// Replaces the contents from the beginning and leaves used and lockStart alone. Extra input is cut
// off: 3000 bytes for 100 vertices of stride 24 copy 2400.
bool VertexBuffer_Upload(PooledVertexBuffer* r, const void* data, uint32_t bytes) {
    if (r == nullptr || (r->flags & kVBLocked) || data == nullptr || r->buffer == nullptr || !g_Display.device)
        return false;
    uint32_t capacityBytes = (r->flags & kVBByteAddressed) ? r->capacity : r->capacity * r->stride;
    if (bytes > capacityBytes) bytes = capacityBytes;
    uint32_t flags = (r->flags & kVBDynamic) ? gpu::LOCK_DISCARD : 0;
    void* p = g_Display.device->Lock(r->buffer, 0, capacityBytes, flags);
    if (p == nullptr) {
        Error_Report("Error: Could not update vertex buffer", false);
        return false;
    }
    std::memcpy(p, data, bytes);
    if (g_Display.device->Unlock(r->buffer, bytes) != gpu::OK) {
        Error_Report("Error: Could not unlock vertex buffer", false);
        return false;
    }
    return true;
}

// The record itself stays with its owner, linked or not; a second call does nothing.
void VertexBuffer_ReleaseDevice(PooledVertexBuffer* r) {
    if (r == nullptr || r->buffer == nullptr) return;
    if (g_Display.device) g_Display.device->ReleaseVertexBuffer(r->buffer);
    r->buffer = nullptr;
    r->flags &= ~(kVBLocked | kVBDynamic);
    r->lockedAddress = nullptr;
}

void VertexBuffer_DrawFrozen(int32_t kind, int32_t count, int32_t, uint32_t, GPUTexture* texture,
                             PooledVertexBuffer* r) {
    if (r == nullptr || count <= 0 || g_Display.device == nullptr) return;
    // Earlier batched primitives must reach the device first to keep the drawing order. The
    // texture is set afterwards because the flush puts the batch's own texture on the same stage.
    GraphicsFlush();
    GPUTexture_SetStage(g_VertexBatch.baseTextureStage, texture);
    int32_t primitives = PrimitiveCount(kind, count);
    if (primitives <= 0) return;
    VertexBuffer_Unlock(r);
    SetVertexCode(r->code);
    g_Display.device->SetStreamSource(0, r->buffer, r->stride * r->lockStart, r->stride);
    g_Display.device->DrawPrimitive(static_cast<uint32_t>(kind), 0, static_cast<uint32_t>(primitives));
    ++g_VertexBatch.drawCalls;
}
