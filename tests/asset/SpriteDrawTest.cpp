// Sprites drawn on a real device: container frames and frames made at run
// time put their pixels where origin, scale, rotation and colour say, and the
// culling keeps and drops sprites at the rotation radius; sprites made past
// the 32767th live texture page still draw their own pixels.
#include <cstring>
#include <string>
#include <vector>

#include "AssetGfxFixture.h"
#include "gfx/TextureHandle.h"

namespace {

// Frame pixel (x, y) of frame f: distinct opaque colours, steps of 40.
uint32_t FrameRgb(int f, int x, int y) { return uint32_t(40 + x * 40) << 16 | uint32_t(40 + y * 40) << 8 | uint32_t(60 * f + 20); }

gamedata::Image MakeFrame(int f, int w, int h) {
    gamedata::Image image{w, h, std::vector<uint8_t>(size_t(w * h * 4), 0)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t rgb = FrameRgb(f, x, y);
            uint8_t* p = &image.rgba[size_t((y * w + x) * 4)];
            p[0] = uint8_t(rgb >> 16);
            p[1] = uint8_t(rgb >> 8);
            p[2] = uint8_t(rgb);
            p[3] = 255;
        }
    return image;
}

class SpriteDraw : public AssetGfxTest {
protected:
    // A container with one 5 × 4 sprite of two frames and origin (2, 1); its index.
    int32_t LoadContainerSprite() {
        gamedata::GameData game;
        gamedata::Sprite sprite;
        sprite.name = "spr_grid";
        sprite.width = 5;
        sprite.height = 4;
        sprite.originX = 2;
        sprite.originY = 1;
        sprite.frames = {MakeFrame(0, 5, 4), MakeFrame(1, 5, 4)};
        game.sprites.push_back(sprite);
        EXPECT_TRUE(Load(game));
        return Sprite_Find("spr_grid");
    }
    uint32_t Rgb(int x, int y) { return At(x, y); }
};

}  // namespace

TEST_F(SpriteDraw, ContainerFramesLandAtTheOrigin) {
    const int32_t index = LoadContainerSprite();
    CSprite* s = Sprite_Data(index);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->frameCount, 2);

    s->DrawSimple(1, 100, 50);  // frame pixel (x, y) at (98 + x, 49 + y)
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(Rgb(98 + x, 49 + y), FrameRgb(1, x, y)) << x << "," << y;
    EXPECT_EQ(Rgb(97, 49), 0u);
    EXPECT_EQ(Rgb(103, 49), 0u);

    // Frame -1 is the last frame; xscale 2 doubles each column leftwards of the origin too.
    s->Draw(-1, 200, 50, 2, 1, 0, 0xFFFFFF, 1);
    for (int x = 0; x < 5; ++x) {
        EXPECT_EQ(Rgb(196 + 2 * x, 49), FrameRgb(1, x, 0)) << x;
        EXPECT_EQ(Rgb(197 + 2 * x, 49), FrameRgb(1, x, 0)) << x;
    }
    // Turned 90° counter-clockwise: frame column x becomes row 300 + 2 - x above the origin.
    s->Draw(0, 300, 100, 1, 1, 90, 0xFFFFFF, 1);
    EXPECT_EQ(Rgb(299, 101), FrameRgb(0, 0, 0));  // frame (0, 0) is 2 left, 1 up of the origin
    EXPECT_EQ(Rgb(299, 97), FrameRgb(0, 4, 0));
    // A blend colour multiplies: pure blue keeps only the blue channel.
    s->Draw(0, 400, 50, 1, 1, 0, 0xFF0000, 1);
    EXPECT_EQ(Rgb(398, 49), FrameRgb(0, 0, 0) & 0xFF);

    // Stretched to 10 × 8 ignores the origin; part draws a rectangle of the frame.
    s->DrawStretched(0, 10, 300, 10, 8, 0xFFFFFF, 1);
    EXPECT_EQ(Rgb(10, 300), FrameRgb(0, 0, 0));
    EXPECT_EQ(Rgb(19, 307), FrameRgb(0, 4, 3));
    s->DrawPart(0, 3, 2, 2, 2, 50, 300, 1, 1, 0xFFFFFF, 1);
    EXPECT_EQ(Rgb(50, 300), FrameRgb(0, 3, 2));
    EXPECT_EQ(Rgb(51, 301), FrameRgb(0, 4, 3));
    EXPECT_EQ(Rgb(52, 300), 0u);
}

TEST_F(SpriteDraw, CullingKeepsAndDropsAtTheRotationRadius) {
    auto* s = new CSprite();
    s->Clear();
    std::vector<uint32_t> pixels(56 * 56, 0xFFFFFFFFu);
    s->LoadFromImage(pixels.data(), 56, 56, 1, false, false, false, 0, 0, true);
    const int32_t index = Sprite_Add(s);
    ASSERT_EQ(Sprite_Data(index)->rotationRadius, 80);  // 79.196 from (0, 0) to (56, 56)
    struct Case {
        float x, y, xscale, yscale;
        bool simple;
        bool drawn;
    } cases[] = {
        {-81, 10, 1, 1, true, false}, {-80, 10, 1, 1, true, true},   // 80 is not below 80
        {10, 561, 1, 1, true, false}, {10, 560, 1, 1, true, true},   // below the bottom (480 + 80)
        {-241, 10, 3, 0.5f, false, false}, {-240, 10, 3, 0.5f, false, true},  // reach 240 on both axes
        {10, 720, 3, 0.5f, false, true},
    };
    for (const Case& c : cases) {
        GraphicsFlush();
        if (c.simple) s->DrawSimple(0, c.x, c.y);
        else s->Draw(0, c.x, c.y, c.xscale, c.yscale, 0, 0xFFFFFF, 1);
        EXPECT_EQ(Pending(), c.drawn) << c.x << "," << c.y;
    }
    // Draw does not cull in 3D mode; DrawSimple still does.
    g_Transform.mode3D = true;
    GraphicsFlush();
    s->Draw(0, -1000, 10, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_TRUE(Pending());
    GraphicsFlush();
    s->DrawSimple(0, -1000, 10);
    EXPECT_FALSE(Pending());
    g_Transform.mode3D = false;
}

TEST_F(SpriteDraw, RunTimeFramesAndMissingFramesAndUndrawableKinds) {
    // A 9 × 2 strip of three frames, drawn from the sprite's own pages.
    std::vector<uint32_t> strip(18);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 9; ++x) strip[size_t(y * 9 + x)] = 0xFF000000u | FrameRgb(x / 3, x % 3, y);
    auto* s = new CSprite();
    s->LoadFromImage(strip.data(), 9, 2, 3, false, false, false, 1, 0, true);
    const int32_t index = Sprite_Add(s);
    ASSERT_EQ(s->width, 3);
    ASSERT_TRUE(s->ownEntries);
    s->DrawSimple(2, 20, 20);
    for (int x = 0; x < 3; ++x) EXPECT_EQ(Rgb(19 + x, 21), FrameRgb(2, x, 1)) << x;
    s->DrawTiled(0, 5, 100, 1, 1, true, false, 0, 0, 640, 480, 0xFFFFFF, 1);
    // Tiles every 3 pixels across the view from x = 5 - origin (1): column 4 + 3k is frame column 0.
    for (int x : {1, 4, 31, 634}) EXPECT_EQ(Rgb(x, 100), FrameRgb(0, 0, 0)) << x;
    EXPECT_EQ(Rgb(3, 100), FrameRgb(0, 2, 0));

    // A container frame with no entry reports the sprite by name, once per draw.
    auto* broken = new CSprite();
    broken->Clear();
    broken->frameCount = 1;
    broken->frameEntries.assign(1, nullptr);
    Sprite_Add(broken);
    broken->DrawSimple(0, 10, 10);
    broken->DrawSimple(0, 10, 10);
    std::string log = DebugLog();
    const std::string line = std::string("Error attempting to draw sprite ") + broken->name + "\n";
    size_t first = log.find(line);
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_NE(log.find(line, first + 1), std::string::npos);

    auto* vector = new CSprite();
    vector->Clear();
    vector->kind = SPRITE_KIND_VECTOR;
    vector->frameCount = 1;
    Sprite_Add(vector);
    GraphicsFlush();
    vector->Draw(0, 10, 10, 1, 1, 0, 0xFFFFFF, 1);  // a vector sprite without vector data draws nothing
    EXPECT_FALSE(Pending());
    (void)index;
}

TEST_F(SpriteDraw, DuplicateOfAContainerSpriteOwnsItsPixels) {
    const int32_t index = LoadContainerSprite();
    const int32_t copy = Sprite_Duplicate(index);
    ASSERT_GE(copy, 0);
    CSprite* c = Sprite_Data(copy);
    ASSERT_EQ(c->frameBitmaps.size(), 2u);
    EXPECT_TRUE(c->ownEntries);
    EXPECT_EQ(c->frameBitmaps[1]->GetData(nullptr)[1 * 5 + 3], 0xFF000000u | FrameRgb(1, 3, 1));
    c->DrawSimple(1, 100, 50);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(Rgb(98 + x, 49 + y), FrameRgb(1, x, y)) << x << "," << y;
    // The copy's frames can now be merged and saved; the container sprite's cannot.
    EXPECT_EQ(c->Merge(*Sprite_Data(copy)), nullptr);
    EXPECT_EQ(c->frameCount, 4);
    EXPECT_STREQ(Sprite_Data(index)->Merge(*c), "sprite_merge() requires the destination sprite to have been duplicated");
}

// Sprites made while the game runs name their pages by the page table's ids, whatever the number:
// past 32767 live pages a new sprite still draws its own pixels (not nothing, and not those of the
// sprite whose page has the same low 16 bits), and a page handle that large names its page.
TEST_F(SpriteDraw, RunTimeSpritesPastThe32767thPageDrawTheirOwnPixels) {
    auto square = [](uint32_t argb) {
        auto* s = new CSprite();
        s->Clear();
        std::vector<uint32_t> pixels(4 * 4, argb);
        s->LoadFromImage(pixels.data(), 4, 4, 1, false, false, false, 0, 0, true);
        Sprite_Add(s);
        return s;
    };
    // Pages stand in for the many a game would have made (none needs a texture on the device).
    auto fillUpTo = [](int32_t id) {
        while (TexturePage_Count() < id) TexturePage_AddDeviceTexture(nullptr, 1, 1);
    };
    CSprite* green = square(0xFF00FF00u);
    const int32_t greenPage = green->FrameTexture(0);
    ASSERT_GE(greenPage, 0);
    fillUpTo(40000);
    CSprite* red = square(0xFFFF0000u);
    ASSERT_EQ(red->FrameTexture(0), 40000);
    fillUpTo(65536 + greenPage);
    CSprite* blue = square(0xFF0000FFu);
    ASSERT_EQ(blue->FrameTexture(0), 65536 + greenPage);
    green->DrawSimple(0, 10, 10);
    red->DrawSimple(0, 20, 10);
    blue->DrawSimple(0, 30, 10);
    EXPECT_EQ(Rgb(11, 11), 0x00FF00u);
    EXPECT_EQ(Rgb(21, 11), 0xFF0000u);
    EXPECT_EQ(Rgb(31, 11), 0x0000FFu);
    EXPECT_EQ(DebugLog().find("names no texture page"), std::string::npos) << DebugLog();
    // As a handle, such a page is a page, not an entry of the handle table.
    TextureHandleTarget target;
    ASSERT_TRUE(TextureHandle_Resolve(TextureHandle_FromPage(40000), &target));
    EXPECT_FALSE(target.isEntry);
    EXPECT_EQ(target.page, 40000);
    ASSERT_TRUE(TextureHandle_Resolve(TextureHandle_FromEntry(blue->FrameEntry(0)), &target));
    EXPECT_EQ(target.page, 65536 + greenPage);
}
