// A value nested a million levels deep, as a game builds it (node = [i, node]),
// played by `runner`: json_encode writes it whole, and a saved game keeps it
// whole through game_save and game_load. The game takes the value apart level
// by level itself (node = node[1]) before the load and at the end.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "E2EBytecode.h"
#include "E2ESupport.h"

namespace {

using e2e::Num;

constexpr int kDeepLevels = 1000000;

// Takes global 0 apart while it is an array, counting the levels in global 1.
std::string CountLevels(const std::string& name) {
    return Num(0) + "pop.v.v global 1\n" + name + ":\npush.v global 0\ncall is_array 1\nconv.v.b\nbf " + name +
           "_done\npush.v global 1\n" + Num(1) + "add.v.v\npop.v.v global 1\n" +
           e2e::Call("array_get", {"push.v global 0\n", Num(1)}) + "pop.v.v global 0\nb " + name + "\n" + name +
           "_done:\n";
}

gamedata::GameData DeepValueGame() {
    e2e::BytecodeGame g;
    g.game = e2e::NamedGame("e2edeep", "Deep values");
    const std::string levels = "push.i " + std::to_string(kDeepLevels) + "\nconv.i.v\n";
    const std::string create =
        Num(0) + "pop.v.v global 0\n" + Num(0) + "pop.v.v global 1\n" + Num(0) + "pop.v.v global 4\n" +
        // build: node = [i, node] while ++i < levels
        "build:\npush.v global 0\npush.v global 1\ncall @@NewKSLArray@@ 2\npop.v.v global 0\npush.v global 1\n" +
        Num(1) + "add.v.v\npop.v.v global 1\npush.v global 1\n" + levels + "set.v.v lt\nbt build\n" +
        "call ds_map_create 0\npop.v.v global 3\n" +
        e2e::Call("ds_map_add", {"push.v global 3\n", g.PushText("k"), "push.v global 0\n"}) + "popz.v\n" +
        g.Show("json length=", e2e::Call("string_length", {e2e::Call("json_encode", {"push.v global 3\n"})})) +
        e2e::Call("ds_map_destroy", {"push.v global 3\n"}) + "popz.v\n" + Num(1) + "pop.v.v global 2\n" +
        e2e::Call("game_save", {g.PushText("deep.sav")}) + "popz.v\n" + CountLevels("undo") +
        g.Show("built=", "push.v global 1\n") + Num(2) + "pop.v.v global 2\n" +
        e2e::Call("game_load", {g.PushText("deep.sav")}) + "popz.v\n";
    // Once loaded (the phase saved is 1), the levels are counted and the game ends.
    // A load that never comes ends the game after 100 steps.
    const std::string step = "push.v global 2\n" + Num(1) + "set.v.v eq\nbf waiting\n" + CountLevels("count") +
                             g.Show("loaded=", "push.v global 1\n") + "call game_end 0\npopz.v\nwaiting:\n" +
                             "push.v global 4\n" + Num(1) + "add.v.v\npop.v.v global 4\npush.v global 4\n" + Num(100) +
                             "set.v.v ge\nbf playing\n" + g.Show("no load", g.PushText("")) +
                             "call game_end 0\npopz.v\nplaying:\n";
    const int32_t createCode = g.Code("gml_Object_obj_deep_Create_0", create);
    const int32_t stepCode = g.Code("gml_Object_obj_deep_Step_0", step);
    g.game.bytecode.variables = {{"node", -5, 0, {}}, {"i", -5, 1, {}}, {"phase", -5, 2, {}}, {"map", -5, 3, {}}, {"steps", -5, 4, {}}};
    g.game.bytecode.globalCount = 5;
    gamedata::Object deep;
    deep.name = "obj_deep";
    deep.events[0].push_back({0, createCode});
    deep.events[3].push_back({0, stepCode});
    g.game.objects = {deep};
    e2e::AddRoomWithOneInstance(g.game, "rm_deep");
    return g.Finish();
}

// The length of { "k": [ n-1, [ n-2, ... [ 0, 0 ] ... ] ] } as json_encode writes it.
size_t DeepJsonLength() {
    size_t length = std::string("{ \"k\":  }").size() + std::string("0.000000").size();
    char number[64];
    for (int i = 0; i < kDeepLevels; ++i) length += std::string("[ ,  ]").size() + size_t(std::snprintf(number, sizeof number, "%lf", double(i)));
    return length;
}

TEST(DeepValueE2E, AValueAMillionLevelsDeepIsEncodedSavedAndLoadedWhole) {
    const e2e::PlayedGame p = e2e::PlayGame(DeepValueGame());
    EXPECT_EQ(p.run.status, 0) << p.all.substr(0, 4000);
    EXPECT_EQ(e2e::Lines(p.messages),
              (std::vector<std::string>{"json length=" + std::to_string(DeepJsonLength()),
                                        "built=" + std::to_string(kDeepLevels),
                                        "loaded=" + std::to_string(kDeepLevels)}))
        << p.all.substr(0, 4000);
}

}  // namespace
