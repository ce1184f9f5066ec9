// The runner's own chunk readers on the game's container (more readers join as they land): the
// object table with parents and inherited handlers, sprites, backgrounds, scripts, fonts and the extension package.
#include <gtest/gtest.h>

#include <optional>

#include "SwapemFiles.h"
#include "asset/Background_Main.h"
#include "asset/Extension_Class.h"
#include "world/Extension_Main.h"
#include "asset/Font_Main.h"
#include "asset/Script_Main.h"
#include "asset/Sprite_Main.h"
#include "core/Code_Unit.h"
#include "world/Event_Class.h"
#include "world/Object_Class.h"
#include "world/Object_Main.h"
#include "world/RunState.h"

using namespace swapem_test;

namespace {

class SwapemRunnerLoad : public ::testing::Test {
protected:
    void SetUp() override {
        Object_Free();
        Object_Init();
        g_GameDataVersion = 15;
        g_GameDataBase = ContainerBytes().data();
        g_GameDataSize = ContainerBytes().size();
    }
    void TearDown() override {
        Object_Free();
        g_GameDataBase = nullptr;
        g_GameDataSize = 0;
    }
    // Body of the first chunk with the tag (found by walking the chunk headers only).
    static ChunkContext Context() {
        return ChunkContext{ContainerBytes().data(), uint32_t(ContainerBytes().size()), false};
    }
    static std::pair<const uint8_t*, uint32_t> Chunk(const char* tag) {
        std::optional<gamedata::ChunkInfo> c = gamedata::FindChunk(ContainerBytes(), tag);
        if (!c) return {nullptr, 0};
        return {ContainerBytes().data() + c->offset + 8, c->size};
    }
};

}  // namespace

TEST_F(SwapemRunnerLoad, ObjectTableResolvesParentsAndInheritedHandlers) {
    auto [body, size] = Chunk("OBJT");
    ASSERT_NE(body, nullptr);
    ASSERT_TRUE(Object_Load(body, size, Context()));
    Object_LinkParents();
    EXPECT_EQ(g_ObjectCount, 136);
    EXPECT_EQ(Object_Find("obj_main_control"), 1);
    EXPECT_EQ(Object_Find("obj_gameover_btn_to_menu"), 135);

    // A ball defines only Create; its Step is obj_ball_main's (code id 259).
    CObjectType* ball = Object_Lookup(20);
    ASSERT_NE(ball, nullptr);
    ASSERT_NE(ball->parent, nullptr);
    EXPECT_STREQ(ball->parent->name, "obj_ball_main");
    int32_t owner = -1;
    CEvent* step = ball->FindEvent(3, 0, &owner);
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->code->index, 259);
    EXPECT_EQ(owner, 19);
    EXPECT_EQ(ball->GetOwnEvent(0, 0)->code->index, 261);

    // A menu button takes its press handler from the text-button parent (code id 203).
    CObjectType* quick = Object_Lookup(73);
    ASSERT_NE(quick, nullptr);
    ASSERT_NE(quick->FindEvent(6, 4), nullptr);
    EXPECT_EQ(quick->FindEvent(6, 4)->code->index, 203);
    EXPECT_EQ(quick->GetOwnEvent(6, 4), nullptr);

    // The controller's any-key and global-release rows are four handlers of their own.
    CObjectType* control = Object_Lookup(1);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->GetOwnEvent(5, 1)->code->index, 189);
    EXPECT_EQ(control->GetOwnEvent(6, 58)->code->index, 192);
    EXPECT_EQ(control->depth, 800000);
    EXPECT_EQ(control->mask, 106);
    EXPECT_EQ(Object_Lookup(104)->parent, Object_Lookup(103));  // a touch pad under its parent
}

TEST_F(SwapemRunnerLoad, SpriteTableLoadsEverySpriteWithItsName) {
    auto [body, size] = Chunk("SPRT");
    ASSERT_NE(body, nullptr);
    ASSERT_TRUE(Sprite_Load(body, size, Context()));
    ASSERT_EQ(Sprite_Count(), 116);
    for (int32_t i = 0; i < Sprite_Count(); ++i) {
        ASSERT_TRUE(Sprite_Exists(i)) << i;
        EXPECT_EQ(Sprite_Find(Sprite_Name(i)), i) << Sprite_Name(i);
    }
    ASSERT_EQ(Sprite_Find("spr_arrow"), 0);
    const CSprite* arrow = Sprite_Data(0);
    EXPECT_EQ(arrow->width, 56);
    EXPECT_EQ(arrow->height, 56);
    EXPECT_EQ(arrow->xOrigin, 28);
    EXPECT_EQ(arrow->frameCount, 1);
    EXPECT_EQ(arrow->rotationRadius, 40);  // corner (0,0) is 39.6 from (28,28)
    EXPECT_EQ(Sprite_Find("spr_arrow_active_halo"), 1);
    const CSprite* background = Sprite_Data(Sprite_Find("spr_white_bg"));
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->index, 115);
    EXPECT_EQ(background->width, 1922);
    Sprite_Init();
}

TEST_F(SwapemRunnerLoad, ScriptNamesAreReadFromTheSharedStrings) {
    auto [body, size] = Chunk("SCPT");
    ASSERT_NE(body, nullptr);
    ASSERT_TRUE(Script_Load(body, size, Context()));
    ASSERT_EQ(Script_Count(), 176);
    EXPECT_EQ(Script_Find("script_config_colors"), 0);
    EXPECT_EQ(Script_Find("script_game_leave_clean"), 10);
    EXPECT_EQ(Script_Data(10)->codeIndex, 10);
    Script_Free();
}

TEST_F(SwapemRunnerLoad, ExtensionPackageLoadsAndItsCallsDoNothing) {
    auto [body, size] = Chunk("EXTN");
    ASSERT_NE(body, nullptr);
    ASSERT_TRUE(Extension_Load(body, size, Context()));
    ASSERT_EQ(Extension_PackageCount(), 1);
    const CExtensionPackage* package = Extension_Package(0);
    ASSERT_NE(package, nullptr);
    ASSERT_EQ(package->files.size(), 1u);
    EXPECT_EQ(package->files[0]->kind, EXTENSION_KIND_NONE);
    EXPECT_EQ(package->files[0]->functions.size(), 11u);
    ASSERT_TRUE(Extension_Prepare());
    EXPECT_EQ(Extension_FindFunction("GoogleMobileAds_Init"), 1);
    EXPECT_EQ(Extension_FindFunction("GoogleMobileAds_BannerGetHeight"), 9);
    EXPECT_EQ(Extension_FindFunction("GoogleMobileAds_Unused11"), 11);

    // No library on this platform: a call answers true and leaves the result as it was.
    TypedValue args[2] = {TypedValue_FromReal(10), TypedValue_FromReal(20)};
    TypedValue result = TypedValue_FromReal(-5);
    EXPECT_TRUE(Extension_CallFunction(Extension_FindFunction("GoogleMobileAds_MoveBanner"), 2, args, result));
    EXPECT_EQ(result.kind, VALUE_REAL);
    EXPECT_EQ(result.real, -5.0);
    EXPECT_FALSE(Extension_CallFunction(12, 0, nullptr, result));
    // The file names no initialisation or finalisation function: game start and end go on.
    EXPECT_TRUE(Extension_CallInitFunctions());
    EXPECT_TRUE(Extension_CallFinalFunctions());
    Extension_Free();
}

TEST_F(SwapemRunnerLoad, BackgroundTableLoadsBothBackdrops) {
    auto [body, size] = Chunk("BGND");
    ASSERT_NE(body, nullptr);
    ASSERT_TRUE(Background_Load(body, size, Context()));
    ASSERT_EQ(Background_Count(), 2);
    EXPECT_EQ(Background_Find("bg_game_main"), 0);
    EXPECT_EQ(Background_Find("bg_menu"), 1);
    for (int32_t i = 0; i < 2; ++i) {
        const CBackground* b = Background_Data(i);
        ASSERT_NE(b, nullptr);
        ASSERT_NE(b->entry, nullptr);
        EXPECT_EQ(b->width, 1920);
        EXPECT_EQ(b->height, 1080);
    }
    Background_Init();
}

TEST_F(SwapemRunnerLoad, FontTableLoadsTheSevenFontsWithTheirGlyphs) {
    auto [body, size] = Chunk("FONT");
    ASSERT_NE(body, nullptr);
    ASSERT_TRUE(Font_LoadChunk(body, size, ContainerBytes().data(), ContainerBytes().size()));
    ASSERT_EQ(Font_Count(), 7);
    const char* names[] = {"font_hud_points", "font_hud_score", "font_progress_bar", "font_menu",
                           "font_menu_large", "font_unused_5", "font_info"};
    for (int32_t i = 0; i < 7; ++i) {
        EXPECT_EQ(Font_Find(names[i]), i);
        const CFontKS* font = Font_Data(i);
        ASSERT_NE(font, nullptr) << i;
        EXPECT_STREQ(font->GetFontName(), "DejaVu Sans");
        EXPECT_EQ(font->charset, 1);
        EXPECT_EQ(font->antiAlias, 2);
        ASSERT_NE(font->entry, nullptr);
        EXPECT_GT(font->imageWidth, 0);
        EXPECT_GT(font->TextHeight(), 0);
    }
    // The score font has the digits and the space only.
    CFontKS* score = Font_Data(1);
    EXPECT_EQ(score->glyphs.size(), 11u);
    EXPECT_EQ(score->GetSize(), 51);
    ASSERT_NE(score->GetGlyph('7'), nullptr);
    EXPECT_EQ(score->GetGlyph('A'), nullptr);  // no fallback glyph in it
    // The text fonts carry Latin and Cyrillic.
    CFontKS* info = Font_Data(6);
    for (uint32_t c : {uint32_t{'W'}, uint32_t{0x0416}, uint32_t{0x044F}}) {
        ASSERT_NE(info->GetGlyph(c), nullptr) << c;
        EXPECT_EQ(info->GetGlyph(c)->character, c);
        EXPECT_GT(info->GetGlyphAdvance(c), 0) << c;
    }
    Font_Free();
}
