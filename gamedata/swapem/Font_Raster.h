// The game's fonts rasterised with FreeType from DejaVu Sans (fonts-dejavu-core).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gamedata/swapem/SwapemTables.h"
#include "gamedata/writer/GameData.h"

namespace swapem {

// The DejaVu Sans file (Book or Bold). The folder is SWAPEM_DEJAVU_DIR when the build gives one.
std::string DejaVuPath(bool bold);

// The characters a font of the glyph set holds, ascending. `texts` are the strings the font must be
// able to draw (both languages' texts) and only matter for GlyphSet::Texts: every character of them
// must be in the fixed set (basic Latin, Cyrillic, « » — №), else std::invalid_argument names it.
std::vector<uint32_t> GlyphCharacters(GlyphSet set, const std::vector<std::string>& texts);

// A FONT entry with its glyph image: glyph rectangles start at the line top and are one line high,
// white with the coverage as alpha. Throws std::runtime_error when FreeType cannot open the face.
gamedata::Font BuildFont(const FontRow& row, const std::vector<uint32_t>& characters);

// One line of text as coverage (for art): width, height (ascender to descender), baseline row.
struct LineMask {
    int32_t width = 0, height = 0, baseline = 0;
    std::vector<float> coverage;
};
LineMask RasteriseLine(const std::string& utf8, bool bold, int32_t pixelSize);

// Decodes UTF-8 into code points; invalid bytes become U+FFFD.
std::vector<uint32_t> DecodeUtf8(const std::string& text);

}  // namespace swapem
