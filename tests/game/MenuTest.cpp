// The main menu of room_menu through the harness: the text buttons' press, leave and release, the
// main menu's rows, the option screens and their values, the settings and the language, the exit
// question and the end of the game, the way to the match, and the statistics screen's buttons.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "GameHarness.h"
#include "gfx/Surface_Main.h"
#include "GamePictures.h"
#include "app/Runner_Entry.h"
#include "core/Code_Variable.h"
#include "game/ksl/Ksl_Assets.h"
#include "world/RunState.h"
#include "world/Variable_BuiltIn.h"

namespace game_test {
namespace {

// The "section/key" names of an ini file.
std::set<std::string> IniKeys(const std::string& text) {
    std::set<std::string> keys;
    std::istringstream in(text);
    std::string line, section;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > 1 && line.front() == '[') section = line.substr(1, line.find(']') - 1);
        else if (const size_t eq = line.find('='); eq != std::string::npos) keys.insert(section + "/" + line.substr(0, eq));
    }
    return keys;
}

const char* const kDifficulties[] = {"easy", "normal", "hard", "extreme"};
const char* const kFields[] = {"won", "draw", "lost", "hiscore", "date"};
const char* const kTournamentSections[] = {"SHORT_FULL", "MEDIUM_FULL", "LONG_FULL", "SHORT_HALF", "MEDIUM_HALF", "LONG_HALF"};
const char* const kQuickSections[] = {"QUICK_FULL", "QUICK_HALF"};

class Menu : public testing::Test {
protected:
    void SetUp() override {
        options.settingsIni = "[audio]\nsound_fx=\"1\"\nmusic_fx=\"0\"\n[controls]\nfull_screen=\"0\"\n"
                              "[gameplay]\ndifficulty=\"0\"\nlength_mode=\"0\"\nballs_mode=\"0\"\n";
    }

    void Enter() {
        game = std::make_unique<GameHarness>(options);
        ASSERT_TRUE(game->Start());
        game->ActForParticleSystems();
        game->Step(1);
        game->GotoRoom(ksl::room_menu);
        ASSERT_EQ(game->Room(), ksl::room_menu);
        game->Call("draw_enable_drawevent", {1});
        // One drawn frame: the application surface gets its size, which pointing at a room point
        // reads (before it, in a fresh process, there is none).
        game->Step(1);
    }

    std::string Text(const char* key) {
        return game->Call("ds_map_find_value", {game->Global("lang_ds_map"), key}).Text();
    }
    std::string Mode() { return game->Global("game_menu_mode").Text(); }
    std::string Ini() { return ReadFile(game->SaveFolder() + "/settings.ini"); }

    // The pointer at a room point: the window point is found from the room position the game reads
    // for two known window points.
    void PointAt(double x, double y) { game->PointAtRoom(x, y); }

    // A press and release over a point; the button acts in the step after this.
    void Click(double x, double y) { game->ClickAtRoom(x, y); }
    void ClickOn(const char* object) {
        CInstance* button = game->Instance(object);
        ASSERT_NE(button, nullptr) << object;
        Click(game->Get(button, "x").Real(), game->Get(button, "y").Real());
        game->Step(1);
    }
    void Key(int32_t key) {
        game->KeyDown(key);
        game->Step(1);
        game->KeyUp(key);
        game->Step(1);
    }

    std::pair<double, double> At(const char* object) {
        CInstance* button = game->Instance(object);
        EXPECT_NE(button, nullptr) << object;
        return {game->Get(button, "x").Real(), game->Get(button, "y").Real()};
    }
    double Width(const char* object) {
        return game->Call("string_width", {game->Get(game->Instance(object), "button_title")}).Real();
    }

    // The three rows of the main menu: at y 450, 660 and 860, each pair of captions centred on
    // x 960 with 180 pixels between them.
    void ExpectMainMenu() {
        EXPECT_EQ(Mode(), "MAIN_MENU");
        EXPECT_EQ(game->Global("menu_draw_game_title").Real(), 1);
        for (const char* object : {"obj_menu_btn_game_quick", "obj_menu_btn_game_tournament", "obj_menu_btn_rules",
                                   "obj_menu_btn_settings", "obj_menu_btn_credits", "obj_menu_btn_exit"})
            EXPECT_EQ(game->InstanceCount(object), 1) << object;
        game->Call("draw_set_font", {ksl::font_menu});
        const std::pair<const char*, const char*> rows[] = {{"obj_menu_btn_game_quick", "obj_menu_btn_game_tournament"},
                                                            {"obj_menu_btn_settings", "obj_menu_btn_rules"},
                                                            {"obj_menu_btn_credits", "obj_menu_btn_exit"}};
        const double ys[] = {450, 660, 860};
        for (int r = 0; r < 3; ++r) {
            const auto [left, right] = rows[r];
            const auto [xl, yl] = At(left);
            const auto [xr, yr] = At(right);
            EXPECT_EQ(yl, ys[r]) << left;
            EXPECT_EQ(yr, ys[r]) << right;
            const double wl = Width(left), wr = Width(right);
            EXPECT_NEAR((xl - wl / 2 + xr + wr / 2) / 2, 960, 1e-9) << left;
            EXPECT_NEAR((xr - wr / 2) - (xl + wl / 2), 180, 1e-9) << left;
        }
    }

    Options options;
    std::unique_ptr<GameHarness> game;
};

TEST_F(Menu, TheMainMenuHasSixButtonsInThreeCentredRowsAndTheLogo) {
    Enter();
    ExpectMainMenu();
    CInstance* quick = game->Instance("obj_menu_btn_game_quick");
    EXPECT_EQ(game->Get(quick, "button_title").Text(), Text("menu_btn_game_quick"));
    EXPECT_EQ(game->Get(quick, "button_color").Real(), 128 + 256 * 255);
    EXPECT_EQ(game->InstanceCount("obj_menu_graphics"), 1);
    // The first step has nothing to rebuild: the same buttons stay.
    game->Step(1);
    EXPECT_EQ(game->Instance("obj_menu_btn_game_quick"), quick);

    game->Step(1);
    const Picture screen = game->ReadSurface(g_ApplicationSurface);
    ASSERT_EQ(screen.width, 1920);
    ExpectMatchesGolden(screen, "main_menu_english");
}

TEST_F(Menu, ATextButtonClicksOnlyOnAPressAndReleaseOverItAndThenFitsItsHitAreaToTheCaption) {
    Enter();
    CInstance* rules = game->Instance("obj_menu_btn_rules");
    ASSERT_NE(rules, nullptr);
    game->Call("draw_set_font", {ksl::font_menu});
    const double w = Width("obj_menu_btn_rules");
    const double h = game->Call("string_height", {game->Get(rules, "button_title")}).Real();
    EXPECT_NEAR(game->Get(rules, "image_xscale").Real(), w / 4, 1e-4);
    EXPECT_NEAR(game->Get(rules, "image_yscale").Real(), h / 4, 1e-4);
    const double hw = game->Get(rules, "var_obj_width_half").Real();
    EXPECT_EQ(hw, std::floor(std::floor(w) / 2));
    // The panel reaches 28 to 48 pixels beyond the caption's box at each side.
    const auto [x, y] = At("obj_menu_btn_rules");
    const double left = game->Get(rules, "var_bg_x1").Real(), right = game->Get(rules, "var_bg_x2").Real();
    EXPECT_GE(x - hw - left, 28);
    EXPECT_LE(x - hw - left, 48);
    EXPECT_GE(right - x - hw, 28);
    EXPECT_LE(right - x - hw, 48);
    const double presses = game->SoundRequests(ksl::snd_click_press);

    // Pressed beside it and released over it: nothing.
    PointAt(x + hw + 100, y);
    game->Step(1);
    game->MouseDown(1);
    game->Step(1);
    PointAt(x, y);
    game->Step(1);
    game->MouseUp(1);
    game->Step(2);
    EXPECT_EQ(game->Get(rules, "var_obj_scale").Real(), 1);
    EXPECT_EQ(Alarm(rules, 0), -1);
    EXPECT_EQ(game->SoundRequests(ksl::snd_click_press), presses);

    // Pressed over it: enlarged, its panel grown about its centre; left and come back: cancelled.
    game->MouseDown(1);
    game->Step(1);
    EXPECT_NEAR(game->Get(rules, "var_obj_scale").Real(), 1.15, 1e-12);
    EXPECT_EQ(game->Get(rules, "button_activated").Real(), 1);
    EXPECT_NEAR(left - game->Get(rules, "var_bg_x1").Real(), 0.1725 * hw, 1e-9);
    game->Step(1);
    EXPECT_GT(game->SoundRequests(ksl::snd_click_press), presses);
    PointAt(x + hw + 100, y);
    game->Step(1);
    EXPECT_EQ(game->Get(rules, "button_activated").Real(), 0);
    EXPECT_EQ(game->Get(rules, "var_obj_scale").Real(), 1);
    EXPECT_EQ(game->Get(rules, "var_bg_x1").Real(), left);
    PointAt(x, y);
    game->Step(1);
    game->MouseUp(1);
    game->Step(2);
    EXPECT_EQ(Alarm(rules, 0), -1);
    EXPECT_EQ(game->Room(), ksl::room_menu);

    // Switched off, or while buttons are off, a press is refused without a sound.
    for (const auto& [local, global] : {std::pair{1, 0}, std::pair{0, 1}}) {
        game->Set(rules, "local_button_deactivated", local);
        game->SetGlobal("buttons_deactivated", global);
        const double before = game->SoundRequests(ksl::snd_click_press);
        game->MouseDown(1);
        game->Step(2);
        game->MouseUp(1);
        game->Step(2);
        EXPECT_EQ(game->Get(rules, "var_obj_scale").Real(), 1) << local;
        EXPECT_EQ(game->SoundRequests(ksl::snd_click_press), before) << local;
        EXPECT_EQ(game->Room(), ksl::room_menu) << local;
    }
    // A button made while buttons are off takes presses all the same.
    EXPECT_EQ(game->Get(rules, "button_superactive").Real(), 0);
    game->SetGlobal("game_menu_mode", "EXIT_CONFIRM");
    game->Step(1);
    CInstance* no = game->Instance("obj_menu_btn_exit_no");
    EXPECT_EQ(game->Get(no, "button_superactive").Real(), 1);
    Click(At("obj_menu_btn_exit_no").first, At("obj_menu_btn_exit_no").second);
    EXPECT_NEAR(game->Get(no, "var_obj_scale").Real(), 1.15, 1e-12);  // still large in the frame of the release
    EXPECT_EQ(Alarm(no, 0), 1);
    game->Step(1);
    EXPECT_EQ(Mode(), "MAIN_MENU");
    game->SetGlobal("buttons_deactivated", 0);
}

TEST_F(Menu, QuickGameShowsItsOptionsAndTheOpponentWalksThroughTheDifficultiesBackToAPerson) {
    Enter();
    ClickOn("obj_menu_btn_game_quick");
    EXPECT_EQ(Mode(), "QUICK_GAME_SETTINGS");
    EXPECT_EQ(game->Global("quick_game").Real(), 1);
    EXPECT_EQ(game->Global("menu_draw_game_title").Real(), 0);
    EXPECT_EQ(game->InstanceCount("obj_menu_btn_game_quick"), 0);
    EXPECT_EQ(game->InstanceCount("obj_menu_btn_game_mode"), 0);  // a quick game has no length
    const std::pair<const char*, std::pair<double, double>> places[] = {
        {"obj_menu_btn_game_balls_qty", {960, 450}},    {"obj_menu_btn_game_opponent", {960, 660}},
        {"obj_menu_btn_back_game_options", {320, 920}}, {"obj_menu_btn_statistics", {920, 920}},
        {"obj_menu_btn_game_start", {1560, 920}}};
    for (const auto& [object, place] : places) EXPECT_EQ(At(object), place) << object;

    // A caption without a panel grows while held, and no panel moves; slid off, nothing changes.
    CInstance* balls = game->Instance("obj_menu_btn_game_balls_qty");
    const double restX1 = game->Get(balls, "var_bg_x1").Real();
    PointAt(960, 450);
    game->Step(1);
    game->MouseDown(1);
    game->Step(1);
    EXPECT_NEAR(game->Get(balls, "var_obj_scale").Real(), 1.15, 1e-12);
    EXPECT_EQ(game->Get(balls, "var_bg_x1").Real(), restX1);
    PointAt(1800, 450);
    game->Step(1);
    game->MouseUp(1);
    game->Step(2);
    EXPECT_EQ(game->Global("game_balls_mode").Text(), "HALF");

    CInstance* opponent = game->Instance("obj_menu_btn_game_opponent");
    EXPECT_EQ(game->Get(opponent, "button_title").Text(), Text("game_opt_opponent_human"));
    struct Walk {
        const char* opponent;
        double difficulty, stupidity;
        const char* caption;
    };
    const Walk walk[] = {{"CPU", 95, 0.95, "game_opt_opponent_easy"},
                         {"CPU", 50, 0.5, "game_opt_opponent_normal"},
                         {"CPU", 25, 0.25, "game_opt_opponent_hard"},
                         {"CPU", 1, 0, "game_opt_opponent_extreme"},
                         {"HUMAN", 0, 0, "game_opt_opponent_human"}};
    for (const Walk& w : walk) {
        ClickOn("obj_menu_btn_game_opponent");
        EXPECT_EQ(game->Global("game_opponent").Text(), w.opponent) << w.caption;
        EXPECT_EQ(game->Global("ai_opponent_cfg").Real(), w.difficulty) << w.caption;
        EXPECT_NEAR(game->Global("cpu_stupidity_factor").Real(), w.stupidity, 1e-12) << w.caption;
        EXPECT_EQ(game->Get(opponent, "button_title").Text(), Text(w.caption));
        // The hit area fits the new caption, 15 percent wider and exactly as high.
        EXPECT_NEAR(game->Get(opponent, "image_xscale").Real(), Width("obj_menu_btn_game_opponent") / 4 * 1.15, 1e-3);
        EXPECT_NEAR(game->Get(opponent, "image_yscale").Real(),
                    game->Call("string_height", {game->Get(opponent, "button_title")}).Real() / 4, 1e-3);
    }
    // Balls: 15 to 30; then the opponent once more, to easy; back writes the options.
    ClickOn("obj_menu_btn_game_balls_qty");
    EXPECT_EQ(game->Global("game_balls_mode").Text(), "FULL");
    EXPECT_EQ(game->Get(game->Instance("obj_menu_btn_game_balls_qty"), "button_title").Text(), Text("game_opt_mode_30"));
    ClickOn("obj_menu_btn_game_opponent");
    EXPECT_EQ(Ini().find("difficulty=\"95"), std::string::npos);  // nothing written yet
    ClickOn("obj_menu_btn_back_game_options");
    ExpectMainMenu();
    const std::string ini = Ini();
    for (const char* written : {"[gameplay]", "difficulty=\"95", "length_mode=\"0", "balls_mode=\"1"})
        EXPECT_NE(ini.find(written), std::string::npos) << written << " in\n" << ini;
}

TEST_F(Menu, TheTournamentLengthGoesRoundAndEscapeOnTheOptionsGoesBack) {
    Enter();
    ClickOn("obj_menu_btn_game_tournament");
    EXPECT_EQ(Mode(), "TOURNAMENT_GAME_SETTINGS");
    EXPECT_EQ(game->Global("quick_game").Real(), 0);
    const std::pair<const char*, std::pair<double, double>> places[] = {
        {"obj_menu_btn_game_balls_qty", {960, 400}}, {"obj_menu_btn_game_mode", {960, 550}},
        {"obj_menu_btn_game_opponent", {960, 710}}, {"obj_menu_btn_back_game_options", {320, 920}}};
    for (const auto& [object, place] : places) EXPECT_EQ(At(object), place) << object;
    for (const char* length : {"MEDIUM", "LONG", "SHORT"}) {
        ClickOn("obj_menu_btn_game_mode");
        EXPECT_EQ(game->Global("game_mode").Text(), length);
    }
    EXPECT_EQ(game->Get(game->Instance("obj_menu_btn_game_mode"), "button_title").Text(), Text("game_opt_length_1"));
    Key(8);  // Backspace is Android's
    EXPECT_EQ(Mode(), "TOURNAMENT_GAME_SETTINGS");
    Key(27);
    game->Step(1);
    ExpectMainMenu();
    EXPECT_NE(Ini().find("length_mode=\"0"), std::string::npos);
}

TEST_F(Menu, TheLanguageChosenInTheSettingsShowsAfterBackAndIsWritten) {
    Enter();
    ClickOn("obj_menu_btn_settings");
    EXPECT_EQ(Mode(), "SETTINGS");
    const std::pair<const char*, double> rows[] = {{"obj_menu_btn_set_lang", 310}, {"obj_menu_btn_set_sound", 460},
                                                   {"obj_menu_btn_set_music", 610}, {"obj_menu_btn_set_fullscreen", 760},
                                                   {"obj_menu_btn_back_save_settings", 940}};
    for (const auto& [object, y] : rows) EXPECT_EQ(At(object), (std::pair<double, double>{960, y})) << object;
    EXPECT_EQ(game->InstanceCount("obj_menu_btn_set_touch"), 0);  // a desktop shows full screen instead

    // Sound off and on again: the release click still waiting is let through.
    ClickOn("obj_menu_btn_set_sound");
    EXPECT_EQ(game->Global("sound_fx").Real(), 0);
    EXPECT_EQ(game->Get(game->Instance("obj_menu_btn_set_sound"), "button_title").Text(), Text("settings_sfx_off"));
    ClickOn("obj_menu_btn_set_sound");
    EXPECT_EQ(game->Global("sound_fx").Real(), 1);

    // The language: the caption names Russian in English words until back reloads the texts.
    ClickOn("obj_menu_btn_set_lang");
    EXPECT_EQ(game->Global("language").Text(), "ru");
    EXPECT_EQ(game->Get(game->Instance("obj_menu_btn_set_lang"), "button_title").Text(), "LANGUAGE: RUSSIAN");
    ClickOn("obj_menu_btn_back_save_settings");
    ExpectMainMenu();
    EXPECT_EQ(game->Get(game->Instance("obj_menu_btn_game_quick"), "button_title").Text(), "БЫСТРАЯ ИГРА");
    EXPECT_EQ(game->Get(game->Instance("obj_menu_btn_exit"), "button_title").Text(), "ВЫХОД");
    const std::string ini = Ini();
    EXPECT_NE(ini.find("language=\"ru\""), std::string::npos) << ini;
    EXPECT_NE(ini.find("sound_fx=\"1"), std::string::npos) << ini;

    game->Step(1);
    ExpectMatchesGolden(game->ReadSurface(g_ApplicationSurface), "main_menu_russian");
}

TEST_F(Menu, EachSettingsClickFlipsItsSwitchOnceAndEscapeSavesThemAndGoesBack) {
    options.loggedBuiltins = {"window_set_fullscreen"};
    Enter();
    ClickOn("obj_menu_btn_settings");
    ASSERT_EQ(Mode(), "SETTINGS");
    game->ClearCallLog();
    struct Flip {
        const char *object, *global, *onKey, *offKey;
    };
    const Flip flips[] = {{"obj_menu_btn_set_music", "music_fx", "settings_music_on", "settings_music_off"},
                          {"obj_menu_btn_set_fullscreen", "fullscreen", "settings_fullscreen_on", "settings_fullscreen_off"}};
    for (const Flip& flip : flips) {
        const double start = game->Global(flip.global).Real();
        for (int click = 1; click <= 2; ++click) {
            ClickOn(flip.object);
            const double now = game->Global(flip.global).Real();
            EXPECT_EQ(now, click == 1 ? 1 - start : start) << flip.object;
            // The caption names the value after the flip.
            EXPECT_EQ(game->Get(game->Instance(flip.object), "button_title").Text(), Text(now > 0.5 ? flip.onKey : flip.offKey))
                << flip.object;
        }
    }
    // Full screen went off and on again (it started off here: the settings say so).
    EXPECT_EQ(game->CallLog(), (std::vector<std::string>{"window_set_fullscreen(1)", "window_set_fullscreen(0)"}));

    // The language goes en -> ru -> en; the caption names the new language in the old one's texts.
    ClickOn("obj_menu_btn_set_lang");
    EXPECT_EQ(game->Global("language").Text(), "ru");
    ClickOn("obj_menu_btn_set_lang");
    EXPECT_EQ(game->Global("language").Text(), "en");
    EXPECT_EQ(game->Get(game->Instance("obj_menu_btn_set_lang"), "button_title").Text(), Text("settings_lang_english"));

    // Music on, then Backspace (Android's) does nothing and Escape saves and goes back.
    ClickOn("obj_menu_btn_set_music");
    const double music = game->Global("music_fx").Real();
    Key(8);
    EXPECT_EQ(Mode(), "SETTINGS");
    Key(27);
    game->Step(1);
    ExpectMainMenu();
    const std::string ini = Ini();
    EXPECT_NE(ini.find(std::string("music_fx=\"") + (music > 0.5 ? "1" : "0") + ".000000\""), std::string::npos) << ini;
    EXPECT_NE(ini.find("full_screen=\"0.000000\""), std::string::npos) << ini;
    EXPECT_NE(ini.find("language=\"en\""), std::string::npos) << ini;
}

TEST_F(Menu, EscapeAsksTheExitQuestionAndEscapeAgainWithdrawsItAndSavesTheOptions) {
    Enter();
    Key(27);
    EXPECT_EQ(Mode(), "EXIT_CONFIRM");
    EXPECT_EQ(game->Global("menu_draw_game_title").Real(), 1);
    EXPECT_EQ(At("obj_menu_btn_exit_yes"), (std::pair<double, double>{610, 840}));
    EXPECT_EQ(At("obj_menu_btn_exit_no"), (std::pair<double, double>{1310, 840}));
    EXPECT_EQ(game->InstanceCount("obj_menu_btn_exit"), 0);
    game->SetGlobal("game_balls_mode", "FULL");
    Key(27);
    ExpectMainMenu();
    EXPECT_EQ(game->InstanceCount("obj_menu_btn_exit_no"), 0);
    EXPECT_NE(Ini().find("balls_mode=\"1"), std::string::npos) << Ini();

    // A state that names nothing leaves the room without text buttons; the next change rebuilds.
    game->SetGlobal("game_menu_mode", "NOWHERE");
    game->Step(1);
    EXPECT_EQ(game->InstanceCount("obj_menu_btn_game_quick") + game->InstanceCount("obj_menu_btn_exit"), 0);
    EXPECT_EQ(game->Get(game->Instance("obj_menu_control"), "game_menu_mode").Text(), "NOWHERE");
    game->SetGlobal("game_menu_mode", "MAIN_MENU");
    game->Step(1);
    ExpectMainMenu();
}

TEST_F(Menu, ExitThenYesEndsTheGameWithStatusZero) {
    Enter();
    ClickOn("obj_menu_btn_exit");
    EXPECT_EQ(Mode(), "EXIT_CONFIRM");
    ASSERT_TRUE(g_Running);
    Click(610, 840);
    EXPECT_TRUE(g_Running);
    game->Step(1);  // the yes button's Alarm 0
    EXPECT_FALSE(g_Running);
    EXPECT_EQ(g_RunnerExitCode, 0);
}

TEST_F(Menu, StartLeavesForTheMatchOneStepAfterTheRelease) {
    Enter();
    ClickOn("obj_menu_btn_game_quick");
    Click(1560, 920);
    CInstance* start = game->Instance("obj_menu_btn_game_start");
    EXPECT_EQ(Alarm(start, 0), 1);
    EXPECT_EQ(game->Room(), ksl::room_menu);
    game->Step(1);
    EXPECT_EQ(game->Room(), ksl::room_game);
    EXPECT_EQ(game->Global("quick_game").Real(), 1);
    EXPECT_NE(Ini().find("[gameplay]"), std::string::npos);
}

TEST_F(Menu, TheStatisticsButtonOpensTheScreenAndItsBackReturnsToTheSameOptions) {
    Enter();
    ClickOn("obj_menu_btn_game_tournament");
    ClickOn("obj_menu_btn_statistics");
    EXPECT_EQ(game->Room(), ksl::room_stats);
    // The screen's controller makes its three buttons.
    EXPECT_EQ(At("obj_btn_stats_back"), (std::pair<double, double>{300, 970}));
    EXPECT_EQ(At("obj_btn_stats_reset"), (std::pair<double, double>{1624, 970}));
    EXPECT_EQ(At("obj_btn_stats_mode_difficulty"), (std::pair<double, double>{960, 256}));
    Key(27);
    game->Step(1);
    EXPECT_EQ(game->Room(), ksl::room_menu);
    // The menu opens straight on the tournament options, built by its first step.
    EXPECT_EQ(Mode(), "TOURNAMENT_GAME_SETTINGS");
    EXPECT_EQ(game->Global("menu_draw_game_title").Real(), 0);
    EXPECT_EQ(game->InstanceCount("obj_menu_btn_game_mode"), 1);
    EXPECT_EQ(game->InstanceCount("obj_menu_btn_game_quick"), 0);
}

// A stats.ini with every statistic of every section, and a key of another section.
std::string FullStats() {
    std::string text = "[other]\nkept=\"1\"\n";
    for (const auto& sections : {std::vector<const char*>(std::begin(kTournamentSections), std::end(kTournamentSections)),
                                 std::vector<const char*>(std::begin(kQuickSections), std::end(kQuickSections))})
        for (const char* section : sections) {
            text += std::string("[") + section + "]\n";
            for (const char* difficulty : kDifficulties)
                for (const char* field : kFields) text += std::string("cpu_") + difficulty + "_" + field + "=\"3\"\n";
        }
    return text;
}

std::set<std::string> StatKeys(std::initializer_list<const char* const*> sections, size_t count) {
    std::set<std::string> keys;
    for (const char* const* list : sections)
        for (size_t i = 0; i < count; ++i)
            for (const char* difficulty : kDifficulties)
                for (const char* field : kFields) keys.insert(std::string(list[i]) + "/cpu_" + difficulty + "_" + field);
    return keys;
}

TEST_F(Menu, ResetThenYesClearsExactlyTheStatisticsOfTheKindShownAndNoClearsNothing) {
    struct Case {
        double quick;
        bool yes;
    };
    for (const Case c : {Case{0, true}, Case{1, true}, Case{0, false}}) {
        options.statsIni = FullStats();
        Enter();
        game->SetGlobal("quick_game", c.quick);
        game->GotoRoom(ksl::room_stats);
        ASSERT_EQ(game->Room(), ksl::room_stats);
        // The screen's controller makes its buttons: the difficulty selector for the tournament only.
        EXPECT_EQ(game->InstanceCount("obj_btn_stats_back"), 1);
        EXPECT_EQ(game->InstanceCount("obj_btn_stats_reset"), 1);
        EXPECT_EQ(game->InstanceCount("obj_btn_stats_mode_difficulty"), c.quick == 0 ? 1 : 0);
        const std::string path = game->SaveFolder() + "/stats.ini";
        const std::set<std::string> before = IniKeys(ReadFile(path));
        ASSERT_EQ(before.size(), 161u);
        ClickOn("obj_btn_stats_reset");
        EXPECT_EQ(game->Global("show_stats_reset_dialog").Real(), 1);
        EXPECT_EQ(game->InstanceCount("obj_btn_stats_reset"), 0);
        EXPECT_EQ(game->InstanceCount("obj_btn_stats_back"), 0);
        EXPECT_EQ(game->InstanceCount("obj_btn_stats_mode_difficulty"), 0);
        EXPECT_EQ(At("obj_btn_stats_reset_yes"), (std::pair<double, double>{610, 840}));
        EXPECT_EQ(At("obj_btn_stats_reset_no"), (std::pair<double, double>{1310, 840}));
        if (c.yes) ClickOn("obj_btn_stats_reset_yes");
        else Key(27);
        game->Step(1);
        EXPECT_EQ(game->Room(), ksl::room_stats);
        EXPECT_EQ(game->InstanceCount("obj_btn_stats_reset_yes"), 0);  // the screen started afresh

        std::set<std::string> expected = before;
        if (c.yes) {
            for (const std::string& key : c.quick == 0 ? StatKeys({kTournamentSections}, 6) : StatKeys({kQuickSections}, 2))
                ASSERT_EQ(expected.erase(key), 1u) << key;
        }
        EXPECT_EQ(before.size() - expected.size(), c.yes ? (c.quick == 0 ? 120u : 40u) : 0u);
        EXPECT_EQ(IniKeys(ReadFile(path)), expected) << c.quick << c.yes;
        game.reset();  // the next harness finds the room's place in its window afresh
    }
}

TEST_F(Menu, TheDifficultySelectorStepsThroughTheFourAndAsksTheTableToFollow) {
    // Each difficulty has its own count of one-round 15-ball wins.
    options.statsIni = "[SHORT_HALF]\ncpu_easy_won=\"1\"\ncpu_normal_won=\"2\"\ncpu_hard_won=\"3\"\ncpu_extreme_won=\"4\"\n";
    Enter();
    game->SetGlobal("quick_game", 0);
    game->GotoRoom(ksl::room_stats);
    EXPECT_EQ(game->Global("stats_show_difficulty").Text(), "EASY");  // every visit starts on easy
    CInstance* stats = game->Instance("obj_stats_control");
    ASSERT_NE(stats, nullptr);
    CInstance* selector = game->Instance("obj_btn_stats_mode_difficulty");
    EXPECT_EQ(game->Get(selector, "button_title").Text(), Text("stats_difficulty_easy"));
    EXPECT_EQ(game->Get(stats, "stat_15ball_1round_won").Real(), 1);
    const struct {
        const char *difficulty, *caption;
        double won;
    } steps[] = {{"NORMAL", "stats_difficulty_normal", 2},
                 {"HARD", "stats_difficulty_hard", 3},
                 {"EXTREME", "stats_difficulty_extreme", 4},
                 {"EASY", "stats_difficulty_easy", 1}};
    for (const auto& [difficulty, caption, won] : steps) {
        game->SetGlobal("stats_show_switch", 0);
        ClickOn("obj_btn_stats_mode_difficulty");
        EXPECT_EQ(game->Global("stats_show_difficulty").Text(), difficulty);
        EXPECT_EQ(game->Get(selector, "button_title").Text(), Text(caption));
        // Set in the alarm and taken up by the screen's Step of the same step: the table follows.
        EXPECT_EQ(game->Global("stats_show_switch").Real(), 0);
        EXPECT_EQ(game->Get(stats, "stat_15ball_1round_won").Real(), won) << difficulty;
    }
}

}  // namespace
}  // namespace game_test
