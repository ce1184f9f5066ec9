// The game's one vector sprite, spr_white_bg (a white 1922 x 1082 rectangle
// about its centre), read from the generated container and drawn on a real
// device: whole at a quarter of its size, and small and tilted as the
// game-over screen shows its photo frame.
#include <gtest/gtest.h>

#include <optional>

#include "SwapemFiles.h"
#include "asset/Sprite_Main.h"
#include "draw/DrawWorld.h"
#include "gfx/Graphics_ReadBack.h"
#include "gfx/Graphics_Transform.h"

using namespace swapem_test;

namespace {

class SwapemVectorSprite : public GfxTest {
protected:
    void TearDown() override {
        Sprite_Init();
        TexturePage_FreeAll();
        g_GameDataBase = nullptr;
        g_GameDataSize = 0;
        GfxTest::TearDown();
    }
};

TEST_F(SwapemVectorSprite, TheWhiteBackgroundIsARectangleAboutItsCentre) {
    std::optional<gamedata::ChunkInfo> chunk = gamedata::FindChunk(ContainerBytes(), "SPRT");
    ASSERT_TRUE(chunk.has_value());
    g_GameDataBase = ContainerBytes().data();
    g_GameDataSize = ContainerBytes().size();
    ASSERT_TRUE(Sprite_Load(ContainerBytes().data() + chunk->offset + 8, chunk->size,
                            ChunkContext{ContainerBytes().data(), uint32_t(ContainerBytes().size()), false}))
        << DebugLog();
    CSprite* s = Sprite_Data(Sprite_Find("spr_white_bg"));
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->kind, SPRITE_KIND_VECTOR);
    EXPECT_EQ(s->width, 1922);
    EXPECT_EQ(s->height, 1082);
    EXPECT_EQ(s->xOrigin, 961);
    EXPECT_EQ(s->frameCount, 1);

    Graphics_SetViewProjection(0, 0, kWidth, kHeight, 0);
    Display_Clear(0xFF203040u, 1.0f, 0, kClearColour);
    s->Draw(0, 320, 200, 0.25f, 0.25f, 0, 0xFFFFFF, 1);  // 480.5 x 270.5 about (320, 200)
    s->Draw(0, 540, 400, 0.08f, 0.08f, 8, 0xFFFFFF, 1);  // the tilted photo frame
    GraphicsFlush();
    const drawworld::Picture p = test_picture::ReadBackBuffer();
    ASSERT_FALSE(p.pixels.empty());

    EXPECT_GE(p.At(320, 200) & 0xFF, 250u);  // white within the tint's rounding
    EXPECT_GE(p.At(81, 66) & 0xFF, 250u);
    const uint32_t background = p.At(2, 2);
    EXPECT_EQ(p.At(78, 200), background);
    EXPECT_EQ(p.At(320, 337), background);
    drawworld::ExpectMatchesGolden(p, "game_white_bg");
}

}  // namespace
