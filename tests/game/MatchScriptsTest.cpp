// The match's set-up in each kind of game, the controller's input and alarm edges, the waits at half
// the frame rate, and the scripts of round reset, side activation, ball scoring and the statistics
// file, each run through the harness in room_game.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "GameHarness.h"
#include "MatchPlay.h"
#include "core/TypedValue.h"
#include "game/ksl/Ksl_Assets.h"
#include "game/ksl/Ksl_Frame.h"
#include "world/Instance_Class.h"
#include "world/Object_Main.h"
#include "world/Run_Commands.h"

namespace {

using game_test::GameHarness;
using game_test::Make;
using game_test::MatchMode;
using game_test::MatchPlay;
using game_test::Options;

// Reads an instance variable as a number, so the checks below can compare it directly.
double Get(GameHarness& game, CInstance* instance, const char* name) { return game.Get(instance, name).Real(); }

// The game's names for its assets are the container's.
TEST(MatchSetUp, TheAssetNumbersTheMatchUsesAreTheContainers) {
    // The container is asked by name at run time and the answer compared with the compiled
    // constant. A constant that no longer matches would make the other tests create or count the
    // wrong object.
    GameHarness game;
    ASSERT_TRUE(game.Start());
    const std::pair<const char*, int32_t> assets[] = {
        {"obj_shadows_control", ksl::obj_shadows_control}, {"obj_screen_fade", ksl::obj_screen_fade},
        {"obj_surface_control", ksl::obj_surface_control}, {"obj_hud_display", ksl::obj_hud_display},
        {"obj_hud_green_bar", ksl::obj_hud_green_bar},     {"obj_hud_red_bar", ksl::obj_hud_red_bar},
        {"obj_final_arrows", ksl::obj_final_arrows},       {"obj_audio_control", ksl::obj_audio_control},
        {"obj_ball_blue", ksl::obj_ball_blue},             {"obj_ball_red", ksl::obj_ball_red},
        {"obj_ball_creator_blue_fake", ksl::obj_ball_creator_blue_fake},
        {"obj_ball_creator_red_fake", ksl::obj_ball_creator_red_fake},
        {"obj_ball_blocked_parent", ksl::obj_ball_blocked_parent},
        {"obj_ball_blocked_blue", ksl::obj_ball_blocked_blue}, {"obj_ball_blocked_red", ksl::obj_ball_blocked_red},
        {"obj_ball_blocked_blue_fake", ksl::obj_ball_blocked_blue_fake},
        {"obj_ball_blocked_red_fake", ksl::obj_ball_blocked_red_fake},
        {"obj_look_opponent", ksl::obj_look_opponent},     {"obj_ball_flare", ksl::obj_ball_flare},
        {"obj_ball_selector", ksl::obj_ball_selector},     {"obj_player_parent", ksl::obj_player_parent},
        {"obj_teleport_rot_part_emitter", ksl::obj_teleport_rot_part_emitter},
        {"obj_dark_cells", ksl::obj_dark_cells},           {"obj_lighten_cell_red", ksl::obj_lighten_cell_red},
        {"obj_lighten_cell_blue", ksl::obj_lighten_cell_blue}, {"obj_pause_menu", ksl::obj_pause_menu},
        {"obj_instant_points", ksl::obj_instant_points},   {"obj_game_button_menu", ksl::obj_game_button_menu},
        {"obj_game_button_power", ksl::obj_game_button_power}, {"obj_game_button_look", ksl::obj_game_button_look},
        {"obj_ads_show_ingame", ksl::obj_ads_show_ingame}, {"spr_ball_green_large", ksl::spr_ball_green_large},
        {"spr_ball_red_large", ksl::spr_ball_red_large},
    };
    // The checks are EXPECT and carry the name, so one run lists all the numbers that differ
    // instead of stopping at the first.
    for (const auto& [name, index] : assets) EXPECT_EQ(game.Call("asset_get_index", {name}).Real(), index) << name;
    // Sounds are checked the other way round, from number to name, so here the constant is the
    // input and the text is what must match.
    const std::pair<const char*, int32_t> sounds[] = {{"snd_bonus", ksl::snd_bonus},
                                                      {"snd_stone_tap", ksl::snd_stone_tap},
                                                      {"snd_ball_to_bonus_pop", ksl::snd_ball_to_bonus_pop},
                                                      {"snd_power_pickup", ksl::snd_power_pickup}};
    for (const auto& [name, index] : sounds) EXPECT_EQ(game.Call("audio_get_name", {index}).Text(), name);
}

// Four matches are entered one after the other in the same game, so the zero checks also show that
// set-up clears what an earlier match left behind. No step is run between entering the room and
// the checks, so they see the state that room entry itself produces.
TEST(MatchSetUp, EachKindOfGameStartsFromItsValuesWithItsObjectsAndAFirstBoard) {
    GameHarness game;
    ASSERT_TRUE(game.Start());
    struct Case {
        MatchMode mode;
        double barSize;  // powerbonus_qty afterwards; 111 is the value it had before
    };
    // The fields are length, ball count, quick, against the computer, difficulty. The first two
    // rows are between people, for which MatchPlay passes difficulty 0 whatever the field holds.
    // They show the bar size following the ball count: 325 for HALF, 425 for FULL.
    const Case cases[] = {
        {{"SHORT", "HALF", false, false}, 325},
        {{"LONG", "FULL", false, false}, 425},
        {{"MEDIUM", "FULL", true, true, 50}, 425},
        {{"SHORT", "HALF", true, true, 7}, 111},  // a difficulty that is none of the four
    };
    // The seed goes up by one per case (3, 4, 5, 6), so the cases draw different boards and icons
    // yet repeat exactly from run to run.
    uint32_t seed = 3;
    for (const Case& c : cases) {
        // Marker values planted before the room is entered. 111 must survive in the last case and
        // be replaced in the others, and the 55 must be back to 0, which a score that merely
        // started at 0 could not prove.
        game.SetGlobal("powerbonus_qty", 111);
        game.SetGlobal("score_green", 55);
        MatchPlay play(game, c.mode, seed++);
        const std::string where = c.mode.balls + (c.mode.quick ? " quick" : " tournament");
        CInstance* controller = play.Controller();
        // An ASSERT, because the controller's variables are read below and a null pointer would
        // end the whole run.
        ASSERT_NE(controller, nullptr);
        EXPECT_EQ(game.Global("powerbonus_qty").Real(), c.barSize) << where;
        EXPECT_EQ(game.Global("game_status").Text(), "PRE_DECIDE_FIRST_MOVE");
        for (const char* zero : {"score_green", "score_red", "wins_green", "wins_red", "end_turn", "turn_is_running",
                                 "selector_show", "title_show"})
            EXPECT_EQ(game.Global(zero).Real(), 0) << zero;
        EXPECT_EQ(game.Global("game_level").Real(), 1);
        EXPECT_EQ(game.Global("title_delay").Real(), 2);
        EXPECT_EQ(game.Global("selector_x_red").Real(), 1876);
        EXPECT_EQ(game.Global("kb_selector_y").Real(), 140);
        EXPECT_EQ(game.Global("turns_check_status").Text(), "INACTIVE");
        // The side to move follows the draw of first_turn: 0 gives RED, anything else GREEN. The
        // test accepts either result and checks only that the two globals agree.
        EXPECT_EQ(game.Global("current_turn").Text(), game.Global("first_turn").Real() == 0 ? "RED" : "GREEN");
        EXPECT_EQ(Get(game, controller, "move_first_counter"), 6);
        EXPECT_EQ(Get(game, controller, "anykey_title"), 0);
        // The icons to start the animation from: never three of one colour.
        const double icons[3] = {Get(game, controller, "first_icon1"), Get(game, controller, "first_icon2"),
                                 Get(game, controller, "first_icon3")};
        EXPECT_FALSE(icons[0] == icons[1] && icons[1] == icons[2]) << where;
        // The first animated icon is chosen from the first resting one: 0 leads to 6, any other
        // value to 5.
        EXPECT_EQ(game.Global("move_first_icon1").Real(), icons[0] == 0 ? 6 : 5);
        // The match's objects, once each.
        for (const char* object : {"obj_surface_control", "obj_audio_control", "obj_hud_display", "obj_ball_selector",
                                   "obj_shadows_control", "obj_game_button_menu", "obj_game_button_look",
                                   "obj_game_button_power", "obj_final_arrows", "obj_hud_green_bar",
                                   "obj_hud_red_bar", "obj_pause_menu", "obj_ball_flare", "obj_dark_cells",
                                   "obj_look_opponent"})
            EXPECT_EQ(game.InstanceCount(object), 1) << object;
        EXPECT_EQ(game.InstanceCount("obj_ads_show_ingame"), 0);
        CInstance* look = game.Instance("obj_game_button_look");
        EXPECT_EQ(look->x, 112);
        EXPECT_EQ(look->y, 408);
        // The first board, its creators put away until a side moves.
        const bool full = c.mode.balls == "FULL";
        EXPECT_EQ(game.InstanceCount("obj_ball_creator_blue") + game.InstanceCount("obj_ball_creator_red"), 0);
        // A full game has 30 turns for a side and a half game 15. In the half game 15 metal blocks
        // stand on the board as well, and in the full game there are none.
        EXPECT_EQ(game.Global("turns_blue").Real(), full ? 30 : 15);
        EXPECT_EQ(game.InstanceCount("obj_top_metal_block"), full ? 0 : 15) << where;
        EXPECT_EQ(game.InstanceCount("obj_block"), 20);
        // Counts the arrows whose arrow_variable is 1. The loop ends when the harness has no n-th
        // arrow left and returns null. Such arrows, like the black ones, must be there in a quick
        // game and absent in a tournament game.
        int32_t pink = 0;
        for (int32_t n = 0; CInstance* arrow = game.Instance("obj_arrow", n); ++n)
            pink += Get(game, arrow, "arrow_variable") == 1;
        EXPECT_EQ(pink > 0, c.mode.quick) << where;
        EXPECT_EQ(game.InstanceCount("obj_arrow_black") > 0, c.mode.quick) << where;
    }
}

TEST(MatchControl, AKeyOrAButtonReleaseSkipsATitleThatWaitsForOneAndNothingElse) {
    GameHarness game;
    ASSERT_TRUE(game.Start());
    MatchPlay play(game, MatchMode{});
    CInstance* controller = play.Controller();
    // Puts the match into the waiting title with a recognisable state to go to, and switches alarm
    // 1 off with -1. Any other alarm value seen afterwards was therefore set by the input under
    // test.
    auto waitForAKey = [&] {
        game.SetGlobal("game_status", "TITLE_PRESS_A_KEY");
        game.SetGlobal("game_status_next", "AFTER_THE_KEY");
        controller->SetAlarm(1, -1);
    };
    // Without a waiting title a key changes nothing.
    waitForAKey();
    game.KeyDown(65);
    // The steps go through the harness and not through play.Step(), so the simulated person
    // presses no keys of its own between the test's inputs. The controller's anykey_title is still
    // 0 here, which is why the key must have no effect.
    game.Step(3);
    game.KeyUp(65);
    game.Step();
    EXPECT_EQ(game.Global("game_status").Text(), "TITLE_PRESS_A_KEY");
    EXPECT_EQ(controller->GetAlarm(1), -1);
    // A key held over several steps skips the title once, a step later.
    waitForAKey();
    // With this flag up, the same key press is allowed to skip the title.
    game.Set(controller, "anykey_title", 1);
    game.KeyDown(65);
    game.Step();
    // The press takes the flag down at once, so the key still being held in the next step cannot
    // skip a second title. It does not change the state itself: it sets alarm 1 to 1, and the
    // alarm moves the match on one step later.
    EXPECT_EQ(Get(game, controller, "anykey_title"), 0);
    EXPECT_EQ(controller->GetAlarm(1), 1);
    EXPECT_EQ(game.Global("game_status").Text(), "TITLE_PRESS_A_KEY");
    game.Step();
    EXPECT_EQ(game.Global("game_status").Text(), "AFTER_THE_KEY");
    game.KeyUp(65);
    // A mouse button released anywhere does the same.
    waitForAKey();
    game.Set(controller, "anykey_title", 1);
    game.MouseMove(5, 5);
    game.MouseDown(3);
    game.Step();
    // The button is down but not yet released, so the flag must still be up. A press alone does
    // not count.
    EXPECT_EQ(Get(game, controller, "anykey_title"), 1);
    game.MouseUp(3);
    // Two steps are needed: the first sees the release and sets the alarm, the second runs the
    // alarm and changes the state.
    game.Step(2);
    EXPECT_EQ(game.Global("game_status").Text(), "AFTER_THE_KEY");
    EXPECT_EQ(game.Global("title_show").Real(), 0);
    // Alarm 4 moves only its two waiting states.
    game.SetGlobal("game_status", "PLAY_DELAYED_WAITING");
    // Set to 1, the alarm runs out in the very next step. An unchanged state therefore means that
    // the alarm passed this state over, not that it was still counting.
    controller->SetAlarm(4, 1);
    game.Step();
    EXPECT_EQ(game.Global("game_status").Text(), "PLAY_DELAYED_WAITING");
    // The controls check acts only when both flags are up, and clears both.
    game.SetGlobal("enable_controls", 1);
    game.SetGlobal("enable_controls_ready", 0);
    game.SetGlobal("selector_show", 0);
    game.Step();
    EXPECT_EQ(game.Global("selector_show").Real(), 0);
    // With one flag missing, the other must stay up. Otherwise the controls would be lost for good
    // when the second flag arrives later, as it does next.
    EXPECT_EQ(game.Global("enable_controls").Real(), 1);
    game.SetGlobal("enable_controls_ready", 1);
    game.Step();
    EXPECT_EQ(game.Global("selector_show").Real(), 1);
    EXPECT_EQ(game.Global("enable_controls").Real(), 0);
    EXPECT_EQ(game.Global("enable_controls_ready").Real(), 0);
}

TEST(MatchControl, AtHalfTheFrameRateEveryWaitLastsHalfAsManySteps) {
    Options options;
    options.stepMicros = 33'333;  // delta 2 from the fourth step of a room on
    GameHarness game(options);
    ASSERT_TRUE(game.Start());
    // The difficulty keeps its default of 25. MatchPlay presses the keys for the person's turns,
    // so the match moves on without help from the test.
    MatchPlay play(game, MatchMode{"SHORT", "HALF", false, true});
    // Runs() also lists the run still in progress, with the length it has so far. Waiting until a
    // second PLAY_DELAYED_WAITING run has begun makes sure that the first one is finished and its
    // length final.
    ASSERT_TRUE(play.StepUntil([&] { return game_test::RunLengths(play.Runs(), "PLAY_DELAYED_WAITING").size() == 2; },
                               5000));
    const auto runs = play.Runs();
    // Comparing the whole list checks two things at once: the state came up exactly once, and it
    // lasted 60 steps. At 33.333 ms a step that is about 2 seconds, and the 15 steps further down
    // are about half a second.
    EXPECT_EQ(game_test::RunLengths(runs, "BLANK"), std::vector<int32_t>{60});  // raised in the room's first step
    EXPECT_EQ(game_test::RunLengths(runs, "TITLE_DECIDE_FIRST_MOVE"), std::vector<int32_t>{60});
    EXPECT_EQ(game_test::RunLengths(runs, "PLAY_DELAYED_WAITING")[0], 60);
    for (int32_t length : game_test::RunLengths(runs, "CHOOSING_BALL_WAITING")) EXPECT_EQ(length, 15);
}

// ---- round reset and side activation ----

TEST(MatchSides, TheRoundResetMarksEveryCreatorOfTheBallCountAndTheSidesTakeTurnsOnTheTopRow) {
    GameHarness game;
    ASSERT_TRUE(game.Start());
    MatchPlay play(game, MatchMode{"SHORT", "HALF", false, false});
    CInstance* controller = play.Controller();
    // Slots past the half game's fifteen keep what they held.
    TypedValue& green = ksl::GlobalSlot(ksl::G::creator_exist_num_green);
    const TypedValue zero = TypedValue_FromReal(0);
    // All thirty slots start at 0, so a 1 found afterwards was written by the script. The variable
    // green is a reference to the game's own array slot and sees the script's writes without being
    // fetched again.
    for (int32_t k = 0; k < 30; ++k) TypedValue_SetIndexed(green, zero, k);
    // A value other than 1, so that the reset of delta checked below is visible.
    game.SetGlobal("delta", 2);
    game.CallScript("script_reset_vars", controller);
    std::vector<double> marks;
    for (int32_t k = 0; k < 30; ++k) marks.push_back(ksl::Real(*green.ArrayRead(k)));
    std::vector<double> expected(30, 0);
    // Slots 0 to 14 must be marked and slots 15 to 29 must still hold the 0 written above.
    std::fill(expected.begin(), expected.begin() + 15, 1);
    EXPECT_EQ(marks, expected);
    // The script counts in the controller's own variable i, which is left at the number of
    // creators it marked.
    EXPECT_EQ(Get(game, controller, "i"), 15);
    EXPECT_EQ(game.Global("delta").Real(), 1);
    game.SetGlobal("game_balls_mode", "FULL");
    game.CallScript("script_reset_vars", controller);
    // Slot 29 is the last one and is reached only with the full game's thirty creators. The mode
    // then goes back to HALF, because the checks below expect fifteen creators.
    EXPECT_EQ(ksl::Real(*green.ArrayRead(29)), 1);
    game.SetGlobal("game_balls_mode", "HALF");

    // GREEN moves: its creators come back, see-through and due to report; no look-alikes.
    game.SetGlobal("current_turn", "GREEN");
    game.SetGlobal("turns_check_counter", 0);
    // The argument decides about look-alikes for the side being put away: with 0 none appear, with
    // 1, as in the later call, there is one for each of the fifteen creators.
    game.CallScript("script_deactivate_non_player_balls", controller, {0});
    CInstance* creator = game.Instance("obj_ball_creator_blue");
    ASSERT_NE(creator, nullptr);
    EXPECT_EQ(Get(game, creator, "image_alpha"), 0);
    EXPECT_EQ(Get(game, creator, "creator_activated"), 1);
    // Each of them reports in its next step (nothing lies below them), and stays hidden until its
    // side's flare passes.
    game.Step();
    EXPECT_EQ(game.InstanceCount("obj_ball_creator_blue"), 15);
    EXPECT_EQ(game.InstanceCount("obj_ball_creator_red"), 0);
    EXPECT_EQ(game.InstanceCount("obj_ball_creator_red_fake"), 0);
    // The counter was set to 0 before the call, so 15 means that each creator reported exactly
    // once. Its creator_activated flag drops back to 0 with the report, which keeps it from being
    // counted again.
    EXPECT_EQ(game.Global("turns_check_counter").Real(), 15);
    EXPECT_EQ(Get(game, creator, "creator_activated"), 0);
    EXPECT_EQ(Get(game, creator, "image_alpha"), 0);
    // RED moves next, after GREEN's flare has swept past the right end of the row: GREEN's creators
    // are put away and look-alikes stand in their places until RED's flare passes them.
    Make("obj_ball_blocked_blue", creator->x, creator->y);
    // 1904 is where RED's flare starts, at the right end of the row. One cell of 56 further on,
    // the flare is past every position in the row.
    game.SetGlobal("creators_appear_x", 1904 + 56);
    game.SetGlobal("flare_mode", "OFF");
    game.SetGlobal("current_turn", "RED");
    game.CallScript("script_deactivate_non_player_balls", controller, {1});
    game.Step();
    EXPECT_EQ(game.InstanceCount("obj_ball_creator_red"), 15);
    EXPECT_EQ(game.InstanceCount("obj_ball_creator_blue"), 0);
    EXPECT_EQ(game.InstanceCount("obj_ball_blocked_blue"), 0);
    EXPECT_EQ(game.InstanceCount("obj_ball_creator_blue_fake"), 15);
    // An ASSERT, since the next line reads the instance. The creator is no longer counted by now,
    // but its pointer still gives the position the look-alike must have taken over.
    ASSERT_EQ(game.InstanceCount("obj_ball_blocked_blue_fake"), 1);
    EXPECT_EQ(game.Instance("obj_ball_blocked_blue_fake")->x, creator->x);
    // A side that is neither changes nothing; both sides can be put away.
    game.SetGlobal("current_turn", "NOBODY");
    game.CallScript("script_deactivate_non_player_balls", controller, {1});
    game.CallScript("script_deactivate_both_player_balls", controller);
    game.Step();
    EXPECT_EQ(game.InstanceCount("obj_ball_creator_red"), 0);
    EXPECT_EQ(game.InstanceCount("obj_ball_creator_red_fake"), 0);
    // The flare starts from the moving side's end.
    game.CallScript("script_creator_flare_red", controller);
    // The row runs from 224, the left edge of column 0, to 224 + 56 * 30 = 1904. RED's flare
    // starts at the right end and GREEN's at the left.
    EXPECT_EQ(game.Global("creators_appear_x").Real(), 1904);
    EXPECT_EQ(game.Global("flare_mode").Text(), "RED");
    game.CallScript("script_creator_flare_green", controller);
    EXPECT_EQ(game.Global("creators_appear_x").Real(), 224);
    EXPECT_EQ(game.Global("flare_mode").Text(), "GREEN");
}

// The board is a tournament one, which has no black arrows of its own, so the single black arrow
// counted at the end is the one made here.
TEST(MatchSides, ClearingTheBoardLeavesBlackArrowsLookAlikesLightCellsAndTheMatchsObjects) {
    GameHarness game;
    ASSERT_TRUE(game.Start());
    MatchPlay play(game, MatchMode{"SHORT", "HALF", false, false});
    Make("obj_arrow_black", 504, 448);
    // Positions follow the grid of 56, with its corner at 224, 112. The ball stands in the middle
    // of a cell: 224 + 56 * 5 + 28 = 532 across and 112 + 56 * 7 + 28 = 532 down. Most other
    // pieces are placed by their cell's top left corner.
    Make("obj_ball_red", 532, 532);
    Make("obj_powerbonus", 560, 448);
    Make("obj_grill_cell", 616, 448);
    Make("obj_lighten_cell_red", 504, 392);
    Make("obj_ball_creator_red_fake", 252, 140);
    game.CallScript("script_destroy_objects", play.Controller());
    game.Step();
    for (const char* gone : {"obj_arrow", "obj_block", "obj_top_metal_block", "obj_bonus_1", "obj_bonus_5",
                             "obj_teleport", "obj_dark_cells", "obj_look_opponent", "obj_ball_red", "obj_powerbonus",
                             "obj_grill_cell"})
        EXPECT_EQ(game.InstanceCount(gone), 0) << gone;
    // Exactly one of each must remain, so a kept object that was removed and one that was doubled
    // both fail.
    for (const char* kept : {"obj_arrow_black", "obj_lighten_cell_red", "obj_ball_creator_red_fake", "obj_main_control",
                             "obj_hud_display"})
        EXPECT_EQ(game.InstanceCount(kept), 1) << kept;
}

// ---- ball contact scoring ----

TEST(BallScoring, ATileScoresOnceForTheBallsColourAndAPowerBonusChargesItsSidesBar) {
    GameHarness game;
    ASSERT_TRUE(game.Start());
    MatchPlay play(game, MatchMode{"SHORT", "HALF", false, false});
    game.SetGlobal("sound_fx", 0);
    // Column 25 and row 16 give 1624, 1008. The tile and the power bonus share this corner, and
    // the ball is put 28 further each way, in the middle of the cell.
    const double x = 224 + 56 * 25, y = 112 + 56 * 16;  // the bottom row, clear of the dealt pieces
    CInstance* tile = Make("obj_bonus_3", x, y);
    CInstance* power = Make("obj_powerbonus", x, y);
    CInstance* ball = Make("obj_ball_blue", x + 28, y + 28);
    game.Set(ball, "ball_color", "GREEN");
    // Tile and power bonus under one ball: only the tile, once.
    for (int pass = 0; pass < 2; ++pass) {
        game.CallScript("script_check_collision_with_trans_objects", ball);
        EXPECT_EQ(game.Global("score_green").Real(), 30);
        EXPECT_EQ(game.Global("score_red").Real(), 0);
        EXPECT_EQ(game.InstanceCount("obj_instant_points"), 1);
        EXPECT_EQ(game.InstanceCount("obj_powerbonus"), 1);
    }
    // This flag is what stops the second pass: the tile is still under the ball, but once it is
    // inactive it neither scores again nor makes another points label.
    EXPECT_EQ(Get(game, tile, "bonus_active"), 0);
    CInstance* points = game.Instance("obj_instant_points");
    EXPECT_EQ(points->x, x + 28);
    EXPECT_EQ(points->y, y);
    EXPECT_EQ(game.Get(points, "show_points").Text(), "+30");
    EXPECT_EQ(Get(game, points, "moving_up"), 1);
    // The power bonus alone: round(size / 3.5) by the bar's size, then the bar recomputes.
    Command_DestroyInstance(tile);
    // With the tile gone, the same ball in the same place reaches the power bonus beneath it.
    struct Power {
        const char* mode;
        double size;
        const char* colour;
        const char* wins;
        double gain;
    };
    // 325 / 3.5 is 92.86 and rounds to 93, and 425 / 3.5 is 121.43 and rounds to 121. A ball of
    // neither colour adds nothing, but the power bonus is used up all the same.
    const Power powers[] = {{"HALF", 325, "GREEN", "wins_green", 93},
                            {"FULL", 425, "RED", "wins_red", 121},
                            {"FULL", 425, "PURPLE", "wins_red", 0}};
    for (const Power& p : powers) {
        // The first row uses the power bonus left over from the tile check. Each row uses one up,
        // so the later rows need a new one.
        if (game.InstanceCount("obj_powerbonus") == 0) power = Make("obj_powerbonus", x, y);
        game.SetGlobal("game_balls_mode", p.mode);
        game.SetGlobal("powerbonus_qty", p.size);
        // Starting from 10 shows that the gain is added to what the side already has and does not
        // replace it.
        game.SetGlobal(p.wins, 10);
        game.Set(ball, "ball_color", p.colour);
        CInstance* bar = game.Instance(p.colour == std::string("GREEN") ? "obj_hud_green_bar" : "obj_hud_red_bar");
        // Lowered first, so that finding it at 1 proves that the pick-up asked for the
        // recalculation. For PURPLE the red bar is watched, and its flag must stay down.
        game.Set(bar, "allow_bar_calc", 0);
        game.CallScript("script_check_collision_with_trans_objects", ball);
        game.Step();
        EXPECT_EQ(game.Global(p.wins).Real(), 10 + p.gain) << p.colour;
        EXPECT_EQ(Get(game, bar, "allow_bar_calc"), p.gain > 0 ? 1 : 0) << p.colour;
        EXPECT_EQ(game.InstanceCount("obj_powerbonus"), 0) << p.colour;
    }
    (void)power;
}

TEST(BallScoring, ABallLeavesALightCellInEveryCellItEntersAndCarriesItsSidesFiredPower) {
    GameHarness game;
    ASSERT_TRUE(game.Start());
    MatchPlay play(game, MatchMode{"SHORT", "HALF", false, false});
    CInstance* ball = Make("obj_ball_blue", 224 + 56 * 3 + 28, 112 + 56 * 6 + 28);
    game.Set(ball, "light_cell_obj", ksl::obj_lighten_cell_blue);
    // The ball has just come from column 2 into column 3 and has stayed in row 6, so only the
    // sideways script has a new cell to mark.
    game.Set(ball, "ball_column", 3);
    game.Set(ball, "prev_column", 2);
    game.Set(ball, "ball_row", 6);
    game.Set(ball, "prev_row", 6);
    // The first sideways call makes the light cell and brings prev_column up to 3. From then on
    // the previous and current cells agree, and the remaining calls must add nothing.
    for (int pass = 0; pass < 2; ++pass) {
        game.CallScript("script_create_light_cell_side", ball);
        game.CallScript("script_create_light_cell_down", ball);
    }
    ASSERT_EQ(game.InstanceCount("obj_lighten_cell_blue"), 1);
    CInstance* cell = game.Instance("obj_lighten_cell_blue");
    // The light cell lies at the corner of the ball's cell, 392, 448, while the ball itself is at
    // the middle, 420, 476.
    EXPECT_EQ(cell->x, 224 + 56 * 3);
    EXPECT_EQ(cell->y, 112 + 56 * 6);
    EXPECT_EQ(Get(game, ball, "prev_column"), 3);
    // Now the row differs from prev_row, so the downward script marks the new cell, with its top
    // at 112 + 56 * 7 = 504.
    game.Set(ball, "ball_row", 7);
    game.Set(ball, "y", 112 + 56 * 7 + 28);
    game.CallScript("script_create_light_cell_down", ball);
    ASSERT_EQ(game.InstanceCount("obj_lighten_cell_blue"), 2);
    EXPECT_EQ(game.Instance("obj_lighten_cell_blue", 1)->y, 112 + 56 * 7);
    // A fired power goes to exactly the next ball of its side.
    game.SetGlobal("powerbonus_green_activated", 1);
    game.Set(ball, "ball_powerbonus", 0);
    // Only GREEN's power has been fired, so RED's script must leave the ball as it is.
    game.CallScript("script_powerbonus_reset_red", ball);
    EXPECT_EQ(Get(game, ball, "ball_powerbonus"), 0);
    game.CallScript("script_powerbonus_reset_green", ball);
    EXPECT_EQ(Get(game, ball, "ball_powerbonus"), 1);
    // Handing the power over also clears the side's flag, and that is why the next ball below gets
    // nothing.
    EXPECT_EQ(game.Global("powerbonus_green_activated").Real(), 0);
    CInstance* next = Make("obj_ball_blue", 300, 300);
    game.Set(next, "ball_powerbonus", 0);
    game.CallScript("script_powerbonus_reset_green", next);
    EXPECT_EQ(Get(game, next, "ball_powerbonus"), 0);
}

// ---- the statistics file ----

double StatsValue(GameHarness& game, const char* section, const char* key) {
    game.Call("ini_open", {"stats.ini"});
    // The -1 is the default for a missing key, so a result of -1 in the test below means that the
    // entry is not in the file. The file is closed again after each read, because the ini
    // functions work on one open file at a time.
    const double value = game.Call("ini_read_real", {section, key, -1}).Real();
    game.Call("ini_close");
    return value;
}

TEST(Statistics, AMatchAgainstTheComputerIsCountedByItsKindAndABestScoreOnlyByAWinOrADraw) {
    GameHarness game;
    ASSERT_TRUE(game.Start());
    const std::string file = game.SaveFolder() + "/stats.ini";
    // Sets a finished match's result and runs the script on it. hiscore_achieved goes back to 0
    // each time, so its value afterwards belongs to this match and not to an earlier one.
    auto record = [&](const char* opponent, double green, double red) {
        game.SetGlobal("game_opponent", opponent);
        game.SetGlobal("score_green", green);
        game.SetGlobal("score_red", red);
        game.SetGlobal("hiscore_achieved", 0);
        game.CallScript("script_statistics_update", nullptr);
    };
    game.SetGlobal("quick_game", 1);
    game.SetGlobal("game_balls_mode", "HALF");
    game.SetGlobal("ai_opponent_cfg", 25);
    record("HUMAN", 300, 250);
    // A match between two people is not counted at all, and does not even create the file.
    EXPECT_FALSE(std::filesystem::exists(file));
    struct Case {
        double green, red;
        const char* counted;
        double countAfter, best, hiscore;
    };
    // The rows run in order and build on what the file already holds. The stored best stays at 300
    // through the equal win and through the loss, although the loss had 900 points, and goes to
    // 400 with the draw.
    const Case cases[] = {
        {300, 250, "cpu_hard_won", 1, 300, 1},   // a win with a new best score
        {300, 100, "cpu_hard_won", 2, 300, 0},   // a win that only equals it
        {900, 950, "cpu_hard_lost", 1, 300, 0},  // a loss never sets the best score
        {400, 400, "cpu_hard_draw", 1, 400, 0},  // a draw sets it, but is no new high score
    };
    double lastDate = 0;
    for (const Case& c : cases) {
        record("CPU", c.green, c.red);
        EXPECT_EQ(StatsValue(game, "QUICK_HALF", c.counted), c.countAfter) << c.green << ":" << c.red;
        EXPECT_EQ(StatsValue(game, "QUICK_HALF", "cpu_hard_hiscore"), c.best);
        EXPECT_EQ(game.Global("hiscore_achieved").Real(), c.hiscore);
        const double date = StatsValue(game, "QUICK_HALF", "cpu_hard_date");
        EXPECT_GT(date, 40000);  // days since the end of 1899
        // The dates are compared only when this match's score equals the stored best. The test is
        // "not earlier" because the matches follow each other so quickly that two dates may be the
        // same.
        if (c.best == c.green) {
            EXPECT_GE(date, lastDate);
        }
        lastDate = date;
    }
    // Other kinds and difficulties have sections and keys of their own.
    game.SetGlobal("quick_game", 0);
    game.SetGlobal("game_mode", "LONG");
    game.SetGlobal("game_balls_mode", "FULL");
    // The number selects the key's name: 95 is recorded under cpu_easy, while the 25 used above
    // went under cpu_hard.
    game.SetGlobal("ai_opponent_cfg", 95);
    record("CPU", 10, 20);
    EXPECT_EQ(StatsValue(game, "LONG_FULL", "cpu_easy_lost"), 1);
    // A reset clears the group on screen only; the sections stay.
    game.SetGlobal("quick_game", 1);
    // quick_game chooses the group to clear. With 1 the quick game's entries go and the LONG_FULL
    // count stays, and the second call, with 0, clears that one too.
    game.CallScript("script_statistics_reset", nullptr);
    EXPECT_EQ(StatsValue(game, "QUICK_HALF", "cpu_hard_won"), -1);
    EXPECT_EQ(StatsValue(game, "LONG_FULL", "cpu_easy_lost"), 1);
    game.SetGlobal("quick_game", 0);
    game.CallScript("script_statistics_reset", nullptr);
    EXPECT_EQ(StatsValue(game, "LONG_FULL", "cpu_easy_lost"), -1);
    std::ifstream in(file);
    // The extra parentheses around the first iterator keep this from being read as a function
    // declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The heading must still be there although its entries read as missing, so the reset empties
    // the section without removing it.
    EXPECT_NE(text.find("[QUICK_HALF]"), std::string::npos) << text;
    // Without a file the reset creates none.
    std::filesystem::remove(file);
    // The file is deleted first, so finding it afterwards would mean that the reset had written
    // one.
    game.CallScript("script_statistics_reset", nullptr);
    EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
