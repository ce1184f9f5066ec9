// Font files as font_add reads them: the first byte picks the size, the rest
// is the file, written to a folder of the target's own and added from there
// (FreeType reads the face, its character map is walked, its kerning read into
// our table, its glyphs' metrics loaded), then a few of its characters are
// rendered into the glyph cache. The font keeps one glyph a 16-bit character,
// in order, and pairs only with characters it holds; our kerning table answers
// the pairs it lists as FreeType does.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include "FuzzTargets.h"
#include "asset/Font_Class.h"
#include "asset/Font_KernTable.h"
#include "asset/Font_Main.h"
#include "data/File_Area.h"

namespace {

constexpr size_t kMostPairsCompared = 256;

// The folder the input is added from: one a process, removed as the process ends.
struct FuzzFontFolder {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("swapem_fuzz_font_" + std::to_string(::getpid()));
    FuzzFontFolder() { std::filesystem::create_directories(path); }
    ~FuzzFontFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

const std::filesystem::path& FontFuzzFolder() {
    static const FuzzFontFolder folder;
    return folder.path;
}

bool FuzzFont_Holds(const CFontKS& font, uint16_t character) {
    const auto at = std::lower_bound(font.glyphs.begin(), font.glyphs.end(), character,
                                     [](const FontGlyph* glyph, uint16_t c) { return glyph->character < c; });
    return at != font.glyphs.end() && (*at)->character == character;
}

void FuzzFont_CheckGlyphs(CFontKS& font, size_t fileSize) {
    FuzzCheck(font.glyphs.size() <= 65537, "more glyphs than 16-bit characters and the extra space");
    size_t pairs = 0;
    for (size_t i = 0; i < font.glyphs.size(); ++i) {
        const FontGlyph* glyph = font.glyphs[i];
        if (i > 0) FuzzCheck(font.glyphs[i - 1]->character <= glyph->character, "glyphs out of character order");
        FuzzCheck(glyph->kerningCount <= 128, "a glyph keeping more than 128 pairs");
        pairs += glyph->kerningCount;
    }
    FuzzCheck(pairs <= 16 * fileSize + (size_t(1) << 18), "more pairs kept than the file pays for");
    // Each pair names a character of the font; a few glyphs are rendered into the cache.
    for (size_t i = 0; i < font.glyphs.size() && i < 16; ++i) {
        const FontGlyph* glyph = font.glyphs[i * (font.glyphs.size() / 16 + 1) % font.glyphs.size()];
        const uint16_t* pair = reinterpret_cast<const uint16_t*>(glyph + 1);
        for (uint16_t k = 0; k < glyph->kerningCount; ++k)
            FuzzCheck(FuzzFont_Holds(font, pair[2 * k]), "a pair with a character the font lacks");
        font.GetGlyph(glyph->character);
    }
}

// Our table against FreeType for the first pairs it lists and their mirrors.
void FuzzFont_CheckKerning(const uint8_t* file, size_t size) {
    static FT_Library library = nullptr;
    if (library == nullptr && FT_Init_FreeType(&library) != 0) return;
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library, file, FT_Long(size), 0, &face) != 0) return;
    FT_ULong length = 0;
    FontKernTable table;
    std::vector<uint8_t> bytes;
    bool read = false;
    if (FT_IS_SFNT(face) && FT_Load_Sfnt_Table(face, TTAG_kern, 0, nullptr, &length) == 0) {
        bytes.resize(length);
        read = FT_Load_Sfnt_Table(face, TTAG_kern, 0, bytes.data(), &length) == 0 &&
               FontKern_Read(bytes.data(), bytes.size(), table);
    }
    // FreeType kerns a TrueType face from this table alone, when some subtable is usable.
    if (FT_IS_SFNT(face))
        FuzzCheck(read == (FT_HAS_KERNING(face) != 0), "a table we read otherwise than FreeType");
    size_t compared = 0;
    for (const auto& [key, entry] : table.pairs) {
        if (compared++ == kMostPairsCompared) break;
        for (const auto& [left, right] : {std::pair{key >> 16, key & 0xFFFF}, std::pair{key & 0xFFFF, key >> 16}}) {
            FT_Vector delta{};
            if (FT_Get_Kerning(face, left, right, FT_KERNING_UNSCALED, &delta) == 0)
                FuzzCheck(FontKern_Find(table, left, right) == delta.x, "kerning other than FreeType's");
        }
    }
    FT_Done_Face(face);
}

}  // namespace

int Fuzz_Font(const uint8_t* data, size_t size) {
    if (size < 1 || size > (size_t(1) << 26)) return 0;
    const int32_t pointSize = 1 + data[0] % 64;
    const uint8_t* file = data + 1;
    const size_t fileSize = size - 1;
    const std::filesystem::path& folder = FontFuzzFolder();
    {
        std::ofstream out(folder / "face.ttf", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file), std::streamsize(fileSize));
    }
    const std::string previous = GetProgramFolder();
    FileArea_SetProgramFolder((folder.string() + "/").c_str());
    Font_StartFreeType();
    const int32_t index = Font_Add("face.ttf", pointSize, false, false, 32, 127);
    FileArea_SetProgramFolder(previous.c_str());
    CFontKS* font = Font_Data(index);
    FuzzCheck(font != nullptr, "font_add made no font");
    if (font != nullptr) FuzzFont_CheckGlyphs(*font, fileSize);
    Font_Delete(index);
    FuzzFont_CheckKerning(file, fileSize);
    return 0;
}
