// What game code hands the runner at a with-statement and leaves at its end, played by `runner`:
// in script-object mode a with-statement over the object value instance_find answers when it finds
// no instance runs nothing and the game goes on, as over noone; and array records that hold
// themselves, directly or through another, are freed when the game ends (the end's count of
// live array records reads the run).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "E2EBytecode.h"
#include "E2ESupport.h"

namespace game_end_values {

constexpr uint32_t kObjectModeFlag = 0x8000;  // game header info flag: script-object mode

using e2e::Call;
using e2e::Num;

void ExpectClean(const e2e::PlayedGame& p) {
    EXPECT_EQ(p.run.status, 0) << p.all;
    EXPECT_EQ(p.all.find("Sanitizer"), std::string::npos) << p.all;
    EXPECT_EQ(p.all.find("runtime error"), std::string::npos) << p.all;
}

// with (instance_find(obj, n)) { show "<label>" }
std::string WithFound(e2e::BytecodeGame& g, int n, const std::string& label) {
    const std::string at = std::to_string(n);
    return Call("instance_find", {Num(0), Num(n)}) + "pushenv.v end" + at + "\ntop" + at + ":\n" +
           g.Show(label, g.PushText("")) + "end" + at + ":\npopenv top" + at + "\n";
}

gamedata::GameData WithNoInstanceGame() {
    e2e::BytecodeGame g;
    g.game = e2e::NamedGame("e2ewithnone", "With over no instance");
    g.game.header.infoFlags = kObjectModeFlag;
    const std::string create = WithFound(g, 99, "ran for no instance") + g.Show("after none", g.PushText("")) +
                               WithFound(g, 0, "ran for the instance") + g.Show("after one", g.PushText("")) +
                               "call game_end 0\npopz.v\n";
    g.OneObject("finder", create);
    return g.Finish();
}

TEST(GameEndValuesE2E, AWithOverAnObjectValueHoldingNoInstanceRunsNothingAndGoesOn) {
    const e2e::PlayedGame p = e2e::PlayGame(WithNoInstanceGame());
    ExpectClean(p);
    EXPECT_EQ(e2e::Lines(p.messages), (std::vector<std::string>{"after none", "ran for the instance", "after one"}))
        << p.all;
}

// Global 0 holds itself (self[40] = self, written in place: the global owns it); global 1 and
// global 2 hold each other through their element 1, and global 2 holds a text. The game shows
// what it reads back through the loops and ends without letting go of any of them.
gamedata::GameData SelfHoldingArraysGame(uint32_t flags) {
    e2e::BytecodeGame g;
    g.game = e2e::NamedGame("e2eselfheld", "Arrays that hold themselves");
    g.game.header.infoFlags = flags;
    const std::string element = "pushi 1\npop.v.v global ";
    const std::string create =
        Call("@@NewKSLArray@@", {Num(5)}) + "pop.v.v global 0\n" + "push.v global 0\npushi 40\npop.v.v global 0 idx\n" +
        Call("@@NewKSLArray@@", {Num(6)}) + "pop.v.v global 1\n" + Call("@@NewKSLArray@@", {g.PushText("held")}) +
        "pop.v.v global 2\n" + "push.v global 2\n" + element + "1 idx\n" + "push.v global 1\n" + element +
        "2 idx\n" +
        g.Show("self=", Call("array_get", {Call("array_get", {"push.v global 0\n", Num(40)}), Num(0)})) +
        g.Show("pair=", Call("array_get", {Call("array_get", {"push.v global 1\n", Num(1)}), Num(0)})) +
        "call game_end 0\npopz.v\n";
    g.game.bytecode.variables = {{"self", -5, 0, {}}, {"one", -5, 1, {}}, {"two", -5, 2, {}}};
    g.game.bytecode.globalCount = 3;
    g.OneObject("maker", create);
    return g.Finish();
}

// PlayGame with the end's count of array records asked for: the records come from the memory
// manager's pools, which stay reachable, so the sanitizer's leak check never sees one left.
e2e::PlayedGame PlayCountingArrays(const gamedata::GameData& game) {
    e2e::TempFolder folder;
    e2e::PlayedGame played;
    if (!e2e::Write(folder.File("g.win"), gamedata::WriteContainer(game))) {
        played.all = "could not write the game";
        return played;
    }
    const std::string debug = folder.File("debug.txt");
    played.run = e2e::Execute("runner",
                              "-noaudio -debugoutput \"" + debug + "\" -game \"" + folder.File("g.win") + "\"",
                              folder.File("log.txt"),
                              "XDG_DATA_HOME=\"" + folder.File("data") + "\" RUNNER_LIVE_ARRAYS=1");
    played.messages = e2e::ReadFile(debug);
    played.all = played.run.out + played.run.log + played.messages;
    return played;
}

TEST(GameEndValuesE2E, ArraysThatHoldThemselvesAreFreedWhenTheGameEnds) {
    for (const uint32_t flags : {0u, kObjectModeFlag}) {
        const e2e::PlayedGame p = PlayCountingArrays(SelfHoldingArraysGame(flags));
        ExpectClean(p);
        EXPECT_EQ(e2e::Lines(p.messages), (std::vector<std::string>{"self=5", "pair=held"})) << flags << p.all;
        EXPECT_NE(p.all.find("live array records: 0\n"), std::string::npos) << flags << p.all;
    }
}

}  // namespace game_end_values
