#include "gfx/GPUTexture.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "data/File_ReadAgain.h"
#include "gfx/Graphics_Device.h"
#include "gfx/Image_Ahead.h"
#include "gfx/Image_Decode.h"
#include "gfx/VertexBatch.h"
#include "platform/system/Platform_Heap.h"

bool g_CreateTexturesOnDemand = false;

namespace {

constexpr int32_t kSizeLimit = 8192;

struct RenderTargetStack {
    GPUTexture* entries[kRenderTargetStackDepth] = {};
    int32_t depth = 0;
    GPUTexture* current = nullptr;
};
RenderTargetStack g_RenderTargets;
GPUTexture* g_Textures = nullptr;  // every record, newest first
// A large texture was freed since the heap last gave its free pages back.
bool g_LargeTextureFreed = false;
// Frames not shown through which freed blocks are still kept for the first surfaces (the frame
// that starts a room shows nothing, and the next one makes the room's surfaces); bounded, so that
// a game that draws nothing still gives them back.
int32_t g_KeepFreedFrames = 0;
constexpr int32_t kMostKeptFrames = 8;
// Shown frames through which a freed large texture's block is still kept: a room that frees the
// last room's surfaces makes its own in its first frames (a match its kept background the frame
// after its first). Given back at once, the pages would be faulted in again for those surfaces and
// the driver's clearing of them, the slowest part of those frames.
int32_t g_KeepShownFrames = 0;
constexpr int32_t kMostShownKeptFrames = 3;
constexpr size_t kLargeTextureBytes = size_t{1} << 20;
// Bytes of large textures freed, less those of large textures made, since the first large free that
// waits for the heap to be given back; and whether other large blocks were freed meanwhile (their
// sizes untold). When every freed texture's bytes were taken up again by new ones (a room that
// frees a surface and makes another of its size), the heap has nothing of theirs to give back, and
// the trim would only take the free pages the next surface needs: it is left out.
int64_t g_LargeBytesNotTakenUp = 0;
bool g_OtherLargeBlocksFreed = false;

uint32_t SizeWord(int32_t width, int32_t height) {
    return static_cast<uint32_t>(width - 1) | static_cast<uint32_t>(height - 1) << 13;
}

uint32_t ReadU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

bool IsRaw(const uint8_t* image, uint32_t size) { return size >= 4 && std::memcmp(image, "RAW ", 4) == 0; }
bool IsPNG(const uint8_t* image, uint32_t size) { return size >= 4 && std::memcmp(image, "\x89PNG", 4) == 0; }

GPUTexture* NewRecord(int32_t width, int32_t height, int32_t kind, uint32_t flags) {
    auto* record = new GPUTexture();
    record->kind = kind;
    record->sizeWord = SizeWord(width, height);
    record->flags = flags;
    record->next = g_Textures;
    if (g_Textures != nullptr) g_Textures->previous = record;
    g_Textures = record;
    return record;
}

void Unlink(GPUTexture* record) {
    if (record->previous != nullptr) record->previous->next = record->next;
    else if (g_Textures == record) g_Textures = record->next;
    if (record->next != nullptr) record->next->previous = record->previous;
    record->next = record->previous = nullptr;
}

bool KeepPixels(GPUTexture* record) {
    const size_t bytes = size_t(GPUTexture_Width(record)) * size_t(GPUTexture_Height(record)) * 4;
    record->keptBlock = static_cast<uint8_t*>(MemoryManager::Alloc(bytes + 16, "TexturesM", 0, true));
    if (record->keptBlock == nullptr) return false;
    const uintptr_t at = (reinterpret_cast<uintptr_t>(record->keptBlock) + 15) & ~uintptr_t{15};
    record->keptPixels = reinterpret_cast<uint8_t*>(at);
    return true;
}

gpu::Texture* MakeDeviceTexture(const GPUTexture* record) {
    const bool target = (record->flags & kTextureRenderTarget) != 0;
    const size_t bytes = size_t(GPUTexture_Width(record)) * size_t(GPUTexture_Height(record)) * 4;
    if (g_LargeTextureFreed && bytes >= kLargeTextureBytes) g_LargeBytesNotTakenUp -= int64_t(bytes);
    return g_Display.device->CreateTexture(static_cast<uint32_t>(GPUTexture_Width(record)),
                                           static_cast<uint32_t>(GPUTexture_Height(record)), 1,
                                           target ? gpu::USAGE_RENDERTARGET : 0, gpu::FMT_A8R8G8B8);
}

// 16-bit A4R4G4B4 texels widened to the device's 32-bit texels.
std::vector<uint8_t> WidenTexels(const uint8_t* texels, size_t count) {
    std::vector<uint8_t> wide(count * 4);
    for (size_t i = 0; i < count; ++i) {
        uint16_t v;
        std::memcpy(&v, texels + i * 2, 2);
        wide[i * 4 + 0] = static_cast<uint8_t>((v & 0xF) * 17);
        wide[i * 4 + 1] = static_cast<uint8_t>(((v >> 4) & 0xF) * 17);
        wide[i * 4 + 2] = static_cast<uint8_t>(((v >> 8) & 0xF) * 17);
        wide[i * 4 + 3] = static_cast<uint8_t>(((v >> 12) & 0xF) * 17);
    }
    return wide;
}

// Writes texels (rows pitch bytes apart) into the top-left of the device
// texture, cut to it; batched quads that sample it draw first.
bool SendTexels(GPUTexture* record, int32_t x, int32_t y, int32_t width, int32_t height, const void* texels,
                uint32_t pitch) {
    if (g_VertexBatch.texture == record) GraphicsFlush();
    return g_Display.device->UpdateTexture(record->texture, 0, static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                                           static_cast<uint32_t>(width), static_cast<uint32_t>(height), texels,
                                           pitch) == gpu::OK;
}

GPUTexture* CreateRecord(int32_t width, int32_t height, uint32_t flags, int32_t kind, bool keepPixels);

// Sends width x height texels (rows pitch bytes apart) to the top-left of a
// record's new device texture, cut to it.
void SendFirstTexels(GPUTexture* record, const uint8_t* texels, int32_t width, int32_t height, uint32_t pitch) {
    const int32_t w = std::min(width, GPUTexture_Width(record)), h = std::min(height, GPUTexture_Height(record));
    SendTexels(record, 0, 0, w, h, texels, pitch);
}

// A "RAW " blob: 16-byte header, then texels as red, green, blue, alpha bytes
// (kind 0) or 16-bit texels of four 4-bit fields (kind 1). The texels are
// turned in place into the device's order, as the blob is the texture's
// source (and stays it when textures are made on demand or the blob lasts).
GPUTexture* CreateFromRaw(uint8_t* blob, uint32_t size, TextureImageInfo* info, bool lasting) {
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
    const int32_t w = static_cast<int32_t>(width), h = static_cast<int32_t>(height);
    const int32_t textureKind = kind == 0 ? 6 : 11;
    if (info != nullptr) *info = TextureImageInfo{w, h, kind == 0 ? 32 : 16, 1, textureKind};
    if (kind == 0) {
        for (uint64_t i = 0; i < bytes; i += 4) std::swap(texels[i], texels[i + 2]);
    } else {
        for (uint64_t i = 0; i < bytes; i += 2) {
            uint16_t v;
            std::memcpy(&v, texels + i, 2);
            v = static_cast<uint16_t>((v & 0xF) << 12 | (v & 0xF0) << 4 | (v & 0xF00) >> 4 | (v & 0xF000) >> 12);
            std::memcpy(texels + i, &v, 2);
        }
    }
    if (g_CreateTexturesOnDemand) {
        if (g_Display.device == nullptr) return nullptr;
        GPUTexture* record = NewRecord(w, h, textureKind, kTextureManaged);
        record->keptImage = blob;
        record->keptImageSize = size;
        return record;
    }
    if (lasting) {
        GPUTexture* t = CreateRecord(w, h, 0, textureKind, false);
        if (t == nullptr) return nullptr;
        t->keptImage = blob;
        t->keptImageSize = size;
        t->keptImageAsIs = true;
        if (kind == 0) SendFirstTexels(t, texels, w, h, width * 4);
        else SendFirstTexels(t, WidenTexels(texels, size_t(width) * height).data(), w, h, width * 4);
        return t;
    }
    GPUTexture* t = GPUTexture_Create(w, h, 0, textureKind);
    if (t == nullptr) return nullptr;
    if (kind == 0) GPUTexture_Upload(t, w, h, texels);
    else GPUTexture_Upload(t, w, h, WidenTexels(texels, size_t(width) * height).data());
    return t;
}

// The pixels of a kept encoded image; a memory-manager block the caller
// frees, or nullptr.
uint8_t* DecodeKeptImage(const GPUTexture* record, int32_t* width, int32_t* height) {
    if (!IsPNG(record->keptImage, record->keptImageSize))
        return Image_DecodeAny(record->keptImage, record->keptImageSize, width, height);
    // Made on demand, halved as the texture scale says, like the size the record was given.
    return Image_DecodePNGOwned(record->keptImage, record->keptImageSize, width, height, !record->keptImageAsIs);
}

// The texels a record's device texture is filled from, rows width x 4 bytes apart.
struct KeptTexels {
    const uint8_t* texels = nullptr;
    int32_t width = 0, height = 0;
    uint8_t* decoded = nullptr;  // a memory-manager block, freed with this
    std::vector<uint8_t> widened;
    ~KeptTexels() { MemoryManager::Free(decoded); }
};

bool ReadKeptTexels(const GPUTexture* record, KeptTexels* out) {
    out->width = GPUTexture_Width(record);
    out->height = GPUTexture_Height(record);
    if (record->keptImage == nullptr) {
        out->texels = record->keptPixels;
        return true;
    }
    // A container's image given back to the system after its first upload is read from the file again.
    if (!FileBytes_Ensure(record->keptImage, record->keptImageSize)) return false;
    if (IsRaw(record->keptImage, record->keptImageSize)) {
        // The blob's own size (checked when it was kept): the record may have grown past it.
        out->width = static_cast<int32_t>(ReadU32(record->keptImage + 4));
        out->height = static_cast<int32_t>(ReadU32(record->keptImage + 8));
        out->texels = record->keptImage + 16;
        if (record->kind == 11) {
            out->widened = WidenTexels(out->texels, size_t(out->width) * size_t(out->height));
            out->texels = out->widened.data();
        }
        return true;
    }
    out->texels = out->decoded = DecodeKeptImage(record, &out->width, &out->height);
    return out->decoded != nullptr;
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

namespace {
GPUTexture* CreateRecord(int32_t width, int32_t height, uint32_t flags, int32_t kind, bool keepPixels) {
    if (g_Display.device == nullptr || width <= 0 || height <= 0 || width > kSizeLimit || height > kSizeLimit)
        return nullptr;
    const bool target = (flags & kTextureRenderTarget) != 0;
    if (!target && !g_CreateTexturesOnDemand) {
        width = GPUTexture_PowerOfTwo(width);
        height = GPUTexture_PowerOfTwo(height);
    }
    GPUTexture* record = NewRecord(width, height, kind, target ? kTextureRenderTarget : kTextureManaged);
    // A render target's pixels live on the device only; it keeps none.
    if (!target && keepPixels && !KeepPixels(record)) {
        GPUTexture_Free(record);
        return nullptr;
    }
    if (g_CreateTexturesOnDemand) return record;
    record->texture = MakeDeviceTexture(record);
    if (record->texture == nullptr) {
        dbg_csol->Output("CreateTexture failed - %08x\n", 0x8876017Cu);
        GPUTexture_Free(record);
        return nullptr;
    }
    return record;
}
}  // namespace

GPUTexture* GPUTexture_Create(int32_t width, int32_t height, uint32_t flags, int32_t kind) {
    return CreateRecord(width, height, flags, kind, true);
}

GPUTexture* GPUTexture_CreateFromPixels(int32_t width, int32_t height, const void* pixels, TextureImageInfo* info) {
    GPUTexture* t = GPUTexture_Create(width, height, 0, 6);
    if (info != nullptr) *info = TextureImageInfo{GPUTexture_Width(t), GPUTexture_Height(t), 32, 1, 6};
    if (t != nullptr && pixels != nullptr) GPUTexture_Upload(t, width, height, pixels);
    return t;
}

GPUTexture* GPUTexture_CreateFromImage(const uint8_t* image, uint32_t size, TextureImageInfo* info, int32_t kind) {
    if (image == nullptr || size < 4) return nullptr;
    if (IsRaw(image, size)) return CreateFromRaw(const_cast<uint8_t*>(image), size, info, false);
    int32_t width = 0, height = 0;
    if (g_CreateTexturesOnDemand && IsPNG(image, size)) {
        // Only the header now: the pixels are decoded when the texture is first used.
        if (g_Display.device == nullptr) return nullptr;
        GPUTexture* record = NewRecord(1, 1, 6, kTextureManaged);
        record->keptImage = image;
        record->keptImageSize = size;
        if (!GPUTexture_DecodeKeptPNG(record)) {
            GPUTexture_Free(record);
            return nullptr;
        }
        if (info != nullptr) *info = TextureImageInfo{GPUTexture_Width(record), GPUTexture_Height(record), 32, 1, 6};
        return record;
    }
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

GPUTexture* GPUTexture_CreateFromLastingImage(const uint8_t* image, uint32_t size, TextureImageInfo* info,
                                              int32_t kind) {
    if (g_CreateTexturesOnDemand || image == nullptr || size < 4) return GPUTexture_CreateFromImage(image, size, info, kind);
    if (IsRaw(image, size)) return CreateFromRaw(const_cast<uint8_t*>(image), size, info, true);
    int32_t width = -1, height = -1;
    uint8_t* pixels = ImageAhead_Take(image, size, &width, &height);
    if (pixels == nullptr) pixels = Image_DecodeAny(image, size, &width, &height);
    if (pixels == nullptr) {
        dbg_csol->Output("Texture: image of %u bytes could not be decoded\n", size);
        return nullptr;
    }
    if (info != nullptr) *info = TextureImageInfo{width, height, 32, 1, kind};
    ImageAhead_FreeSpare();
    GPUTexture* t = CreateRecord(width, height, 0, kind, false);
    if (t != nullptr) {
        t->keptImage = image;
        t->keptImageSize = size;
        t->keptImageAsIs = true;
        SendFirstTexels(t, pixels, width, height, static_cast<uint32_t>(width) * 4);
    }
    MemoryManager::Free(pixels);
    return t;
}

bool GPUTexture_HoldPixels(GPUTexture* record) {
    if (record == nullptr) return false;
    if (record->keptPixels != nullptr) return true;
    if (record->keptImage == nullptr || !GPUTexture_EnsureCreated(record) || !KeepPixels(record)) return false;
    const int32_t width = GPUTexture_Width(record), height = GPUTexture_Height(record);
    if (g_Display.device->ReadTexture(record->texture, 0, 0, static_cast<uint32_t>(width),
                                      static_cast<uint32_t>(height), record->keptPixels,
                                      static_cast<uint32_t>(width) * 4) != gpu::OK) {
        MemoryManager::Free(record->keptBlock);
        record->keptBlock = record->keptPixels = nullptr;
        return false;
    }
    record->keptImage = nullptr;
    record->keptImageSize = 0;
    record->keptImageAsIs = false;
    return true;
}

bool GPUTexture_DecodeKeptPNG(GPUTexture* record) {
    int32_t width = -1, height = -1;
    if (record == nullptr || record->keptImage == nullptr ||
        !Image_DecodePNGForTexture(record->keptImage, record->keptImageSize, &width, &height, true) || width < 1 ||
        height < 1 || width > kSizeLimit || height > kSizeLimit) {
        dbg_csol->Output("an error occured\n");
        return false;
    }
    record->sizeWord = SizeWord(width, height);
    record->kind = 6;
    return true;
}

bool SetupD3DTexture(GPUTexture* record) {
    if (record == nullptr) return false;
    if (record->texture != nullptr) return true;
    if (g_Display.device == nullptr) return false;
    const int32_t width = GPUTexture_Width(record), height = GPUTexture_Height(record);
    KeptTexels source;
    if (!ReadKeptTexels(record, &source)) {
        dbg_csol->Output("SetupD3DTexture failed - %08x\n", 0x8876086Cu);
        return false;
    }
    record->texture = MakeDeviceTexture(record);
    if (record->texture == nullptr) {
        dbg_csol->Output("SetupD3DTexture failed - %08x\n", 0x8876017Cu);
        return false;
    }
    if (source.texels != nullptr) {
        // Straight to the device: this runs while the batch binds the texture
        // to draw it, and quads batched with it wait for exactly these texels.
        const int32_t w = std::min(source.width, width), h = std::min(source.height, height);
        g_Display.device->UpdateTexture(record->texture, 0, 0, 0, static_cast<uint32_t>(w), static_cast<uint32_t>(h),
                                        source.texels, static_cast<uint32_t>(source.width) * 4);
    }
    return true;
}

bool GPUTexture_EnsureCreated(GPUTexture* texture) {
    return texture != nullptr && (texture->texture != nullptr || SetupD3DTexture(texture));
}

void GPUTexture_Prefetch(GPUTexture* texture) {
    if (g_CreateTexturesOnDemand) GPUTexture_EnsureCreated(texture);
}

bool GPUTexture_Upload(GPUTexture* texture, int32_t width, int32_t height, const void* pixels) {
    if (texture == nullptr || g_Display.device == nullptr || pixels == nullptr || width <= 0 || height <= 0)
        return false;
    const int32_t tw = GPUTexture_Width(texture), th = GPUTexture_Height(texture);
    const int32_t w = width < tw ? width : tw, h = height < th ? height : th;
    if (texture->keptPixels == nullptr && !GPUTexture_HoldPixels(texture)) {
        // A render target: straight to the device.
        if (!GPUTexture_EnsureCreated(texture)) return false;
        return SendTexels(texture, 0, 0, w, h, pixels, static_cast<uint32_t>(width) * 4);
    }
    const auto* source = static_cast<const uint8_t*>(pixels);
    for (int32_t row = 0; row < h; ++row)
        std::memcpy(texture->keptPixels + size_t(row) * size_t(tw) * 4, source + size_t(row) * size_t(width) * 4,
                    size_t(w) * 4);
    if (texture->texture == nullptr) return SetupD3DTexture(texture);  // sends the kept pixels
    return SendTexels(texture, 0, 0, w, h, texture->keptPixels, static_cast<uint32_t>(tw) * 4);
}

bool GPUTexture_UploadRect(GPUTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (texture == nullptr || texture->keptPixels == nullptr) return false;
    if (texture->texture == nullptr) return true;  // made from the kept pixels at first use
    const int32_t tw = GPUTexture_Width(texture), th = GPUTexture_Height(texture);
    const int32_t left = x < 0 ? 0 : x, top = y < 0 ? 0 : y;
    const int64_t right = std::min<int64_t>(int64_t{x} + width, tw), bottom = std::min<int64_t>(int64_t{y} + height, th);
    if (right <= left || bottom <= top) return true;
    const uint8_t* from = texture->keptPixels + (size_t(top) * size_t(tw) + size_t(left)) * 4;
    return SendTexels(texture, left, top, static_cast<int32_t>(right - left), static_cast<int32_t>(bottom - top), from,
                      static_cast<uint32_t>(tw) * 4);
}

void GPUTexture_Resolve(GPUTexture* texture) {
    // The device draws straight into the texture, so there is nothing to copy.
    if (texture != nullptr) texture->flags &= ~kTextureChanged;
}

void GPUTexture_Flush(GPUTexture* texture) {
    if (!g_CreateTexturesOnDemand || texture == nullptr || texture->texture == nullptr) return;
    if ((texture->flags & kTextureRenderTarget) != 0) return;
    if (texture->keptPixels == nullptr && texture->keptImage == nullptr) return;
    if (g_VertexBatch.texture == texture) GraphicsFlush();
    if (g_Display.device != nullptr) g_Display.device->ReleaseTexture(texture->texture);
    texture->texture = nullptr;
}

void GPUTexture_FlushAll() {
    for (GPUTexture* t = g_Textures; t != nullptr; t = t->next) GPUTexture_Flush(t);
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
    if (g_Display.device != nullptr && texture->texture != nullptr) {
        g_Display.device->ReleaseTexture(texture->texture);
        const size_t bytes = size_t(GPUTexture_Width(texture)) * size_t(GPUTexture_Height(texture)) * 4;
        if (bytes >= kLargeTextureBytes) {
            if (!g_LargeTextureFreed) g_LargeBytesNotTakenUp = 0;
            g_LargeBytesNotTakenUp += int64_t(bytes);
            g_LargeTextureFreed = true;
            g_KeepShownFrames = kMostShownKeptFrames;
        }
    }
    MemoryManager::Free(texture->keptBlock);
    Unlink(texture);
    delete texture;
}

uint64_t GPUTexture_DeviceBytes() {
    uint64_t bytes = 0;
    for (const GPUTexture* t = g_Textures; t != nullptr; t = t->next)
        if (t->texture != nullptr) bytes += uint64_t(GPUTexture_Width(t)) * uint64_t(GPUTexture_Height(t)) * 4;
    return bytes;
}

void GPUTexture_NoteFreedMemory() {
    if (!g_LargeTextureFreed) g_LargeBytesNotTakenUp = 0;
    g_OtherLargeBlocksFreed = true;
    g_LargeTextureFreed = true;
    g_KeepFreedFrames = kMostKeptFrames;
}

void GPUTexture_ReturnFreedMemory(bool shown) {
    if (!g_LargeTextureFreed) return;
    if (!shown && g_KeepFreedFrames > 0) {
        --g_KeepFreedFrames;
        return;
    }
    if (shown && g_KeepShownFrames > 0) {
        --g_KeepShownFrames;
        return;
    }
    g_KeepFreedFrames = g_KeepShownFrames = 0;
    g_LargeTextureFreed = false;
    const bool takenUp = !g_OtherLargeBlocksFreed && g_LargeBytesNotTakenUp <= 0;
    g_OtherLargeBlocksFreed = false;
    g_LargeBytesNotTakenUp = 0;
    if (takenUp) return;
    // The device's spare targets (released surfaces it keeps for the next of their size) go first,
    // so that their pages are given back with the rest.
    if (g_Display.device != nullptr) g_Display.device->ReleaseSpareTextures();
    Platform_ReturnFreeHeap();
}

void GPUTexture_SetStage(int stage, GPUTexture* texture) {
    if (g_Display.device == nullptr || stage < 0 || stage > 8) return;
    if (texture != nullptr) {
        GPUTexture_EnsureCreated(texture);
        GPUTexture_Resolve(texture);
    }
    g_Display.device->SetTexture(static_cast<uint32_t>(stage), texture ? texture->texture : nullptr);
}

int32_t GPUTexture_Width(const GPUTexture* texture) {
    return texture ? static_cast<int32_t>(texture->sizeWord & 0x1FFF) + 1 : 0;
}

int32_t GPUTexture_Height(const GPUTexture* texture) {
    return texture ? static_cast<int32_t>((texture->sizeWord >> 13) & 0x1FFF) + 1 : 0;
}

GPUTexture* GPUTexture_First() { return g_Textures; }

void GPUTexture_ReleaseAllDevice() {
    g_RenderTargets = RenderTargetStack{};
    for (GPUTexture* t = g_Textures; t != nullptr; t = t->next) {
        if (g_Display.device != nullptr && t->texture != nullptr) g_Display.device->ReleaseTexture(t->texture);
        t->texture = nullptr;
    }
}

bool RenderTarget_Set(int32_t index, GPUTexture* target) {
    if (g_Display.device == nullptr || index != 0) return false;
    GraphicsFlush();
    if (target != nullptr && ((target->flags & kTextureRenderTarget) == 0 || !GPUTexture_EnsureCreated(target)))
        return false;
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
    if (previous != nullptr) GPUTexture_EnsureCreated(previous);
    if (g_Display.device->SetRenderTarget(0, previous ? previous->texture : nullptr) != gpu::OK) return false;
    s.current = previous;
    if (previous != nullptr) previous->flags |= kTextureChanged;
    return true;
}

void RenderTarget_PopAll() {
    while (g_RenderTargets.depth > 0)
        if (!RenderTarget_Pop()) g_RenderTargets.depth = 0;
}

GPUTexture* RenderTarget_Current() { return g_RenderTargets.current; }
int32_t RenderTarget_Depth() { return g_RenderTargets.depth; }
