// The picture's service objects through the harness: the letterbox bars for windows of other
// shapes, the match room's surfaces (the background made again in the room's first second only when
// what it shows changes, the HUD surface brought back when it goes), the advertising objects where
// no ad service answers, and a picture of a match with teleports, a power bonus and an explosion.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "GameHarness.h"
#include "GamePictures.h"
#include "gfx/Surface_Main.h"
#include "game/ksl/Ksl_Assets.h"
#include "game/ksl/Ksl_Frame.h"
#include "game/ksl/Ksl_World.h"
#include "game/match/Match_Control.h"
#include "world/Instance_Class.h"
#include "world/Object_Main.h"
#include "world/Room_Class.h"
#include "world/RunState.h"
#include "world/Run_Commands.h"
#include "gfx/Graphics_Window.h"
#include "world/Variable_BuiltIn.h"
#include "app/Window_Main.h"
#include "platform/window/Platform_Window.h"
#include "support/Test_Picture.h"
#include "input/IO_Main.h"

namespace {

using game_test::GameHarness;
using game_test::Game;
using game_test::Make;
using game_test::Num;
using game_test::Options;
using game_test::Picture;

int32_t CountStarting(const std::vector<std::string>& log, const std::string& start) {
    return int32_t(std::count_if(log.begin(), log.end(), [&](const std::string& s) { return s.rfind(start, 0) == 0; }));
}

class Display : public game_test::GameSuite {
protected:
    static void SetUpTestSuite() {
        Options options;
        options.loggedBuiltins = {"draw_rectangle",   "surface_create",    "application_surface_draw_enable",
                                  "part_system_automatic_draw", "shader_set_uniform_f", "part_system_drawit",
                                  "draw_surface_stretched", "audio_stop_sound", "draw_background_stretched",
                                  "draw_surface"};
        StartSuiteGame(options);
    }
    // room_game afresh with what it made put aside (the persistent services stay).
    void EmptyMatchRoom() {
        GameHarness& game = Game();
        ASSERT_NO_FATAL_FAILURE(game_test::EnterEmptyMatchRoom(game, {ksl::obj_black_bars_fix}));
        // The room's start sized the window (a test before may have changed it): the device's reset
        // that follows, which frees every surface, is over before anything is counted.
        for (int guard = 0; g_PendingResetCounter > 0 && guard < 20; ++guard) game.Step();
        // The match's surfaces the room's start made (for instances now put aside) go too. A reset
        // frees them only when the window changed size, which depends on the tests run before.
        game.CallScript("script_free_game_surfaces", {});
        game.ClearCallLog();
    }
    // A still board tile at (480, 300) with its shadow, which a background build paints.
    CInstance* ShadowedTile() {
        GameHarness& game = Game();
        CInstance* tile = Make("obj_standard_tile", 480, 300);
        if (tile == nullptr) return nullptr;
        game.Set(tile, "var_shadow_sprite", game.CallScript("script_define_shadow_tile_sprite", tile));
        game.Set(tile, "image_speed", 0);
        return tile;
    }
};

TEST_F(Display, OnThisSystemNoAdObjectExistsAndTheBarsObjectDoes) {
    GameHarness& game = Game();
    EXPECT_EQ(game.Global("ads_enabled").Real(), 0);
    for (const char* ad : {"obj_ads_load", "obj_ads_banner", "obj_ads_show_ingame", "obj_room_interstitial_control"})
        EXPECT_EQ(game.InstanceCount(ad), 0) << ad;
    EXPECT_EQ(game.InstanceCount("obj_black_bars_fix"), 1);
}

TEST_F(Display, TheBarsCoverWhatAWindowOfAnotherShapeShowsOutsideTheDesign) {
    GameHarness& game = Game();
    EmptyMatchRoom();
    CInstance* bars = game.Instance("obj_black_bars_fix");
    ASSERT_NE(bars, nullptr);
    struct Case {
        int32_t w, h;
        double state;
        std::vector<double> corners;  // bar 1, then bar 2
    };
    const Case cases[] = {
        {1920, 1200, 1, {0, -110, 1920, -1, 0, 1079, 1920, 1190}},
        {2560, 1080, 2, {-370, 0, -1, 1080, 1920, 0, 2290, 1080}},
        {1280, 720, 0, {}},  // back to 16:9: the bars go at once
    };
    const char* names[] = {"bar1_x1", "bar1_y1", "bar1_x2", "bar1_y2", "bar2_x1", "bar2_y1", "bar2_x2", "bar2_y2"};
    game.Call("window_set_fullscreen", {0});  // a full-screen window keeps the display's size
    // The window takes a new size some frames after it was asked for.
    auto resize = [&](int32_t w, int32_t h) {
        game.Call("window_set_size", {w, h});
        for (int32_t step = 0; step < 40 && (Num(bars, "window_w") != w || Num(bars, "window_h") != h); ++step)
            game.Step();
    };
    for (const Case& c : cases) {
        resize(c.w, c.h);
        ASSERT_EQ(Num(bars, "window_w"), c.w) << "the window did not take the size";
        ASSERT_EQ(Num(bars, "window_h"), c.h);
        game.ClearCallLog();
        game.Step();
        EXPECT_EQ(Num(bars, "bars_state"), c.state) << c.w << "x" << c.h;
        for (size_t k = 0; k < c.corners.size(); ++k) EXPECT_EQ(Num(bars, names[k]), c.corners[k]) << names[k];
        const std::vector<std::string>& log = game.CallLog();
        if (c.state == 0) {
            EXPECT_EQ(CountStarting(log, "draw_rectangle("), 0);
        } else {
            auto text = [&](size_t k) { return game_test::ValueText(c.corners[k]); };
            EXPECT_EQ(CountStarting(log, "draw_rectangle(" + text(0) + ", " + text(1) + ", " + text(2) + ", " + text(3) + ", 0)"), 1);
            EXPECT_EQ(CountStarting(log, "draw_rectangle(" + text(4) + ", " + text(5) + ", " + text(6) + ", " + text(7) + ", 0)"), 1);
        }
    }
    resize(1920, 1080);
    EXPECT_EQ(Num(bars, "bars_state"), 0);
    game.Step(30);  // the device settles after the last resize before the next test counts surfaces
}

TEST_F(Display, TheMatchRoomCountsItsFirstSecondAndBringsBackAFreedHudSurface) {
    GameHarness& game = Game();
    EmptyMatchRoom();
    CInstance* control = Make("obj_surface_control", 24, 24);
    ASSERT_NE(control, nullptr);
    const std::vector<std::string>& log = game.CallLog();
    EXPECT_EQ(CountStarting(log, "application_surface_draw_enable(0)"), 1);
    EXPECT_EQ(CountStarting(log, "part_system_automatic_draw(" + game_test::ValueText(game.Global("ps_mega")) + ", 0)"), 1);
    EXPECT_GE(Num(control, "bloomIntensity"), 0);
    EXPECT_GE(Num(control, "bloomblurSize"), 0);
    // The alarm runs in each of the first 60 steps, then stops; the background is there throughout.
    for (int32_t step = 1; step <= 60; ++step) {
        game.Step();
        ASSERT_EQ(Num(control, "bg_surf_fix_counter"), step);
        ASSERT_EQ(game.Call("surface_exists", {game.Global("surf_bg")}).Real(), 1) << step;
    }
    game.ClearCallLog();
    game.Step(20);
    EXPECT_EQ(Num(control, "bg_surf_fix_counter"), 60);
    // Each frame: the HUD's bloomed picture, the four particle systems in order, the picture onto the GUI.
    const std::vector<std::string> drawn = [&] {
        std::vector<std::string> calls;
        for (const std::string& call : game.CallLog())
            if (call.rfind("part_system_drawit(", 0) == 0) calls.push_back(call);
        return std::vector<std::string>(calls.end() - 4, calls.end());
    }();
    std::vector<std::string> systems;
    for (const char* system : {"particle_sys_running", "particle_sys_teleport", "particle_sys_powerball", "ps_mega"})
        systems.push_back("part_system_drawit(" + game_test::ValueText(game.Global(system)) + ")");
    EXPECT_EQ(drawn, systems);
    EXPECT_EQ(CountStarting(game.CallLog(), "draw_surface_stretched(" +
                                                game_test::ValueText(game.Get(control, "application_surface")) + ", "),
              20);
    // The strip stayed as it was drawn: what the bloom makes of it was kept, not made again each frame.
    const std::string bloomed =
        "shader_set_uniform_f(" + game_test::ValueText(game.Get(control, "bloomIntensity")) + ", 0.1)";
    EXPECT_EQ(CountStarting(game.CallLog(), bloomed), 0);
    // A freed HUD surface comes back 1920 x 52 and transparent, and the HUD is asked to redraw.
    game.Call("surface_free", {game.Global("surf_hud")});
    game.SetGlobal("hud_redraw", 0);
    game.ClearCallLog();
    game.Step();
    const double hud = game.Global("surf_hud").Real();
    ASSERT_EQ(game.Call("surface_exists", {hud}).Real(), 1);
    const Picture picture = game.ReadSurface(hud);
    EXPECT_EQ(picture.width, 1920);
    EXPECT_EQ(picture.height, 52);
    EXPECT_TRUE(std::all_of(picture.pixels.begin(), picture.pixels.end(), [](uint32_t w) { return w >> 24 == 0; }));
    EXPECT_EQ(game.Global("hud_redraw").Real(), 1);
    // The new strip goes through the bloom in its first frame and into the kept picture in its
    // second, and no more.
    game.Step(3);
    EXPECT_EQ(CountStarting(game.CallLog(), bloomed), 2);
    game.Call("application_surface_draw_enable", {1});
    game.Call("part_system_automatic_draw", {game.Global("ps_mega"), 1});
}

// In the room's first second the background is asked for afresh each step; it is made again only
// when what it shows would change (the pieces it paints, the window's or the GUI's size), so a
// board at rest costs one build, and the picture kept is the one a new build makes.
TEST_F(Display, TheMatchRoomsFirstSecondMakesTheBackgroundAgainOnlyWhenWhatItShowsChanges) {
    GameHarness& game = Game();
    EmptyMatchRoom();
    CInstance* tile = ShadowedTile();
    ASSERT_NE(tile, nullptr);
    game.ClearCallLog();
    CInstance* control = Make("obj_surface_control", 24, 24);
    ASSERT_NE(control, nullptr);
    // A build begins with the board's picture stretched over the new surface (the first build's
    // drawn ahead as the control is made).
    auto builds = [&] { return CountStarting(game.CallLog(), "draw_background_stretched("); };
    auto background = [&] { return game.ReadSurface(game.Global("surf_bg").Real()); };
    game.Step(10);
    EXPECT_EQ(builds(), 1) << "made again while nothing it shows changed";
    // Kept, it is the picture a build makes now.
    const Picture kept = background();
    ASSERT_EQ(kept.width, 1920);
    game.Call("surface_free", {game.Global("surf_bg")});
    game.Step();
    EXPECT_EQ(builds(), 2);
    EXPECT_EQ(background().pixels, kept.pixels);

    struct Case {
        const char* change;
        std::function<void()> apply;
        int32_t newBuilds;
    };
    const Case cases[] = {
        {"nothing", [] {}, 0},
        {"the tile moved", [&] { game.Set(tile, "x", 540); }, 1},
        {"a part of a frame", [&] { game.Set(tile, "image_index", 0.5); }, 0},
        {"the tile's shadow sprite", [&] { game.Set(tile, "var_shadow_sprite", ksl::spr_dark_cell); }, 1},
        {"the GUI's size", [&] { game.Call("display_set_gui_size", {1280, 720}); }, 1},
        {"the GUI's size back", [&] { game.Call("display_set_gui_size", {1920, 1080}); }, 1},
    };
    for (const Case& c : cases) {
        const int32_t before = builds();
        c.apply();
        game.Step(2);
        EXPECT_EQ(builds() - before, c.newBuilds) << c.change;
        ASSERT_LT(Num(control, "bg_surf_fix_counter"), 60);
    }
    // The picture follows the change it was made again for.
    game.Set(tile, "var_shadow_sprite", game.CallScript("script_define_shadow_tile_sprite", tile));
    game.Step();
    const Picture moved = background();
    EXPECT_NE(moved.pixels, kept.pixels);
    game.Set(tile, "x", 480);
    game.Step();
    EXPECT_EQ(background().pixels, kept.pixels);

    // The window's size: the device's reset that follows frees every surface, and the background
    // comes back at once.
    game.Call("window_set_fullscreen", {0});
    const int32_t before = builds();
    game.Call("window_set_size", {1280, 720});
    for (int32_t step = 0; step < 40 && game.Call("window_get_width").Real() != 1280; ++step) game.Step();
    game.Step(2);
    EXPECT_GT(builds(), before);
    EXPECT_EQ(game.Call("surface_exists", {game.Global("surf_bg")}).Real(), 1);
    game.Call("window_set_size", {1920, 1080});
    for (int32_t step = 0; step < 40 && game.Call("window_get_width").Real() != 1920; ++step) game.Step();
    for (int guard = 0; g_PendingResetCounter > 0 && guard < 20; ++guard) game.Step();

    // After the first second only a freed background is made again, as before.
    while (Num(control, "bg_surf_fix_counter") < 60) game.Step();
    game.Step();
    const int32_t settled = builds();
    game.Set(tile, "x", 600);
    game.Step(3);
    EXPECT_EQ(builds(), settled);
    game.Call("surface_free", {game.Global("surf_bg")});
    game.Step();
    EXPECT_EQ(builds(), settled + 1);
    game.Call("application_surface_draw_enable", {1});
    game.Call("part_system_automatic_draw", {game.Global("ps_mega"), 1});
}

// The board's picture is drawn ahead as the match room's surface control is made (before the deal),
// into the surface the first build then takes and paints the pieces over: that build draws the
// picture a whole build draws. A build under another draw alpha than the picture was drawn with draws
// it afresh, and the picture not taken goes with the match's surfaces.
TEST_F(Display, TheBoardsPictureDrawnAheadGivesTheFirstBuildThePictureAWholeBuildDraws) {
    GameHarness& game = Game();
    EmptyMatchRoom();
    CInstance* tile = ShadowedTile();
    ASSERT_NE(tile, nullptr);
    auto pictures = [&] { return CountStarting(game.CallLog(), "draw_background_stretched("); };
    auto background = [&] { return game.ReadSurface(game.Global("surf_bg").Real()); };

    const int32_t surfaces = Surface_Count();
    game.ClearCallLog();
    CInstance* control = Make("obj_surface_control", 24, 24);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(pictures(), 1);
    EXPECT_EQ(Surface_Count(), surfaces + 1);
    game.Step();
    EXPECT_EQ(pictures(), 1) << "the first build drew the board's picture again";
    const Picture ahead = background();
    ASSERT_EQ(ahead.width, 1920);
    game.Call("surface_free", {game.Global("surf_bg")});
    game.Step();
    EXPECT_EQ(pictures(), 2);
    EXPECT_EQ(background().pixels, ahead.pixels);

    // Drawn at alpha one, built at a half: the build draws its own, and the one drawn ahead is freed.
    Command_DestroyInstance(control);
    game.CallScript("script_free_game_surfaces", {});
    const int32_t without = Surface_Count();
    control = Make("obj_surface_control", 24, 24);
    ASSERT_NE(control, nullptr);
    game.Call("draw_set_alpha", {0.5});
    game.CallScript("script_bg_surface_create", {});
    const Picture faded = background();
    EXPECT_EQ(Surface_Count(), without + 1);  // the background surface alone
    game.Call("surface_free", {game.Global("surf_bg")});
    game.CallScript("script_bg_surface_create", {});
    EXPECT_EQ(background().pixels, faded.pixels);
    EXPECT_NE(faded.pixels, ahead.pixels);
    game.Call("draw_set_alpha", {1});

    // Not taken, it is freed with the match's surfaces.
    Command_DestroyInstance(control);
    game.CallScript("script_free_game_surfaces", {});
    Make("obj_surface_control", 24, 24);
    EXPECT_EQ(Surface_Count(), without + 1);
    game.CallScript("script_free_game_surfaces", {});
    EXPECT_EQ(Surface_Count(), without);
    game.Call("application_surface_draw_enable", {1});
    game.Call("part_system_automatic_draw", {game.Global("ps_mega"), 1});
}

// The board's background drawn over the room's clear leaves the same pixels every frame while the
// surface and the view stay: they are kept and copied back, and the frame is the one the draw makes.
// A moved view (the shake) or a new background surface draws it again. The copy covers the room's
// clear, so copied frames leave the clear out; a frame that draws clears first itself.
TEST_F(Display, TheBoardsBackgroundIsCopiedBackAsItsDrawLeftItUntilTheSurfaceOrTheViewChanges) {
    GameHarness& game = Game();
    EmptyMatchRoom();
    CInstance* tile = ShadowedTile();
    ASSERT_NE(tile, nullptr);
    CInstance* control = Make("obj_surface_control", 24, 24);
    ASSERT_NE(control, nullptr);
    while (Num(control, "bg_surf_fix_counter") < 60) game.Step();
    const double application = game.Get(control, "application_surface").Real();
    // The draws of the current background surface itself (not of the kept pixels).
    auto drawn = [&] {
        return CountStarting(game.CallLog(), "draw_surface(" + game_test::ValueText(game.Global("surf_bg")) + ", ");
    };
    auto frame = [&] { game.Step(); return game.ReadSurface(application); };

    // A room colour that shows wherever the clear is not covered.
    g_RunRoom->colour = 0x3060C0;

    // A new background surface: drawn in its first two frames, the second taking its pixels; the
    // frames after copy them back.
    game.Call("surface_free", {game.Global("surf_bg")});
    game.ClearCallLog();
    const Picture fresh = frame();
    EXPECT_EQ(drawn(), 1);
    EXPECT_EQ(frame().pixels, fresh.pixels);
    EXPECT_EQ(drawn(), 2);
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(frame().pixels, fresh.pixels) << "copied frame " << i;
    EXPECT_EQ(drawn(), 2);
    EXPECT_FALSE(g_RunRoom->showColour);  // the copy covers the clear

    // The view shaken by a fraction: drawn as before (filtered between texels), over this frame's clear
    // (the first shaken frame clears itself, the next is the room's own); back at the corner, copied.
    g_RunRoom->views[0].x = 2.5f;
    const Picture shaken = frame();
    EXPECT_EQ(drawn(), 3);
    EXPECT_NE(shaken.pixels, fresh.pixels);
    EXPECT_TRUE(g_RunRoom->showColour);
    EXPECT_EQ(frame().pixels, shaken.pixels);
    EXPECT_EQ(drawn(), 4);
    g_RunRoom->views[0].x = 0.0f;
    EXPECT_EQ(frame().pixels, fresh.pixels);
    EXPECT_EQ(frame().pixels, fresh.pixels);
    EXPECT_EQ(drawn(), 4);

    // A board that changed: a new surface, drawn twice and taken again; a shaken frame between its
    // first and its second draw at the corner does not take the pixels.
    game.Set(tile, "x", 540);
    game.Call("surface_free", {game.Global("surf_bg")});
    const Picture moved = frame();
    EXPECT_EQ(drawn(), 1);  // the draws of the new surface
    EXPECT_NE(moved.pixels, fresh.pixels);
    g_RunRoom->views[0].x = 2.5f;
    EXPECT_NE(frame().pixels, moved.pixels);
    g_RunRoom->views[0].x = 0.0f;
    EXPECT_EQ(frame().pixels, moved.pixels);
    EXPECT_EQ(drawn(), 3);
    for (int32_t i = 0; i < 2; ++i) EXPECT_EQ(frame().pixels, moved.pixels) << "copied frame " << i;
    EXPECT_EQ(drawn(), 3);

    // Built outside the drawing, as the match's set-up builds it: the pixels are kept with it (where a
    // clear does nothing, so the room's colour is laid another way), and the first frame only copies.
    game.Call("surface_free", {game.Global("surf_bg")});
    {
        static const ksl::Code code{"test: the match's set-up"};
        ksl::Frame f(code, control, control);
        game::match::MakeBackgroundAhead(f);
    }
    game.ClearCallLog();
    EXPECT_EQ(frame().pixels, moved.pixels);
    EXPECT_EQ(drawn(), 0);

    // The match's surfaces freed: the room clears again.
    EXPECT_FALSE(g_RunRoom->showColour);
    game.CallScript("script_free_game_surfaces", {});
    EXPECT_TRUE(g_RunRoom->showColour);
    game.Call("application_surface_draw_enable", {1});
    game.Call("part_system_automatic_draw", {game.Global("ps_mega"), 1});
}

TEST_F(Display, WithoutAnAdServiceTheInterstitialRoomLastsASecondAndTheOtherAdObjectsGiveUpOrWait) {
    GameHarness& game = Game();
    game.SetGlobal("ads_enabled", 1);
    game.SetGlobal("ads_interstitial_shown", 0);
    game.SetGlobal("delta", 1);
    // The interstitial room: the loading text, the music stopped, then the match a second later.
    game.SetGlobal("snd_music_index", 4242);
    game.GotoRoom(ksl::room_interstitial);
    CInstance* control = game.Instance("obj_room_interstitial_control");
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(game.Get(control, "str_loading").Text(),
              game.Call("ds_map_find_value", {game.Global("lang_ds_map"), "str_main_loading"}).Text());
    EXPECT_FALSE(game.Get(control, "str_loading").Text().empty());
    int32_t steps = 1;  // the frame that entered the room
    while (steps < 200 && game.Room() == ksl::room_interstitial) {
        game.Step();
        ++steps;
    }
    EXPECT_EQ(game.Room(), ksl::room_game);
    EXPECT_EQ(steps, 61);  // alarm 2 at its 10th step sets alarm 1 to 50; the room changes after that frame
    EXPECT_EQ(game.Global("ads_interstitial_shown").Real(), 0);
    EmptyMatchRoom();
    // In a match: six polls a step apart, then the object is gone and nothing was shown.
    CInstance* ingame = Make("obj_ads_show_ingame", 24, 24);
    EXPECT_EQ(Num(ingame, "attempt_counter"), 5);
    game.Step(5);
    EXPECT_EQ(game.InstanceCount("obj_ads_show_ingame"), 1);
    EXPECT_EQ(Num(ingame, "attempt_counter"), 0);
    game.Step();
    EXPECT_EQ(game.InstanceCount("obj_ads_show_ingame"), 0);
    // The banner: no size is ever reported, so it waits without placing anything.
    Make("obj_ads_banner", 24, 24);
    game.Step(30);
    EXPECT_EQ(game.InstanceCount("obj_ads_banner"), 1);
    EXPECT_EQ(game.Global("ads_banner_initiated").Real(), 0);
    EXPECT_EQ(game.Global("ads_banner_type").Real(), 0);
    EXPECT_EQ(game.Global("ads_banner_show_status").Real(), 0);
    Command_DestroyInstance(game.Instance("obj_ads_banner"));
    // Ads off: the in-game object goes at once.
    game.SetGlobal("ads_enabled", 0);
    Make("obj_ads_show_ingame", 24, 24);
    game.Step();
    EXPECT_EQ(game.InstanceCount("obj_ads_show_ingame"), 0);
}

// A FULL board a few frames after a stone block broke: the teleports' haze, a power bonus's glow and
// the stone burst, over the background the surface control composed.
TEST_F(Display, AMatchPictureShowsTeleportHazeAPowerBonusAndAnExplosion) {
    GameHarness& game = Game();
    game.Seed(4711);
    game.SetGlobal("game_balls_mode", "FULL");
    game.SetGlobal("quick_game", 0);
    game.GotoRoom(ksl::room_game);
    ASSERT_NE(game.Instance("obj_surface_control"), nullptr);
    ASSERT_GT(game.InstanceCount("obj_teleport"), 0) << game.DumpBoard();
    // A power bonus on a free cell: one made on a teleport would lie hidden under it and its haze.
    double bonusX = -1, bonusY = -1;
    for (int32_t row = 9; row < 14 && bonusX < 0; ++row)
        for (int32_t column = 14; column < 24 && bonusX < 0; ++column) {
            const double x = 224 + 56 * column, y = 112 + 56 * row;
            if (game.Call("instance_position", {x + 28, y + 28, -3}).Real() != ksl::noone) continue;
            Make("obj_powerbonus", x, y);
            bonusX = x, bonusY = y;
        }
    ASSERT_GE(bonusX, 0) << game.DumpBoard();
    game.Step(30);  // the teleports' haze builds up
    CInstance* block = game.Instance("obj_block");
    ASSERT_NE(block, nullptr) << game.DumpBoard();
    Command_DestroyInstance(block);
    game.Step(8);
    ASSERT_GT(game.InstanceCount("obj_particle_explode"), 0);
    // The bonus is still there, in the open.
    ASSERT_NE(game.Call("instance_position", {bonusX + 28, bonusY + 28, ksl::obj_powerbonus}).Real(), ksl::noone);
    EXPECT_EQ(game.Call("instance_position", {bonusX + 28, bonusY + 28, ksl::obj_teleport}).Real(), ksl::noone);
    const Picture picture = game.ReadSurface(g_ApplicationSurface);
    ASSERT_EQ(picture.width, 1920);
    ASSERT_EQ(picture.height, 1080);
    game_test::ExpectMatchesGolden(picture, "match_teleports_power_explosion");
}

// Rows of a picture that are black across (every eighth pixel at most a dark grey).
bool DarkRow(const Picture& picture, int32_t y) {
    for (int32_t x = 0; x < picture.width; x += 8) {
        const uint32_t p = picture.At(x, y);
        if (std::max({p & 0xFFu, (p >> 8) & 0xFFu, (p >> 16) & 0xFFu}) > 24) return false;
    }
    return true;
}

// The picture fills the back buffer's width and keeps its 16:9 shape: black bands take what is left
// of the height, half above and half below.
void ExpectBandsAboveAndBelow(const Picture& picture, const char* what) {
    SCOPED_TRACE(what);
    const int32_t shown = picture.width * 9 / 16, band = (picture.height - shown) / 2;
    ASSERT_GT(band, 8) << "the display must be relatively taller than 16:9";
    for (int32_t y : {0, band / 2, band - 2, picture.height - band + 1, picture.height - 1})
        EXPECT_TRUE(DarkRow(picture, y)) << "row " << y;
    for (int32_t y : {band + shown / 4, picture.height / 2, band + shown * 3 / 4})
        EXPECT_FALSE(DarkRow(picture, y)) << "row " << y;
}

// Lets a full-screen switch or a new window size reach the device.
void Settle(GameHarness& game) {
    for (int guard = 0; g_PendingResetCounter > 0 && guard < 20; ++guard) game.Step();
    game.Step(5);
}

// The window manager's full-screen command (its key or menu, not the game's) on a display of another
// shape than 16:9 (the offscreen driver's 1024 x 768): the runner follows it, the back buffer takes
// the display's size, and the game's picture is shown whole in the middle between black bands, in
// the menu (the runner copies the picture into the window) as in a match (the game draws it itself
// over the GUI layer). The game's own keys for it, F11 and Alt+Enter, switch it too.
// A game of its own: the picture must not depend on what tests before left (the mouse over a button).
TEST(FullScreen, TheWindowManagersCommandAndTheGamesKeysSwitchItAndThePictureIsLetterboxed) {
    GameHarness game{Options{}};
    ASSERT_TRUE(game.Start());
    game.Step(1);
    game.Seed(4711);
    game.GotoRoom(ksl::room_menu);
    // The runner draws the application surface, as at the start of a run (a match of a game before
    // in this process may have left that off).
    game.Call("application_surface_draw_enable", {1});
    game.Step(5);
    auto command = [&](PlatformEventKind kind) {
        PlatformEvent e;
        e.kind = kind;
        Window_Proc(e);
        Settle(game);
    };
    command(PlatformEventKind::FullscreenOn);
    int32_t desktopWidth = 0, desktopHeight = 0;
    PlatformWindow_GetDesktopSize(&desktopWidth, &desktopHeight);
    EXPECT_TRUE(PlatformWindow_IsFullscreen());
    EXPECT_EQ(g_BackBufferWidth, desktopWidth);
    EXPECT_EQ(g_BackBufferHeight, desktopHeight);
    const Picture menu = test_picture::ReadBackBuffer();
    ASSERT_EQ(menu.width, desktopWidth);
    ASSERT_EQ(menu.height, desktopHeight);
    ExpectBandsAboveAndBelow(menu, "the menu");
    game_test::ExpectMatchesGolden(menu, "fullscreen_letterboxed");
    // A match: the game stops the runner's copy and draws the picture over its 1920 x 1080 GUI layer.
    game.GotoRoom(ksl::room_game);
    Settle(game);
    game.Step(30);
    EXPECT_EQ(game.InstanceCount("obj_surface_control"), 1);
    ASSERT_TRUE(PlatformWindow_IsFullscreen());
    const Picture match = test_picture::ReadBackBuffer();
    ExpectBandsAboveAndBelow(match, "a match");
    game_test::ExpectMatchesGolden(match, "fullscreen_letterboxed_match");
    game.GotoRoom(ksl::room_menu);
    game.Call("application_surface_draw_enable", {1});
    command(PlatformEventKind::FullscreenOff);
    EXPECT_FALSE(PlatformWindow_IsFullscreen());

    // F11 pressed in the game, and Alt+Enter as the window reports it (a key put on the queue carries
    // no modifier).
    auto f11 = [&] {
        PlatformWindow_PostKey(122, true);
        game.Step();
        PlatformWindow_PostKey(122, false);
        Settle(game);
    };
    f11();
    EXPECT_TRUE(PlatformWindow_IsFullscreen()) << "F11";
    f11();
    EXPECT_FALSE(PlatformWindow_IsFullscreen()) << "F11 again";
    PlatformEvent altEnter;
    altEnter.kind = PlatformEventKind::KeyDown;
    altEnter.key = 13;
    altEnter.alt = true;
    Window_Proc(altEnter);
    Settle(game);
    EXPECT_TRUE(PlatformWindow_IsFullscreen()) << "Alt+Enter";
    Window_Proc(altEnter);
    Settle(game);
    EXPECT_FALSE(PlatformWindow_IsFullscreen()) << "Alt+Enter again";
    game.Step(30);  // the device settles before the next test counts surfaces
}

// The mouse over a point of the picture reads as that point of the room, with bands or without: in
// windows of 16:9, relatively taller and relatively wider, and in full screen; where the runner
// copies the picture into the window (the menu, a room without views) and where the game draws it
// over the GUI layer (a match: view 0 through its camera). The GUI layer is the room's 1920 x 1080
// in this game, so the GUI position is the room position too. The window pixel is found from what
// the drawing does (GameHarness::PointAtRoom), not from the mapping under test; one pixel of the
// window is about two of the room, and a point falls in a pixel at most one pixel off on each side.
TEST(Letterbox, APointOfThePictureIsTheSameRoomPositionWithAndWithoutBands) {
    struct Shape {
        const char* name;
        int32_t width, height;  // the window's; 0: full screen; -1: as the game opened it
    };
    // As the game runs it first: the window and its back buffer take the room's size held to the
    // display (1024 x 768).
    const Shape shapes[] = {{"window as the rooms size it", -1, -1}, {"16:9 window", 1024, 576}, {"taller window", 1024, 730},
                            {"wider window", 1024, 400}, {"full screen", 0, 0}};
    struct Point {
        double x, y;
    };
    const Point points[] = {{6, 6}, {960, 540}, {1910, 1072}, {150, 1000}, {1700, 90}};
    // A game for each room, each starting in the window its rooms give it.
    for (int32_t room : {ksl::room_menu, ksl::room_game}) {
        GameHarness game{Options{}};
        ASSERT_TRUE(game.Start());
        game.Step(1);
        game.GotoRoom(room);
        if (room == ksl::room_menu) game.Call("application_surface_draw_enable", {1});
        game.Step(2);
        for (const Shape& shape : shapes) {
            SCOPED_TRACE(std::string(room == ksl::room_menu ? "menu, " : "match, ") + shape.name);
            if (shape.width < 0) {
                EXPECT_EQ(g_WindowClientWidth, 1024);
                EXPECT_EQ(g_WindowClientHeight, 768);
            } else if (shape.width == 0) {
                game.Call("window_set_fullscreen", {1});
            } else {
                game.Call("window_set_fullscreen", {0});
                Settle(game);
                game.Call("window_set_size", {shape.width, shape.height});
            }
            Settle(game);
            if (shape.width > 0) {
                ASSERT_EQ(g_WindowClientWidth, shape.width);
                ASSERT_EQ(g_WindowClientHeight, shape.height);
            }
            // The bands as the game can ask for them: none in 16:9.
            ksl::Value position = game.Call("application_get_position");
            ASSERT_NE(position.v.ArrayRead(3), nullptr);
            const double left = position.v.ArrayRead(0)->real, top = position.v.ArrayRead(1)->real;
            const double shownWidth = position.v.ArrayRead(2)->real - left;
            const double shownHeight = position.v.ArrayRead(3)->real - top;
            EXPECT_EQ(left > 0 || top > 0, shape.width <= 0 || shape.width * 9 != shape.height * 16);
            const double tolerance = 2 * std::max(1920 / shownWidth, 1080 / shownHeight) + 0.5;
            for (const Point& p : points) {
                game.PointAtRoom(p.x, p.y);
                game.Step(1);
                SCOPED_TRACE("room point " + std::to_string(int(p.x)) + ", " + std::to_string(int(p.y)));
                EXPECT_EQ(game.Call("window_mouse_get_x").Real(), g_PointerCurrent[0].x);
                EXPECT_NEAR(game.Call("device_mouse_x", {0}).Real(), p.x, tolerance);
                EXPECT_NEAR(game.Call("device_mouse_y", {0}).Real(), p.y, tolerance);
                EXPECT_NEAR(game.Call("device_mouse_x_to_gui", {0}).Real(), p.x, tolerance);
                EXPECT_NEAR(game.Call("device_mouse_y_to_gui", {0}).Real(), p.y, tolerance);
            }
        }
        game.Call("window_set_fullscreen", {0});
        Settle(game);
        game.Step(30);  // the device settles before the next test counts surfaces
    }
}

}  // namespace
