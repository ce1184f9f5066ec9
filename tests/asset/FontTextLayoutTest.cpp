// Breaking texts into lines and measuring them with a font whose glyphs all
// advance 10 pixels and stand 20 pixels high.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "asset/Font_Main.h"
#include "draw/Graphics_Text.h"
#include "gamedata/writer/ContainerReader.h"
#include "gamedata/writer/ContainerWriter.h"
#include "gamedata/writer/SampleGame.h"
#include "gfx/TexturePage.h"

namespace {

class TextLayout : public ::testing::Test {
protected:
    std::vector<uint8_t> bytes;

    void SetUp() override {
        gamedata::GameData game = gamedata::SampleGame();
        gamedata::Font f;
        f.name = "fnt_mono";
        f.family = "Mono";
        f.image = gamedata::MakeTestImage(10, 20, 0xFFFFFFFFu);
        for (uint16_t c : std::u16string(u" #ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"))
            f.glyphs.push_back({c, 0, 0, 10, 20, 10, 0, {}});
        std::sort(f.glyphs.begin(), f.glyphs.end(),
                  [](const gamedata::Glyph& a, const gamedata::Glyph& b) { return a.character < b.character; });
        game.fonts = {f};
        bytes = gamedata::WriteContainer(game);
        std::optional<gamedata::ChunkInfo> c = gamedata::FindChunk(bytes, "FONT");
        ASSERT_TRUE(c.has_value());
        Font_Init();
        ASSERT_TRUE(Font_LoadChunk(bytes.data() + c->offset + 8, c->size, bytes.data(), bytes.size()));
        Text_InitState();
        Text_SetFont(0);
    }
    void TearDown() override {
        Text_ResetState();
        Font_Free();
        TexturePage_FreeAll();  // the default font's page slot, taken even without a device
    }

    static std::vector<std::string> Lines(const char* text, int32_t width) {
        std::vector<std::string> out;
        for (const std::u16string& line : Text_BreakLines(text, width, Font_Data(0))) {
            std::string narrow;
            for (char16_t c : line) narrow.push_back(c < 128 ? static_cast<char>(c) : '?');
            out.push_back(narrow);
        }
        return out;
    }
};

using Strings = std::vector<std::string>;

}  // namespace

TEST_F(TextLayout, LineEndsAndTheHashBreak) {
    struct Case {
        const char* text;
        Strings lines;
    };
    const Case cases[] = {
        {"Hello#World", {"Hello", "World"}},
        {"Hello\\#World", {"Hello#World"}},
        {"A\r\nB", {"A", "B"}},
        {"A\n\rB", {"A", "B"}},
        {"A\n\nB", {"A", "", "B"}},
        {"A\r\n\r\nB", {"A", "", "B"}},
        {"A\n", {"A"}},
        {"\nA", {"", "A"}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Lines(c.text, -1), c.lines) << c.text;
    EXPECT_TRUE(Text_BreakLines(nullptr, -1, Font_Data(0)).empty());
}

TEST_F(TextLayout, WrappingAtAWidth) {
    struct Case {
        const char* text;
        int32_t width;
        Strings lines;
    };
    const Case cases[] = {
        {"hello world", 55, {"hello", "world"}},
        {"abcdefghij", 35, {"abc", "def", "ghi", "j"}},
        {"abcdefghij", 5, {}},           // not even the first glyph fits
        {"abc", 30, {"abc"}},            // exactly the width
        {"A\nB", 100, {"A\nB"}},         // a line feed is an ordinary character
        {"ab#cd", 100, {"ab", "cd"}},    // the hash break still ends a line
        {"ab   cd", 35, {"ab", "  cd"}}, // spaces after the break begin the next line
        {"hi  ", 100, {"hi"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Lines(c.text, c.width), c.lines) << c.text << " at " << c.width;
}

TEST_F(TextLayout, MeasuringWidthAndHeight) {
    EXPECT_EQ(Text_StringWidth("abc#abcde", -1, -1), 50);
    EXPECT_EQ(Text_StringWidth("hello world", -1, 55), 50);
    EXPECT_EQ(Text_StringWidth(nullptr, -1, -1), 0);
    EXPECT_EQ(Text_StringHeight("a#b", -1, -1), 40);
    EXPECT_EQ(Text_StringHeight("a#b", 30, -1), 50);
    EXPECT_EQ(Text_StringHeight("a#b#c", 0, -1), 20);
    EXPECT_EQ(Text_StringHeight("", -1, -1), 0);
    // Characters the font lacks (and no fallback glyph) measure nothing.
    EXPECT_EQ(Text_StringWidth("a\xD0\x96z", -1, -1), 20);
    // A font index that names nothing falls back to the default font.
    Text_SetFont(7);
    EXPECT_EQ(Text_GetFont(), -1);
    EXPECT_GT(Text_StringWidth("abc", -1, -1), 0);
}
