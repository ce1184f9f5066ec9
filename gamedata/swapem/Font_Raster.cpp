/*
 * Rasterises DejaVu Sans through FreeType, either into a packed glyph atlas with metrics or into a
 * single line of float coverage. Both ways open a short-lived Face, render one bitmap per code
 * point and place it relative to the baseline, with the line height taken from the face's ascender
 * and descender. The character list decides the order of the glyphs in the atlas, so it has to be
 * ascending for lookups that search by character. UTF-8 decoding serves both the line drawing and
 * the check that texts use only characters the fonts hold.
 */
#include "gamedata/swapem/Font_Raster.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <stdexcept>

#ifndef SWAPEM_DEJAVU_DIR
#define SWAPEM_DEJAVU_DIR "/usr/share/fonts/truetype/dejavu"
#endif

namespace swapem {

std::string DejaVuPath(bool bold) {
    return std::string(SWAPEM_DEJAVU_DIR) + (bold ? "/DejaVuSans-Bold.ttf" : "/DejaVuSans.ttf");
}

// The lead byte tells how many continuation bytes follow, and each of them adds six bits. The
// bytes D0 90 give 0x10 << 6 | 0x10 = 0x410.
std::vector<uint32_t> DecodeUtf8(const std::string& s) {
    std::vector<uint32_t> out;
    size_t i = 0;
    while (i < s.size()) {
        uint8_t c = uint8_t(s[i]);
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // The mask drops the length marker of the lead byte: 0x1F, 0x0F or 0x07 for one, two or
        // three continuation bytes.
        uint32_t cp = extra <= 0 ? c : c & (0x3Fu >> extra);
        // A sequence cut off by the end of the string fails here, before the loop could read past
        // the end.
        bool ok = extra >= 0 && i + size_t(extra) < s.size();
        for (int k = 1; ok && k <= extra; ++k) {
            uint8_t next = uint8_t(s[i + size_t(k)]);
            if ((next & 0xC0) != 0x80) ok = false;
            cp = cp << 6 | (next & 0x3Fu);
        }
        // Only the lead byte is skipped, so the bytes after it get a fresh chance: E2 followed by
        // 'A' gives U+FFFD and then 'A'.
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += size_t(extra) + 1;
    }
    return out;
}

std::vector<uint32_t> GlyphCharacters(GlyphSet set, const std::vector<std::string>& texts) {
    std::vector<uint32_t> chars;
    if (set == GlyphSet::Digits) {
        chars.push_back(' ');
        for (uint32_t c = '0'; c <= '9'; ++c) chars.push_back(c);
        return chars;
    }
    for (uint32_t c = 0x20; c <= 0x7E; ++c) chars.push_back(c);
    if (set == GlyphSet::Ascii) return chars;
    chars.push_back(0xAB);  // «
    chars.push_back(0xBB);  // »
    chars.push_back(0x401);  // Ё
    for (uint32_t c = 0x410; c <= 0x44F; ++c) chars.push_back(c);
    chars.push_back(0x451);  // ё
    chars.push_back(0x2014);  // —
    chars.push_back(0x2116);  // №
    // Only the set with the full list gets this far. A newline is let through because it separates
    // lines and is not drawn, while malformed UTF-8 is refused, since its U+FFFD is not in the
    // list.
    std::set<uint32_t> have(chars.begin(), chars.end());
    for (const std::string& t : texts)
        for (uint32_t c : DecodeUtf8(t))
            if (c != '\n' && !have.count(c))
                throw std::invalid_argument("text \"" + t + "\" uses character U+" + std::to_string(c) +
                                            ", which no game font holds");
    return chars;
}

namespace {

// FreeType lets faces of one library be opened and closed on one thread at a time only, and the
// generator makes its fonts on threads side by side: each face has a library of its own.
struct Library {
    FT_Library lib = nullptr;
    Library() {
        if (FT_Init_FreeType(&lib)) throw std::runtime_error("FreeType cannot start");
    }
    ~Library() { FT_Done_FreeType(lib); }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
};

class Face {
public:
    Face(bool bold, int32_t pixelSize) {
        std::string path = DejaVuPath(bold);
        // When this throws, ~Face does not run, but the finished m_library member is still
        // destroyed, so the library is released.
        if (FT_New_Face(m_library.lib, path.c_str(), 0, &m_face))
            throw std::runtime_error("cannot open the font " + path + " (install fonts-dejavu-core)");
        FT_Set_Pixel_Sizes(m_face, 0, FT_UInt(pixelSize));
        // FreeType gives these metrics in 1/64 pixel, and adding 63 rounds up: 1190 / 64 = 18.6
        // becomes 19. The descender is negative below the baseline, hence the sign change.
        m_ascender = int32_t((m_face->size->metrics.ascender + 63) >> 6);
        m_descender = int32_t((-m_face->size->metrics.descender + 63) >> 6);
    }
    ~Face() { FT_Done_Face(m_face); }
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;

    int32_t Ascender() const { return m_ascender; }
    int32_t LineHeight() const { return m_ascender + m_descender; }

    struct Bitmap {
        int32_t width = 0, rows = 0, left = 0, top = 0, advance = 0;
        std::vector<uint8_t> pixels;
    };
    // The pixels are copied out because the next FT_Load_Glyph reuses the face's glyph slot. A
    // character the font lacks has index 0 and yields the font's missing-glyph shape; a failed
    // load or render yields an empty bitmap with no advance.
    Bitmap Render(uint32_t cp) {
        Bitmap b;
        FT_UInt index = FT_Get_Char_Index(m_face, cp);
        if (FT_Load_Glyph(m_face, index, FT_LOAD_DEFAULT) || FT_Render_Glyph(m_face->glyph, FT_RENDER_MODE_NORMAL))
            return b;
        const FT_GlyphSlot g = m_face->glyph;
        b.width = int32_t(g->bitmap.width);
        b.rows = int32_t(g->bitmap.rows);
        b.left = g->bitmap_left;
        b.top = g->bitmap_top;
        b.advance = int32_t((g->advance.x + 32) >> 6);
        b.pixels.resize(size_t(b.width) * b.rows);
        // FreeType's rows are pitch bytes apart, which can be more than the width; the copy has no
        // gaps.
        for (int32_t y = 0; y < b.rows; ++y)
            for (int32_t x = 0; x < b.width; ++x) b.pixels[size_t(y) * b.width + x] = g->bitmap.buffer[y * g->bitmap.pitch + x];
        return b;
    }

private:
    Library m_library;  // made before the face and done after it
    FT_Face m_face = nullptr;
    int32_t m_ascender = 0, m_descender = 0;
};

}  // namespace

// Works in two passes: the first renders every glyph and sums the cell area to choose the image
// width, the second copies the bitmaps into the cells laid out in between.
gamedata::Font BuildFont(const FontRow& row, const std::vector<uint32_t>& characters) {
    Face face(row.bold, row.size);
    const int32_t lineH = face.LineHeight(), asc = face.Ascender();
    std::vector<Face::Bitmap> bitmaps;
    int64_t area = 0;
    for (uint32_t c : characters) {
        bitmaps.push_back(face.Render(c));
        area += int64_t(std::max(1, bitmaps.back().width) + 2) * (lineH + 2);
    }
    // Rows of cells in an image about as wide as it is high (a power of two wide).
    int32_t imageW = 64;
    while (int64_t(imageW) * imageW < area * 5 / 4) imageW *= 2;
    gamedata::Font font;
    font.name = row.name;
    font.family = "DejaVu Sans";
    font.size = row.size;
    font.bold = row.bold;
    font.italic = false;
    font.firstChar = 32;
    font.charset = 1;
    font.antiAlias = 2;
    // This is the highest character only if the list is ascending, as GlyphCharacters returns it.
    font.lastChar = characters.empty() ? 32 : characters.back();
    int32_t penX = 1, penY = 1;
    std::vector<std::pair<int32_t, int32_t>> cells;
    for (const auto& b : bitmaps) {
        int32_t w = std::max(1, b.width);
        // One column stays free at the right edge: in a 128-wide image with penX 100, a 27-wide
        // glyph still fits and a 28-wide one starts a new row. The steps of w + 2 and lineH + 2
        // keep two clear pixels between cells, so neighbours do not bleed in when filtered.
        if (penX + w + 1 > imageW) penX = 1, penY += lineH + 2;
        cells.emplace_back(penX, penY);
        penX += w + 2;
    }
    gamedata::Image img;
    img.width = imageW;
    img.height = penY + lineH + 1;
    img.rgba.assign(size_t(img.width) * img.height * 4, 0);
    for (size_t i = 0; i < bitmaps.size(); ++i) {
        const auto& b = bitmaps[i];
        auto [cx, cy] = cells[i];
        for (int32_t y = 0; y < b.rows; ++y) {
            // top counts upwards from the baseline, so the bitmap starts asc - top rows below the
            // line top. Rows outside the line are dropped, as they would land in another cell.
            int32_t ty = asc - b.top + y;  // row inside the line
            if (ty < 0 || ty >= lineH) continue;
            for (int32_t x = 0; x < b.width; ++x) {
                uint8_t* p = &img.rgba[(size_t(cy + ty) * img.width + cx + x) * 4];
                p[0] = p[1] = p[2] = 255;
                p[3] = b.pixels[size_t(y) * b.width + x];
            }
        }
        gamedata::Glyph g;
        // The characters have to fit in 16 bits; the highest one GlyphCharacters returns is
        // 0x2116.
        g.character = uint16_t(characters[i]);
        g.x = int16_t(cx);
        g.y = int16_t(cy);
        g.width = int16_t(std::max(1, b.width));
        g.height = int16_t(lineH);
        g.advance = int16_t(b.advance);
        g.offset = int16_t(b.width > 0 ? b.left : 0);
        font.glyphs.push_back(g);
    }
    font.image = std::move(img);
    return font;
}

// Pens move by the rounded advances alone, without kerning. An empty text gives a mask of width 0
// that still has the line's height and baseline.
LineMask RasteriseLine(const std::string& utf8, bool bold, int32_t pixelSize) {
    Face face(bold, pixelSize);
    std::vector<uint32_t> cps = DecodeUtf8(utf8);
    std::vector<Face::Bitmap> bitmaps;
    int32_t pen = 0, minX = 0, maxX = 0;
    std::vector<int32_t> pens;
    for (uint32_t c : cps) {
        bitmaps.push_back(face.Render(c));
        pens.push_back(pen);
        // A glyph may reach left of its pen. If the first has left -1, width 10 and advance 9,
        // minX is -1 and maxX 9, so the mask is 10 wide and the ink starts in column 0.
        minX = std::min(minX, pen + bitmaps.back().left);
        maxX = std::max(maxX, pen + bitmaps.back().left + bitmaps.back().width);
        pen += bitmaps.back().advance;
    }
    // Counts the last advance too, so trailing spaces keep their width.
    maxX = std::max(maxX, pen);
    LineMask m;
    m.width = maxX - minX;
    m.height = face.LineHeight();
    m.baseline = face.Ascender();
    m.coverage.assign(size_t(m.width) * m.height, 0.0f);
    for (size_t i = 0; i < bitmaps.size(); ++i) {
        const auto& b = bitmaps[i];
        for (int32_t y = 0; y < b.rows; ++y)
            for (int32_t x = 0; x < b.width; ++x) {
                int32_t tx = pens[i] + b.left + x - minX, ty = m.baseline - b.top + y;
                if (tx < 0 || ty < 0 || tx >= m.width || ty >= m.height) continue;
                float& o = m.coverage[size_t(ty) * m.width + tx];
                // Neighbouring glyphs can overlap, so their coverage is added and capped: 200 and
                // 100 of 255 give 1, not 1.18.
                o = std::min(1.0f, o + b.pixels[size_t(y) * b.width + x] / 255.0f);
            }
    }
    return m;
}

}  // namespace swapem
