/*
 * Copies pixels between a surface's texture and a byte buffer at four bytes a pixel, checking the
 * whole range against the buffer's size before any pixel moves.
 */
#include "gfx/Buffer_Surface.h"

#include <cstring>

#include "core/MemoryManager.h"
#include "data/IBuffer.h"
#include "gfx/GPUTexture.h"
#include "gfx/Graphics_ReadBack.h"
#include "gfx/TexturePage.h"

namespace {

GPUTexture* SurfaceTexture(const SurfaceInfo& info) {
    if (info.width < 1 || info.height < 1) return nullptr;
    return TexturePage_GetTexture(info.texturePage);
}

}  // namespace

bool Buffer_GetSurface(IBuffer* buffer, const SurfaceInfo& info, int32_t, int32_t offset, int32_t rowGap) {
    GPUTexture* texture = SurfaceTexture(info);
    if (buffer == nullptr || texture == nullptr || offset < 0 || rowGap < 0) return false;
    const int64_t rowBytes = int64_t{info.width} * 4;
    // The last row needs no gap after it: 2 x 3 pixels with a gap of 4 take 3 * (8 + 4) - 4 = 32
    // bytes. The sum is 64-bit so large sizes do not wrap.
    if (offset + int64_t{info.height} * (rowBytes + rowGap) - rowGap > buffer->size) return false;
    uint8_t* pixels = GPUTexture_ReadPixels(texture, 0, 0, info.width, info.height);
    if (pixels == nullptr) return false;
    uint8_t* to = buffer->data + offset;
    for (int32_t row = 0; row < info.height; ++row, to += rowBytes + rowGap)
        std::memcpy(to, pixels + row * rowBytes, size_t(rowBytes));
    // The pixel block read back is owned here and must be released.
    MemoryManager::Free(pixels);
    return true;
}

bool Buffer_SetSurface(IBuffer* buffer, const SurfaceInfo& info, int32_t offset) {
    GPUTexture* texture = SurfaceTexture(info);
    if (buffer == nullptr || texture == nullptr || offset < 0) return false;
    // Rows are packed here, without gaps.
    if (offset + int64_t{info.width} * info.height * 4 > buffer->size) return false;
    GPUTexture_WritePixels(buffer->data + offset, texture, 0, 0, info.width, info.height);
    return true;
}
