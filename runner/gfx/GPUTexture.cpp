#include "gfx/GPUTexture.h"

#include <cstring>
#include <vector>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "gfx/Graphics_Device.h"
#include "gfx/Image_Decode.h"
#include "gfx/VertexBatch.h"

namespace {

constexpr int32_t kSizeLimit = 8192;

struct RenderTargetStack {
    GPUTexture* entries[kRenderTargetStackDepth] = {};
    int32_t depth = 0;
    GPUTexture* current = nullptr;
};
RenderTargetStack g_RenderTargets;

uint32_t SizeWord(int32_t width, int32_t height) {
    return static_cast<uint32_t>(width - 1) | static_cast<uint32_t>(height - 1) << 13;
}

uint32_t ReadU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// A "RAW " blob: 16-byte header, then texels as red, green, blue, alpha bytes
// (kind 0) or 16-bit texels of four 4-bit fields (kind 1). The texels are
// turned in place into the device's order, as the blob is the texture's only
// source.
GPUTexture* CreateFromRaw(uint8_t* blob, uint32_t size, TextureImageInfo* info) {
    if (size < 16) {
        dbg_csol->Output("Texture: RAW image header is cut short\n");
        return nullptr;
    }
    const uint32_t width = ReadU32(blob + 4), height = ReadU32(blob + 8), kind = ReadU32(blob + 12);
    if (width < 1 || height < 1 || width > kSizeLimit || height > kSizeLimit) {
        dbg_csol->Output("Texture: RAW image of %u x %u refused\n", width, height);
        return nullptr;
    }
    if (kind > 1) {
        dbg_csol->Output("Texture: RAW image of texel kind %u refused\n", kind);
        return nullptr;
    }
    const uint64_t bytes = uint64_t{width} * height * (kind == 0 ? 4 : 2);
    if (bytes > size - 16) {
        dbg_csol->Output("Texture: RAW image of %u x %u needs %llu bytes, has %u\n", width, height,
                         static_cast<unsigned long long>(bytes), size - 16);
        return nullptr;
    }
    uint8_t* texels = blob + 16;
    if (info != nullptr) *info = TextureImageInfo{static_cast<int32_t>(width), static_cast<int32_t>(height),
                                                  kind == 0 ? 32 : 16, 1, kind == 0 ? 6 : 11};
    if (kind == 0) {
        for (uint64_t i = 0; i < bytes; i += 4) std::swap(texels[i], texels[i + 2]);
        GPUTexture* t = GPUTexture_Create(static_cast<int32_t>(width), static_cast<int32_t>(height), 0, 6);
        if (t != nullptr) GPUTexture_Upload(t, static_cast<int32_t>(width), static_cast<int32_t>(height), texels);
        return t;
    }
    // 16-bit texels: the fields reversed, then widened to 32 bits for the
    // device, which keeps only 32-bit textures.
    std::vector<uint8_t> wide(static_cast<size_t>(width) * height * 4);
    for (uint64_t i = 0; i < uint64_t{width} * height; ++i) {
        uint16_t v;
        std::memcpy(&v, texels + i * 2, 2);
        v = static_cast<uint16_t>((v & 0xF) << 12 | (v & 0xF0) << 4 | (v & 0xF00) >> 4 | (v & 0xF000) >> 12);
        std::memcpy(texels + i * 2, &v, 2);
        // A4R4G4B4: alpha bits 12-15, red 8-11, green 4-7, blue 0-3.
        wide[i * 4 + 0] = static_cast<uint8_t>((v & 0xF) * 17);
        wide[i * 4 + 1] = static_cast<uint8_t>(((v >> 4) & 0xF) * 17);
        wide[i * 4 + 2] = static_cast<uint8_t>(((v >> 8) & 0xF) * 17);
        wide[i * 4 + 3] = static_cast<uint8_t>(((v >> 12) & 0xF) * 17);
    }
    GPUTexture* t = GPUTexture_Create(static_cast<int32_t>(width), static_cast<int32_t>(height), 0, 11);
    if (t != nullptr) GPUTexture_Upload(t, static_cast<int32_t>(width), static_cast<int32_t>(height), wide.data());
    return t;
}

}  // namespace

int32_t GPUTexture_GetMaxSize() {
    gpu::Caps caps{};
    if (g_Display.device == nullptr || !g_Display.device->GetCaps(&caps) || caps.maxTextureWidth == 0 ||
        caps.maxTextureHeight == 0)
        return kSizeLimit;
    const uint32_t limit = caps.maxTextureWidth < caps.maxTextureHeight ? caps.maxTextureWidth : caps.maxTextureHeight;
    return limit < kSizeLimit ? static_cast<int32_t>(limit) : kSizeLimit;
}

int32_t GPUTexture_PowerOfTwo(int32_t size) {
    const int32_t limit = GPUTexture_GetMaxSize();
    int32_t p = 1;
    while (p < size && p < limit) p *= 2;
    return p < limit ? p : limit;
}

GPUTexture* GPUTexture_Create(int32_t width, int32_t height, uint32_t flags, int32_t kind) {
    gpu::Device* d = g_Display.device;
    if (d == nullptr || width <= 0 || height <= 0 || width > kSizeLimit || height > kSizeLimit) return nullptr;
    const bool target = (flags & kTextureRenderTarget) != 0;
    if (!target) {
        width = GPUTexture_PowerOfTwo(width);
        height = GPUTexture_PowerOfTwo(height);
    }
    gpu::Texture* t = d->CreateTexture(static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1,
                                       target ? gpu::USAGE_RENDERTARGET : 0, gpu::FMT_A8R8G8B8);
    if (t == nullptr) {
        dbg_csol->Output("CreateTexture failed - %08x\n", 0x8876017Cu);
        return nullptr;
    }
    auto* record = new GPUTexture();
    record->kind = kind;
    record->sizeWord = SizeWord(width, height);
    record->flags = target ? kTextureRenderTarget : kTextureManaged;
    record->texture = t;
    return record;
}

GPUTexture* GPUTexture_CreateFromPixels(int32_t width, int32_t height, const void* pixels, TextureImageInfo* info) {
    GPUTexture* t = GPUTexture_Create(width, height, 0, 6);
    if (info != nullptr) *info = TextureImageInfo{GPUTexture_Width(t), GPUTexture_Height(t), 32, 1, 6};
    if (t != nullptr && pixels != nullptr) GPUTexture_Upload(t, width, height, pixels);
    return t;
}

GPUTexture* GPUTexture_CreateFromImage(const uint8_t* image, uint32_t size, TextureImageInfo* info, int32_t kind) {
    if (image == nullptr || size < 4) return nullptr;
    if (std::memcmp(image, "RAW ", 4) == 0) return CreateFromRaw(const_cast<uint8_t*>(image), size, info);
    int32_t width = 0, height = 0;
    uint8_t* pixels = Image_DecodeAny(image, size, &width, &height);
    if (pixels == nullptr) {
        dbg_csol->Output("Texture: image of %u bytes could not be decoded\n", size);
        return nullptr;
    }
    if (info != nullptr) *info = TextureImageInfo{width, height, 32, 1, kind};
    GPUTexture* t = GPUTexture_Create(width, height, 0, kind);
    if (t != nullptr) GPUTexture_Upload(t, width, height, pixels);
    MemoryManager::Free(pixels);
    return t;
}

bool GPUTexture_Upload(GPUTexture* texture, int32_t width, int32_t height, const void* pixels) {
    if (texture == nullptr || texture->texture == nullptr || g_Display.device == nullptr || pixels == nullptr ||
        width <= 0 || height <= 0)
        return false;
    const int32_t w = width < GPUTexture_Width(texture) ? width : GPUTexture_Width(texture);
    const int32_t h = height < GPUTexture_Height(texture) ? height : GPUTexture_Height(texture);
    if (g_VertexBatch.texture == texture) GraphicsFlush();  // quads batched with the old texels draw first
    return g_Display.device->UpdateTexture(texture->texture, 0, 0, 0, static_cast<uint32_t>(w), static_cast<uint32_t>(h),
                                           pixels, static_cast<uint32_t>(width) * 4) == gpu::OK;
}

void GPUTexture_Free(GPUTexture* texture) {
    if (texture == nullptr) return;
    VertexBatch_ForgetTexture(texture);
    RenderTargetStack& s = g_RenderTargets;
    for (int32_t i = 0; i < s.depth; ++i)
        if (s.entries[i] == texture) s.entries[i] = nullptr;
    if (s.current == texture) {
        if (g_Display.device != nullptr) g_Display.device->SetRenderTarget(0, nullptr);
        s.current = nullptr;
    }
    if (g_Display.device != nullptr && texture->texture != nullptr) g_Display.device->ReleaseTexture(texture->texture);
    delete texture;
}

void GPUTexture_SetStage(int stage, GPUTexture* texture) {
    if (g_Display.device == nullptr || stage < 0 || stage > 8) return;
    g_Display.device->SetTexture(static_cast<uint32_t>(stage), texture ? texture->texture : nullptr);
}

int32_t GPUTexture_Width(const GPUTexture* texture) {
    return texture ? static_cast<int32_t>(texture->sizeWord & 0x1FFF) + 1 : 0;
}

int32_t GPUTexture_Height(const GPUTexture* texture) {
    return texture ? static_cast<int32_t>((texture->sizeWord >> 13) & 0x1FFF) + 1 : 0;
}

bool RenderTarget_Set(int32_t index, GPUTexture* target) {
    if (g_Display.device == nullptr || index != 0) return false;
    GraphicsFlush();
    if (target != nullptr && (target->flags & kTextureRenderTarget) == 0) return false;
    const bool ok = g_Display.device->SetRenderTarget(0, target ? target->texture : nullptr) == gpu::OK;
    if (ok) {
        g_RenderTargets.current = target;
        if (target != nullptr) target->flags |= kTextureChanged;
    }
    return ok;
}

bool RenderTarget_Push() {
    RenderTargetStack& s = g_RenderTargets;
    if (s.depth >= kRenderTargetStackDepth) return false;
    s.entries[s.depth++] = s.current;
    return true;
}

bool RenderTarget_Pop() {
    RenderTargetStack& s = g_RenderTargets;
    if (g_Display.device == nullptr || s.depth == 0) return false;
    GraphicsFlush();
    GPUTexture* previous = s.entries[--s.depth];
    s.entries[s.depth] = nullptr;
    if (g_Display.device->SetRenderTarget(0, previous ? previous->texture : nullptr) != gpu::OK) return false;
    s.current = previous;
    return true;
}

void RenderTarget_PopAll() {
    while (g_RenderTargets.depth > 0)
        if (!RenderTarget_Pop()) g_RenderTargets.depth = 0;
}

GPUTexture* RenderTarget_Current() { return g_RenderTargets.current; }
int32_t RenderTarget_Depth() { return g_RenderTargets.depth; }
