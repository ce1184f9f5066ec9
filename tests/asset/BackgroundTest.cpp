// Backgrounds: the BGND chunk of a writer-made container (both layouts, a
// damaged entry), drawing container and run-time images on a real device,
// tiled drawing over the view, and the table operations.
#include <cstring>
#include <string>
#include <vector>

#include "AssetGfxFixture.h"
#include "asset/Function_Background.h"
#include "core/Function.h"
#include "gamedata/writer/ContainerReader.h"

namespace {

// Pixel (x, y): red 30 + 50x, green 30 + 50y, blue 7.
uint32_t Rgb(int x, int y) { return uint32_t(30 + 50 * x) << 16 | uint32_t(30 + 50 * y) << 8 | 7u; }

// Appends pixels row by row, so pixel (x, y) starts at byte 4 * (y * w + x). Keep w and h at 5 or
// less: 30 + 50 * 4 = 230 still fits a byte, while a sixth column gives 280 and spills into the
// next channel.
gamedata::Image Picture(int w, int h) {
    gamedata::Image image{w, h, {}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t c = Rgb(x, y);
            image.rgba.insert(image.rgba.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 255});
        }
    return image;
}

// Slot 0 has a picture, slot 1 is empty and slot 2 has no image, so one table covers a drawable
// entry, a gap and an entry without a page. The gap must keep its place for bg_tiles to stay at
// index 2.
gamedata::GameData TwoBackgrounds(uint32_t major) {
    gamedata::GameData game;
    game.header.majorVersion = major;
    gamedata::Background a;
    a.name = "bg_a";
    a.smooth = true;
    a.image = Picture(4, 3);
    game.backgrounds.push_back(a);
    game.backgrounds.push_back(std::nullopt);
    gamedata::Background tiles;
    tiles.name = "bg_tiles";
    // The tile fields are filled for major version 2 alone; the table test expects them to read as
    // zero from a version 1 container.
    if (major > 1) {
        tiles.tileSet = true;
        tiles.tileWidth = 16;
        tiles.tileHeight = 8;
        tiles.columns = 3;
        tiles.framesPerTile = 2;
        tiles.frameTime = 250000;
        tiles.tileIds = {1, 2, 3, 4};
    }
    game.backgrounds.push_back(tiles);
    return game;
}

class Backgrounds : public AssetGfxTest {
protected:
    void SetUp() override {
        AssetGfxTest::SetUp();
        int32_t id;
        // The lookup keeps the built-ins from being registered again when an earlier test in the
        // same process has already done so.
        if (!Function_Find("background_exists", &id)) InitBackgroundFunctions();
    }
};

}  // namespace

TEST_F(Backgrounds, ContainerTableInBothLayouts) {
    // Both versions load in one test with no teardown between them, so the second load has to
    // replace the first table: the count must be 3 again, not 6.
    for (uint32_t major : {1u, 2u}) {
        ASSERT_TRUE(Load(TwoBackgrounds(major))) << major;
        ASSERT_EQ(Background_Count(), 3);
        EXPECT_FALSE(Background_Exists(1));
        EXPECT_STREQ(Background_Name(1), "<undefined>");
        EXPECT_EQ(Background_Find("bg_tiles"), 2);
        EXPECT_EQ(Background_Find("bg_missing"), -1);
        const CBackground* a = Background_Data(0);
        EXPECT_EQ(a->width, 4);
        EXPECT_EQ(a->height, 3);
        EXPECT_TRUE(a->smooth);
        EXPECT_FALSE(a->transparent);
        const CBackground* tiles = Background_Data(2);
        EXPECT_EQ(tiles->entry, nullptr);
        EXPECT_EQ(tiles->tileWidth, major > 1 ? 16 : 0);
        EXPECT_EQ(tiles->framesPerTile, major > 1 ? 2 : 0);
        EXPECT_EQ(tiles->frameTime, major > 1 ? 250000 : 0);
        if (major > 1) {
            ASSERT_NE(tiles->tileIds, nullptr);
            // The ids are reached through a byte pointer, so the third 32-bit id starts at 2 * 4 =
            // 8. Copying it out makes no demand on its alignment.
            uint32_t third;
            std::memcpy(&third, tiles->tileIds + 8, 4);
            EXPECT_EQ(third, 3u);
        }
    }
}

// Hands the chunk body straight to Background_Load, with one word overwritten per case, so that
// each refusal has a single cause.
TEST_F(Backgrounds, DamagedEntriesRefuseTheLoad) {
    const gamedata::GameData game = TwoBackgrounds(1);
    const std::vector<uint8_t> bytes = gamedata::WriteContainer(game);
    std::optional<gamedata::ChunkInfo> c = gamedata::FindChunk(bytes, "BGND");
    ASSERT_TRUE(c.has_value());
    // The chunk's offset points at its 8-byte header. The body starts with the entry count, and
    // the first entry's offset follows at body + 4, counted from the start of the container.
    const uint32_t body = uint32_t(c->offset + 8);
    uint32_t entry;
    std::memcpy(&entry, &bytes[body + 4], 4);
    const struct {
        const char* what;
        uint32_t at, value;
    } cases[] = {
        {"entry offset past the end", body + 4, 0xFFFFFF00u},
        {"page entry past the end", entry + 16, uint32_t(bytes.size() - 4)},
        {"name past the end", entry, 0xFFFFFF00u},
        {"count past the chunk", body, 0x10000u},
    };
    for (const auto& d : cases) {
        std::vector<uint8_t> damaged = bytes;
        std::memcpy(&damaged[d.at], &d.value, 4);
        testing::internal::CaptureStdout();
        // The reader gets the chunk's own size and also the whole container's, since entries,
        // names and page records are reached by container offsets. A count of 0x10000 would need
        // 262144 bytes of offsets, more than the chunk holds.
        const bool ok = Background_Load(&damaged[body], c->size, ChunkContext{damaged.data(), uint32_t(damaged.size()), false});
        testing::internal::GetCapturedStdout();
        EXPECT_FALSE(ok) << d.what;
        // One bad entry empties the whole table: bg_tiles is gone too, although the first three
        // cases leave it undamaged.
        EXPECT_EQ(Background_Count(), 0) << d.what;
    }
    EXPECT_NE(DebugLog().find("BGND: background 0 refused"), std::string::npos) << DebugLog();
}

TEST_F(Backgrounds, DrawingContainerAndRunTimeImages) {
    ASSERT_TRUE(Load(TwoBackgrounds(1)));
    CBackground* a = Background_Data(0);
    ASSERT_TRUE(a->Draw(100, 100));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(At(100 + x, 100 + y), Rgb(x, y)) << x << "," << y;
    // Column 104 is the first one right of the 4-pixel picture and must still show the black
    // clear.
    EXPECT_EQ(At(104, 100), 0u);
    // Stretched to twice the size; a zero width draws nothing and still succeeds.
    ASSERT_TRUE(a->DrawStretched(200, 100, 8, 6, 0xFFFFFF, 1));
    // At twice the size, the last target pixel (7, 5) comes from source pixel (7 / 2, 5 / 2) = (3,
    // 2).
    EXPECT_EQ(At(207, 105), Rgb(3, 2));
    // Empties the batch left by the drawing above, so that a kind of -1 after the next call shows
    // that the zero width reserved no vertices.
    GraphicsFlush();
    EXPECT_TRUE(a->DrawStretched(300, 100, 0, 6, 0xFFFFFF, 1));
    EXPECT_EQ(g_VertexBatch.kind, -1);
    // Tiled across and down the whole view, starting from (1, 2).
    ASSERT_TRUE(a->DrawTiled(1, 2, 1, 1, true, true, 0, 0, kWidth, kHeight, 0xFFFFFF, 1));
    // The expected pixel wraps around the start (1, 2), and the added 4 and 3 keep the remainder
    // positive. At (0, 1) both differences are -1, which gives column 3 and row 2, the picture's
    // last pixel.
    for (auto [x, y] : {std::pair{1, 2}, {5, 5}, {0, 1}, {637, 477}, {639, 479}})
        EXPECT_EQ(At(x, y), Rgb(((x - 1) % 4 + 4) % 4, ((y - 2) % 3 + 3) % 3)) << x << "," << y;

    // A colour and a gradient made at run time draw from their own pages.
    Display_Clear(0xFF000000u, 1.0f, 0, kClearColour);
    const int32_t red = Background_AddEmpty();
    // Run-time colours hold red in the low byte and At returns it in the high one, so 0x0000FF
    // reads back as 0xFF0000.
    Background_Data(red)->CreateColour(3, 2, 0x0000FF, true);
    // The area spans x = 10 to 17 and the tiles are 3 wide from 0, so columns start at 9, 12 and
    // 15. With vertical tiling off, the row stays at y = 0 although the area starts at y = 10.
    ASSERT_TRUE(Background_Data(red)->DrawTiled(0, 0, 1, 1, true, false, 10, 10, 7, 5, 0xFFFFFF, 1));
    EXPECT_EQ(At(9, 0), 0xFF0000u);   // tiles from the first step left of the area
    EXPECT_EQ(At(17, 1), 0xFF0000u);  // ... until the area's right edge (17)
    EXPECT_EQ(At(18, 1), 0u);
    EXPECT_EQ(At(9, 2), 0u);          // one row only
    const int32_t ramp = Background_AddEmpty();
    // The last of the four columns has t = 3 / 4, and 255 * 0.75 = 191.25 is cut to 191, or 0xBF.
    Background_Data(ramp)->CreateGradient(4, 1, 0x000000, 0xFFFFFF, 0, true);
    const uint32_t* g = Background_Data(ramp)->bitmap->GetData(nullptr);
    EXPECT_EQ(g[0], 0xFF000000u);  // t = 0, 0.25, 0.5, 0.75: the last column is not colour 2
    EXPECT_EQ(g[3], 0xFFBFBFBFu);
    ASSERT_TRUE(Background_Data(ramp)->Draw(30, 30));
    EXPECT_EQ(At(33, 30), 0xBFBFBFu);
}

TEST_F(Backgrounds, TableOperationsAndBuiltins) {
    ASSERT_TRUE(Load(TwoBackgrounds(1)));
    const int32_t copy = Background_Duplicate(0);
    ASSERT_EQ(copy, 3);
    EXPECT_STREQ(Background_Name(copy), "__newbackground3");
    EXPECT_EQ(Background_Data(copy)->width, 4);
    // The copy owns its pixels, read back from the container's page.
    ASSERT_NE(Background_Data(copy)->bitmap, nullptr);
    EXPECT_EQ(Background_Data(copy)->entry, nullptr);
    // Row 2, column 3 of a picture 4 wide is index 11, its last pixel.
    EXPECT_EQ(Background_Data(copy)->bitmap->GetData(nullptr)[2 * 4 + 3], 0xFF000000u | Rgb(3, 2));
    ASSERT_TRUE(Background_Data(copy)->Draw(50, 60));
    EXPECT_EQ(At(53, 62), Rgb(3, 2));
    // An empty slot cannot be duplicated, and the refusal adds no slot: the final count of 5 is
    // the three loaded entries, the copy and the colour.
    EXPECT_EQ(Background_Duplicate(1), -1);

    const int32_t colour = Background_AddEmpty();
    Background_Data(colour)->CreateColour(2, 2, 0x00FF00, true);
    ASSERT_TRUE(Background_Assign(1, colour));  // fills the empty slot
    EXPECT_EQ(Background_Data(1)->width, 2);
    ASSERT_NE(Background_Data(1)->bitmap, nullptr);
    // Assigning gives the target a texture of its own instead of sharing the source's.
    EXPECT_NE(Background_Data(1)->texture, Background_Data(colour)->texture);
    EXPECT_TRUE(Background_Assign(colour, colour));  // onto itself: left empty
    EXPECT_EQ(Background_Data(colour)->width, 0);
    EXPECT_FALSE(Background_Data(colour)->HasImage());

    EXPECT_TRUE(Background_Delete(0));
    EXPECT_FALSE(Background_Delete(0));
    // Deleting empties the slot but keeps it, so the ids of the other backgrounds do not move.
    EXPECT_EQ(Background_Count(), 5);
    EXPECT_STREQ(Background_Name(0), "<undefined>");
    EXPECT_EQ(Background_Find("bg_a"), -1);
}
