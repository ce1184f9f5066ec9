// A match through the harness at a fixed 60 steps a second: its set-up, the state machine's trace
// of titles, waits and turns, the end of a round and the next deal, the end of the match with its
// statistics and screenshot.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "GameHarness.h"
#include "MatchPlay.h"
#include "game/ksl/Ksl_Assets.h"
#include "gfx/Image_Decode.h"
#include "world/Instance_Class.h"
#include "world/Object_Main.h"
#include "world/Run_Commands.h"

namespace {

using game_test::GameHarness;
using game_test::ReadFile;
using game_test::MatchMode;
using game_test::MatchPlay;
using game_test::RunLengths;
using Runs = std::vector<std::pair<std::string, int32_t>>;

std::string Text(const Runs& runs, size_t from, size_t count) {
    std::string text;
    for (size_t i = from; i < runs.size() && i < from + count; ++i)
        text += runs[i].first + " x" + std::to_string(runs[i].second) + "\n";
    return text;
}

bool EndsMatch(const GameHarness& game) { return game.Room() != ksl::room_game; }

// The runs from the first one of `state` on.
Runs From(const Runs& runs, const std::string& state, size_t start = 0) {
    for (size_t i = start; i < runs.size(); ++i)
        if (runs[i].first == state) return Runs(runs.begin() + static_cast<std::ptrdiff_t>(i), runs.end());
    return {};
}

// Scan order of the end-of-round scans that start at the bottom right: later cells come first.
bool BeforeInBottomUpScan(const MatchPlay::Cell& a, const MatchPlay::Cell& b) {
    return std::tie(a.row, a.column) > std::tie(b.row, b.column);
}

// The start of every match: a 1 s wait, the three 2 s titles of the first-move decision, and play.
void ExpectTheStart(const Runs& runs, double firstTurn) {
    ASSERT_GE(runs.size(), 6u);
    const Runs start(runs.begin(), runs.begin() + 6);
    const Runs expected = {{"PRE_DECIDE_FIRST_MOVE", 1},
                           {"BLANK", 60},
                           {"TITLE_DECIDE_FIRST_MOVE", 120},
                           {"TITLE_DECIDE_FIRST_MOVE_ANIMATION", 120},
                           {firstTurn == 0 ? "TITLE_RED_MOVES_FIRST" : "TITLE_BLUE_MOVES_FIRST", 120},
                           {"PLAY", start[5].second}};
    EXPECT_EQ(start, expected) << Text(runs, 0, 8);
}

// The end of a round from the last move on: the turn check's 1 s wait, the titles, one stone block
// per 0.1 s after a 0.5 s start, the falling balls, and 1 s before the round's result.
void ExpectTheRoundEnd(const Runs& runs, size_t blocks, const std::string& result) {
    const Runs end = From(runs, "TITLE_NO_MORE_MOVES");
    ASSERT_GE(end.size(), 5u) << Text(runs, runs.size() - 12, 12);
    EXPECT_EQ(end[0], (std::pair<std::string, int32_t>{"TITLE_NO_MORE_MOVES", 180}));
    EXPECT_EQ(end[1], (std::pair<std::string, int32_t>{"TITLE_REMOVE_BLOCKS", 120}));
    EXPECT_EQ(end[2], (std::pair<std::string, int32_t>{"REMOVE_BLOCKS_PROCESSING", int32_t(30 + 6 * blocks)}));
    EXPECT_EQ(end[3].first, "BALLS_FALLING_PROCESSING");
    // The wait after the falling scan is raised in the alarm stage, which counts it down once in
    // the same step.
    size_t at = 4;
    while (at < end.size() && end[at].first != result) ++at;
    ASSERT_LT(at, end.size()) << Text(end, 0, 20);
    EXPECT_EQ(end[at - 1], (std::pair<std::string, int32_t>{"BLANK", 59})) << Text(end, 0, at + 1);
}

// Every turn belongs to the other side than the one before, from the first mover on.
void ExpectTurnsAlternate(const std::vector<std::string>& turns, const std::string& first) {
    std::string side = first;
    for (size_t k = 0; k < turns.size(); ++k) {
        EXPECT_EQ(turns[k].substr(0, side.size()), side) << "turn " << k;
        side = side == "RED" ? "GREEN" : "RED";
    }
}

// ---- a whole match between two people ----

TEST(Match, TwoPeoplePlayAShortMatchFromItsSetUpToTheGameOverRoom) {
    GameHarness game;
    ASSERT_TRUE(game.Start());
    MatchPlay play(game, MatchMode{"SHORT", "HALF", false, false});
    const double firstTurn = game.Global("first_turn").Real();
    EXPECT_EQ(game.Global("current_turn").Text(), firstTurn == 0 ? "RED" : "GREEN");

    // The first-move animation: every tick turns all three icons, six ticks 10 steps apart, the
    // last showing the first mover's colour three times.
    std::vector<std::vector<double>> icons;
    auto sample = [&] {
        return std::vector<double>{game.Global("move_first_icon1").Real(), game.Global("move_first_icon2").Real(),
                                   game.Global("move_first_icon3").Real()};
    };
    std::vector<int32_t> changedAt;
    icons.push_back(sample());
    for (int32_t step = 0; step < 60 + 120 + 120; ++step) {
        play.Step();
        if (sample() != icons.back()) changedAt.push_back(step);
        icons.push_back(sample());
    }
    EXPECT_EQ(changedAt.size(), 6u);
    for (size_t k = 1; k < changedAt.size(); ++k) EXPECT_EQ(changedAt[k] - changedAt[k - 1], 10);
    const double winner = firstTurn == 0 ? ksl::spr_ball_red_large : ksl::spr_ball_green_large;
    EXPECT_EQ(icons.back(), std::vector<double>(3, winner));
    for (size_t k = 0; k + 1 < changedAt.size(); ++k) {
        const auto& before = icons[size_t(changedAt[k])];
        const auto& after = icons[size_t(changedAt[k]) + 1];
        for (int i = 0; i < 3; ++i) EXPECT_NE(before[size_t(i)], after[size_t(i)]) << "tick " << k;
        EXPECT_FALSE(after[0] == after[1] && after[1] == after[2]) << "tick " << k;
    }

    ASSERT_TRUE(play.StepUntil([&] { return EndsMatch(game); }, 20000));
    const Runs runs = play.Runs();
    ExpectTheStart(runs, firstTurn);
    // At most fifteen balls a side, the sides taking turns from the first mover on (a side whose
    // creators are all blocked passes, under a 2 s title); 2 s after each move.
    ExpectTurnsAlternate(play.movers, firstTurn == 0 ? "RED" : "GREEN");
    const auto moves = std::count_if(play.movers.begin(), play.movers.end(),
                                     [](const std::string& m) { return m.find("cannot") == std::string::npos; });
    EXPECT_GE(moves, 10);
    EXPECT_LE(moves, 30);
    EXPECT_EQ(RunLengths(runs, "PLAY_DELAYED_WAITING"), std::vector<int32_t>(size_t(moves), 120));
    for (const char* title : {"TITLE_BLUE_CANNOT", "TITLE_RED_CANNOT"})
        for (int32_t length : RunLengths(runs, title)) EXPECT_EQ(length, 120) << title;
    EXPECT_EQ(RunLengths(runs, "CPU_PLAY"), std::vector<int32_t>{});
    // Then neither side can move: 1 s, and the end of the round.
    const Runs last = From(runs, "TITLE_NO_MORE_MOVES");
    ASSERT_FALSE(last.empty());
    EXPECT_EQ(runs[runs.size() - last.size() - 1], (std::pair<std::string, int32_t>{"BLANK", 60}));
    ExpectTheRoundEnd(runs, 20, "GAME_OVER_WAITING");
    // The end: 1 s, the screenshot step, and the game-over room 60 steps later.
    const Runs over = From(runs, "GAME_OVER_SCREENSHOT");
    const Runs expectedOver = {{"GAME_OVER_SCREENSHOT", 1}, {"GAME_OVER_WAITING", 61}};
    EXPECT_EQ(over, expectedOver) << Text(runs, runs.size() - 6, 6);
    EXPECT_EQ(*(runs.end() - 3), (std::pair<std::string, int32_t>{"GAME_OVER_WAITING", 60}));
    EXPECT_EQ(game.Room(), ksl::room_gameover);
    // The stone blocks went one per 0.1 s from the bottom right.
    ASSERT_EQ(play.blocksArmed.size(), 20u);
    for (size_t k = 1; k < play.blocksArmed.size(); ++k) {
        EXPECT_EQ(play.blocksArmed[k].step - play.blocksArmed[k - 1].step, 6);
        EXPECT_TRUE(BeforeInBottomUpScan(play.blocksArmed[k - 1], play.blocksArmed[k])) << k;
    }
    // A match between two people is not recorded.
    EXPECT_FALSE(std::filesystem::exists(game.SaveFolder() + "/stats.ini"));
}

// ---- a long tournament ----

struct Ball {
    int32_t column, row;
    bool green;
};

std::vector<Ball> BallsOnBoard(const GameHarness& game) {
    std::vector<Ball> balls;
    for (const char* object : {"obj_ball_blue", "obj_ball_red"})
        for (int32_t n = 0; CInstance* ball = game.Instance(object, n); ++n)
            balls.push_back({int32_t((ball->x - 252) / 56), int32_t((ball->y - 140) / 56), object[9] == 'b'});
    return balls;
}

bool TileAt(const GameHarness& game, const char* object, double x, double y) {
    for (int32_t n = 0; CInstance* tile = game.Instance(object, n); ++n)
        if (tile->x == x && tile->y == y) return true;
    return false;
}

// The steps of each round's end, split where one round's actions stop and the next one's begin.
std::vector<std::vector<MatchPlay::Cell>> ByRound(const std::vector<MatchPlay::Cell>& cells) {
    std::vector<std::vector<MatchPlay::Cell>> rounds;
    for (size_t k = 0; k < cells.size(); ++k) {
        if (k == 0 || cells[k].step - cells[k - 1].step > 1000) rounds.emplace_back();
        rounds.back().push_back(cells[k]);
    }
    return rounds;
}

TEST(Match, ALongTournamentPlaysThreeRoundsTurningTheBallsLeftIntoBonusTilesBeforeEachNewDeal) {
    GameHarness game;
    ASSERT_TRUE(game.Start());
    MatchPlay play(game, MatchMode{"LONG", "HALF", false, false}, 7);
    const double firstTurn = game.Global("first_turn").Real();
    const double firstOrder = game.Global("half_balls_order").Real();
    std::vector<Ball> before;
    std::vector<std::string> roundTitles;
    int32_t conversions = 0;
    std::string previous;
    for (int32_t step = 0; step < 60000 && !EndsMatch(game); ++step) {
        const std::string state = play.Step();
        if (state == previous) continue;
        if (state == "BALLS_TO_BONUSES_PROCESSING") before = BallsOnBoard(game);
        if (previous == "BALLS_TO_BONUSES_PROCESSING") {
            // Every ball of rows 1 to 15 is now the bonus tile of its row, in its own cell.
            const char* const tiles[] = {"obj_bonus_1", "obj_bonus_2", "obj_bonus_3", "obj_bonus_4", "obj_bonus_5"};
            for (const Ball& ball : before) {
                const int32_t band = ball.row <= 4 ? 0 : ball.row <= 7 ? 1 : ball.row <= 10 ? 2 : ball.row <= 13 ? 3 : 4;
                EXPECT_TRUE(TileAt(game, tiles[band], 224.0 + 56 * ball.column, 112.0 + 56 * ball.row))
                    << "column " << ball.column << ", row " << ball.row;
            }
            EXPECT_TRUE(BallsOnBoard(game).empty());
            EXPECT_LE(play.Runs().back().second, 1);
            ++conversions;
        }
        if (state.rfind("TITLE_ROUND_", 0) == 0) {
            roundTitles.push_back(state);
            // The next board: new creators on the other half of the top row, the other side first.
            EXPECT_EQ(game.InstanceCount("obj_ball_creator_blue") + game.InstanceCount("obj_ball_creator_red"), 15);
            EXPECT_EQ(game.Global("half_balls_order").Real(), roundTitles.size() == 1 ? 1 - firstOrder : firstOrder);
            EXPECT_EQ(game.Global("first_turn_check").Real(), 1);
            // Pink arrows on the new board (round 2: num_pink_arrows of them; round 3: as many as were
            // blown up, none in this play).
            int32_t pink = 0;
            for (int32_t n = 0; CInstance* arrow = game.Instance("obj_arrow", n); ++n)
                pink += game.Get(arrow, "arrow_variable").Real() == 1;
            if (roundTitles.size() == 1) {
                EXPECT_GT(pink, 0);
            }
        }
        previous = state;
    }
    ASSERT_TRUE(EndsMatch(game));
    const Runs runs = play.Runs();
    ExpectTheStart(runs, firstTurn);
    EXPECT_EQ(game.Global("game_level").Real(), 4);
    EXPECT_EQ(conversions, 2);
    EXPECT_EQ(RunLengths(runs, "TITLE_NO_MORE_MOVES"), std::vector<int32_t>(3, 180));
    EXPECT_EQ(RunLengths(runs, "TITLE_LEVEL1_OVER"), std::vector<int32_t>{120});
    EXPECT_EQ(RunLengths(runs, "TITLE_LEVEL2_OVER"), std::vector<int32_t>{120});
    EXPECT_EQ(RunLengths(runs, "NEXT_ROUND_BEGIN_DELAYED_WAITING"), std::vector<int32_t>(2, 60));
    // The first move passes to the other side each round.
    const std::string second = firstTurn == 0 ? "GREEN" : "RED", third = firstTurn == 0 ? "RED" : "GREEN";
    EXPECT_EQ(roundTitles, (std::vector<std::string>{"TITLE_ROUND_TWO_" + second, "TITLE_ROUND_THREE_" + third}));
    for (const std::string& title : roundTitles) EXPECT_EQ(RunLengths(runs, title), std::vector<int32_t>{120});
    // Each round's stone blocks went one per 0.1 s from the bottom right ...
    const auto blockRounds = ByRound(play.blocksArmed);
    EXPECT_EQ(blockRounds.size(), 3u);
    for (const auto& round : blockRounds)
        for (size_t k = 1; k < round.size(); ++k) {
            EXPECT_EQ(round[k].step - round[k - 1].step, 6);
            EXPECT_TRUE(BeforeInBottomUpScan(round[k - 1], round[k]));
        }
    // ... and the balls that could fall again went one at a time, from the bottom up.
    EXPECT_EQ(play.ballsActiveAtOnce, 1);
    EXPECT_FALSE(play.ballsReleased.empty());
    for (const auto& round : ByRound(play.ballsReleased))
        for (size_t k = 1; k < round.size(); ++k) EXPECT_TRUE(BeforeInBottomUpScan(round[k - 1], round[k]));
}

// The steps of a fall from rest at the frame factor 1 until the ball stands on the cell above a ball
// below, with the speeds 0.25, 0.625, 1.0625, ... capped at 18 a step.
int32_t FallSteps(int32_t rows) {
    double y = 0, speed = 0, increase = 0;
    int32_t steps = 0;
    const double distance = 56.0 * rows;
    while (y < distance) {
        if (speed < 18) {
            increase += 0.5;
            speed = (increase + speed) * 0.5;
        }
        y += speed;
        ++steps;
    }
    return steps;
}
const int32_t kFallSixRows = FallSteps(6), kFallThirteenRows = FallSteps(13);

// The end-of-round scans on a board laid out by hand: no stone blocks, six balls.
TEST(Match, TheEndOfRoundScansLetGoOnlyBallsThatCanFallAndTurnTheRowsOneToFifteenIntoTiles) {
    GameHarness game;
    ASSERT_TRUE(game.Start());
    MatchPlay play(game, MatchMode{"LONG", "HALF", false, false});
    for (const char* object : {"obj_arrow", "obj_arrow_black", "obj_block", "obj_bonus", "obj_teleport",
                               "obj_powerbonus", "obj_top_metal_block", "obj_bonus_1", "obj_bonus_2", "obj_bonus_3",
                               "obj_bonus_4", "obj_bonus_5"})
        while (CInstance* piece = game.Instance(object)) Command_DestroyInstance(piece);
    auto corner = [](int32_t column, int32_t row) { return std::pair<double, double>{224.0 + 56 * column, 112.0 + 56 * row}; };
    auto ball = [&](int32_t column, int32_t row) {
        CInstance* b = Command_CreateInstance(Object_Find("obj_ball_red"), float(252 + 56 * column), float(140 + 56 * row));
        game.Set(b, "ball_activated", 0);
    };
    auto arrow = [&](int32_t column, int32_t row) {
        Command_CreateInstance(Object_Find("obj_arrow"), float(corner(column, row).first), float(corner(column, row).second));
    };
    ball(7, 16);   // the bottom row is never scanned
    ball(7, 2);    // let go second: falls onto the ball of row 16
    ball(5, 14);   // over an arrow: stays
    arrow(5, 15);
    ball(20, 10);  // over an arrow: stays
    arrow(20, 11);
    ball(20, 3);   // let go first: falls onto the ball of row 10
    game.SetGlobal("game_status", "REMOVE_BLOCKS_BEGIN");
    ASSERT_TRUE(play.StepUntil([&] { return game.Global("game_status").Text().rfind("TITLE_ROUND_TWO", 0) == 0; }, 2000));
    const Runs runs = From(play.Runs(), "REMOVE_BLOCKS_PROCESSING");
    // Each wait lasts the ball's fall onto the ball below, and a step for its end of move to hand
    // the scan back.
    const Runs expected = {{"REMOVE_BLOCKS_PROCESSING", 30},
                           {"BALLS_FALLING_PROCESSING", 30},
                           {"BALLS_FALLING_PROCESSING_WAITING", kFallSixRows},
                           {"BALLS_FALLING_PROCESSING_REPEAT", 1},
                           {"BALLS_FALLING_PROCESSING", 30},
                           {"BALLS_FALLING_PROCESSING_WAITING", kFallThirteenRows},
                           {"BALLS_FALLING_PROCESSING_REPEAT", 1},
                           {"BALLS_FALLING_PROCESSING", 30},
                           {"BLANK", 59},
                           {"TITLE_LEVEL1_OVER", 120},
                           {"BALLS_TO_BONUSES_PROCESSING", 30 + 6 * 4},
                           {"NEXT_ROUND_BEGIN_DELAYED_WAITING", 60},
                           {runs.back().first, runs.back().second}};
    EXPECT_EQ(runs, expected) << Text(runs, 0, 20);
    ASSERT_EQ(play.ballsReleased.size(), 2u);
    EXPECT_EQ(std::make_pair(play.ballsReleased[0].column, play.ballsReleased[0].row), std::make_pair(20, 3));
    EXPECT_EQ(std::make_pair(play.ballsReleased[1].column, play.ballsReleased[1].row), std::make_pair(7, 2));
    EXPECT_EQ(play.ballsActiveAtOnce, 1);
    // Rows 9, 10, 14 and 15 became tiles of 30, 30, 50 and 50 points in the balls' own cells; the
    // ball of row 16 is still a ball.
    EXPECT_TRUE(TileAt(game, "obj_bonus_3", corner(20, 9).first, corner(20, 9).second));
    EXPECT_TRUE(TileAt(game, "obj_bonus_3", corner(20, 10).first, corner(20, 10).second));
    EXPECT_TRUE(TileAt(game, "obj_bonus_5", corner(5, 14).first, corner(5, 14).second));
    EXPECT_TRUE(TileAt(game, "obj_bonus_5", corner(7, 15).first, corner(7, 15).second));
    const std::vector<Ball> left = BallsOnBoard(game);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(std::make_pair(left[0].column, left[0].row), std::make_pair(7, 16));
    EXPECT_EQ(game.Global("game_level").Real(), 2);
}

// ---- against the computer ----

TEST(Match, AgainstTheComputerItsTurnsThinkChooseAndWalkAndTheEndIsRecordedAndPhotographed) {
    GameHarness game;
    ASSERT_TRUE(game.Start());
    MatchPlay play(game, MatchMode{"SHORT", "FULL", false, true, 25});
    EXPECT_EQ(game.Global("powerbonus_qty").Real(), 425);
    CInstance* controller = play.Controller();
    ASSERT_NE(controller, nullptr);
    // Up to the step before "GAME_OVER_BEGIN" (the 1 s wait's last step).
    ASSERT_TRUE(play.StepUntil([&] { return game.Global("game_status").Text() == "GAME_OVER_WAITING" &&
                                            controller->GetAlarm(1) == 1; },
                               40000));
    const std::string stats = game.SaveFolder() + "/stats.ini";
    EXPECT_FALSE(std::filesystem::exists(stats));
    // The board's picture so far: see-through but for one opaque square, so that only the
    // controller's alpha fill can make the photo opaque.
    const double surface = game.Get(controller, "application_surface").Real();
    game.Call("surface_set_target", {surface});
    game.Call("draw_clear_alpha", {0, 0});
    game.Call("draw_set_colour", {255});  // red
    game.Call("draw_set_alpha", {1});
    game.Call("draw_rectangle", {100, 100, 199, 199, 0});
    game.Call("surface_reset_target");
    EXPECT_EQ(play.Step(), "GAME_OVER_SCREENSHOT");
    // Recorded once, before the photo: a result of the match in the section of its kind.
    const double green = game.Global("score_green").Real(), red = game.Global("score_red").Real();
    const std::string result = green > red ? "won" : green < red ? "lost" : "draw";
    std::string written = ReadFile(stats);
    EXPECT_NE(written.find("[SHORT_FULL]"), std::string::npos) << written;
    EXPECT_NE(written.find("cpu_hard_" + result + "=\"1.000000\""), std::string::npos) << written;
    EXPECT_EQ(game.Global("hiscore_achieved").Real(), result == "won" && green > 0 ? 1 : 0);
    EXPECT_EQ(game.Global("music_gameover_off").Real(), 1);
    EXPECT_EQ(play.Step(), "GAME_OVER_WAITING");
    EXPECT_EQ(game.InstanceCount("obj_screen_fade"), 1);

    // The photo: the whole application surface, opaque everywhere, the square kept.
    const double sprite = game.Global("gameover_screenshot").Real();
    ASSERT_EQ(game.Call("sprite_exists", {sprite}).Real(), 1);
    const double width = game.Call("surface_get_width", {surface}).Real();
    const double height = game.Call("surface_get_height", {surface}).Real();
    EXPECT_EQ(game.Call("sprite_get_width", {sprite}).Real(), width);
    EXPECT_EQ(game.Call("sprite_get_height", {sprite}).Real(), height);
    EXPECT_EQ(game.Call("sprite_get_xoffset", {sprite}).Real(), width / 2);
    game.Call("sprite_save", {sprite, 0, "photo.png"});
    const std::string png = ReadFile(game.SaveFolder() + "/photo.png");
    int32_t w = 0, h = 0;
    const uint8_t* pixels =
        Image_DecodePNG(reinterpret_cast<const uint8_t*>(png.data()), uint32_t(png.size()), &w, &h, false);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(w, int32_t(width));
    int64_t seeThrough = 0;
    for (int64_t i = 0; i < int64_t(w) * h; ++i) seeThrough += pixels[i * 4 + 3] != 255;
    EXPECT_EQ(seeThrough, 0);
    const uint8_t* square = pixels + (size_t(150) * size_t(w) + 150) * 4;  // bytes blue, green, red, alpha
    EXPECT_EQ(std::vector<int>(square, square + 4), (std::vector<int>{0, 0, 255, 255}));
    Image_ReleasePNGDecoder();

    // 60 steps later the game-over room; the statistics were written once.
    int32_t steps = 0;
    while (!EndsMatch(game) && steps < 100) {
        play.Step();
        ++steps;
    }
    EXPECT_EQ(steps, 60);
    EXPECT_EQ(game.Room(), ksl::room_gameover);
    EXPECT_EQ(ReadFile(stats), written);

    const Runs runs = play.Runs();
    ExpectTheStart(runs, game.Global("first_turn").Real());
    // Each of RED's turns: thinking (two steps more than it has creators), 0.5 s, the choice, 0.5 s,
    // the figure's walk and push, whose third frame hands the release to the controller's next step.
    const Runs cpu = From(runs, "CPU_PLAY");
    ASSERT_GE(cpu.size(), 7u);
    ASSERT_FALSE(play.cpuCreators.empty());
    const Runs expectedCpu = {{"CPU_PLAY", play.cpuCreators[0] + 2},
                              {"PRE_CHOOSING_BALL", 1},
                              {"CHOOSING_BALL_WAITING", 30},
                              {"PRE_SELECTING_BALL", 1},
                              {"SELECTING_BALL_WAITING", cpu[4].second},
                              {"SELECTING_BALL_END", 1},
                              {"PLAY", cpu[6].second}};
    EXPECT_EQ(Runs(cpu.begin(), cpu.begin() + 7), expectedCpu) << Text(cpu, 0, 7);
    // The walk starts after the 0.5 s that "SELECTING_BALL" waits.
    for (int32_t length : RunLengths(runs, "SELECTING_BALL_WAITING")) EXPECT_GT(length, 31);
    ExpectTurnsAlternate(play.movers, game.Global("first_turn").Real() == 0 ? "RED" : "GREEN");
    const auto redMoves = std::count(play.movers.begin(), play.movers.end(), "RED");
    std::vector<int32_t> thinking;
    for (int32_t creators : play.cpuCreators) thinking.push_back(creators + 2);
    EXPECT_EQ(RunLengths(runs, "CPU_PLAY"), thinking);
    EXPECT_EQ(play.cpuCreators.size(), size_t(redMoves));
    EXPECT_EQ(RunLengths(runs, "PLAY_DELAYED_WAITING"),
              std::vector<int32_t>(size_t(redMoves + std::count(play.movers.begin(), play.movers.end(), "GREEN")), 120));
    ExpectTheRoundEnd(runs, 20, "GAME_OVER_WAITING");
}

}  // namespace
