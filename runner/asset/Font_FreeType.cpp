// Fonts from font files: FreeType reads the metrics of every character of
// the face at load time; a glyph's image is rendered the first time the glyph
// is looked up, into a cell of the font's cache texture.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <cstring>
#include <new>
#include <unordered_map>
#include <utility>

#include "asset/Font_Class.h"
#include "asset/Font_KernTable.h"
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
constexpr size_t kFiledSlots = 65536;           // a glyph a 16-bit character
constexpr FT_ULong kLastCharacter = 0x10FFFF;  // the last Unicode character
constexpr uint32_t kClearTexel = 0x00FFFFFFu;  // white, alpha 0

// Reads the whole file from the save area, else the program area.
bool ReadFontFile(const char* name, std::vector<uint8_t>& bytes) {
    uint8_t* block = nullptr;
    int32_t size = 0;
    if (SaveFile_Exists(name)) block = SaveFile_ReadFile(name, &size);
    else if (BundleFile_Exists(name)) block = BundleFile_ReadFile(name, &size);
    if (block == nullptr) return false;
    try {
        bytes.assign(block, block + std::max(size, 0));
    } catch (...) {  // no room for the copy: the file's block goes back all the same
        MemoryManager::Free(block);
        throw;
    }
    MemoryManager::Free(block);
    return !bytes.empty();
}

// A kerning pair of a glyph record: an earlier character and the amount.
struct KernPair {
    uint16_t other;
    int16_t amount;
};
static_assert(sizeof(KernPair) == 4);

int64_t g_KerningQueries = 0;
int64_t g_GlyphLoads = 0;
int64_t g_CharacterMapSteps = 0;

// Asks FreeType for the kerning of two glyphs: the rounded-up amount, 0 for none.
int16_t AskKerning(FT_Face face, FT_UInt left, FT_UInt right) {
    ++g_KerningQueries;
    FT_Vector delta;
    if (FT_Get_Kerning(face, left, right, FT_KERNING_DEFAULT, &delta) != 0 || delta.x == 0) return 0;
    return Clamp16(RoundUp(delta.x));
}

// The kerning of a TrueType face's 'kern' table, read into a table of our
// own: FreeType takes a TrueType face's kerning from that table alone, so no
// pair the table does not list kerns. False for a face whose kerning comes
// from elsewhere, or whose table FreeType cannot use.
bool ReadKernTable(FT_Face face, FontKernTable& table) {
    if (!FT_IS_SFNT(face) || face->num_glyphs <= 0) return false;
    FT_ULong length = 0;
    if (FT_Load_Sfnt_Table(face, TTAG_kern, 0, nullptr, &length) != 0 || length < 4) return false;
    std::vector<uint8_t> bytes(length);
    if (FT_Load_Sfnt_Table(face, TTAG_kern, 0, bytes.data(), &length) != 0) return false;
    return FontKern_Read(bytes.data(), bytes.size(), table);
}

// The kerning pairs of every character of the list, as asking FreeType about
// every earlier character of the list would give them: for the k-th
// character, the first (in list order) 128 earlier characters whose glyph
// kerns with its glyph, and the amounts.
//
// A character's pairs depend only on its glyph and its place: where the
// face's pairs are known (its 'kern' table, read once into a table of our
// own that gives the amounts FreeType would), each right glyph keeps the
// first 128 places of the characters of the left glyphs that kern with it; a
// character takes those of its glyph's that stand before it. Time and memory
// grow with the table and the list, not with their product, however many
// characters share a glyph or however the table's pairs are ordered.
// A face whose kerning cannot be listed is asked about every earlier
// character, within a budget that grows with the file.
class KerningPlan {
public:
    KerningPlan(FT_Face face, const std::vector<FT_ULong>& codes, const std::vector<FT_UInt>& indices, size_t fileBytes)
        : face_(face), codes_(codes), indices_(indices) {
        if (!FT_HAS_KERNING(face)) return;
        FontKernTable table;
        listed_ = ReadKernTable(face, table);
        if (listed_) Plan(table);
        else budget_ = static_cast<int64_t>(fileBytes) * 256 + (int64_t(1) << 20);
    }

    // The pairs of the k-th character.
    void PairsOf(size_t k, std::vector<KernPair>& out) {
        out.clear();
        if (listed_) {
            const auto found = firstPlaces_.find(indices_[k]);
            if (found == firstPlaces_.end()) return;
            for (const Place& place : found->second) {
                if (place.position >= k) break;
                out.push_back({static_cast<uint16_t>(codes_[place.position]), place.amount});
            }
            return;
        }
        for (size_t a = 0; a < k && out.size() < kMaxKerningPairs && budget_ > 0; ++a, --budget_)
            if (const int16_t amount = AskKerning(face_, indices_[a], indices_[k]))
                out.push_back({static_cast<uint16_t>(codes_[a]), amount});
    }

private:
    struct Place {
        size_t position;
        int16_t amount;
    };

    // A pair of glyphs that kerns, as the face's size rounds it.
    struct Kerns {
        uint16_t left;
        int16_t amount;
    };

    void Plan(const FontKernTable& table) {
        // The places of each glyph's characters, in list order.
        std::unordered_map<FT_UInt, std::vector<uint32_t>> places;
        for (size_t k = 0; k < indices_.size(); ++k) places[indices_[k]].push_back(static_cast<uint32_t>(k));
        // The pairs that kern at this size, by right glyph (a kern table names glyphs in 16 bits).
        const FT_Size_Metrics& metrics = face_->size->metrics;
        std::unordered_map<uint16_t, std::vector<Kerns>> byRight;
        for (const auto& [key, entry] : table.pairs) {
            const int64_t pixels = FontKern_ToPixels(entry.amount, metrics.x_scale, metrics.x_ppem);
            const uint16_t right = static_cast<uint16_t>(key & 0xFFFF);
            if (pixels != 0 && places.count(right) != 0)
                byRight[right].push_back({static_cast<uint16_t>(key >> 16), Clamp16(RoundUp(pixels))});
        }
        const auto later = [](const Place& x, const Place& y) { return x.position < y.position; };
        for (const auto& [right, kerns] : byRight) {
            // A heap of the first places found so far, the latest on top.
            std::vector<Place> first;
            for (const Kerns& kern : kerns) {
                const auto left = places.find(kern.left);
                if (left == places.end()) continue;
                for (uint32_t position : left->second) {
                    if (first.size() == kMaxKerningPairs) {
                        if (position > first.front().position) break;
                        std::pop_heap(first.begin(), first.end(), later);
                        first.pop_back();
                    }
                    first.push_back({position, kern.amount});
                    std::push_heap(first.begin(), first.end(), later);
                }
            }
            std::sort_heap(first.begin(), first.end(), later);
            if (!first.empty()) firstPlaces_.emplace(right, std::move(first));
        }
    }

    FT_Face face_;
    const std::vector<FT_ULong>& codes_;
    const std::vector<FT_UInt>& indices_;
    bool listed_ = false;
    std::unordered_map<FT_UInt, std::vector<Place>> firstPlaces_;  // by right glyph, in list order
    int64_t budget_ = 0;  // questions left for a face whose pairs are not listed
};

}  // namespace

int64_t Font_KerningQueries() { return g_KerningQueries; }
int64_t Font_GlyphLoads() { return g_GlyphLoads; }
int64_t Font_CharacterMapSteps() { return g_CharacterMapSteps; }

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

int32_t FontGlyphCache_MostSide(size_t fileBytes, int32_t maxSide) {
    // The cells are sized by the face's widest advance and line height, two
    // numbers of its header that a face of a few hundred bytes can set to
    // tens of ems: the texture grows until it holds twenty such cells, up to
    // the device's largest (1 GiB of texels at 16384). The cache is what the
    // file's glyphs are drawn into, so it may take 2048 x 2048 texels (twenty
    // cells of 450 pixels) and 64 more a byte of the file; a cell larger than
    // that is cached nowhere, as a cell larger than the device allows.
    const int64_t most = int64_t{2048} * 2048 + 64 * static_cast<int64_t>(std::min<size_t>(fileBytes, 1u << 30));
    int64_t side = std::max(maxSide, 1);
    while (side > 512 && side * side > most) side /= 2;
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
    try {
        MemoryFailureThrowScope failureIsAnAnswer;  // a font too large for memory stays empty
        LoadFreeType();
    } catch (const std::bad_alloc&) {
        // The font stays without glyphs, as when its file does not open.
        dbg_csol->Output("FreeType :: out of memory loading font file %s\n", fontName.c_str());
        ownTexture = -1;  // the cache's page, which the cache frees
        cache.Free();
        slots.clear();
        glyphs.clear();
        ownedGlyphs_.clear();
        fileBytes.clear();
        imageWidth = imageHeight = lineHeight = 0;
    }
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

    // A glyph is filed under its character's low 16 bits, so a character
    // past U+FFFF whose bits an earlier one already took could never be told
    // from it: it is left out. A character map's range of a few bytes can
    // name every character there is, and every code up to 2^32 - 1: the walk
    // ends past the last Unicode character and once every 16-bit slot is
    // taken, so a face costs at most 1,114,112 steps and keeps 65,536 glyphs.
    std::vector<FT_ULong> codes;
    std::vector<FT_UInt> indices;
    std::vector<bool> filed(kFiledSlots, false);
    FT_UInt glyphIndex = 0;
    for (FT_ULong code = FT_Get_First_Char(face, &glyphIndex); glyphIndex != 0 && code <= kLastCharacter;
         code = FT_Get_Next_Char(face, code, &glyphIndex)) {
        ++g_CharacterMapSteps;
        if (filed[code & 0xFFFF]) continue;
        filed[code & 0xFFFF] = true;
        codes.push_back(code);
        indices.push_back(glyphIndex);
        if (codes.size() == kFiledSlots) break;
    }

    // Glyph 0: an extra space that never enters the cache.
    FontGlyph* space = NewGlyph(' ', 0);
    if (FT_Load_Glyph(face, FT_Get_Char_Index(face, ' '), FT_LOAD_DEFAULT) == 0)
        space->advance = Clamp16(RoundUp(face->glyph->advance.x));
    glyphs.push_back(space);

    KerningPlan kerning(face, codes, indices, fileBytes.size());
    // Kerning pairs are kept, never drawn with: a face of a few bytes whose
    // characters all share one kerning glyph would make 128 for each of them,
    // so the pairs a font keeps grow with its file (a glyph past the budget
    // keeps none).
    int64_t pairsLeft = static_cast<int64_t>(fileBytes.size()) * 16 + (int64_t(1) << 18);
    std::vector<KernPair> pairs;
    // Each glyph is loaded once, however many characters share it.
    struct Loaded {
        FT_Glyph_Metrics metrics;
        FT_Pos advance;
    };
    std::unordered_map<FT_UInt, Loaded> loadedGlyphs;
    for (size_t k = 0; k < codes.size(); ++k) {
        auto [known, fresh] = loadedGlyphs.try_emplace(indices[k], Loaded{FT_Glyph_Metrics{}, 0});
        if (fresh && (++g_GlyphLoads, FT_Load_Glyph(face, indices[k], FT_LOAD_DEFAULT) == 0))
            known->second = {face->glyph->metrics, face->glyph->advance.x};
        const FT_Glyph_Metrics& metrics = known->second.metrics;
        const FT_Pos advance = known->second.advance;
        // Pairs with the characters before this one, in list order, at most 128.
        kerning.PairsOf(k, pairs);
        if (static_cast<int64_t>(pairs.size()) > pairsLeft)
            pairs.resize(static_cast<size_t>(std::max<int64_t>(pairsLeft, 0)));
        pairsLeft -= static_cast<int64_t>(pairs.size());
        FontGlyph* glyph = NewGlyph(static_cast<uint16_t>(codes[k]), pairs.size());
        glyph->x = glyph->y = -1;
        glyph->width = Clamp16(RoundUp(metrics.width));
        glyph->height = Clamp16(RoundUp(ascender + metrics.height - metrics.horiBearingY));
        glyph->advance = Clamp16(RoundUp(advance));
        glyph->offset = Clamp16(RoundUp(metrics.horiBearingX));
        if (!pairs.empty()) std::memcpy(glyph + 1, pairs.data(), pairs.size() * sizeof(KernPair));
        glyphs.push_back(glyph);
    }
    std::stable_sort(glyphs.begin(), glyphs.end(),
                     [](const FontGlyph* a, const FontGlyph* b) { return a->character < b->character; });
    lineHeight = RoundUp(face->size->metrics.height);

    const int32_t side = FontGlyphCache_Side(RoundUp(face->size->metrics.height),
                                             RoundUp(face->size->metrics.max_advance),
                                             FontGlyphCache_MostSide(fileBytes.size(), GPUTexture_GetMaxSize()));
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
