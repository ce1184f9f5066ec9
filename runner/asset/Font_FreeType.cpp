// Fonts from font files: FreeType reads the metrics of every character of
// the face at load time; a glyph's image is rendered the first time the glyph
// is looked up, into a cell of the font's cache texture.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <cstring>

#include "asset/Font_Class.h"
#include "asset/Font_Main.h"
#include "core/Console.h"
#include "core/MemoryManager.h"
#include "data/File_Area.h"
#include "gfx/GPUTexture.h"
#include "gfx/TexturePage.h"
#include "gfx/VertexBatch.h"

namespace {

FT_Library g_FreeType = nullptr;

// 26.6 lengths in whole pixels, rounded up.
int32_t RoundUp(FT_Pos value) { return static_cast<int32_t>((value + 63) >> 6); }

int16_t Clamp16(int64_t value) {
    return static_cast<int16_t>(std::clamp<int64_t>(value, INT16_MIN, INT16_MAX));
}

constexpr int32_t kMaxKerningPairs = 128;
constexpr uint32_t kClearTexel = 0x00FFFFFFu;  // white, alpha 0

// Reads the whole file from the save area, else the program area.
bool ReadFontFile(const char* name, std::vector<uint8_t>& bytes) {
    uint8_t* block = nullptr;
    int32_t size = 0;
    if (SaveFile_Exists(name)) block = SaveFile_ReadFile(name, &size);
    else if (BundleFile_Exists(name)) block = BundleFile_ReadFile(name, &size);
    if (block == nullptr) return false;
    bytes.assign(block, block + std::max(size, 0));
    MemoryManager::Free(block);
    return !bytes.empty();
}

uint16_t BigU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// For each position of the character list, the earlier positions whose
// characters may kern with it. FreeType takes the kerning of a TrueType face
// from the format-0 subtables of its 'kern' table only, so the pairs listed
// there are every pair worth asking about; asking FreeType about those gives
// the same pairs as asking about every ordered pair, in time linear in the
// table. False (ask about every pair) for other faces or a table that does
// not read cleanly.
bool KerningCandidates(FT_Face face, const std::vector<FT_UInt>& indices, std::vector<std::vector<uint32_t>>& out) {
    if (!FT_IS_SFNT(face) || face->num_glyphs <= 0) return false;
    FT_ULong length = 0;
    if (FT_Load_Sfnt_Table(face, TTAG_kern, 0, nullptr, &length) != 0 || length < 4) return false;
    std::vector<uint8_t> table(length);
    if (FT_Load_Sfnt_Table(face, TTAG_kern, 0, table.data(), &length) != 0) return false;
    const uint8_t* p = table.data();
    const uint8_t* end = p + length;
    if (BigU16(p) != 0) return false;  // only the Windows layout carries FreeType's kerning
    const uint32_t subtables = BigU16(p + 2);
    std::vector<std::vector<uint32_t>> byGlyph(static_cast<size_t>(face->num_glyphs));
    for (size_t k = 0; k < indices.size(); ++k)
        if (indices[k] < byGlyph.size()) byGlyph[indices[k]].push_back(static_cast<uint32_t>(k));
    out.assign(indices.size(), {});
    const uint8_t* at = p + 4;
    for (uint32_t t = 0; t < subtables; ++t) {
        if (end - at < 14) return false;
        const uint32_t subtableLength = BigU16(at + 2);
        const uint32_t format = BigU16(at + 4) >> 8;
        if (subtableLength < 14) return false;
        if (format == 0) {
            // Pairs are read up to the end of the table, whatever the subtable says.
            const size_t pairs = std::min<size_t>(BigU16(at + 6), static_cast<size_t>(end - (at + 14)) / 6);
            for (size_t i = 0; i < pairs; ++i) {
                const uint8_t* pair = at + 14 + 6 * i;
                const uint32_t left = BigU16(pair), right = BigU16(pair + 2);
                if (left >= byGlyph.size() || right >= byGlyph.size()) continue;
                for (uint32_t c : byGlyph[right])
                    for (uint32_t a : byGlyph[left])
                        if (a < c) out[c].push_back(a);
            }
        }
        if (static_cast<size_t>(end - at) < subtableLength) break;
        at += subtableLength;
    }
    for (std::vector<uint32_t>& list : out) {
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
    }
    return true;
}

}  // namespace

void Font_StartFreeType() {
    if (g_FreeType != nullptr) return;
    const FT_Error error = FT_Init_FreeType(&g_FreeType);
    if (error != 0) {
        g_FreeType = nullptr;
        dbg_csol->Output("Error while initialising FreeType %d\n", error);
    }
}

void Font_StopFreeType() {
    if (g_FreeType == nullptr) return;
    FT_Done_FreeType(g_FreeType);
    g_FreeType = nullptr;
}

int32_t FontGlyphCache_Side(int32_t cellHeight, int32_t cellAdvance, int32_t maxSide) {
    const int64_t area = (static_cast<int64_t>(std::max(cellHeight, 0)) + 4) * (std::max(cellAdvance, 0) + 4);
    int64_t side = 512;
    while (side * side / area < 20 && side * 2 <= maxSide) side *= 2;
    return static_cast<int32_t>(side);
}

void CFontKS::CreateFromFile(const char* file, int32_t pointSize, bool isBold, bool isItalic, int32_t firstCharacter,
                             int32_t lastCharacter) {
    Clear();
    fontName = file != nullptr ? file : "";
    size = pointSize;
    bold = isBold;
    italic = isItalic;
    first = std::max(firstCharacter, 0);
    last = std::min(lastCharacter, 255);
    charset = 0;
    antiAlias = 3;
    LoadFreeType();
    if (ownTexture < 0) CreateTexture();
}

bool CFontKS::LoadFreeType() {
    fileBytes.clear();
    if (!ReadFontFile(fontName.c_str(), fileBytes)) {
        fileBytes.clear();
        dbg_csol->Output("FreeType :: unable to find font file %s\n", fontName.c_str());
        return false;
    }
    FT_Face face = nullptr;
    FT_Error error = g_FreeType != nullptr
                         ? FT_New_Memory_Face(g_FreeType, fileBytes.data(), static_cast<FT_Long>(fileBytes.size()), 0,
                                              &face)
                         : FT_Err_Invalid_Library_Handle;
    if (error != 0) {
        dbg_csol->Output("FreeType :: error = %08x(%d) :: Unable to open font file %s\n", error, error,
                         fontName.c_str());
        fileBytes.clear();
        return false;
    }
    // The face lives in the cache from here on, so clearing the font releases it.
    cache.face = face;
    // Sizes past a few thousand pixels only make FreeType fail slowly.
    const int64_t pixels = std::clamp<int64_t>(size, 0, 4096);
    if ((error = FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(pixels * 64), 0, 0)) != 0) {
        dbg_csol->Output("FreeType :: error = %08x(%d) :: Unable to set font pixel size\n", error, error);
        return false;
    }
    if ((error = FT_Select_Charmap(face, FT_ENCODING_UNICODE)) != 0) {
        dbg_csol->Output("FreeType :: error = %08x(%d) :: Unable to select unicode font character map\n", error,
                         error);
        return false;
    }
    const FT_Pos ascender = face->size->metrics.ascender;

    std::vector<FT_ULong> codes;
    std::vector<FT_UInt> indices;
    FT_UInt glyphIndex = 0;
    for (FT_ULong code = FT_Get_First_Char(face, &glyphIndex); glyphIndex != 0;
         code = FT_Get_Next_Char(face, code, &glyphIndex)) {
        codes.push_back(code);
        indices.push_back(glyphIndex);
    }

    // Glyph 0: an extra space that never enters the cache.
    FontGlyph* space = NewGlyph(' ', 0);
    if (FT_Load_Glyph(face, FT_Get_Char_Index(face, ' '), FT_LOAD_DEFAULT) == 0)
        space->advance = Clamp16(RoundUp(face->glyph->advance.x));
    glyphs.push_back(space);

    const bool kerning = FT_HAS_KERNING(face);
    std::vector<std::vector<uint32_t>> candidates;
    const bool listed = kerning && KerningCandidates(face, indices, candidates);
    struct Pair {
        uint16_t other;
        int16_t amount;
    };
    std::vector<Pair> pairs;
    for (size_t k = 0; k < codes.size(); ++k) {
        pairs.clear();
        const bool loaded = FT_Load_Glyph(face, indices[k], FT_LOAD_DEFAULT) == 0;
        const FT_Glyph_Metrics metrics = loaded ? face->glyph->metrics : FT_Glyph_Metrics{};
        const FT_Pos advance = loaded ? face->glyph->advance.x : 0;
        // Pairs with the characters before this one, in list order, at most 128.
        auto ask = [&](size_t a) {
            FT_Vector delta;
            if (FT_Get_Kerning(face, indices[a], indices[k], FT_KERNING_DEFAULT, &delta) == 0 && delta.x != 0)
                pairs.push_back({static_cast<uint16_t>(codes[a]), Clamp16(RoundUp(delta.x))});
        };
        if (listed) {
            for (size_t i = 0; i < candidates[k].size() && pairs.size() < kMaxKerningPairs; ++i) ask(candidates[k][i]);
        } else if (kerning) {
            for (size_t a = 0; a < k && pairs.size() < kMaxKerningPairs; ++a) ask(a);
        }
        FontGlyph* glyph = NewGlyph(static_cast<uint16_t>(codes[k]), pairs.size());
        glyph->x = glyph->y = -1;
        glyph->width = Clamp16(RoundUp(metrics.width));
        glyph->height = Clamp16(RoundUp(ascender + metrics.height - metrics.horiBearingY));
        glyph->advance = Clamp16(RoundUp(advance));
        glyph->offset = Clamp16(RoundUp(metrics.horiBearingX));
        if (!pairs.empty()) std::memcpy(glyph + 1, pairs.data(), pairs.size() * sizeof(Pair));
        glyphs.push_back(glyph);
    }
    std::stable_sort(glyphs.begin(), glyphs.end(),
                     [](const FontGlyph* a, const FontGlyph* b) { return a->character < b->character; });
    lineHeight = RoundUp(face->size->metrics.height);

    const int32_t side = FontGlyphCache_Side(RoundUp(face->size->metrics.height),
                                             RoundUp(face->size->metrics.max_advance), GPUTexture_GetMaxSize());
    cache.Init(side, side, face, static_cast<int32_t>(ascender));
    slots.assign(glyphs.size(), nullptr);
    ownTexture = cache.page;
    texelOffset = 0.0f;
    imageWidth = side;
    imageHeight = side;
    return true;
}

uint32_t* FontGlyphCache::Texels() {
    if (texture != nullptr && texture->keptPixels != nullptr) return reinterpret_cast<uint32_t*>(texture->keptPixels);
    return ownPixels.empty() ? nullptr : ownPixels.data();
}

void FontGlyphCache::Init(int32_t width, int32_t height, FT_FaceRec_* fontFace, int32_t faceAscender) {
    textureWidth = width;
    textureHeight = height;
    face = fontFace;
    ascender = faceAscender;
    page = TexturePage_CreateBlank(width, height, false, false, 4);
    texture = TexturePage_GetTexture(page);
    if (texture == nullptr || texture->keptPixels == nullptr)
        ownPixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), kClearTexel);
    else
        std::fill_n(Texels(), static_cast<size_t>(width) * static_cast<size_t>(height), kClearTexel);
    GPUTexture_UploadRect(texture, 0, 0, width, height);
    cellWidth = std::max(RoundUp(face->size->metrics.max_advance), 1);
    cellHeight = std::max(RoundUp(face->size->metrics.height), 1);
    paddingX = paddingY = 2;
    slotCount = ((width - 4) / (cellWidth + 2)) * ((height - 4) / (cellHeight + 2));
    int32_t x = 2, y = 2;
    for (int32_t i = 0; i < slotCount; ++i) {
        auto* slot = new FontCacheSlot();
        slot->x = x;
        slot->y = y;
        slot->previous = tail;
        if (tail != nullptr) tail->next = slot;
        else head = slot;
        tail = slot;
        x += cellWidth + 2;
        if (x > width - cellWidth) {
            x = 2;
            y += cellHeight + 2;
        }
    }
}

FontCacheSlot* FontGlyphCache::Insert(FontGlyph* glyph, int64_t frame) {
    FontCacheSlot* slot = tail;
    if (slot == nullptr) return nullptr;  // a cell larger than the texture: nothing is cached
    if (slot != head) {
        tail = slot->previous;
        tail->next = nullptr;
        slot->previous = nullptr;
        slot->next = head;
        head->previous = slot;
        head = slot;
    }
    if (slot->glyph != nullptr) {
        // Quads queued this frame still read the cell: draw them first.
        if (slot->lastUsedFrame == frame) GraphicsFlush();
        slot->glyph->x = slot->glyph->y = -1;
    }
    slot->glyph = glyph;
    glyph->x = static_cast<int16_t>(slot->x);
    glyph->y = static_cast<int16_t>(slot->y);

    uint32_t* texels = Texels();
    if (texels == nullptr) return slot;
    // The cell's rectangle, cut to the texture.
    const int32_t cw = std::min(cellWidth, textureWidth - slot->x);
    const int32_t ch = std::min(cellHeight, textureHeight - slot->y);
    for (int32_t row = 0; row < ch; ++row)
        std::fill_n(&texels[static_cast<size_t>(slot->y + row) * textureWidth + slot->x], cw, kClearTexel);

    if (FT_Load_Glyph(face, FT_Get_Char_Index(face, glyph->character), FT_LOAD_DEFAULT) == 0 &&
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0) {
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        const int32_t top = RoundUp(ascender - face->glyph->metrics.horiBearingY);
        // Rows above the cell (a bearing above the ascender) and texels past
        // its edges are cut off.
        for (int32_t r = 0; r < static_cast<int32_t>(bitmap.rows); ++r) {
            const int32_t cellRow = top + r;
            if (cellRow < 0 || cellRow >= ch) continue;
            const uint8_t* source = bitmap.buffer + static_cast<ptrdiff_t>(r) * bitmap.pitch;
            uint32_t* target = &texels[static_cast<size_t>(slot->y + cellRow) * textureWidth + slot->x];
            const int32_t columns = std::min(static_cast<int32_t>(bitmap.width), cw);
            for (int32_t c = 0; c < columns; ++c) {
                uint32_t alpha;
                switch (bitmap.pixel_mode) {
                case FT_PIXEL_MODE_MONO: alpha = (source[c >> 3] >> (7 - (c & 7)) & 1) ? 255 : 0; break;
                case FT_PIXEL_MODE_GRAY:
                case FT_PIXEL_MODE_LCD:
                case FT_PIXEL_MODE_LCD_V: alpha = source[c]; break;
                case FT_PIXEL_MODE_GRAY2: alpha = ((source[c >> 2] >> (6 - 2 * (c & 3))) & 3) * 63; break;
                case FT_PIXEL_MODE_GRAY4: alpha = ((source[c >> 1] >> (4 - 4 * (c & 1))) & 15) * 7; break;
                default: alpha = 0; break;
                }
                target[c] = kClearTexel | alpha << 24;
            }
        }
    }
    GPUTexture_UploadRect(texture, slot->x, slot->y, cw, ch);
    return slot;
}

void FontGlyphCache::Free() {
    for (FontCacheSlot* slot = head; slot != nullptr;) {
        FontCacheSlot* next = slot->next;
        delete slot;
        slot = next;
    }
    head = tail = nullptr;
    slotCount = 0;
    if (page >= 0) TexturePage_Free(page);
    page = -1;
    texture = nullptr;
    if (face != nullptr) FT_Done_Face(face);
    face = nullptr;
    ownPixels.clear();
    ownPixels.shrink_to_fit();
}
