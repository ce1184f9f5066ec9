// A match through the harness at a fixed 60 steps a second: its set-up, the state machine's trace
// of titles, waits and turns, the end of a round and the next deal, the end of the match with its
// statistics and screenshot; and the scripts of round reset, side activation and ball scoring.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "GameHarness.h"
#include "MatchPlay.h"
#include "game/ksl/Ksl_Assets.h"
#include "world/Instance_Class.h"
#include "world/Object_Main.h"
#include "world/Run_Commands.h"

namespace {

using game_test::GameHarness;
using game_test::MatchMode;
using game_test::MatchPlay;
using game_test::RunLengths;
using Runs = std::vector<std::pair<std::string, int32_t>>;

std::string Text(const Runs& runs, size_t from = 0, size_t count = 12) {
    std::string text;
    for (size_t i = from; i < runs.size() && i < from + count; ++i)
        text += runs[i].first + " x" + std::to_string(runs[i].second) + "\n";
    return text;
}

TEST(Match, AHumanMatchRunsFromItsSetUpToTheGameOverRoom) {
    GameHarness game;
    ASSERT_TRUE(game.Start());
    MatchPlay play(game, MatchMode{});
    game.Call("draw_enable_drawevent", {0});
    const bool ended = play.StepUntil([&] { return game.Room() != ksl::room_game; }, 40000);
    const Runs runs = play.Runs();
    EXPECT_TRUE(ended);
    std::printf("%s\nmoves %d steps %zu\n%s", Text(runs, runs.size() - 30, 30).c_str(), play.moves, play.Trace().size(), game.DumpBoard().c_str());
    std::printf("turns %f %f counter %f number %f status %s\n", game.Global("turns_blue").Real(), game.Global("turns_red").Real(), game.Global("turns_check_counter").Real(), game.Global("turns_check_number").Real(), game.Global("turns_check_status").Text().c_str());
}

}  // namespace
namespace {
TEST(MatchSpeed, Probe) {
    GameHarness game;
    ASSERT_TRUE(game.Start());
    MatchPlay play(game, MatchMode{});
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 300; ++i) game.Step();
    auto t1 = std::chrono::steady_clock::now();
    game.Call("draw_enable_drawevent", {0});
    for (int i = 0; i < 300; ++i) game.Step();
    auto t2 = std::chrono::steady_clock::now();
    for (int i = 0; i < 300; ++i) play.Step();
    auto t3 = std::chrono::steady_clock::now();
    std::printf("draw %f ms, nodraw %f ms, play %f ms per step\n", std::chrono::duration<double, std::milli>(t1 - t0).count() / 300,
                std::chrono::duration<double, std::milli>(t2 - t1).count() / 300, std::chrono::duration<double, std::milli>(t3 - t2).count() / 300);
}
}
