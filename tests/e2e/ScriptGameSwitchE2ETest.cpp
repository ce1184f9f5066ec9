// A runner switching between games, played by `runner` itself: a game in
// script-object mode switches to a second container, which ends and hands
// the run back, again and again. Each run of the first game builds the script
// model's library anew (the global object, the prototypes, the constructors,
// a function object for every built-in); the memory the runner holds when
// each run starts stays flat over the switches.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "E2EBytecode.h"
#include "E2ESupport.h"

namespace {

constexpr uint32_t kSwitchScriptObjects = 0x8000;  // game header info flag

// The first game (script objects): reads its count of runs from "count.txt"
// (0 without one), says "A <count>", and while the count is below `runs`
// writes it one up and switches to "second.win". It ends at its first step.
// Locals: count 0, file 1.
gamedata::GameData CountingGame(int runs) {
    e2e::BytecodeGame g;
    g.game = e2e::NamedGame("e2ecountswitch", "Counting switches");
    g.game.header.infoFlags = kSwitchScriptObjects;
    const std::string file = g.PushText("count.txt");
    const std::string create =
        e2e::Num(0) + "pop.v.v 0\n" + e2e::Call("file_exists", {file}) + "conv.v.b\nbf fresh\n" +
        e2e::Call("file_text_open_read", {file}) + "pop.v.v 1\n" +
        e2e::Call("file_text_read_real", {"push.v 1\n"}) + "pop.v.v 0\n" +
        e2e::Call("file_text_close", {"push.v 1\n"}) + "popz.v\nfresh:\n" + g.Show("A ", "push.v 0\n") +
        "push.v 0\n" + e2e::Num(runs) + "set.v.v lt\nbf done\n" + e2e::Call("file_text_open_write", {file}) +
        "pop.v.v 1\n" + e2e::Call("file_text_write_real", {"push.v 1\n", "push.v 0\n" + e2e::Num(1) + "add.v.v\n"}) +
        "popz.v\n" + e2e::Call("file_text_close", {"push.v 1\n"}) + "popz.v\n" +
        e2e::Call("qbg_player_run", {g.PushText("second.win"), g.PushText("child"), e2e::Num(0), e2e::Num(0)}) +
        "popz.v\ndone:\n";
    g.OneObject("counting", create);
    g.game.objects[0]->events[3].push_back({0, g.Code("gml_Object_obj_counting_Step_0", "call game_end 0\npopz.v\n")});
    return g.Finish();
}

// The second game (script objects when `scriptObjects`): ends at its first step.
gamedata::GameData EndingGame(bool scriptObjects) {
    e2e::BytecodeGame g;
    g.game = e2e::NamedGame("e2eending", "Ending at once");
    if (scriptObjects) g.game.header.infoFlags = kSwitchScriptObjects;
    g.OneObject("ending", "");
    g.game.objects[0]->events[3].push_back({0, g.Code("gml_Object_obj_ending_Step_0", "call game_end 0\npopz.v\n")});
    return g.Finish();
}

// What the runner said at each start of a game ("Total memory used = N"), or
// at each end of one in script-object mode ("Script objects left at the
// game's end = N").
std::vector<long long> Said(const std::string& log, const std::string& mark) {
    std::vector<long long> numbers;
    for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1))
        numbers.push_back(std::atoll(log.c_str() + at + mark.size()));
    return numbers;
}

TEST(ScriptGameSwitchE2E, TheLibraryOfEachGameGoesWithItsGame) {
    constexpr int kRuns = 6;
    for (const bool secondAsksForObjects : {false, true}) {
        e2e::TempFolder folder;
        std::filesystem::copy_file(std::string(SWAPEM_BIN_DIR) + "/runner", folder.File("runner"));
        const std::string first = folder.File("first.win");
        ASSERT_TRUE(e2e::Write(first, gamedata::WriteContainer(CountingGame(kRuns))));
        ASSERT_TRUE(e2e::Write(folder.File("second.win"), gamedata::WriteContainer(EndingGame(secondAsksForObjects))));
        const std::string debug = folder.File("debug.txt");
        const e2e::Run run = e2e::Execute(folder.File("runner"),
                                          "-headless -noaudio -debugoutput \"" + debug + "\" -game \"" + first + "\"",
                                          folder.File("log.txt"), "XDG_DATA_HOME=\"" + folder.File("data") + "\"");
        const std::string said = e2e::ReadFile(debug);
        const std::string all = run.out + "\n--- log\n" + run.log + "\n--- debug\n" + said;
        ASSERT_EQ(run.status, 0) << all.substr(0, 4000);
        const std::vector<std::string> messages = e2e::Lines(said);
        ASSERT_FALSE(messages.empty()) << all.substr(0, 4000);
        EXPECT_EQ(messages.back(), "A " + std::to_string(kRuns)) << all.substr(0, 4000);
        const std::string log = run.log + run.out;
        // Two games a switch (the first and the second), and the first game's last run.
        const std::vector<long long> totals = Said(log, "Total memory used = ");
        ASSERT_EQ(totals.size(), size_t(2 * kRuns + 1)) << all.substr(0, 4000);
        // Every game with script objects leaves none behind at its end: nothing of a game's library
        // is held through the next game, nor found by the next game's first collection.
        const std::vector<long long> left = Said(log, "Script objects left at the game's end = ");
        EXPECT_EQ(left, std::vector<long long>(secondAsksForObjects ? 2 * kRuns + 1 : kRuns + 1, 0)) << all.substr(0, 4000);
        // From the fourth switch on (the pools and tables have grown to what one run needs) the
        // first game starts with what it started with then.
        EXPECT_LE(totals[2 * kRuns], totals[8] + 64 * 1024) << ::testing::PrintToString(totals);
    }
}

}  // namespace
