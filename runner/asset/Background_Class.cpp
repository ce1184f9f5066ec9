/*
 * Keeps one background image and draws it from one of two sources: a page entry inside the
 * container, or a bitmap held here with a texture page made from it. Loading from a chunk,
 * creating and assigning begin with Clear, then set the fields; the paths that make pixels end in
 * CreateTexture, which uploads the bitmap. Draws take the entry when there is one and the own
 * texture otherwise, so code that switches to own pixels has to drop the entry. Clear and
 * CreateTexture also move a change counter shared by all backgrounds.
 */
#include "asset/Background_Class.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "gfx/GPUTexture.h"
#include "gfx/Graphics_ReadBack.h"
#include "gfx/Image_Budget.h"
#include "gfx/Image_Decode.h"
#include "gfx/TexturePage_Tiled.h"

namespace {

// Raised by both Clear and CreateTexture, so one operation can raise it more than once:
// CreateColour adds 2. Compare a kept value for inequality, not for a step of one.
uint64_t g_BackgroundPictureChanges = 0;

// The float nearest to pi, widened to double; a more exact constant could change results in their
// last bits.
constexpr double kPi = 3.1415927410125732;

// Draw calls take degrees and hand radians to the page functions: 90 becomes about 1.5708.
float Radians(float degrees) { return static_cast<float>(degrees * kPi / 180.0); }

// Copied bytewise because a container offset need not be a multiple of four; the value takes the
// machine's byte order.
uint32_t ReadU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

}  // namespace

// The first word, the name offset, is left to Background_Load. Clear runs before the checks, so a
// refused entry does not leave the former image behind.
bool CBackground::LoadFromChunk(const uint8_t* at, const uint8_t* base, const uint8_t* end, bool newerLayout,
                                const char** why) {
    Clear();
    const size_t size = size_t(end - base);
    if (at < base || end - at < 20) {
        *why = "the entry runs past the container";
        return false;
    }
    transparent = ReadU32(at + 4) != 0;
    smooth = ReadU32(at + 8) != 0;
    preload = ReadU32(at + 12) != 0;
    const uint32_t entryOffset = ReadU32(at + 16);
    if (entryOffset != 0) {
        // The offset is compared before the subtraction, which is unsigned: with size 1000 and
        // offset 1200 it would wrap to a huge number and pass.
        if (entryOffset > size || size - entryOffset < TEXTURE_PAGE_RECORD_SIZE) {
            *why = "its texture-page entry lies outside the container";
            return false;
        }
        // This stays a pointer into the container, so the container has to outlive the background.
        entry = TexturePageEntry_FromRecord(base + entryOffset);
        width = entry->boundingWidth;
        height = entry->boundingHeight;
    }
    // A 0 or 1 at offset 20 leaves the tile set unread, as does a container that ends before that
    // word.
    if (newerLayout && end - at >= 24 && ReadU32(at + 20) > 1) {
        // The fixed part is 64 bytes long: its last field, eight bytes at offset 56, ends exactly
        // there and the ids follow.
        if (end - at < 64) {
            *why = "its tile set runs past the container";
            return false;
        }
        tileWidth = int32_t(ReadU32(at + 24));
        tileHeight = int32_t(ReadU32(at + 28));
        borderX = int32_t(ReadU32(at + 32));
        borderY = int32_t(ReadU32(at + 36));
        tileColumns = int32_t(ReadU32(at + 40));
        framesPerTile = int32_t(ReadU32(at + 44));
        tileCount = int32_t(ReadU32(at + 48));
        std::memcpy(&frameTime, at + 56, 8);
        // One four-byte id for each frame of each tile: 100 tiles of 2 frames need 800 bytes after
        // offset 64.
        const uint64_t ids = uint64_t(ReadU32(at + 48)) * ReadU32(at + 44) * 4;
        if (ids > uint64_t(end - (at + 64))) {
            *why = "its tile ids run past the container";
            return false;
        }
        tileIds = at + 64;
    }
    return true;
}

uint64_t Background_PictureChanges() { return g_BackgroundPictureChanges; }

void CBackground::Clear() {
    ++g_BackgroundPictureChanges;
    bitmap.reset();
    FreeTexture();
    width = height = 0;
    transparent = smooth = preload = false;
    // Forgotten, not freed, because the record belongs to the container.
    entry = nullptr;
    tileWidth = tileHeight = borderX = borderY = tileColumns = 0;
}

void CBackground::FreeTexture() {
    if (texture >= 0) TexturePage_Free(texture);
    // The reset to -1 makes a second call do nothing, which Clear followed by CreateTexture relies
    // on.
    texture = -1;
}

void CBackground::CreateTexture() {
    ++g_BackgroundPictureChanges;
    FreeTexture();
    // Without a bitmap the texture stays -1, the normal state of a background drawn from its
    // container entry.
    if (bitmap == nullptr || !bitmap->IsValid()) return;
    int32_t bytes = 0;
    const uint32_t* pixels = bitmap->GetData(&bytes);
    texture = TexturePage_CreateFromPixels(bitmap->GetWidth(), bitmap->GetHeight(),
                                           reinterpret_cast<const uint8_t*>(pixels), uint32_t(bytes));
}

void CBackground::CreateFromSurface(TBitmap* image, bool transparentFlag, bool smoothFlag, bool preloadFlag,
                                    bool keepAlpha) {
    // Clear resets the flags and sizes too, so it has to come before they are set.
    Clear();
    transparent = transparentFlag;
    smooth = smoothFlag;
    preload = preloadFlag;
    width = image->GetWidth();
    height = image->GetHeight();
    const int32_t largest = GPUTexture_GetMaxSize();
    if (width > largest || height > largest) {
        dbg_csol->Output("Error creating background: image width or height exceeds maximum texture size of %d\n",
                         largest);
        // With a limit of 8192, an image of 10000 by 50 becomes a red one of 8192 by 50.
        width = std::min(width, largest);
        height = std::min(height, largest);
        // Opaque red (blue-green-red word 0x0000FF).
        bitmap.reset(CBitmap32_ConstructFilled(width, height, 0x0000FF));
    } else {
        bitmap.reset(keepAlpha ? CBitmap32_ConstructFromImage(image, transparent, smooth)
                               : CBitmap32_ConstructFromTBitmap(image, transparent, smooth));
    }
    CreateTexture();
}

bool CBackground::LoadFromData(const uint8_t* data, uint32_t size, bool transparentFlag, bool smoothFlag,
                               bool preloadFlag, bool keepAlpha) {
    int32_t w = 0, h = 0;
    ImageCharge charge;
    // Nothing before CreateFromSurface changes the background, so a failed decode returns false
    // with the old image still in place.
    uint8_t* pixels = Image_DecodeHeld(data, size, &w, &h, &charge, bitmap != nullptr ? bitmap->ChargedBytes() : 0);
    if (pixels == nullptr) return false;
    std::unique_ptr<BitmapLoader> source(w > 0 && h > 0 ? BitmapLoader_Create(pixels, w, h) : nullptr);
    MemoryManager::Free(pixels);
    std::unique_ptr<IBitmap> image(source != nullptr ? source->GetBitmap(0) : nullptr);
    // The cast gives null for a null image as well, so a failed loader and an unexpected image
    // type end in the same return.
    auto* bitmapImage = dynamic_cast<TBitmap*>(image.get());
    if (bitmapImage == nullptr) return false;
    CreateFromSurface(bitmapImage, transparentFlag, smoothFlag, preloadFlag, keepAlpha);
    // CreateFromSurface has replaced the bitmap by now; attached earlier, the charge would go to
    // the old bitmap and be lost with it.
    if (bitmap != nullptr) bitmap->HoldCharge(std::move(charge));
    return true;
}

void CBackground::CreateColour(int32_t w, int32_t h, uint32_t colour, bool preloadFlag) {
    Clear();
    bitmap.reset(CBitmap32_ConstructFilled(w, h, colour));
    // Read back from the bitmap, so the sizes match what was built and not merely what was asked
    // for.
    width = bitmap->GetWidth();
    height = bitmap->GetHeight();
    preload = preloadFlag;
    CreateTexture();
}

void CBackground::CreateGradient(int32_t w, int32_t h, uint32_t colour1, uint32_t colour2, int32_t kind,
                                 bool preloadFlag) {
    Clear();
    bitmap.reset(CBitmap32_ConstructGradient(w, h, colour1, colour2, kind));
    width = bitmap->GetWidth();
    height = bitmap->GetHeight();
    preload = preloadFlag;
    CreateTexture();
}

// A background still drawn from the container has no bitmap and is refused until ExtractBitmap has
// given it one.
bool CBackground::SetAlphaFromBackground(const CBackground& other) {
    if (bitmap == nullptr || other.bitmap == nullptr) {
        dbg_csol->Output("Both bitmaps need to be duplicated first\n");
        return false;
    }
    bitmap->SetAlphaFrom(*other.bitmap);
    CreateTexture();
    return true;
}

void CBackground::Assign(const CBackground& source) {
    if (&source == this) {
        // Assigning a background to itself empties it.
        Clear();
        return;
    }
    Clear();
    width = source.width;
    height = source.height;
    transparent = source.transparent;
    smooth = source.smooth;
    preload = source.preload;
    entry = source.entry;
    if (source.bitmap != nullptr) bitmap = std::make_unique<CBitmap32>(*source.bitmap);
    // The copy gets a page of its own. Sharing the source's id would let one background free a
    // page the other still draws.
    CreateTexture();
}

bool CBackground::ExtractBitmap() {
    if (bitmap != nullptr || entry == nullptr || !TexturePageEntry_Check(entry)) return false;
    TexturePageEntry e;
    // Copied to a local because the record in the container may not be aligned for its fields.
    std::memcpy(&e, entry, sizeof e);
    if (e.sourceWidth == 0 || e.sourceHeight == 0) return false;
    uint8_t* read = GPUTexture_GetPixels(TexturePage_GetTexture(e.page), e.sourceX, e.sourceY, e.sourceWidth,
                                         e.sourceHeight);
    if (read == nullptr) return false;
    // The read-back buffer is released through MemoryManager, while Adopt is given an array from
    // new[], hence the copy between the two.
    auto* pixels = new uint32_t[size_t(e.sourceWidth) * e.sourceHeight];
    std::memcpy(pixels, read, size_t(e.sourceWidth) * e.sourceHeight * 4);
    MemoryManager::Free(read);
    bitmap = std::make_unique<CBitmap32>();
    bitmap->Adopt(pixels, e.sourceWidth, e.sourceHeight);
    // Draws prefer the entry, so it has to go or the new texture would not be used.
    entry = nullptr;
    CreateTexture();
    return true;
}

bool CBackground::Draw(float x, float y) {
    return entry != nullptr ? TexturePageEntry_Draw(entry, x, y) : TexturePage_Draw(texture, x, y);
}

bool CBackground::DrawExt(float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha) {
    const float a = Radians(angle);
    return entry != nullptr ? TexturePageEntry_DrawExt(entry, 0, 0, x, y, xscale, yscale, a, colour, alpha)
                            : TexturePage_DrawExt(texture, 0, 0, x, y, xscale, yscale, a, colour, alpha);
}

bool CBackground::DrawStretched(float x, float y, float w, float h, uint32_t colour, float alpha) {
    // The negated tests catch NaN as well as zero and negative sizes. Nothing is drawn then, yet
    // the answer is true; the tests on the own size also keep the divisions below from dividing by
    // zero.
    if (!(w > 0.0f) || !(h > 0.0f) || width < 1 || height < 1) return true;
    // The scale is the wanted size over the own size: 200 wide from an image 50 wide gives 4.
    const float sx = static_cast<float>(double(w) / width), sy = static_cast<float>(double(h) / height);
    return entry != nullptr ? TexturePageEntry_DrawExt(entry, 0, 0, x, y, sx, sy, 0, colour, alpha)
                            : TexturePage_DrawExt(texture, 0, 0, x, y, sx, sy, 0, colour, alpha);
}

bool CBackground::DrawPart(float left, float top, float w, float h, float x, float y, float xscale, float yscale,
                           uint32_t colour, float alpha) {
    return entry != nullptr
               ? TexturePageEntry_DrawPart(entry, left, top, w, h, x, y, xscale, yscale, 0, colour, alpha)
               : TexturePage_DrawPart(texture, left, top, w, h, x, y, xscale, yscale, 0, colour, alpha);
}

bool CBackground::DrawGeneral(float left, float top, float w, float h, float x, float y, float xscale, float yscale,
                              float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
    const float a = Radians(angle);
    return entry != nullptr ? TexturePageEntry_DrawGeneral(entry, left, top, w, h, x, y, xscale, yscale, a, c1, c2,
                                                           c3, c4, alpha)
                            : TexturePage_DrawGeneral(texture, left, top, w, h, x, y, xscale, yscale, a, c1, c2, c3,
                                                      c4, alpha);
}

bool CBackground::DrawTiled(float x, float y, float xscale, float yscale, bool tileX, bool tileY, float areaLeft,
                            float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha) {
    return entry != nullptr ? TexturePageEntry_DrawTiled(entry, 0, 0, x, y, xscale, yscale, tileX, tileY, areaLeft,
                                                         areaTop, areaWidth, areaHeight, colour, alpha)
                            : TexturePage_DrawTiled(texture, 0, 0, x, y, xscale, yscale, tileX, tileY, areaLeft,
                                                    areaTop, areaWidth, areaHeight, colour, alpha);
}
