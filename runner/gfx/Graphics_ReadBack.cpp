/*
 * Moves pixels between the device and main memory, and between device textures. Batched vertices
 * are flushed before the device is touched, and rectangles are cut in signed arithmetic before
 * they become the unsigned values the device takes. The screen helpers all go through
 * Display_ReadBackBuffer, which reads whichever target is current. The texture functions also
 * maintain the kept pixels of textures that hold them: a write stores into both copies, while a
 * device-side copy is read back afterwards.
 */
#include "gfx/Graphics_ReadBack.h"

#include <cstring>

#include "core/MemoryManager.h"
#include "gfx/GPUTexture.h"
#include "gfx/Graphics_Device.h"
#include "gfx/Graphics_Transform.h"
#include "gfx/TBitmap.h"
#include "gfx/VertexBatch.h"
#include "platform/gpu/Gpu.h"

namespace {

// The sizes widen to size_t before multiplying, so with a 64-bit size_t 32768 x 32768 x 4 =
// 4294967296 bytes does not wrap. The cleared memory is what makes pixels outside a partly filled
// block read as zero.
uint8_t* NewPixelBlock(int32_t width, int32_t height) {
    return static_cast<uint8_t*>(MEMORY_ALLOC_CLEAR(size_t(width) * size_t(height) * 4));
}

// Compares in 64 bits and narrows afterwards, so the smaller value has to fit 32 bits.
int32_t Smaller(int64_t a, int64_t b) { return static_cast<int32_t>(a < b ? a : b); }

// The size of a rectangle at (x, y) cut to a texture (x and y already >= 0).
void CutToTexture(const GPUTexture* texture, int32_t x, int32_t y, int32_t* width, int32_t* height) {
    *width = Smaller(*width, int64_t{GPUTexture_Width(texture)} - x);
    *height = Smaller(*height, int64_t{GPUTexture_Height(texture)} - y);
}

// Brings the texture's kept pixels in line with its device texture over a
// rectangle the device changed.
void KeepFromDevice(GPUTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height) {
    // Without kept pixels there is no second copy to bring in line.
    if (!GPUTexture_HoldPixels(texture)) return;
    const uint32_t pitch = static_cast<uint32_t>(GPUTexture_Width(texture)) * 4;
    // The destination starts inside the kept image and steps by its full row. In a texture 64 wide
    // the pitch is 256, so (2, 3) starts at byte 3 * 256 + 2 * 4 = 776.
    g_Display.device->ReadTexture(texture->texture, static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                                  static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                  texture->keptPixels + size_t(y) * pitch + size_t(x) * 4, pitch);
}

}  // namespace

uint8_t* Display_ReadBackBuffer(int32_t boundWidth, int32_t boundHeight, int32_t x, int32_t y, int32_t* width,
                                int32_t* height) {
    // Vertices still batched would be absent from the pixels read, so they are drawn first.
    GraphicsFlush();
    gpu::Device* device = g_Display.device;
    if (device == nullptr || width == nullptr || height == nullptr) return nullptr;
    int64_t w = *width, h = *height;
    // A rectangle starting left of or above the target keeps only its part inside.
    if (x < 0) w += x, x = 0;
    // The size takes the negative position before that becomes 0: y = -10 with h = 50 leaves h =
    // 40 at y = 0.
    if (y < 0) h += y, y = 0;
    w = Smaller(w, int64_t{boundWidth} - x);
    h = Smaller(h, int64_t{boundHeight} - y);
    // This exit leaves the caller's width and height as they came in; the later one stores the cut
    // size first, with 0 for a side that has nothing left.
    if (w <= 0 || h <= 0) return nullptr;
    int32_t sourceWidth, sourceHeight;
    // The bounds passed in may be larger than what is being read, so the rectangle is cut again to
    // the real size of the current target.
    if (GPUTexture* target = RenderTarget_Current()) {
        sourceWidth = GPUTexture_Width(target);
        sourceHeight = GPUTexture_Height(target);
    } else {
        uint32_t bw = 0, bh = 0;
        device->GetBackBufferSize(&bw, &bh);
        sourceWidth = static_cast<int32_t>(bw);
        sourceHeight = static_cast<int32_t>(bh);
    }
    // For a target 320 wide, x = 300 and w = 64 leave w = 20.
    w = Smaller(w, int64_t{sourceWidth} - x);
    h = Smaller(h, int64_t{sourceHeight} - y);
    *width = static_cast<int32_t>(w > 0 ? w : 0);
    *height = static_cast<int32_t>(h > 0 ? h : 0);
    if (w <= 0 || h <= 0) return nullptr;
    uint8_t* block = NewPixelBlock(*width, *height);
    if (block == nullptr) return nullptr;
    // No pitch is passed, so the block has exactly the cut size. On failure the block is freed
    // here, yet width and height still hold the cut size; callers must test the pointer.
    if (device->ReadPixels(x, y, static_cast<uint32_t>(w), static_cast<uint32_t>(h), block) != gpu::OK) {
        MemoryManager::Free(block);
        return nullptr;
    }
    return block;
}

uint8_t* GPUTexture_ReadPixels(GPUTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height) {
    // From a thread without the device's context nothing is read (nor the batch drawn into nothing).
    if (g_Display.device == nullptr || texture == nullptr || !g_Display.device->ContextHere()) return nullptr;
    GraphicsFlush();
    // CutToTexture needs positions of at least 0.
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    if (width <= 0 || height <= 0) return nullptr;
    // The copied part gets its own size, because width and height still describe the block that is
    // returned.
    int32_t w = width, h = height;
    CutToTexture(texture, x, y, &w, &h);
    // Creation comes after the cut, so a rectangle wholly outside does not create the texture.
    if (w <= 0 || h <= 0 || !GPUTexture_EnsureCreated(texture)) return nullptr;
    uint8_t* block = NewPixelBlock(width, height);
    if (block == nullptr) return nullptr;
    // The pitch is that of the requested width, which puts each row at its place in the block.
    // Asking for 16 columns at x = 56 of a texture 64 wide copies 8, with rows 64 bytes apart and
    // the right half left zero.
    if (g_Display.device->ReadTexture(texture->texture, static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                                      static_cast<uint32_t>(w), static_cast<uint32_t>(h), block,
                                      static_cast<uint32_t>(width) * 4) != gpu::OK) {
        MemoryManager::Free(block);
        return nullptr;
    }
    return block;
}

void GPUTexture_WritePixels(const uint8_t* pixels, GPUTexture* texture, int32_t x, int32_t y, int32_t width,
                            int32_t height) {
    // Batched vertices that use this texture must be drawn before its texels change.
    GraphicsFlush();
    if (g_Display.device == nullptr || texture == nullptr || pixels == nullptr) return;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    if (width < 1 || height < 1) return;
    int32_t w = width, h = height;
    CutToTexture(texture, x, y, &w, &h);
    if (w <= 0 || h <= 0 || !GPUTexture_EnsureCreated(texture)) return;
    // Source rows keep the spacing of the uncut width, even when fewer pixels of each are used.
    const size_t sourcePitch = size_t(width) * 4;
    // The kept image and the source have different row lengths, so the rows are copied one by one.
    if (GPUTexture_HoldPixels(texture)) {
        const size_t pitch = size_t(GPUTexture_Width(texture)) * 4;
        for (int32_t row = 0; row < h; ++row)
            std::memcpy(texture->keptPixels + (size_t(y) + row) * pitch + size_t(x) * 4, pixels + row * sourcePitch,
                        size_t(w) * 4);
    }
    g_Display.device->UpdateTexture(texture->texture, 0, static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                                    static_cast<uint32_t>(w), static_cast<uint32_t>(h), pixels,
                                    static_cast<uint32_t>(sourcePitch));
    texture->flags |= kTextureChanged;
}

void GPUTexture_CopyRect(GPUTexture* target, int32_t x, int32_t y, GPUTexture* source, int32_t sourceX,
                         int32_t sourceY, int32_t width, int32_t height) {
    GraphicsFlush();
    if (g_Display.device == nullptr || target == nullptr || source == nullptr) return;
    // The 64-bit copies let positions and sizes be added and subtracted without overflow.
    int64_t w = width, h = height, tx = x, ty = y, sx = sourceX, sy = sourceY;
    // Cutting the target side moves the source start by the same amount, to keep texels paired.
    if (tx < 0) sx -= tx, w += tx, tx = 0;
    if (ty < 0) sy -= ty, h += ty, ty = 0;
    // A source start still negative now moves the target in turn. With x = -5, sourceX = -8 and
    // width = 20, the first cut gives sx = -3 and w = 15, this one tx = 3, sx = 0 and w = 12.
    if (sx < 0) tx -= sx, w += sx, sx = 0;
    if (sy < 0) ty -= sy, h += sy, sy = 0;
    w = Smaller(Smaller(w, GPUTexture_Width(target) - tx), GPUTexture_Width(source) - sx);
    h = Smaller(Smaller(h, GPUTexture_Height(target) - ty), GPUTexture_Height(source) - sy);
    if (w < 1 || h < 1) return;
    if (!GPUTexture_EnsureCreated(target) || !GPUTexture_EnsureCreated(source)) return;
    // A failed copy leaves the kept pixels and the flags as they were.
    if (g_Display.device->CopyTextureRect(target->texture, static_cast<uint32_t>(tx), static_cast<uint32_t>(ty),
                                          source->texture, static_cast<uint32_t>(sx), static_cast<uint32_t>(sy),
                                          static_cast<uint32_t>(w), static_cast<uint32_t>(h)) != gpu::OK)
        return;
    // The copy ran on the device, so the kept pixels have to be fetched from there.
    KeepFromDevice(target, static_cast<int32_t>(tx), static_cast<int32_t>(ty), static_cast<int32_t>(w),
                   static_cast<int32_t>(h));
    target->flags |= kTextureChanged;
}

uint32_t* Display_ReadWholeBackBuffer(int32_t* width, int32_t* height) {
    if (g_Display.device == nullptr || width == nullptr || height == nullptr) return nullptr;
    uint32_t bw = 0, bh = 0;
    g_Display.device->GetBackBufferSize(&bw, &bh);
    *width = static_cast<int32_t>(bw);
    *height = static_cast<int32_t>(bh);
    // The size is passed by value as the bounds and by pointer as the rectangle, which the call
    // overwrites with the size read.
    return reinterpret_cast<uint32_t*>(Display_ReadBackBuffer(*width, *height, 0, 0, width, height));
}

// Reads a block of one pixel. A position outside gives no block and returns 0, which a fully
// transparent black pixel returns as well.
uint32_t Display_GetPixel(int32_t x, int32_t y) {
    if (g_Display.device == nullptr) return 0;
    uint32_t bw = 0, bh = 0;
    g_Display.device->GetBackBufferSize(&bw, &bh);
    int32_t w = 1, h = 1;
    uint8_t* block = Display_ReadBackBuffer(static_cast<int32_t>(bw), static_cast<int32_t>(bh), x, y, &w, &h);
    if (block == nullptr) return 0;
    uint32_t pixel;
    std::memcpy(&pixel, block, 4);
    MemoryManager::Free(block);
    // Alpha and green stay while red and blue change places: 0xFF112233 becomes 0xFF332211.
    return (pixel & 0xFF00FF00u) | (pixel & 0xFFu) << 16 | (pixel >> 16 & 0xFFu);
}

TBitmap* Display_ReadScreenBitmap(int32_t x, int32_t y, int32_t width, int32_t height) {
    const int32_t* view = g_Transform.viewBounds;
    const int32_t viewWidth = view[2] - view[0], viewHeight = view[3] - view[1];
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    // The sum is made in 64 bits so that a huge width cannot wrap past the test.
    if (int64_t{x} + width > viewWidth) width = viewWidth - x;
    if (int64_t{y} + height > viewHeight) height = viewHeight - y;
    if (width < 1 || height < 1) return nullptr;
    auto* bitmap = new TBitmap();
    bitmap->SetPixelFormat(7);
    bitmap->SetWidth(width);
    bitmap->SetHeight(height);
    int32_t w = width, h = height;
    uint8_t* pixels = Display_ReadBackBuffer(viewWidth, viewHeight, x, y, &w, &h);
    // The bitmap already has its size here, so a failed read still returns one of the requested
    // dimensions, which the caller owns.
    if (pixels == nullptr) return bitmap;
    uint8_t* row = nullptr;
    int32_t pitch = 0;
    // Bitmap rows advance by the pitch from Lock and source rows by w * 4, so they are copied
    // separately.
    void* lock = bitmap->Lock(0, &row, &pitch);
    // The read may come back smaller than asked (cut to the target); the rest stays zero.
    for (int32_t i = 0; i < h && row != nullptr; ++i, row += pitch)
        std::memcpy(row, pixels + size_t(i) * size_t(w) * 4, size_t(w) * 4);
    bitmap->Unlock(lock);
    MemoryManager::Free(pixels);
    return bitmap;
}

bool GPUTexture_CopyToTarget(GPUTexture* source, int32_t x, int32_t y) {
    if (g_Display.device == nullptr || source == nullptr || x < 0 || y < 0) return false;
    // These tests precede the flush, so a refused call does not break up the batch.
    if ((source->flags & kTextureRenderTarget) == 0 || source->texture == nullptr) return false;
    GraphicsFlush();
    // The flush has to come first, so that vertices still batched are drawn before the source is
    // resolved and copied.
    GPUTexture_Resolve(source);
    return g_Display.device->CopyTextureToTarget(source->texture, uint32_t(x), uint32_t(y)) == gpu::OK;
}
