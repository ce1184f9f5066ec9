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
    uint32_t flags = 0;     // kTextureChanged, kTextureRenderTarget, kTextureManaged
    gpu::Texture* texture = nullptr;  // none until made (textures made on demand)
    // What the device texture is (re)made from: kept 32-bit pixels of the
    // texture's size (owned), or a kept encoded image or "RAW " blob (not owned).
    uint8_t* keptBlock = nullptr;
    uint8_t* keptPixels = nullptr;  // 16-byte aligned inside keptBlock
    const uint8_t* keptImage = nullptr;
    uint32_t keptImageSize = 0;
    // The kept image decodes as it is, into the top-left of a texture grown to
    // powers of two; otherwise at the texture scale, to the texture's size.
    bool keptImageAsIs = false;
    GPUTexture* next = nullptr;  // the list of every record, newest first
    GPUTexture* previous = nullptr;
};

constexpr uint32_t kTextureChanged = 0x1;
constexpr uint32_t kTextureRenderTarget = 0x2;
constexpr uint32_t kTextureManaged = 0x20000;

// options.ini "Windows" / "CreateTexturesOnDemand": records keep their source
// and make their device texture at first use; flushing releases it again.
extern bool g_CreateTexturesOnDemand;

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
// powers of two (not when made on demand), a render target (flags bit 1)
// keeps its size. Plain textures keep zeroed pixels of their size.
GPUTexture* GPUTexture_Create(int32_t width, int32_t height, uint32_t flags, int32_t kind);
// A 32-bit texture from pixels (bytes blue, green, red, alpha; rows top first),
// sized up to powers of two with the pixels at its top-left. info may be nullptr.
GPUTexture* GPUTexture_CreateFromPixels(int32_t width, int32_t height, const void* pixels,
                                        TextureImageInfo* info = nullptr);
// A texture from an encoded image: a "RAW " blob, PNG, JPEG or GIF. nullptr
// (with a message) for damaged data. Made on demand, the record keeps the
// image (which must outlive it) and decodes it at first use.
GPUTexture* GPUTexture_CreateFromImage(const uint8_t* image, uint32_t size, TextureImageInfo* info, int32_t kind);
// As CreateFromImage for an image that outlives the record (a container's
// texture page): the record keeps the image, not a decoded copy of its
// pixels, and decodes it again only when its device texture must be remade.
GPUTexture* GPUTexture_CreateFromLastingImage(const uint8_t* image, uint32_t size, TextureImageInfo* info,
                                              int32_t kind);
// Before a write changes a record made from a kept image: its pixels, as the
// device holds them, become its kept pixels (the image no longer tells what
// it holds). True when the record keeps pixels afterwards; false for one that
// keeps nothing (a render target, whose pixels live on the device only).
bool GPUTexture_HoldPixels(GPUTexture* texture);
// Makes the device texture of a record from its kept source; true when the
// record has one afterwards.
bool SetupD3DTexture(GPUTexture* texture);
bool GPUTexture_EnsureCreated(GPUTexture* texture);
// The size of a record's kept PNG from its header (divided by the texture
// scale) into its size word; false when the header cannot be read.
bool GPUTexture_DecodeKeptPNG(GPUTexture* texture);
// As EnsureCreated, only when textures are made on demand (sprite_prefetch).
void GPUTexture_Prefetch(GPUTexture* texture);
// Copies width x height pixels (rows width x 4 bytes apart) into the top-left
// of the kept pixels, cut to the texture, and sends the kept pixels to the device.
bool GPUTexture_Upload(GPUTexture* texture, int32_t width, int32_t height, const void* pixels);
// Sends a rectangle of the kept pixels (changed by their owner) to the device.
bool GPUTexture_UploadRect(GPUTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height);
// Clears the drawn-into mark of a render target before it is sampled.
void GPUTexture_Resolve(GPUTexture* texture);
// Made on demand: releases the device texture of a record that can remake it
// (not a render target, whose drawing exists only on the device). Quads
// batched with it are drawn first.
void GPUTexture_Flush(GPUTexture* texture);
void GPUTexture_FlushAll();
void GPUTexture_Free(GPUTexture* texture);
// Once a frame has been shown: when a large texture (a surface made and freed
// again) was freed since the last call, the heap gives its free pages back to
// the system. The driver keeps such textures in the process's heap (a software
// renderer does), and surfaces freed and made again at other places would
// otherwise leave their old pages resident. `shown`: the frame was presented.
void GPUTexture_ReturnFreedMemory(bool shown);
// Large blocks other than textures were freed (the decoded texture pages): the
// heap gives its free pages back once the next frame has been shown (or after a
// few frames that show nothing), after the first surfaces and buffers made until
// then have reused what they can of them.
void GPUTexture_NoteFreedMemory();
// The bytes of every texture the device holds now (32 bits a texel), surfaces included: what a
// software renderer keeps in the process for them.
uint64_t GPUTexture_DeviceBytes();
// Binds the texture (nullptr: none) to a sampler stage 0-8, making it first
// when it is made on demand.
void GPUTexture_SetStage(int stage, GPUTexture* texture);
int32_t GPUTexture_Width(const GPUTexture* texture);
int32_t GPUTexture_Height(const GPUTexture* texture);
// Releases the device texture of every record that still has one and drops
// every render target (the device is going away; records stay).
void GPUTexture_ReleaseAllDevice();
// The newest record; follow next for the others.
GPUTexture* GPUTexture_First();

// Render targets: one index (0) on this device; a stack of 8 entries.
constexpr int32_t kRenderTargetStackDepth = 8;
bool RenderTarget_Set(int32_t index, GPUTexture* target);
bool RenderTarget_Push();
bool RenderTarget_Pop();
void RenderTarget_PopAll();
// The record drawn into now; nullptr for the back buffer.
GPUTexture* RenderTarget_Current();
int32_t RenderTarget_Depth();
