// A background: one image, from a texture-page entry of the container or
// from pixels made at run time (with a texture page of its own), drawn whole,
// stretched, in part or tiled; in the newer layout also a tile set.
#pragma once

#include <cstdint>
#include <memory>

#include "gfx/Graphics_Bitmap32.h"
#include "gfx/TBitmap.h"
#include "gfx/TexturePage.h"

class CBackground {
public:
    CBackground() = default;
    CBackground(const CBackground&) = delete;
    CBackground& operator=(const CBackground&) = delete;
    ~CBackground() { Clear(); }

    int32_t width = 0;
    int32_t height = 0;
    bool transparent = false;
    bool smooth = false;
    bool preload = false;
    int32_t texture = -1;                    // own texture-page id
    std::unique_ptr<CBitmap32> bitmap;       // pixels made at run time
    TexturePageEntry* entry = nullptr;       // inside the container, not owned
    // Tile set (newer layout only).
    int32_t tileWidth = 0, tileHeight = 0, borderX = 0, borderY = 0, tileColumns = 0, framesPerTile = 0;
    int32_t tileCount = 0;
    int64_t frameTime = 0;  // microseconds
    const uint8_t* tileIds = nullptr;

    // Fills the record from a 20-byte entry (and the tile set of the newer
    // layout when `newerLayout`); `entry` lies in the container [base, end).
    // False (with the reason) when a field or the page entry lies outside.
    bool LoadFromChunk(const uint8_t* entryAt, const uint8_t* base, const uint8_t* end, bool newerLayout,
                       const char** why);
    void Clear();
    // The pixels become the background (oversized images turn opaque red at
    // the largest texture size); then the texture is made.
    void CreateFromSurface(TBitmap* image, bool transparent, bool smooth, bool preload, bool keepAlpha);
    // Image file bytes (PNG, JPEG, GIF). False when they do not decode.
    bool LoadFromData(const uint8_t* data, uint32_t size, bool transparent, bool smooth, bool preload,
                      bool keepAlpha);
    void CreateColour(int32_t width, int32_t height, uint32_t colour, bool preload);
    void CreateGradient(int32_t width, int32_t height, uint32_t colour1, uint32_t colour2, int32_t kind, bool preload);
    // False (nothing changed) unless both own bitmaps.
    bool SetAlphaFromBackground(const CBackground& other);
    void Assign(const CBackground& source);
    // Reads a container image back into a bitmap of its own.
    bool ExtractBitmap();
    void CreateTexture();
    void FreeTexture();
    // The texture handle: the entry when there is one, else the own page id.
    bool HasImage() const { return entry != nullptr || texture >= 0; }

    bool Draw(float x, float y);
    bool DrawExt(float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha);
    bool DrawStretched(float x, float y, float w, float h, uint32_t colour, float alpha);
    bool DrawPart(float left, float top, float w, float h, float x, float y, float xscale, float yscale,
                  uint32_t colour, float alpha);
    bool DrawGeneral(float left, float top, float w, float h, float x, float y, float xscale, float yscale,
                     float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
    bool DrawTiled(float x, float y, float xscale, float yscale, bool tileX, bool tileY, float areaLeft,
                   float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha);
};

// Counts the changes of any background's image (emptied, loaded, made, replaced): a picture drawn
// from backgrounds and kept for later frames is made again when the count moves.
uint64_t Background_PictureChanges();
