// The game's utilities through the harness: titles and delays, outlined text (its draw log), the
// statistics texts, settings.ini and stats.ini written in the run's save folder, the statistics
// screen's values, blur and desaturation, the banner's status, the game surfaces, the main menu's
// layout, and the services the game reads (the one-step pause event, mouse positions in GUI
// coordinates).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "GameHarness.h"
#include "gfx/Surface_Main.h"
#include "app/Window_Main.h"
#include "core/Code_Constant.h"
#include "core/Code_Variable.h"
#include "game/ksl/Ksl_Assets.h"
#include "draw/Graphics_Text.h"
#include "gfx/Graphics_Device.h"
#include "gfx/Graphics_Window.h"
#include "platform/window/Platform_Window.h"
#include "world/Graphics_WindowView.h"
#include "world/Variable_BuiltIn.h"

namespace game_test {
namespace {

using game_test::ReadFile;

// ---- titles and delays ----

TEST(Titles, TitlesAndDelaysParkTheMatchAndArmAlarmOneForTheirLength) {
    GameHarness game;
    ASSERT_TRUE(game.Start());
    CInstance* control = MakeInstance(game, "obj_main_control");
    ASSERT_NE(control, nullptr);

    game.SetGlobal("delta", 1);
    game.CallScript("script_create_title", control, {"TITLE_REMOVE_BLOCKS", "REMOVE_BLOCKS_BEGIN", 2});
    EXPECT_EQ(game.Global("game_status").Text(), "TITLE_REMOVE_BLOCKS");
    EXPECT_EQ(game.Global("title_show_type").Text(), "TITLE_REMOVE_BLOCKS");
    EXPECT_EQ(game.Global("title_show").Real(), 1);
    EXPECT_EQ(game.Global("game_status_next").Text(), "REMOVE_BLOCKS_BEGIN");
    EXPECT_EQ(Alarm(control, 1), 120);

    // A delay replaces the wait and leaves the title globals alone; at delta 2 it lasts half as long.
    game.SetGlobal("title_show", 0);
    game.SetGlobal("delta", 2);
    game.CallScript("script_create_delay", control, {"BLANK", "END_CONTINUES", 1});
    EXPECT_EQ(game.Global("game_status").Text(), "BLANK");
    EXPECT_EQ(game.Global("game_status_next").Text(), "END_CONTINUES");
    EXPECT_EQ(game.Global("title_show").Real(), 0);
    EXPECT_EQ(game.Global("title_show_type").Text(), "TITLE_REMOVE_BLOCKS");
    EXPECT_EQ(Alarm(control, 1), 30);
    game.SetGlobal("delta", 1.5);
    game.CallScript("script_create_title", control, {"TITLE_NO_MORE_MOVES", "REMOVE_BLOCKS", 3});
    EXPECT_EQ(Alarm(control, 1), 120);

    // The any-key form waits for the player: the alarm is not touched, the controller's flag goes up.
    game.CallScript("script_create_title_anykey", control, {"TITLE_GAME_IS_OVER", "PLAY"});
    EXPECT_EQ(game.Get(control, "anykey_title").Real(), 1);
    EXPECT_EQ(game.Global("game_status_next").Text(), "PLAY");
    EXPECT_EQ(game.Global("title_show").Real(), 1);
    EXPECT_EQ(Alarm(control, 1), 120);

    // The game-over form keeps the next state and the alarm of the wait before it.
    game.SetGlobal("game_status_next", "KEPT");
    game.CallScript("script_create_title_gameover", control, {"TITLE_GAME_IS_OVER"});
    EXPECT_EQ(game.Global("game_status").Text(), "TITLE_GAME_IS_OVER");
    EXPECT_EQ(game.Global("game_status_next").Text(), "KEPT");
    EXPECT_EQ(game.Get(control, "anykey_title").Real(), 0);
}

// ---- outlined text ----

TEST(OutlinedText, TheMenusBorderDrawsTwoBlackRingsOfEightThenTheFace) {
    Options options;
    options.loggedBuiltins = {"draw_set_colour", "draw_text_transformed", "draw_text_ext_transformed_color",
                              "draw_text", "draw_text_transformed_colour"};
    GameHarness game(options);
    ASSERT_TRUE(game.Start());
    game.ClearCallLog();
    game.CallScript("draw_text_ext_transformed_color_border",
                    nullptr, {100, 200, "AB", -1, -1, 1.5, 1.5, 0, 255, 255, 65280, 65280, 0.5, 0, 2});
    const std::vector<std::string> expected = {
        "draw_set_colour(0)",
        "draw_text_transformed(102, 202, \"AB\", 1.5, 1.5, 0)", "draw_text_transformed(98, 198, \"AB\", 1.5, 1.5, 0)",
        "draw_text_transformed(100, 202, \"AB\", 1.5, 1.5, 0)", "draw_text_transformed(102, 200, \"AB\", 1.5, 1.5, 0)",
        "draw_text_transformed(100, 198, \"AB\", 1.5, 1.5, 0)", "draw_text_transformed(98, 200, \"AB\", 1.5, 1.5, 0)",
        "draw_text_transformed(98, 202, \"AB\", 1.5, 1.5, 0)", "draw_text_transformed(102, 198, \"AB\", 1.5, 1.5, 0)",
        "draw_text_transformed(101, 201, \"AB\", 1.5, 1.5, 0)", "draw_text_transformed(99, 199, \"AB\", 1.5, 1.5, 0)",
        "draw_text_transformed(100, 201, \"AB\", 1.5, 1.5, 0)", "draw_text_transformed(101, 200, \"AB\", 1.5, 1.5, 0)",
        "draw_text_transformed(100, 199, \"AB\", 1.5, 1.5, 0)", "draw_text_transformed(99, 200, \"AB\", 1.5, 1.5, 0)",
        "draw_text_transformed(99, 201, \"AB\", 1.5, 1.5, 0)", "draw_text_transformed(101, 199, \"AB\", 1.5, 1.5, 0)",
        "draw_text_ext_transformed_color(100, 200, \"AB\", -1, -1, 1.5, 1.5, 0, 255, 255, 65280, 65280, 0.5)",
    };
    EXPECT_EQ(game.CallLog(), expected);

    // Fewer rings: none at all for 0 (and no colour set), three for 2.5.
    struct Case {
        double d;
        size_t draws;
        bool colourSet;
    };
    for (const Case& c : {Case{0, 0, false}, Case{-1, 0, false}, Case{2.5, 24, true}, Case{1, 8, true}}) {
        game.ClearCallLog();
        game.CallScript("draw_text_ext_transformed_color_border",
                        nullptr, {0, 0, "X", -1, -1, 1, 1, 0, 1, 1, 1, 1, 1, 7, c.d});
        const std::vector<std::string>& log = game.CallLog();
        ASSERT_EQ(log.size(), c.draws + (c.colourSet ? 2 : 1)) << c.d;
        EXPECT_EQ(log.front() == "draw_set_colour(7)", c.colourSet) << c.d;
        EXPECT_EQ(log.back().rfind("draw_text_ext_transformed_color(", 0), 0u) << c.d;
        if (c.d == 2.5) {
            EXPECT_EQ(log[1], "draw_text_transformed(2.5, 2.5, \"X\", 1, 1, 0)");
            EXPECT_EQ(log[9], "draw_text_transformed(1.5, 1.5, \"X\", 1, 1, 0)");
            EXPECT_EQ(log[17], "draw_text_transformed(0.5, 0.5, \"X\", 1, 1, 0)");
        }
    }

    // The HUD's single ring is drawn even at distance 0; draw_text_outline_ext counts up to its width.
    game.ClearCallLog();
    game.CallScript("draw_text_transformed_color_border", nullptr, {5, 5, "T", 1, 1, 0, 1, 2, 3, 4, 1, 9, 0});
    ASSERT_EQ(game.CallLog().size(), 10u);
    EXPECT_EQ(game.CallLog()[1], "draw_text_transformed(5, 5, \"T\", 1, 1, 0)");
    EXPECT_EQ(game.CallLog()[9], "draw_text_transformed_colour(5, 5, \"T\", 1, 1, 0, 1, 2, 3, 4, 1)");
    game.ClearCallLog();
    game.CallScript("draw_text_outline_ext", nullptr, {"T", 10, 10, 255, 3, 2.5});
    ASSERT_EQ(game.CallLog().size(), 1u + 16u + 2u);
    EXPECT_EQ(game.CallLog()[1], "draw_text(11, 11, \"T\")");
    EXPECT_EQ(game.CallLog()[9], "draw_text(12, 12, \"T\")");
    EXPECT_EQ(game.CallLog()[17], "draw_set_colour(255)");
    EXPECT_EQ(game.CallLog()[18], "draw_text(10, 10, \"T\")");
}

// ---- statistics texts ----

TEST(Formats, ScoresArePaddedToFiveDigitsLongerOnesShownWholeAndDatesReadDayMonthYear) {
    GameHarness game;
    ASSERT_TRUE(game.Start());
    struct Score {
        double score;
        const char* text;
    };
    for (const Score& s : {Score{0, "00000"}, Score{42, "00042"}, Score{9, "00009"}, Score{10, "00010"},
                           Score{999, "00999"}, Score{1000, "01000"}, Score{99999, "99999"},
                           Score{100000, "100000"}, Score{250000, "250000"}, Score{12.5, "00012.50"},
                           Score{-5, "0000-5"}})
        EXPECT_EQ(game.CallScript("script_stats_scoreformat", nullptr, {s.score}).Text(), s.text) << s.score;

    EXPECT_EQ(game.CallScript("script_dateformat_ddmtyy", nullptr, {0}).Text(), "-- --- -----");
    const ksl::Value fifthOfMarch = game.Call("date_create_datetime", {2017, 3, 5, 13, 30, 0});
    EXPECT_EQ(game.CallScript("script_dateformat_ddmtyy", nullptr, {fifthOfMarch}).Text(), "05 MAR 2017");
    const ksl::Value lastOfDecember = game.Call("date_create_datetime", {2024, 12, 31, 0, 0, 0});
    EXPECT_EQ(game.CallScript("script_dateformat_ddmtyy", nullptr, {lastOfDecember}).Text(), "31 DEC 2024");
    // A month missing from the texts leaves two blanks side by side.
    game.Call("ds_map_delete", {game.Global("lang_ds_map"), "date_mar"});
    EXPECT_EQ(game.CallScript("script_dateformat_ddmtyy", nullptr, {fifthOfMarch}).Text(), "05  2017");
}

// The numbers of a logged call: "name(a, b, ...)" gives a, b, ... (a text argument reads as 0).
std::vector<double> Arguments(const std::string& call) {
    std::vector<double> values;
    std::string rest = call.substr(call.find('(') + 1);
    rest.pop_back();
    for (size_t from = 0; from <= rest.size();) {
        const size_t comma = std::min(rest.find(", ", from), rest.size());
        values.push_back(std::atof(rest.substr(from, comma - from).c_str()));
        from = comma + 2;
    }
    return values;
}

// ---- title bars ----

TEST(TitleBars, TheScreensBandIsJitteredAtEachCreateAndDrawnAsThreeFansOverItsCorners) {
    Options options;
    options.loggedBuiltins = {"draw_set_colour", "draw_primitive_begin", "draw_vertex", "draw_sprite_ext",
                              "draw_rectangle"};
    GameHarness game(options);
    ASSERT_TRUE(game.Start());
    CInstance* self = MakeInstance(game, "obj_stats_control");
    ASSERT_NE(self, nullptr);
    game.Call("draw_set_font", {ksl::font_menu});
    const double w = game.Call("string_width", {"STATISTICS"}).Real() * 1.1 * 1.5;
    const double h = game.Call("string_height", {"STATISTICS"}).Real() * 0.9;
    const double hw = double(int64_t(w) / 2), hh = double(int64_t(h) / 2);  // truncated, then halved
    std::set<std::vector<double>> shapes;
    for (int run = 0; run < 10; ++run) {
        game.CallScript("script_draw_title_bar_create", self, {960, 90, "STATISTICS", 1.5, 0.9});
        EXPECT_DOUBLE_EQ(game.Get(self, "var_obj_width").Real(), w);
        EXPECT_EQ(game.Get(self, "var_obj_width_half").Real(), hw);
        EXPECT_EQ(game.Get(self, "var_obj_height_half").Real(), hh);
        std::vector<double> corners;
        for (const char* name : {"var_bg_x1", "var_bg_x2", "var_bg_x3", "var_bg_x4", "var_bg_y1", "var_bg_y2",
                                 "var_bg_y3", "var_bg_y4"})
            corners.push_back(game.Get(self, name).Real());
        // x: the half width, 0 to 20 more and 18 x xscale outwards; y: 0 to 5 more (and 2 at the top).
        for (int c : {0, 3}) {
            EXPECT_LE(corners[c], 960 - hw - 27);
            EXPECT_GE(corners[c], 960 - hw - 47);
        }
        for (int c : {1, 2}) {
            EXPECT_GE(corners[c], 960 + hw + 27);
            EXPECT_LE(corners[c], 960 + hw + 47);
        }
        for (int c : {4, 5}) {
            EXPECT_LE(corners[c], 90 - hh - 2);
            EXPECT_GE(corners[c], 90 - hh - 7);
        }
        for (int c : {6, 7}) {
            EXPECT_GE(corners[c], 90 + hh);
            EXPECT_LE(corners[c], 90 + hh + 5);
        }
        shapes.insert(corners);
    }
    EXPECT_GT(shapes.size(), 1u);  // a new jitter at each create

    // The draw: a black rim 6 pixels out, the edge 4 out, then the inside on the corners themselves.
    auto at = [&](const char* name) { return game.Get(self, name).Real(); };
    const double x[4] = {at("var_bg_x1"), at("var_bg_x2"), at("var_bg_x3"), at("var_bg_x4")};
    const double y[4] = {at("var_bg_y1"), at("var_bg_y2"), at("var_bg_y3"), at("var_bg_y4")};
    const int out[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    std::vector<std::string> expected;
    auto vertex = [&](int c, double grow) {
        expected.push_back("draw_vertex(" + ValueText(ksl::Value(x[c] + out[c][0] * grow)) + ", " +
                           ValueText(ksl::Value(y[c] + out[c][1] * grow)) + ")");
    };
    for (const auto& [colour, grow] : {std::pair{0.0, 6.0}, std::pair{255.0, 4.0}, std::pair{65280.0, 0.0}}) {
        expected.push_back("draw_set_colour(" + ValueText(ksl::Value(colour)) + ")");
        expected.push_back("draw_primitive_begin(6)");
        for (int c = 0; c < 4; ++c) vertex(c, grow);
        if (grow > 0) vertex(0, grow);
    }
    for (int again = 0; again < 2; ++again) {  // drawing alone repeats the same shape
        game.ClearCallLog();
        game.CallScript("script_draw_title_bar_draw", self, {65280, 255});
        EXPECT_EQ(game.CallLog(), expected);
    }

    // The HUD's band one tile wide each side: its top and bottom edges have no length.
    game.ClearCallLog();
    game.CallScript("script_draw_hud_title_bar", self, {960, 540, 1, 7});
    const std::vector<std::string>& log = game.CallLog();
    ASSERT_EQ(log.size(), 10u);
    EXPECT_EQ(Arguments(log[4])[2], 960);  // top edge at x - 32(a - 1)
    EXPECT_EQ(Arguments(log[4])[4], 0);    // its xscale
    EXPECT_EQ(Arguments(log[5])[4], 0);
    EXPECT_EQ(Arguments(log[6])[4], 12);   // the side edges: 2b - 2
    EXPECT_EQ(Arguments(log[7])[6], 270);
    for (size_t i = 0; i < 8; ++i) EXPECT_NEAR(Arguments(log[i])[8], 0.7, 1e-9) << log[i];
    EXPECT_EQ(log[8].rfind("draw_set_colour(", 0), 0u);
    EXPECT_EQ(log[9], "draw_rectangle(960, 348, 959, 731, 0)");
}

// ---- settings.ini ----

TEST(SettingsFile, BothSavesRewriteTheWholeFileKeepingTheOtherSections) {
    Options options;
    options.settingsIni = std::string(
        "[interface]\r\nlanguage=\"en\"\r\n[audio]\r\nsound_fx=\"1.000000\"\r\nmusic_fx=\"0.000000\"\r\n"
        "[controls]\r\ntouch_controls=\"0.000000\"\r\nfull_screen=\"1.000000\"\r\n"
        "[gameplay]\r\ndifficulty=\"50.000000\"\r\nlength_mode=\"1.000000\"\r\nballs_mode=\"1.000000\"\r\n");
    GameHarness game(options);
    ASSERT_TRUE(game.Start());
    EXPECT_EQ(game.Global("ai_opponent_cfg").Real(), 50);
    EXPECT_EQ(game.Global("game_mode").Text(), "MEDIUM");
    EXPECT_EQ(game.Global("game_balls_mode").Text(), "FULL");
    const std::string path = game.SaveFolder() + "/settings.ini";

    // The settings page changes the language and sound; each read puts sections and keys in front.
    game.SetGlobal("language", "ru");
    game.SetGlobal("sound_fx", 0);
    game.CallScript("script_save_settings", nullptr);
    EXPECT_EQ(ReadFile(path),
              "[gameplay]\r\nballs_mode=\"1.000000\"\r\nlength_mode=\"1.000000\"\r\ndifficulty=\"50.000000\"\r\n"
              "[controls]\r\nfull_screen=\"1.000000\"\r\ntouch_controls=\"0.000000\"\r\n"
              "[audio]\r\nmusic_fx=\"0.000000\"\r\nsound_fx=\"0.000000\"\r\n[interface]\r\nlanguage=\"ru\"\r\n");

    // The game options: a long game of 15 balls against the hard computer.
    game.SetGlobal("ai_opponent_cfg", 25);
    game.SetGlobal("game_mode", "LONG");
    game.SetGlobal("game_balls_mode", "HALF");
    game.CallScript("script_save_game_options", nullptr);
    EXPECT_EQ(ReadFile(path),
              "[interface]\r\nlanguage=\"ru\"\r\n[audio]\r\nsound_fx=\"0.000000\"\r\nmusic_fx=\"0.000000\"\r\n"
              "[controls]\r\ntouch_controls=\"0.000000\"\r\nfull_screen=\"1.000000\"\r\n"
              "[gameplay]\r\ndifficulty=\"25.000000\"\r\nlength_mode=\"2.000000\"\r\nballs_mode=\"0.000000\"\r\n");

    // A mode the game does not know is written as 0.
    game.SetGlobal("game_mode", "ENDLESS");
    game.CallScript("script_save_game_options", nullptr);
    EXPECT_NE(ReadFile(path).find("length_mode=\"0.000000\""), std::string::npos);
}

TEST(SettingsFile, AFirstSaveCreatesTheFileAndAFailedWriteIsSaid) {
    GameHarness game;
    ASSERT_TRUE(game.Start());
    const std::string path = game.SaveFolder() + "/settings.ini";
    ASSERT_FALSE(std::filesystem::exists(path));
    game.CallScript("script_save_game_options", nullptr);
    EXPECT_EQ(ReadFile(path), "[gameplay]\r\nballs_mode=\"0.000000\"\r\nlength_mode=\"0.000000\"\r\ndifficulty=\"25.000000\"\r\n");

    // A write that cannot land (a folder stands where stats.ini goes) is said on the debug console,
    // and neither what stands there nor a temporary file is left changed behind.
    const std::string blocked = game.SaveFolder() + "/stats.ini";
    std::filesystem::create_directories(blocked + "/kept");
    game.SetGlobal("game_opponent", "CPU");
    game.SetGlobal("ai_opponent_cfg", 25);
    game.SetGlobal("score_green", 10);
    game.SetGlobal("score_red", 0);
    game.CallScript("script_statistics_update", nullptr);
    EXPECT_NE(game.Log().find("Could not write the ini file stats.ini"), std::string::npos) << game.Log();
    EXPECT_TRUE(std::filesystem::is_directory(blocked + "/kept"));
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(game.SaveFolder())) files += entry.is_regular_file();
    EXPECT_EQ(files, 1u);  // settings.ini alone
}

TEST(SettingsFile, WhatTheSavesWriteTheNextStartReadsBackAndWritesAgainByteForByte) {
    // Two saves with values away from every default; a second start reads them from that file.
    std::string written;
    {
        GameHarness first;  // one game runs at a time
        ASSERT_TRUE(first.Start());
        first.SetGlobal("language", "ru");
        first.SetGlobal("sound_fx", 0);
        first.SetGlobal("music_fx", 1);
        first.SetGlobal("touch_screen", 1);
        first.SetGlobal("fullscreen", 0);
        first.CallScript("script_save_settings", nullptr);
        first.SetGlobal("ai_opponent_cfg", 95);
        first.SetGlobal("game_mode", "MEDIUM");
        first.SetGlobal("game_balls_mode", "FULL");
        first.CallScript("script_save_game_options", nullptr);
        written = ReadFile(first.SaveFolder() + "/settings.ini");
    }
    // The options' save read the file first, which put its sections and keys in front.
    EXPECT_EQ(written, "[gameplay]\r\nballs_mode=\"1.000000\"\r\nlength_mode=\"1.000000\"\r\ndifficulty=\"95.000000\"\r\n"
                       "[interface]\r\nlanguage=\"ru\"\r\n[audio]\r\nsound_fx=\"0.000000\"\r\nmusic_fx=\"1.000000\"\r\n"
                       "[controls]\r\ntouch_controls=\"1.000000\"\r\nfull_screen=\"0.000000\"\r\n");

    Options options;
    options.settingsIni = written;
    GameHarness second(options);
    ASSERT_TRUE(second.Start());
    EXPECT_EQ(second.Global("language").Text(), "ru");
    EXPECT_EQ(second.Global("sound_fx").Real(), 0);
    EXPECT_EQ(second.Global("music_fx").Real(), 1);
    EXPECT_EQ(second.Global("touch_screen").Real(), 1);
    EXPECT_EQ(second.Global("fullscreen").Real(), 0);
    EXPECT_EQ(second.Global("ai_opponent_cfg").Real(), 95);
    EXPECT_EQ(second.Global("game_opponent").Text(), "CPU");
    EXPECT_EQ(second.Global("game_mode").Text(), "MEDIUM");
    EXPECT_EQ(second.Global("game_balls_mode").Text(), "FULL");
    second.CallScript("script_save_settings", nullptr);
    second.CallScript("script_save_game_options", nullptr);
    EXPECT_EQ(ReadFile(second.SaveFolder() + "/settings.ini"), written);
}

// A settings.ini and a stats.ini that are there but cannot be read, each put in place by `make`
// before the start. As found, each read and write of the scripts was a runtime error ("Trying to
// read from undefined INI file"), a dialog apiece on a display. Now the game starts with the
// defaults without a word, and neither the saves of the settings pages nor a match's record nor a
// reset of the statistics touch the files or ask for a file that is not open.
void ExpectUnreadableIniFilesKept(const std::function<void(const std::string& path)>& make) {
    GameHarness game;
    const std::string settings = game.SaveFolder() + "/settings.ini", stats = game.SaveFolder() + "/stats.ini";
    std::filesystem::create_directories(game.SaveFolder());
    make(settings);
    make(stats);
    // What stands there: its kind, and a file's size and first bytes (a FIFO is never opened).
    auto before = [](const std::string& path) {
        const auto type = std::filesystem::status(path).type();
        std::string head(256, '\0');
        uintmax_t size = 0;
        if (type == std::filesystem::file_type::regular) {
            size = std::filesystem::file_size(path);
            std::ifstream in(path, std::ios::binary);
            in.read(head.data(), std::streamsize(head.size()));
            head.resize(size_t(in.gcount()));
        }
        return std::tuple{type, size, head};
    };
    const auto settingsBefore = before(settings), statsBefore = before(stats);
    ASSERT_TRUE(game.Start());
    EXPECT_EQ(game.Global("sound_fx").Real(), 1);
    EXPECT_EQ(game.Global("ai_opponent_cfg").Real(), 25);
    EXPECT_EQ(game.Global("game_opponent").Text(), "CPU");
    EXPECT_EQ(game.Global("game_mode").Text(), "SHORT");
    EXPECT_EQ(game.Global("game_balls_mode").Text(), "HALF");

    game.SetGlobal("sound_fx", 0);
    game.SetGlobal("game_mode", "LONG");
    game.CallScript("script_save_settings", nullptr);
    game.CallScript("script_save_game_options", nullptr);
    // A won match counts as the first, as without a file: a new best score.
    game.SetGlobal("ai_opponent_cfg", 25);
    game.SetGlobal("quick_game", 1);
    game.SetGlobal("score_green", 120);
    game.SetGlobal("score_red", 0);
    game.SetGlobal("hiscore_achieved", 0);
    game.CallScript("script_statistics_update", nullptr);
    EXPECT_EQ(game.Global("hiscore_achieved").Real(), 1);
    game.CallScript("script_statistics_reset", nullptr);
    CInstance* screen = MakeInstance(game, "obj_stats_control");
    ASSERT_NE(screen, nullptr);
    game.CallScript("script_statistics_read", screen);
    EXPECT_EQ(game.Get(screen, "stat7_hard_won").Real(), 0);
    game.Step();
    EXPECT_EQ(game.Room(), ksl::room_advertise_self);

    const std::string said = game.Log() + game.ErrorLog();
    EXPECT_EQ(said.find("undefined INI file"), std::string::npos) << said;
    EXPECT_EQ(before(settings), settingsBefore);
    EXPECT_EQ(before(stats), statsBefore);
    size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(game.SaveFolder())) entries += !entry.is_directory();
    EXPECT_EQ(entries, 2u);  // no temporary file left beside them
}

// Files that hold a player's values the game would read, were they readable.
constexpr const char kUnreadableSettings[] =
    "[audio]\r\nsound_fx=\"0.000000\"\r\n[gameplay]\r\ndifficulty=\"95.000000\"\r\nlength_mode=\"2.000000\"\r\n"
    "[QUICK_HALF]\r\ncpu_hard_won=\"3.000000\"\r\ncpu_hard_hiscore=\"900.000000\"\r\n";

TEST(SettingsFile, AFifoInPlaceOfTheFilesNeitherHoldsTheStartNorIsReplaced) {
    ExpectUnreadableIniFilesKept([](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); });
}

void WriteSettingsText(const std::string& path) {
    std::ofstream(path, std::ios::binary) << kUnreadableSettings;
}

TEST(SettingsFile, FilesTooLargeToHoldGiveTheDefaultsAndAreKeptWhole) {
    // 3 GiB, sparse: the values at its start and nothing written after them.
    ExpectUnreadableIniFilesKept([](const std::string& path) {
        WriteSettingsText(path);
        std::filesystem::resize_file(path, uintmax_t(3) << 30);
    });
}

TEST(SettingsFile, FilesThePlayerMayNotReadGiveTheDefaultsAndAreKept) {
    // The superuser reads a file of any mode: for it, the FIFO and the file too large above stand
    // for files it cannot read.
    if (geteuid() == 0) GTEST_SKIP() << "the superuser may read a file of mode 0000";
    ExpectUnreadableIniFilesKept([](const std::string& path) {
        WriteSettingsText(path);
        ASSERT_EQ(chmod(path.c_str(), 0), 0);
    });
}

// ---- stats.ini ----

// The date written as the match's is now, to the second.
void ExpectNow(const std::string& text) {
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m, std::regex("cpu_hard_date=\"([0-9.]+)\""))) << text;
    const double now = (double(std::time(nullptr)) + 0.5) / 86400 + 25569;
    EXPECT_NEAR(std::stod(m[1]), now, 5.0 / 86400);
}

TEST(StatisticsFile, AWinWithANewBestScoreIsRecordedWithItsDateAndSetsTheHighScoreFlag) {
    Options options;
    options.statsIni = std::string("[SHORT_FULL]\r\ncpu_easy_won=\"4.000000\"\r\n"
                                   "[QUICK_HALF]\r\ncpu_hard_won=\"2.000000\"\r\ncpu_hard_hiscore=\"100.000000\"\r\n");
    GameHarness game(options);
    ASSERT_TRUE(game.Start());
    const std::string path = game.SaveFolder() + "/stats.ini";
    auto play = [&](double green, double red) {
        game.SetGlobal("score_green", green);
        game.SetGlobal("score_red", red);
        game.CallScript("script_statistics_update", nullptr);
    };
    game.SetGlobal("game_opponent", "CPU");
    game.SetGlobal("ai_opponent_cfg", 25);
    game.SetGlobal("quick_game", 1);
    game.SetGlobal("game_mode", "LONG");  // a quick game counts as QUICK whatever its length
    game.SetGlobal("game_balls_mode", "HALF");
    game.SetGlobal("hiscore_achieved", 0);

    play(300, 250);
    EXPECT_EQ(game.Global("hiscore_achieved").Real(), 1);
    std::string text = ReadFile(path);
    ExpectNow(text);
    text = std::regex_replace(text, std::regex("cpu_hard_date=\"[0-9.]+\""), "cpu_hard_date=\"D\"");
    EXPECT_EQ(text, "[QUICK_HALF]\r\ncpu_hard_date=\"D\"\r\ncpu_hard_hiscore=\"300.000000\"\r\ncpu_hard_won=\"3.000000\"\r\n"
                    "[SHORT_FULL]\r\ncpu_easy_won=\"4.000000\"\r\n");

    // A win at the same score, a loss with more and a draw keep the best score and the flag's rules.
    game.SetGlobal("hiscore_achieved", 0);
    play(300, 100);
    play(900, 950);
    EXPECT_EQ(game.Global("hiscore_achieved").Real(), 0);
    play(150, 150);
    EXPECT_EQ(game.Global("hiscore_achieved").Real(), 0);
    text = ReadFile(path);
    EXPECT_NE(text.find("cpu_hard_won=\"4.000000\""), std::string::npos) << text;
    EXPECT_NE(text.find("cpu_hard_lost=\"1.000000\""), std::string::npos) << text;
    EXPECT_NE(text.find("cpu_hard_draw=\"1.000000\""), std::string::npos) << text;
    EXPECT_NE(text.find("cpu_hard_hiscore=\"300.000000\""), std::string::npos) << text;
    // A draw above the best score sets it, without the flag.
    play(400, 400);
    EXPECT_EQ(game.Global("hiscore_achieved").Real(), 0);
    EXPECT_NE(ReadFile(path).find("cpu_hard_hiscore=\"400.000000\""), std::string::npos);
}

TEST(StatisticsFile, MatchesBetweenPeopleAreNotRecordedAndAResetClearsOnlyItsGroup) {
    GameHarness game;
    ASSERT_TRUE(game.Start());
    const std::string path = game.SaveFolder() + "/stats.ini";
    game.SetGlobal("game_opponent", "HUMAN");
    game.SetGlobal("score_green", 10);
    game.SetGlobal("score_red", 0);
    game.CallScript("script_statistics_update", nullptr);
    EXPECT_FALSE(std::filesystem::exists(path));
    game.CallScript("script_statistics_reset", nullptr);  // nothing to reset
    EXPECT_FALSE(std::filesystem::exists(path));

    // One tournament match and one quick match, then the quick table is reset.
    game.SetGlobal("game_opponent", "CPU");
    game.SetGlobal("ai_opponent_cfg", 1);
    game.SetGlobal("game_balls_mode", "FULL");
    game.SetGlobal("game_mode", "MEDIUM");
    game.SetGlobal("quick_game", 0);
    game.CallScript("script_statistics_update", nullptr);
    game.SetGlobal("quick_game", 1);
    game.CallScript("script_statistics_update", nullptr);
    ASSERT_NE(ReadFile(path).find("[QUICK_FULL]"), std::string::npos);
    game.CallScript("script_statistics_reset", nullptr);
    const std::string text = ReadFile(path);
    EXPECT_TRUE(std::regex_search(text, std::regex("\\[QUICK_FULL\\]\r\n(\\[|$)"))) << text;  // the header stays, empty
    EXPECT_NE(text.find("[MEDIUM_FULL]\r\ncpu_extreme_date="), std::string::npos) << text;
    EXPECT_NE(text.find("cpu_extreme_won=\"1.000000\""), std::string::npos) << text;
    EXPECT_EQ(text.find("cpu_extreme_won=\"1.000000\""), text.rfind("cpu_extreme_won=\"1.000000\"")) << text;
}

TEST(StatisticsFile, ARecordedMatchReadsBackIntoTheScreensVariables) {
    std::string written;
    {
        GameHarness first;  // one game runs at a time
        ASSERT_TRUE(first.Start());
        first.SetGlobal("game_opponent", "CPU");
        first.SetGlobal("ai_opponent_cfg", 50);
        first.SetGlobal("quick_game", 0);
        first.SetGlobal("game_mode", "SHORT");
        first.SetGlobal("game_balls_mode", "FULL");
        for (const auto& [green, red] : {std::pair{480.0, 200.0}, std::pair{100.0, 300.0}, std::pair{90.0, 90.0}}) {
            first.SetGlobal("score_green", green);
            first.SetGlobal("score_red", red);
            first.CallScript("script_statistics_update", nullptr);
    }
    written = ReadFile(first.SaveFolder() + "/stats.ini");
    }
    std::smatch date;
    ASSERT_TRUE(std::regex_search(written, date, std::regex("cpu_normal_date=\"([0-9.]+)\""))) << written;

    Options options;
    options.statsIni = written;
    GameHarness second(options);
    ASSERT_TRUE(second.Start());
    second.SetGlobal("quick_game", 0);
    CInstance* screen = MakeInstance(second, "obj_stats_control");
    ASSERT_NE(screen, nullptr);
    second.CallScript("script_statistics_read", screen);
    EXPECT_EQ(second.Get(screen, "stat1_normal_won").Real(), 1);  // SHORT_FULL is section 1
    EXPECT_EQ(second.Get(screen, "stat1_normal_lost").Real(), 1);
    EXPECT_EQ(second.Get(screen, "stat1_normal_draw").Real(), 1);
    EXPECT_EQ(second.Get(screen, "stat1_normal_hiscore").Real(), 480);
    EXPECT_NEAR(second.Get(screen, "stat1_normal_date").Real(), std::stod(date[1]), 1e-6);
    EXPECT_EQ(second.Get(screen, "stat1_easy_won").Real(), 0);
    EXPECT_EQ(second.Get(screen, "stat4_normal_won").Real(), 0);
    second.SetGlobal("stats_show_difficulty", "NORMAL");
    second.CallScript("script_statistics_update_display", screen);
    EXPECT_EQ(second.Get(screen, "stat_30ball_1round_hiscore").Text(), "00480");
    EXPECT_EQ(second.Get(screen, "stat_30ball_1round_date").Text(),
              second.CallScript("script_dateformat_ddmtyy", nullptr, {second.Call("date_current_datetime")}).Text());
}

// A file a player edited: a value reads as the number its text starts with, or 0; dates and scores
// far out of range still show as texts, and nothing fails.
TEST(StatisticsScreen, ValuesThatAreNotPlainNumbersReadAsTheirLeadingNumberAndShowWithoutFailing) {
    Options options;
    options.statsIni = "[SHORT_HALF]\ncpu_easy_won=\"7 wins\"\ncpu_easy_lost=\"many\"\ncpu_easy_draw=\"\"\n"
                       "cpu_easy_hiscore=\"1e300\"\ncpu_easy_date=\"1e300\"\n"
                       "[MEDIUM_HALF]\ncpu_easy_hiscore=\"-1e300\"\ncpu_easy_date=\"-1e12\"\n"
                       "[LONG_HALF]\ncpu_easy_hiscore=\"nan\"\ncpu_easy_date=\"inf\"\n"
                       "[SHORT_FULL]\ncpu_easy_hiscore=\"12.5abc\"\ncpu_easy_date=\"-inf\"\n";
    GameHarness game(options);
    ASSERT_TRUE(game.Start());
    game.SetGlobal("quick_game", 0);
    CInstance* screen = MakeInstance(game, "obj_stats_control");
    ASSERT_NE(screen, nullptr);
    game.SetGlobal("stats_show_difficulty", "EASY");
    game.CallScript("script_statistics_read", screen);
    EXPECT_EQ(game.Get(screen, "stat4_easy_won").Real(), 7);
    EXPECT_EQ(game.Get(screen, "stat4_easy_lost").Real(), 0);
    EXPECT_EQ(game.Get(screen, "stat4_easy_draw").Real(), 0);
    EXPECT_EQ(game.Get(screen, "stat1_easy_hiscore").Real(), 12.5);
    game.CallScript("script_statistics_update_display", screen);
    EXPECT_EQ(game.Get(screen, "stat_15ball_1round_won").Real(), 7);
    // Above 99999: the number whole, as `string` writes it.
    EXPECT_EQ(game.Get(screen, "stat_15ball_1round_hiscore").Text(), game.Call("string", {1e300}).Text());
    for (const char* date : {"stat_15ball_1round_date", "stat_15ball_2round_date", "stat_15ball_3round_date",
                             "stat_30ball_1round_date"})
        EXPECT_TRUE(game.Get(screen, date).IsText()) << date;
    // The table is drawn from these values.
    game.Call("draw_enable_drawevent", {1});
    game.Step(1);

    // A match recorded over such a file counts on from the leading number.
    game.SetGlobal("game_opponent", "CPU");
    game.SetGlobal("ai_opponent_cfg", 95);
    game.SetGlobal("game_mode", "SHORT");
    game.SetGlobal("game_balls_mode", "HALF");
    game.SetGlobal("score_green", 10);
    game.SetGlobal("score_red", 0);
    game.CallScript("script_statistics_update", nullptr);
    const std::string text = ReadFile(game.SaveFolder() + "/stats.ini");
    EXPECT_NE(text.find("cpu_easy_won=\"8.000000\""), std::string::npos) << text;
}

TEST(StatisticsScreen, TheTableShowsTheChosenDifficultyOrTheQuickGamesFromTheFile) {
    // 42799 is 5 March 2017.
    const std::string stats = "[LONG_FULL]\r\ncpu_hard_lost=\"7.000000\"\r\ncpu_hard_hiscore=\"42.000000\"\r\n"
                       "cpu_hard_date=\"42799.500000\"\r\n[SHORT_HALF]\r\ncpu_hard_won=\"3.000000\"\r\n"
                       "[QUICK_HALF]\r\ncpu_extreme_draw=\"5.000000\"\r\ncpu_easy_hiscore=\"123456.000000\"\r\n";
    Options options;
    options.statsIni = stats;
    GameHarness game(options);
    ASSERT_TRUE(game.Start());
    game.SetGlobal("quick_game", 0);  // before the screen's Create, which fills the tournament set
    CInstance* screen = MakeInstance(game, "obj_stats_control");
    ASSERT_NE(screen, nullptr);
    game.SetGlobal("stats_show_difficulty", "HARD");
    game.CallScript("script_statistics_read", screen);
    EXPECT_EQ(game.Get(screen, "stat3_hard_lost").Real(), 7);
    EXPECT_EQ(game.Get(screen, "stat8_extreme_draw").Real(), 5);
    EXPECT_EQ(game.Get(screen, "stat1_easy_date").Real(), 0);
    game.CallScript("script_statistics_update_display", screen);
    EXPECT_EQ(game.Get(screen, "stat_30ball_3round_lost").Real(), 7);
    EXPECT_EQ(game.Get(screen, "stat_30ball_3round_hiscore").Text(), "00042");
    EXPECT_EQ(game.Get(screen, "stat_30ball_3round_date").Text(), "05 MAR 2017");
    EXPECT_EQ(game.Get(screen, "stat_15ball_1round_won").Real(), 3);
    EXPECT_EQ(game.Get(screen, "stat_15ball_2round_hiscore").Text(), "00000");
    EXPECT_EQ(game.Get(screen, "stat_15ball_2round_date").Text(), "-- --- -----");
    EXPECT_EQ(game.Get(screen, "stat_15ball_quick_extreme_draw").v.Kind(), VALUE_UNSET);  // the other set

    // An unknown difficulty leaves the table; the quick set ignores the difficulty.
    game.SetGlobal("stats_show_difficulty", "NONE");
    game.Set(screen, "stat_30ball_3round_lost", 99);
    game.CallScript("script_statistics_update_display", screen);
    EXPECT_EQ(game.Get(screen, "stat_30ball_3round_lost").Real(), 99);
    game.SetGlobal("quick_game", 1);
    game.CallScript("script_statistics_update_display", screen);
    EXPECT_EQ(game.Get(screen, "stat_15ball_quick_extreme_draw").Real(), 5);
    EXPECT_EQ(game.Get(screen, "stat_15ball_quick_easy_hiscore").Text(), "123456");
    EXPECT_EQ(game.Get(screen, "stat_30ball_quick_hard_won").Real(), 0);
}

// ---- blur and desaturation ----

TEST(Blur, EachRingDrawsThePictureBothWaysAlongEveryDirectionAtAFractionOfTheAlpha) {
    Options options;
    options.loggedBuiltins = {"draw_surface_ext", "draw_sprite_ext"};
    GameHarness game(options);
    ASSERT_TRUE(game.Start());
    const double surface = game.Call("surface_create", {8, 8}).Real();
    ASSERT_GE(surface, 0);
    game.Call("draw_set_colour", {255});
    game.Call("draw_set_alpha", {0.75});

    // The pause's blur: two rings of five directions, twenty draws at alpha 0.1, ring 2 turned 45 degrees.
    game.ClearCallLog();
    game.CallScript("draw_surface_blur", nullptr, {100, 50, surface, 2, 5});
    const std::vector<std::string> log = game.CallLog();
    ASSERT_EQ(log.size(), 20u);
    const double r2 = std::sqrt(2.0);
    const struct {
        size_t at;
        double x, y;
    } draws[] = {{0, 101, 50}, {1, 99, 50}, {2, 100 + std::cos(72 * M_PI / 180), 50 - std::sin(72 * M_PI / 180)},
                 {10, 100 + r2, 50 - r2}, {11, 100 - r2, 50 + r2}, {19, 100 - 2 * std::cos(333 * M_PI / 180),
                                                                     50 + 2 * std::sin(333 * M_PI / 180)}};
    for (const auto& d : draws) {
        const std::vector<double> a = Arguments(log[d.at]);
        ASSERT_EQ(a.size(), 8u) << log[d.at];
        EXPECT_EQ(a[0], surface);
        EXPECT_NEAR(a[1], d.x, 1e-4) << log[d.at];
        EXPECT_NEAR(a[2], d.y, 1e-4) << log[d.at];
        EXPECT_EQ(a[3], 1);  // the view's scale
        EXPECT_EQ(a[4], 1);
        EXPECT_EQ(a[6], 16777215);
        EXPECT_NEAR(a[7], 0.1, 1e-12);
    }
    // The drawing colour and alpha are the caller's still.
    EXPECT_EQ(game.Call("draw_get_colour").Real(), 255);
    EXPECT_NEAR(game.Call("draw_get_alpha").Real(), 0.75, 1.0 / 255);

    // Ring counts: the surface's compares within the math epsilon, the sprite's is cut to a whole number.
    struct Case {
        const char* script;
        double rings, directions;
        size_t draws;
    };
    for (const Case& c : {Case{"draw_surface_blur", 0, 5, 0}, Case{"draw_surface_blur", 1.5, 4, 8},
                          Case{"draw_surface_blur", 1 - 1e-11, 4, 8}, Case{"draw_sprite_blur", 1 - 1e-11, 4, 0},
                          Case{"draw_sprite_blur", 2.5, 3, 12}, Case{"draw_sprite_blur", 1, 2.5, 4}}) {
        game.ClearCallLog();
        const double picture = std::string(c.script) == "draw_sprite_blur" ? double(ksl::spr_text_mask) : surface;
        game.CallScript(c.script, nullptr, {0, 0, picture, c.rings, c.directions});
        EXPECT_EQ(game.CallLog().size(), c.draws) << c.script << " " << c.rings << " " << c.directions;
        if (!game.CallLog().empty()) {
            EXPECT_NEAR(Arguments(game.CallLog()[0]).back(), 0.5 / c.directions, 1e-9) << c.script;
        }
    }
    game.Call("surface_free", {surface});
}

TEST(Blur, DesaturatingASpriteGreysItsImagesInPlace) {
    GameHarness game;
    ASSERT_TRUE(game.Start());
    // A sprite of two images: opaque orange (255, 128, 0), and a half-transparent blue.
    const double surface = game.Call("surface_create", {4, 4}).Real();
    game.Call("surface_set_target", {surface});
    game.Call("draw_clear_alpha", {ksl::MakeColourRgb(255, 128, 0), 1});
    const double sprite = game.Call("sprite_create_from_surface", {surface, 0, 0, 4, 4, 0, 0, 0, 0}).Real();
    game.Call("draw_clear_alpha", {ksl::MakeColourRgb(0, 0, 255), 0.5});
    game.Call("sprite_add_from_surface", {sprite, surface, 0, 0, 4, 4, 0, 0});
    game.Call("surface_reset_target");
    CInstance* self = MakeInstance(game, "obj_main_control");
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(game.CallScript("script_sprite_desaturate", self, {sprite}).Real(), 0);
    EXPECT_EQ(game.Get(self, "spriteOrig").Real(), sprite);
    EXPECT_EQ(game.Call("sprite_get_number", {sprite}).Real(), 2);

    // Each image copied onto the surface as it is stored: grey at the mean of its red, green and blue.
    // The half-transparent image keeps its opacity; the opaque one ends at three quarters, as the steps
    // blend: its grey pass draws the white image at alpha 128/255 over opaque black.
    for (const auto& [image, grey, alpha] : {std::tuple{0, 128, 191}, std::tuple{1, 85, 128}}) {
        game.Call("surface_set_target", {surface});
        game.Call("draw_clear_alpha", {0, 0});
        game.Call("draw_set_blend_mode_ext", {2, 1});  // one, zero: a copy
        game.Call("draw_sprite", {sprite, image, 0, 0});
        game.Call("draw_set_blend_mode", {0});
        game.Call("surface_reset_target");
        const Picture picture = game.ReadSurface(surface);
        ASSERT_EQ(picture.width, 4);
        const uint32_t w = picture.At(2, 2);
        const int r = int(w >> 16 & 0xFF), g = int(w >> 8 & 0xFF), b = int(w & 0xFF), a = int(w >> 24);
        EXPECT_EQ(r, g) << image;
        EXPECT_EQ(g, b) << image;
        EXPECT_NEAR(r, grey, 2) << image;
        EXPECT_NEAR(a, alpha, 2) << image;
    }
    game.Call("surface_free", {surface});
}

TEST(Banner, ShowingAndHidingActOnlyOnceTheBannerWasMade) {
    GameHarness game;
    ASSERT_TRUE(game.Start());
    EXPECT_EQ(game.Global("ads_banner_initiated").Real(), 0);  // no ads on this platform
    game.SetGlobal("ads_banner_show_status", 7);
    game.CallScript("script_banner_show", nullptr);
    EXPECT_EQ(game.Global("ads_banner_show_status").Real(), 7);
    game.CallScript("script_banner_hide", nullptr);
    EXPECT_EQ(game.Global("ads_banner_show_status").Real(), 7);
    // Made (equal to 1 within the math epsilon): show and hide set the status the banner object reads.
    game.SetGlobal("ads_banner_initiated", 1 + 1e-12);
    game.CallScript("script_banner_show", nullptr);
    EXPECT_EQ(game.Global("ads_banner_show_status").Real(), 2);
    game.CallScript("script_banner_hide", nullptr);
    EXPECT_EQ(game.Global("ads_banner_show_status").Real(), 0);
}

TEST(GameSurfaces, FreeingTakesEachExistingSurfaceOnceAndKeepsTheGlobals) {
    Options options;
    options.loggedBuiltins = {"surface_free"};
    GameHarness game(options);
    ASSERT_TRUE(game.Start());
    game.SetGlobal("surf_hud", -1);
    game.SetGlobal("surf_bg", -1);
    game.ClearCallLog();
    game.CallScript("script_free_game_surfaces", nullptr);
    EXPECT_TRUE(game.CallLog().empty());

    // The background drawn once into a screen-sized surface, and a HUD surface beside it.
    game.CallScript("script_bg_surface_create", nullptr);
    const double background = game.Global("surf_bg").Real();
    ASSERT_EQ(game.Call("surface_exists", {background}).Real(), 1);
    EXPECT_EQ(game.Call("surface_get_width", {background}).Real(), 1920);
    EXPECT_EQ(game.Call("surface_get_height", {background}).Real(), 1080);
    const double hud = game.Call("surface_create", {64, 64}).Real();
    game.SetGlobal("surf_hud", hud);
    game.CallScript("script_free_game_surfaces", nullptr);
    const std::vector<std::string> expected = {"surface_free(" + ValueText(ksl::Value(hud)) + ")",
                                               "surface_free(" + ValueText(ksl::Value(background)) + ")"};
    EXPECT_EQ(game.CallLog(), expected);
    EXPECT_EQ(game.Call("surface_exists", {background}).Real(), 0);
    EXPECT_EQ(game.Call("surface_exists", {hud}).Real(), 0);
    EXPECT_EQ(game.Global("surf_bg").Real(), background);
    game.ClearCallLog();
    game.CallScript("script_free_game_surfaces", nullptr);
    EXPECT_TRUE(game.CallLog().empty());
}

// ---- main menu layout ----

TEST(MenuLayout, EachRowsCaptionsAreCentredAsAPairWith180PixelsBetween) {
    GameHarness game;
    ASSERT_TRUE(game.Start());
    CInstance* menu = MakeInstance(game, "obj_menu_control");
    ASSERT_NE(menu, nullptr);
    game.CallScript("script_main_menu_coordinates", menu);
    struct Row {
        const char *leftKey, *left, *rightKey, *right;
    };
    for (const Row& r : {Row{"menu_btn_game_quick", "text_x_quickgame", "menu_btn_game_tournament", "text_x_tournament"},
                         Row{"menu_btn_settings", "text_x_settings", "menu_btn_rules", "text_x_rules"},
                         Row{"menu_btn_credits", "text_x_credits", "menu_btn_exit", "text_x_exit"}}) {
        const double wl = game.Call("string_width", {game.Call("ds_map_find_value", {game.Global("lang_ds_map"), r.leftKey})}).Real();
        const double wr = game.Call("string_width", {game.Call("ds_map_find_value", {game.Global("lang_ds_map"), r.rightKey})}).Real();
        ASSERT_GT(wl, 0);
        const double left = game.Get(menu, r.left).Real(), right = game.Get(menu, r.right).Real();
        EXPECT_DOUBLE_EQ((left - wl / 2 + right + wr / 2) / 2, 960) << r.left;  // the pair's centre
        EXPECT_DOUBLE_EQ((right - wr / 2) - (left + wl / 2), 180) << r.left;    // the gap
    }
    EXPECT_EQ(Text_GetFont(), ksl::font_menu);  // the menu font stays set
}

// ---- services the game reads ----

TEST(Services, LosingFocusMakesOsIsPausedTrueForExactlyOneStep) {
    GameHarness game;
    ASSERT_TRUE(game.Start());
    game.Step(2);
    EXPECT_EQ(game.Call("os_is_paused").Real(), 0);
    PlatformEvent lost;
    lost.kind = PlatformEventKind::FocusLost;
    Window_Proc(lost);
    Window_Proc(lost);  // twice within one step counts once
    EXPECT_EQ(game.Call("os_is_paused").Real(), 0);
    EXPECT_EQ(game.Call("window_has_focus").Real(), 0);
    game.Step(1);
    EXPECT_EQ(game.Call("os_is_paused").Real(), 1);
    game.Step(1);
    EXPECT_EQ(game.Call("os_is_paused").Real(), 0);
    game.Step(3);
    EXPECT_EQ(game.Call("os_is_paused").Real(), 0);
    const std::string log = game.Log();
    const size_t on = log.find("Pause event has been registered for this frame\n");
    ASSERT_NE(on, std::string::npos) << log;
    EXPECT_NE(log.find("Pause event has been unregistered\n", on), std::string::npos);
    EXPECT_EQ(log.find("Pause event has been registered", on + 1), std::string::npos);
}

TEST(Services, ThePlatformConstantsAndValuesNameThisPlatform) {
    Options options;
    options.locale = "pt_BR.UTF-8";
    GameHarness game(options);
    ASSERT_TRUE(game.Start());
    EXPECT_EQ(game.Call("os_get_language").Text(), "pt");
    EXPECT_EQ(game.Call("os_get_region").Text(), "BR");
    EXPECT_GT(game.Call("display_get_dpi_x").Real(), 0);
    EXPECT_GT(game.Call("display_get_dpi_y").Real(), 0);
    EXPECT_EQ(game.Call("os_lock_orientation", {1}).Real(), 0);
    struct Constant {
        const char* name;
        double value;
    };
    for (const Constant& c : {Constant{"os_windows", 0}, Constant{"os_win32", 0}, Constant{"os_android", 4},
                              Constant{"os_llvm_winphone", 65543}, Constant{"browser_not_a_browser", -1},
                              Constant{"device_emulator", 256}, Constant{"ds_type_priority", 6},
                              Constant{"fb_login_forcing_safari", 5}}) {
        const TypedValue* value = Constant_Find(c.name);
        ASSERT_NE(value, nullptr) << c.name;
        EXPECT_EQ(value->real, c.value) << c.name;
    }
    CInstance* self = game.Instance("obj_main_init");
    EXPECT_EQ(game.Get(self, "os_type").Real(), 0);
    EXPECT_EQ(game.Get(self, "os_browser").Real(), -1);
    EXPECT_EQ(game.Get(self, "os_device").Real(), -1);
    EXPECT_EQ(game.Call("code_is_compiled").Real(), 1);
    EXPECT_EQ(game.Call("application_surface_is_enabled").Real(), 1);
    EXPECT_EQ(game.Call("device_get_tilt_x").Real(), 0);
}

TEST(Services, MousePositionsReachGuiCoordinatesThroughTheLetterbox) {
    GameHarness game;
    ASSERT_TRUE(game.Start());
    game.Step(2);
    // The raw positions, and none for a device outside 0 to 9.
    game.MouseMove(530, 300);
    EXPECT_EQ(game.Call("device_mouse_raw_x", {0}).Real(), 530);
    EXPECT_EQ(game.Call("device_mouse_raw_y", {0}).Real(), 300);
    EXPECT_EQ(game.Call("device_mouse_raw_x", {10}).Real(), 0);
    EXPECT_TRUE(game.Call("device_mouse_x_to_gui", {10}).IsUndefined());
    EXPECT_EQ(game.Call("display_get_gui_width").Real(), game.GuiWidth());  // the size the game set

    // A picture 200 pixels narrower than the back buffer, kept in aspect: bars of 100 pixels each side.
    const int32_t width = g_BackBufferWidth - 200, height = g_BackBufferHeight;
    ASSERT_GT(width, 530);
    g_Display.keepAspect = true;
    game.Call("application_surface_draw_enable", {1});
    game.Call("surface_resize", {g_ApplicationSurface, width, height});
    game.Step(1);
    ksl::Value position = game.Call("application_get_position");
    ASSERT_NE(position.v.ArrayRead(3), nullptr);
    EXPECT_EQ(position.v.ArrayRead(0)->real, 100);
    EXPECT_EQ(position.v.ArrayRead(1)->real, 0);
    EXPECT_EQ(position.v.ArrayRead(2)->real, 100 + width);
    EXPECT_EQ(position.v.ArrayRead(3)->real, height);
    // A GUI half as wide as the picture: a raw x of 530 is floor((530 - 100) x 0.5).
    game.Call("display_set_gui_size", {width / 2, height / 2});
    EXPECT_EQ(game.Call("device_mouse_x_to_gui", {0}).Real(), 215);
    EXPECT_EQ(game.Call("device_mouse_y_to_gui", {0}).Real(), 150);
    EXPECT_EQ(game.Call("display_get_gui_width").Real(), width / 2);
    // Maximised, the GUI follows the back buffer again.
    game.Call("display_set_gui_maximise");
    EXPECT_EQ(game.Call("display_get_gui_width").Real(), g_BackBufferWidth);
    EXPECT_EQ(game.Call("device_mouse_x_to_gui", {0}).Real(), 430);
    g_Display.keepAspect = false;
}

}  // namespace
}  // namespace game_test
