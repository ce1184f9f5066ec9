// Reading rendered pixels back from the device, writing pixels into a texture
// and copying rectangles between textures. Pixels are 32-bit words
// 0xAARRGGBB (bytes blue, green, red, alpha), rows top first, no padding.
// Every operation first draws the batched vertices, so that what it reads or
// overwrites includes everything drawn so far.
#pragma once

#include <cstdint>

struct GPUTexture;
class TBitmap;

// Reads the current render target (the back buffer, or the texture set by
// RenderTarget_Set). The rectangle is cut to the bounds and to the target; on
// return width and height hold the size read. A new zero-filled memory-manager
// block of width x height x 4 bytes the caller frees, or nullptr.
uint8_t* Display_ReadBackBuffer(int32_t boundWidth, int32_t boundHeight, int32_t x, int32_t y, int32_t* width,
                                int32_t* height);
// A zeroed block of the requested width x height pixels whose part inside the
// texture holds its texels; nullptr when nothing of it is inside.
uint8_t* GPUTexture_ReadPixels(GPUTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height);
inline uint8_t* GPUTexture_GetPixels(GPUTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height) {
    return GPUTexture_ReadPixels(texture, x, y, width, height);
}
// Writes width x height pixels (rows width x 4 bytes apart) at (x, y), cut to
// the texture. The texture's kept pixels follow, so a texture made again
// later still holds them.
void GPUTexture_WritePixels(const uint8_t* pixels, GPUTexture* texture, int32_t x, int32_t y, int32_t width,
                            int32_t height);
// Copies a rectangle of the source onto the target at (x, y); negative
// positions and sizes past either texture are cut off first.
void GPUTexture_CopyRect(GPUTexture* target, int32_t x, int32_t y, GPUTexture* source, int32_t sourceX,
                         int32_t sourceY, int32_t width, int32_t height);

// Copies the whole of a render target onto the current target at (x, y),
// texel for texel, after drawing what is batched. False when the device
// cannot copy it that way (the caller then draws it as a quad).
bool GPUTexture_CopyToTarget(GPUTexture* source, int32_t x, int32_t y);

// The whole back buffer as words 0xAARRGGBB, rows top first; width and height
// receive its size. A memory-manager block the caller frees; nullptr without a
// device. Saving the screen to a file reads through this.
uint32_t* Display_ReadWholeBackBuffer(int32_t* width, int32_t* height);
// The colour of one back-buffer pixel as blue-green-red with alpha on top; 0
// when it cannot be read.
uint32_t Display_GetPixel(int32_t x, int32_t y);
// The rectangle of the screen (cut to the view) as a new 32-bit bitmap, empty
// when it could not be read; nullptr when nothing of it lies in the view.
TBitmap* Display_ReadScreenBitmap(int32_t x, int32_t y, int32_t width, int32_t height);
