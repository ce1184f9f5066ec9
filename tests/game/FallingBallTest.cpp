// The falling ball and the pieces it meets, through the harness: a ball released from a creator in
// room_game falls, is turned aside by arrows, breaks pieces with its side's power, passes through
// teleports, comes to rest or wins, and hands the end of its move to the match.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "GameHarness.h"
#include "game/ksl/Ksl_Assets.h"
#include "game/ksl/Ksl_World.h"
#include "core/Code_Variable.h"
#include "world/Instance_Class.h"
#include "world/Object_Main.h"
#include "world/Run_Commands.h"
#include "world/Variable_Access.h"

namespace {

using game_test::GameHarness;
using game_test::Game;
using game_test::Make;
using game_test::Num;

// One game serves the suite (each test enters room_game afresh).
class FallingBall : public game_test::GameSuite {
protected:
    static void SetUpTestSuite() { StartSuiteGame(); }
    // room_game afresh, with the match values the ball reads. Whatever the room made (the match
    // controller, its board and services) is put aside, so that each scenario stands alone on an
    // empty board; the frame factor's control goes on.
    void SetUp() override {
        GameHarness& game = Game();
        ASSERT_NO_FATAL_FAILURE(game_test::EnterEmptyMatchRoom(game));
        for (const char* name : {"score_green", "score_red", "wins_green", "wins_red", "end_turn", "turns_blue",
                                 "turns_red", "turns_check_counter", "total_arrows", "arrows_destroyed",
                                 "arrows_destroyed_variable", "green_arrow_lights_mode", "red_arrow_lights_mode"})
            game.SetGlobal(name, 0);
        game.SetGlobal("game_status", "PLAY");
        game.SetGlobal("creators_appear_x", 0);
        game.SetGlobal("sound_fx", 1);
    }
};

std::string Text(CInstance* instance, const char* name) { return Game().Get(instance, name).Text(); }
double Global(const char* name) { return Game().Global(name).Real(); }

// A piece at the corner of cell (column, row); a ball or creator at its centre.
CInstance* Piece(const char* object, int column, int row) { return Make(object, 224 + 56 * column, 112 + 56 * row); }
double CentreX(int column) { return 252 + 56 * column; }
double CentreY(int row) { return 140 + 56 * row; }

// An arrow pointing one way from the start.
CInstance* Arrow(const char* object, int column, int row, int direction) {
    CInstance* arrow = Piece(object, column, row);
    Game().Set(arrow, "arrow_direction", direction);
    Game().Set(arrow, "arrow_angle", direction == 0 ? 0 : 180);
    Game().Set(arrow, "arrow_target_angle", direction == 0 ? 0 : 180);
    return arrow;
}

// Releases a ball from a creator of the side over the column: the creator makes it at its next step.
CInstance* Release(bool green, int column) {
    GameHarness& game = Game();
    CInstance* creator = Make(green ? "obj_ball_creator_blue" : "obj_ball_creator_red", CentreX(column), 140);
    game.Set(creator, "ball_activated", 1);
    const char* object = green ? "obj_ball_blue" : "obj_ball_red";
    const int32_t before = game.InstanceCount(object);
    game.Step();
    return game.Instance(object, before);  // the newest ball
}

// Steps until the condition holds, at most `limit` steps; the steps taken, or -1.
template <class Condition>
int StepUntil(Condition condition, int limit = 600) {
    for (int n = 1; n <= limit; ++n) {
        Game().Step();
        if (condition()) return n;
    }
    return -1;
}

// An instance held by its id, null once it is gone: a pointer kept past the instance's removal
// would dangle.
class Handle {
public:
    Handle(CInstance* instance = nullptr) : id_(instance != nullptr ? instance->id : -1) {}
    operator CInstance*() const { return ksl::InstanceById(id_); }

private:
    int32_t id_;
};

bool Alive(CInstance* instance) { return instance != nullptr && instance->IsLive(); }

TEST_F(FallingBall, TheFallAcceleratesByTheSeriesAndKeepsItsCap) {
    Handle ball = Release(true, 3);
    ASSERT_NE(ball, nullptr);
    const double expected[] = {0.25, 0.625, 1.0625, 1.53125, 2.015625, 2.5078125};
    std::vector<double> speeds;
    for (int n = 1; n <= 40; ++n) {
        Game().Step();
        speeds.push_back(Num(ball, "speed"));
    }
    for (size_t i = 0; i < std::size(expected); ++i) EXPECT_NEAR(speeds[i], expected[i], 1e-6) << "step " << i + 1;
    for (size_t i = 0; i < 35; ++i) EXPECT_LT(speeds[i], 18) << "step " << i + 1;
    EXPECT_NEAR(speeds[36], 18, 1e-6);  // the 37th step reaches the cap, which holds from then on
    EXPECT_NEAR(speeds[39], 18, 1e-6);
    EXPECT_EQ(Text(ball, "ball_state"), "DOWN");
    EXPECT_EQ(Global("ball_in_game"), 1);
    EXPECT_NEAR(Global("ball_y"), Num(ball, "y") - 18, 1e-3);  // copied before this step's motion
}

TEST_F(FallingBall, AGreenBallOverAnEmptyColumnWinsRunsRightAndEndsTheMove) {
    GameHarness& game = Game();
    Handle bar = Make("obj_hud_green_bar", 0, 0);
    Handle creator = Make("obj_ball_creator_blue", CentreX(4), 140);
    EXPECT_EQ(Global("turns_blue"), 1);
    game.Set(creator, "ball_activated", 1);
    const int winsBefore = game.SoundRequests(ksl::snd_ball_wins);
    const int pushesBefore = game.SoundRequests(ksl::snd_pushing);
    game.Step();
    EXPECT_FALSE(Alive(creator));
    EXPECT_EQ(Global("turns_blue"), 0);
    Handle ball = game.Instance("obj_ball_blue");
    ASSERT_NE(ball, nullptr);
    EXPECT_EQ(Text(ball, "ball_color"), "GREEN");
    EXPECT_EQ(game.SoundRequests(ksl::snd_pushing), pushesBefore + 1);

    // It stops on the bottom row (the centre is reached at the step after), the winner's sound once.
    ASSERT_GT(StepUntil([&] { return Num(ball, "ball_wins") == 1; }), 0);
    EXPECT_EQ(Text(ball, "ball_state"), "STOP");
    EXPECT_EQ(Global("green_arrow_lights_mode"), 2);
    game.Step();
    EXPECT_EQ(Num(ball, "y"), 1036);
    EXPECT_EQ(Num(ball, "x"), CentreX(4));
    EXPECT_EQ(game.SoundRequests(ksl::snd_ball_wins), winsBefore + 1);
    EXPECT_EQ(Global("score_green"), 0);
    // 150 points thirty steps after it stopped, and 150 of power in play, with the bar told.
    game.Step(28);
    EXPECT_EQ(Global("score_green"), 0);
    game.Step();
    EXPECT_EQ(Global("score_green"), 150);
    EXPECT_EQ(Global("wins_green"), 150);
    EXPECT_EQ(Num(bar, "allow_bar_calc"), 1);
    EXPECT_EQ(game.Global("game_status").Text(), "PLAY");

    // It runs right, 28 pixels a step, and goes at the last column, ending the move.
    double lastX = Num(ball, "x");
    while (Alive(ball)) {
        game.Step();
        if (!Alive(ball)) break;
        EXPECT_GT(Num(ball, "x"), lastX);
        EXPECT_EQ(Num(ball, "y"), 1036);
        lastX = Num(ball, "x");
    }
    EXPECT_GE(lastX, 1876);
    EXPECT_EQ(game.InstanceCount("obj_ball_blue"), 0);
    EXPECT_EQ(game.Global("game_status").Text(), "PLAY_DELAYED");
    EXPECT_EQ(Global("end_turn"), 1);
    EXPECT_EQ(Global("score_green"), 150);
    EXPECT_EQ(Global("green_arrow_lights_mode"), 0);
    EXPECT_EQ(Global("ball_in_game"), 0);
}

TEST_F(FallingBall, ARedWinnerRunsLeftAndItsPowerWaitsForPlay) {
    GameHarness& game = Game();
    game.SetGlobal("game_status", "BALLS_FALLING_PROCESSING_WAITING");
    Handle ball = Release(false, 20);
    ASSERT_NE(ball, nullptr);
    ASSERT_GT(StepUntil([&] { return !Alive(ball); }), 0);
    EXPECT_EQ(Global("score_red"), 150);
    EXPECT_EQ(Global("wins_red"), 0);  // power only in play
    EXPECT_EQ(game.Global("game_status").Text(), "BALLS_FALLING_PROCESSING_REPEAT");
    EXPECT_EQ(Global("end_turn"), 0);
}
}  // namespace

namespace {

// The step at which the ball first holds `state` (counted from now), or -1.
int StepsUntilState(Handle ball, const char* state, int limit = 600) {
    return StepUntil([&] { return Alive(ball) && Text(ball, "ball_state") == state; }, limit);
}
// Steps until the ball's move has ended where it stands (the entry into "END_MOVE" has been made).
int StepsUntilRest(Handle ball) {
    return StepUntil([&] {
        return Alive(ball) && Text(ball, "ball_state") == "END_MOVE" && Num(ball, "ball_change_state") == 0;
    });
}

TEST_F(FallingBall, ABallOnAnArrowStepsAsideTenStepsLaterAndTheArrowTurnsTenStepsAfterThat) {
    GameHarness& game = Game();
    Handle arrow = Arrow("obj_arrow", 6, 8, 1);
    Handle ball = Release(true, 6);
    ASSERT_GT(StepsUntilState(ball, "STOP"), 0);
    EXPECT_EQ(Num(ball, "ball_side_direction"), 1);
    game.Step();
    EXPECT_EQ(Num(ball, "y"), CentreY(7));  // settled on the centre of the cell above the arrow
    game.Step(8);
    EXPECT_EQ(Text(ball, "ball_state"), "STOP");
    EXPECT_EQ(Num(arrow, "arrow_box_lighten"), 0);
    game.Step();  // the tenth step: the side step starts, lighting the arrow it leaves
    EXPECT_EQ(Text(ball, "ball_state"), "STEP_SIDE");
    EXPECT_EQ(Num(arrow, "arrow_box_lighten"), 1);
    EXPECT_EQ(Num(ball, "target_x"), CentreX(7));
    EXPECT_EQ(Num(ball, "x"), CentreX(6) + 7);
    game.Step(9);
    EXPECT_EQ(Num(arrow, "arrow_direction"), 1);
    EXPECT_EQ(Num(ball, "x"), CentreX(7));
    game.Step();  // ten steps after the side step began, the arrow reverses and starts to turn
    EXPECT_EQ(Num(arrow, "arrow_direction"), 0);
    EXPECT_EQ(Num(arrow, "arrow_target_angle"), 0);
    EXPECT_EQ(Num(arrow, "arrow_angle"), 170);
    game.Step(17);
    EXPECT_EQ(Num(arrow, "arrow_angle"), 0);
    // The ball fell on down the next column and wins there.
    ASSERT_GT(StepUntil([&] { return !Alive(ball); }), 0);
    EXPECT_EQ(Global("score_green"), 150);
}

TEST_F(FallingBall, AnArrowFadesToPinkHoldsItsLightTwoSecondsAndTurnsBackOnASecondRequest) {
    GameHarness& game = Game();
    Handle arrow = Arrow("obj_arrow", 12, 6, 0);
    EXPECT_EQ(Global("total_arrows"), 1);
    game.Set(arrow, "arrow_variable", 1);  // made pink when a later round is dealt
    game.Set(arrow, "arrow_box_lighten", 1);
    game.Step(2);
    EXPECT_EQ(Num(arrow, "arrow_box_lighten_alpha"), 1);  // 0.5 a step, then held at exactly 1
    EXPECT_EQ(Num(arrow, "arrow_box_lighten_complete"), 0);
    game.Step();
    EXPECT_EQ(Num(arrow, "arrow_box_lighten_complete"), 1);
    EXPECT_EQ(Num(arrow, "var_arrow_box_halo_sprite"), ksl::spr_arrow_pink_halo);
    game.Step(7);
    EXPECT_NEAR(Num(arrow, "arrow_variable_alpha"), 1, 1e-9);  // pink over ten steps
    game.Step(112);
    EXPECT_EQ(Num(arrow, "arrow_box_lighten"), 1);
    game.Step();  // two seconds after the hold was armed
    EXPECT_EQ(Num(arrow, "arrow_box_lighten"), 0);
    // A turn request, and a second one while the sign still turns: it turns back from where it is.
    game.Set(arrow, "arrow_change_state", 1);
    game.Step(3);
    EXPECT_EQ(Num(arrow, "arrow_direction"), 1);
    EXPECT_EQ(Num(arrow, "arrow_angle"), 30);
    game.Set(arrow, "arrow_change_state", 1);
    game.Step();
    EXPECT_EQ(Num(arrow, "arrow_direction"), 0);
    EXPECT_EQ(Num(arrow, "arrow_angle"), 20);
    // Destroyed, an arrow leaves the count; exploding, a pink one counts in both tallies and bursts pink.
    Command_DestroyInstance(arrow);
    EXPECT_EQ(Global("total_arrows"), 0);
    Handle pink = Arrow("obj_arrow", 12, 6, 0);
    game.Set(pink, "arrow_variable", 1);
    ksl::Value one = 1;
    CInstance* self = pink;
    Variable_SetById(self, ksl::Id(ksl::V::alarm), 3, &one.v);
    game.Step();
    EXPECT_FALSE(Alive(pink));
    EXPECT_EQ(Global("arrows_destroyed"), 1);
    EXPECT_EQ(Global("arrows_destroyed_variable"), 1);
    Handle burst = game.Instance("obj_particle_explode");
    ASSERT_NE(burst, nullptr);
    EXPECT_EQ(Text(burst, "color_mode"), "arrow_pink");
    EXPECT_EQ(game.InstanceCount("obj_shake"), 1);
}

TEST_F(FallingBall, ASideStepOffTheBoardOrIntoAPieceEndsTheMoveOnTheArrowWithoutTurningIt) {
    GameHarness& game = Game();
    struct Case {
        int column, direction;
        const char* blocker;  // in the side cell, or none
    };
    const Case cases[] = {{0, 0, nullptr}, {29, 1, nullptr}, {10, 0, "obj_block"}, {10, 1, "obj_arrow_black"}};
    for (const Case& c : cases) {
        SetUp();
        Handle arrow = Arrow("obj_arrow", c.column, 12, c.direction);
        if (c.blocker != nullptr) Piece(c.blocker, c.column + (c.direction == 0 ? -1 : 1), 11);
        Handle ball = Release(true, c.column);
        ASSERT_GT(StepsUntilState(ball, "END_MOVE"), 0) << c.column;
        game.Step();
        EXPECT_EQ(Num(ball, "x"), CentreX(c.column));
        EXPECT_EQ(Num(ball, "y"), CentreY(11));
        EXPECT_EQ(Global("score_green"), 60) << c.column;  // row 11: 5 x 12
        EXPECT_EQ(Global("wins_green"), 85);
        EXPECT_EQ(Num(arrow, "arrow_box_lighten"), 0);
        game.Step(15);
        EXPECT_EQ(Num(arrow, "arrow_direction"), c.direction);
        EXPECT_EQ(game.Global("game_status").Text(), "PLAY_DELAYED");
    }
}

TEST_F(FallingBall, APoweredBallBreaksTheFirstPieceItLandsOnAndFallsOnAfter42Steps) {
    GameHarness& game = Game();
    for (const char* piece : {"obj_arrow", "obj_arrow_black", "obj_block"}) {
        SetUp();
        Handle target = Piece(piece, 8, 6);
        Handle ball = Release(true, 8);
        game.Set(ball, "ball_powerbonus", 1);
        ASSERT_GT(StepsUntilState(ball, "STOP"), 0) << piece;
        EXPECT_EQ(Num(ball, "ball_powerbonus"), 1);
        if (std::string(piece) == "obj_arrow") {
            EXPECT_EQ(game.InstanceCount("obj_grill_cell"), 1);
        }
        game.Step(29);
        EXPECT_TRUE(Alive(target)) << piece;
        game.Step();  // half a second after the hit the piece goes
        EXPECT_FALSE(Alive(target)) << piece;
        EXPECT_EQ(game.InstanceCount("obj_shake"), 1) << piece;
        EXPECT_EQ(game.InstanceCount("obj_particle_explode"), 1) << piece;
        game.Step(11);
        EXPECT_EQ(Text(ball, "ball_state"), "STOP") << piece;
        game.Step();  // 42 steps after the hit the ball falls on, its power spent
        EXPECT_EQ(Text(ball, "ball_state"), "DOWN") << piece;
        EXPECT_EQ(Num(ball, "ball_powerbonus"), 0);
        ASSERT_GT(StepUntil([&] { return !Alive(ball); }), 0) << piece;
        EXPECT_EQ(Global("score_green"), 150) << piece;
        const bool arrow = std::string(piece) != "obj_block";
        EXPECT_EQ(Global("arrows_destroyed"), arrow ? 1 : 0) << piece;
        if (std::string(piece) == "obj_arrow_black") {
            EXPECT_EQ(game.InstanceCount("obj_arrow_black_remains"), 1);
        }
    }
}

TEST_F(FallingBall, ARestingBallScoresByItsRowAndPowerOnlyInPlay) {
    GameHarness& game = Game();
    // A stone block on the bottom row: the ball rests in row 15.
    Piece("obj_block", 2, 16);
    Handle green = Release(true, 2);
    ASSERT_GT(StepsUntilRest(green), 0);
    EXPECT_EQ(Global("score_green"), 80);
    EXPECT_EQ(Global("wins_green"), 105);
    EXPECT_EQ(Global("end_turn"), 1);
    EXPECT_EQ(game.Global("game_status").Text(), "PLAY_DELAYED");
    EXPECT_EQ(Num(green, "ball_end_turn_switch"), 1);
    EXPECT_EQ(game.InstanceCount("obj_endmove_flash_green"), 1);
    EXPECT_EQ(Global("ball_in_game"), 0);
    // A red ball made to fall again lands on it, in the match's falling-again state.
    game.SetGlobal("end_turn", 0);
    game.SetGlobal("game_status", "BALLS_FALLING_PROCESSING_WAITING");
    Handle red = Release(false, 2);
    game.Set(red, "ball_powerbonus", 1);
    ASSERT_GT(StepsUntilRest(red), 0);
    EXPECT_EQ(Global("score_red"), 75);  // row 14
    EXPECT_EQ(Global("wins_red"), 0);
    EXPECT_EQ(Num(red, "ball_powerbonus"), 0);  // landing on a ball loses the power
    EXPECT_EQ(game.Global("game_status").Text(), "BALLS_FALLING_PROCESSING_REPEAT");
    EXPECT_EQ(Global("end_turn"), 0);
    // In any other state nothing is reported and the ball does not settle into rest.
    game.SetGlobal("game_status", "END_CONTINUES");
    Piece("obj_block", 5, 3);
    Handle third = Release(true, 5);
    ASSERT_GT(StepsUntilRest(third), 0);
    game.Step(3);
    EXPECT_EQ(Num(third, "ball_end_turn_switch"), 0);
    EXPECT_EQ(game.Global("game_status").Text(), "END_CONTINUES");
    EXPECT_EQ(Global("score_green"), 80 + 15);
    // The resting ball's highlight fades by 0.01 a step, whatever the frame factor.
    const double highlight = Num(green, "active_ball_image_alpha");
    game.Step();
    EXPECT_NEAR(Num(green, "active_ball_image_alpha"), highlight - 0.01, 1e-9);
}

TEST_F(FallingBall, ASideStepOverARestingBallRollsOnHalfASecondLater) {
    GameHarness& game = Game();
    // A resting ball in row 9 of column 11; an arrow in row 9 of column 10 sends the ball right.
    Handle resting = Make("obj_ball_red", CentreX(11), CentreY(9));
    game.Set(resting, "ball_activated", 0);
    game.Set(resting, "ball_end_turn_switch", 1);
    Arrow("obj_arrow", 10, 9, 1);
    Handle ball = Release(true, 10);
    ASSERT_GT(StepsUntilState(ball, "STEP_SIDE"), 0);
    ASSERT_GT(StepsUntilState(ball, "STOP", 20), 0);
    EXPECT_EQ(Num(ball, "x"), CentreX(11));
    game.Step(29);
    EXPECT_EQ(Text(ball, "ball_state"), "STOP");
    game.Step();
    EXPECT_EQ(Text(ball, "ball_state"), "STEP_SIDE");
    EXPECT_EQ(Num(ball, "target_x"), CentreX(12));
    ASSERT_GT(StepUntil([&] { return !Alive(ball); }), 0);
    EXPECT_EQ(Global("score_green"), 150);
}

TEST_F(FallingBall, TheSixthTeleportPassageInARowDestroysTheBallWithoutPoints) {
    GameHarness& game = Game();
    // Two teleports, each with a stone block below: every exit sends the ball through again.
    Handle first = Piece("obj_teleport", 14, 5);
    Handle second = Piece("obj_teleport", 22, 9);
    Piece("obj_block", 14, 6);
    Piece("obj_block", 22, 10);
    const int pops = game.SoundRequests(ksl::snd_ball_to_bonus_pop);
    Handle ball = Release(true, 14);
    ASSERT_GT(StepsUntilState(ball, "TELEPORT_BEGIN"), 0);
    game.Step();
    EXPECT_EQ(Num(ball, "y"), CentreY(5));  // stopped exactly on the teleport's centre
    EXPECT_EQ(Num(ball, "ball_teleport_counter"), 0);
    ASSERT_GT(StepsUntilState(ball, "TELEPORT"), 0);
    EXPECT_EQ(Num(ball, "x"), CentreX(22));
    EXPECT_EQ(Num(ball, "y"), CentreY(9));
    EXPECT_EQ(Num(ball, "ball_teleport_counter"), 1);
    game.Step();
    EXPECT_EQ(Num(second, "teleport_enabled"), 0);  // the exit closes under the ball
    EXPECT_EQ(Num(first, "teleport_enabled"), 1);   // the entry does not
    std::vector<double> exits;
    ASSERT_GT(StepUntil([&] {
                  if (!Alive(ball)) return true;
                  if (Text(ball, "ball_state") == "TELEPORT" &&
                      exits.size() + 1 < size_t(Num(ball, "ball_teleport_counter")))
                      exits.push_back(Num(ball, "x"));
                  return false;
              }),
              0);
    EXPECT_EQ(exits, (std::vector<double>{CentreX(14), CentreX(22), CentreX(14), CentreX(22), CentreX(14)}));
    EXPECT_EQ(Global("score_green"), 0);
    EXPECT_EQ(Global("wins_green"), 0);
    EXPECT_EQ(Global("end_turn"), 1);
    EXPECT_EQ(game.Global("game_status").Text(), "PLAY_DELAYED");
    EXPECT_EQ(game.SoundRequests(ksl::snd_ball_to_bonus_pop), pops + 1);
    // The last exit reopens 30 steps after the ball last closed it.
    Handle last = Num(first, "teleport_enabled") == 0 ? first : second;
    EXPECT_EQ(Num(last, "teleport_enabled"), 0);
    game.Step(30);
    EXPECT_EQ(Num(last, "teleport_enabled"), 1);
}

TEST_F(FallingBall, ABallLeavingAnExitWithNothingBelowFallsOn) {
    Piece("obj_teleport", 3, 4);
    Piece("obj_teleport", 25, 8);
    Handle ball = Release(false, 3);
    EXPECT_EQ(Game().InstanceCount("obj_teleport"), 2);
    ASSERT_GT(StepsUntilState(ball, "TELEPORT"), 0);
    ASSERT_GT(StepsUntilState(ball, "DOWN"), 0);
    EXPECT_EQ(Num(ball, "prev_row"), -1);
    EXPECT_EQ(Num(ball, "x"), CentreX(25));
    ASSERT_GT(StepUntil([&] { return !Alive(ball); }), 0);
    EXPECT_EQ(Global("score_red"), 150);
}

TEST_F(FallingBall, WithASingleTeleportTheBallComesOutWhereItWentIn) {
    GameHarness& game = Game();
    Handle only = Piece("obj_teleport", 9, 7);
    Handle ball = Release(true, 9);
    ASSERT_GT(StepsUntilState(ball, "TELEPORT"), 0);
    EXPECT_EQ(Num(ball, "x"), CentreX(9));
    EXPECT_EQ(Num(ball, "y"), CentreY(7));
    EXPECT_EQ(Num(ball, "ball_teleport_counter"), 1);
    game.Step();
    EXPECT_EQ(Num(only, "teleport_enabled"), 0);  // closed under it, so the ball falls out of it
    ASSERT_GT(StepUntil([&] { return !Alive(ball); }), 0);
    EXPECT_EQ(Global("score_green"), 150);
}

TEST_F(FallingBall, ABlackArrowSendsTheBallAsideAndExplodesAThirdOfASecondAfterwards) {
    GameHarness& game = Game();
    Handle black = Piece("obj_arrow_black", 15, 10);
    game.Set(black, "arrow_direction", 0);  // as the pattern deployment sets it, after its Create
    EXPECT_EQ(Num(black, "arrow_alpha"), 0);
    Handle ball = Release(false, 15);  // the black arrow's alarm 1 runs in this step
    EXPECT_EQ(Num(black, "arrow_alpha"), 1);
    EXPECT_EQ(Num(black, "arrow_angle"), 0);
    const int bangs = game.SoundRequests(ksl::snd_black_arrow);
    ASSERT_GT(StepsUntilState(ball, "STEP_SIDE"), 0);
    EXPECT_EQ(Num(black, "arrow_box_lighten"), 1);
    EXPECT_EQ(Num(ball, "target_x"), CentreX(14));
    game.Step(19);
    EXPECT_TRUE(Alive(black));
    EXPECT_NEAR(Num(black, "arrow_box_lighten_alpha"), 1, 1e-12);
    game.Step();
    EXPECT_FALSE(Alive(black));
    EXPECT_EQ(game.SoundRequests(ksl::snd_black_arrow), bangs + 1);
    EXPECT_EQ(game.InstanceCount("obj_shake"), 0);  // only a powered ball's hit shakes the screen
    Handle remains = game.Instance("obj_arrow_black_remains");
    ASSERT_NE(remains, nullptr);
    EXPECT_EQ(Num(remains, "x"), 224 + 56 * 15);
    Handle burst = game.Instance("obj_particle_explode");
    ASSERT_NE(burst, nullptr);
    EXPECT_EQ(Text(burst, "color_mode"), "arrow_black");
    EXPECT_EQ(Num(burst, "part_blend"), 0);
    EXPECT_EQ(Global("arrows_destroyed"), 1);
}

TEST_F(FallingBall, ACreatorOverARestingBallBecomesACrossedBlockedBall) {
    GameHarness& game = Game();
    Handle resting = Make("obj_ball_blue", CentreX(7), CentreY(1));
    game.Set(resting, "ball_activated", 0);
    game.Set(resting, "ball_end_turn_switch", 1);
    Handle blocked = Make("obj_ball_creator_red", CentreX(7), 140);
    Handle free = Make("obj_ball_creator_red", CentreX(8), 140);
    EXPECT_EQ(Global("turns_red"), 2);
    game.SetGlobal("creators_appear_x", 1904);  // the RED flare starts at the right edge
    game.Step();
    EXPECT_FALSE(Alive(blocked));
    EXPECT_TRUE(Alive(free));
    EXPECT_EQ(Global("turns_red"), 1);
    EXPECT_EQ(Global("turns_check_counter"), 2);
    Handle cross = game.Instance("obj_ball_blocked_red");
    ASSERT_NE(cross, nullptr);
    EXPECT_EQ(Num(cross, "x"), CentreX(7));
    EXPECT_EQ(Text(cross, "ball_color"), "RED");
    EXPECT_EQ(Num(cross, "var_spr_cross"), ksl::spr_cross);
    EXPECT_EQ(Num(cross, "image_alpha"), 0);
    EXPECT_EQ(Num(free, "image_alpha"), 0);
    // The flare sweeping left reveals what it has passed, and not what stands exactly at it.
    game.SetGlobal("creators_appear_x", CentreX(8));
    game.Step();
    EXPECT_EQ(Num(free, "image_alpha"), 0);
    EXPECT_EQ(Num(cross, "image_alpha"), 0);
    game.SetGlobal("creators_appear_x", CentreX(7) - 1);
    game.Step();
    EXPECT_EQ(Num(free, "image_alpha"), 1);
    EXPECT_EQ(Num(free, "creator_shown"), 1);
    EXPECT_EQ(Num(cross, "image_alpha"), 1);
    // A creator that goes clears its place in its side's list, and only that place.
    TypedValue& places = ksl::GlobalSlot(ksl::G::creator_exist_num_red);
    ksl::Set(places, 0);
    for (int32_t i = 0; i < 6; ++i) TypedValue_SetIndexed(places, TypedValue_FromReal(1), i);
    game.Set(free, "creator_num", 3);
    Command_DestroyInstance(free);
    const ksl::Value list = game.Global("creator_exist_num_red");
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(game.Call("array_get", {list, i}).Real(), i == 3 ? 0 : 1) << i;
}

TEST_F(FallingBall, FakesGoAsTheMovingSidesFlarePassesThem) {
    GameHarness& game = Game();
    Handle redFake = Make("obj_ball_creator_red_fake", CentreX(5), 140);
    Handle blockedFake = Make("obj_ball_blocked_red_fake", CentreX(9), 140);
    EXPECT_EQ(Text(redFake, "ball_color"), "RED");
    game.SetGlobal("creators_appear_x", CentreX(5));  // the GREEN flare, moving right
    game.Step();
    EXPECT_TRUE(Alive(redFake));
    game.SetGlobal("creators_appear_x", CentreX(6));
    game.Step();
    EXPECT_FALSE(Alive(redFake));
    EXPECT_TRUE(Alive(blockedFake));
    game.SetGlobal("creators_appear_x", 1904);
    game.Step();
    EXPECT_FALSE(Alive(blockedFake));
}

TEST_F(FallingBall, AnEndOfMoveFlashGrowsThenFadesAndGoes) {
    GameHarness& game = Game();
    Handle flash = Make("obj_endmove_flash_red", 500, 500);
    EXPECT_NEAR(Num(flash, "scale_step"), 0.05, 1e-12);
    EXPECT_EQ(Num(flash, "image_alpha"), 1);
    game.Step(6);
    EXPECT_EQ(Num(flash, "allow_fade"), 1);
    EXPECT_NEAR(Num(flash, "image_alpha"), 0.95, 1e-6);
    const int more = StepUntil([&] { return !Alive(flash); }, 40);
    EXPECT_GE(more, 19);
    EXPECT_LE(more, 20);
}

TEST_F(FallingBall, ATakenBonusTileBurstsAtItsNextStepAndGoesAtTheOneAfter) {
    GameHarness& game = Game();
    Handle tile = Piece("obj_bonus_4", 4, 4);
    game.Step(3);
    EXPECT_TRUE(Alive(tile));
    game.Set(tile, "bonus_active", 0);
    game.Step();
    EXPECT_TRUE(Alive(tile));
    EXPECT_EQ(Num(tile, "not_exploded"), 0);
    Handle burst = game.Instance("obj_particle_explode");
    ASSERT_NE(burst, nullptr);
    EXPECT_EQ(Text(burst, "color_mode"), "bonus_tile");
    EXPECT_EQ(Num(burst, "part_quantity"), 90);
    EXPECT_EQ(Num(burst, "x"), 224 + 56 * 4 + 28);
    game.Step();
    EXPECT_FALSE(Alive(tile));
}

TEST_F(FallingBall, ABallTakesABonusTileOnceAndAPowerBonusForItsSide) {
    GameHarness& game = Game();
    for (const double quantity : {325.0, 425.0}) {
        SetUp();
        game.SetGlobal("powerbonus_qty", quantity);
        game.SetGlobal("game_balls_mode", quantity == 325 ? "HALF" : "FULL");
        Piece("obj_bonus_3", 12, 5);
        Piece("obj_powerbonus", 12, 9);
        Handle ball = Release(true, 12);
        // The power pop-up lives a little more than a second: count the most seen at once.
        int32_t popups = 0;
        ASSERT_GT(StepUntil([&] {
                      popups = std::max(popups, game.InstanceCount("obj_instant_power"));
                      return !Alive(ball);
                  }),
                  0);
        EXPECT_EQ(Global("score_green"), 30 + 150) << quantity;
        EXPECT_EQ(Global("wins_green"), (quantity == 325 ? 93 : 121) + 150) << quantity;
        EXPECT_EQ(game.InstanceCount("obj_bonus_3"), 0);
        EXPECT_EQ(game.InstanceCount("obj_powerbonus"), 0);
        EXPECT_EQ(popups, 1);
    }
}

TEST_F(FallingBall, APowerBonusFadesInAndLeavesAPopUpWhenTaken) {
    GameHarness& game = Game();
    Handle fire = Piece("obj_powerbonus", 6, 6);
    EXPECT_EQ(Num(fire, "image_alpha"), 0);
    EXPECT_GE(Num(fire, "image_index"), 0);
    EXPECT_LT(Num(fire, "image_index"), 38);
    game.Step(20);
    EXPECT_NEAR(Num(fire, "image_alpha"), 1, 1e-6);
    Command_DestroyInstance(fire);
    Handle popUp = game.Instance("obj_instant_power");
    ASSERT_NE(popUp, nullptr);
    EXPECT_EQ(Num(popUp, "x"), 224 + 56 * 6 + 28);
    EXPECT_EQ(Num(popUp, "y"), 112 + 56 * 6);
}

TEST_F(FallingBall, ATopMetalBlockFadesInAndOutByTenthsAStep) {
    GameHarness& game = Game();
    Handle block = Piece("obj_top_metal_block", 3, 0);
    game.Step(10);
    EXPECT_EQ(Text(block, "block_status"), "NEW");
    game.Step();
    EXPECT_EQ(Text(block, "block_status"), "NORMAL");
    game.Set(block, "block_status", "DESTROY");
    game.Step(10);
    EXPECT_TRUE(Alive(block));
    // The runner keeps image_alpha in single precision: ten tenths off 1.0000001 leave 1.6e-8, above
    // the epsilon, so the block goes one step after the exact count.
    game.Step(2);
    EXPECT_FALSE(Alive(block));
}

TEST_F(FallingBall, ATeleportHasThreeDifferentCloudsAndEightEmitters) {
    GameHarness& game = Game();
    for (int n = 0; n < 20; ++n) {
        Handle teleport = Piece("obj_teleport", n % 10, 2 + n / 10);
        const double a = Num(teleport, "teleport_cl_spr1"), b = Num(teleport, "teleport_cl_spr2"),
                     c = Num(teleport, "teleport_cl_spr3");
        EXPECT_TRUE(a != b && b != c && a != c) << n;
        for (double cloud : {a, b, c}) {
            EXPECT_GE(cloud, ksl::spr_teleport_clouds1);
            EXPECT_LE(cloud, ksl::spr_teleport_clouds6);
        }
    }
    game.Step();
    EXPECT_EQ(game.InstanceCount("obj_teleport_rot_part_emitter"), 160);
}

}  // namespace
