// A font: a table of glyphs sorted by character, each naming a rectangle of
// the font's image and the metrics that place it, and the image itself: a
// texture-page entry of the container, the frames of a sprite, a glyph cache
// filled on demand from a font file, or a texture made from a coverage image
// (the default font).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gfx/TextureHandle.h"

struct GPUTexture;
struct FT_FaceRec_;

// The glyph record, little-endian, 16 bytes followed by its kerning pairs
// {u16 other character, i16 amount}. Fonts of the container use the records
// in place; fonts made at run time allocate the same layout.
struct FontGlyph {
    uint16_t character;
    int16_t x, y;           // rectangle inside the image; -1, -1 while a font-file glyph is not cached
    int16_t width, height;  // sprite fonts: width is the frame index
    int16_t advance;        // how far the pen moves after the glyph
    int16_t offset;         // from the pen to the rectangle's left edge
    uint16_t kerningCount;
};
static_assert(sizeof(FontGlyph) == 16);

// The white vertical rectangle drawn in place of a character the font lacks.
constexpr uint32_t kFontFallbackCharacter = 0x25AF;

// One cell of a glyph cache.
struct FontCacheSlot {
    FontCacheSlot* next = nullptr;
    FontCacheSlot* previous = nullptr;
    FontGlyph* glyph = nullptr;
    int32_t x = 0, y = 0;
    int64_t lastUsedFrame = -1;
};

// The cells of a font from a file: a texture of fixed size cut into cells;
// when every cell is taken, the cell filled longest ago is given up.
struct FontGlyphCache {
    FontCacheSlot* head = nullptr;
    FontCacheSlot* tail = nullptr;
    GPUTexture* texture = nullptr;
    int32_t page = -1;
    int32_t slotCount = 0;
    FT_FaceRec_* face = nullptr;
    int32_t cellWidth = 0, cellHeight = 0;
    int32_t textureWidth = 0, textureHeight = 0;
    int32_t paddingX = 2, paddingY = 2;
    int32_t ascender = 0;  // 26.6 pixels, the line top to the baseline
    // The texels stay in memory (the texture's kept pixels; without a
    // device, a block of the cache's own): bytes blue, green, red (all 255)
    // and alpha, rows textureWidth texels apart.
    std::vector<uint32_t> ownPixels;
    uint32_t* Texels();

    void Init(int32_t width, int32_t height, FT_FaceRec_* face, int32_t ascender);
    FontCacheSlot* Insert(FontGlyph* glyph, int64_t frame);
    void Free();
};

// The texture side of a glyph cache: the smallest power of two of at least
// 512 whose square holds about 20 padded cells (height x advance in pixels),
// never above maxSide.
int32_t FontGlyphCache_Side(int32_t cellHeight, int32_t cellAdvance, int32_t maxSide);
// The largest cache side a face of `fileBytes` bytes may have, at most `maxSide`.
int32_t FontGlyphCache_MostSide(size_t fileBytes, int32_t maxSide);

class CFontKS {
public:
    std::string fontName;  // family name, file name, or "debug"
    int32_t size = 12;
    bool bold = false, italic = false;
    int32_t charset = 0, antiAlias = 0;
    int32_t first = 32, last = 128;
    int32_t spriteIndex = -1;
    int32_t imageWidth = 0, imageHeight = 0;
    int32_t lineHeight = 0;
    std::vector<uint8_t> coverage;  // 8-bit coverage image of imageWidth x imageHeight, or empty
    int32_t ownTexture = -1;        // texture-page id
    TexturePageEntry* entry = nullptr;
    std::vector<FontGlyph*> glyphs;  // sorted by character
    float scaleX = 1.0f, scaleY = 1.0f;
    float texelOffset = 0.0f;
    std::vector<uint8_t> fileBytes;  // the whole font file while FreeType reads it
    FontGlyphCache cache;
    std::vector<FontCacheSlot*> slots;  // fonts from files: the cell of each glyph position

    CFontKS() = default;
    CFontKS(const CFontKS&) = delete;
    CFontKS& operator=(const CFontKS&) = delete;
    virtual ~CFontKS();

    void Clear();
    // Fills the font from a FONT chunk entry; false (with why) when a field,
    // the page entry or a glyph record lies outside [base, end).
    bool LoadFromChunk(const uint8_t* entry, const uint8_t* base, const uint8_t* end, char* why, size_t whySize);
    // From a font file in the save or program area.
    void CreateFromFile(const char* file, int32_t size, bool bold, bool italic, int32_t first, int32_t last);
    bool LoadFreeType();
    // A sprite font; the sprite must exist.
    void CreateFromSprite(int32_t sprite, const char* characters, bool proportional, int32_t separation);
    // A font over a whole texture page from 4 bytes {x, y, width, height} per character.
    void CreateFromGlyphTable(const uint8_t* table, int32_t first, int32_t last, int32_t page);

    FontGlyph* GetGlyph(uint32_t character);
    int32_t GetGlyphAdvance(uint32_t character);
    // The sum of the advances of the characters (zero-terminated UTF-16).
    int32_t TextWidth(const uint16_t* text);
    int32_t TextHeight() const { return lineHeight; }

    const char* GetFontName() const { return fontName.c_str(); }
    int32_t GetSize() const { return size; }
    bool GetBold() const { return bold; }
    bool GetItalic() const { return italic; }
    int32_t GetFirst() const { return first; }
    int32_t GetLast() const { return last; }

    void CreateTexture();
    void FreeTexture();

    // One line of text at the pen (x, y); colours blue-green-red, alpha 0..1.
    void Draw(float x, float y, const uint16_t* text, uint32_t colour, float alpha);
    void DrawTransformed(float x, float y, const uint16_t* text, float xScale, float yScale, float angle,
                         uint32_t colour, float alpha);
    void DrawColour(float x, float y, const uint16_t* text, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                    float alpha);
    void DrawTransformedColour(float x, float y, const uint16_t* text, float xScale, float yScale, float angle,
                               uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);

private:
    // Glyph records made at run time, with the glyph pointers into them.
    std::vector<std::unique_ptr<uint8_t[]>> ownedGlyphs_;
    // The entry over a texture of the font's own (`entry` points at it then).
    OwnedTextureEntries ownEntry_;
    FontGlyph* NewGlyph(uint16_t character, size_t kerningPairs);
    int32_t GlyphIndex(uint32_t character) const;
    void EmitQuads(float x, float y, const uint16_t* text, float sx, float sy, float angle, uint32_t colour,
                   float alpha, bool transformed);
    void EmitGradient(float x, float y, const uint16_t* text, float sx, float sy, float angle, const uint32_t* colours,
                      float alpha, bool transformed);
    GPUTexture* Texture() const;
    float TexelWidth() const;
    float TexelHeight() const;
    friend struct FontGlyphCache;
};

// The current frame number the glyph caches stamp their cells with.
int64_t Font_CurrentFrame();
