// The kerning pairs of a font file made in the test: a TrueType face whose
// character map files thousands of characters under a few glyphs (one range
// a glyph) and whose 'kern' table lists a few pairs of those glyphs. Every
// character's stored pairs are those that asking FreeType about every
// earlier character gives, and loading asks FreeType about each listed pair
// of glyphs at most once, however many characters share them. A range of
// every character there is keeps the characters the glyph table can tell
// apart, each glyph loaded once, and pairs that grow with the file.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "FontGfx.h"
#include "data/File_Area.h"

namespace {

void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v >> 16);
    Put16(out, v & 0xFFFF);
}

struct KernPairSpec {
    uint16_t left, right;
    int16_t value;
};
struct CharRange {
    uint32_t first, count;
    uint16_t glyph;
};

// A TrueType face of empty glyphs: a format-13 character map of the ranges
// and a 'kern' table of one subtable of the pairs whose header claims
// `claimedSubtables` subtables.
std::vector<uint8_t> MakeFace(uint16_t glyphCount, const std::vector<CharRange>& ranges,
                              const std::vector<KernPairSpec>& pairs, uint16_t claimedSubtables) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> tables;
    std::vector<uint8_t> t;
    // cmap: one UCS-4 subtable of format 13 (each range maps to one glyph).
    Put16(t, 0), Put16(t, 1), Put16(t, 3), Put16(t, 10), Put32(t, 12);
    Put16(t, 13), Put16(t, 0), Put32(t, uint32_t(16 + 12 * ranges.size())), Put32(t, 0), Put32(t, uint32_t(ranges.size()));
    for (const CharRange& r : ranges) Put32(t, r.first), Put32(t, r.first + r.count - 1), Put32(t, r.glyph);
    tables.emplace_back("cmap", t);
    tables.emplace_back("glyf", std::vector<uint8_t>(4, 0));
    t.clear();  // head
    Put32(t, 0x00010000), Put32(t, 0x00010000), Put32(t, 0), Put32(t, 0x5F0F3CF5), Put16(t, 0), Put16(t, 1000);
    t.resize(36, 0);
    Put16(t, 0), Put16(t, uint16_t(-200)), Put16(t, 500), Put16(t, 800);  // the box
    Put16(t, 0), Put16(t, 8), Put16(t, 2), Put16(t, 0), Put16(t, 0);     // style, smallest size, direction, short loca
    tables.emplace_back("head", t);
    t.clear();  // hhea
    Put32(t, 0x00010000), Put16(t, 800), Put16(t, uint16_t(-200)), Put16(t, 0), Put16(t, 500);
    t.resize(34, 0);
    Put16(t, glyphCount);
    tables.emplace_back("hhea", t);
    t.clear();  // hmtx: every glyph 500 units wide
    for (uint16_t g = 0; g < glyphCount; ++g) Put16(t, 500), Put16(t, 0);
    tables.emplace_back("hmtx", t);
    t.clear();  // kern
    Put16(t, 0), Put16(t, claimedSubtables);
    Put16(t, 0), Put16(t, uint16_t(14 + 6 * pairs.size())), Put16(t, 0x0001), Put16(t, uint16_t(pairs.size()));
    Put16(t, 0), Put16(t, 0), Put16(t, 0);
    for (const KernPairSpec& p : pairs) Put16(t, p.left), Put16(t, p.right), Put16(t, uint16_t(p.value));
    tables.emplace_back("kern", t);
    tables.emplace_back("loca", std::vector<uint8_t>(2 * (glyphCount + 1), 0));
    t.clear();  // maxp
    Put32(t, 0x00010000), Put16(t, glyphCount);
    t.resize(32, 0);
    t[15] = 2;  // zones
    tables.emplace_back("maxp", t);

    std::vector<uint8_t> font;
    Put32(font, 0x00010000), Put16(font, uint16_t(tables.size())), Put16(font, 128), Put16(font, 3), Put16(font, 0);
    uint32_t offset = uint32_t(12 + 16 * tables.size());
    for (auto& [tag, body] : tables) {
        for (char c : tag) font.push_back(uint8_t(c));
        Put32(font, 0), Put32(font, offset), Put32(font, uint32_t(body.size()));
        offset += uint32_t((body.size() + 3) & ~size_t(3));
    }
    for (auto& [tag, body] : tables) {
        font.insert(font.end(), body.begin(), body.end());
        font.resize((font.size() + 3) & ~size_t(3), 0);
    }
    return font;
}

using Pairs = std::vector<std::pair<uint16_t, int16_t>>;

// Every character's pairs by asking FreeType about every earlier character, 128 at most.
std::map<uint32_t, Pairs> EveryEarlierCharacter(const std::vector<uint8_t>& bytes, int size) {
    std::map<uint32_t, Pairs> out;
    FT_Library library;
    if (FT_Init_FreeType(&library) != 0) return out;
    FT_Face face;
    if (FT_New_Memory_Face(library, bytes.data(), FT_Long(bytes.size()), 0, &face) == 0 &&
        FT_Set_Char_Size(face, 0, size * 64, 0, 0) == 0 && FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0) {
        std::vector<std::pair<FT_ULong, FT_UInt>> list;
        FT_UInt index = 0;
        for (FT_ULong code = FT_Get_First_Char(face, &index); index != 0; code = FT_Get_Next_Char(face, code, &index))
            list.emplace_back(code, index);
        for (size_t k = 0; k < list.size(); ++k) {
            Pairs& pairs = out[uint32_t(list[k].first)];
            for (size_t a = 0; a < k && pairs.size() < 128; ++a) {
                FT_Vector delta;
                if (FT_Get_Kerning(face, list[a].second, list[k].second, FT_KERNING_DEFAULT, &delta) == 0 &&
                    delta.x != 0)
                    pairs.emplace_back(uint16_t(list[a].first), int16_t((delta.x + 63) >> 6));
            }
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return out;
}

class FontKerningCost : public FontGfxTest {
protected:
    std::string folder;
    void SetUp() override {
        FontGfxTest::SetUp();
        char pattern[] = "/tmp/fontkernXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = std::string(pattern) + "/";
        FileArea_SetProgramFolder(folder.c_str());
    }
    void TearDown() override {
        FileArea_SetProgramFolder(nullptr);
        std::remove((folder + "face.ttf").c_str());
        rmdir(folder.c_str());
        FontGfxTest::TearDown();
    }
    void Write(const std::vector<uint8_t>& bytes) {
        FILE* file = std::fopen((folder + "face.ttf").c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
};

}  // namespace

// A table claiming more subtables than it holds is read as FreeType reads it
// (the pairs present), as is one that keeps its word: both cost one question
// a listed pair, where asking about every earlier character of 1,500 asks a
// hundred thousand times.
TEST_F(FontKerningCost, ManyCharactersOfAFewGlyphsCostOneQuestionAListedPair) {
    // Glyphs 1 and 3 alternate at first, so a character's earlier kerning characters come from both.
    const std::vector<CharRange> ranges = {{0x100, 100, 1}, {0x200, 100, 3}, {0x300, 600, 1}, {0x1000, 500, 2},
                                           {0x2000, 200, 3}};
    const std::vector<KernPairSpec> pairs = {{1, 1, -150}, {1, 2, 90}, {2, 3, 0}, {3, 1, -60}, {5, 1, -70}};
    for (uint16_t claimed : {1, 2}) {
        SCOPED_TRACE(claimed);
        const std::vector<uint8_t> bytes = MakeFace(4, ranges, pairs, claimed);
        Write(bytes);
        const int64_t before = Font_KerningQueries();
        const int32_t index = Font_Add("face.ttf", 24, false, false, 32, 127);
        const int64_t asked = Font_KerningQueries() - before;
        CFontKS* font = Font_Data(index);
        ASSERT_NE(font, nullptr);
        ASSERT_EQ(font->glyphs.size(), 1501u) << DebugLog();
        EXPECT_LE(asked, int64_t(pairs.size()));

        const std::map<uint32_t, Pairs> expected = EveryEarlierCharacter(bytes, 24);
        ASSERT_EQ(expected.size(), 1500u);
        size_t withPairs = 0, full = 0;
        for (const FontGlyph* glyph : font->glyphs) {
            if (glyph->x != -1) continue;  // the extra space
            Pairs stored(glyph->kerningCount);
            for (size_t i = 0; i < stored.size(); ++i) {
                int16_t pair[2];
                std::memcpy(pair, reinterpret_cast<const uint8_t*>(glyph + 1) + 4 * i, 4);
                stored[i] = {uint16_t(pair[0]), pair[1]};
            }
            const auto want = expected.find(glyph->character);
            ASSERT_NE(want, expected.end()) << glyph->character;
            EXPECT_EQ(stored, want->second) << glyph->character;
            withPairs += !stored.empty();
            full += stored.size() == 128;
        }
        // Glyph 1 after glyphs 1 and 3, glyph 2 after glyph 1; glyph 3 after glyph 2 kerns 0.
        EXPECT_EQ(withPairs, 1199u);
        EXPECT_GT(full, 1000u);
        Font_Delete(index);
    }
}

// A range of a few bytes naming every character there is, each kerning with
// every earlier one: the characters past U+FFFF whose low 16 bits an earlier
// one took are left out (they are filed under those bits and could never be
// told apart), the glyph they share is loaded once, and the pairs a font
// keeps grow with its file.
TEST_F(FontKerningCost, ARangeOfEveryCharacterMakesAGlyphForEachFiledCharacterAndBoundedPairs) {
    const std::vector<uint8_t> bytes = MakeFace(2, {{0x20, 0x10FFFF - 0x20 + 1, 1}}, {{1, 1, -150}}, 1);
    ASSERT_LT(bytes.size(), 400u);
    Write(bytes);
    const int64_t before = Font_KerningQueries(), loadsBefore = Font_GlyphLoads();
    const int32_t index = Font_Add("face.ttf", 24, false, false, 32, 127);
    EXPECT_EQ(Font_KerningQueries() - before, 1);
    EXPECT_EQ(Font_GlyphLoads() - loadsBefore, 1);  // the glyph every character shares, once
    CFontKS* font = Font_Data(index);
    ASSERT_NE(font, nullptr);
    // 65,536 filed characters and the extra space.
    ASSERT_EQ(font->glyphs.size(), 65537u) << DebugLog();
    size_t pairs = 0;
    std::vector<bool> filed(65536, false);
    for (const FontGlyph* glyph : font->glyphs) {
        if (glyph->x == -1) {  // all but the extra space
            EXPECT_FALSE(filed[glyph->character]) << glyph->character;
            filed[glyph->character] = true;
        }
        pairs += glyph->kerningCount;
    }
    EXPECT_GT(pairs, 128u * 1000);
    EXPECT_LE(pairs, 16 * bytes.size() + (size_t(1) << 18));
    // The characters of the first plane are those found: U+0041 itself, not U+10041.
    const FontGlyph* a = font->GetGlyph('A');
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->character, 'A');
    EXPECT_EQ(a->kerningCount, 'A' - 0x20);  // every earlier character
}
