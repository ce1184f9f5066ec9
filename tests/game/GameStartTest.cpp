// Start-up of the game through the harness: the globals and the settings, the language file, the
// display fitting, the way to the intro room and the failures that must not stop the game.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "GameHarness.h"
#include "game/ksl/Ksl_Assets.h"

namespace {

using game_test::GameHarness;
using game_test::Options;

// Turns a global into the dump's text form, so numbers and strings can share one table of expected
// texts. A string keeps its quotes there: the language reads "en" with the quotes included, while
// a number reads as bare 1.
std::string Dump(const GameHarness& game, const char* name) {
    return game_test::ValueText(game.Global(name));
}

// Runs on default options, so there is no settings.ini and each value below is what start-up
// chooses by itself. The rooms are checked on both sides of the first step, and the globals are
// read after that step.
TEST(GameStart, WithoutSettingsTheIntroRoomIsRequestedOneStepAfterStartAndTheGlobalsHoldTheirStartValues) {
    GameHarness game;
    ASSERT_TRUE(game.Start());
    EXPECT_EQ(game.Room(), ksl::room_init);
    // -1 stands for no room change waiting. Right after Start the game still sits in its first
    // room, and it takes the step below to move it on, so these two checks must stay ahead of that
    // step.
    EXPECT_EQ(game.PendingRoom(), -1);
    game.Step();
    EXPECT_EQ(game.Room(), ksl::room_advertise_self);

    // Each global that start-up gives a value, as the dump writes it.
    const std::pair<const char*, const char*> expected[] = {
        {"delta", "1"}, {"RSM", "2"}, {"ads_enabled", "0"}, {"ads_banner_type", "0"},
        {"game_intro_state", "\"BEGIN\""}, {"screen_width", "1920"}, {"screen_height", "1080"},
        {"surf_hud", "-4"}, {"surf_bg", "-4"}, {"game_menu_mode", "\"\""}, {"menu_draw_game_title", "1"},
        {"move_first_icon3", "5"}, {"pause_options_prev_fullscreen", "-1"}, {"disabled_game_button_alpha", "0.4"},
        {"clicked_game_button_scale", "1.15"}, {"default_loaded_language", "\"en\""},
        {"default_loaded_touch_screen", "0"}, {"default_loaded_ai_difficulty", "25"},
        // the settings, all defaults: sound and music on, full screen, HALF, SHORT, CPU at 25
        {"language", "\"en\""}, {"sound_fx", "1"}, {"music_fx", "1"}, {"touch_screen", "0"}, {"fullscreen", "1"},
        {"ai_opponent_cfg", "25"}, {"game_opponent", "\"CPU\""}, {"cpu_stupidity_factor", "0.25"},
        {"game_mode", "\"SHORT\""}, {"game_balls_mode", "\"HALF\""}, {"ai_choose_num", "0"},
        {"game_status", "\"PLAY\""}, {"game_status_next", "\"\""}, {"quick_game", "1"}, {"powerbonus_qty", "0"},
        {"tiles_end_x", "1904"}, {"deploy_lines", "13"}, {"ball_start_x", "252"}, {"ball_start_y", "140"},
        {"check_x_first", "224"}, {"check_y_first", "168"}, {"check_x_last", "1848"}, {"check_y_last", "952"},
        {"num_arrows", "80"}, {"num_black_arrows_quickgame_rnd_half_game", "3"}, {"snd_music_index", "-1"},
        {"snd_music_volume", "0.45"}, {"music_off_switch", "0"}, {"touch_objects_created", "0"},
        // colours (two of the set, and a bar edge that copies a score colour)
        {"col_points", "58623"}, {"col_hud_green_bar_left", "46387"}, {"col_particle_mega5_3", "11206655"},
        // positions without ads
        {"main_menu_top_y", "450"}, {"game_opt_title_y", "197"}, {"pause_settings_delimiter2", "170"},
        // click requests
        {"click_sound_press", "0"}, {"click_temp_allow_sound", "0"},
    };
    // The comparison is on text, so it also catches a change of kind: a string "1" would carry
    // quotes and not equal the number 1. A failure names the global and the loop goes on to the
    // rest.
    for (const auto& [name, value] : expected) EXPECT_EQ(Dump(game, name), value) << name;
    // The line break in the searched text closes the number, so a longer one such as 463870 would
    // not match.
    EXPECT_NE(game.DumpGlobals().find("col_hud_green_bar_left = 46387\n"), std::string::npos);

    // The persistent service objects came along; the ad objects were never made.
    for (const char* object : {"obj_delta_control", "obj_global_click_control", "obj_mouse", "obj_black_bars_fix",
                               "obj_menu_music_control"})
        EXPECT_EQ(game.InstanceCount(object), 1) << object;
    // Counts cannot be negative, so a sum of 0 means that neither object exists.
    EXPECT_EQ(game.InstanceCount("obj_ads_load") + game.InstanceCount("obj_ads_banner"), 0);
    EXPECT_EQ(game.InstanceCount("obj_main_init"), 0);
    // Reading settings writes nothing.
    EXPECT_FALSE(std::filesystem::exists(game.SaveFolder() + "/settings.ini"));
    // No match has begun at this point, and the dump answers with this fixed line instead of a
    // grid.
    EXPECT_EQ(game.DumpBoard(), "no board\n");
}

// One settings file and the globals it must lead to. A field left out of the file is expected at
// its default, so a row shows both what was read and what was filled in.
struct SettingsCase {
    const char* ini;
    const char* language;
    // Expected values of sound_fx, ai_opponent_cfg and cpu_stupidity_factor. The factor is the
    // difficulty over 100 for 25 and 95 (95 gives 0.95), but difficulty 1 gives 0 and not 0.01.
    double sound, difficulty, factor;
    // HUMAN goes with difficulty 0; the other difficulties in the table give CPU.
    const char* opponent;
    // Length modes 0, 1 and 2 become SHORT, MEDIUM and LONG.
    const char* length;
    const char* balls;
};

// Each case starts a game of its own, so nothing read from one file can reach the next. A failed
// start ends the whole test, as ASSERT_TRUE returns from it, while the other checks let the
// remaining cases run.
TEST(GameStart, SettingsAreReadAndValuesOutOfRangeBecomeDefaults) {
    // The language code must match in case: "RU" falls back to "en". A difficulty must be one of
    // the known levels and not just lie between them, so 30 becomes 25 and is not kept or rounded
    // to a near value.
    const SettingsCase cases[] = {
        {"[interface]\nlanguage=\"ru\"\n[audio]\nsound_fx=\"0.000000\"\n[gameplay]\ndifficulty=\"95.000000\"\n"
         "length_mode=\"2.000000\"\nballs_mode=\"1.000000\"\n",
         "ru", 0, 95, 0.95, "CPU", "LONG", "FULL"},
        {"[interface]\nlanguage=\"RU\"\n[gameplay]\ndifficulty=\"1\"\nlength_mode=\"1\"\n", "en", 1, 1, 0, "CPU",
         "MEDIUM", "HALF"},
        {"[gameplay]\ndifficulty=\"0\"\n", "en", 1, 0, 0, "HUMAN", "SHORT", "HALF"},
        // out of range: an unknown length and ball count, a negative difficulty, a switch above 1
        {"[audio]\nsound_fx=\"5\"\n[gameplay]\ndifficulty=\"-5\"\nlength_mode=\"7\"\nballs_mode=\"-1\"\n", "en", 1, 25,
         0.25, "CPU", "SHORT", "HALF"},
        {"[gameplay]\ndifficulty=\"30\"\n", "en", 1, 25, 0.25, "CPU", "SHORT", "HALF"},
        // damaged files: binary noise, a text without sections
        {"\x01\x02\xff\xfe[[[\n=\"\"\"\n\x00zz", "en", 1, 25, 0.25, "CPU", "SHORT", "HALF"},
        {"difficulty=\"95\"\n", "en", 1, 25, 0.25, "CPU", "SHORT", "HALF"},
        // values of the wrong kind read as the number their text starts with, else 0: a bad difficulty
        // is a person, a bad length SHORT, a bad ball count HALF, bad sound off; a fraction stays
        {"[audio]\nsound_fx=\"loud\"\n[gameplay]\ndifficulty=\"hard\"\nlength_mode=\"two\"\nballs_mode=\"all\"\n",
         "en", 0, 0, 0, "HUMAN", "SHORT", "HALF"},
        {"[audio]\nsound_fx=\"0.5\"\n[gameplay]\ndifficulty=\"95 percent\"\nlength_mode=\"1x\"\nballs_mode=\"1.0.0\"\n",
         "en", 0.5, 95, 0.95, "CPU", "MEDIUM", "FULL"},
        {"[gameplay]\ndifficulty=\"\"\nlength_mode=\"\"\n", "en", 1, 0, 0, "HUMAN", "SHORT", "HALF"},
        // values that are no number, written by hand: each reads as its default
        {"[audio]\nsound_fx=\"nan\"\n[gameplay]\ndifficulty=\"nan\"\nlength_mode=\"nan\"\n", "en", 1, 25, 0.25,
         "CPU", "SHORT", "HALF"},
    };
    for (const SettingsCase& c : cases) {
        SCOPED_TRACE(c.ini);
        Options options;
        // The options have to be complete before the harness is built from them on the next line.
        options.settingsIni = c.ini;
        GameHarness game(options);
        ASSERT_TRUE(game.Start());
        EXPECT_EQ(game.Global("language").Text(), c.language);
        EXPECT_DOUBLE_EQ(game.Global("sound_fx").Real(), c.sound);
        EXPECT_DOUBLE_EQ(game.Global("ai_opponent_cfg").Real(), c.difficulty);
        EXPECT_DOUBLE_EQ(game.Global("cpu_stupidity_factor").Real(), c.factor);
        EXPECT_EQ(game.Global("game_opponent").Text(), c.opponent);
        EXPECT_EQ(game.Global("game_mode").Text(), c.length);
        EXPECT_EQ(game.Global("game_balls_mode").Text(), c.balls);
        // Tells from the text of the case whether a complaint about the length is due. Only "7"
        // and "nan" count: "two" reads as 0 and "1x" as 1, both valid lengths. A new case with
        // another bad length must be added to this condition, or the check below fails.
        const bool outOfRange = std::string(c.ini).find("length_mode=\"7\"") != std::string::npos ||
                                std::string(c.ini).find("length_mode=\"nan\"") != std::string::npos;
        // Checks both directions: the message must appear for a bad length and must be absent
        // otherwise. The two logs are joined, so it does not matter which of them receives it.
        EXPECT_EQ((game.Log() + game.ErrorLog()).find("settings.ini: length_mode is not 0, 1 or 2") != std::string::npos,
                  outOfRange);
        // Even a damaged file must not hold the game up on its way to the next room.
        game.Step();
        EXPECT_EQ(game.Room(), ksl::room_advertise_self);
    }
}

// No settings file is given here, so the locale alone decides. Only the Russian locale leads to
// Russian; German and the plain "C" locale both end at English.
TEST(GameStart, TheSystemLanguageChoosesTheTextsWhenNoSettingSaysOtherwise) {
    // The second text is the member of the decoded language file that holds the texts, not the
    // short code that the language global stores.
    const std::pair<const char*, const char*> cases[] = {
        {"ru_RU.UTF-8", "Russian"}, {"de_DE.UTF-8", "English"}, {"C", "English"}, {"en_US.UTF-8", "English"}};
    for (const auto& [locale, member] : cases) {
        SCOPED_TRACE(locale);
        Options options;
        options.locale = locale;
        GameHarness game(options);
        ASSERT_TRUE(game.Start());
        const bool russian = std::string(member) == "Russian";
        EXPECT_EQ(game.Global("default_loaded_language").Text(), russian ? "ru" : "en");
        // The lookup yields the handle of the nested map for this language. Comparing handles
        // shows that lang_ds_map is that very map and not one with similar contents.
        const ksl::Value map = game.Call("ds_map_find_value", {game.Global("langDecoded"), member});
        EXPECT_DOUBLE_EQ(game.Global("lang_ds_map").Real(), map.Real());
        const ksl::Value title = game.Call("ds_map_find_value", {game.Global("lang_ds_map"), "menu_btn_exit"});
        // The same caption from the language not chosen. It must differ from the title, which
        // shows that the two maps really hold different texts.
        const ksl::Value other = game.Call("ds_map_find_value",
                                           {game.Call("ds_map_find_value", {game.Global("langDecoded"),
                                                                            russian ? "English" : "Russian"}),
                                            "menu_btn_exit"});
        EXPECT_TRUE(title.IsText());
        EXPECT_NE(title.Text(), other.Text());
        // A layout number reads as a number through real.
        const ksl::Value lines = game.Call("ds_map_find_value", {game.Global("lang_ds_map"), "rules_total_lines_height"});
        EXPECT_GE(game.Call("real", {lines}).Real(), 18);
    }
}

// Three outcomes are told apart: no file, a file that does not decode to an object of languages,
// and a proper object without usable English texts. In each of them the game must start, answer
// lookups and reach the next room.
TEST(GameStart, AMissingOrDamagedLanguageFileIsReportedAndTheGameGoesOnWithoutTexts) {
    struct Case {
        Options::Lang lang;
        const char* text;
        const char* message;
    };
    // [1,2,3] is valid JSON yet counts as damaged, since it has no named members. An "English"
    // member that is a string or a number counts as no texts; the number matters because map
    // handles are numbers too and it could be taken for one.
    const Case cases[] = {
        {Options::Lang::Missing, "", "lang.data is missing"},
        {Options::Lang::Given, "this is not base64 at all!", "lang.data is damaged"},
        {Options::Lang::Given, "WzEsMiwzXQ==\n", "lang.data is damaged"},                  // [1,2,3]
        {Options::Lang::Given, "eyJSdXNzaWFuIjp7fX0=\n", "no \"English\" texts"},          // {"Russian":{}}
        {Options::Lang::Given, "eyJFbmdsaXNoIjoieCJ9\n", "no \"English\" texts"},          // {"English":"x"}
        {Options::Lang::Given, "eyJFbmdsaXNoIjoxMjM0NTZ9\n", "no \"English\" texts"},      // {"English":123456}
        {Options::Lang::Given, "", "lang.data is damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Options options;
        options.lang = c.lang;
        options.langText = c.text;
        GameHarness game(options);
        ASSERT_TRUE(game.Start());
        EXPECT_NE((game.Log() + game.ErrorLog()).find(c.message), std::string::npos);
        // Lookups answer undefined instead of failing.
        EXPECT_TRUE(game.Call("ds_map_find_value", {game.Global("lang_ds_map"), "menu_btn_exit"}).IsUndefined());
        game.Step();
        EXPECT_EQ(game.Room(), ksl::room_advertise_self);
    }
}

// The file holds only English, so the saved choice cannot be met. The caption must come from the
// English map, and the log must still say that the Russian texts were not there.
TEST(GameStart, ARussianChoiceWithoutRussianTextsShowsTheEnglishOnes) {
    Options options;
    options.lang = Options::Lang::Given;
    options.langText = "eyJFbmdsaXNoIjp7Im1lbnVfYnRuX2V4aXQiOiJFeGl0In19\n";  // {"English":{"menu_btn_exit":"Exit"}}
    options.settingsIni = "[interface]\nlanguage=\"ru\"\n";
    GameHarness game(options);
    ASSERT_TRUE(game.Start());
    EXPECT_EQ(game.Call("ds_map_find_value", {game.Global("lang_ds_map"), "menu_btn_exit"}).Text(), "Exit");
    EXPECT_NE((game.Log() + game.ErrorLog()).find("no \"Russian\" texts"), std::string::npos);
}

// The expected sizes keep the design's 16:9 shape, never exceed 1920 x 1080 and drop fractions.
TEST(GameStart, TheDesignIsFittedToTheDisplayWithItsAspect) {
    struct Case {
        int32_t displayWidth, displayHeight;
        double width, height;
    };
    // 1366 x 768 keeps its height: 768 * 16 / 9 = 1365.3, so 1365. The upright 1080 x 1920 keeps
    // its width: 1080 * 9 / 16 = 607.5, so 607. 2560 x 1440 stops at the design size. The square
    // keeps its height, and 800 * 16 / 9 gives 1422, wider than the display itself.
    const Case cases[] = {
        {1280, 720, 1280, 720}, {2560, 1440, 1920, 1080}, {1080, 1920, 1080, 607}, {1366, 768, 1365, 768},
        {1920, 1200, 1920, 1080}, {800, 800, 1422, 800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.displayWidth) + "x" + std::to_string(c.displayHeight));
        Options options;
        options.displayWidth = c.displayWidth;
        options.displayHeight = c.displayHeight;
        GameHarness game(options);
        ASSERT_TRUE(game.Start());
        EXPECT_EQ(game.SurfaceWidth(), c.width);
        EXPECT_EQ(game.SurfaceHeight(), c.height);
        // The GUI keeps the design size whatever the surface became, so positions given in design
        // coordinates hold on each of these displays.
        EXPECT_EQ(game.GuiWidth(), 1920);
        EXPECT_EQ(game.GuiHeight(), 1080);
    }
}

}  // namespace
