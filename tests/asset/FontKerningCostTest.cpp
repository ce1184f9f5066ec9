// The kerning pairs of a font file made in the test: a TrueType face whose
// character map files thousands of characters under a few glyphs (one range
// a glyph) and whose 'kern' table lists a few pairs of those glyphs, in one
// subtable or in several, ordered or not. Every character's stored pairs are
// those that asking FreeType about every earlier character gives, and
// loading never asks FreeType about a pair the face's table lists, however
// many characters share them. A range of every character there is keeps the
// characters the glyph table can tell apart, each glyph loaded once, and
// pairs that grow with the file; the walk of a character map ends past the
// last Unicode character and once every slot the font keeps is filled.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "FontGfx.h"
#include "support/FontFaces.h"
#include "data/File_Area.h"

namespace {

using font_faces::CharRange;
using font_faces::KernPair;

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
// (the pairs present), as is one that keeps its word, and one of several
// unordered subtables that list a pair twice, add to one another and replace
// one another's amounts: each gives FreeType's pairs without asking it once,
// where asking about every earlier character of 1,500 asks a hundred
// thousand times.
TEST_F(FontKerningCost, ManyCharactersOfAFewGlyphsTakeFreeTypesPairsWithoutAsking) {
    // Glyphs 1 and 3 alternate at first, so a character's earlier kerning characters come from both.
    const std::vector<CharRange> ranges = {{0x100, 100, 1}, {0x200, 100, 3}, {0x300, 600, 1}, {0x1000, 500, 2},
                                           {0x2000, 200, 3}};
    const std::vector<KernPair> pairs = {{1, 1, -150}, {1, 2, 90}, {2, 3, 0}, {3, 1, -60}, {5, 1, -70}};
    struct Case {
        const char* what;
        std::vector<uint8_t> kern;
        size_t withPairs;  // characters that keep pairs
        size_t full;       // characters that keep 128
    };
    const Case cases[] = {
        // Glyph 1 after glyphs 1 and 3, glyph 2 after glyph 1; glyph 3 after glyph 2 kerns 0.
        {"one subtable", font_faces::KernTable({{pairs}}), 1199, 1100},
        {"two claimed, one there", font_faces::KernTable({{pairs}}, 2), 1199, 1100},
        // (1,1) is -150 (its second entry unread), replaced by -30; (1,2) is 90 - 90 = 0 (the
        // vertical subtable's 1000 unread); (3,1) is -120; (2,3) is 70.
        {"unordered subtables that add and replace",
         font_faces::KernTable({{{{3, 1, -60}, {1, 1, -150}, {1, 1, 400}, {1, 2, 90}}},
                                {{{1, 1, -30}}, 0x0009},
                                {{{1, 2, 1000}}, 0x0000},
                                {{{2, 3, 70}, {1, 2, -90}, {3, 1, -60}}}}),
         1199 - 500 + 200, 1100 - 500 + 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> bytes = font_faces::Face(4, ranges, c.kern);
        Write(bytes);
        const int64_t before = Font_KerningQueries();
        const int32_t index = Font_Add("face.ttf", 24, false, false, 32, 127);
        EXPECT_EQ(Font_KerningQueries() - before, 0);
        CFontKS* font = Font_Data(index);
        ASSERT_NE(font, nullptr);
        ASSERT_EQ(font->glyphs.size(), 1501u) << DebugLog();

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
        EXPECT_EQ(withPairs, c.withPairs);
        EXPECT_EQ(full, c.full);
        Font_Delete(index);
    }
}

// A range of a few bytes naming every character there is, each kerning with
// every earlier one: the characters past U+FFFF whose low 16 bits an earlier
// one took are left out (they are filed under those bits and could never be
// told apart), the glyph they share is loaded once, and the pairs a font
// keeps grow with its file.
TEST_F(FontKerningCost, ARangeOfEveryCharacterMakesAGlyphForEachFiledCharacterAndBoundedPairs) {
    const std::vector<uint8_t> bytes =
        font_faces::Face(2, {{0x20, 0x10FFFF - 0x20 + 1, 1}}, font_faces::KernTable({{{{1, 1, -150}}}}));
    ASSERT_LT(bytes.size(), 400u);
    Write(bytes);
    const int64_t before = Font_KerningQueries(), loadsBefore = Font_GlyphLoads();
    const int32_t index = Font_Add("face.ttf", 24, false, false, 32, 127);
    EXPECT_EQ(Font_KerningQueries() - before, 0);  // the face's own table answers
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

// A character map's range of 12 bytes may run to code 2^32 - 1. The walk
// takes characters until every 16-bit slot is filled, and none past
// U+10FFFF: a face costs at most one step a character there is.
TEST_F(FontKerningCost, TheCharacterMapWalkEndsPastTheLastCharacterAndOnceEverySlotIsFilled) {
    struct Case {
        const char* what;
        std::vector<CharRange> ranges;
        size_t glyphs;  // with the extra space
        int64_t steps;
        uint16_t present;  // a character the font holds (0: none)
    };
    const Case cases[] = {
        {"from U+10000 to the last code", {{0x10000, 0xFFFF0000u, 1}}, 65537, 65536, 0x1234},
        {"a character, then U+10FFF0 to the last code", {{'A', 1, 1}, {0x10FFF0, 0xFFEF0010u, 1}}, 18, 17, 0xFFF5},
        {"only past U+10FFFF", {{0x110000, 16, 1}}, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> bytes = font_faces::Face(2, c.ranges, {});
        Write(bytes);
        const int64_t before = Font_CharacterMapSteps();
        const int32_t index = Font_Add("face.ttf", 12, false, false, 32, 127);
        EXPECT_EQ(Font_CharacterMapSteps() - before, c.steps);
        CFontKS* font = Font_Data(index);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->glyphs.size(), c.glyphs) << DebugLog();
        if (c.present != 0) {
            const FontGlyph* glyph = font->GetGlyph(c.present);
            ASSERT_NE(glyph, nullptr);
            EXPECT_EQ(glyph->character, c.present);
        }
        Font_Delete(index);
    }
}

// A face's header names its widest advance, which sizes the glyph cache's cells: a face of a few hundred
// bytes naming 33 ems made a cache of the device's largest side (256 MiB of texels at 8192, 1 GiB at
// 16384). The cache is held to what the file can fill; an honest face keeps the side it always had.
TEST_F(FontKerningCost, AWidestAdvanceTheFaceOnlyClaimsHoldsTheCacheToItsFile) {
    std::vector<uint8_t> bytes = font_faces::Face(2, {{'A', 26, 1}}, {});
    const uint32_t tables = uint32_t(bytes[4]) << 8 | bytes[5];
    for (uint32_t t = 0; t < tables; ++t) {
        const uint8_t* entry = &bytes[12 + 16 * t];
        if (std::memcmp(entry, "hhea", 4) != 0) continue;
        const uint32_t offset = uint32_t(entry[8]) << 24 | uint32_t(entry[9]) << 16 | uint32_t(entry[10]) << 8 | entry[11];
        bytes[offset + 10] = 0x7F, bytes[offset + 11] = 0xFF;  // advanceWidthMax: 32,767 units of a 1,000-unit em
    }
    struct Case {
        int32_t size;
        int32_t mostSide;
    };
    for (const Case c : {Case{24, 2048}, Case{200, 2048}}) {
        Write(bytes);
        const int32_t index = Font_Add("face.ttf", c.size, false, false, 32, 127);
        CFontKS* font = Font_Data(index);
        ASSERT_NE(font, nullptr) << DebugLog();
        EXPECT_LE(font->imageWidth, c.mostSide) << "size " << c.size;
        EXPECT_LE(font->imageHeight, c.mostSide) << "size " << c.size;
        EXPECT_NE(font->GetGlyph(U'B'), nullptr);  // the face's glyphs are still there, cached or not
        Font_Delete(index);
    }
    // The same face with its honest header: the side it always had.
    Write(font_faces::Face(2, {{'A', 26, 1}}, {}));
    const int32_t index = Font_Add("face.ttf", 24, false, false, 32, 127);
    ASSERT_NE(Font_Data(index), nullptr);
    EXPECT_EQ(Font_Data(index)->imageWidth, 512);
    Font_Delete(index);
}
