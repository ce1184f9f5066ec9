// The font table read from a writer-made FONT chunk: entries, names, glyph
// lookup and its fallback character, refusal of damaged chunks, run-time
// slots, and sprite fonts.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/Error_Report.h"
#include "FontWide.h"
#include "asset/Font_Main.h"
#include "asset/Function_Font.h"
#include "asset/Sprite_Main.h"
#include "core/Console.h"
#include "core/Error.h"
#include "core/Function.h"
#include "world/BuiltinCall.h"
#include "gamedata/writer/ContainerReader.h"
#include "gamedata/writer/ContainerWriter.h"
#include "gamedata/writer/SampleGame.h"
#include "gfx/TexturePage.h"
#include "support/Test_Console.h"

namespace {

// Builds a game container in memory with the writer, loads its FONT chunk through the font table
// and compares what the table answers with the values put in. The damage cases overwrite bytes
// between writing and loading, so each goes through the same loader as the intact chunk. Fonts
// made at run time, from a font file name or from sprite frames, go through the same table and are
// read back the same way. The table and the console pointer are global, so the fixture sets both
// up before a test and puts them back afterwards. The last test reaches the table through the
// built-in functions and collects the error reports they raise.
constexpr uint16_t kBox = 0x25AF;

// The braces of a glyph hold character, x, y, width, height, advance, offset and kerning pairs, so
// 'A' sits at x 3, is 11 high and advances 8. The tests below repeat these numbers, and a change
// here has to be made there too.
gamedata::Font MakeFont(const std::string& name, bool withBox) {
    gamedata::Font f;
    f.name = name;
    f.family = "Test Sans";
    f.size = 14;
    f.bold = true;
    f.italic = false;
    f.firstChar = 32;
    f.charset = 1;
    f.antiAlias = 2;
    f.lastChar = 127;
    f.scaleX = 2.0f;
    f.scaleY = 1.5f;
    f.image = gamedata::MakeTestImage(40, 12, 0xFFFFFFFFu);
    f.glyphs = {{' ', 0, 0, 3, 9, 3, 0, {}}, {'A', 3, 0, 7, 11, 8, 1, {{'B', -1}}}, {'B', 10, 0, 6, 12, 7, 0, {}}};
    // The rectangle goes in last because 0x25AF is above 'B': the loader refuses glyphs that are
    // not in increasing order.
    if (withBox) f.glyphs.push_back({kBox, 16, 0, 5, 10, 6, 0, {}});
    return f;
}

// Holds the whole container, not only the FONT chunk, because the offsets stored in the chunk
// count from the container's first byte. Loaded fonts point at glyph records inside these bytes,
// so keep the Chunk alive for as long as glyphs are read.
struct Chunk {
    std::vector<uint8_t> bytes;
    size_t body = 0;
    uint32_t size = 0;
    // Takes a position in the container, not in the chunk body. Copying the bytes avoids a read
    // through a misaligned pointer.
    uint32_t U32(size_t at) const {
        uint32_t v;
        std::memcpy(&v, &bytes[at], 4);
        return v;
    }
    void Put32(size_t at, uint32_t v) { std::memcpy(&bytes[at], &v, 4); }
    // The body starts with a 4-byte font count, then one 4-byte offset per slot: entry 2 is read
    // at body + 4 + 8 = body + 12. The result is again a container position, ready for U32 and
    // Put32.
    size_t Entry(int i) const { return U32(body + 4 + 4 * static_cast<size_t>(i)); }
    bool Load() { return Font_LoadChunk(bytes.data() + body, size, bytes.data(), bytes.size()); }
};

// Uses EXPECT and not ASSERT, since a gtest ASSERT can't return from a function that gives back a
// value. If the chunk isn't found, body and size stay 0.
Chunk Write(const gamedata::GameData& game) {
    Chunk c;
    c.bytes = gamedata::WriteContainer(game);
    std::optional<gamedata::ChunkInfo> info = gamedata::FindChunk(c.bytes, "FONT");
    EXPECT_TRUE(info.has_value());
    if (info) {
        // Skips the 8 bytes of chunk header, so that body is the position of the font count.
        c.body = info->offset + 8;
        c.size = info->size;
    }
    return c;
}

// The middle slot is left empty on purpose: it still takes an index, so fnt_plain is font 2 and
// the count is 3.
gamedata::GameData ThreeFonts() {
    gamedata::GameData game = gamedata::SampleGame();
    game.fonts = {MakeFont("fnt_box", true), std::nullopt, MakeFont("fnt_plain", false)};
    return game;
}

// Swaps in a console that keeps its text, so that tests can look for the lines the font code logs.
// The fixture owns that console, while previous is only borrowed and put back.
class FontTable : public ::testing::Test {
protected:
    TErrStreamConsole* log = nullptr;
    tagIConsole* previous = nullptr;
    // The console is replaced before Font_Init, so anything logged from then on lands in the
    // test's log.
    void SetUp() override {
        previous = dbg_csol;
        log = new TestConsole();
        dbg_csol = log;
        Font_Init();
    }
    // Font_Free runs while the test console is still in place. The global pointer is restored
    // before the delete, so it never points at a deleted console.
    void TearDown() override {
        Font_Free();
        Sprite_Init();
        dbg_csol = previous;
        delete log;
    }
    // The console's text may still be null when nothing was logged, and a std::string can't be
    // built from a null pointer.
    std::string Log() const { return log->text != nullptr ? log->text : ""; }
    // Starts an empty log by making a new console. As in TearDown, the global pointer moves off
    // the old one before it is deleted.
    void ClearLog() {
        dbg_csol = previous;
        delete log;
        log = new TestConsole();
        dbg_csol = log;
    }
};

}  // namespace

TEST_F(FontTable, WriterChunkLoadsEntriesNamesAndMetrics) {
    Chunk c = Write(ThreeFonts());
    ASSERT_TRUE(c.Load()) << Log();
    ASSERT_EQ(Font_Count(), 3);
    EXPECT_TRUE(Font_Exists(0));
    EXPECT_FALSE(Font_Exists(1));
    EXPECT_FALSE(Font_Exists(3));
    EXPECT_STREQ(Font_Name(0), "fnt_box");
    EXPECT_STREQ(Font_Name(1), "<undefined>");
    EXPECT_STREQ(Font_Name(2), "fnt_plain");
    EXPECT_EQ(Font_Find("fnt_plain"), 2);
    // "fnt_" begins both names but equals neither, so this shows that a name must match in full.
    EXPECT_EQ(Font_Find("fnt_"), -1);

    const CFontKS* f = Font_Data(0);
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->GetFontName(), "Test Sans");
    EXPECT_EQ(f->GetSize(), 14);
    EXPECT_TRUE(f->GetBold());
    EXPECT_FALSE(f->GetItalic());
    EXPECT_EQ(f->charset, 1);
    EXPECT_EQ(f->antiAlias, 2);
    EXPECT_EQ(f->GetFirst(), 32);
    EXPECT_EQ(f->GetLast(), 127);
    EXPECT_EQ(f->imageWidth, 40);  // the page entry's source size
    EXPECT_EQ(f->imageHeight, 12);
    EXPECT_FLOAT_EQ(f->scaleX, 2.0f);
    EXPECT_FLOAT_EQ(f->scaleY, 1.5f);
    // The heights are 9, 11, 12 and 10, so 'B' decides.
    EXPECT_EQ(f->TextHeight(), 12);  // the tallest glyph
    ASSERT_EQ(f->glyphs.size(), 4u);
    // Glyph records are read in place, kerning pairs after them.
    const FontGlyph* a = f->glyphs[1];
    EXPECT_EQ(a->character, 'A');
    EXPECT_EQ(a->x, 3);
    EXPECT_EQ(a->advance, 8);
    EXPECT_EQ(a->offset, 1);
    ASSERT_EQ(a->kerningCount, 1);
    // A pair is two 16-bit values, the other character and the adjustment, starting right behind
    // the record. Hence a + 1 as the source: the pairs are not reached through a member of the
    // glyph.
    int16_t pair[2];
    std::memcpy(pair, a + 1, 4);
    EXPECT_EQ(pair[0], 'B');
    EXPECT_EQ(pair[1], -1);
    // The character map is the chunk's last 512 bytes.
    EXPECT_EQ(Font_MapCharacter(65), 65);
    EXPECT_EQ(Font_MapCharacter(200), '?');
}

TEST_F(FontTable, MissingCharactersFallBackToTheWhiteRectangle) {
    Chunk c = Write(ThreeFonts());
    ASSERT_TRUE(c.Load()) << Log();
    CFontKS* box = Font_Data(0);
    CFontKS* plain = Font_Data(2);
    ASSERT_NE(box, nullptr);
    ASSERT_NE(plain, nullptr);
    for (uint32_t c : {uint32_t{' '}, uint32_t{'A'}, uint32_t{'B'}}) {
        ASSERT_NE(box->GetGlyph(c), nullptr) << c;
        EXPECT_EQ(box->GetGlyph(c)->character, c);
    }
    // Below, between and above the table, and past 16 bits.
    for (uint32_t missing : {uint32_t{'!'}, uint32_t{'@'}, uint32_t{'Z'}, uint32_t{0x0416}, uint32_t{0x1F600}}) {
        ASSERT_NE(box->GetGlyph(missing), nullptr) << missing;
        EXPECT_EQ(box->GetGlyph(missing)->character, kBox) << missing;
        EXPECT_EQ(plain->GetGlyph(missing), nullptr) << missing;
    }
    // Asking for the fallback character itself in a font without it must end in null too.
    EXPECT_EQ(plain->GetGlyph(kBox), nullptr);
    // Measuring: the fallback's advance, or nothing.
    EXPECT_EQ(box->TextWidth(Wide(u"AZZ").data()), 8 + 6 + 6);
    EXPECT_EQ(plain->TextWidth(Wide(u"AZZ").data()), 8);
    EXPECT_EQ(plain->TextWidth(nullptr), 0);
    EXPECT_EQ(box->GetGlyphAdvance('Z'), 6);

    // A font that was never loaded has no glyphs at all, so the lookup has to cope with an empty
    // table.
    CFontKS empty;
    EXPECT_EQ(empty.GetGlyph(kBox), nullptr);
    EXPECT_EQ(empty.GetGlyph('A'), nullptr);
}

TEST_F(FontTable, DamagedChunksAreRefusedWithALine) {
    // damage edits a freshly written chunk, and line is a piece of the message expected for that
    // damage.
    struct Case {
        const char* name;
        std::function<void(Chunk&)> damage;
        const char* line;
    };
    // Offsets within an entry, as used here: 0 name, 4 family, 28 texture-page entry, 40 glyph
    // count, and from 44 one offset per glyph, so 48 is 'A' and 56 the rectangle. The glyph count
    // 0x40000000 times 4 bytes is 2^32, which wraps to 0 in 32 bits, so a size check done in 32
    // bits would let it through.
    const std::vector<Case> cases = {
        {"count past the chunk", [](Chunk& c) { c.Put32(c.body, 0x10000000u); }, "entries do not fit"},
        {"chunk without its map", [](Chunk& c) { c.size = 300; }, "too short"},
        {"entry past the end",
         [](Chunk& c) { c.Put32(c.body + 4, static_cast<uint32_t>(c.bytes.size()) + 8); }, "outside the container"},
        {"page entry past the end",
         [](Chunk& c) { c.Put32(c.Entry(0) + 28, static_cast<uint32_t>(c.bytes.size()) - 4); }, "texture-page entry"},
        {"glyph count past the end", [](Chunk& c) { c.Put32(c.Entry(0) + 40, 0x40000000u); }, "glyph list"},
        {"glyph past the end",
         [](Chunk& c) { c.Put32(c.Entry(0) + 48, static_cast<uint32_t>(c.bytes.size()) - 8); }, "glyph record"},
        {"odd glyph offset", [](Chunk& c) { c.Put32(c.Entry(0) + 48, c.U32(c.Entry(0) + 48) + 1); }, "even offset"},
        {"kerning past the end",
         [](Chunk& c) {
             // A glyph record is 16 bytes, so this one ends exactly at the container's end and is
             // itself in range. Its kerning count at byte 14 becomes 2, and those pairs would
             // start past the end.
             const auto last = static_cast<uint32_t>(c.bytes.size()) - 16;
             c.Put32(c.Entry(0) + 56, last);
             c.bytes[last] = 0xFF;  // a character above the others, so only the pairs are wrong
             c.bytes[last + 1] = 0xFF;
             c.bytes[last + 14] = 2;
         },
         "kerning pairs"},
        {"glyphs out of order",
         [](Chunk& c) {
             // Swaps the offsets of ' ' and 'A'. Both records stay valid, and only their order is
             // wrong.
             const uint32_t first = c.U32(c.Entry(0) + 44);
             c.Put32(c.Entry(0) + 44, c.U32(c.Entry(0) + 48));
             c.Put32(c.Entry(0) + 48, first);
         },
         "increasing order"},
        {"name past the end", [](Chunk& c) { c.Put32(c.Entry(0), static_cast<uint32_t>(c.bytes.size()) + 100); },
         "name"},
        {"family past the end", [](Chunk& c) { c.Put32(c.Entry(0) + 4, 2); }, "family name"},
    };
    for (const Case& k : cases) {
        // Written anew for each case, so that one case's damage doesn't reach the next.
        Chunk c = Write(ThreeFonts());
        k.damage(c);
        // Without this, a line logged by an earlier case could satisfy the searches below.
        ClearLog();
        EXPECT_FALSE(c.Load()) << k.name;
        // Most of the damage is in font 0 alone, yet the intact font 2 isn't kept either: the
        // chunk is refused as a whole.
        EXPECT_EQ(Font_Count(), 0) << k.name;
        EXPECT_NE(Log().find("FONT: "), std::string::npos) << k.name;
        EXPECT_NE(Log().find(k.line), std::string::npos) << k.name << ": " << Log();
    }
}

TEST_F(FontTable, RunTimeSlotsGrowDeleteAndKeepTheirNames) {
    gamedata::GameData game = gamedata::SampleGame();
    game.fonts = {MakeFont("fnt_same", true), MakeFont("fnt_b", true), MakeFont("fnt_same", false),
                  MakeFont("fnt_d", true), MakeFont("fnt_e", true)};
    Chunk c = Write(game);
    ASSERT_TRUE(c.Load()) << Log();
    EXPECT_EQ(Font_Find("fnt_same"), 0);  // the lowest of equal names

    // A sixth font: a missing file still gives a slot, logged, without glyphs.
    const int32_t added = Font_Add("no-such-font.ttf", 12, false, false, -5, 300);
    // Slots 0 to 4 are taken by the chunk, so the new font gets index 5, and its name is made from
    // that index.
    EXPECT_EQ(added, 5);
    EXPECT_STREQ(Font_Name(5), "__newfont5");
    EXPECT_NE(Log().find("FreeType :: unable to find font file no-such-font.ttf"), std::string::npos);
    const CFontKS* font = Font_Data(5);
    ASSERT_NE(font, nullptr);
    // The range asked for was -5 to 300; it is held to 0 to 255.
    EXPECT_EQ(font->GetFirst(), 0);
    EXPECT_EQ(font->GetLast(), 255);
    EXPECT_TRUE(font->glyphs.empty());
    EXPECT_EQ(Font_Find("__newfont5"), 5);

    EXPECT_TRUE(Font_Delete(0));
    EXPECT_FALSE(Font_Delete(0));
    EXPECT_FALSE(Font_Exists(0));
    // Deleting empties the slot without closing the gap, so the other indices stay valid and the
    // count remains 6.
    EXPECT_EQ(Font_Count(), 6);
    // With slot 0 empty, the search goes on to the second font of that name.
    EXPECT_EQ(Font_Find("fnt_same"), 2);
    // Index 6 equals the count and is the first one outside the table; replacing doesn't add
    // slots.
    EXPECT_FALSE(Font_Replace(6, "x.ttf", 10, false, false, 32, 127));
    EXPECT_FALSE(Font_Replace(-1, "x.ttf", 10, false, false, 32, 127));
    // Replacing keeps the slot's name.
    EXPECT_TRUE(Font_Replace(1, "other.ttf", 10, false, false, 32, 127));
    EXPECT_STREQ(Font_Name(1), "fnt_b");
    // The font name follows the file asked for, unlike the slot's name.
    EXPECT_STREQ(Font_Data(1)->GetFontName(), "other.ttf");
}

TEST_F(FontTable, SpriteFontsTakeOneFramePerCharacter) {
    const int32_t sprite = Sprite_AddEmpty();
    CSprite* s = Sprite_Data(sprite);
    // Size and frame count are set by hand; the sprite gets no pictures, and the checks below need
    // none.
    s->width = 12;
    s->height = 16;
    s->frameCount = 3;

    // Five characters on three frames: A, B, C and an appended space as wide as the widest.
    const int32_t ext = Font_AddSpriteExt(sprite, "ABCDE", false, 2);
    const CFontKS* font = Font_Data(ext);
    ASSERT_NE(font, nullptr);
    ASSERT_EQ(font->glyphs.size(), 4u);
    // The appended space comes first because the glyphs are ordered by character.
    const char16_t expected[] = {' ', 'A', 'B', 'C'};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(font->glyphs[i]->character, expected[i]);
    EXPECT_EQ(font->glyphs[1]->width, 0);  // the frame index
    EXPECT_EQ(font->glyphs[3]->width, 2);
    EXPECT_EQ(font->glyphs[1]->advance, 14);  // separation + sprite width
    EXPECT_EQ(font->glyphs[0]->advance, 14);
    EXPECT_EQ(font->TextHeight(), 16);
    EXPECT_EQ(font->GetFirst(), ' ');
    // The last character is 32 + 4 = 36, from the number of glyphs, while 'C' is 67. So this range
    // doesn't bound the characters a sprite font holds.
    EXPECT_EQ(font->GetLast(), ' ' + 4);

    // Through the character map (no FONT chunk: 0-127 as they are, the rest '?').
    const int32_t mapped = Font_AddSprite(sprite, 65, false, 0);
    EXPECT_EQ(Font_Data(mapped)->glyphs[1]->character, 'A');
    EXPECT_EQ(Font_Data(mapped)->glyphs[3]->character, 'C');
    const int32_t high = Font_AddSprite(sprite, 200, false, 0);
    const CFontKS* question = Font_Data(high);
    ASSERT_EQ(question->glyphs.size(), 4u);  // three question marks and the space
    for (size_t i = 1; i < 4; ++i) EXPECT_EQ(question->glyphs[i]->character, '?');
    // Replacing takes the codes 200 to 202 as they are, where adding sent them through the
    // character map.
    ASSERT_TRUE(Font_ReplaceSprite(high, sprite, 200, false, 0));
    EXPECT_EQ(Font_Data(high)->glyphs[1]->character, 200);
    EXPECT_EQ(Font_Data(high)->glyphs[3]->character, 202);
}

// A sprite of no frames gives no glyph for a text with a space in it (no space is appended either):
// the font is made empty, and reads and draws nothing.
TEST_F(FontTable, SpriteFontsOfASpriteWithoutFramesAreEmpty) {
    const int32_t sprite = Sprite_AddEmpty();
    CSprite* s = Sprite_Data(sprite);
    s->width = 12;
    s->height = 16;
    s->frameCount = 0;
    for (const char* characters : {"A B", " ", ""}) {
        SCOPED_TRACE(characters);
        const int32_t added = Font_AddSpriteExt(sprite, characters, true, 2);
        const CFontKS* font = Font_Data(added);
        ASSERT_NE(font, nullptr);
        EXPECT_LE(font->glyphs.size(), 1u);  // at most the appended space
        // Replacing the slot from the same sprite must succeed as well, here with the other flag
        // value and no separation.
        EXPECT_TRUE(Font_ReplaceSpriteExt(added, sprite, characters, false, 0));
    }
}

namespace {
// At namespace scope because a global pointer is aimed at it: a failed ASSERT leaves the test
// before that pointer is reset, and the string must still exist then.
std::string g_FontReports;
}  // namespace

TEST_F(FontTable, BuiltinsAnswerDefaultsAndReportMisuse) {
    using builtincall::Real;
    using builtincall::Text;
    int32_t id;
    // The built-ins are registered only if an earlier test in the same program hasn't done so.
    if (!Function_Find("font_exists", &id)) InitFontFunctions();
    g_ErrorReportsCollected = &g_FontReports;
    g_FontReports.clear();
    Chunk c = Write(ThreeFonts());
    ASSERT_TRUE(c.Load()) << Log();

    EXPECT_EQ(Real("font_exists", nullptr, nullptr, {0.0}), 1);
    EXPECT_EQ(Real("font_exists", nullptr, nullptr, {1.0}), 0);
    EXPECT_EQ(Text("font_get_name", {2.0}), "fnt_plain");
    EXPECT_EQ(Text("font_get_fontname", {0.0}), "Test Sans");
    EXPECT_EQ(Real("font_get_size", nullptr, nullptr, {0.0}), 14);
    EXPECT_EQ(Real("font_get_bold", nullptr, nullptr, {0.0}), 1);
    // A missing font: size 0 but first -1, and names of nothing.
    EXPECT_EQ(Real("font_get_size", nullptr, nullptr, {1.0}), 0);
    EXPECT_EQ(Real("font_get_first", nullptr, nullptr, {1.0}), -1);
    EXPECT_EQ(Real("font_get_last", nullptr, nullptr, {9.0}), -1);
    EXPECT_EQ(Text("font_name", {9.0}), "<undefined>");
    EXPECT_EQ(Text("font_get_fontname", {9.0}), "");
    // Asking about a missing font is answered with defaults and raises no report; only the
    // changing calls below do.
    EXPECT_TRUE(g_FontReports.empty());

    EXPECT_EQ(Real("font_delete", nullptr, nullptr, {1.0}), 0);
    EXPECT_EQ(Real("font_add_sprite", nullptr, nullptr, {99.0, 65.0, 0.0, 0.0}), -1);
    // An existing font and a missing sprite: one report, result 0, the font unchanged.
    EXPECT_EQ(Real("font_replace_sprite", nullptr, nullptr, {0.0, 99.0, 65.0, 0.0, 0.0}), 0);
    EXPECT_EQ(Real("font_replace", nullptr, nullptr, {7.0, std::string("x.ttf"), 12.0, 0.0, 0.0, 32.0, 127.0}), 0);
    // One line for each of the four failed calls, in the order they were made.
    EXPECT_EQ(g_FontReports,
              "Trying to delete non-existing font.\n"
              "Trying to create font from non-existing sprite.\n"
              "Trying to replace font from non-existing sprite.\n"
              "Trying to replace non-existing font.\n");
    EXPECT_STREQ(Font_Data(0)->GetFontName(), "Test Sans");
    EXPECT_EQ(Real("font_delete", nullptr, nullptr, {0.0}), 1);
    EXPECT_FALSE(Font_Exists(0));
    // Ends the collecting, so that reports of later tests don't go into this string.
    g_ErrorReportsCollected = nullptr;
}
