// The match's HUD, power bars, pause menu, in-game buttons and touch pads, through the harness in a
// match between two people (the harness acts for the parts of the game still unwritten until the
// first person is to move; from there on only the game runs).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "GameHarness.h"
#include "gfx/Surface_Main.h"
#include "GamePictures.h"
#include "MatchPlay.h"
#include "core/Code_Variable.h"
#include "game/ksl/Ksl_Assets.h"
#include "world/Variable_BuiltIn.h"

namespace game_test {
namespace {

class Hud : public testing::Test {
protected:
    void SetUp() override {
        options.settingsIni = "[audio]\nsound_fx=\"1\"\nmusic_fx=\"0\"\n";
    }

    // A match between two people, up to the first turn a person may play.
    void StartMatch() {
        game = std::make_unique<GameHarness>(options);
        ASSERT_TRUE(game->Start());
        game->Step(1);
        // The effects' start-up makes the game's particle systems (another part's, still unwritten).
        for (const char* system : {"particle_sys_teleport", "particle_sys_running", "particle_sys_powerball", "ps_mega"})
            if (ValueText(game->Global(system)) == "unset") game->SetGlobal(system, game->Call("part_system_create"));
        play = std::make_unique<MatchPlay>(*game, MatchMode{"SHORT", "HALF", false, false});
        // The HUD surface, as the surface controller makes it.
        game->SetGlobal("surf_hud", game->Call("surface_create", {1920, 52}));
        ASSERT_TRUE(play->StepUntil([&] { return game->Global("game_status").Text() == "PLAY"; }, 2000));
        // From here only the game runs: the creator flare sweeps and the person's selector comes up.
        auto ready = [&] {
            return game->Global("selector_show").Real() == 1 && game->Global("current_player").Text() == "HUMAN" &&
                   game->Global("flare_mode").Text() == "OFF";
        };
        for (int32_t s = 0; s < 400 && !ready(); ++s) game->Step(1);
        ASSERT_TRUE(ready());
        ASSERT_EQ(game->Global("selector_show").Real(), 1);
        ASSERT_EQ(game->Global("kb_selector_active").Real(), 1);
        side = game->Global("current_turn").Text();
        game->Call("draw_enable_drawevent", {1});
    }

    void PointAt(double x, double y) { game->PointAtRoom(x, y); }

    void Click(double x, double y) { game->ClickAtRoom(x, y); }

    CInstance* Bar() { return game->Instance(side == "GREEN" ? "obj_hud_green_bar" : "obj_hud_red_bar"); }
    std::string Lower() const { return side == "GREEN" ? "green" : "red"; }

    Options options;
    std::unique_ptr<GameHarness> game;
    std::unique_ptr<MatchPlay> play;
    std::string side;
};

TEST_F(Hud, ScoresCountUpAsFiveDigitCellsAndTheStripIsDrawnIntoTheHudSurface) {
    StartMatch();
    CInstance* hud = game->Instance("obj_hud_display");
    ASSERT_NE(hud, nullptr);
    const double shownGreen = game->Get(hud, "score_green").Real();
    EXPECT_EQ(shownGreen, game->Global("score_green").Real());
    // A jump of 25 is reached in 17 steps: eight of 2 while more than 10 behind, then nine of 1.
    const double start = game->Global("score_red").Real();
    game->SetGlobal("score_red", start + 25);
    std::vector<double> counted;
    for (int32_t s = 0; s < 18; ++s) {
        game->Step(1);
        counted.push_back(game->Get(hud, "score_red").Real() - start);
    }
    EXPECT_EQ(counted[7], 16);
    EXPECT_EQ(counted[16], 25);
    EXPECT_EQ(counted[17], 25);
    EXPECT_EQ(game->Global("hud_redraw").Real(), 0);

    game->SetGlobal("score_green", 120);
    game->SetGlobal("score_red", 123456);
    game->Call("draw_enable_drawevent", {0});  // the strip is drawn in the Step; the frames need no drawing
    game->Step(700);
    game->Call("draw_enable_drawevent", {1});
    EXPECT_EQ(game->Get(hud, "score_green").Real(), 120);
    EXPECT_EQ(game->Get(hud, "score_green_length").Real(), 5);
    ksl::Value cells = game->Get(hud, "var_score_green");
    std::string digits;
    for (int32_t i = 0; i < 5; ++i) {
        ksl::Value cell;
        ASSERT_TRUE(TypedValue_GetIndexed(cell.v, cells.v, i));
        digits += cell.Text();
    }
    EXPECT_EQ(digits, "00120");
    // The red score has not caught up yet: a count-up moves at most two points a step.
    EXPECT_EQ(game->Get(hud, "score_red").Real(), start + 25 + 2 * 700);
    game->SetGlobal("score_red", game->Get(hud, "score_red").Real() + 1);
    game->Step(1);
    EXPECT_EQ(game->Get(hud, "score_red_length").Real(), 5);
    // Green from x 252 to 452, red from 1340 to 1540, each digit 50 apart; the bars beside them.
    const Picture strip = game->ReadSurface(game->Global("surf_hud").Real());
    ASSERT_EQ(strip.width, 1920);
    ASSERT_EQ(strip.height, 52);
    auto inked = [&](int32_t x0, int32_t x1) {
        for (int32_t y = 0; y < 52; ++y)
            for (int32_t x = x0; x < x1; ++x)
                if ((strip.At(x, y) >> 24) != 0) return true;
        return false;
    };
    EXPECT_TRUE(inked(230, 275));
    EXPECT_TRUE(inked(430, 475));
    EXPECT_FALSE(inked(0, 220));
    EXPECT_FALSE(inked(1560, 1578));  // between the red digits and the red bar
    EXPECT_TRUE(inked(1320, 1360));
    ExpectMatchesGolden(strip, "hud_strip_scores_and_bars", 2);
}

TEST_F(Hud, ATitleLaysItsPanelAndCaptionsOverTheBoardAndAnUnknownTitleDrawsNothing) {
    StartMatch();
    auto frame = [&](double show, const ksl::Value& type) {
        game->SetGlobal("title_show", show);
        game->SetGlobal("title_show_type", type);
        game->Step(1);
        return game->ReadSurface(g_ApplicationSurface);
    };
    // White caption pixels where a round title's first line stands (the board there has none).
    auto caption = [](const Picture& p) {
        int32_t white = 0;
        for (int32_t y = 380; y < 420; ++y)
            for (int32_t x = 840; x < 1080; ++x)
                if ((p.At(x, y) & 0xFFFFFF) == 0xFFFFFF) ++white;
        return white;
    };
    // Titles the match does not know, or a title switched off, draw nothing.
    EXPECT_EQ(caption(frame(0, "TITLE_ROUND_TWO_GREEN")), 0);
    EXPECT_EQ(caption(frame(1, "BLANK")), 0);
    EXPECT_EQ(caption(frame(1, 7)), 0);
    // A round title: the taller panel (y 252 to 828) with two lines at 400 and 618.
    const Picture round = frame(1, "TITLE_ROUND_TWO_GREEN");
    EXPECT_GT(caption(round), 500);
    ExpectMatchesGolden(Cropped(round, 0, 200, 1920, 680), "hud_title_round_two_green");
}

TEST_F(Hud, AFullBarMarksThePowerReadyAndThePowerButtonFiresItAndDrainsTheBar) {
    StartMatch();
    CInstance* bar = Bar();
    ASSERT_NE(bar, nullptr);
    CInstance* power = game->Instance("obj_game_button_power");
    ASSERT_NE(power, nullptr);
    EXPECT_EQ(game->Get(power, "local_button_deactivated").Real(), 1);
    // Faded to the faint alpha (kept in single precision, 0.4 reads as a hair above 0.4 and takes one
    // more step down).
    EXPECT_NEAR(game->Get(power, "image_alpha").Real(), 0.375, 0.026);

    const int32_t sounds = game->SoundRequests(ksl::snd_power_bar);
    game->SetGlobal("wins_" + Lower(), game->Global("powerbonus_qty"));
    game->Set(bar, "allow_bar_calc", 1);
    int32_t steps = 0;
    while (game->Get(bar, "bar_progress_show").Real() < 296 && steps < 200) {
        game->Step(1);
        ++steps;
        if (steps == 1) {
            EXPECT_EQ(game->Get(bar, "bar_progress_show").Real(), 4);
            EXPECT_EQ(game->Global("powerbonus_" + Lower()).Real(), 1);  // ready from the first step at the maximum
        }
    }
    EXPECT_EQ(steps, 74);
    EXPECT_EQ(game->SoundRequests(ksl::snd_power_bar), sounds + 1);
    EXPECT_EQ(game->Get(bar, "bar_flash").Real(), 1);
    int32_t fade = 0;
    while (game->Get(bar, "bar_text_alpha").Real() < 1 - 1e-9 && fade < 100) {
        game->Step(1);
        ++fade;
    }
    EXPECT_EQ(fade, 39);  // the sweep's first step was the fill's last: 29 more, then a fade of 10
    game->Step(1);
    EXPECT_EQ(game->Get(bar, "allow_bar_calc").Real(), 0);
    EXPECT_EQ(game->SoundRequests(ksl::snd_power_bar), sounds + 1);

    // The power button has turned on for the side to move and faded up.
    EXPECT_EQ(game->Get(power, "local_button_deactivated").Real(), 0);
    EXPECT_EQ(game->Get(power, "power_button_mode").Text(), side);
    EXPECT_NEAR(game->Get(power, "image_alpha").Real(), 1, 1e-6);
    // Pressed, it grows; slid off and released elsewhere it fires nothing.
    PointAt(112, 596);
    game->Step(1);
    game->MouseDown(1);
    game->Step(1);
    EXPECT_NEAR(game->Get(power, "var_obj_scale").Real(), 1.15, 1e-9);
    PointAt(600, 700);
    game->Step(1);
    game->MouseUp(1);
    game->Step(2);
    EXPECT_EQ(game->Get(power, "var_obj_scale").Real(), 1);
    EXPECT_EQ(game->Global("powerbonus_" + Lower()).Real(), 1);

    Click(112, 596);
    EXPECT_EQ(Alarm(power, 0), 1);
    game->Step(1);
    EXPECT_EQ(game->Global("wins_" + Lower()).Real(), 0);
    EXPECT_EQ(game->Global("powerbonus_" + Lower()).Real(), 0);
    EXPECT_EQ(game->Global("powerbonus_" + Lower() + "_activated").Real(), 1);
    EXPECT_EQ(game->Get(bar, "bar_activated").Real(), 0);  // the text goes at once
    int32_t drain = 1;
    while (game->Get(bar, "bar_progress_show").Real() > 0 && drain < 200) {
        game->Step(1);
        ++drain;
    }
    EXPECT_EQ(drain, 60);
    game->Step(1);
    EXPECT_EQ(game->Get(bar, "allow_bar_calc").Real(), 0);
    EXPECT_EQ(game->Get(power, "local_button_deactivated").Real(), 1);
}

TEST_F(Hud, EscapePausesOverAGreyPictureAndThePagesButtonsSaveOnlyChangedSettings) {
    StartMatch();
    game->Step(2);  // a drawn frame for the pause to capture
    CInstance* menu = game->Instance("obj_pause_menu");
    ASSERT_NE(menu, nullptr);
    const std::string ini = game->SaveFolder() + "/settings.ini";
    const std::string before = ReadFile(ini);
    ASSERT_FALSE(before.empty());

    PointAt(960, 130);  // the cursor on the title plate, out of the picture's way
    game->KeyDown(27);
    game->Step(1);
    game->KeyUp(27);
    game->Step(1);
    EXPECT_EQ(game->Global("pauseon").Real(), 1);
    // Only the overlay, the click controller, the cursor and the bars' fix stay active, with the
    // main page's buttons made after them.
    for (const char* gone : {"obj_main_control", "obj_hud_display", "obj_hud_green_bar", "obj_game_button_power",
                             "obj_ball_selector", "obj_arrow"})
        EXPECT_EQ(game->InstanceCount(gone), 0) << gone;
    EXPECT_EQ(game->InstanceCount("obj_pause_menu"), 1);
    EXPECT_EQ(game->InstanceCount("obj_global_click_control"), 1);
    EXPECT_EQ(game->InstanceCount("obj_mouse"), 1);
    EXPECT_EQ(game->InstanceCount("obj_pause_btn_play"), 1);
    EXPECT_GE(game->Get(menu, "spr_pause_surface").Real(), 0);
    // Drawn at the design scale, also when the match began before the application surface had a size.
    EXPECT_EQ(game->Get(menu, "pause_surf_scale").Real(), 1);

    // The frozen picture is grey below the plate, beside the coloured captions of the buttons
    // down the middle.
    const Picture screen = game->ReadSurface(g_ApplicationSurface);
    ASSERT_EQ(screen.width, 1920);
    int32_t coloured = 0;
    for (int32_t y = 260; y < 1080; y += 3)
        for (int32_t x = 0; x < 1920; x += 3) {
            if (x >= 600 && x < 1320) continue;
            const uint32_t w = screen.At(x, y);
            if ((w >> 16 & 0xFF) != (w >> 8 & 0xFF) || (w >> 8 & 0xFF) != (w & 0xFF)) ++coloured;
        }
    EXPECT_EQ(coloured, 0);
    ExpectMatchesGolden(screen, "pause_main_page");

    // Options: sound off and on again, back: nothing written.
    Click(960, 540);
    game->Step(1);
    EXPECT_EQ(game->Global("pause_options").Real(), 1);
    EXPECT_EQ(game->InstanceCount("obj_pause_btn_play"), 0);
    EXPECT_EQ(game->InstanceCount("obj_pause_btn_opt_touch"), 0);  // a desktop shows full screen instead
    CInstance* sound = game->Instance("obj_pause_btn_opt_sound");
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(game->Get(sound, "y").Real(), 540);
    const int32_t releases = game->SoundRequests(ksl::snd_click_release);
    Click(960, 540);
    // The release sound waits for the press click to end, which the harness's
    // sound steps decide: not heard yet as the click's last step ends, heard
    // in the next although that step switches the sound off (it was let
    // through while it waited; the press click takes the allowance back).
    EXPECT_EQ(game->SoundRequests(ksl::snd_click_release), releases);
    game->Step(1);
    EXPECT_EQ(game->Global("sound_fx").Real(), 0);
    EXPECT_EQ(game->SoundRequests(ksl::snd_click_release), releases + 1);
    EXPECT_EQ(game->Global("click_temp_allow_sound").Real(), 0);
    EXPECT_EQ(game->Get(sound, "button_title").Text(), game->Call("ds_map_find_value", {game->Global("lang_ds_map"), "settings_sfx_off"}).Text());
    Click(960, 540);
    game->Step(1);
    EXPECT_EQ(game->Global("sound_fx").Real(), 1);
    Click(960, 900);  // back
    game->Step(1);
    EXPECT_EQ(game->Global("pause_options").Real(), 0);
    EXPECT_EQ(game->InstanceCount("obj_pause_btn_opt_sound"), 0);
    EXPECT_EQ(game->InstanceCount("obj_pause_btn_play"), 1);
    EXPECT_EQ(ReadFile(ini), before);

    // Full screen toggled and back: written.
    Click(960, 540);
    game->Step(1);
    const double fullscreen = game->Global("fullscreen").Real();
    Click(960, 710);
    game->Step(1);
    EXPECT_EQ(game->Global("fullscreen").Real(), 1 - fullscreen);
    Click(960, 900);
    game->Step(1);
    const std::string after = ReadFile(ini);
    EXPECT_NE(after, before);
    EXPECT_NE(after.find(fullscreen == 1 ? "full_screen=\"0" : "full_screen=\"1"), std::string::npos) << after;

    // Escape on the main page resumes.
    game->KeyDown(27);
    game->Step(1);
    game->KeyUp(27);
    game->Step(1);
    EXPECT_EQ(game->Global("pauseon").Real(), 0);
    EXPECT_EQ(game->InstanceCount("obj_pause_btn_play"), 0);
    EXPECT_EQ(game->InstanceCount("obj_main_control"), 1);
    game->KeyDown(8);  // Backspace pauses only on Android
    game->Step(1);
    game->KeyUp(8);
    game->Step(1);
    EXPECT_EQ(game->Global("pauseon").Real(), 0);
}

TEST_F(Hud, TheMenuButtonPausesAndRestartReentersTheGameRoomWhileExitGoesToTheMenu) {
    StartMatch();
    // One drawn frame: the application surface gets its size, which pointing at a room point reads
    // (before it, in a fresh process, there is none).
    game->Step(1);
    CInstance* controller = game->Instance("obj_main_control");
    Click(112, 113);
    game->Step(1);
    EXPECT_EQ(game->Global("pauseon").Real(), 1);
    Click(960, 720);  // restart
    game->Step(1);
    EXPECT_EQ(game->Room(), ksl::room_game);
    EXPECT_EQ(game->Global("pauseon").Real(), 0);
    ASSERT_NE(game->Instance("obj_main_control"), nullptr);
    EXPECT_NE(game->Instance("obj_main_control"), controller);
    EXPECT_EQ(game->Global("game_status").Text(), "PRE_DECIDE_FIRST_MOVE");

    game->KeyDown(27);
    game->Step(1);
    game->KeyUp(27);
    game->Step(1);
    EXPECT_EQ(game->Global("pauseon").Real(), 1);
    Click(960, 900);  // exit
    game->Step(1);
    EXPECT_EQ(game->Room(), ksl::room_menu);
    EXPECT_EQ(game->Global("pauseon").Real(), 0);
}

TEST_F(Hud, WithTouchControlsThePadsShowWhenAPersonMovesAndFadeAfterFiveSeconds) {
    options.settingsIni = "[audio]\nsound_fx=\"0\"\nmusic_fx=\"0\"\n[controls]\ntouch_controls=\"1\"\n";
    StartMatch();
    EXPECT_EQ(game->Global("touch_screen").Real(), 1);
    EXPECT_EQ(game->Global("touch_show").Real(), 1);
    const char* pads[] = {"obj_touch_left", "obj_touch_down", "obj_touch_right"};
    for (const char* pad : pads) ASSERT_EQ(game->InstanceCount(pad), 1) << pad;
    game->Step(1);
    for (const char* pad : pads) EXPECT_NEAR(game->Get(game->Instance(pad), "touch_alpha").Real(), 0.6, 1e-9) << pad;
    // A key lights its pad and dims the others; its release restarts the five seconds.
    game->KeyDown(37);
    game->Step(1);
    EXPECT_EQ(game->Get(game->Instance("obj_touch_left"), "touch_alpha").Real(), 1);
    EXPECT_NEAR(game->Get(game->Instance("obj_touch_down"), "touch_alpha").Real(), 0.6, 1e-9);
    game->KeyUp(37);
    game->Step(1);
    game->Step(299);
    EXPECT_NEAR(game->Get(game->Instance("obj_touch_left"), "touch_alpha").Real(), 0.6, 1e-9);
    game->Step(1);
    EXPECT_EQ(game->Get(game->Instance("obj_touch_left"), "touch_show_mode").Real(), 3);
    EXPECT_NEAR(game->Get(game->Instance("obj_touch_left"), "touch_alpha").Real(), 0.595, 1e-9);
    game->Step(118);
    EXPECT_GT(game->Get(game->Instance("obj_touch_down"), "touch_alpha").Real(), 0.001);
    game->Step(1);
    for (const char* pad : pads) EXPECT_LE(game->Get(game->Instance(pad), "touch_alpha").Real(), 1e-9) << pad;
}

}  // namespace
}  // namespace game_test
