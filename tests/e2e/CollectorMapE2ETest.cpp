// The instance-id table and the instances the runner gives up, played by the real runner in both
// modes: a persistent instance carried back into a kept room that holds its own instance of the same
// id deactivated. The two were made by two copies of the room (the room became persistent on its
// second visit); the carried one takes the place of the deactivated one, which goes, and the table
// never names an instance that is gone (in script-object mode the collector, which runs before every
// step, would free it; otherwise it is deleted at once), so the next room start that walks the
// table reads nothing freed.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "E2EBytecode.h"
#include "E2ESupport.h"
#include "core/Code_Variable.h"
#include "world/Variable_BuiltIn.h"

namespace collector_map {

constexpr uint32_t kObjectModeFlag = 0x8000;  // game header info flag: script-object mode

// An id does not fit the 16 bits of pushi.
std::string Int(int n) { return (n > 32767 ? "push.i " : "pushi ") + std::to_string(n) + "\nconv.i.v\n"; }
std::string Do(const std::string& name, const std::vector<int>& arguments) {
    std::string out;
    for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) out += Int(*it);
    return out + "call " + name + " " + std::to_string(arguments.size()) + "\npopz.v\n";
}
// show_debug_message(<string `label`> + string(<value the lines leave on the stack>)).
std::string Show(int label, const std::string& pushValue) {
    return "push.s " + std::to_string(label) + "\nconv.s.v\n" + pushValue +
           "call string 1\nadd.v.v\ncall show_debug_message 1\npopz.v\n";
}
// with (id) { body }
std::string With(int id, const std::string& body, const std::string& label) {
    return "push.i " + std::to_string(id) + "\npushenv " + label + "end\n" + label + "top:\n" + body + label + "end:\npopenv " + label + "top\n";
}

constexpr int kMortal = 100001;  // obj_mortal's place in rm_kept

// Room 0, rm_kept, holds obj_mortal (persistent) and the director (persistent, id 100002); room 1,
// rm_aside, is persistent. The director's step N (counted in its variable 1):
//   1 (rm_kept, first copy): the mortal's x = 77; to rm_aside, the mortal carried along;
//   2 (rm_aside): the mortal deactivated (it stays there); to rm_kept;
//   3 (rm_kept, second copy: a second mortal of the same id, x 10): rm_kept becomes persistent, its
//     mortal is deactivated; to rm_aside;
//   4 (rm_aside): the first mortal activated; to rm_kept, carried along;
//   5 (rm_kept, kept): shows the mortals there and the x of the id's, destroys the active mortal; to
//     rm_aside (whose start walks the id table);
//   6 (rm_aside): shows whether the id names anything; to rm_kept;
//   7 (rm_kept): activates all, shows the mortals there; ends the game.
gamedata::GameData CarriedIntoKeptGame(bool scriptObjects) {
    if (BuiltinVariable_Find("x") < 0) BuiltInVariables_Init();
    gamedata::GameData game = e2e::NamedGame("e2ecarried", "Carried into a kept room");
    game.header.majorVersion = 2;  // layers: each room start walks the id table
    game.header.roomOrder = {0, 1};
    if (scriptObjects) game.header.infoFlags = kObjectModeFlag;
    game.strings = {"number=", "x=", "exists=", "after activate_all number="};
    const auto atStep = [](int n, const std::string& then) {
        const std::string label = "s" + std::to_string(n);
        return "push.v self 1\n" + Int(n) + "set.v.v eq\nbf " + label + "\n" + then + label + ":\n";
    };
    const std::string count = Int(0) + "call instance_number 1\n";
    const auto mortalX = [](const std::string& label) { return With(kMortal, Show(1, "push.v self b:x\n"), label); };
    const std::string step =
        "push.v self 1\n" + Int(1) + "add.v.v\npop.v.v self 1\n" +
        atStep(1, With(kMortal, Int(77) + "pop.v.v self b:x\n", "a") + Do("room_goto", {1})) +
        atStep(2, Do("instance_deactivate_object", {0}) + Do("room_goto", {0})) +
        atStep(3, Int(1) + "pop.v.v self b:room_persistent\n" + Do("instance_deactivate_object", {0}) +
                      Do("room_goto", {1})) +
        atStep(4, Do("instance_activate_object", {0}) + Do("room_goto", {0})) +
        atStep(5, Show(0, count) + mortalX("x1") + With(0, Do("instance_destroy", {}), "d") + Do("room_goto", {1})) +
        atStep(6, Show(2, Int(kMortal) + "call instance_exists 1\n") + Do("room_goto", {0})) +
        atStep(7, Do("instance_activate_all", {}) + Show(3, count) + Do("game_end", {}));
    std::map<std::string, gamedata::Function> functions;
    const auto add = [&](const char* name, const std::string& text) {
        const auto index = static_cast<uint32_t>(game.bytecode.code.size());
        game.bytecode.code.push_back(e2e::BytecodeEntry(name, text, index, functions));
    };
    add("gml_Object_obj_director_Create_0", Int(0) + "pop.v.v self 1\n");
    add("gml_Object_obj_director_Step_0", step);
    for (auto& [name, f] : functions) game.bytecode.functions.push_back(f);
    game.bytecode.variables = {{"v0", -1, 0, {}}, {"n", -1, 1, {}}};
    game.bytecode.instanceCount = 2;
    gamedata::Object mortal;
    mortal.name = "obj_mortal";
    mortal.persistent = true;
    gamedata::Object director;
    director.name = "obj_director";
    director.persistent = true;
    director.events[0].push_back({0, 0});
    director.events[3].push_back({0, 1});
    game.objects = {mortal, director};
    gamedata::Room kept;
    kept.name = "rm_kept";
    kept.speed = 60;
    kept.instances.push_back({10, 20, 0, kMortal, -1});
    kept.instances.push_back({0, 0, 1, kMortal + 1, -1});
    gamedata::Room aside;
    aside.name = "rm_aside";
    aside.speed = 60;
    aside.persistent = true;
    game.rooms = {kept, aside};
    game.header.lastInstanceId = kMortal + 1;
    return game;
}

// The kept room's own deactivated instance gives its place to the carried one, which names the id
// from then on: one mortal (the carried one, x=77); once it is destroyed the id names nothing and
// activating all finds no mortal left.
TEST(CollectorMapE2E, AnInstanceCarriedIntoAKeptRoomHoldingItsIdDeactivatedTakesItsPlace) {
    const std::vector<std::string> expected = {"number=1", "x=77", "exists=0", "after activate_all number=0"};
    for (const bool scriptObjects : {false, true}) {
        SCOPED_TRACE(scriptObjects ? "script-object mode" : "instance mode");
        e2e::TempFolder folder;
        ASSERT_TRUE(e2e::Write(folder.File("game.win"), gamedata::WriteContainer(CarriedIntoKeptGame(scriptObjects))));
        const std::string debug = folder.File("debug.txt");
        const e2e::Run run = e2e::Execute("runner",
                                          "-noaudio -headless -debugoutput \"" + debug + "\" -game \"" +
                                              folder.File("game.win") + "\"",
                                          folder.File("log.txt"), "XDG_DATA_HOME=\"" + folder.File("data") + "\"");
        const std::string messages = e2e::ReadFile(debug);
        const std::string all = run.out + run.log + messages;
        EXPECT_EQ(run.status, 0) << all;
        EXPECT_EQ(all.find("Sanitizer"), std::string::npos) << all;
        EXPECT_EQ(all.find("runtime error:"), std::string::npos) << all;
        EXPECT_EQ(e2e::Lines(messages), expected) << all;
    }
}

}  // namespace collector_map
