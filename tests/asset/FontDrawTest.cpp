// Drawing text with a container font on a real device: the pixels land where
// the glyphs say (compared with an image built from the glyph records), six
// vertices per glyph, scales, gradients, corner ids, alignment and lines.
#include <cmath>
#include <string>

#include "FontGfx.h"
#include "FontWide.h"
#include "draw/Draw_State.h"
#include "gamedata/writer/SampleGame.h"
#include "gfx/Colour_Convert.h"
#include "gfx/GPUState.h"
#include "gfx/Graphics_Transform.h"

namespace {

// A 16 x 8 glyph image: 'A' a solid 4 x 8 block at x 0, 'B' a hollow 5 x 8
// box at x 4, 'C' a solid block over x 9..15 (so no edge of the image is clear).
gamedata::Image GlyphImage() {
    gamedata::Image image{16, 8, std::vector<uint8_t>(16 * 8 * 4, 0)};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool hollow = x >= 5 && x <= 7 && y >= 1 && y <= 6;
            const bool opaque = !(x >= 4 && x <= 8 && hollow);
            uint8_t* p = &image.rgba[(y * 16 + x) * 4];
            p[0] = p[1] = p[2] = 255;
            p[3] = opaque ? 255 : 0;
        }
    return image;
}

gamedata::Font TestFont(float scale, bool withBox) {
    gamedata::Font f;
    f.name = "fnt_test";
    f.family = "Test";
    f.size = 8;
    f.scaleX = f.scaleY = scale;
    f.image = GlyphImage();
    f.glyphs = {{' ', 9, 0, 0, 8, 4, 0, {}}, {'A', 0, 0, 4, 8, 6, 1, {}}, {'B', 4, 0, 5, 8, 7, 0, {}},
                {'C', 9, 0, 7, 8, 8, 0, {}}};
    if (withBox) f.glyphs.push_back({0x25AF, 9, 0, 7, 8, 9, 0, {}});
    return f;
}

class FontDraw : public FontGfxTest {
protected:
    CFontKS* Load(float scale = 1.0f, bool withBox = true) {
        gamedata::GameData game;
        game.fonts = {TestFont(scale, withBox)};
        LoadFonts(game);
        return Font_Data(0);
    }
    // The expected pixel of a glyph rectangle drawn at (left, top) in red.
    static bool Covered(int gx, int gy) {
        const gamedata::Image image = GlyphImage();
        return image.rgba[(gy * 16 + gx) * 4 + 3] == 255;
    }
};

}  // namespace

TEST_F(FontDraw, DrawTextPutsEveryGlyphPixelWhereTheGlyphsSay) {
    ASSERT_NE(Load(), nullptr);
    Display_Clear(0, 1.0f, 0, kClearColour);
    Text_SetFont(0);
    SetDrawColourDirect(0x0000FF);  // red
    Text_Draw(10, 20, "ABA", -1, -1);
    GraphicsFlush();

    // The golden image: black, and red where a glyph's texel is opaque.
    struct Placed {
        int left, glyphX, width;
    };
    const Placed placed[] = {{11, 0, 4}, {16, 4, 5}, {24, 0, 4}};  // pen 10, +6 (A), +7 (B); A's offset 1
    std::vector<uint8_t> pixels(40 * 12 * 4);
    ASSERT_EQ(Device()->ReadPixels(0, 16, 40, 12, pixels.data()), gpu::OK);
    int mismatches = 0;
    for (int y = 16; y < 28; ++y)
        for (int x = 0; x < 40; ++x) {
            bool red = false;
            for (const Placed& p : placed)
                if (x >= p.left && x < p.left + p.width && y >= 20 && y < 28) red = Covered(p.glyphX + x - p.left, y - 20);
            const uint8_t* bgra = &pixels[((y - 16) * 40 + x) * 4];
            const uint32_t rgb = uint32_t{bgra[2]} << 16 | uint32_t{bgra[1]} << 8 | bgra[0];
            if (rgb != (red ? 0xFF0000u : 0u) && ++mismatches <= 5)
                ADD_FAILURE() << "pixel (" << x << "," << y << ") is " << std::hex << rgb;
        }
    EXPECT_EQ(mismatches, 0);

    // Alpha blends the glyph over what is below.
    Display_Clear(0, 1.0f, 0, kClearColour);
    SetDrawAlphaDirect(0.5);
    SetDrawColourDirect(0xFFFFFF);
    Text_Draw(10, 40, "A", -1, -1);
    const uint32_t half = Pixel(12, 44) & 0xFFFFFF;
    EXPECT_NEAR(static_cast<int>(half & 0xFF), 127, 2);
    EXPECT_EQ(Pixel(12, 39) & 0xFFFFFF, 0u);
}

TEST_F(FontDraw, EachGlyphEmitsSixVerticesAtItsRectangle) {
    CFontKS* font = Load(2.0f);
    ASSERT_NE(font, nullptr);
    GPUTexture* texture = TexturePage_GetTexture(font->entry->page);
    ASSERT_NE(texture, nullptr);
    TexturePageEntry e;
    std::memcpy(&e, font->entry, sizeof e);
    const float tw = TexturePage_Get(e.page)->texelWidth, th = TexturePage_Get(e.page)->texelHeight;

    // Scale 2: B starts at twice A's advance; its rectangle doubles too.
    font->Draw(100, 50, Wide(u"AB").data(), 0xFFFFFF, 1.0f);
    const Vertex24* v = LastQuad(texture);
    const float left = 100 + 6 * 2, right = left + 5 * 2, top = 50, bottom = 50 + 8 * 2;
    const float expected[6][2] = {{left, top}, {right, top}, {right, bottom}, {right, bottom}, {left, bottom}, {left, top}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(v[i].x, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(v[i].y, expected[i][1]) << i;
        EXPECT_EQ(v[i].colour, 0xFFFFFFFFu);
    }
    EXPECT_FLOAT_EQ(v[0].u, (e.sourceX + 4) * tw);
    EXPECT_FLOAT_EQ(v[2].u, (e.sourceX + 9) * tw);
    EXPECT_FLOAT_EQ(v[0].v, e.sourceY * th);
    EXPECT_FLOAT_EQ(v[2].v, (e.sourceY + 8) * th);

    // The gradient form places glyphs the same way.
    font->DrawColour(100, 50, Wide(u"AB").data(), 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1.0f);
    const Vertex24* g = LastQuad(texture);
    EXPECT_FLOAT_EQ(g[0].x, left);
    EXPECT_FLOAT_EQ(g[1].x, right);

    // An angle below 0.001 degrees draws exactly as no angle.
    font->DrawTransformed(30, 40, Wide(u"B").data(), 1.5f, 3.0f, 0.0f, 0x123456, 0.5f);
    std::vector<Vertex24> straight(LastQuad(texture), LastQuad(texture) + 6);
    font->DrawTransformed(30, 40, Wide(u"B").data(), 1.5f, 3.0f, 0.0005f, 0x123456, 0.5f);
    const Vertex24* almost = LastQuad(texture);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(std::memcmp(&almost[i], &straight[i], sizeof(Vertex24)), 0) << i;
    // A quarter turn: the glyph runs upwards from the pen.
    font->DrawTransformed(30, 40, Wide(u"B").data(), 1.0f, 1.0f, 90.0f, 0xFFFFFF, 1.0f);
    const Vertex24* turned = LastQuad(texture);
    EXPECT_NEAR(turned[1].x, 30, 1e-4);  // top-right
    EXPECT_NEAR(turned[1].y, 40 - 5, 1e-4);
    EXPECT_NEAR(turned[4].x, 30 + 8, 1e-4);  // bottom-left
}

TEST_F(FontDraw, MissingCharactersFallBackOrAreSkipped) {
    CFontKS* plain = Load(1.0f, false);
    ASSERT_NE(plain, nullptr);
    GPUTexture* texture = TexturePage_GetTexture(plain->entry->page);
    // Without the fallback glyph, missing characters neither draw nor move the pen.
    const Vertex24* before = LastQuad(texture);
    plain->Draw(0, 0, Wide(u"ZZ").data(), 0xFFFFFF, 1.0f);
    EXPECT_EQ(LastQuad(texture), before);
    plain->Draw(0, 0, Wide(u"ZAZB").data(), 0xFFFFFF, 1.0f);
    EXPECT_FLOAT_EQ(LastQuad(texture)[0].x, 6);  // B right after A

    Font_Free();
    Font_Init();
    CFontKS* boxed = Load(1.0f, true);
    texture = TexturePage_GetTexture(boxed->entry->page);
    boxed->Draw(0, 0, Wide(u"ZB").data(), 0xFFFFFF, 1.0f);
    EXPECT_FLOAT_EQ(LastQuad(texture)[0].x, 9);  // after the box's advance
}

TEST_F(FontDraw, GradientsAndCornerIdsColourEachCorner) {
    CFontKS* font = Load();
    GPUTexture* texture = TexturePage_GetTexture(font->entry->page);
    const uint32_t red = 0x0000FF, blue = 0xFF0000;
    // Two glyphs of equal advance: B then C would differ, so A twice.
    font->DrawColour(0, 0, Wide(u"AA").data(), red, blue, blue, red, 1.0f);
    const Vertex24* second = LastQuad(texture);
    const Vertex24* first = second - 6;
    const uint32_t mid = Colour_ToARGBWithAlpha(Colour_Merge(red, blue, 0.5f), 255);
    EXPECT_EQ(first[0].colour, 0xFFFF0000u);  // top-left: red
    EXPECT_EQ(first[1].colour, mid);          // top-right: half-way
    EXPECT_EQ(second[0].colour, mid);
    EXPECT_EQ(second[1].colour, 0xFF0000FFu);  // blue

    g_TexturePageCornerIds = true;
    font->Draw(0, 0, Wide(u"A").data(), 0x808080, 1.0f);
    const Vertex24* v = LastQuad(texture);
    // TL, TR, BR, BR, BL, TL as (red bit, blue bit).
    const std::pair<uint32_t, uint32_t> ids[6] = {{0, 0}, {0, 1}, {1, 0}, {1, 0}, {1, 1}, {0, 0}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(v[i].colour & ~0x10001u, 0xFF808080u & ~0x10001u) << i;
        EXPECT_EQ(std::make_pair((v[i].colour >> 16) & 1, v[i].colour & 1), ids[i]) << i;
    }
}

TEST_F(FontDraw, LinesAlignAndStepBySeparation) {
    CFontKS* font = Load();
    GPUTexture* texture = TexturePage_GetTexture(font->entry->page);
    Text_SetFont(0);
    // Three lines, separation 15, middle: up by 45 / 2 = 22.
    Text_SetValign(1);
    Text_Draw(50, 100, "B#B#B", 15, -1);
    const Vertex24* last = LastQuad(texture);
    EXPECT_FLOAT_EQ(last[0].y, 100 - 22 + 30);
    // Centre: "BC" is 7 + 8 = 15 wide and moves left by 7.
    Text_SetValign(0);
    Text_SetHalign(1);
    Text_Draw(50, 100, "BC", -1, -1);
    last = LastQuad(texture);
    EXPECT_FLOAT_EQ(last[0].x, 50 - 7 + 7);  // C after B's advance of 7
    // Separation 0 keeps every line at the same y; right alignment ends lines at x.
    Text_SetHalign(2);
    Text_Draw(50, 100, "B\nB", 0, -1);
    last = LastQuad(texture);
    EXPECT_FLOAT_EQ(last[0].y, 100);
    EXPECT_FLOAT_EQ(last[0].x, 50 - 7);
    EXPECT_FLOAT_EQ((last - 6)[0].y, 100);
}

TEST_F(FontDraw, ProportionalSpriteFontsDrawTheTrimmedFramesSideBySide) {
    // Frame 0 is opaque only in columns 2..5, and its entry is trimmed to them below; frame 1 is opaque
    // inside a one-pixel clear border.
    gamedata::Sprite sprite;
    sprite.name = "spr_letters";
    sprite.width = sprite.height = 8;
    gamedata::Image narrow{8, 8, std::vector<uint8_t>(8 * 8 * 4, 0)};
    for (int y = 0; y < 8; ++y)
        for (int x = 2; x < 6; ++x) std::memset(&narrow.rgba[(y * 8 + x) * 4], 255, 4);
    sprite.frames = {narrow, gamedata::MakeTestImage(8, 8, 0xFFFFFFFFu)};
    gamedata::GameData game;
    game.sprites = {sprite};
    LoadFonts(game);
    ASSERT_TRUE(Sprite_Exists(0));
    TexturePageEntry* trimmed = Sprite_Data(0)->FrameEntry(0);
    ASSERT_NE(trimmed, nullptr);
    TexturePageEntry e;
    std::memcpy(&e, trimmed, sizeof e);
    e.sourceX += 2;
    e.sourceWidth = e.targetWidth = 4;
    e.targetX = 2;
    std::memcpy(trimmed, &e, sizeof e);
    const int32_t font = Font_AddSpriteExt(0, "AB", true, 1);
    const CFontKS* f = Font_Data(font);
    ASSERT_EQ(f->glyphs.size(), 3u);                 // space, A, B
    EXPECT_EQ(f->glyphs[1]->advance, 1 + 4);         // separation + trimmed width
    EXPECT_EQ(f->glyphs[1]->offset, -2);
    EXPECT_EQ(f->glyphs[0]->advance, 1 + 8);         // the space: the widest advance

    Display_Clear(0, 1.0f, 0, kClearColour);
    Text_SetFont(font);
    SetDrawColourDirect(0xFFFFFF);
    Text_Draw(20, 20, "A B", -1, -1);
    GraphicsFlush();
    // A's columns start at the pen; the space moves by 9; B's frame starts at 34 (its border is clear).
    const struct {
        int x;
        bool lit;
    } columns[] = {{19, false}, {20, true}, {23, true}, {24, false}, {34, false}, {35, true}, {40, true}, {41, false}};
    for (const auto& c : columns) EXPECT_EQ((Pixel(c.x, 24) & 0xFFFFFF) == 0xFFFFFF, c.lit) << c.x;
}

TEST_F(FontDraw, WithoutAFontTextUsesTheDefaultFont) {
    Display_Clear(0, 1.0f, 0, kClearColour);
    Text_SetFont(-1);
    SetDrawColourDirect(0xFFFFFF);
    const int32_t width = Text_StringWidth("Hi", -1, -1);
    ASSERT_GT(width, 4);
    Text_Draw(10, 100, "Hi", -1, -1);
    GraphicsFlush();
    std::vector<uint8_t> pixels(36 * 28 * 4);
    ASSERT_EQ(Device()->ReadPixels(4, 96, 36, 28, pixels.data()), gpu::OK);
    int inside = 0, outside = 0;
    for (int y = 96; y < 124; ++y)
        for (int x = 4; x < 40; ++x) {
            const bool lit = pixels[((y - 96) * 36 + (x - 4)) * 4] > 100;
            const bool within = x >= 10 && x < 10 + width && y >= 100 && y < 100 + Text_FontInUse()->TextHeight();
            (within ? inside : outside) += lit;
        }
    EXPECT_GT(inside, 10);
    EXPECT_EQ(outside, 0);
}

// A glyph that lands on no pixel of the target is not given to the device: a
// line of 100,000 glyphs drawn from the screen on gives the picture of its
// part on the screen, in one draw call, straight, turned and in the gradient
// form (of one colour: a gradient spreads over the whole text); the test is the whole transform's, so a world that brings the line
// back draws it.
TEST_F(FontDraw, GlyphsOffTheTargetAreLeftOutAndTheRestDrawnAlike) {
    CFontKS* font = Load();
    ASSERT_NE(font, nullptr);
    auto screen = [&] {
        GraphicsFlush();
        std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
        EXPECT_EQ(Device()->ReadPixels(0, 0, kWidth, kHeight, pixels.data()), gpu::OK);
        return pixels;
    };
    const std::vector<uint16_t> shown = Wide(std::u16string(120, u'B').c_str());  // 840 pixels: past every edge
    const std::vector<uint16_t> line = Wide(std::u16string(100000, u'B').c_str());
    for (const bool gradient : {false, true})
        for (const float angle : {0.0f, 30.0f, 200.0f}) {
            auto draw = [&](const std::vector<uint16_t>& text, float x) {
                if (gradient)
                    font->DrawTransformedColour(x, 240, text.data(), 1, 1, angle, 0xFF00, 0xFF00, 0xFF00, 0xFF00, 1);
                else
                    font->DrawTransformed(x, 240, text.data(), 1, 1, angle, 0xFFFFFF, 1);
            };
            Display_Clear(0, 1.0f, 0, kClearColour);
            draw(shown, 300);
            const std::vector<uint8_t> expected = screen();
            Display_Clear(0, 1.0f, 0, kClearColour);
            const uint64_t calls = DrawCalls();
            draw(line, 300);
            EXPECT_TRUE(screen() == expected) << "angle " << angle << (gradient ? ", gradient" : "");
            EXPECT_LE(DrawCalls() - calls, 1u) << "angle " << angle << (gradient ? ", gradient" : "");
            if (gradient || angle != 0.0f) continue;
            // The same line 100,000 pixels to the left, moved back by the world.
            Transform_SetTranslation(100000, 0, 0);
            Display_Clear(0, 1.0f, 0, kClearColour);
            draw(shown, 300 - 100000);
            Transform_SetIdentity();
            EXPECT_TRUE(screen() == expected);
        }
}
