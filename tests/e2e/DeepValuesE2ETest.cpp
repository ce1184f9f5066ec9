// A game played by `runner` that builds a list nested a million deep as games
// do (node = [i, node] in a loop), takes its text and its number, lets it go
// and ends: every walk ends on a machine stack of the ordinary size.
#include <gtest/gtest.h>

#include <string>

#include "E2EBytecode.h"
#include "E2ESupport.h"

namespace {

// Locals: node 0, i 1, level 2, text 3.
gamedata::GameData DeepListGame() {
    e2e::BytecodeGame g;
    g.game = e2e::NamedGame("e2edeep", "Deep values");
    const std::string build =
        "pushi 0\nconv.i.v\npop.v.v 0\npushi 0\nconv.i.v\npop.v.v 1\n"
        "top:\npush.v 1\npush.i 1000000\nconv.i.v\nset.v.v lt\nbf done\n"
        "pushi 0\nconv.i.v\npop.v.v 2\n"              // level = 0
        "push.v 0\npushi 1\npop.v.v local 2 idx\n"    // level[1] = node
        "push.v 1\npushi 0\npop.v.v local 2 idx\n"    // level[0] = i
        "push.v 2\npop.v.v 0\n"                       // node = level
        "push.v 1\npushi 1\nconv.i.v\nadd.v.v\npop.v.v 1\nb top\ndone:\n"
        "pushi 0\nconv.i.v\npop.v.v 2\n";             // node alone holds the list
    const std::string text = "push.v 0\ncall string 1\npop.v.v 3\n";
    const std::string code =
        build + text + g.Show("length ", "push.v 3\ncall string_length 1\n") +
        g.Show("head ", e2e::Call("string_copy", {"push.v 3\n", e2e::Num(1), e2e::Num(22)})) +
        g.Show("number ", "push.v 0\ncall real 1\n") +
        "pushi 0\nconv.i.v\npop.v.v 3\npushi 0\nconv.i.v\npop.v.v 0\n" +  // the text and the list let go
        g.Show("released", g.PushText("")) + "call game_end 0\npopz.v\n";
    const int32_t create = g.Code("gml_Object_obj_deep_Create_0", code);
    g.game.bytecode.code[static_cast<size_t>(create)].locals = 4;
    gamedata::Object object;
    object.name = "obj_deep";
    object.events[0].push_back({0, create});
    g.game.objects = {object};
    e2e::AddRoomWithOneInstance(g.game, "rm_deep");
    return g.Finish();
}

// Level k prints "{ { k," + the level below + " },  }"; below level 0 the real 0 prints "0".
size_t DeepTextLength(int depth) {
    size_t length = 1;
    for (int k = 0; k < depth; ++k) length += 11 + std::to_string(k).size();
    return length;
}

}  // namespace

TEST(DeepValuesE2E, AListAMillionDeepPrintsReadsAndReleasesAndTheGameEnds) {
    const e2e::PlayedGame played = e2e::PlayGame(DeepListGame());
    EXPECT_TRUE(e2e::InOrder(e2e::Lines(played.messages),
                             {"length " + std::to_string(DeepTextLength(1000000)), "head { { 999999,{ { 999998,",
                              "number 999999", "released"}))
        << played.all.substr(0, 4000);
    EXPECT_EQ(played.run.status, 0) << played.all.substr(0, 4000);
}
