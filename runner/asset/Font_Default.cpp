// The built-in font that text is drawn with while no font is chosen: the
// characters 32 to 136 in a 256 x 128 coverage image with a glyph table of
// {x, y, width, height} per character. The image is rasterised once from the
// system's DejaVu Sans (fonts-dejavu-core); without it the default font has
// empty glyphs of the right advance and draws nothing.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <vector>

#include "asset/Font_Main.h"
#include "core/MemoryManager.h"
#include "data/File_Area.h"
#include "gfx/TexturePage.h"

namespace {

constexpr int32_t kFirst = 32, kLast = 136;
constexpr int32_t kImageWidth = 256, kImageHeight = 128;
constexpr int32_t kPixelSize = 12;
constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

CFontKS* g_DefaultFont = nullptr;

// Packs the glyphs in rows; fills the table and the coverage image.
void Rasterise(std::vector<uint8_t>& table, std::vector<uint8_t>& image) {
    const int32_t count = kLast - kFirst + 1;
    table.assign(static_cast<size_t>(count) * 4, 0);
    image.assign(static_cast<size_t>(kImageWidth) * kImageHeight, 0);
    int32_t size = 0;
    uint8_t* bytes = LoadSave_ReadFile(kFontFile, &size);
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    const bool ready = bytes != nullptr && FT_Init_FreeType(&library) == 0 &&
                       FT_New_Memory_Face(library, bytes, size, 0, &face) == 0 &&
                       FT_Set_Pixel_Sizes(face, 0, kPixelSize) == 0;
    const int32_t ascender = ready ? static_cast<int32_t>((face->size->metrics.ascender + 63) >> 6) : kPixelSize;
    const int32_t lineHeight = ready ? static_cast<int32_t>((face->size->metrics.height + 63) >> 6) : kPixelSize + 3;
    int32_t x = 0, y = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t code = kFirst + i;
        int32_t advance = kPixelSize / 2;
        const bool rendered = ready && FT_Load_Char(face, static_cast<FT_ULong>(code), FT_LOAD_RENDER) == 0;
        if (rendered) advance = std::max(1, static_cast<int32_t>((face->glyph->advance.x + 32) >> 6));
        if (x + advance > kImageWidth) {
            x = 0;
            y += lineHeight + 1;
        }
        if (y + lineHeight > kImageHeight) break;  // no room left: the glyph stays empty
        uint8_t* cell = &table[static_cast<size_t>(i) * 4];
        cell[0] = static_cast<uint8_t>(x);
        cell[1] = static_cast<uint8_t>(y);
        cell[2] = static_cast<uint8_t>(advance);
        cell[3] = static_cast<uint8_t>(lineHeight);
        if (rendered && face->glyph->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
            const FT_Bitmap& b = face->glyph->bitmap;
            for (int32_t r = 0; r < static_cast<int32_t>(b.rows); ++r) {
                const int32_t row = y + ascender - face->glyph->bitmap_top + r;
                if (row < y || row >= y + lineHeight) continue;
                for (int32_t c = 0; c < static_cast<int32_t>(b.width); ++c) {
                    const int32_t column = x + face->glyph->bitmap_left + c;
                    if (column < x || column >= x + advance) continue;
                    image[static_cast<size_t>(row) * kImageWidth + column] = b.buffer[r * b.pitch + c];
                }
            }
        }
        x += advance + 1;  // a clear column between glyphs: the half-texel border never reads a neighbour
    }
    if (face != nullptr) FT_Done_Face(face);
    if (library != nullptr) FT_Done_FreeType(library);
    if (bytes != nullptr) MemoryManager::Free(bytes);
}

}  // namespace

CFontKS* Font_CreateDefault() {
    if (g_DefaultFont != nullptr) return g_DefaultFont;
    std::vector<uint8_t> table, image;
    Rasterise(table, image);
    const int32_t page = TexturePage_CreateFromAlpha(kImageWidth, kImageHeight, image.data());
    g_DefaultFont = new CFontKS();
    g_DefaultFont->CreateFromGlyphTable(table.data(), kFirst, kLast, page);
    g_DefaultFont->ownTexture = page;
    return g_DefaultFont;
}

void Font_FreeDefault() {
    delete g_DefaultFont;  // frees its own texture page
    g_DefaultFont = nullptr;
}
