// Fonts from a TrueType file of the system (DejaVu Sans, fonts-dejavu-core)
// on a real device: metrics at load time, glyphs rendered into the cache on
// first use, the cache's size rule, its order of cells and eviction within a
// frame.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "FontGfx.h"
#include "data/File_Area.h"
#include "draw/Draw_State.h"

namespace {

constexpr const char* kFontFolder = "/usr/share/fonts/truetype/dejavu/";

class FontFile : public FontGfxTest {
protected:
    void SetUp() override {
        FontGfxTest::SetUp();
        FileArea_SetProgramFolder(kFontFolder);
    }
    void TearDown() override {
        FileArea_SetProgramFolder(nullptr);
        FontGfxTest::TearDown();
    }
    std::vector<uint8_t> Region(int x, int y, int w, int h) {
        GraphicsFlush();
        std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
        EXPECT_EQ(Device()->ReadPixels(x, y, w, h, pixels.data()), gpu::OK);
        return pixels;
    }
    static int Lit(const std::vector<uint8_t>& bgra) {
        int lit = 0;
        for (size_t i = 0; i < bgra.size(); i += 4) lit += bgra[i + 1] > 128;
        return lit;
    }
};

}  // namespace

TEST(FontGlyphCacheSize, SideHoldsAboutTwentyPaddedCells) {
    struct Case {
        int32_t height, advance, maxSide, side;
    };
    const Case cases[] = {
        {32, 32, 8192, 512},     // 36 x 36: 202 cells in 512
        {146, 146, 8192, 1024},  // 150 x 150: 11 in 512, 46 in 1024
        {5000, 5000, 4096, 4096},
        {0, 0, 8192, 512},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FontGlyphCache_Side(c.height, c.advance, c.maxSide), c.side) << c.height << "x" << c.advance;
}

TEST(FontGlyphCacheSize, TheMostSideGrowsWithTheFile) {
    struct Case {
        size_t fileBytes;
        int32_t maxSide, most;
    };
    const Case cases[] = {
        {931, 16384, 2048},           // a face of a few hundred bytes: 2048 x 2048
        {700 * 1024, 16384, 4096},    // 4M + 44.8M texels: 4096, not 8192
        {0, 16384, 2048},
        {700 * 1024, 1024, 1024},     // never past the device's side
        {size_t(1) << 40, 16384, 16384},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FontGlyphCache_MostSide(c.fileBytes, c.maxSide), c.most) << c.fileBytes << " bytes";
}

TEST_F(FontFile, GlyphsAreRenderedIntoTheCacheOnFirstUse) {
#if defined(SWAPEM_SANITIZED)
    // Under ctest this process's test passes and then LeakSanitizer's own tracer crashes at exit while
    // it reads the main thread's thread-local storage ("Tracer caught signal 11"); run by hand it passes
    // with its leak check. The plain build runs it.
    GTEST_SKIP() << "LeakSanitizer's tracer crashes at this process's exit";
#endif
    const int32_t index = Font_Add("DejaVuSans.ttf", 12, false, false, 32, 127);
    ASSERT_EQ(index, 0);
    CFontKS* font = Font_Data(0);
    ASSERT_NE(font, nullptr) << DebugLog();
    EXPECT_STREQ(font->GetFontName(), "DejaVuSans.ttf");
    EXPECT_EQ(font->antiAlias, 3);
    ASSERT_GT(font->glyphs.size(), 1000u) << DebugLog();  // every character of the face, plus the extra space
    for (size_t i = 1; i < font->glyphs.size(); ++i)
        ASSERT_LE(font->glyphs[i - 1]->character, font->glyphs[i]->character);
    EXPECT_EQ(font->cache.textureWidth, 512);
    EXPECT_EQ(font->cache.textureHeight, 512);
    EXPECT_GE(font->cache.slotCount, 20);
    EXPECT_EQ(font->ownTexture, font->cache.page);
    EXPECT_GT(font->TextHeight(), 12);

    // Nothing is cached until looked up; the first glyph takes the last cell made.
    FontGlyph* a = nullptr;
    for (FontGlyph* g : font->glyphs)
        if (g->character == 'A') a = g;
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->x, -1);
    EXPECT_EQ(a->y, -1);
    ASSERT_EQ(font->GetGlyph('A'), a);
    const FontCacheSlot* last = font->cache.head;
    EXPECT_EQ(last->glyph, a);
    EXPECT_EQ(a->x, last->x);
    EXPECT_EQ(a->y, last->y);
    int32_t lowest = 0;
    for (const FontCacheSlot* s = font->cache.head; s != nullptr; s = s->next) lowest = std::max(lowest, s->y);
    EXPECT_EQ(a->y, lowest);  // the farthest row
    // Measuring renders too; the second glyph takes the cell before.
    EXPECT_GT(font->GetGlyphAdvance('B'), 0);
    FontGlyph* b = font->GetGlyph('B');
    EXPECT_TRUE((b->y == a->y && b->x == a->x - (font->cache.cellWidth + 2)) || b->y < a->y);
    // The cell's coverage is in the kept texels.
    int covered = 0;
    for (int y = 0; y < a->height; ++y)
        for (int x = 0; x < a->width; ++x)
            covered += (font->cache.Texels()[static_cast<size_t>(a->y + y) * 512 + a->x + x] >> 24) > 128;
    EXPECT_GT(covered, 10);

    // Drawn, the glyph's pixels appear on the back buffer.
    Display_Clear(0, 1.0f, 0, kClearColour);
    Text_SetFont(0);
    SetDrawColourDirect(0xFFFFFF);
    Text_Draw(20, 20, "A", -1, -1);
    EXPECT_GT(Lit(Region(20, 20, 16, 16)), 10);
    EXPECT_EQ(Lit(Region(60, 20, 16, 16)), 0);

    // A character outside the face's map falls back to the white rectangle (DejaVu has it).
    const FontGlyph* fallback = font->GetGlyph(0x4E00);
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback->character, 0x25AF);
}

TEST_F(FontFile, EvictingCellsInOneFrameKeepsEveryQueuedGlyph) {
    // A large size leaves few cells in the cache.
    ASSERT_EQ(Font_Add("DejaVuSans-Bold.ttf", 150, true, false, 32, 127), 0);
    CFontKS* font = Font_Data(0);
    ASSERT_NE(font, nullptr);
    const int32_t cells = font->cache.slotCount;
    ASSERT_GT(cells, 0);
    ASSERT_LT(cells, 200);
    std::u16string many;
    for (size_t i = 1; i < font->glyphs.size() && static_cast<int32_t>(many.size()) < cells + 10; ++i)
        if (font->glyphs[i]->character > 'A' && font->glyphs[i]->character < 0xD800)
            many.push_back(static_cast<char16_t>(font->glyphs[i]->character));
    many.push_back(0);
    std::vector<uint16_t> text(many.begin(), many.end());
    const uint16_t a[] = {'A', 0};

    Display_Clear(0, 1.0f, 0, kClearColour);
    font->Draw(10, 10, a, 0xFFFFFF, 1.0f);
    const std::vector<uint8_t> alone = Region(0, 0, 200, 200);
    ASSERT_GT(Lit(alone), 100);

    // 'A', then more glyphs than there are cells (drawn small, below the region), in one frame.
    Display_Clear(0, 1.0f, 0, kClearColour);
    const uint64_t calls = DrawCalls();
    font->Draw(10, 10, a, 0xFFFFFF, 1.0f);
    font->DrawTransformed(10, 220, text.data(), 0.01f, 0.01f, 0.0f, 0xFFFFFF, 1.0f);
    const std::vector<uint8_t> crowded = Region(0, 0, 200, 200);
    EXPECT_GT(DrawCalls(), calls + 1);  // flushed before a queued glyph's cell was reused
    EXPECT_EQ(crowded, alone);
}

TEST_F(FontFile, KerningPairsAreThoseOfEveryEarlierCharacter) {
    ASSERT_EQ(Font_Add("DejaVuSans.ttf", 24, false, false, 32, 127), 0);
    CFontKS* font = Font_Data(0);
    ASSERT_NE(font, nullptr);

    // The same face asked about every ordered pair, as a reference.
    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face;
    ASSERT_EQ(FT_New_Face(library, (std::string(kFontFolder) + "DejaVuSans.ttf").c_str(), 0, &face), 0);
    ASSERT_EQ(FT_Set_Char_Size(face, 0, 24 * 64, 0, 0), 0);
    ASSERT_EQ(FT_Select_Charmap(face, FT_ENCODING_UNICODE), 0);
    ASSERT_TRUE(FT_HAS_KERNING(face));
    std::vector<std::pair<FT_ULong, FT_UInt>> list;
    FT_UInt index = 0;
    for (FT_ULong code = FT_Get_First_Char(face, &index); index != 0; code = FT_Get_Next_Char(face, code, &index))
        list.emplace_back(code, index);

    int withPairs = 0;
    for (const char16_t c : std::u16string(u"AVTWYLPfkoyv.,\u0416\u0413")) {
        std::vector<std::pair<uint16_t, int16_t>> expected;
        size_t k = 0;
        while (k < list.size() && list[k].first != c) ++k;
        ASSERT_LT(k, list.size());
        for (size_t a = 0; a < k && expected.size() < 128; ++a) {
            FT_Vector delta;
            if (FT_Get_Kerning(face, list[a].second, list[k].second, FT_KERNING_DEFAULT, &delta) == 0 && delta.x != 0)
                expected.emplace_back(static_cast<uint16_t>(list[a].first), static_cast<int16_t>((delta.x + 63) >> 6));
        }
        const FontGlyph* glyph = nullptr;
        for (const FontGlyph* g : font->glyphs)
            if (g->character == c && g->x == -1) glyph = g;
        ASSERT_NE(glyph, nullptr);
        std::vector<std::pair<uint16_t, int16_t>> stored(glyph->kerningCount);
        for (size_t i = 0; i < stored.size(); ++i) {
            int16_t pair[2];
            std::memcpy(pair, reinterpret_cast<const uint8_t*>(glyph + 1) + 4 * i, 4);
            stored[i] = {static_cast<uint16_t>(pair[0]), pair[1]};
        }
        EXPECT_EQ(stored, expected) << static_cast<int>(c);
        withPairs += !expected.empty();
    }
    EXPECT_GT(withPairs, 3);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

TEST_F(FontFile, DamagedFontFilesGiveAFontWithoutGlyphs) {
    char folder[] = "/tmp/fontfileXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string dir = std::string(folder) + "/";
    FILE* garbage = std::fopen((dir + "garbage.ttf").c_str(), "wb");
    ASSERT_NE(garbage, nullptr);
    std::fputs("this is no font at all", garbage);
    std::fclose(garbage);
    // The first 2 KiB of a real face: its tables point past the end.
    std::vector<char> head(2048);
    FILE* real = std::fopen((std::string(kFontFolder) + "DejaVuSans.ttf").c_str(), "rb");
    ASSERT_NE(real, nullptr);
    ASSERT_EQ(std::fread(head.data(), 1, head.size(), real), head.size());
    std::fclose(real);
    FILE* cut = std::fopen((dir + "cut.ttf").c_str(), "wb");
    std::fwrite(head.data(), 1, head.size(), cut);
    std::fclose(cut);
    FileArea_SetProgramFolder(dir.c_str());

    const int32_t bad = Font_Add("garbage.ttf", 12, false, false, 32, 127);
    EXPECT_NE(DebugLog().find("Unable to open font file garbage.ttf"), std::string::npos) << DebugLog();
    ASSERT_TRUE(Font_Exists(bad));
    EXPECT_TRUE(Font_Data(bad)->glyphs.empty());
    EXPECT_EQ(Font_Data(bad)->GetGlyph('A'), nullptr);

    const int32_t truncated = Font_Add("cut.ttf", 12, false, false, 32, 127);
    ASSERT_TRUE(Font_Exists(truncated));
    EXPECT_NE(DebugLog().find("Unable to open font file cut.ttf"), std::string::npos) << DebugLog();
    EXPECT_TRUE(Font_Data(truncated)->glyphs.empty());
    // Such a font draws nothing.
    Display_Clear(0, 1.0f, 0, kClearColour);
    Text_SetFont(truncated);
    SetDrawColourDirect(0xFFFFFF);
    Text_Draw(10, 10, "ABC", -1, -1);
    EXPECT_EQ(Lit(Region(0, 0, 60, 40)), 0);
    std::remove((dir + "garbage.ttf").c_str());
    std::remove((dir + "cut.ttf").c_str());
    rmdir(folder);
}
