// Sprites whose frames are made at run time: cut from image strips, taken
// from the screen or a surface, copied, merged and alpha-masked. Their
// frames keep their pixels; every change remakes the frame textures and the
// entries of the sprite's own from them.
#include <algorithm>
#include <cstring>
#include <memory>

#include "asset/Sprite_Class.h"
#include "asset/Sprite_Hooks.h"
#include "core/Console.h"
#include "core/MemoryManager.h"
#include "data/File_Area.h"
#include "gfx/Image_Decode.h"
#include "gfx/TexturePage.h"

Hook<bool(int32_t page, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t* out)>
    g_HookTexturePage_ReadPixels("TexturePage_ReadPixels", false);
Hook<bool(int32_t x, int32_t y, int32_t width, int32_t height, AssetBitmap* out)> g_HookDisplay_ReadScreenBitmap(
    "Display_ReadScreenBitmap", false);
Hook<bool(int32_t surface, int32_t x, int32_t y, int32_t width, int32_t height, AssetBitmap* out)>
    g_HookSurface_GetBitmap("Surface_GetBitmap", false);

namespace {

struct FreeBlock {
    void operator()(uint8_t* p) const { MemoryManager::Free(p); }
};

}  // namespace

bool CSprite::LoadFromFile(const char* name, int32_t frames, bool precise, bool removeBackground, bool smooth,
                           bool, int32_t xorig, int32_t yorig, bool keepAlpha) {
    int32_t size = 0;
    uint8_t* bytes = SaveFile_Exists(name) ? SaveFile_ReadFile(name, &size) : BundleFile_ReadFile(name, &size);
    if (bytes == nullptr) return false;
    std::unique_ptr<uint8_t, FreeBlock> hold(bytes);
    return LoadFromData(bytes, static_cast<uint32_t>(size), frames, precise, removeBackground, smooth, xorig, yorig,
                        keepAlpha);
}

bool CSprite::LoadFromData(const uint8_t* data, uint32_t size, int32_t frames, bool precise, bool removeBackground,
                           bool smooth, int32_t xorig, int32_t yorig, bool keepAlpha) {
    int32_t w = 0, h = 0;
    uint8_t* pixels = Image_DecodeAny(data, size, &w, &h);
    if (pixels == nullptr || w <= 0 || h <= 0) {
        if (pixels != nullptr) MemoryManager::Free(pixels);
        return false;
    }
    std::unique_ptr<uint8_t, FreeBlock> hold(pixels);
    std::vector<uint32_t> words(size_t(w) * size_t(h));
    std::memcpy(words.data(), pixels, words.size() * 4);
    LoadFromImage(words.data(), w, h, frames, precise, removeBackground, smooth, xorig, yorig, keepAlpha);
    return true;
}

void CSprite::LoadFromImage(const uint32_t* pixels, int32_t w, int32_t h, int32_t frames, bool precise,
                            bool removeBackground, bool smooth, int32_t xorig, int32_t yorig, bool keepAlpha) {
    Clear();
    transparent = removeBackground;
    this->smooth = smooth;
    if (pixels == nullptr || w <= 0 || h <= 0) {
        dbg_csol->Output("CSprite::LoadStrip :: Unable to load sprite data\n");
    } else {
        frameCount = std::max(frames, 1);
        width = std::max(w / frameCount, 1);
        height = h;
        // The whole strip takes the options once, then is cut; a remainder
        // of the width past count × frame width is dropped.
        const AssetBitmap strip =
            AssetBitmap::FromPixels(pixels, w, 0, 0, w, h, keepAlpha ? false : removeBackground, keepAlpha ? false : smooth, keepAlpha);
        frameBitmaps.reserve(size_t(frameCount));
        for (int32_t f = 0; f < frameCount; ++f) {
            const int32_t x = std::min(f * width, std::max(w - width, 0));
            frameBitmaps.push_back(AssetBitmap::FromPixels(strip.pixels.data(), w, x, 0, width, h, false, false, true));
        }
    }
    xOrigin = xorig;
    yOrigin = yorig;
    bboxMode = 0;
    preload = true;
    preciseMask = precise ? 1 : 0;
    CreateTextures();
    CreateTexturePageEntries();
    ComputeBoundingBox();
    BuildPreciseMasks();
}

void CSprite::CreateFromSurface(const AssetBitmap& bitmap, bool precise, bool removeBackground, bool smooth,
                                bool preload, int32_t xorig, int32_t yorig, bool keepAlpha) {
    Clear();
    width = std::max(bitmap.width, 1);
    height = std::max(bitmap.height, 1);
    frameCount = 1;
    transparent = removeBackground;
    this->smooth = smooth;
    this->preload = preload;
    preciseMask = precise ? 1 : 0;
    xOrigin = xorig;
    yOrigin = yorig;
    bboxMode = 0;
    frameBitmaps.push_back(AssetBitmap::FromPixels(bitmap.pixels.data(), bitmap.width, 0, 0, bitmap.width,
                                                   bitmap.height, removeBackground, smooth, keepAlpha));
    CreateTextures();
    CreateTexturePageEntries();
    ComputeBoundingBox();
    BuildPreciseMasks();
}

bool CSprite::AddFromSurface(const AssetBitmap& bitmap, bool removeBackground, bool smooth, bool keepAlpha) {
    // Appending needs the earlier frames' pixels; container frames are read back first.
    if (HasContainerFrames() && !ExtractFrames()) return false;
    if (frameCount <= 0) {
        width = std::max(bitmap.width, 1);
        height = std::max(bitmap.height, 1);
    }
    AssetBitmap frame = AssetBitmap::FromPixels(bitmap.pixels.data(), bitmap.width, 0, 0, bitmap.width,
                                                bitmap.height, removeBackground, smooth, keepAlpha);
    frame.Resize(width, height);
    frameBitmaps.resize(size_t(std::max(frameCount, 0)));
    frameBitmaps.push_back(std::move(frame));
    frameCount = int32_t(frameBitmaps.size());
    CreateTextures();
    CreateTexturePageEntries();
    ComputeBoundingBox();
    BuildPreciseMasks();
    return true;
}

const char* CSprite::Merge(const CSprite& source) {
    if (frameCount <= 0) {
        width = source.width;
        height = source.height;
    }
    if (frameBitmaps.empty() && frameCount > 0)
        return "sprite_merge() requires the destination sprite to have been duplicated";
    if (source.frameBitmaps.empty()) return "sprite_merge() requires the source sprite to have been duplicated";
    std::vector<AssetBitmap> added = source.frameBitmaps;  // a copy: source may be this sprite
    for (AssetBitmap& frame : added) {
        frame.Resize(width, height);
        frameBitmaps.push_back(std::move(frame));
    }
    frameCount = int32_t(frameBitmaps.size());
    CreateTextures();
    CreateTexturePageEntries();
    ComputeBoundingBox();
    BuildPreciseMasks();
    return nullptr;
}

const char* CSprite::SetAlphaFromSprite(const CSprite& source) {
    if (source.frameCount <= 0) return nullptr;
    if (HasContainerFrames() || frameBitmaps.empty())
        return "sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated";
    if (source.HasContainerFrames() || source.frameBitmaps.empty())
        return "sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated";
    const std::vector<AssetBitmap> from = source.frameBitmaps;
    for (size_t i = 0; i < frameBitmaps.size(); ++i) frameBitmaps[i].SetAlphaFrom(from[i % from.size()]);
    CreateTextures();
    CreateTexturePageEntries();
    return nullptr;
}

void CSprite::Assign(const CSprite& source) {
    if (&source == this || source.kind != SPRITE_KIND_BITMAP) return;
    const bool shared = source.HasContainerFrames();
    const std::vector<const uint8_t*> entries = shared ? source.frameEntries : std::vector<const uint8_t*>{};
    const std::vector<AssetBitmap> bitmaps = source.frameBitmaps;
    const CSprite& s = source;
    const int32_t w = s.width, h = s.height, mode = s.bboxMode, xo = s.xOrigin, yo = s.yOrigin, fc = s.frameCount;
    const int32_t radius = s.rotationRadius;
    const SSpriteBox box = s.bbox;
    const bool tr = s.transparent, sm = s.smooth, pl = s.preload;
    const uint8_t pr = s.preciseMask;
    const int32_t stored = s.storedMaskCount;
    const uint8_t* storedAt = s.storedMasks;
    const bool perFrame = s.masksPerFrame;
    const char* keepName = name;
    const int32_t keepIndex = index;
    Clear();
    name = keepName;
    index = keepIndex;
    width = w;
    height = h;
    bbox = box;
    transparent = tr;
    smooth = sm;
    preload = pl;
    bboxMode = mode;
    preciseMask = pr;
    xOrigin = xo;
    yOrigin = yo;
    frameCount = fc;
    rotationRadius = radius;
    frameEntries = entries;
    // Shared container frames keep colliding by the container's masks.
    if (shared) {
        storedMaskCount = stored;
        storedMasks = storedAt;
        masksPerFrame = perFrame;
    }
    frameBitmaps = bitmaps;
    CreateTextures();
    if (!shared) CreateTexturePageEntries();
    BuildPreciseMasks();
}

bool CSprite::ExtractFrames() {
    if (kind != SPRITE_KIND_BITMAP || !HasContainerFrames()) return false;
    std::vector<AssetBitmap> read;
    for (int32_t f = 0; f < frameCount; ++f) {
        const TexturePageEntry* entry = FrameEntry(f);
        if (entry == nullptr || !TexturePageEntry_Check(entry)) return false;
        TexturePageEntry e;
        std::memcpy(&e, entry, sizeof e);
        std::vector<uint32_t> rect(size_t(e.sourceWidth) * size_t(e.sourceHeight));
        if (!rect.empty() && !g_HookTexturePage_ReadPixels(e.page, e.sourceX, e.sourceY, e.sourceWidth,
                                                           e.sourceHeight, rect.data()))
            return false;
        AssetBitmap b;
        b.width = std::max<int32_t>(e.boundingWidth, 1);
        b.height = std::max<int32_t>(e.boundingHeight, 1);
        b.pixels.assign(size_t(b.width) * size_t(b.height), 0);
        const int32_t cw = std::min<int32_t>(e.sourceWidth, std::max(0, b.width - e.targetX));
        const int32_t ch = std::min<int32_t>(e.sourceHeight, std::max(0, b.height - e.targetY));
        for (int32_t y = 0; y < ch; ++y)
            std::memcpy(&b.pixels[size_t(e.targetY + y) * size_t(b.width) + e.targetX],
                        &rect[size_t(y) * e.sourceWidth], size_t(cw) * 4);
        read.push_back(std::move(b));
    }
    frameBitmaps = std::move(read);
    frameEntries.clear();
    storedMaskCount = 0;
    storedMasks = nullptr;
    CreateTextures();
    CreateTexturePageEntries();
    return true;
}

const AssetBitmap* CSprite::FrameBitmap(int32_t frame) const {
    if (kind != SPRITE_KIND_BITMAP || frame < 0 || frame >= frameCount || size_t(frame) >= frameBitmaps.size())
        return nullptr;
    return &frameBitmaps[size_t(frame)];
}

void CSprite::CreateTextures() {
    FreeTextures();
    if (HasContainerFrames()) return;
    frameTextures.assign(size_t(std::max(frameCount, 0)), -1);
    for (size_t f = 0; f < frameTextures.size() && f < frameBitmaps.size(); ++f) {
        const AssetBitmap& b = frameBitmaps[f];
        if (!b.Valid()) continue;
        frameTextures[f] = TexturePage_CreateFromPixels(b.width, b.height, reinterpret_cast<const uint8_t*>(b.pixels.data()),
                                                        static_cast<uint32_t>(b.pixels.size() * 4));
    }
}

void CSprite::CreateTexturePageEntries() {
    if (HasContainerFrames()) return;
    frameEntries.clear();
    ownEntryStore.assign(frameBitmaps.size(), TexturePageEntry{});
    for (size_t f = 0; f < frameBitmaps.size(); ++f) {
        const AssetBitmap& b = frameBitmaps[f];
        const auto w = static_cast<uint16_t>(b.width), h = static_cast<uint16_t>(b.height);
        const int32_t page = f < frameTextures.size() ? frameTextures[f] : -1;
        ownEntryStore[f] = TexturePageEntry{0, 0, w, h, 0, 0, w, h, w, h, static_cast<int16_t>(page)};
    }
    for (TexturePageEntry& e : ownEntryStore) frameEntries.push_back(reinterpret_cast<const uint8_t*>(&e));
    ownEntries = true;
}

void CSprite::SetBoundingBoxMode(int32_t mode) {
    if (mode > 2 || mode == bboxMode) return;
    bboxMode = mode;
    ComputeBoundingBox();
}

void CSprite::SetBoundingBox(const SSpriteBox& box) {
    if (bboxMode == 2) bbox = box;
}

void CSprite::ComputeBoundingBox() {
    ComputeRotationRadius();
    if (bboxMode == 2) return;
    // Container frames have no pixels here: they keep the box they came with.
    if (HasContainerFrames()) return;
    if (!transparent || bboxMode == 1) bbox = {0, 0, width - 1, height - 1};
    if (frameCount <= 0) bbox = {0, 0, 0, 0};
    int32_t box[4] = {width - 1, height - 1, 0, 0};
    for (const AssetBitmap& b : frameBitmaps) {
        int32_t f[4];
        b.OpaqueBounds(f);
        box[0] = std::min(box[0], f[0]);
        box[1] = std::min(box[1], f[1]);
        box[2] = std::max(box[2], f[2]);
        box[3] = std::max(box[3], f[3]);
    }
    bbox = {box[0], box[1], box[2], box[3]};
}
