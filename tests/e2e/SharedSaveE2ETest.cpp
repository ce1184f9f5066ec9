// A saved game of a value whose levels share their parts, played by `runner`: node = [node, node]
// a thousand times stands for 2^1000 arrays in the saved form, which holds no "the same array
// again". game_save learns the size before it writes and fails at once (the save already there
// stays whole and loads back), in both modes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "E2EBytecode.h"
#include "E2ESupport.h"

namespace shared_save {

constexpr uint32_t kObjectModeFlag = 0x8000;  // game header info flag: script-object mode
constexpr int kSharedLevels = 999;

using e2e::Call;
using e2e::Num;

// Create: a save of node = 0, then node = [node, node] kSharedLevels times, a save of that (which
// fails), and a load of the file. The first step after the load says what node is.
gamedata::GameData SharedSaveGame(uint32_t flags) {
    e2e::BytecodeGame g;
    g.game = e2e::NamedGame("e2esharedsave", "Saved shared levels");
    g.game.header.infoFlags = flags;
    const std::string levels = "push.i " + std::to_string(kSharedLevels) + "\nconv.i.v\n";
    const std::string create =
        Num(0) + "pop.v.v global 0\n" + Num(0) + "pop.v.v global 1\n" +
        Call("game_save", {g.PushText("walk.sav")}) + "popz.v\n" +
        "build:\n" + Call("@@NewKSLArray@@", {"push.v global 0\n", "push.v global 0\n"}) + "pop.v.v global 0\n" +
        "push.v global 1\n" + Num(1) + "add.v.v\npop.v.v global 1\npush.v global 1\n" + levels +
        "set.v.v lt\nbt build\n" + Call("game_save", {g.PushText("walk.sav")}) + "popz.v\n" +
        g.Show("built=", "push.v global 1\n") + Call("game_load", {g.PushText("walk.sav")}) + "popz.v\n";
    const std::string step = g.Show("loaded array=", Call("is_array", {"push.v global 0\n"})) +
                             g.Show("loaded levels=", "push.v global 1\n") + "call game_end 0\npopz.v\n";
    const int32_t createCode = g.Code("gml_Object_obj_shared_Create_0", create);
    const int32_t stepCode = g.Code("gml_Object_obj_shared_Step_0", step);
    g.game.bytecode.variables = {{"node", -5, 0, {}}, {"i", -5, 1, {}}};
    g.game.bytecode.globalCount = 2;
    gamedata::Object shared;
    shared.name = "obj_shared";
    shared.events[0].push_back({0, createCode});
    shared.events[3].push_back({0, stepCode});
    g.game.objects = {shared};
    e2e::AddRoomWithOneInstance(g.game, "rm_shared");
    return g.Finish();
}

TEST(SharedSaveE2E, ASaveOfAThousandSharedLevelsFailsAtOnceAndKeepsTheEarlierSave) {
    for (const uint32_t flags : {0u, kObjectModeFlag}) {
        const e2e::PlayedGame p = e2e::PlayGame(SharedSaveGame(flags));
        EXPECT_EQ(p.run.status, 0) << flags << p.all.substr(0, 4000);
        EXPECT_NE(p.all.find("WARNING: Game save failed, the saved game is larger than the"), std::string::npos)
            << flags << p.all.substr(0, 4000);
        EXPECT_EQ(e2e::Lines(p.messages), (std::vector<std::string>{"built=" + std::to_string(kSharedLevels),
                                                                   "loaded array=0", "loaded levels=0"}))
            << flags << p.all.substr(0, 4000);
    }
}

}  // namespace shared_save
