/*
 * Keeps a table of growable vertex buffers, addressed by slot index, and draws them. Vertex bytes
 * live in ordinary memory; once finished holds a format, VertexBuffer_Submit copies them into the
 * shared batch, or VertexBuffer_Freeze gives them a device buffer that later submits draw
 * directly. A frozen buffer keeps its bytes, so its device copy can be dropped and rebuilt at the
 * next submit.
 */
#include "gfx/VertexBuffer_Main.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "gfx/Buffer_Surface.h"
#include "gfx/Graphics_Device.h"
#include "gfx/VertexBatch.h"
#include "platform/gpu/Gpu.h"

namespace {

// The position is the index handed out and nullptr marks a free slot. Freed slots are used again,
// so an old index may later name a different buffer.
std::vector<CVertexBuffer*> g_VertexBuffers;

// Deletes the record as well, which is possible because Freeze never links it into the batch's
// pool.
void ReleaseDeviceBuffer(CVertexBuffer* b) {
    if (b->device == nullptr) return;
    VertexBuffer_ReleaseDevice(b->device);
    delete b->device;
    b->device = nullptr;
}

// Vertices a list kind groups together: a split never cuts a primitive.
uint32_t ListGroup(int32_t kind) {
    switch (kind) {
        case 1: return 1;
        case 2: return 2;
        case 4: return 3;
        // 0 marks kinds that cannot be split, such as 5 and 6, whose primitives reuse earlier
        // vertices.
        default: return 0;
    }
}

}  // namespace

int32_t VertexBuffer_New(uint32_t size) {
    auto* b = new CVertexBuffer();
    // Size 0 still allocates one byte, so a null pointer means failure and nothing else; capacity
    // stays 0.
    b->data = static_cast<uint8_t*>(std::calloc(size != 0 ? size : 1, 1));
    if (b->data == nullptr) {
        delete b;
        return -1;
    }
    b->capacity = size;
    size_t slot = 0;
    while (slot < g_VertexBuffers.size() && g_VertexBuffers[slot] != nullptr) ++slot;
    // No free slot: the table starts at 32 entries and then doubles, and slot is the first of the
    // new ones.
    if (slot == g_VertexBuffers.size())
        g_VertexBuffers.resize(g_VertexBuffers.empty() ? 32 : g_VertexBuffers.size() * 2, nullptr);
    g_VertexBuffers[slot] = b;
    return static_cast<int32_t>(slot);
}

CVertexBuffer* VertexBuffer_Get(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= g_VertexBuffers.size()) return nullptr;
    return g_VertexBuffers[static_cast<size_t>(index)];
}

int32_t VertexBuffer_TableSize() { return static_cast<int32_t>(g_VertexBuffers.size()); }

void VertexBuffer_Destroy(int32_t index) {
    CVertexBuffer* b = VertexBuffer_Get(index);
    if (b == nullptr) return;
    // A frozen buffer's device buffer may be drawn by the pending batch: draw it first.
    if (b->device != nullptr) GraphicsFlush();
    ReleaseDeviceBuffer(b);
    std::free(b->data);
    delete b;
    g_VertexBuffers[static_cast<size_t>(index)] = nullptr;
}

// Grows by half plus step until the request fits: capacity 100, step 24 and a request for 200 go
// through 174 to 285. Success may move data, so pointers into it must be fetched again; failure
// leaves the buffer unchanged.
bool VertexBuffer_Reserve(CVertexBuffer* b, uint64_t bytes, uint32_t step) {
    if (bytes <= b->capacity) return true;
    uint64_t capacity = b->capacity;
    while (capacity < bytes) capacity += capacity / 2 + (step != 0 ? step : 1);
    if (capacity > 0xFFFFFFFFu) return false;
    auto* data = static_cast<uint8_t*>(std::realloc(b->data, static_cast<size_t>(capacity)));
    if (data == nullptr) return false;
    // Keeps the rule set by calloc that bytes not yet written are zero.
    std::memset(data + b->capacity, 0, static_cast<size_t>(capacity - b->capacity));
    b->data = data;
    b->capacity = static_cast<uint32_t>(capacity);
    return true;
}

// Needs a finished format and at least one vertex. On failure the buffer keeps its earlier state,
// since the old device buffer is released only after the new one is filled.
bool VertexBuffer_Freeze(CVertexBuffer* b) {
    gpu::Device* d = g_Display.device;
    if (b == nullptr || !b->finished || d == nullptr) return false;
    const uint32_t stride = b->finished->stride;
    const uint64_t bytes = uint64_t(stride) * b->vertexCount;
    if (stride == 0 || b->vertexCount == 0 || bytes > 0xFFFFFFFFu || (b->data == nullptr && !b->frozen)) return false;
    auto* r = new PooledVertexBuffer();
    VertexBuffer_Init(r);
    r->code = b->finished->code;
    r->stride = stride;
    r->capacity = b->vertexCount;
    // No fixed-function code is given here; the layout is set from the record's code when it is
    // drawn.
    r->buffer = d->CreateVertexBuffer(static_cast<uint32_t>(bytes), gpu::USAGE_WRITEONLY, 0, g_Display.managedPool);
    if (r->buffer == nullptr || b->data == nullptr || !VertexBuffer_Upload(r, b->data, static_cast<uint32_t>(bytes))) {
        VertexBuffer_ReleaseDevice(r);
        delete r;
        return false;
    }
    ReleaseDeviceBuffer(b);
    b->device = r;
    b->frozen = true;
    // The bytes stay with the buffer: a frozen buffer whose device buffer is
    // lost (the device made again) is frozen anew from them.
    return true;
}

void VertexBuffer_Submit(CVertexBuffer* b, int32_t kind, GPUTexture* texture) {
    if (b == nullptr || !b->finished || b->vertexCount == 0) return;
    const uint32_t code = b->finished->code;
    const uint32_t stride = b->finished->stride;
    if (stride == 0) return;
    if (b->frozen) {
        // The device buffer is gone after VertexBuffer_ReleaseAllDevice while frozen stays true,
        // so it is rebuilt here from the kept bytes.
        if (b->device == nullptr || b->device->buffer == nullptr || !VertexBuffer_IsFrozenValid()) {
            ReleaseDeviceBuffer(b);
            if (!VertexBuffer_Freeze(b)) return;
        }
        VertexBuffer_DrawFrozen(kind, static_cast<int32_t>(b->vertexCount), 0, code, texture, b->device);
        return;
    }
    // Multiplied in 64 bits so that a large count cannot wrap and pass the size test.
    const uint64_t bytes = uint64_t(stride) * b->vertexCount;
    if (bytes < VertexBatch_MaxBytes && b->vertexCount < VertexBatch_MaxVertices) {
        void* p = VertexBuffer_Allocate(kind, texture, code, b->vertexCount);
        if (p != nullptr) std::memcpy(p, b->data, static_cast<size_t>(bytes));
        return;
    }
    const uint32_t group = ListGroup(kind);
    if (group == 0) return;  // strips and fans that do not fit one reservation draw nothing
    uint32_t most = VertexBatch_MaxBytes / stride;
    if (most > VertexBatch_MaxVertices) most = VertexBatch_MaxVertices;
    // Rounded down to whole primitives: at stride 24 the byte limit allows 98304 vertices, the
    // vertex limit cuts that to 65536, and triangles take 65535. A list of 100000 goes out as
    // 65535 and 34465.
    const uint32_t chunk = group * (most / group);
    if (chunk == 0) return;
    for (uint32_t first = 0; first < b->vertexCount; first += chunk) {
        const uint32_t n = b->vertexCount - first < chunk ? b->vertexCount - first : chunk;
        void* p = VertexBuffer_Allocate(kind, texture, code, n);
        if (p != nullptr) std::memcpy(p, b->data + size_t(first) * stride, size_t(n) * stride);
    }
}

// Leaves the frozen flag and the bytes in place, so the next submit of a frozen buffer creates its
// device buffer again.
void VertexBuffer_ReleaseAllDevice() {
    for (CVertexBuffer* b : g_VertexBuffers)
        if (b != nullptr) ReleaseDeviceBuffer(b);
}

void VertexBuffer_FreeAll() {
    for (size_t i = 0; i < g_VertexBuffers.size(); ++i) VertexBuffer_Destroy(static_cast<int32_t>(i));
    g_VertexBuffers.clear();
}

// A frozen buffer reports no data pointer, and stride is 0 until a format is set. On false, out is
// left untouched.
bool VertexBuffer_Lookup(int32_t index, VertexBufferInfo* out) {
    const CVertexBuffer* b = VertexBuffer_Get(index);
    if (b == nullptr) return false;
    out->data = b->frozen ? nullptr : b->data;
    out->vertexCount = static_cast<int32_t>(b->vertexCount);
    out->stride = b->finished ? static_cast<int32_t>(b->finished->stride) : 0;
    out->frozen = b->frozen;
    return true;
}
