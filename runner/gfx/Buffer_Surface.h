// Exchanging pixels between byte buffers and surfaces (the drawing layer
// looks the surface up and hands its size and page over), and what the
// vertex-buffer table (gfx/VertexBuffer_Main.h) tells the buffer built-ins of
// a vertex buffer.
#pragma once

#include <cstdint>

class IBuffer;

struct SurfaceInfo {
    int32_t width = 0, height = 0;
    int32_t texturePage = -1;  // the page holding the surface's texture
};

struct VertexBufferInfo {
    const uint8_t* data = nullptr;  // the vertex bytes
    int32_t vertexCount = 0;
    int32_t stride = 0;  // bytes per vertex of its finished format; 0 without a format
    bool frozen = false;
};

// Copies the surface's pixels (bytes blue, green, red, alpha) into the buffer
// at offset, leaving rowGap bytes after every row. False (nothing written)
// for a surface without texture, a negative offset or gap, or rows past the buffer's end.
bool Buffer_GetSurface(IBuffer* buffer, const SurfaceInfo& surface, int32_t mode, int32_t offset, int32_t rowGap);
// Writes width x height pixels from the buffer at offset into the surface.
bool Buffer_SetSurface(IBuffer* buffer, const SurfaceInfo& surface, int32_t offset);
