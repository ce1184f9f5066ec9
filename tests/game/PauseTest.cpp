// The pause of a match through the harness: the pause menu's Escape runs script_pause_button with the
// pause menu as self (the menu object's own events belong to the HUD and call exactly that), over a
// dealt board under offscreen GL.
#include <gtest/gtest.h>

#include <string>

#include "BoardDeal.h"
#include "GameHarness.h"
#include "gfx/Surface_Main.h"
#include "GamePictures.h"
#include "game/ksl/Ksl_Assets.h"
#include "core/Code_Variable.h"
#include "world/Variable_BuiltIn.h"

namespace game_test {
namespace {

std::vector<double> ButtonRows(GameHarness& game, std::initializer_list<const char*> objects) {
    std::vector<double> rows;
    for (const char* object : objects)
        for (int32_t n = 0; CInstance* button = game.Instance(object, n); ++n) {
            EXPECT_EQ(game.Get(button, "x").Real(), 960) << object;
            rows.push_back(game.Get(button, "y").Real());
        }
    return rows;
}

// The mean of red, green and blue over a picture.
double Brightness(const Picture& p) {
    double sum = 0;
    for (uint32_t w : p.pixels) sum += double((w >> 16 & 0xFF) + (w >> 8 & 0xFF) + (w & 0xFF)) / 3;
    return p.pixels.empty() ? 0 : sum / double(p.pixels.size());
}

class Pause : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(game.Start());
        // The pause stops and starts the effects' particle systems, the bursts' among them.
        game.ActForParticleSystems();
        game.Step(1);  // start-up's positions and texts
        StartMatch(game, DealMode{false, false});
        DealFirstBoard(game);
        game.SetGlobal("game_opponent", "CPU");
        game.SetGlobal("ai_opponent_cfg", 25);
        game.SetGlobal("game_mode", "LONG");
        game.SetGlobal("game_level", 2);
        game.SetGlobal("pauseon", 0);
        game.SetGlobal("pause_options", 0);
        game.SetGlobal("selector_show", 0);
        game.Step(1);
        // What the match controller and the pause menu's Create do for it.
        menu = MakeInstance(game, "obj_pause_menu");
        ASSERT_NE(menu, nullptr);
        game.Set(menu, "place_y", game.Global("pause_place_y"));
        game.Set(menu, "pause_surface", -1);
        game.Set(menu, "spr_pause_surface", -1);
    }

    // The screen the pause captures, as the surface controller and the HUD draw it: the board's
    // background surface, and a round title on its band in outlined text.
    void DrawScreen() {
        game.CallScript("script_bg_surface_create", menu);
        game.Call("surface_set_target", {g_ApplicationSurface});
        game.Call("draw_surface", {game.Global("surf_bg"), 0, 0});
        game.CallScript("script_draw_hud_title_bar", menu, {960, 540, 30, 7});
        game.Call("draw_set_font", {ksl::font_menu});
        game.Call("draw_set_halign", {1});
        game.Call("draw_set_valign", {1});
        const ksl::Value green = game.Global("col_hud_titles_green");
        game.CallScript("draw_text_transformed_color_border", menu,
                        {960, 540, "ROUND 2", 1, 1, 0, green, green, green, green, 1, 0, 2});
        game.Call("surface_reset_target");
    }

    // Escape on the pause menu.
    void Escape() { game.CallScript("script_pause_button", menu); }

    GameHarness game;
    CInstance* menu = nullptr;
};

TEST_F(Pause, EscapeFreezesTheBoardUnderADarkenedBlurredCopyOfTheScreenWithItsTitleAndFourButtons) {
    const int32_t arrows = game.InstanceCount("obj_arrow");
    ASSERT_GT(arrows, 0);
    DrawScreen();
    const Picture screen = game.ReadSurface(g_ApplicationSurface);
    ASSERT_GT(screen.width, 0);
    ExpectMatchesGolden(screen, "round_title_over_board");
    // The title at full size: two black rings behind the face.
    ExpectMatchesGolden(Cropped(screen, 700, 490, 520, 100), "round_title_close", 1);
    game.SetGlobal("sound_fx", 1);
    game.SetGlobal("music_fx", 0);

    Escape();
    EXPECT_EQ(game.Global("pauseon").Real(), 1);
    EXPECT_EQ(game.Get(menu, "LOC_pauseon").Real(), 1);
    EXPECT_EQ(Alarm(menu, 0), 1);
    // The board is frozen from the next step on; the pause menu and the service objects stay.
    game.Step(1);
    EXPECT_EQ(game.InstanceCount("obj_arrow"), 0);
    EXPECT_EQ(game.Instance("obj_pause_menu"), menu);
    // The three title lines, and the figure behind them around (960, place_y + 100).
    EXPECT_EQ(game.Get(menu, "title_opponent").Text(), "CPU HARD");
    EXPECT_EQ(game.Get(menu, "title_game_mode").Text(), "15 BALLS");
    EXPECT_EQ(game.Get(menu, "title_round").Text(), "ROUND 2-3");
    for (const char* left : {"var_bg_x1", "var_bg_x4"}) {
        EXPECT_GE(game.Get(menu, left).Real(), 470);
        EXPECT_LE(game.Get(menu, left).Real(), 490);
    }
    for (const char* right : {"var_bg_x2", "var_bg_x3"}) {
        EXPECT_GE(game.Get(menu, right).Real(), 1430);
        EXPECT_LE(game.Get(menu, right).Real(), 1450);
    }
    const double cy = game.Global("pause_place_y").Real() + 100;
    EXPECT_GE(game.Get(menu, "var_bg_y1").Real(), cy - 55);
    EXPECT_LE(game.Get(menu, "var_bg_y3").Real(), cy + 55 + 10 - 7);
    // Four buttons down the middle, without ads at 360, 540, 720 and 900.
    EXPECT_EQ(ButtonRows(game, {"obj_pause_btn_play", "obj_pause_btn_options", "obj_pause_btn_restart",
                                "obj_pause_btn_exit"}),
              (std::vector<double>{360, 540, 720, 900}));
    EXPECT_EQ(game.Global("pause_options_prev_sound").Real(), 1);
    EXPECT_EQ(game.Global("pause_options_prev_music").Real(), 0);

    // The picture: the screen blurred and darkened, fully opaque.
    const Picture picture = game.ReadSurface(game.Get(menu, "pause_surface").Real());
    ASSERT_EQ(picture.width, screen.width);
    ASSERT_EQ(picture.height, screen.height);
    for (uint32_t w : picture.pixels) ASSERT_EQ(w >> 24, 0xFFu);
    EXPECT_NEAR(Brightness(picture), Brightness(screen) * 0.3, 6);
    ExpectMatchesGolden(picture, "pause_picture");
    ExpectMatchesGolden(Cropped(picture, 700, 490, 520, 100), "pause_picture_close", 1);
}

TEST_F(Pause, TheOptionsPageGoesBackToTheMenuAndClosingRestoresTheBoard) {
    const int32_t arrows = game.InstanceCount("obj_arrow");
    Escape();
    game.Step(1);
    EXPECT_EQ(game.InstanceCount("obj_arrow"), 0);
    const double surface = game.Get(menu, "pause_surface").Real();
    ASSERT_EQ(game.Call("surface_exists", {surface}).Real(), 1);

    // The options button: its page's buttons (the full-screen switch on a desktop).
    game.SetGlobal("pause_options", 1);
    game.CallScript("script_pause_place_options_buttons", menu);
    EXPECT_EQ(ButtonRows(game, {"obj_pause_btn_opt_music", "obj_pause_btn_opt_sound", "obj_pause_btn_set_fullscreen",
                                "obj_pause_btn_opt_back_save_settings"}),
              (std::vector<double>{370, 540, 710, 900}));
    EXPECT_EQ(game.InstanceCount("obj_pause_btn_opt_touch"), 0);
    // The menu page's buttons go in their next step.
    for (const char* object : {"obj_pause_btn_play", "obj_pause_btn_options", "obj_pause_btn_restart", "obj_pause_btn_exit"})
        game.CallScript("script_pause_selfdestroy", game.Instance(object));
    game.Step(1);
    EXPECT_EQ(game.InstanceCount("obj_pause_btn_play"), 0);

    // Escape on the options page returns to the menu page, still paused.
    Escape();
    EXPECT_EQ(game.Global("pauseon").Real(), 1);
    EXPECT_EQ(game.Global("pause_options").Real(), 0);
    EXPECT_EQ(game.InstanceCount("obj_pause_btn_play"), 1);
    for (const char* object : {"obj_pause_btn_opt_music", "obj_pause_btn_opt_sound", "obj_pause_btn_set_fullscreen",
                               "obj_pause_btn_opt_back_save_settings"})
        game.CallScript("script_pause_options_selfdestroy", game.Instance(object));
    game.Step(1);
    EXPECT_EQ(game.InstanceCount("obj_pause_btn_opt_music"), 0);
    EXPECT_EQ(game.InstanceCount("obj_pause_btn_play"), 1);  // kept: its page is shown

    // Escape on the menu page closes the pause: the picture goes, the board comes back.
    Escape();
    EXPECT_EQ(game.Global("pauseon").Real(), 0);
    EXPECT_EQ(game.Get(menu, "LOC_pauseon").Real(), 0);
    EXPECT_EQ(game.Call("surface_exists", {surface}).Real(), 0);
    game.Step(1);
    EXPECT_EQ(game.InstanceCount("obj_arrow"), arrows);
    game.CallScript("script_pause_selfdestroy", game.Instance("obj_pause_btn_play"));
    game.Step(1);
    EXPECT_EQ(game.InstanceCount("obj_pause_btn_play"), 0);
}

TEST_F(Pause, TheTitleFollowsTheOpponentTheBallsAndTheRound) {
    struct Case {
        const char* opponent;
        double difficulty;
        const char* balls;
        double quick;
        const char* mode;
        double level;
        const char *opponentLine, *ballsLine, *roundLine;
    };
    const Case cases[] = {
        {"HUMAN", 0, "FULL", 0, "SHORT", 1, "HUMAN", "30 BALLS", "ROUND 1-1"},
        {"CPU", 1, "HALF", 0, "MEDIUM", 2, "CPU EXTREME", "15 BALLS", "ROUND 2-2"},
        {"CPU", 95, "FULL", 1, "MEDIUM", 2, "CPU EASY", "30 BALLS", "QUICK GAME"},
        // An unknown difficulty keeps the line of the pause before; an unknown round leaves it empty.
        {"CPU", 30, "FULL", 0, "LONG", 4, "CPU EASY", "30 BALLS", ""},
    };
    for (const Case& c : cases) {
        game.SetGlobal("game_opponent", c.opponent);
        game.SetGlobal("ai_opponent_cfg", c.difficulty);
        game.SetGlobal("game_balls_mode", c.balls);
        game.SetGlobal("quick_game", c.quick);
        game.SetGlobal("game_mode", c.mode);
        game.SetGlobal("game_level", c.level);
        Escape();
        EXPECT_EQ(game.Get(menu, "title_opponent").Text(), c.opponentLine) << c.difficulty;
        EXPECT_EQ(game.Get(menu, "title_game_mode").Text(), c.ballsLine) << c.difficulty;
        EXPECT_EQ(game.Get(menu, "title_round").Text(), c.roundLine) << c.difficulty;
        Escape();
        ASSERT_EQ(game.Global("pauseon").Real(), 0);
    }
}

}  // namespace
}  // namespace game_test
