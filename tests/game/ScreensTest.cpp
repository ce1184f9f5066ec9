// The front-end screens through the harness: the intro from start to the menu and its Escape skip, the
// scrolling of the rules and credits, the statistics table from a prepared stats.ini, the game-over
// screen's outcome texts, hiscore gap and photo, and the fade before it.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "GameHarness.h"
#include "GamePictures.h"
#include "core/Code_Variable.h"
#include "gfx/Surface_Main.h"
#include "game/ksl/Ksl_Assets.h"
#include "world/Variable_BuiltIn.h"

namespace game_test {
namespace {

constexpr int32_t kEscape = 27;

int32_t Find(const std::vector<std::string>& log, const std::string& start) {
    for (size_t i = 0; i < log.size(); ++i)
        if (log[i].rfind(start, 0) == 0) return int32_t(i);
    return -1;
}

// The particles that the spark and sparkle streams left in ps_mega.
double MegaParticles(GameHarness& game) { return game.Call("part_particles_count", {game.Global("ps_mega")}).Real(); }

void Press(GameHarness& game, int32_t key) {
    game.KeyDown(key);
    game.Step(1);
    game.KeyUp(key);
}

// ---------------------------------------------------------------------------------------------------
// The intro

struct IntroRun {
    int32_t steps = 0;  // steps from start until the menu room runs
    double logoX = 0, logoY = 0, logoScale = 0, logoAlpha = 0, haloScale = 0, haloAlpha = 0;
    std::vector<std::string> states;  // in the order they were seen
    double badgeSprite = -1;
};

IntroRun RunIntro(GameHarness& game) {
    IntroRun run;
    game.Call("draw_enable_drawevent", {0});  // the sequence needs no pictures
    while (run.steps < 1000 && game.Room() != ksl::room_menu) {
        game.Step(1);
        ++run.steps;
        const std::string state = game.Global("game_intro_state").Text();
        if (run.states.empty() || run.states.back() != state) run.states.push_back(state);
        if (CInstance* intro = game.Instance("obj_intro_conrol")) {
            run.logoY = game.Get(intro, "logo_y").Real();
            run.logoScale = game.Get(intro, "logo_scale").Real();
            run.logoAlpha = game.Get(intro, "logo_alpha").Real();
            run.haloScale = game.Get(intro, "logo_bg_scale").Real();
            run.haloAlpha = game.Get(intro, "logo_bg_alpha").Real();
        }
        if (CInstance* badge = game.Instance("obj_googleplay_link")) run.badgeSprite = game.Get(badge, "sprite_index").Real();
    }
    return run;
}

TEST(Intro, FromStartTheSequenceRunsThroughItsStatesAndHandsTheMenuTheLogoAtItsPlace) {
    Options options;
    options.settingsIni = "[audio]\nsound_fx=\"1\"\nmusic_fx=\"0\"\n";
    GameHarness game(options);
    ASSERT_TRUE(game.Start());
    const IntroRun run = RunIntro(game);
    ASSERT_EQ(game.Room(), ksl::room_menu) << game.Log();
    // About ten seconds: 51 + 100 + 50 + 240 + 68 + 60 + 40 steps and the way in.
    EXPECT_GE(run.steps, 600);
    EXPECT_LE(run.steps, 620);
    const std::vector<std::string> expected = {"BEGIN",        "TITLE_APPEARING", "LINK_CREATED",      "LINK_VISIBLE",
                                               "TITLE_MOVING", "TITLE_ARRIVED",   "LINK_DISAPPEARING", "GOING_TO_MENU"};
    EXPECT_EQ(run.states, expected);
    // The menu's own logo picture: (960, front_logo_y), scale 1, alpha 1, with its halo.
    EXPECT_EQ(run.logoY, 170);
    EXPECT_EQ(run.logoScale, 1);
    EXPECT_NEAR(run.logoAlpha, 1, 1e-9);
    EXPECT_NEAR(run.haloScale, 1.05, 1e-9);
    EXPECT_NEAR(run.haloAlpha, 0.3, 1e-9);
    EXPECT_EQ(run.badgeSprite, ksl::spr_google_play_eng);
    // The whoosh at step 5, the sparkle once the logo had its size.
    EXPECT_EQ(game.SoundRequests(ksl::snd_intro_whoosh), 1);
    EXPECT_EQ(game.SoundRequests(ksl::snd_sparkle), 1);
}

TEST(Intro, TheArrivedLogoIsDrawnAtTheMenusPlaceAndSize) {
    Options options;
    options.loggedBuiltins = {"draw_sprite_ext"};
    GameHarness game(options);
    ASSERT_TRUE(game.Start());
    game.Call("draw_enable_drawevent", {0});
    for (int32_t s = 0; s < 1000 && game.Global("game_intro_state").Text() != "TITLE_ARRIVED"; ++s) game.Step(1);
    ASSERT_EQ(game.Global("game_intro_state").Text(), "TITLE_ARRIVED");
    game.Call("draw_enable_drawevent", {1});
    game.ClearCallLog();
    game.Step(1);
    // The halo behind, then the logo itself: (960, 170), scale 1, opaque.
    const std::string logo = "draw_sprite_ext(" + std::to_string(ksl::spr_menu_logo_front) + ", ";
    std::vector<std::string> drawn;
    for (const std::string& call : game.CallLog())
        if (call.rfind(logo, 0) == 0) drawn.push_back(call);
    ASSERT_EQ(drawn.size(), 2u) << testing::PrintToString(game.CallLog());
    EXPECT_EQ(drawn[0], logo + "0, 960, 170, 1.05, 1.05, 0, 16777215, 0.3)");
    EXPECT_EQ(drawn[1], logo + "0, 960, 170, 1, 1, 0, 16777215, 1)");
}

TEST(Intro, WithoutSoundEffectsNothingSoundsAndRussianShowsItsOwnBadge) {
    Options options;
    options.settingsIni = "[interface]\nlanguage=\"ru\"\n[audio]\nsound_fx=\"0\"\nmusic_fx=\"0\"\n";
    GameHarness game(options);
    ASSERT_TRUE(game.Start());
    game.Call("draw_enable_drawevent", {0});
    // The sparkle stream still runs: its head crosses the screen once the logo has its size.
    double sparkleX = 0;
    while (game.Room() != ksl::room_menu && game.Global("game_intro_state").Text() != "TITLE_MOVING") {
        game.Step(1);
        if (CInstance* intro = game.Instance("obj_intro_conrol")) sparkleX = game.Get(intro, "sparkle_x").Real();
    }
    EXPECT_GE(sparkleX, 1800);
    const IntroRun run = RunIntro(game);
    EXPECT_EQ(game.Room(), ksl::room_menu);
    EXPECT_EQ(run.badgeSprite, ksl::spr_google_play_rus);
    EXPECT_EQ(game.SoundRequests(ksl::snd_intro_whoosh), 0);
    EXPECT_EQ(game.SoundRequests(ksl::snd_sparkle), 0);
}

TEST(Intro, EscapeSkipsToTheMenuAtOnceClearingTheSparklesAndFreeingTheMenuMusic) {
    GameHarness game;
    ASSERT_TRUE(game.Start());
    game.Call("draw_enable_drawevent", {0});
    game.Step(1);
    // Into the sparkle sweep: the logo has its size and the stream fills ps_mega.
    for (int32_t s = 0; s < 260 && game.Room() == ksl::room_advertise_self; ++s) game.Step(1);
    ASSERT_EQ(game.Room(), ksl::room_advertise_self);
    ASSERT_GT(MegaParticles(game), 0);
    CInstance* music = game.Instance("obj_menu_music_control");
    ASSERT_NE(music, nullptr);
    ASSERT_GT(Alarm(music, 0), 0);  // the menu music's first start is still pending
    Press(game, kEscape);
    EXPECT_EQ(game.Room(), ksl::room_menu);
    EXPECT_EQ(game.Global("game_intro_state").Text(), "GOING_TO_MENU");
    EXPECT_EQ(MegaParticles(game), 0);
    music = game.Instance("obj_menu_music_control");  // carried into the menu as a copy
    ASSERT_NE(music, nullptr);
    EXPECT_EQ(Alarm(music, 0), -1);
    EXPECT_EQ(game.Get(music, "play_allowed").Real(), 1);
}

// ---------------------------------------------------------------------------------------------------
// Rules and credits: the scrolling base

class Scrolling : public testing::Test {
protected:
    void Open(int32_t room, const char* controller) {
        game = std::make_unique<GameHarness>(options);
        ASSERT_TRUE(game->Start());
        game->Step(1);
        game->GotoRoom(room);
        game->Step(1);
        ASSERT_EQ(game->Room(), room);
        screen = game->Instance(controller);
        ASSERT_NE(screen, nullptr);
    }

    double Y() const { return game->Get(screen, "y").Real(); }

    // The pointer at a room point (the window shows the room scaled).
    void PointAt(double x, double y) {
        const double y0 = Y();
        game->PointAtRoom(x, y);
        ASSERT_EQ(Y(), y0);  // finding the room's place in the window scrolled nothing
    }

    Options options;
    std::unique_ptr<GameHarness> game;
    CInstance* screen = nullptr;
};

TEST_F(Scrolling, ADragOf200PixelsPastTheTopShows50AndCreepsBackIn25Steps) {
    Open(ksl::room_rules, "obj_rules_control");
    ASSERT_EQ(Y(), 0);
    PointAt(960, 500);
    game->Step(1);
    game->MouseDown(1);
    game->Step(1);
    EXPECT_EQ(game->Get(screen, "grabbed").Real(), 1);
    EXPECT_EQ(game->Get(screen, "ypart").Real(), 500);
    PointAt(960, 700);
    game->Step(3);  // held still for more than two steps
    EXPECT_EQ(Y(), 50);
    game->MouseUp(1);
    game->Step(1);
    EXPECT_EQ(game->Get(screen, "grabbed").Real(), 0);
    EXPECT_EQ(game->Get(screen, "speed").Real(), 0);  // still for two steps: no glide
    EXPECT_EQ(Y(), 50);
    game->Step(24);
    EXPECT_EQ(Y(), 2);
    game->Step(1);
    EXPECT_EQ(Y(), 0);
    game->Step(5);
    EXPECT_EQ(Y(), 0);
}

TEST_F(Scrolling, TheWheelMoves40AndAFastFlingGlidesAtMost25PixelsAStep) {
    Open(ksl::room_rules, "obj_rules_control");
    // One notch down scrolls 40; one notch up at the top goes 40 past it and creeps back.
    game->MouseWheel(false);
    game->Step(1);
    EXPECT_EQ(Y(), -40);
    game->MouseWheel(true);
    game->Step(1);
    EXPECT_EQ(Y(), 0);
    game->MouseWheel(true);
    game->Step(1);
    EXPECT_EQ(Y(), 40);
    game->Step(1);
    EXPECT_EQ(Y(), 38);
    game->Step(30);
    ASSERT_EQ(Y(), 0);

    // A drag upwards of 150 pixels a step, released while moving.
    PointAt(960, 900);
    game->Step(1);
    game->MouseDown(1);
    game->Step(1);
    for (double y : {750.0, 600.0, 450.0}) {
        PointAt(960, y);
        game->Step(1);
    }
    EXPECT_EQ(Y(), -450);
    game->MouseUp(1);
    game->Step(1);
    EXPECT_EQ(game->Get(screen, "speed").Real(), 25);     // 300 / 4 capped
    EXPECT_EQ(game->Get(screen, "direction").Real(), 90);  // straight up
    const double released = Y();
    game->Step(10);
    // Ten steps of motion under a friction of 0.02, 0.04, ... : 25 + 24.98 + 24.94 + ...
    double expected = released, speed = 25, friction = 0;
    for (int32_t s = 0; s < 10; ++s) {
        friction += 0.02;
        speed -= friction;
        expected -= speed;
    }
    EXPECT_NEAR(Y(), expected, 1e-3);  // positions are kept in single precision

    // The scroll height comes from the language file's row count.
    const double rows = game->Call("real", {game->Call("ds_map_find_value",
                                                       {game->Global("lang_ds_map"), "rules_total_lines_height"})})
                            .Real();
    EXPECT_EQ(game->Get(screen, "scroll_height").Real(), 62 * rows);
    EXPECT_EQ(game->Get(screen, "scroll_limit").Real(), 1080 - 62 * rows);
    EXPECT_EQ(game->Get(screen, "image_yscale").Real(), 62 * rows / 4);
}

TEST_F(Scrolling, TheCreditsStopAtTheirEndAndNotchesEveryStepReachAtMost90PastIt) {
    Open(ksl::room_credits, "obj_credits_control");
    EXPECT_EQ(game->Get(screen, "scroll_limit").Real(), -1276);
    EXPECT_EQ(game->Get(screen, "image_xscale").Real(), 480);
    EXPECT_EQ(game->Get(screen, "image_yscale").Real(), 589);
    double lowest = 0;
    for (int32_t s = 0; s < 60; ++s) {
        game->MouseWheel(false);
        game->Step(1);
        lowest = std::min(lowest, Y());
    }
    EXPECT_EQ(lowest, -1276 - 90);
    game->Step(40);
    EXPECT_EQ(Y(), -1276);
    // Escape leaves through the rules screen's back button.
    Press(*game, kEscape);
    EXPECT_EQ(game->Room(), ksl::room_credits);  // its alarm acts at the next step
    game->Step(1);
    EXPECT_EQ(game->Room(), ksl::room_menu);
}

TEST_F(Scrolling, TheRulesAnimateTheirPiecesAndLeaveForTheMenuWithoutSparks) {
    Open(ksl::room_rules, "obj_rules_control");
    // Three different clouds out of the six, each turning inside 0 to 360.
    std::vector<double> clouds;
    for (const char* name : {"teleport_cl_spr1", "teleport_cl_spr2", "teleport_cl_spr3"})
        clouds.push_back(game->Get(screen, name).Real());
    EXPECT_NE(clouds[0], clouds[1]);
    EXPECT_NE(clouds[0], clouds[2]);
    EXPECT_NE(clouds[1], clouds[2]);
    for (double cloud : clouds) {
        EXPECT_GE(cloud, ksl::spr_teleport_clouds1);
        EXPECT_LE(cloud, ksl::spr_teleport_clouds6);
    }
    const double rot = game->Get(screen, "teleport_rot").Real();
    double grill = game->Get(screen, "powerbonus_img_animation").Real();
    double lowestFrame = grill, highestFrame = grill;
    for (int32_t s = 0; s < 200; ++s) {
        game->Step(1);
        grill = game->Get(screen, "powerbonus_img_animation").Real();
        lowestFrame = std::min(lowestFrame, grill);
        highestFrame = std::max(highestFrame, grill);
        for (const char* name : {"teleport_cl_rot1", "teleport_cl_rot2", "teleport_cl_rot3"}) {
            const double angle = game->Get(screen, name).Real();
            ASSERT_GE(angle, 0);
            ASSERT_LT(angle, 360);
        }
    }
    EXPECT_NEAR(game->Get(screen, "teleport_rot").Real(), rot - 0.2 * 200, 1e-6);  // not wrapped
    EXPECT_EQ(lowestFrame, 0);
    EXPECT_EQ(highestFrame, 37.75);
    ASSERT_GT(MegaParticles(*game), 0);  // the grill cell's spark stream
    // Backspace is Android's; Escape leaves at the next step and takes the sparks away.
    Press(*game, 8);
    game->Step(1);
    EXPECT_EQ(game->Room(), ksl::room_rules);
    Press(*game, kEscape);
    game->Step(1);
    EXPECT_EQ(game->Room(), ksl::room_menu);
    EXPECT_EQ(MegaParticles(*game), 0);
}

TEST_F(Scrolling, TheRulesScreenPicture) {
    Open(ksl::room_rules, "obj_rules_control");
    game->Call("draw_enable_drawevent", {1});
    // Scrolled five rows: the arrows, the bonus tile, the stone block, the teleport and the burning
    // grill cell with its sparks stand beside their lines.
    game->Set(screen, "y", -310);
    game->Step(2);
    const Picture screenPicture = game->ReadSurface(g_ApplicationSurface);
    ASSERT_EQ(screenPicture.width, 1920);
    ASSERT_EQ(screenPicture.height, 1080);
    // Without the back button's band, which the text button base draws.
    ExpectMatchesGolden(Cropped(screenPicture, 0, 0, 1920, 900), "rules_screen");
}

// ---------------------------------------------------------------------------------------------------
// Statistics

constexpr const char kStatsIni[] =
    "[SHORT_HALF]\ncpu_easy_won=\"3.000000\"\ncpu_easy_lost=\"1.000000\"\ncpu_easy_draw=\"2.000000\"\n"
    "cpu_easy_hiscore=\"480.000000\"\ncpu_easy_date=\"43000.000000\"\ncpu_normal_won=\"7.000000\"\n"
    "[LONG_FULL]\ncpu_easy_won=\"12.000000\"\ncpu_easy_hiscore=\"12345.000000\"\ncpu_easy_date=\"45000.000000\"\n"
    "[QUICK_FULL]\ncpu_hard_won=\"4.000000\"\ncpu_hard_draw=\"5.000000\"\ncpu_hard_hiscore=\"77.000000\"\n"
    "cpu_hard_date=\"45000.000000\"\n";

class Stats : public testing::Test {
protected:
    void Open(double quickGame, bool withFile = true) {
        if (withFile) options.statsIni = kStatsIni;
        options.loggedBuiltins = {"draw_text_transformed", "draw_rectangle"};
        game = std::make_unique<GameHarness>(options);
        ASSERT_TRUE(game->Start());
        game->Step(1);
        game->SetGlobal("quick_game", quickGame);
        game->GotoRoom(ksl::room_stats);
        game->Step(1);
        ASSERT_EQ(game->Room(), ksl::room_stats);
        screen = game->Instance("obj_stats_control");
        ASSERT_NE(screen, nullptr);
        game->Call("draw_enable_drawevent", {1});
    }

    // The texts drawn in one frame at a table cell (x, y), in the order drawn.
    std::vector<std::string> Cell(int32_t x, int32_t y) const {
        std::vector<std::string> texts;
        const std::string start = "draw_text_transformed(" + std::to_string(x) + ", " + std::to_string(y) + ", ";
        for (const std::string& call : game->CallLog())
            if (call.rfind(start, 0) == 0) {
                const size_t from = start.size();
                const size_t end = call[from] == '"' ? call.find('"', from + 1) + 1 : call.find(", ", from);
                texts.push_back(call.substr(from, end - from));
            }
        return texts;
    }

    std::vector<std::string> Frame() {
        game->ClearCallLog();
        game->Step(1);
        return game->CallLog();
    }

    Options options;
    std::unique_ptr<GameHarness> game;
    CInstance* screen = nullptr;
};

TEST_F(Stats, TheTournamentTableShowsTheSeededCountsTotalsScoresAndDatesOfOneDifficulty) {
    Open(0);
    EXPECT_EQ(game->Global("stats_show_difficulty").Text(), "EASY");
    EXPECT_EQ(game->Global("show_stats_reset_dialog").Real(), 0);
    EXPECT_EQ(game->Get(screen, "t_row_1").Real(), 390);
    EXPECT_EQ(game->Get(screen, "t_row_8").Real(), 810);
    Frame();
    // Row 2, 15 balls in one round: won, lost, draw, their total, the hiscore and its date.
    const int32_t row2 = 450;
    const struct {
        int32_t x, y;
        const char* text;
    } cells[] = {
        {469, row2, "3"},          {699, row2, "1"},   {929, row2, "2"},      {1159, row2, "6"},
        {1335, row2, "\"00480\""}, {1810, row2, "\"22 SEP 2017\""},
        // row 3 (two rounds) has nothing stored: zeros, "00000" and no date
        {469, 510, "0"},           {1159, 510, "0"},   {1335, 510, "\"00000\""}, {1810, 510, "\"-- --- -----\""},
        // row 8, 30 balls in three rounds
        {469, 810, "12"},          {1159, 810, "12"},  {1335, 810, "\"12345\""}, {1810, 810, "\"15 MAR 2023\""},
        // headings and labels
        {469, 390, "\"WON\""},     {203, 390, "\"15 BALLS\""}, {203, 630, "\"30 BALLS\""}, {203, 450, "\"1 ROUND\""},
    };
    for (const auto& cell : cells) {
        const std::vector<std::string> texts = Cell(cell.x, cell.y);
        ASSERT_EQ(texts.size(), 1u) << cell.x << ", " << cell.y;
        EXPECT_EQ(texts[0], cell.text) << cell.x << ", " << cell.y;
    }
    // The 30-ball label row shows only its label.
    EXPECT_TRUE(Cell(469, 630).empty());
    EXPECT_TRUE(Cell(1335, 630).empty());
    // The background spans y 360 to 841.
    EXPECT_GE(Find(game->CallLog(), "draw_rectangle(50, 360, 1870, 841, 0)"), 0);

    // Another difficulty: the selector sets the switch; the table shows it in the same step.
    game->SetGlobal("stats_show_difficulty", "NORMAL");
    game->SetGlobal("stats_show_switch", 1);
    Frame();
    EXPECT_EQ(game->Global("stats_show_switch").Real(), 0);
    EXPECT_EQ(Cell(469, 450), std::vector<std::string>{"7"});
    EXPECT_EQ(Cell(1335, 450), std::vector<std::string>{"\"00000\""});

    // The reset question takes the table's place.
    game->SetGlobal("show_stats_reset_dialog", 1);
    const std::vector<std::string> log = Frame();
    EXPECT_EQ(Find(log, "draw_rectangle(50, 360, 1870, 841, 0)"), -1);  // the table's background
    EXPECT_TRUE(Cell(469, 450).empty());
}

TEST_F(Stats, TheQuickTableShowsEveryDifficultyAndWithoutAFileEveryCellIsEmpty) {
    Open(1);
    EXPECT_EQ(game->Get(screen, "t_row_10").Real(), 810);
    Frame();
    // Row 9: 30 balls against the hard computer.
    EXPECT_EQ(Cell(203, 750), std::vector<std::string>{"\"HARD\""});
    EXPECT_EQ(Cell(469, 750), std::vector<std::string>{"4"});
    EXPECT_EQ(Cell(929, 750), std::vector<std::string>{"5"});
    EXPECT_EQ(Cell(1159, 750), std::vector<std::string>{"9"});
    EXPECT_EQ(Cell(1335, 750), std::vector<std::string>{"\"00077\""});
    EXPECT_EQ(Cell(203, 570), std::vector<std::string>{"\"30 BALLS\""});
    EXPECT_GE(Find(game->CallLog(), "draw_rectangle(50, 240, 1870, 841, 0)"), 0);
    // The tournament's seeded values do not show here.
    EXPECT_EQ(Cell(469, 330), std::vector<std::string>{"0"});
}

TEST_F(Stats, WithoutAStatisticsFileEveryCountIsZeroAndNoHiscoreIsDated) {
    Open(0, false);
    Frame();
    for (int32_t y : {450, 510, 570, 690, 750, 810}) {
        EXPECT_EQ(Cell(1159, y), std::vector<std::string>{"0"}) << y;
        EXPECT_EQ(Cell(1335, y), std::vector<std::string>{"\"00000\""}) << y;
        EXPECT_EQ(Cell(1810, y), std::vector<std::string>{"\"-- --- -----\""}) << y;
    }
}

// A stats file edited by hand (or by another program) may hold any number. Each value is shown as
// read, but drawn inside its column: a long one is narrowed, never spilled over its neighbours.
TEST_F(Stats, HugeAndNegativeValuesAreShownAsReadEachInsideItsColumn) {
    options.statsIni =
        "[SHORT_HALF]\ncpu_easy_won=\"123456789012345\"\ncpu_easy_lost=\"-98765432109\"\ncpu_easy_draw=\"1e30\"\n"
        "cpu_easy_hiscore=\"-1234567890123\"\ncpu_easy_date=\"1e20\"\n"
        "[MEDIUM_HALF]\ncpu_easy_won=\"-7\"\ncpu_easy_lost=\"-1\"\ncpu_easy_hiscore=\"99999999999999999999\"\n"
        "cpu_easy_date=\"-45000\"\n"
        "[LONG_FULL]\ncpu_easy_won=\"2147483648\"\ncpu_easy_hiscore=\"-5\"\ncpu_easy_date=\"45000\"\n";
    Open(0, false);
    const std::vector<std::string> log = Frame();
    game->Call("draw_set_font", {ksl::font_info});  // the table's font, for the widths below
    const double tx = 50, borders[] = {304, 534, 764, 994, 1224, 1820};
    // One drawn cell: its text as logged, and how far left and right it reaches.
    struct Drawn {
        std::string text;
        double left = 0, right = 0;
    };
    auto drawn = [&](int32_t x, int32_t y, const ksl::Value& shown, int halign) {
        Drawn d;
        const std::string start = "draw_text_transformed(" + std::to_string(x) + ", " + std::to_string(y) + ", ";
        int found = 0;
        for (const std::string& call : log) {
            if (call.rfind(start, 0) != 0) continue;
            ++found;
            const size_t from = start.size();
            const size_t end = call[from] == '"' ? call.find('"', from + 1) + 1 : call.find(", ", from);
            d.text = call.substr(from, end - from);
            const double xscale = std::stod(call.substr(end + 2));
            const double w = game->Call("string_width", {game->Call("string", {shown})}).Real() * xscale;
            d.left = halign == 0 ? x : halign == 1 ? x - w / 2 : x - w;
            d.right = d.left + w;
        }
        EXPECT_EQ(found, 1) << x << ", " << y;
        return d;
    };
    struct Row {
        int32_t y;
        const char* prefix;  // the screen's variables of the row
        double won, lost, draw;
    };
    const Row rows[] = {
        {450, "stat_15ball_1round_", 123456789012345, -98765432109, 1e30},
        {510, "stat_15ball_2round_", -7, -1, 0},
        {810, "stat_30ball_3round_", 2147483648, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.y);
        const double values[] = {row.won, row.lost, row.draw, row.won + row.lost + row.draw};
        for (int c = 0; c < 4; ++c) {
            const int32_t x = int32_t(tx + (borders[c] + borders[c + 1]) / 2);
            const Drawn d = drawn(x, row.y, values[c], 1);
            EXPECT_EQ(d.text, game_test::ValueText(values[c])) << "shown as read";
            EXPECT_GE(d.left, tx + borders[c]) << x;
            EXPECT_LE(d.right, tx + borders[c + 1]) << x;
        }
        const ksl::Value hiscore = game->Get(screen, std::string(row.prefix) + "hiscore");
        const ksl::Value date = game->Get(screen, std::string(row.prefix) + "date");
        const Drawn h = drawn(1335, row.y, hiscore, 0), d = drawn(1810, row.y, date, 2);
        EXPECT_EQ(h.text, game_test::ValueText(hiscore));
        EXPECT_EQ(d.text, game_test::ValueText(date));
        EXPECT_LE(h.right, d.left) << "the hiscore runs into its date";
        EXPECT_LE(d.right, tx + borders[5]);
    }
    // Ordinary values keep their natural width: 45000 is a date of 2023 and -5 a short score.
    EXPECT_EQ(game->Get(screen, "stat_30ball_3round_date").Text(), "15 MAR 2023");
    const Picture picture = game->ReadSurface(g_ApplicationSurface);
    ExpectMatchesGolden(Cropped(picture, 0, 340, 1920, 520), "stats_large_values");
}

// ---------------------------------------------------------------------------------------------------
// Game over

class GameOver : public testing::Test {
protected:
    void Open(double green, double red, double hiscore, const char* opponent = "CPU", double difficulty = 25,
              bool sound = true) {
        options.settingsIni = std::string("[audio]\nsound_fx=\"") + (sound ? "1" : "0") + "\"\nmusic_fx=\"0\"\n";
        game = std::make_unique<GameHarness>(options);
        ASSERT_TRUE(game->Start());
        game->Step(1);
        game->SetGlobal("score_green", green);
        game->SetGlobal("score_red", red);
        game->SetGlobal("hiscore_achieved", hiscore);
        game->SetGlobal("game_opponent", opponent);
        game->SetGlobal("ai_opponent_cfg", difficulty);
        // The photo, made as the match makes it from the last frame drawn (here the rules screen's).
        game->Call("draw_enable_drawevent", {1});
        game->GotoRoom(ksl::room_rules);
        game->Step(1);
        photo = game->Call("sprite_create_from_surface", {g_ApplicationSurface, 0, 0, 1920, 1080, 0, 0, 960, 540}).Real();
        game->SetGlobal("gameover_screenshot", photo);
        game->GotoRoom(ksl::room_gameover);
        ASSERT_EQ(game->Room(), ksl::room_gameover);
        screen = game->Instance("obj_gameover_control");
        ASSERT_NE(screen, nullptr);
    }

    std::string Text(const char* name) const { return game->Get(screen, name).Text(); }
    double Number(const char* name) const { return game->Get(screen, name).Real(); }
    bool PhotoExists() { return game->Call("sprite_exists", {photo}).Real() > 0.5; }

    Options options;
    std::unique_ptr<GameHarness> game;
    CInstance* screen = nullptr;
    double photo = -1;
};

TEST_F(GameOver, TheOutcomeNamesTheWinnerItsLeadAndColoursAndOnlyGreenOpensTheHiscoreGap) {
    const struct {
        double green, red, hiscore;
        const char *headline, *second, *lead;
        const char* colour;
        double indent;
    } cases[] = {
        {300, 250, 0, "GREEN PLAYER", "WINS!", "WINS BY 50 POINTS", "col_hud_titles_green", 0},
        {300, 250, 1, "GREEN PLAYER", "WINS!", "WINS BY 50 POINTS", "col_hud_titles_green", 30},
        {120, 410, 1, "RED PLAYER", "WINS!", "WINS BY 290 POINTS", "col_hud_titles_red", 0},
        {200, 200, 1, "DRAW GAME", "EQUAL SCORE", "", "col_hud_titles_yellow", 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.green) + " : " + std::to_string(c.red));
        Open(c.green, c.red, c.hiscore);
        EXPECT_EQ(Text("str_display_player_wins"), c.headline);
        EXPECT_EQ(Text("str_wins"), c.second);
        EXPECT_EQ(Text("str_display_by_points"), c.lead);
        EXPECT_EQ(Number("col_winner_string"), game->Global(c.colour).Real());
        EXPECT_EQ(Number("indent_hiscore"), c.indent);
        if (c.green != c.red) {
            EXPECT_EQ(game->Global("score_difference").Real(), std::fabs(c.green - c.red));
        }
        EXPECT_EQ(Text("str_opponent"), "CPU HARD");
        EXPECT_EQ(game->SoundRequests(ksl::snd_shutter_photo), 1);
        game.reset();
    }
}

TEST_F(GameOver, ThePhotoZoomsInAndTheHiscoreIsAnnouncedHalfASecondAfterItSettles) {
    Open(300, 250, 1, "HUMAN", 0);
    EXPECT_EQ(Text("str_opponent"), "HUMAN");
    int32_t steps = 0;
    while (Number("happening_screenshot") == 0 && steps < 100) {
        game->Step(1);
        ++steps;
    }
    EXPECT_NEAR(Number("screenshot_scale"), 0.46, 1e-9);
    EXPECT_EQ(Alarm(screen, 0), 30);  // half a second, armed in the step that settled
    game->Step(29);
    EXPECT_EQ(Number("happening_hiscore"), 0);
    EXPECT_EQ(game->SoundRequests(ksl::snd_shot_gameover), 0);
    game->Step(1);
    EXPECT_EQ(Number("happening_hiscore"), 1);
    EXPECT_EQ(game->SoundRequests(ksl::snd_shot_gameover), 1);
    EXPECT_EQ(Number("screenshot_alpha"), 1);
    EXPECT_EQ(Number("screenshot_angle"), 3);
    EXPECT_NEAR(Number("screen_bg_scale_w"), 0.46 * 1.04, 1e-9);
    EXPECT_NEAR(Number("screen_img_scale"), Number("screen_scale_factor") * 0.46, 1e-9);

    game->Call("draw_enable_drawevent", {1});
    game->Step(1);
    const Picture picture = game->ReadSurface(g_ApplicationSurface);
    ASSERT_EQ(picture.width, 1920);
    // Without the buttons' band, which the text button base draws.
    ExpectMatchesGolden(Cropped(picture, 0, 0, 1920, 900), "gameover_screen_green_hiscore");

    // Escape: to the menu at the next step, and the photo goes with the screen.
    Press(*game, kEscape);
    EXPECT_EQ(game->Room(), ksl::room_gameover);
    game->Step(1);
    EXPECT_EQ(game->Room(), ksl::room_menu);
    EXPECT_FALSE(PhotoExists());
}

TEST_F(GameOver, WithoutSoundEffectsPlayAgainSavesTheGameOptionsAndStartsAnotherMatch) {
    Open(300, 250, 1, "CPU", 25, false);
    // The hiscore is announced without its sound, and the shutter was silent too.
    game->Step(60);
    EXPECT_EQ(Number("happening_hiscore"), 1);
    EXPECT_EQ(game->SoundRequests(ksl::snd_shutter_photo), 0);
    EXPECT_EQ(game->SoundRequests(ksl::snd_shot_gameover), 0);
    game->SetGlobal("game_mode", "LONG");
    game->SetGlobal("game_balls_mode", "FULL");
    CInstance* again = game->Instance("obj_gameover_btn_play_again");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(game->Get(again, "button_size").Real(), 0.9);
    EXPECT_EQ(game->Get(again, "button_color").Real(), ksl::MakeColourRgb(167, 254, 10));
    // Backspace is Android's.
    Press(*game, 8);
    game->Step(1);
    EXPECT_EQ(game->Room(), ksl::room_gameover);
    // A click on it: the base sets its Alarm 0 at the release, and it acts in the step after.
    game->PointAtRoom(game->Get(again, "x").Real(), game->Get(again, "y").Real());
    game->Step(1);
    game->MouseDown(1);
    game->Step(1);
    game->MouseUp(1);
    game->Step(1);
    EXPECT_EQ(game->Room(), ksl::room_gameover);
    game->Step(1);
    EXPECT_EQ(game->Room(), ksl::room_game);
    const std::string ini = ReadFile(game->SaveFolder() + "/settings.ini");
    EXPECT_NE(ini.find("length_mode=\"2.000000\""), std::string::npos) << ini;
    EXPECT_NE(ini.find("balls_mode=\"1.000000\""), std::string::npos) << ini;
    EXPECT_NE(ini.find("difficulty=\"25.000000\""), std::string::npos) << ini;
    EXPECT_FALSE(PhotoExists());
}

TEST(ScreenFade, TheMenuBackgroundFadesInOverOneSecond) {
    GameHarness game;
    ASSERT_TRUE(game.Start());
    game.Step(1);
    game.Call("instance_create", {0, 0, ksl::obj_screen_fade});
    CInstance* fade = game.Instance("obj_screen_fade");
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(game.Get(fade, "image_alpha").Real(), 0);
    game.Step(30);
    EXPECT_NEAR(game.Get(fade, "image_alpha").Real(), 0.5, 1e-6);  // alpha is kept in single precision
    game.Step(40);
    // Done after one second, overshooting by less than one step's increment.
    const double alpha = game.Get(fade, "image_alpha").Real();
    EXPECT_GE(alpha, 1 - 1e-6);
    EXPECT_LT(alpha, 1 + 1.0 / 60);
    game.Step(10);
    EXPECT_EQ(game.Get(fade, "image_alpha").Real(), alpha);
}

}  // namespace
}  // namespace game_test
