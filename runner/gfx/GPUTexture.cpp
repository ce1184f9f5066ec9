#include "gfx/GPUTexture.h"

#include "gfx/Graphics_Device.h"
#include "gfx/VertexBatch.h"

GPUTexture* GPUTexture_CreateFromPixels(int32_t width, int32_t height, const void* pixels) {
    gpu::Device* d = g_Display.device;
    if (d == nullptr || width <= 0 || height <= 0 || width > 8192 || height > 8192) return nullptr;
    gpu::Texture* t = d->CreateTexture(static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1, 0,
                                       gpu::FMT_A8R8G8B8);
    if (t == nullptr) return nullptr;
    if (pixels != nullptr)
        d->UpdateTexture(t, 0, 0, 0, static_cast<uint32_t>(width), static_cast<uint32_t>(height), pixels,
                         static_cast<uint32_t>(width) * 4);
    auto* record = new GPUTexture();
    record->kind = 6;
    record->sizeWord = static_cast<uint32_t>(width - 1) | static_cast<uint32_t>(height - 1) << 13;
    record->texture = t;
    return record;
}

void GPUTexture_Free(GPUTexture* texture) {
    if (texture == nullptr) return;
    VertexBatch_ForgetTexture(texture);
    if (g_Display.device != nullptr && texture->texture != nullptr) g_Display.device->ReleaseTexture(texture->texture);
    delete texture;
}

void GPUTexture_SetStage(int stage, GPUTexture* texture) {
    if (g_Display.device == nullptr || stage < 0) return;
    g_Display.device->SetTexture(static_cast<uint32_t>(stage), texture ? texture->texture : nullptr);
}

int32_t GPUTexture_Width(const GPUTexture* texture) {
    return texture ? static_cast<int32_t>(texture->sizeWord & 0x1FFF) + 1 : 0;
}

int32_t GPUTexture_Height(const GPUTexture* texture) {
    return texture ? static_cast<int32_t>((texture->sizeWord >> 13) & 0x1FFF) + 1 : 0;
}
