// A game saved in the step that activates one instance and deactivates another, played by the real
// runner: after the load each is in the list its flag names, in its kept (persistent) room and
// after leaving it. The activated one is counted and walked by `all`, steps, and stays behind with
// its room; the deactivated one is not counted until activated, and steps from then on.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "E2EBytecode.h"
#include "E2ESupport.h"

namespace save_mid_step {
namespace {

constexpr int kA = 0, kB = 1;  // the objects: obj_a (activated in the save's step), obj_b (deactivated)
constexpr int kAll = -3;

std::string Value(int n) { return (n > 32767 || n < -32768 ? "push.i " : "pushi ") + std::to_string(n) + "\nconv.i.v\n"; }
std::string CallWith(const std::string& name, const std::vector<std::string>& arguments) {
    return e2e::Call(name, arguments);
}
std::string Do(const std::string& name, const std::vector<std::string>& arguments) {
    return CallWith(name, arguments) + "popz.v\n";
}
std::string SetGlobal(int slot, int n) { return Value(n) + "pop.v.v global " + std::to_string(slot) + "\n"; }
std::string AddToGlobal(int slot) {
    const std::string g = "global " + std::to_string(slot);
    return "push.v " + g + "\n" + Value(1) + "add.v.v\npop.v.v " + g + "\n";
}

// Global 0 counts obj_a's steps, global 1 obj_b's, global 2 the instances a with (all) visits.
// Room 0, rm_main (persistent), holds obj_a (deactivated by the director's create event), obj_b and
// the director (persistent); room 1, rm_other, is empty. The director's step N (its variable 0):
//   1: activates obj_a, deactivates obj_b, saves, and asks for the load of that save;
//   2 (loaded): shows the counts, the first two instances instance_find(all) answers and with (all)'s
//      visits, and counts the steps from here.
// Then, with the room kept (any later activation would put the lists right by itself, so the room
// left is another run):
//   5: shows the steps counted (obj_b's none), activates obj_b; 6: counts the steps from here;
//   8: shows the steps counted; ends the game.
// Or with the room left:
//   2: to rm_other; 3: shows the counts there, counts the steps from here; 5: shows the steps
//   counted, back to rm_main; 6: shows the counts there; ends the game.
gamedata::GameData SavedMidStepGame(bool leave) {
    e2e::BytecodeGame g;
    g.game = e2e::NamedGame("e2esavemid", "Saved mid-step");
    g.game.header.roomOrder = {0, 1};
    const auto atStep = [](int n, const std::string& then) {
        const std::string label = "s" + std::to_string(n);
        return "push.v self 0\n" + Value(n) + "set.v.v eq\nbf " + label + "\n" + then + label + ":\n";
    };
    const auto number = [](int object) { return CallWith("instance_number", {Value(object)}); };
    const auto counts = [&](const std::string& where) {
        return g.Show(where + " all=", number(kAll)) + g.Show(where + " a=", number(kA)) +
               g.Show(where + " b=", number(kB));
    };
    const auto steps = [&](const std::string& label) {
        return g.Show(label + " a=", "push.v global 0\n") + g.Show(label + " b=", "push.v global 1\n");
    };
    const std::string withAll = SetGlobal(2, 0) + "push.i " + std::to_string(kAll) + "\npushenv wend\nwtop:\n" +
                                AddToGlobal(2) + "wend:\npopenv wtop\n";
    std::string step =
        "push.v self 0\n" + Value(1) + "add.v.v\npop.v.v self 0\n" +
        atStep(1, Do("instance_activate_object", {Value(kA)}) + Do("instance_deactivate_object", {Value(kB)}) +
                      Do("game_save", {g.PushText("mid.sav")}) + Do("game_load", {g.PushText("mid.sav")})) +
        atStep(2, counts("loaded") +
                      g.Show("found=", CallWith("instance_find", {Value(kAll), Value(0)}) +
                                           CallWith("instance_find", {Value(kAll), Value(1)}) + "add.v.v\n") +
                      withAll + g.Show("with all=", "push.v global 2\n") + SetGlobal(0, 0) + SetGlobal(1, 0) +
                      (leave ? Do("room_goto", {Value(1)}) : ""));
    if (leave) {
        step += atStep(3, counts("other") + SetGlobal(0, 0) + SetGlobal(1, 0)) +
                atStep(5, steps("other steps") + Do("room_goto", {Value(0)})) +
                atStep(6, counts("back") + Do("game_end", {}));
    } else {
        step += atStep(5, steps("steps") + Do("instance_activate_object", {Value(kB)})) + atStep(6, SetGlobal(1, 0)) +
                atStep(8, g.Show("steps after activation b=", "push.v global 1\n") + Do("game_end", {}));
    }
    g.Code("gml_Object_obj_a_Step_0", AddToGlobal(0));
    g.Code("gml_Object_obj_b_Step_0", AddToGlobal(1));
    g.Code("gml_Object_obj_director_Create_0",
           Value(0) + "pop.v.v self 0\n" + SetGlobal(0, 0) + SetGlobal(1, 0) + SetGlobal(2, 0) +
               Do("instance_deactivate_object", {Value(kA)}));
    g.Code("gml_Object_obj_director_Step_0", step);
    g.game.bytecode.variables = {{"n", -1, 0, {}}, {"steps_a", -5, 0, {}}, {"steps_b", -5, 1, {}},
                                 {"visits", -5, 2, {}}};
    g.game.bytecode.instanceCount = 1;
    g.game.bytecode.globalCount = 3;
    gamedata::Object a, b, director;
    a.name = "obj_a";
    a.events[3].push_back({0, 0});
    b.name = "obj_b";
    b.events[3].push_back({0, 1});
    director.name = "obj_director";
    director.persistent = true;
    director.events[0].push_back({0, 2});
    director.events[3].push_back({0, 3});
    g.game.objects = {a, b, director};
    gamedata::Room main;
    main.name = "rm_main";
    main.speed = 60;
    main.persistent = true;
    main.instances.push_back({0, 0, kA, 100001, -1});
    main.instances.push_back({0, 0, kB, 100002, -1});
    main.instances.push_back({0, 0, 2, 100003, -1});
    gamedata::Room other;
    other.name = "rm_other";
    other.speed = 60;
    g.game.rooms = {main, other};
    g.game.header.lastInstanceId = 100003;
    return g.Finish();
}

TEST(SaveMidStepE2E, InstancesComeBackInTheListsTheirFlagsName) {
    // Both runs begin alike: after the load, obj_a is one of all's two, obj_b of none.
    const std::vector<std::string> loaded = {"loaded all=2", "loaded a=1", "loaded b=0", "found=200004",
                                             "with all=2"};
    struct Case {
        bool leave;
        std::vector<std::string> then;
    };
    const Case cases[] = {
        // obj_a steps (three steps counted), obj_b not; activated, obj_b steps (two steps counted).
        {false, {"steps a=3", "steps b=0", "steps after activation b=2"}},
        // Left behind with their room: counted and stepped by no other room; both there on return.
        {true, {"other all=1", "other a=0", "other b=0", "other steps a=0", "other steps b=0", "back all=2", "back a=1",
                "back b=0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.leave ? "room left" : "room kept");
        const e2e::PlayedGame played = e2e::PlayGame(SavedMidStepGame(c.leave));
        EXPECT_EQ(played.run.status, 0) << played.all;
        EXPECT_EQ(played.all.find("Sanitizer"), std::string::npos) << played.all;
        EXPECT_EQ(played.all.find("runtime error:"), std::string::npos) << played.all;
        std::vector<std::string> expected = loaded;
        expected.insert(expected.end(), c.then.begin(), c.then.end());
        std::vector<std::string> shown;
        for (const std::string& line : e2e::Lines(played.messages))
            for (const char* label : {"loaded", "found", "with", "steps", "other", "back"})
                if (line.rfind(label, 0) == 0) {
                    shown.push_back(line);
                    break;
                }
        EXPECT_EQ(shown, expected) << played.all;
    }
}

}  // namespace
}  // namespace save_mid_step
