// The players' side of a move through the harness: the selector's keys with their repeat, the choice
// by key, click and touch, the figure's walk and push, the look at the opponent and the flare, and the
// computer opponent's simulation, turn and pick.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "BoardDeal.h"
#include "GameHarness.h"
#include "core/TypedValue.h"
#include "game/ksl/Ksl_Assets.h"
#include "world/Instance_Class.h"
#include "world/Object_Main.h"
#include "world/Run_Commands.h"

namespace {

using game_test::GameHarness;
using game_test::Game;
using game_test::Make;

constexpr int32_t kSpace = 32, kLeft = 37, kRight = 39, kDown = 40, kA = 65, kS = 83;

class Players : public game_test::GameSuite {
protected:
    static void SetUpTestSuite() { StartSuiteGame(); }
};

double ColumnX(int32_t column) { return 252 + 56 * column; }
double RowY(int32_t row) { return 140 + 56 * row; }
double CornerX(int32_t column) { return 224 + 56 * column; }
double CornerY(int32_t row) { return 112 + 56 * row; }

double G(const char* name) { return Game().Global(name).Real(); }
double Var(CInstance* instance, const char* name) { return Game().Get(instance, name).Real(); }

// The globals a match sets before its first move (what the match set-up gives the selector and the
// figures), the mode's own values, and an empty board.
void EnterMatch(bool full = true) {
    GameHarness& game = Game();
    game_test::StartMatch(game, {false, full});
    const std::pair<const char*, double> values[] = {
        {"selector_show", 1},          {"selector_x_blue_start_pos", 252}, {"selector_x_red_start_pos", 1876},
        {"selector_x_blue", 252},      {"selector_x_red", 1876},           {"selector_x", 0},
        {"selector_y", 80},            {"selector_activate_switch", 0},    {"selector_active", 0},
        {"chosen_ball", 0},            {"chosen_ball_x", 0},               {"kb_selector_active", 0},
        {"kb_selector_show", 0},       {"kb_selector_x", 0},               {"kb_selector_y", 140},
        {"chosen_selector_show", 0},   {"touch_show", 0},                  {"touch_pressed", 0},
        {"turn_is_running", 0},        {"snd_walking_play", 0},            {"ball_in_game", 0},
        {"powerbonus_red", 0},         {"powerbonus_red_activated", 0},    {"powerbonus_green_activated", 0},
        {"wins_red", 0},               {"touch_screen", 0},                {"sound_fx", 0},
        {"cpu_stupidity_factor", 0},   {"half_balls_order", 0},            {"turns_check_counter", 0},
        {"creators_appear_x", 0},
    };
    for (const auto& [name, value] : values) game.SetGlobal(name, value);
    // The match controller waits in "PLAY" with nothing to start: no first turn, no turn check, no
    // timer running. The tests drive the turn themselves.
    for (const char* name : {"first_turn_check", "end_turn", "enable_controls", "enable_controls_ready"})
        game.SetGlobal(name, 0);
    game.SetGlobal("turns_check_status", "INACTIVE");
    CInstance* controller = game.Instance("obj_main_control");
    for (const char* name : {"allow_first_turn", "first_turn_delay"}) game.Set(controller, name, 0);
    for (int32_t alarm = 0; alarm < 12; ++alarm) controller->SetAlarm(alarm, -1);
    game.SetGlobal("game_status", "PLAY");
    game.SetGlobal("game_opponent", "HUMAN");
    game.SetGlobal("current_turn", "GREEN");
    game.SetGlobal("current_player", "HUMAN");
}

// The moving side's creators stay active, the other side's are deactivated as during a move.
void OpenMove(const char* turn, const char* player) {
    GameHarness& game = Game();
    game.SetGlobal("current_turn", turn);
    game.SetGlobal("current_player", player);
    const bool green = std::string(turn) == "GREEN";
    game.Call("instance_activate_object", {ksl::obj_ball_creator_parent});
    game.Call("instance_deactivate_object", {green ? ksl::obj_ball_creator_red : ksl::obj_ball_creator_blue});
    game.SetGlobal("chosen_ball", 0);
    game.SetGlobal("selector_activate_switch", 1);
}

// The mouse where the picture shows a point of the room (the picture keeps its shape in the window).
void PointAt(double x, double y) { Game().PointAtRoom(x, y); }

CInstance* MakeSelector() { return Make("obj_ball_selector", 0, 0); }

// The steps, from the press on, in which the cursor moved while the key was held.
std::vector<int32_t> MoveSteps(int32_t steps, const std::function<void()>& press) {
    GameHarness& game = Game();
    std::vector<int32_t> moves;
    double last = G("kb_selector_x");
    press();
    for (int32_t s = 0; s < steps; ++s) {
        game.Step();
        if (G("kb_selector_x") != last) moves.push_back(s);
        last = G("kb_selector_x");
    }
    return moves;
}

std::vector<int32_t> Gaps(const std::vector<int32_t>& moves) {
    std::vector<int32_t> gaps;
    for (size_t i = 0; i < moves.size(); ++i) gaps.push_back(i == 0 ? moves[0] : moves[i] - moves[i - 1]);
    return gaps;
}

TEST_F(Players, HoldingLeftRepeatsFasterAndStopsAtTheEdge) {
    GameHarness& game = Game();
    EnterMatch();
    game.CallScript("script_deploy_ball_creators", game.Instance("obj_main_control"));
    game.SetGlobal("selector_x_blue", ColumnX(29));
    OpenMove("GREEN", "HUMAN");
    CInstance* selector = MakeSelector();
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(game.InstanceCount("obj_player_green"), 1);
    EXPECT_EQ(game.InstanceCount("obj_player_red"), 1);
    game.Step();
    EXPECT_EQ(G("kb_selector_active"), 1);
    EXPECT_EQ(G("kb_selector_x"), ColumnX(29));
    EXPECT_EQ(G("selector_active"), 1);

    const std::vector<int32_t> moves = MoveSteps(40, [&] { game.KeyDown(kLeft); });
    const std::vector<int32_t> gaps = Gaps(moves);
    const std::vector<int32_t> expected = {0, 15, 5, 4, 4, 3, 3, 3};
    ASSERT_GE(gaps.size(), expected.size());
    EXPECT_EQ(std::vector<int32_t>(gaps.begin(), gaps.begin() + 8), expected);
    EXPECT_EQ(Var(selector, "kb_left_button_speedup"), 14);
    game.KeyUp(kLeft);
    game.Step();
    EXPECT_EQ(Var(selector, "kb_left_button_speedup"), 0);

    // From the third creator, held Left reaches the first and then stays: no wrap-around.
    game.SetGlobal("kb_selector_x", ColumnX(2));
    game.Step(20);  // the gate opens again
    game.KeyDown(kA);
    game.Step(60);
    EXPECT_EQ(G("kb_selector_x"), ColumnX(0));
    game.KeyUp(kA);
    game.Step();
    // Cells without a creator are jumped over: the cursor goes from column 5 straight to column 1.
    for (int32_t column : {2, 3, 4}) {
        CInstance* creator = nullptr;
        for (int32_t n = 0; (creator = game.Instance("obj_ball_creator_blue", n)) != nullptr; ++n)
            if (creator->x == ColumnX(column)) break;
        ASSERT_NE(creator, nullptr);
        Command_DestroyInstance(creator);
    }
    game.SetGlobal("kb_selector_x", ColumnX(5));
    game.Step(20);
    game.KeyDown(kLeft);
    game.Step();
    game.KeyUp(kLeft);
    EXPECT_EQ(G("kb_selector_x"), ColumnX(1));
    Command_DestroyInstance(selector);
}

TEST_F(Players, TheKeyChoosesAndTheFigurePushesOnItsThirdFrame) {
    GameHarness& game = Game();
    EnterMatch();
    game.CallScript("script_deploy_ball_creators", game.Instance("obj_main_control"));
    OpenMove("GREEN", "HUMAN");
    MakeSelector();
    game.Step();
    CInstance* figure = game.Instance("obj_player_green");
    ASSERT_NE(figure, nullptr);
    EXPECT_EQ(figure->x, 252);
    // Right held for 20 steps: the cursor runs ahead, the figure follows it.
    game.KeyDown(kRight);
    game.Step(21);
    game.KeyUp(kRight);
    const double target = G("kb_selector_x");
    EXPECT_EQ(target, ColumnX(3));
    EXPECT_EQ(G("kb_selector_show"), 1);
    EXPECT_EQ(game.Get(figure, "sprite_mode").Text(), "RUN");
    // Down chooses the creator under the cursor at once, with the figure still on its way.
    game.KeyDown(kDown);
    game.Step();
    game.KeyUp(kDown);
    EXPECT_EQ(G("chosen_ball"), 1);
    EXPECT_EQ(G("chosen_ball_x"), target);
    CInstance* chosen = game.Instance("obj_ball_creator_blue", 3);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(G("cpu_selected"), chosen->id);
    EXPECT_EQ(Var(chosen, "creator_sprite"), ksl::spr_ball_blue_winner);
    EXPECT_EQ(G("kb_selector_active"), 0);
    // A second choice is refused.
    game.CallScript("script_choose_ball_creator", game.Instance("obj_ball_creator_blue", 7));
    EXPECT_EQ(G("cpu_selected"), chosen->id);

    int32_t arrival = -1, end = -1;
    for (int32_t s = 0; s < 200 && end < 0; ++s) {
        game.Step();
        EXPECT_LE(figure->x, target);  // no overshoot
        if (arrival < 0 && game.Get(figure, "sprite_mode").Text() == "PUSH") arrival = s;
        if (game.Global("game_status").Text() == "SELECTING_BALL_END") end = s;
    }
    ASSERT_GE(arrival, 0);
    EXPECT_EQ(end - arrival, 12);  // two push periods of 6 steps
    EXPECT_EQ(figure->x, target);
    EXPECT_EQ(G("selector_active"), 0);
    EXPECT_EQ(G("selector_x_blue"), target);
    EXPECT_EQ(Var(figure, "ball_push_allowed"), 0);
    // The match then asks the creator to release: once per move.
    game.CallScript("script_ball_creator_activate", chosen);
    EXPECT_EQ(Var(chosen, "ball_activated"), 1);
    EXPECT_EQ(G("turn_is_running"), 1);
    CInstance* another = game.Instance("obj_ball_creator_blue", 5);
    game.CallScript("script_ball_creator_activate", another);
    EXPECT_EQ(Var(another, "ball_activated"), 0);
    // The figure is set once: it stands at the creator with the move handed over.
    game.SetGlobal("game_status", "PLAY");
    game.Step(10);
    EXPECT_EQ(game.Global("game_status").Text(), "PLAY");
    EXPECT_EQ(game.Get(figure, "sprite_mode").Text(), "STAND");
}

TEST_F(Players, SpaceAndSChooseOnlyWhileTheCursorIsOnAndHuman) {
    GameHarness& game = Game();
    EnterMatch();
    game.CallScript("script_deploy_ball_creators", game.Instance("obj_main_control"));
    game.SetGlobal("game_opponent", "CPU");
    OpenMove("RED", "CPU");
    MakeSelector();
    game.Step();
    // The computer's move: the cursor stays off, keys choose nothing, a RED creator is refused.
    EXPECT_EQ(G("kb_selector_active"), 0);
    EXPECT_EQ(G("selector_active"), 1);
    for (int32_t key : {kSpace, kS, kDown}) {
        game.KeyDown(key);
        game.Step();
        game.KeyUp(key);
    }
    EXPECT_EQ(G("chosen_ball"), 0);
    game.CallScript("script_choose_ball_creator", game.Instance("obj_ball_creator_red", 4));
    EXPECT_EQ(G("chosen_ball"), 0);
    // GREEN's move against the computer: Space chooses the creator under the figure.
    OpenMove("GREEN", "HUMAN");
    game.Step();
    game.KeyDown(kSpace);
    game.Step();
    game.KeyUp(kSpace);
    EXPECT_EQ(G("chosen_ball"), 1);
    EXPECT_EQ(G("chosen_ball_x"), 252);
    // The next GREEN move, one creator further: S chooses it.
    OpenMove("GREEN", "HUMAN");
    game.SetGlobal("selector_x_blue", ColumnX(1));
    game.Step();
    game.KeyDown(kS);
    game.Step();
    game.KeyUp(kS);
    EXPECT_EQ(G("chosen_ball"), 1);
    EXPECT_EQ(G("chosen_ball_x"), ColumnX(1));
}

TEST_F(Players, AClickOnACreatorChoosesIt) {
    GameHarness& game = Game();
    EnterMatch();
    game.CallScript("script_deploy_ball_creators", game.Instance("obj_main_control"));
    OpenMove("GREEN", "HUMAN");
    MakeSelector();
    game.Step();
    PointAt(ColumnX(12), RowY(0));
    game.MouseDown(1);
    game.Step();
    game.MouseUp(1);
    EXPECT_EQ(G("chosen_ball"), 1);
    EXPECT_EQ(G("chosen_ball_x"), ColumnX(12));
}

TEST_F(Players, TouchButtonsActLikeTheKeys) {
    GameHarness& game = Game();
    EnterMatch();
    game.CallScript("script_deploy_ball_creators", game.Instance("obj_main_control"));
    game.SetGlobal("selector_x_blue", ColumnX(29));
    CInstance* controller = game.Instance("obj_main_control");
    // Touch control off: no buttons.
    game.CallScript("script_place_touch_buttons", controller);
    EXPECT_EQ(game.InstanceCount("obj_touch_left"), 0);
    game.SetGlobal("touch_screen", 1);
    game.CallScript("script_place_touch_buttons", controller);
    game.CallScript("script_place_touch_buttons", controller);
    EXPECT_EQ(game.InstanceCount("obj_touch_left"), 1);
    EXPECT_EQ(game.InstanceCount("obj_touch_down"), 1);
    EXPECT_EQ(game.InstanceCount("obj_touch_right"), 1);
    EXPECT_EQ(G("touch_objects_created"), 1);
    OpenMove("GREEN", "HUMAN");
    game.CallScript("script_show_touch_controls", controller);
    EXPECT_EQ(G("touch_show"), 1);
    CInstance* selector = MakeSelector();
    game.Step();

    // The mouse (touch point 0) held on the left button repeats like the Left key. (The runner's
    // input reads the mouse alone, so points 1 to 4 never press in it.)
    PointAt(100, 850);
    const std::vector<int32_t> moves = MoveSteps(30, [&] { game.MouseDown(1); });
    const std::vector<int32_t> expected = {0, 15, 5, 4, 4};
    const std::vector<int32_t> gaps = Gaps(moves);
    ASSERT_GE(gaps.size(), expected.size());
    EXPECT_EQ(std::vector<int32_t>(gaps.begin(), gaps.begin() + 5), expected);
    EXPECT_EQ(G("touch_left_pressed"), 1);
    EXPECT_EQ(G("touch_pressed"), 1);
    EXPECT_EQ(Var(game.Instance("obj_touch_left"), "touch_show_mode"), 2);
    EXPECT_EQ(Var(game.Instance("obj_touch_right"), "touch_show_mode"), 1);
    // Sliding onto the right button within a step releases left and presses right.
    PointAt(1500, 850);
    game.Step();
    EXPECT_EQ(G("touch_left_pressed"), 0);
    EXPECT_EQ(G("touch_right_pressed"), 1);
    EXPECT_EQ(Var(selector, "kb_left_button_speedup"), 0);
    EXPECT_EQ(Var(selector, "kb_right_button_speedup"), 0.5);
    // Lifting it releases the button in the first step without a touch on it.
    game.MouseUp(1);
    game.Step();
    EXPECT_EQ(G("touch_right_pressed"), 0);
    EXPECT_EQ(G("touch_pressed"), 0);
    EXPECT_EQ(Var(selector, "kb_right_button_speedup"), 0);
    EXPECT_EQ(Var(game.Instance("obj_touch_left"), "touch_show_mode"), 1);
    EXPECT_EQ(Var(game.Instance("obj_touch_down"), "local_touch_show"), 1);
    // A point outside the buttons does nothing.
    game.Step(20);
    const double before = G("kb_selector_x");
    PointAt(1000, 500);
    game.MouseDown(1);
    game.Step(3);
    game.MouseUp(1);
    game.Step();
    EXPECT_EQ(G("kb_selector_x"), before);
    EXPECT_EQ(G("touch_pressed"), 0);

    // The down button chooses the creator under the cursor.
    game.Step(20);
    const double cursor = G("kb_selector_x");
    PointAt(900, 850);
    game.MouseDown(1);
    game.Step();
    game.MouseUp(1);
    game.Step();
    EXPECT_EQ(G("chosen_ball"), 1);
    EXPECT_EQ(G("chosen_ball_x"), cursor);
    EXPECT_EQ(G("touch_down_pressed"), 0);

    // Destroying asks for the setting; switching off does not.
    game.SetGlobal("touch_screen", 0);
    game.CallScript("script_destroy_touch_buttons", controller);
    EXPECT_EQ(game.InstanceCount("obj_touch_left"), 1);
    EXPECT_EQ(G("touch_objects_created"), 1);
    game.CallScript("script_touch_switch_off", controller);
    game.Step();
    EXPECT_EQ(game.InstanceCount("obj_touch_left"), 0);
    EXPECT_EQ(game.InstanceCount("obj_touch_right"), 0);
    EXPECT_EQ(G("touch_objects_created"), 0);
    // The computer's move shows no buttons.
    game.SetGlobal("touch_show", 0);
    game.SetGlobal("current_player", "CPU");
    game.CallScript("script_show_touch_controls", controller);
    EXPECT_EQ(G("touch_show"), 0);
}

TEST_F(Players, FiguresFadeAndReturnToBase) {
    GameHarness& game = Game();
    EnterMatch();
    MakeSelector();
    CInstance* green = game.Instance("obj_player_green");
    CInstance* red = game.Instance("obj_player_red");
    ASSERT_NE(green, nullptr);
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(green->x, 252);
    EXPECT_EQ(red->x, 1876);
    // The first swap shows the standing frame and arms alarm 1 with a third of a second.
    EXPECT_EQ(Var(green, "var_spr_player"), ksl::spr_player_green_01 + 8);
    EXPECT_EQ(Var(red, "var_player_spr_head"), ksl::spr_player_red_01 + 9);
    EXPECT_EQ(Var(green, "animation_delay"), 20);
    CInstance* controller = game.Instance("obj_main_control");
    game.CallScript("script_show_none_players", controller);
    game.CallScript("script_show_green_player", controller);
    game.Step(7);
    // (An instance keeps its alpha in single precision.)
    EXPECT_NEAR(Var(red, "image_alpha"), 0.3, 1e-6);
    game.Step(1);
    EXPECT_NEAR(Var(red, "image_alpha"), 0.2, 1e-6);
    game.Step(5);
    EXPECT_NEAR(Var(red, "image_alpha"), 0.2, 1e-6);
    EXPECT_NEAR(Var(green, "image_alpha"), 1, 1e-6);
    EXPECT_EQ(red->depth, -35000);
    EXPECT_EQ(green->depth, -70000);

    // Sent home from the middle of the strip: it runs back, arrives exactly and stands.
    green->x = 1000;
    game.Set(green, "var_player_return_to_base", 1);
    int32_t steps = 0;
    while (Var(green, "var_player_return_to_base") == 1 && steps < 300) {
        game.Step();
        ++steps;
    }
    EXPECT_LT(steps, 300);
    EXPECT_EQ(green->x, 252);
    EXPECT_EQ(game.Get(green, "sprite_mode").Text(), "STAND");
    EXPECT_EQ(Var(green, "speed"), 0);
}

// A figure of the side on turn sent from one column to another with the creator already chosen;
// the highest speed it reaches on the way.
double TopSpeed(CInstance* figure, double from, double to) {
    GameHarness& game = Game();
    figure->x = static_cast<float>(from);
    game.Set(figure, "speed", 0);
    game.Set(figure, "increase_speed", 0);
    game.Set(figure, "prev_speed", 0);
    game.SetGlobal("game_status", "PLAY");
    game.SetGlobal("selector_active", 1);
    game.SetGlobal("chosen_ball", 1);
    game.SetGlobal("chosen_ball_x", to);
    double top = 0;
    for (int32_t s = 0; s < 400 && game.Global("game_status").Text() != "SELECTING_BALL_END"; ++s) {
        game.Step();
        top = std::max(top, Var(figure, "speed"));
    }
    EXPECT_EQ(game.Global("game_status").Text(), "SELECTING_BALL_END");
    EXPECT_EQ(figure->x, to);
    return top;
}

TEST_F(Players, AtTwiceTheFrameTimeOnlyTheWalkToTheLeftDoublesItsTopSpeed) {
    GameHarness& game = Game();
    EnterMatch();
    OpenMove("GREEN", "HUMAN");
    MakeSelector();
    game.Step();
    CInstance* figure = game.Instance("obj_player_green");
    const double leftAtOne = TopSpeed(figure, 1800, 252);
    const double rightAtOne = TopSpeed(figure, 252, 1800);
    EXPECT_GE(leftAtOne, 17);
    EXPECT_LT(leftAtOne, 20);
    EXPECT_NEAR(rightAtOne, leftAtOne, 1e-6);
    game.SetStepMicros(33334);
    game.Step(5);
    EXPECT_EQ(G("delta"), 2);
    const double leftAtTwo = TopSpeed(figure, 1800, 252);
    const double rightAtTwo = TopSpeed(figure, 252, 1800);
    EXPECT_GE(leftAtTwo, 34);
    EXPECT_GE(rightAtTwo, 17);
    EXPECT_LT(rightAtTwo, 34);
    game.SetStepMicros(16666);
    game.Step(5);
    EXPECT_EQ(G("delta"), 1);
}

TEST_F(Players, TheComputersCreatorLightsUpOnlyWithinTenCells) {
    GameHarness& game = Game();
    EnterMatch();
    game.SetGlobal("game_opponent", "CPU");
    OpenMove("RED", "CPU");
    MakeSelector();
    game.Step();
    CInstance* creator = Make("obj_ball_creator_red", ColumnX(0), RowY(0));
    const double plain = Var(creator, "creator_sprite");
    CInstance* figure = game.Instance("obj_player_red");
    EXPECT_EQ(figure->x, 1876);
    game.SetGlobal("cpu_selected", creator->id);
    game.SetGlobal("chosen_ball_x", ColumnX(0));
    game.SetGlobal("chosen_ball", 1);
    double before = figure->x;
    for (int32_t s = 0; s < 200 && Var(creator, "creator_sprite") == plain; ++s) {
        before = figure->x;
        game.Step();
        if (Var(creator, "creator_sprite") == plain) {
            EXPECT_EQ(G("chosen_selector_show"), 0);
        }
    }
    EXPECT_EQ(Var(creator, "creator_sprite"), ksl::spr_ball_red_winner);
    EXPECT_LT(before - ColumnX(0), 560);
    EXPECT_GT(before - ColumnX(0) + Var(figure, "speed"), 560);  // a step earlier it was still farther
    EXPECT_EQ(G("chosen_selector_show"), 1);
}

TEST_F(Players, AStandingHeadTurnsBackToTheBoard) {
    GameHarness& game = Game();
    EnterMatch();
    MakeSelector();
    game.Step();
    CInstance* figure = game.Instance("obj_player_green");
    ASSERT_EQ(game.Get(figure, "sprite_mode").Text(), "STAND");
    game.Set(figure, "head_direction", 90);  // just stopped walking right: at once
    game.Step();
    EXPECT_EQ(Var(figure, "head_direction"), 0);
    game.Set(figure, "head_direction", 13);  // after watching a ball: 5 a step, then 1, then onto it
    std::vector<double> turned;
    for (int32_t s = 0; s < 6; ++s) {
        game.Step();
        turned.push_back(Var(figure, "head_direction"));
    }
    EXPECT_EQ(turned, (std::vector<double>{8, 3, 2, 1, 0, 0}));
    // A falling ball straight below the figure is watched: the head turns towards 0 from 270 - 270.
    game.SetGlobal("ball_in_game", 1);
    game.SetGlobal("ball_x", figure->x + 100);
    game.SetGlobal("ball_y", figure->y + 100);  // down and to the right: 315 degrees
    game.Step();
    EXPECT_EQ(Var(figure, "head_direction_calc"), 45);
    EXPECT_EQ(Var(figure, "head_direction"), 5);
    game.SetGlobal("ball_in_game", 0);
}

TEST_F(Players, TheFlareSweepsTheRowAndTheLookFades) {
    GameHarness& game = Game();
    EnterMatch();
    CInstance* controller = game.Instance("obj_main_control");
    ASSERT_NE(Make("obj_ball_flare", controller->x, controller->y), nullptr);
    game.SetGlobal("creators_appear_x", 224);
    game.SetGlobal("flare_mode", "GREEN");
    game.SetGlobal("enable_controls", 1);
    game.SetGlobal("enable_controls_ready", 0);
    int32_t steps = 0;
    while (game.Global("flare_mode").Text() != "OFF" && steps < 100) {
        game.Step();
        ++steps;
    }
    EXPECT_EQ(steps, 32);  // 31 bursts from 224 to 1904, the end on the 32nd step
    EXPECT_EQ(G("creators_appear_x"), 1960);
    EXPECT_EQ(G("enable_controls_ready"), 1);
    game.SetGlobal("creators_appear_x", 1904);
    game.SetGlobal("flare_mode", "RED");
    game.Step(32);
    EXPECT_EQ(G("creators_appear_x"), 168);
    EXPECT_EQ(game.Global("flare_mode").Text(), "OFF");

    CInstance* look = Make("obj_look_opponent", controller->x, controller->y);
    ASSERT_NE(look, nullptr);
    EXPECT_EQ(Var(look, "var_balls_qty"), 30);
    EXPECT_EQ(Var(look, "var_balls_delimiter"), 56);
    // Held for 30 steps: 0.6 is reached after 24 and kept.
    for (int32_t s = 0; s < 30; ++s) {
        game.Set(look, "look_switch", 1);
        game.Step();
        if (s == 22) {
            EXPECT_LT(Var(look, "image_alpha"), 0.6);
        }
    }
    EXPECT_NEAR(Var(look, "image_alpha"), 0.6, 1e-6);
    EXPECT_EQ(Var(look, "var_look_start_x"), 224);
    // Released: the fade-out begins in the twelfth step after the last held one and takes 80 steps.
    game.Step(11);
    EXPECT_NEAR(Var(look, "image_alpha"), 0.6, 1e-6);
    EXPECT_EQ(Var(look, "look_decay"), 0);
    game.Step(1);
    EXPECT_EQ(Var(look, "look_decay"), 1);
    EXPECT_NEAR(Var(look, "image_alpha"), 0.5925, 1e-6);
    int32_t fading = 1;
    while (Var(look, "look_enabled") == 1 && fading < 200) {
        game.Step();
        ++fading;
    }
    EXPECT_GE(fading, 80);
    EXPECT_LE(fading, 82);
    EXPECT_EQ(Var(look, "image_alpha"), 0);
    // In a HALF game whose creators stand one cell further right, the look starts one cell later.
    game.SetGlobal("game_balls_mode", "HALF");
    game.SetGlobal("half_balls_order", 1);
    game.Set(look, "look_switch", 1);
    game.Step();
    EXPECT_EQ(Var(look, "var_look_start_x"), 280);
}

// ---- the computer opponent ----

// A RED creator at a column, as the board deals it; the simulation's answer for it.
double Simulate(CInstance* creator, int32_t power) {
    GameHarness& game = Game();
    CInstance* controller = game.Instance("obj_main_control");
    game.CallScript("script_ai_ghosts_create", controller);
    const double score = game.CallScript("script_cpu_ai_logic", creator, {power}).Real();
    game.CallScript("script_ai_ghosts_destroy", controller);
    return score;
}

CInstance* ArrowAt(const char* object, int32_t column, int32_t row, int32_t direction) {
    CInstance* arrow = Make(object, CornerX(column), CornerY(row));
    Game().Set(arrow, "arrow_direction", direction);
    return arrow;
}

TEST_F(Players, TheSimulationScoresAsTheModelSays) {
    GameHarness& game = Game();
    EnterMatch();
    CInstance* creator = Make("obj_ball_creator_red", ColumnX(10), RowY(0));
    // A straight fall onto a ball resting in row 4 stops in row 3: 3 x 5 + 5 - 1.
    CInstance* ball = Make("obj_ball_blue", ColumnX(10), RowY(4));
    EXPECT_EQ(Simulate(creator, 0), 19);
    EXPECT_EQ(game.Get(creator, "ai_status").Text(), "AI_END");
    EXPECT_EQ(Var(creator, "ai_check_y"), RowY(3));
    Command_DestroyInstance(ball);
    game.Step();
    // A straight fall to the cell above the bottom row with nothing on the way: 2 - 1.
    EXPECT_EQ(Simulate(creator, 0), 1);

    // A bonus tile on the way counts in full, and then the bottom mark stays 150.
    CInstance* bonus = Make("obj_bonus_3", CornerX(10), CornerY(6));
    EXPECT_EQ(Simulate(creator, 0), 149 + 30);
    // After a stone block (row 5, met from row 4: 25) the tile counts a quarter: 30 div 4.
    Command_DestroyInstance(bonus);
    bonus = Make("obj_bonus_3", CornerX(10), CornerY(8));
    CInstance* block = Make("obj_block", CornerX(10), CornerY(5));
    EXPECT_EQ(Simulate(creator, 0), 149 + 7 + 25);
    EXPECT_EQ(Var(creator, "ai_block_score"), 25);
    EXPECT_EQ(Var(creator, "ai_bonus_score"), 7);
    // With the power the block is passed unscored and the tile counts in full.
    EXPECT_EQ(Simulate(creator, 1), 150 + 30);
    Command_DestroyInstance(block);
    Command_DestroyInstance(bonus);
    game.Step();

    // The first stone block in row 2 met straight from row 1: doubled plus 0.1.
    block = Make("obj_block", CornerX(10), CornerY(2));
    EXPECT_NEAR(Simulate(creator, 0), (149 + 10) * 2 + 0.1, 1e-9);
    Command_DestroyInstance(block);
    game.Step();

    // An arrow turns the ball left; one side step, then down to the bottom: 150.
    CInstance* arrow = ArrowAt("obj_arrow", 10, 4, 0);
    EXPECT_EQ(Simulate(creator, 0), 150);
    EXPECT_EQ(Var(creator, "ai_check_x"), ColumnX(9));
    // The turned ball meets a ball resting in row 9 of column 9: a scan of the empty column below
    // adds 150 to the resting score of row 8 (45).
    ball = Make("obj_ball_blue", ColumnX(9), RowY(9));
    EXPECT_EQ(Simulate(creator, 0), 45 + 150);
    // A stone block and then an arrow below that ball: 5 for each free cell after the block and the
    // resting score once more.
    CInstance* low = Make("obj_block", CornerX(9), CornerY(11));
    CInstance* lowArrow = ArrowAt("obj_arrow", 9, 14, 1);
    EXPECT_EQ(Simulate(creator, 0), 45 + (5 + 5 + 5) + 45);
    // An arrow before any block ends the scan with nothing.
    Command_DestroyInstance(low);
    EXPECT_EQ(Simulate(creator, 0), 45);
    Command_DestroyInstance(lowArrow);
    Command_DestroyInstance(ball);
    // A stone block beside the arrow ends the side step where it is: the ball rests in row 3, its
    // path unchanged.
    block = Make("obj_block", CornerX(9), CornerY(3));
    EXPECT_EQ(Simulate(creator, 0), 19);
    // With the power the arrow is passed and stays as it was.
    EXPECT_EQ(Simulate(creator, 1), 150);
    Command_DestroyInstance(block);
    Command_DestroyInstance(arrow);
    game.Step();
    // A black arrow to the right vanishes as it turns the ball; a teleport straight below draws 5 to 15.
    ArrowAt("obj_arrow_black", 10, 6, 1);
    EXPECT_EQ(Simulate(creator, 0), 150);
    EXPECT_EQ(Var(creator, "ai_check_x"), ColumnX(11));
    for (int32_t n = 0; CInstance* black = game.Instance("obj_arrow_black", n); ++n) Command_DestroyInstance(black);
    Make("obj_teleport", CornerX(10), CornerY(7));
    const double teleported = Simulate(creator, 0);
    EXPECT_GE(teleported, 5 - 1);
    EXPECT_LE(teleported, 15 - 1);
    // No ghost outlives an evaluation.
    for (const char* ghost : {"obj_ghost_arrow_left", "obj_ghost_arrow_right", "obj_ghost_arrow_black_left",
                              "obj_ghost_arrow_black_right", "obj_ghost_bonus", "obj_ghost_powerbonus"})
        EXPECT_EQ(game.InstanceCount(ghost), 0) << ghost;
}

TEST_F(Players, PowerBonusesAreWorthSomethingOnlyWithoutAStoredPower) {
    GameHarness& game = Game();
    EnterMatch();
    CInstance* creator = Make("obj_ball_creator_red", ColumnX(4), RowY(0));
    Make("obj_powerbonus", CornerX(4), CornerY(5));
    const double with = Simulate(creator, 0);
    EXPECT_GE(with, 149 + 15);
    EXPECT_LE(with, 149 + 30);
    game.SetGlobal("powerbonus_red", 1);
    EXPECT_EQ(Simulate(creator, 0), 1);
}

// The match controller's part of a computer turn, one call per step as it makes them.
int32_t Think() {
    GameHarness& game = Game();
    CInstance* controller = game.Instance("obj_main_control");
    game.SetGlobal("cpu_status", "READY");
    int32_t steps = 0;
    for (;; ++steps) {
        const std::string status = game.Global("cpu_status").Text();
        if (status == "READY") {
            game.CallScript("script_cpu_ai_init", controller);
            game.SetGlobal("cpu_status", "THINK");
            game.CallScript("script_cpu_ai", controller);
        } else if (status == "THINK") {
            game.CallScript("script_cpu_ai", controller);
        } else {
            game.CallScript("script_cpu_ai_finish", controller);
            game.Step();
            return steps + 1;
        }
        game.Step();
    }
}

void PrepareCpuTurn(uint32_t seed, double factor) {
    GameHarness& game = Game();
    game.Seed(seed);
    EnterMatch();
    game_test::DealFirstBoard(game);
    game.SetGlobal("game_opponent", "CPU");
    game.SetGlobal("cpu_stupidity_factor", factor);
    // Every GREEN creator still stands.
    ksl::Value exists;
    for (int32_t i = 29; i >= 0; --i) TypedValue_SetIndexed(exists.v, ksl::Value(1).v, i);
    game.SetGlobal("creator_exist_num_green", exists);
    OpenMove("RED", "CPU");
}

// Element i of an array global.
double Element(const char* global, int32_t i) {
    ksl::Value array = Game().Global(global);
    ksl::Value element;
    if (!TypedValue_GetIndexed(element.v, array.v, i)) ADD_FAILURE() << global << "[" << i << "] is not there";
    return element.Real();
}

struct Pick {
    double selected, x;
    std::vector<double> values;
};

Pick ThinkAndPick() {
    GameHarness& game = Game();
    Think();
    game.CallScript("script_cpu_ball_select", game.Instance("obj_main_control"));
    Pick pick{G("cpu_selected"), G("chosen_ball_x"), {}};
    const int32_t n = static_cast<int32_t>(G("ai_creator_number"));
    for (int32_t i = 0; i < n; ++i) pick.values.push_back(Element("ai_choose_value", i));
    return pick;
}

TEST_F(Players, TheComputerThinksNPlusTwoStepsAndPicksReproducibly) {
    GameHarness& game = Game();
    PrepareCpuTurn(5, 0.25);
    const int32_t n = game.InstanceCount("obj_ball_creator_red");
    EXPECT_EQ(n, 30);
    EXPECT_EQ(Think(), n + 2);
    EXPECT_EQ(G("ai_creator_number"), 30);
    EXPECT_EQ(G("ai_choose_num"), 7);
    EXPECT_EQ(game.Global("cpu_status").Text(), "COMPLETED");
    for (const char* ghost : {"obj_ghost_arrow_left", "obj_ghost_arrow_right", "obj_ghost_bonus"})
        EXPECT_EQ(game.InstanceCount(ghost), 0) << ghost;

    Pick picks[2];
    for (Pick& pick : picks) {
        PrepareCpuTurn(9, 0.5);
        game.Seed(321);
        pick = ThinkAndPick();
    }
    EXPECT_EQ(picks[0].x, picks[1].x);
    EXPECT_EQ(picks[0].values, picks[1].values);
    for (size_t i = 1; i < picks[0].values.size(); ++i) EXPECT_GE(picks[0].values[i - 1], picks[0].values[i]);
}

TEST_F(Players, TheExtremeComputerAlwaysTakesTheTopScore) {
    GameHarness& game = Game();
    for (uint32_t seed : {3u, 11u, 20u}) {
        PrepareCpuTurn(seed, 0);
        const Pick pick = ThinkAndPick();
        EXPECT_EQ(G("ai_choose_num"), 1);
        ASSERT_FALSE(pick.values.empty());
        CInstance* chosen = nullptr;
        for (int32_t n = 0; CInstance* red = game.Instance("obj_ball_creator_red", n); ++n)
            if (red->id == pick.selected) chosen = red;
        ASSERT_NE(chosen, nullptr) << seed;
        EXPECT_EQ(Var(chosen, "ai_creator_value"), pick.values.front());
        for (double value : pick.values) EXPECT_LE(value, pick.values.front());
        EXPECT_EQ(pick.x, chosen->x);
    }
    // Factor 0.95 with 30 creators picks among 28.
    PrepareCpuTurn(4, 0.95);
    Think();
    EXPECT_EQ(G("ai_choose_num"), 28);
}

// The computer's whole turn with the test standing in for the match controller: thinking, the pick,
// the red figure's walk and push, and the release request on the picked creator.
void ComputersTurn(uint32_t seed, bool& powered) {
    GameHarness& game = Game();
    PrepareCpuTurn(seed, 0);
    game.SetGlobal("powerbonus_red", 1);
    game.SetGlobal("wins_red", 300);
    MakeSelector();
    game.Step();
    EXPECT_EQ(G("kb_selector_active"), 0);
    EXPECT_EQ(G("selector_active"), 1);
    Think();
    game.CallScript("script_cpu_ball_select", game.Instance("obj_main_control"));
    CInstance* pick = nullptr;
    for (int32_t n = 0; CInstance* red = game.Instance("obj_ball_creator_red", n); ++n)
        if (red->id == G("cpu_selected")) pick = red;
    ASSERT_NE(pick, nullptr);
    EXPECT_EQ(G("chosen_ball_x"), pick->x);
    // The power is fired exactly when the pick was scored with it.
    powered = Var(pick, "ai_creator_powerbonus_priority") == 1;
    EXPECT_EQ(G("powerbonus_red_activated"), powered ? 1 : 0);
    EXPECT_EQ(G("wins_red"), powered ? 0 : 300);
    // "SELECTING_BALL": the figure walks there and pushes.
    game.SetGlobal("game_status", "SELECTING_BALL");
    game.SetGlobal("chosen_ball", 1);
    CInstance* figure = game.Instance("obj_player_red");
    for (int32_t s = 0; s < 400 && game.Global("game_status").Text() != "SELECTING_BALL_END"; ++s) game.Step();
    ASSERT_EQ(game.Global("game_status").Text(), "SELECTING_BALL_END");
    EXPECT_EQ(figure->x, pick->x);
    EXPECT_EQ(G("selector_x_red"), pick->x);
    EXPECT_EQ(Var(pick, "creator_sprite"), ksl::spr_ball_red_winner);
    game.CallScript("script_ball_creator_activate", pick);
    EXPECT_EQ(Var(pick, "ball_activated"), 1);
    EXPECT_EQ(G("turn_is_running"), 1);
}

TEST_F(Players, TheComputersTurnEndsInTheReleaseRequestOfItsPick) {
    // Two boards: on the first the best creator is scored with the stored power, on the second not.
    bool powered[2] = {false, true};
    ComputersTurn(1, powered[0]);
    ComputersTurn(2, powered[1]);
    EXPECT_TRUE(powered[0]);
    EXPECT_FALSE(powered[1]);
}

TEST_F(Players, ACreatorGoneBeforeItsTurnLeavesNoGhostsBehind) {
    GameHarness& game = Game();
    PrepareCpuTurn(6, 0.5);
    CInstance* controller = game.Instance("obj_main_control");
    game.CallScript("script_cpu_ai_init", controller);
    EXPECT_EQ(G("ai_creator_number"), 30);
    // Every RED creator leaves the board while the count still says 30.
    for (CInstance* red = game.Instance("obj_ball_creator_red"); red != nullptr; red = game.Instance("obj_ball_creator_red"))
        Command_DestroyInstance(red);
    game.CallScript("script_cpu_ai", controller);
    EXPECT_EQ(G("ai_i"), 1);
    for (const char* ghost : {"obj_ghost_arrow_left", "obj_ghost_arrow_right", "obj_ghost_bonus"})
        EXPECT_EQ(game.InstanceCount(ghost), 0) << ghost;
}

TEST_F(Players, FiringTheStoredPowerEmptiesRedsBar) {
    GameHarness& game = Game();
    EnterMatch();
    CInstance* controller = game.Instance("obj_main_control");
    game.SetGlobal("wins_red", 250);
    game.CallScript("script_cpu_powerbonus_activate", controller);  // no stored power: nothing
    EXPECT_EQ(G("wins_red"), 250);
    EXPECT_EQ(G("powerbonus_red_activated"), 0);
    game.SetGlobal("powerbonus_red", 1);
    game.SetGlobal("sound_fx", 1);
    game.CallScript("script_cpu_powerbonus_activate", controller);
    EXPECT_EQ(G("wins_red"), 0);
    EXPECT_EQ(G("powerbonus_red"), 0);
    EXPECT_EQ(G("powerbonus_red_activated"), 1);
}

}  // namespace

// ---- a whole match: the computer (RED) against GREEN played by the test ----

TEST(PlayersMatch, TheComputerPlaysAQuickMatchAgainstAScriptedGreenToGameOver) {
    game_test::Options options;
    options.settingsIni = "[audio]\nsound_fx=\"0\"\nmusic_fx=\"0\"\n[gameplay]\ndifficulty=\"25\"\nballs_mode=\"0\"\n";
    GameHarness game(options);
    ASSERT_TRUE(game.Start());
    game.Step();
    game.SetGlobal("quick_game", 1);
    game.SetGlobal("game_balls_mode", "HALF");
    game.SetGlobal("game_opponent", "CPU");
    game.SetGlobal("cpu_stupidity_factor", 0.25);
    game.ActForParticleSystems();
    // The match runs without drawing: each drawn frame costs milliseconds.
    game.Call("draw_enable_drawevent", {0});
    game.GotoRoom(ksl::room_game);
    ASSERT_EQ(game.Room(), ksl::room_game);

    int32_t greenMoves = 0, redMoves = 0;
    double lastRedChoice = -1;
    bool over = false;
    for (int32_t step = 0; step < 40000 && !over; ++step) {
        // GREEN chooses its first standing creator as soon as its controls are on.
        if (game.Global("game_status").Text() == "PLAY" && game.Global("current_turn").Text() == "GREEN" &&
            game.Global("kb_selector_active").Real() == 1 && game.Global("chosen_ball").Real() == 0) {
            if (CInstance* creator = game.Instance("obj_ball_creator_blue")) {
                game.CallScript("script_choose_ball_creator", creator);
                ++greenMoves;
            }
        }
        game.Step();
        if (game.Global("current_turn").Text() == "RED" && game.Global("chosen_ball").Real() == 1 &&
            game.Global("cpu_selected").Real() != lastRedChoice) {
            lastRedChoice = game.Global("cpu_selected").Real();
            ++redMoves;
        }
        const std::string status = game.Global("game_status").Text();
        over = game.Room() == ksl::room_gameover || status.rfind("GAME_OVER", 0) == 0;
    }
    EXPECT_TRUE(over) << "status " << game.Global("game_status").Text();
    EXPECT_GT(greenMoves, 0);
    EXPECT_GT(redMoves, 0);
    EXPECT_EQ(game.ErrorLog(), "");
}
