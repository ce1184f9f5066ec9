// The runner's record of one device texture: its size word, texel kind, the
// device texture and the render-target stack that draws into such records.
// Texture pages, surfaces, glyph caches and particles hold these records.
#pragma once

#include <cstdint>

namespace gpu {
class Texture;
}

struct GPUTexture {
    int32_t kind = 6;       // texel format kind (6: 32-bit ARGB, 11: 16-bit A4R4G4B4)
    uint32_t sizeWord = 0;  // width - 1 (bits 0-12), height - 1 (13-25), mip levels - 1 (26-31)
    uint32_t flags = 0;     // kTextureRenderTarget, kTextureChanged
    gpu::Texture* texture = nullptr;
};

constexpr uint32_t kTextureChanged = 0x1;
constexpr uint32_t kTextureRenderTarget = 0x2;
constexpr uint32_t kTextureManaged = 0x20000;

// What a creator tells about the image it was given.
struct TextureImageInfo {
    int32_t width = 0, height = 0;  // the image's own size
    int32_t bits = 32;
    int32_t mipLevels = 1;
    int32_t kind = 6;
};

// The largest texture side of the device (8192 when it reports none).
int32_t GPUTexture_GetMaxSize();
// The smallest power of two not below size, cut to the largest side.
int32_t GPUTexture_PowerOfTwo(int32_t size);
// A texture of kind 6 (or 11) of width x height: a plain texture grows to
// powers of two, a render target (flags bit 1) keeps its size.
GPUTexture* GPUTexture_Create(int32_t width, int32_t height, uint32_t flags, int32_t kind);
// A 32-bit texture from pixels (bytes blue, green, red, alpha; rows top first),
// sized up to powers of two with the pixels at its top-left. info may be nullptr.
GPUTexture* GPUTexture_CreateFromPixels(int32_t width, int32_t height, const void* pixels,
                                        TextureImageInfo* info = nullptr);
// A texture from an encoded image: a "RAW " blob, PNG, JPEG or GIF. nullptr
// (with a message) for damaged data.
GPUTexture* GPUTexture_CreateFromImage(const uint8_t* image, uint32_t size, TextureImageInfo* info, int32_t kind);
// Writes width x height pixels (rows width x 4 bytes apart) into the top-left
// of the texture's level 0, cut to the texture.
bool GPUTexture_Upload(GPUTexture* texture, int32_t width, int32_t height, const void* pixels);
void GPUTexture_Free(GPUTexture* texture);
// Binds the texture (nullptr: none) to a sampler stage 0-8.
void GPUTexture_SetStage(int stage, GPUTexture* texture);
int32_t GPUTexture_Width(const GPUTexture* texture);
int32_t GPUTexture_Height(const GPUTexture* texture);

// Render targets: one index (0) on this device; a stack of 8 entries.
constexpr int32_t kRenderTargetStackDepth = 8;
bool RenderTarget_Set(int32_t index, GPUTexture* target);
bool RenderTarget_Push();
bool RenderTarget_Pop();
void RenderTarget_PopAll();
// The record drawn into now; nullptr for the back buffer.
GPUTexture* RenderTarget_Current();
int32_t RenderTarget_Depth();
