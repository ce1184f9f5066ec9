// The runner's record of one device texture, as far as the device and the
// vertex batch need it: the texture code builds on this record.
#pragma once

#include <cstdint>

namespace gpu {
class Texture;
}

struct GPUTexture {
    int32_t kind = 6;       // texel format kind (6: 32-bit ARGB)
    uint32_t sizeWord = 0;  // width - 1 (bits 0-12), height - 1 (13-25), mip levels - 1 (26-31)
    uint32_t flags = 0;
    gpu::Texture* texture = nullptr;
};

// Makes a 32-bit texture from pixels (bytes blue, green, red, alpha; rows top
// first). nullptr without a device or when the device refuses.
GPUTexture* GPUTexture_CreateFromPixels(int32_t width, int32_t height, const void* pixels);
void GPUTexture_Free(GPUTexture* texture);
// Binds the texture (nullptr: none) to a sampler stage.
void GPUTexture_SetStage(int stage, GPUTexture* texture);
int32_t GPUTexture_Width(const GPUTexture* texture);
int32_t GPUTexture_Height(const GPUTexture* texture);
