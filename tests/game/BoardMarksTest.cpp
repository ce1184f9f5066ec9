// What the board shows beside its pieces, through the harness: the light trail's cells, the grill
// cells that light power bonuses, the side arrow lights, the dark cells of a dealt board, and the
// score pop-ups.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "GameHarness.h"
#include "game/ksl/Ksl_Assets.h"
#include "world/Instance_Class.h"
#include "world/Object_Main.h"
#include "world/Run_Commands.h"

namespace {

using game_test::GameHarness;
using game_test::Game;
using game_test::Make;
using game_test::Num;

// room_game afresh with whatever it made put aside, so that each piece stands alone.
class BoardMarks : public game_test::GameSuite {
protected:
    static void SetUpTestSuite() {
        game_test::Options options;
        options.loggedBuiltins = {"draw_text_transformed", "draw_sprite_ext"};
        StartSuiteGame(options);
    }
    void SetUp() override {
        GameHarness& game = Game();
        ASSERT_NO_FATAL_FAILURE(game_test::EnterEmptyMatchRoom(game));
        game.SetGlobal("game_status", "PLAY");
        game.SetGlobal("delta", 1);
    }
};

// Runs steps until no instance of the object is left: the number of steps it took.
int32_t StepsUntilGone(const char* object, int32_t limit) {
    int32_t steps = 0;
    while (steps < limit && Game().InstanceCount(object) > 0) {
        Game().Step();
        ++steps;
    }
    return steps;
}

// The frame factor is held at a value for the whole life of a glow: the delta control would put
// back the measured one at each step.
void HoldDelta(double delta) {
    Game().Call("instance_deactivate_object", {ksl::obj_delta_control});
    Game().Step();
    Game().SetGlobal("delta", delta);
}

// One controller draws every ball's shadow: the shadow sprite in the ball's frame at the ball's
// centre, unscaled, unrotated, white and opaque.
TEST_F(BoardMarks, TheShadowControllerDrawsOneShadowUnderEveryBall) {
    GameHarness& game = Game();
    Make("obj_shadows_control", 24, 24);
    std::vector<CInstance*> balls = {Make("obj_ball_red", 252 + 56 * 3, 140 + 56 * 3),
                                     Make("obj_ball_blue", 252 + 56 * 9, 140 + 56 * 5)};
    for (CInstance* ball : balls) {
        game.Set(ball, "ball_activated", 0);
        game.Set(ball, "ball_end_turn_switch", 1);
    }
    game.ClearCallLog();
    game.Step();
    const std::string shadow = "draw_sprite_ext(" + game_test::ValueText(ksl::spr_ball_shadow) + ", ";
    std::vector<std::string> drawn;
    for (const std::string& call : game.CallLog())
        if (call.rfind(shadow, 0) == 0) drawn.push_back(call);
    std::vector<std::string> expected;
    for (CInstance* ball : balls)
        expected.push_back(shadow + game_test::ValueText(Num(ball, "image_index")) + ", " +
                           game_test::ValueText(Num(ball, "x")) + ", " + game_test::ValueText(Num(ball, "y")) +
                           ", 1, 1, 0, 16777215, 1)");
    std::sort(drawn.begin(), drawn.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(drawn, expected);
    for (CInstance* ball : balls) Command_DestroyInstance(ball);
    game.Step();
    game.ClearCallLog();
    game.Step();
    for (const std::string& call : game.CallLog()) EXPECT_NE(call.rfind(shadow, 0), 0u) << call;
}

TEST_F(BoardMarks, ALightCellFadesInThenOutAndGoesOnItsStepByTheFrameFactor) {
    // At delta 1: full in 10 steps, exactly 1 at the 11th, 134 fading steps, gone at the 146th.
    // At delta 2 twice as fast per step: 5 in, 1, 67 out, gone at the 74th.
    for (auto [delta, life, fullAt] : {std::tuple{1.0, 146, 11}, std::tuple{2.0, 74, 6}}) {
        HoldDelta(delta);
        CInstance* red = Make("obj_lighten_cell_red", 224, 112);
        CInstance* blue = Make("obj_lighten_cell_blue", 280, 112);
        EXPECT_EQ(Num(red, "var_sprite"), ksl::spr_lighten_cell_red);
        EXPECT_EQ(Num(blue, "var_sprite"), ksl::spr_lighten_cell_green);
        EXPECT_EQ(Num(red, "image_alpha"), 0);
        EXPECT_EQ(Num(red, "lighten_cell_visible"), 1);
        Game().Step(fullAt - 1);
        EXPECT_EQ(Num(red, "lighten_cell_visible"), 1);
        Game().Step();
        EXPECT_EQ(Num(red, "lighten_cell_visible"), 0) << "delta " << delta;
        EXPECT_EQ(Num(red, "image_alpha"), 1);
        EXPECT_EQ(StepsUntilGone("obj_lighten_cell_red", 400) + fullAt, life) << "delta " << delta;
    }
}

TEST_F(BoardMarks, AGrillCellLightsItsPowerBonusOneSecondOnOrOnceNoBallRestsOnIt) {
    GameHarness& game = Game();
    // No ball: one second, at the frame factor of the creation.
    for (auto [delta, steps] : {std::pair{1.0, 60}, std::pair{2.0, 30}}) {
        HoldDelta(delta);
        CInstance* grill = Make("obj_grill_cell", 224 + 56 * 5, 112 + 56 * 5);
        game.Step(steps - 1);
        EXPECT_EQ(game.InstanceCount("obj_powerbonus"), 0) << "delta " << delta;
        game.Step();
        ASSERT_EQ(game.InstanceCount("obj_powerbonus"), 1) << "delta " << delta;
        EXPECT_EQ(Num(game.Instance("obj_powerbonus"), "x"), Num(grill, "x"));
        EXPECT_EQ(Num(grill, "powerbonus_created"), 1);
        Command_DestroyInstance(game.Instance("obj_powerbonus"));
        game.Step(100);
        EXPECT_EQ(game.InstanceCount("obj_powerbonus"), 0);  // it makes one only
        Command_DestroyInstance(grill);
        game.Step();
    }
    HoldDelta(1);
    // A ball resting on it: the first try and 30 more ten steps apart, then it gives up for good.
    CInstance* grill = Make("obj_grill_cell", 224 + 56 * 8, 112 + 56 * 8);
    CInstance* ball = Make("obj_ball_red", 252 + 56 * 8, 140 + 56 * 8);
    game.Set(ball, "ball_activated", 0);
    game.Set(ball, "ball_end_turn_switch", 1);
    game.Step(60 + 30 * 10 + 20);
    EXPECT_EQ(Num(grill, "chances"), 0);
    EXPECT_EQ(game.InstanceCount("obj_powerbonus"), 0);
    Command_DestroyInstance(ball);
    game.Step(100);
    EXPECT_EQ(game.InstanceCount("obj_powerbonus"), 0);
    // A ball that leaves during the retries: the bonus comes at the first retry after it went.
    CInstance* second = Make("obj_grill_cell", 224 + 56 * 12, 112 + 56 * 8);
    CInstance* leaving = Make("obj_ball_red", 252 + 56 * 12, 140 + 56 * 8);
    game.Set(leaving, "ball_activated", 0);
    game.Set(leaving, "ball_end_turn_switch", 1);
    game.Step(60 + 25);  // the first try and two retries found the ball
    EXPECT_EQ(Num(second, "chances"), 27);
    Command_DestroyInstance(leaving);
    game.Step(4);
    EXPECT_EQ(game.InstanceCount("obj_powerbonus"), 0);
    game.Step();
    EXPECT_EQ(game.InstanceCount("obj_powerbonus"), 1);
}

TEST_F(BoardMarks, TheSideLightsRunOutwardsShareTheirLightAndRiseOrFadeByTenthsPerStep) {
    GameHarness& game = Game();
    game.SetGlobal("red_arrow_lights_mode", 1);
    game.SetGlobal("green_arrow_lights_mode", 1);
    CInstance* lights = Make("obj_final_arrows", 24, 24);
    EXPECT_EQ(Num(lights, "var_red_arrow1_x"), 224);
    EXPECT_EQ(Num(lights, "var_red_arrow4_x"), 392);
    EXPECT_EQ(Num(lights, "var_green_arrow1_x"), 1848);
    EXPECT_EQ(Num(lights, "var_green_arrow4_x"), 1680);
    EXPECT_EQ(Num(lights, "var_arrows_y"), 1008);
    auto alpha = [&](const char* side, int light) {
        return Num(lights, (std::string(side) + "_light_arrow_" + std::to_string(light) + "_alpha").c_str());
    };
    // The running light: 4, 3, 2, 1, 4, ... a quarter of a second each; the lit one is full after
    // ten steps while the one before it fades, on both sides at once.
    std::vector<int> seen;
    for (int quarter = 0; quarter < 5; ++quarter) {
        seen.push_back(int(Num(lights, "var_current_arrow")));
        game.Step(15);
    }
    EXPECT_EQ(seen, (std::vector<int>{4, 3, 2, 1, 4}));
    const int lit = int(Num(lights, "var_current_arrow"));
    game.Step(11);
    ASSERT_EQ(int(Num(lights, "var_current_arrow")), lit);
    for (const char* side : {"red", "green"})
        for (int light = 1; light <= 4; ++light)
            EXPECT_NEAR(alpha(side, light), light == lit ? 1 : 0, 1e-9) << side << " " << light;
    // All lit: the dim ones rise to meet the lit one; then off: all four fade together.
    game.SetGlobal("red_arrow_lights_mode", 2);
    game.SetGlobal("green_arrow_lights_mode", 7);  // no such mode: left as they are
    game.Step(5);
    EXPECT_NEAR(alpha("red", lit == 1 ? 2 : 1), 0.5, 1e-9);
    game.Step(5);
    for (int light = 1; light <= 4; ++light) {
        EXPECT_NEAR(alpha("red", light), 1, 1e-9);
        EXPECT_NEAR(alpha("green", light), light == lit ? 1 : 0, 1e-9);
    }
    game.SetGlobal("red_arrow_lights_mode", 0);
    game.Step(10);
    for (int light = 1; light <= 4; ++light) EXPECT_NEAR(alpha("red", light), 0, 1e-9);
}

TEST_F(BoardMarks, PointsPopUpsGrowRiseAndGoTwentyStepsAfterTheirFirstSecond) {
    GameHarness& game = Game();
    CInstance* controller = Make("obj_shadows_control", 0, 0);  // anything to run the script as
    game.CallScript("script_create_points", controller, {600, 500, 30, 1});
    CInstance* rising = game.Instance("obj_instant_points");
    ASSERT_NE(rising, nullptr);
    EXPECT_EQ(game.Get(rising, "show_points").Text(), "+30");
    EXPECT_EQ(Num(rising, "col_points"), game.Global("col_points").Real());
    CInstance* still = Make("obj_instant_points", 300, 500);  // moving_up 0: grows in place
    double scale = 0;
    double y = 0;
    int32_t steps = 0;
    while (steps < 200 && game.InstanceCount("obj_instant_points") > 0) {
        scale = Num(rising, "scale");
        y = Num(rising, "y");
        game.Step();
        ++steps;
        if (game.InstanceCount("obj_instant_points") == 2) {  // both still there
            EXPECT_EQ(Num(still, "y"), 500);
        }
    }
    // Alarm 0 comes before the step events of its 60th step, so the countdown runs from that step:
    // gone at the 79th step after the one that made it (80 steps counting that one, when a ball
    // makes it during a step), grown 79 times to 1.485, and risen 0.035 x (1 + ... + 78) pixels (the
    // step that removes it moves it no more).
    EXPECT_EQ(steps, 79);
    EXPECT_NEAR(scale + 0.015, 0.3 + 79 * 0.015, 1e-9);  // the last step grew it too
    EXPECT_NEAR(500 - y, 0.035 * 78 * 79 / 2, 1e-3);
}

TEST_F(BoardMarks, APowerPopUpTakesTheColourOfTheSideOnTurnAndItsLanguageText) {
    GameHarness& game = Game();
    for (auto [side, colour] : {std::pair{"RED", "col_inst_power_red"}, std::pair{"GREEN", "col_inst_power_green"}}) {
        game.SetGlobal("current_turn", side);
        CInstance* popup = Make("obj_instant_power", 500, 500);
        EXPECT_EQ(Num(popup, "text_color"), game.Global(colour).Real()) << side;
        EXPECT_EQ(Num(popup, "moving_up"), 1);
        EXPECT_EQ(game.Get(popup, "str_popup_text").Text(),
                  game.Call("ds_map_find_value", {game.Global("lang_ds_map"), "game_bonus_power"}).Text());
        EXPECT_FALSE(game.Get(popup, "str_popup_text").Text().empty());
    }
    EXPECT_EQ(StepsUntilGone("obj_instant_power", 200), 79);
}

// The text of a power pop-up as drawn: "+" and the language's text, or "+" alone without one.
TEST_F(BoardMarks, APowerPopUpWithoutItsLanguageTextShowsThePlusAlone) {
    GameHarness& game = Game();
    const ksl::Value map = game.Global("lang_ds_map");
    const std::string power = game.Call("ds_map_find_value", {map, "game_bonus_power"}).Text();
    ASSERT_FALSE(power.empty());
    auto drawnTexts = [&] {
        std::set<std::string> texts;
        for (const std::string& call : game.CallLog()) {
            const size_t open = call.find('"'), close = call.rfind('"');
            if (open != std::string::npos && close > open) texts.insert(call.substr(open + 1, close - open - 1));
        }
        return texts;
    };
    CInstance* popup = Make("obj_instant_power", 500, 500);
    game.ClearCallLog();
    game.Step();
    EXPECT_EQ(drawnTexts(), std::set<std::string>{"+" + power});
    Command_DestroyInstance(popup);
    game.Call("ds_map_delete", {map, "game_bonus_power"});
    Make("obj_instant_power", 500, 500);
    game.ClearCallLog();
    game.Step();
    EXPECT_EQ(drawnTexts(), std::set<std::string>{"+"});
    game.Call("ds_map_add", {map, "game_bonus_power", power});
}

// The dark cells of a dealt board: thirty free cells, faint, and never on a cell a piece held.
TEST_F(BoardMarks, ADealtBoardHasThirtyDarkCellsOnFreeCellsOnly) {
    GameHarness& game = Game();
    // The match controller's Create deals the board, then lays the dark cells out.
    game.SetGlobal("game_balls_mode", "FULL");
    game.GotoRoom(ksl::room_game);
    const std::string board = game.DumpBoard();
    CInstance* dark = game.Instance("obj_dark_cells");
    ASSERT_NE(dark, nullptr);
    EXPECT_EQ(Num(dark, "i"), 30);
    ksl::Value xs = game.Get(dark, "dark_tile_x"), ys = game.Get(dark, "dark_tile_y"),
                     alphas = game.Get(dark, "dark_tile_alpha");
    std::set<double> alphaSeen;
    for (int32_t n = 0; n < 30; ++n) {
        const double x = xs.v.ArrayRead(n) ? xs.v.ArrayRead(n)->real : -1;
        const double y = ys.v.ArrayRead(n) ? ys.v.ArrayRead(n)->real : -1;
        const double a = alphas.v.ArrayRead(n) ? alphas.v.ArrayRead(n)->real : -1;
        const int column = int((x - 224) / 56), row = int((y - 112) / 56);
        ASSERT_EQ(x, 224 + 56 * column) << n;
        ASSERT_EQ(y, 112 + 56 * row) << n;
        ASSERT_TRUE(column >= 0 && column < 30 && row >= 0 && row < 17) << n;
        const char mark = board[size_t(row) * 31 + size_t(column)];
        EXPECT_EQ(std::string("AaKBM12345TP").find(mark), std::string::npos)
            << "dark cell " << n << " on '" << mark << "'\n" << board;
        EXPECT_GE(a, 0.08 - 1e-12);
        EXPECT_LE(a, 0.20 + 1e-12);
        EXPECT_NEAR(a * 100, std::round(a * 100), 1e-9);
        alphaSeen.insert(a);
    }
    EXPECT_GT(alphaSeen.size(), 3u);
}

}  // namespace
