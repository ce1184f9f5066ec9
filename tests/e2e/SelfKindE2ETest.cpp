// Game code that runs on a self that is no instance, played by `runner`: in
// script-object mode a sort comparison, a forEach callback, a function called
// on a plain object, an object's toString met by a concatenation and a room's
// creation code (on the global object) call the built-ins that act on the
// calling instance, and the game plays on with its own instance untouched; a
// room's creation code outside that mode runs on a stand-in instance that
// changes its depth and its object, and no list keeps the stand-in after it.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "E2EBytecode.h"
#include "E2ESupport.h"
#include "core/Code_Variable.h"
#include "core/Function.h"
#include "world/Variable_BuiltIn.h"

namespace {

constexpr uint32_t kSelfKindScriptObjects = 0x8000;  // game header info flag

using SelfGame = e2e::BytecodeGame;

using e2e::Num;

// The built-ins that act on the calling instance, then what the caller sees of them, on one line:
// instance_copy's, instance_place's (noone: no instance) and place_meeting's answers, the depth it
// set and reads back, and how many instances of object 0 are active just after
// instance_deactivate_all(true) (then all come back).
std::string ActOnSelf(SelfGame& g) {
    // "<label>" + string(<what `value` leaves on the stack>), added to the text below it
    auto part = [&](const char* label, const std::string& value) {
        return g.PushText(label) + value + "call string 1\nadd.v.v\nadd.v.v\n";
    };
    return "call instance_destroy 0\npopz.v\n" + Num(1) + Num(1) + "call instance_change 2\npopz.v\n" + Num(0) +
           "call event_user 1\npopz.v\n" + Num(1) + Num(0) + "call motion_set 2\npopz.v\n" + Num(7) +
           "pop.v.v self b:depth\n" + Num(1) + "call instance_deactivate_all 1\npopz.v\n" + g.PushText("seen ") +
           part("copy=", Num(1) + "call instance_copy 1\n") +
           part(" place=", Num(0) + Num(0) + Num(0) + "call instance_place 3\n") +
           part(" meeting=", Num(-3) + Num(0) + Num(0) + "call place_meeting 3\n") +
           part(" depth=", "push.v self b:depth\n") + part(" active=", Num(0) + "call instance_number 1\n") +
           "call show_debug_message 1\npopz.v\ncall instance_activate_all 0\npopz.v\n";
}

// Object.getPrototypeOf(arr) into global 3, where global 0 holds the array.
std::string KeepArrayPrototype(SelfGame& g) {
    return "push.v global 0\n" + g.PushText("Object") + "call @@GlobalScope@@ 0\npush.v key 0\n" +
           g.PushText("getPrototypeOf") + g.PushText("Object") +
           "call @@GlobalScope@@ 0\npush.v key 0\npush.v key 0\ncallv 1\npop.v.v global 3\n";
}

// Array.prototype.<method>.call(arr, fn), where global 1 holds the function value.
std::string CallMethodOfArray(SelfGame& g, const char* method) {
    return "push.v global 1\npush.v global 0\n" + g.PushText(method) +
           "push.v global 3\npush.v key 0\ncallv 1\npopz.v\n";
}

gamedata::GameData ScriptObjectSelfGame() {
    if (BuiltinVariable_Find("depth") < 0) BuiltInVariables_Init();
    SelfGame g;
    g.game = e2e::NamedGame("e2eselfjs", "Self that is no instance");
    g.game.header.infoFlags = kSelfKindScriptObjects;
    // scr_act (script 0) takes the actions; global 1 holds it as a function value.
    const int32_t act = g.Code("gml_Script_scr_act", ActOnSelf(g));
    const std::string function =
        "push.i " + std::to_string(FUNCTION_ID_SCRIPT_BASE) + "\nconv.i.v\ncall @@script_ref@@ 1\npop.v.v global 1\n";
    const std::string create =
        function + Num(2) + Num(1) + "call @@NewArray@@ 2\npop.v.v global 0\n" + KeepArrayPrototype(g) +
        g.Show("in ", g.PushText("sort")) + CallMethodOfArray(g, "sort") +
        g.Show("in ", g.PushText("forEach")) + CallMethodOfArray(g, "forEach") +
        // fn.call on a plain object: the function value called with that object as this
        g.Show("in ", g.PushText("call")) + "call @@NewObject@@ 0\npop.v.v global 2\n" +
        "push.v global 2\npush.v global 1\ncallv 0\npopz.v\n" +
        // "text " + string(o), where o.toString is the function value
        g.Show("in ", g.PushText("toString")) + "push.v global 1\n" + g.PushText("toString") +
        "push.v global 2\npop.v.v key 0\n" + g.PushText("text ") +
        "push.v global 2\ncall string 1\nadd.v.v\npopz.v\n";
    const int32_t createCode = g.Code("gml_Object_obj_self_Create_0", create);
    // Each step: whether the instance is still there and where, then the game ends at the third.
    const std::string step =
        g.Show("step alive=", Num(0) + "call instance_number 1\n") +
        g.Show("step depth=", "push.v self b:depth\n") + g.Show("step speed=", "push.v self b:speed\n") +
        "push.v self b:x\n" + Num(1) + "add.v.v\npop.v.v self b:x\npush.v self b:x\n" + Num(3) +
        "set.v.v ge\nbf running\ncall game_end 0\npopz.v\nrunning:\n";
    const int32_t stepCode = g.Code("gml_Object_obj_self_Step_0", step);
    const int32_t userCode = g.Code("gml_Object_obj_self_Other_10", g.Show("user event ran", g.PushText("")));
    const int32_t otherCreate =
        g.Code("gml_Object_obj_changed_Create_0", g.Show("changed create ran", g.PushText("")));
    const int32_t roomCode = g.Code("gml_Room_rm_self_Create",
                                    g.Show("in ", g.PushText("room creation code")) + "call scr_act 0\npopz.v\n");
    g.game.scripts.push_back(gamedata::Script{"scr_act", static_cast<uint32_t>(act)});
    g.game.bytecode.variables = {{"arr", -5, 0, {}}, {"fn", -5, 1, {}}, {"obj", -5, 2, {}}, {"proto", -5, 3, {}}};
    g.game.bytecode.globalCount = 4;
    gamedata::Object self;
    self.name = "obj_self";
    self.events[0].push_back({0, createCode});
    self.events[3].push_back({0, stepCode});
    self.events[7].push_back({10, userCode});
    gamedata::Object changed;
    changed.name = "obj_changed";
    changed.events[0].push_back({0, otherCreate});
    g.game.objects = {self, changed};
    e2e::AddRoomWithOneInstance(g.game, "rm_self");
    g.game.rooms[0]->creationCode = roomCode;
    return g.Finish();
}

// Outside script-object mode: a room's creation code sets the stand-in's depth and changes it into
// object 1 (running that object's create event); a clock (object 0) counts the instances of object 1
// each step and ends the game at the fourth.
gamedata::GameData StandInGame() {
    if (BuiltinVariable_Find("depth") < 0) BuiltInVariables_Init();
    SelfGame g;
    g.game = e2e::NamedGame("e2estandin", "Creation code stand-in");
    const std::string step = g.Show("step targets=", Num(1) + "call instance_number 1\n") + "push.v self b:x\n" +
                             Num(1) + "add.v.v\npop.v.v self b:x\npush.v self b:x\n" + Num(4) +
                             "set.v.v ge\nbf running\ncall game_end 0\npopz.v\nrunning:\n";
    const int32_t clockStep = g.Code("gml_Object_obj_clock_Step_0", step);
    const int32_t targetCreate = g.Code("gml_Object_obj_target_Create_0", g.Show("target create", g.PushText("")));
    const int32_t targetStep = g.Code("gml_Object_obj_target_Step_0", g.Show("target step", g.PushText("")));
    const std::string creation = Num(7) + "pop.v.v self b:depth\n" +
                                 g.Show("creation depth=", "push.v self b:depth\n") + Num(1) + Num(1) +
                                 "call instance_change 2\npopz.v\n" + g.Show("changed depth=", "push.v self b:depth\n");
    const int32_t roomCode = g.Code("gml_Room_rm_clock_Create", creation);
    gamedata::Object clock;
    clock.name = "obj_clock";
    clock.events[3].push_back({0, clockStep});
    gamedata::Object target;
    target.name = "obj_target";
    target.events[0].push_back({0, targetCreate});
    target.events[3].push_back({0, targetStep});
    g.game.objects = {clock, target};
    e2e::AddRoomWithOneInstance(g.game, "rm_clock");
    g.game.rooms[0]->creationCode = roomCode;
    return g.Finish();
}

// The game played by `runner`; its messages as lines.
struct SelfRun : e2e::PlayedGame {
    std::vector<std::string> lines;
};
SelfRun PlaySelfGame(const gamedata::GameData& game) {
    SelfRun played{e2e::PlayGame(game), {}};
    played.lines = e2e::Lines(played.messages);
    return played;
}

void ExpectCleanRun(const SelfRun& p) {
    EXPECT_EQ(p.run.status, 0) << p.all;
    EXPECT_EQ(p.all.find("AddressSanitizer"), std::string::npos) << p.all;
    EXPECT_EQ(p.all.find("runtime error:"), std::string::npos) << p.all;
}

// Each place runs the actions without an instance: the built-ins that act on self do nothing and
// answer their default, depth reads undefined, and instance_deactivate_all(true) keeps no one, as
// there is no caller to keep. The game's own instance is neither destroyed, changed, moved nor
// re-depthed, runs no user event, and steps on to the end.
TEST(SelfKindE2E, BuiltinsThatActOnSelfDoNothingWithoutAnInstanceInScriptObjectMode) {
    const SelfRun p = PlaySelfGame(ScriptObjectSelfGame());
    ExpectCleanRun(p);
    const std::string seen = "seen copy=-4 place=-4 meeting=0 depth=undefined active=0";
    // sort compares the two elements once; forEach calls once per element.
    EXPECT_EQ(p.lines, (std::vector<std::string>{"in sort", seen, "in forEach", seen, seen, "in call", seen,
                                                 "in toString", seen, "in room creation code", seen,
                                                 "step alive=1", "step depth=0", "step speed=0", "step alive=1",
                                                 "step depth=0", "step speed=0", "step alive=1", "step depth=0",
                                                 "step speed=0"}))
        << p.all;
}

// The stand-in takes the depth, then the object (its create event runs, and it takes the object's
// depth), and is gone with the code:
// no step sees an instance of object 1, and none runs its step event.
TEST(SelfKindE2E, TheCreationCodesStandInLeavesNothingBehindItsDepthOrObjectChange) {
    const SelfRun p = PlaySelfGame(StandInGame());
    ExpectCleanRun(p);
    EXPECT_EQ(p.lines, (std::vector<std::string>{"creation depth=7", "target create", "changed depth=0",
                                                 "step targets=0", "step targets=0", "step targets=0",
                                                 "step targets=0"}))
        << p.all;
}

}  // namespace
