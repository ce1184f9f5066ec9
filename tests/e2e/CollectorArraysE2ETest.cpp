// What game code keeps in arrays, played by the real runner in script-object mode, where the
// collector runs before every step: a struct kept only in an array, in an array of arrays, in an
// array that holds itself and in a ds_list of arrays keeps its value through 100 steps while the
// game makes new structs every step (a struct freed under the game would hand its record to one of
// them); and a chain a million levels deep (arrays in structs in arrays) is marked while kept and
// collected once dropped, with no machine recursion per level.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "E2EBytecode.h"
#include "E2ESupport.h"
#include "world/Variable_BuiltIn.h"

namespace collector_arrays {

constexpr uint32_t kObjectModeFlag = 0x8000;  // game header info flag: script-object mode

using e2e::Call;
using e2e::Num;

// {name: <value>}
std::string Struct(e2e::BytecodeGame& g, const std::string& name, const std::string& value) {
    return Call("@@NewObject@@", {g.PushText(name), value});
}
// <holder>.name, where `holder` leaves the object on the stack
std::string Member(e2e::BytecodeGame& g, const std::string& holder, const std::string& name) {
    return g.PushText(name) + holder + "push.v key 0\n";
}
// [<values>...] as an array value
std::string Array(const std::vector<std::string>& values) { return Call("@@NewKSLArray@@", values); }
std::string Element(const std::string& array, int index) { return Call("array_get", {array, Num(index)}); }
std::string Int(int n) { return "push.i " + std::to_string(n) + "\nconv.i.v\n"; }

// Global 0: [{x: 1}]; 1: [[0, [{x: 2}]]]; 2: an array holding {x: 3} and itself; 3: a ds_list holding
// [{x: 4}]; 4 counts the steps. Each step makes eight structs that nothing keeps; the hundredth shows
// what the game kept, lets the array that held itself go, and ends the game.
gamedata::GameData KeptInArraysGame() {
    e2e::BytecodeGame g;
    g.game = e2e::NamedGame("e2ekeptarrays", "Structs kept in arrays");
    g.game.header.infoFlags = kObjectModeFlag;
    const std::string create =
        Array({Struct(g, "x", Num(1))}) + "pop.v.v global 0\n" +
        Array({Array({Num(0), Array({Struct(g, "x", Num(2))})})}) + "pop.v.v global 1\n" +
        // global.self[0] = {x: 3}; global.self[1] = global.self (written in place: the global owns it)
        Struct(g, "x", Num(3)) + "pushi 0\npop.v.v global 2 idx\n" + "push.v global 2\npushi 1\npop.v.v global 2 idx\n" +
        "call ds_list_create 0\npop.v.v global 3\n" +
        Call("ds_list_add", {"push.v global 3\n", Array({Struct(g, "x", Num(4))})}) + "popz.v\n" +
        Num(0) + "pop.v.v global 4\n";
    std::string churn;
    for (int i = 0; i < 8; ++i) churn += Struct(g, "x", Num(-1)) + "popz.v\n";
    const std::string self = "push.v global 2\n";
    const std::string show =
        g.Show("list=", Member(g, Element("push.v global 0\n", 0), "x")) +
        g.Show("nest=", Member(g, Element(Element(Element("push.v global 1\n", 0), 1), 0), "x")) +
        g.Show("self=", Member(g, Element(Element(Element(Element(self, 1), 1), 1), 0), "x")) +
        g.Show("dslist=", Member(g, Element(Call("ds_list_find_value", {"push.v global 3\n", Num(0)}), 0), "x"));
    const std::string step = churn + "push.v global 4\n" + Num(1) + "add.v.v\npop.v.v global 4\npush.v global 4\n" +
                             Num(100) + "set.v.v eq\nbf running\n" + show +
                             // the cycle is the game's to break: counted records that hold themselves stay
                             Num(0) + "pushi 1\npop.v.v global 2 idx\ncall game_end 0\npopz.v\nrunning:\n";
    const int32_t createCode = g.Code("gml_Object_obj_keeper_Create_0", create);
    const int32_t stepCode = g.Code("gml_Object_obj_keeper_Step_0", step);
    g.game.bytecode.variables = {{"list", -5, 0, {}}, {"nest", -5, 1, {}}, {"self", -5, 2, {}}, {"dslist", -5, 3, {}},
                                 {"steps", -5, 4, {}}};
    g.game.bytecode.globalCount = 5;
    gamedata::Object keeper;
    keeper.name = "obj_keeper";
    keeper.events[0].push_back({0, createCode});
    keeper.events[3].push_back({0, stepCode});
    g.game.objects = {keeper};
    e2e::AddRoomWithOneInstance(g.game, "rm_keeper");
    return g.Finish();
}

void ExpectClean(const e2e::PlayedGame& p) {
    EXPECT_EQ(p.run.status, 0) << p.all;
    EXPECT_EQ(p.all.find("Sanitizer"), std::string::npos) << p.all;
    EXPECT_EQ(p.all.find("runtime error:"), std::string::npos) << p.all;
}

TEST(CollectorArraysE2E, AStructKeptOnlyInArraysKeepsItsValueThroughAHundredCollections) {
    const e2e::PlayedGame p = e2e::PlayGame(KeptInArraysGame());
    ExpectClean(p);
    EXPECT_EQ(e2e::Lines(p.messages), (std::vector<std::string>{"list=1", "nest=2", "self=3", "dslist=4"})) << p.all;
}

// A million levels: half of them arrays, half structs.
constexpr int kPairs = 500000;

// `node` (local 0) = <first>, then kPairs times node = <wrap> (which reads local 0); local 1 counts.
std::string Build(const std::string& first, const std::string& wrap, const std::string& label) {
    return first + "pop.v.v 0\n" + Num(0) + "pop.v.v 1\n" + label + ":\npush.v 1\n" + Int(kPairs) +
           "set.v.v lt\nbf " + label + "end\n" + wrap + "pop.v.v 0\npush.v 1\n" + Num(1) + "add.v.v\npop.v.v 1\nb " +
           label + "\n" + label + "end:\n";
}

// Global 0: [{n: [{n: ... [{x: 6}] ...}]}], a million levels of arrays and structs. Walked down to its
// bottom at the second step (two collections after it was made), dropped at the third; the game ends
// at the fifth (two collections later, which free it).
gamedata::GameData DeepChainGame() {
    e2e::BytecodeGame g;
    g.game = e2e::NamedGame("e2edeepchain", "Deep chain collected");
    g.game.header.infoFlags = kObjectModeFlag;
    const std::string create = Build(Array({Struct(g, "x", Num(6))}), Array({Struct(g, "n", "push.v 0\n")}), "make") +
                               "push.v 0\npop.v.v global 0\n" + Num(0) + "pop.v.v global 1\n";
    const std::string walk = Build("push.v global 0\n", Member(g, Element("push.v 0\n", 0), "n"), "walk") +
                             g.Show("bottom=", Member(g, Element("push.v 0\n", 0), "x"));
    const auto atStep = [](int n, const std::string& then) {
        const std::string label = "s" + std::to_string(n);
        return "push.v global 1\n" + Num(n) + "set.v.v eq\nbf " + label + "\n" + then + label + ":\n";
    };
    const std::string step = "push.v global 1\n" + Num(1) + "add.v.v\npop.v.v global 1\n" + atStep(2, walk) +
                             atStep(3, Num(0) + "pop.v.v global 0\n") +
                             atStep(5, g.Show("dropped", g.PushText("")) + "call game_end 0\npopz.v\n");
    const int32_t createCode = g.Code("gml_Object_obj_deep_Create_0", create);
    const int32_t stepCode = g.Code("gml_Object_obj_deep_Step_0", step);
    g.game.bytecode.variables = {{"chain", -5, 0, {}}, {"steps", -5, 1, {}}};
    g.game.bytecode.globalCount = 2;
    gamedata::Object deep;
    deep.name = "obj_deep";
    deep.events[0].push_back({0, createCode});
    deep.events[3].push_back({0, stepCode});
    g.game.objects = {deep};
    e2e::AddRoomWithOneInstance(g.game, "rm_deep");
    return g.Finish();
}

TEST(CollectorArraysE2E, AChainAMillionLevelsDeepIsMarkedWhileKeptAndCollectedOnceDropped) {
    const e2e::PlayedGame p = e2e::PlayGame(DeepChainGame());
    ExpectClean(p);
    EXPECT_EQ(e2e::Lines(p.messages), (std::vector<std::string>{"bottom=6", "dropped"})) << p.all;
}

}  // namespace collector_arrays
