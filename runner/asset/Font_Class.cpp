/*
 * Fills a font's glyph list from a container record, a sprite's frames or a byte table, and
 * answers glyph lookups and text widths from it. Each of these loaders starts with Clear and
 * leaves the glyphs sorted by character, because GlyphIndex is a binary search. Glyph pointers
 * lead either into the container, which must then outlive their use, or into blocks owned by
 * ownedGlyphs_. When slots is filled, a lookup also puts the glyph into the cache and stamps its
 * cell with the current frame.
 */
#include "asset/Font_Class.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "asset/Sprite_Main.h"
#include "core/Common_Utf8.h"
#include "core/Container_View.h"
#include "gfx/TexturePage.h"
#include "gfx/VertexBatch.h"

namespace {

bool ByCharacter(const FontGlyph* a, const FontGlyph* b) { return a->character < b->character; }

}  // namespace

int64_t Font_CurrentFrame() { return g_VertexBatch.frame; }

CFontKS::~CFontKS() {
    Clear();
    cache.Free();
}

FontGlyph* CFontKS::NewGlyph(uint16_t character, size_t kerningPairs) {
    // One zeroed block holds the 16-byte record and 4 bytes per kerning pair behind it, so 3 pairs
    // take 28 bytes. It lives until Clear empties ownedGlyphs_.
    const size_t bytes = sizeof(FontGlyph) + 4 * kerningPairs;
    ownedGlyphs_.emplace_back(new uint8_t[bytes]());
    auto* glyph = reinterpret_cast<FontGlyph*>(ownedGlyphs_.back().get());
    glyph->character = character;
    glyph->kerningCount = static_cast<uint16_t>(kerningPairs);
    return glyph;
}

void CFontKS::Clear() {
    fontName.clear();
    // Runs before the cache is freed, because FreeTexture compares ownTexture with cache.page to
    // tell whether the page belongs to the cache.
    FreeTexture();
    cache.Free();  // releases the face and the cache's texture page
    // The file's bytes go after the face, since FreeType reads a face in memory from them until it
    // is released.
    fileBytes.clear();
    fileBytes.shrink_to_fit();
    slots.clear();
    coverage.clear();
    glyphs.clear();
    ownedGlyphs_.clear();
    ownEntry_.Clear();
    size = 12;
    bold = italic = false;
    charset = antiAlias = 0;
    first = 32;
    last = 128;
    spriteIndex = -1;
    imageWidth = imageHeight = lineHeight = 0;
    entry = nullptr;
    scaleX = scaleY = 1.0f;
    texelOffset = 0.0f;
}

bool CFontKS::LoadFromChunk(const uint8_t* record, const uint8_t* base, const uint8_t* end, char* why,
                            size_t whySize) {
    Clear();
    // A refusal clears the font again, so no half-read record stays behind.
    auto refuse = [&](const char* what) {
        std::snprintf(why, whySize, "%s", what);
        Clear();
        return false;
    };
    SContainerView view{base, static_cast<uint64_t>(end - base)};
    if (record < base || record > end) return refuse("the entry lies outside the container");
    const uint64_t at = view.OffsetOf(record);
    const uint32_t familyOffset = view.U32(at + 4);
    size = view.I32(at + 8);
    bold = view.U32(at + 12) != 0;
    italic = view.U32(at + 16) != 0;
    // The low 16 bits are the first character, the next 8 the charset and the top 8 antiAlias plus
    // one, where 0 also gives 0. For example 0x03010020 gives first 32, charset 1 and antiAlias 2.
    const uint32_t packed = view.U32(at + 20);
    charset = static_cast<int32_t>((packed >> 16) & 0xFF);
    antiAlias = (packed >> 24) != 0 ? static_cast<int32_t>(packed >> 24) - 1 : 0;
    first = static_cast<int32_t>(packed & 0xFFFF);
    last = view.I32(at + 24);
    const uint32_t entryOffset = view.U32(at + 28);
    scaleX = view.F32(at + 32);
    scaleY = view.F32(at + 36);
    const uint32_t count = view.U32(at + 40);
    if (view.bad) return refuse("the entry's fields run past the container");

    if (entryOffset != 0) {
        // Subtracting after the offset check avoids a sum that could wrap around for a large
        // offset.
        if (entryOffset > view.size || view.size - entryOffset < TEXTURE_PAGE_RECORD_SIZE)
            return refuse("its texture-page entry lies outside the container");
        entry = TexturePageEntry_FromRecord(base + entryOffset);
        imageWidth = entry->sourceWidth;
        imageHeight = entry->sourceHeight;
    }

    // The field at 40 was read within bounds, so at + 44 is not past the end and the subtraction
    // cannot wrap. The check also limits the reserve below: with 400 bytes left, at most 100
    // glyphs pass.
    if (count > (view.size - at - 44) / 4) return refuse("its glyph list runs past the container");
    glyphs.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = view.U32(at + 44 + 4 * static_cast<uint64_t>(i));
        if (offset > view.size || view.size - offset < sizeof(FontGlyph))
            return refuse("a glyph record lies outside the container");
        // Records are read in place through 16-bit fields.
        if (offset % 2 != 0) return refuse("a glyph record is not on an even offset");
        auto* glyph = reinterpret_cast<FontGlyph*>(const_cast<uint8_t*>(base) + offset);
        // The fixed 16 bytes were checked above, so kerningCount can be read here and its pairs of
        // 4 bytes measured against what remains.
        if (uint64_t{glyph->kerningCount} * 4 > view.size - offset - sizeof(FontGlyph))
            return refuse("a glyph's kerning pairs run past the container");
        // Lookup is a binary search: the records must come in increasing order.
        if (!glyphs.empty() && glyph->character <= glyphs.back()->character)
            return refuse("its glyphs are not in increasing order of character");
        glyphs.push_back(glyph);
        lineHeight = std::max<int32_t>(lineHeight, glyph->height);
    }

    const char* family = view.Text(familyOffset);
    if (view.bad) return refuse("its family name lies outside the container");
    if (family != nullptr) fontName = family;
    return true;
}

int32_t CFontKS::GlyphIndex(uint32_t character) const {
    // An empty list starts with high at -1 and skips the loop. With characters 32, 65 and 97,
    // looking for 97 probes position 1, moves low to 2 and finds it there.
    int32_t low = 0, high = static_cast<int32_t>(glyphs.size()) - 1;
    while (low <= high) {
        const int32_t probe = (low + high) / 2;
        const uint32_t c = glyphs[static_cast<size_t>(probe)]->character;
        if (character == c) return probe;
        if (character < c) high = probe - 1;
        else low = probe + 1;
    }
    return -1;
}

FontGlyph* CFontKS::GetGlyph(uint32_t character) {
    int32_t index = GlyphIndex(character);
    if (index < 0) {
        // The fallback character itself was just searched for, so a second search would fail as
        // well.
        if (character == kFontFallbackCharacter) return nullptr;
        index = GlyphIndex(kFontFallbackCharacter);
        if (index < 0) return nullptr;
    }
    FontGlyph* glyph = glyphs[static_cast<size_t>(index)];
    if (!slots.empty()) {
        const int64_t frame = Font_CurrentFrame();
        FontCacheSlot*& slot = slots[static_cast<size_t>(index)];
        // A position of -1, -1 means the glyph has no cell now, so one is requested. slots runs
        // parallel to glyphs, and the same index serves both.
        if (glyph->x == -1 && glyph->y == -1) slot = cache.Insert(glyph, frame);
        if (slot != nullptr) slot->lastUsedFrame = frame;
    }
    return glyph;
}

int32_t CFontKS::GetGlyphAdvance(uint32_t character) {
    // Going through GetGlyph means that measuring text can also fill the cache, and that a missing
    // character takes the fallback's advance, or 0 without one.
    const FontGlyph* glyph = GetGlyph(character);
    return glyph != nullptr ? glyph->advance : 0;
}

int32_t CFontKS::TextWidth(const uint16_t* text) {
    if (text == nullptr) return 0;
    // Summed wide: a long text of wide glyphs must not wrap around.
    int64_t width = 0;
    for (; *text != 0; ++text) width += GetGlyphAdvance(*text);
    return static_cast<int32_t>(std::clamp<int64_t>(width, INT32_MIN, INT32_MAX));
}

void CFontKS::CreateTexture() {
    FreeTexture();
    // Sprite fonts and fonts without a coverage image get no texture here; ownTexture then stays
    // -1.
    if (spriteIndex < 0 && !fontName.empty() && !coverage.empty())
        ownTexture = TexturePage_CreateFromAlpha(imageWidth, imageHeight, coverage.data());
}

void CFontKS::FreeTexture() {
    // A font from a file holds its cache's page, which the cache frees.
    if (ownTexture >= 0 && ownTexture != cache.page) TexturePage_Free(ownTexture);
    ownTexture = -1;
}

void CFontKS::CreateFromSprite(int32_t sprite, const char* characters, bool proportional, int32_t separation) {
    Clear();
    spriteIndex = sprite;
    const CSprite* s = Sprite_Data(sprite);
    if (s == nullptr) return;
    std::vector<uint16_t> codes;
    bool space = false;
    for (const char* p = characters != nullptr ? characters : ""; *p != 0;) {
        const uint16_t c = Utf8_DecodeNext(&p);
        if (c == ' ') space = true;
        // Characters beyond the frame count are dropped: with 3 frames, "ABCDE" keeps A, B and C,
        // and the space added below gets index 3, which has no frame.
        if (static_cast<int32_t>(codes.size()) < s->frameCount) codes.push_back(c);
    }
    if (!space) codes.push_back(' ');
    const bool appended = !space;
    int32_t widest = -999;
    for (size_t j = 0; j < codes.size(); ++j) {
        FontGlyph* glyph = NewGlyph(codes[j], 0);
        glyph->width = static_cast<int16_t>(j);
        glyph->height = static_cast<int16_t>(s->height);
        int32_t left = 0, right = s->width;
        const TexturePageEntry* frame =
            static_cast<int32_t>(j) < s->frameCount ? s->FrameEntry(static_cast<int32_t>(j)) : nullptr;
        // A proportional glyph uses only the frame's trimmed part. With targetX 5, targetWidth 20
        // and separation 2, the advance is 2 + 25 - 5 = 22 and the offset -5; otherwise a sprite
        // 32 wide gives 34 and 0.
        if (proportional && frame != nullptr) {
            TexturePageEntry e;
            std::memcpy(&e, frame, sizeof e);
            left = e.targetX;
            right = e.targetX + e.targetWidth;
        }
        glyph->advance = static_cast<int16_t>(separation + right - left);
        glyph->offset = static_cast<int16_t>(-left);
        if (glyph->character != ' ') widest = std::max<int32_t>(widest, glyph->advance);
        glyphs.push_back(glyph);
    }
    lineHeight = s->height;
    // A sprite of no frames and a text with a space make no glyph at all: the font stays empty.
    if (glyphs.empty()) return;
    // Must come before the sort, while the added space is still last. With other advances of 8, 11
    // and 6, it gets 11.
    if (appended) glyphs.back()->advance = static_cast<int16_t>(widest);
    // The stable sort keeps repeated characters in text order, and each glyph still knows its
    // frame through width.
    std::stable_sort(glyphs.begin(), glyphs.end(), ByCharacter);
    first = glyphs.front()->character;
    last = first + static_cast<int32_t>(glyphs.size());
}

void CFontKS::CreateFromGlyphTable(const uint8_t* table, int32_t firstCharacter, int32_t lastCharacter,
                                   int32_t page) {
    Clear();
    fontName = "debug";
    size = 10;
    antiAlias = 3;
    first = firstCharacter;
    last = lastCharacter;
    texelOffset = 0.5f;
    for (int32_t c = first; c <= last; ++c) {
        // Each character has 4 bytes, so first + 2 starts at byte 8; the table must cover every
        // character from first to last, both included.
        const uint8_t* cell = table + 4 * static_cast<size_t>(c - first);
        FontGlyph* glyph = NewGlyph(static_cast<uint16_t>(c), 0);
        glyph->x = cell[0];
        glyph->y = cell[1];
        glyph->width = cell[2];
        glyph->height = cell[3];
        glyph->advance = cell[2];
        glyphs.push_back(glyph);
        lineHeight = std::max<int32_t>(lineHeight, cell[3]);
    }
    // An entry over the whole texture, owned by the font.
    ownEntry_.Reset(1);
    ownEntry_[0] = TexturePageEntry{0, 0, 256, 128, 0, 0, 256, 128, 256, 128, page};
    entry = &ownEntry_[0];
    // Repeats the size in the entry above, so the two must change together.
    imageWidth = 256;
    imageHeight = 128;
}
