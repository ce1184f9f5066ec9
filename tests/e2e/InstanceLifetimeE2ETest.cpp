// What game code may free while the runner holds it, played by the real
// runner: an instance's skeleton pose event that changes the sprite, changes
// the object, deletes the skeleton sprite or destroys the instance; and, in
// script-object mode, an instance kept in a global value after the instance
// is gone (destroyed, its room restarted or left, the game restarted), read,
// walked with a with-statement and followed by the collector.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "E2EBytecode.h"
#include "E2ESupport.h"
#include "core/Code_Variable.h"
#include "support/Skeleton_Fixture.h"
#include "world/Variable_BuiltIn.h"

namespace {

// Everything a run said: the game's messages, and the rest for a failure's message.
struct LifetimeRun {
    e2e::Run run;
    std::string messages;
    std::string all;
};

LifetimeRun PlayGame(const e2e::TempFolder& folder, const gamedata::GameData& game) {
    LifetimeRun result;
    if (!e2e::Write(folder.File("game.win"), gamedata::WriteContainer(game))) {
        result.all = "could not write the game";
        return result;
    }
    const std::string debug = folder.File("debug.txt");
    result.run = e2e::Execute("runner",
                              "-noaudio -headless -debugoutput \"" + debug + "\" -game \"" +
                                  folder.File("game.win") + "\"",
                              folder.File("log.txt"), "XDG_DATA_HOME=\"" + folder.File("data") + "\"");
    result.messages = e2e::ReadFile(debug);
    result.all = result.run.out + result.run.log + result.messages;
    return result;
}

void ExpectCleanEnd(const LifetimeRun& r) {
    EXPECT_EQ(r.run.status, 0) << r.all;
    EXPECT_EQ(r.all.find("AddressSanitizer"), std::string::npos) << r.all;
    EXPECT_EQ(r.all.find("runtime error:"), std::string::npos) << r.all;
}

// show_debug_message(<string `label`> + string(<value the lines leave on the stack>)).
std::string Show(int label, const std::string& pushValue) {
    return "push.s " + std::to_string(label) + "\nconv.s.v\n" + pushValue +
           "call string 1\nadd.v.v\ncall show_debug_message 1\npopz.v\n";
}

// A clock object's handlers: Create sets its variable 1 to 0; Step counts it and ends the game at `steps`.
std::string ClockCreate() { return "pushi 0\nconv.i.v\npop.v.v self 1\n"; }
std::string ClockStep(int steps) {
    return "push.v self 1\npushi 1\nconv.i.v\nadd.v.v\npop.v.v self 1\n"
           "push.v self 1\npushi " +
           std::to_string(steps) + "\nconv.i.v\nset.v.v ge\nbf running\ncall game_end 0\npopz.v\nrunning:\n";
}

void AddCode(gamedata::GameData& game, std::map<std::string, gamedata::Function>& functions, const char* name,
             const std::string& text) {
    const auto index = static_cast<uint32_t>(game.bytecode.code.size());
    game.bytecode.code.push_back(e2e::BytecodeEntry(name, text, index, functions));
}

// ---- skeleton pose event ------------------------------------------------------------------------

struct PoseCase {
    const char* name;
    std::string action;                 // what the pose event does the first time it runs
    std::vector<std::string> expected;  // the messages of the run
};

// Sprites 0 and 1 are the fixture's skeleton; object 0 (sprite 0) shows "pose <sprite_index>" in its
// pose event and then, the first time only, does the case's action; object 1 (sprite 1) shows
// "other <sprite_index>" in its own; object 2 ends the game after four steps.
gamedata::GameData PoseGame(const e2e::TempFolder& folder, const PoseCase& c) {
    if (BuiltinVariable_Find("sprite_index") < 0) BuiltInVariables_Init();
    gamedata::GameData game = e2e::NamedGame("e2epose", "Pose event");
    game.strings = {"pose ", "other ", "sprite 0 exists "};
    game.sprites.push_back(skeleton_fixture::Sprite("spr_first", folder.File("first.png")));
    game.sprites.push_back(skeleton_fixture::Sprite("spr_second", folder.File("second.png")));
    std::map<std::string, gamedata::Function> functions;
    AddCode(game, functions, "gml_Object_obj_posed_Create_0", "pushi 0\nconv.i.v\npop.v.v self 1\n");
    AddCode(game, functions, "gml_Object_obj_posed_Other_58",
            Show(0, "push.v self b:sprite_index\n") +
                "push.v self 1\npushi 0\nconv.i.v\nset.v.v eq\nbf done\npushi 1\nconv.i.v\npop.v.v self 1\n" +
                c.action + Show(2, "pushi 0\nconv.i.v\ncall sprite_exists 1\n") + "done:\n");
    AddCode(game, functions, "gml_Object_obj_other_Other_58", Show(1, "push.v self b:sprite_index\n"));
    AddCode(game, functions, "gml_Object_obj_clock_Create_0", ClockCreate());
    AddCode(game, functions, "gml_Object_obj_clock_Step_0", ClockStep(4));
    for (auto& [name, f] : functions) game.bytecode.functions.push_back(f);
    gamedata::Object posed;
    posed.name = "obj_posed";
    posed.sprite = 0;
    posed.events[0].push_back({0, 0});
    posed.events[7].push_back({58, 1});
    gamedata::Object other;
    other.name = "obj_other";
    other.sprite = 1;
    other.events[7].push_back({58, 2});
    gamedata::Object clock;
    clock.name = "obj_clock";
    clock.events[0].push_back({0, 3});
    clock.events[3].push_back({0, 4});
    game.objects = {posed, other, clock};
    e2e::AddRoomWithOneInstance(game, "rm_pose", 100, 100);
    game.rooms[0]->instances.push_back({0, 0, 2, 100002, -1});
    game.header.lastInstanceId = 100002;
    return game;
}

// The pose event runs inside the drawing of the instance's skeleton; what it frees there (the state
// being posed, the sprite data the state reads) must not be used when the event returns. The draw
// that ran the event draws nothing more of the old state, and the new sprite is posed from the next
// draw on (its own pose event then runs).
TEST(InstanceLifetimeE2E, APoseEventThatFreesTheStateBeingPosedLeavesTheNewSpriteToTheNextDraw) {
    const PoseCase cases[] = {
        {"sprite_index set", "pushi 1\nconv.i.v\npop.v.v self b:sprite_index\n",
         {"pose 0", "sprite 0 exists 1", "pose 1", "pose 1"}},
        {"instance_change", "pushi 0\nconv.i.v\npushi 1\nconv.i.v\ncall instance_change 2\npopz.v\n",
         {"pose 0", "sprite 0 exists 1", "other 1", "other 1"}},
        // The sprite whose skeleton data the state reads is gone: the instance draws nothing after it.
        {"sprite_delete", "pushi 0\nconv.i.v\ncall sprite_delete 1\npopz.v\n", {"pose 0", "sprite 0 exists 0"}},
        // Destroyed in its pose event: the instance is drawn this time and is gone before the next draw.
        {"instance_destroy", "call instance_destroy 0\npopz.v\n", {"pose 0", "sprite 0 exists 1"}},
    };
    for (const PoseCase& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::TempFolder folder;
        const LifetimeRun r = PlayGame(folder, PoseGame(folder, c));
        ExpectCleanEnd(r);
        EXPECT_EQ(e2e::Lines(r.messages), c.expected) << r.all;
    }
}

// ---- instance values in script-object mode -----------------------------------------------------

constexpr uint32_t kKeptObjectModeFlag = 0x8000;  // game header info flag

struct KeptCase {
    const char* name;
    bool mortalPersistent;              // object 0 is persistent
    std::string mortalEndStep;          // object 0's End Step
    std::string action;                 // what the keeper does at its second step
    std::vector<std::string> expected;  // the messages of the run
};

// Object 1, the keeper (persistent, in room 0), keeps an instance of object 0 in global.e: at its
// first step global.e = instance_create(10, 20, 0) (only while list 0 does not exist); at every step
// it shows global.e.x and, in with (global.e), its own x; at its second step it does the case's
// action; at its fourth it ends the game. The collector runs at the start of every step.
gamedata::GameData KeptGame(const KeptCase& c) {
    if (BuiltinVariable_Find("x") < 0) BuiltInVariables_Init();
    gamedata::GameData game = e2e::NamedGame("e2ekept", "Kept instance");
    game.header.infoFlags = kKeptObjectModeFlag;
    game.header.roomOrder = {0, 1};
    game.strings = {"x=", "with "};
    const auto atStep = [](int n, const std::string& then, const char* label) {
        return "push.v self 1\npushi " + std::to_string(n) + "\nconv.i.v\nset.v.v eq\nbf " + label + "\n" + then +
               label + ":\n";
    };
    const std::string make =
        "pushi 2\nconv.i.v\npushi 0\nconv.i.v\ncall ds_exists 2\npushi 0\nconv.i.v\nset.v.v eq\nbf made\n"
        "pushi 0\nconv.i.v\npushi 20\nconv.i.v\npushi 10\nconv.i.v\ncall instance_create 3\npop.v.v global 1\n";
    const std::string step = "push.v self 1\npushi 1\nconv.i.v\nadd.v.v\npop.v.v self 1\n" + atStep(1, make, "made") +
                             Show(0, "push.v global 1\npush.v object b:x\n") +
                             "push.v global 1\npushenv.v wend\nwtop:\n" + Show(1, "push.v self b:x\n") +
                             "wend:\npopenv wtop\n" + atStep(2, c.action, "acted") +
                             atStep(4, "call game_end 0\npopz.v\n", "going");
    std::map<std::string, gamedata::Function> functions;
    AddCode(game, functions, "gml_Object_obj_mortal_Step_2", c.mortalEndStep);
    AddCode(game, functions, "gml_Object_obj_keeper_Create_0", "pushi 0\nconv.i.v\npop.v.v self 1\n");
    AddCode(game, functions, "gml_Object_obj_keeper_Step_0", step);
    for (auto& [name, f] : functions) game.bytecode.functions.push_back(f);
    // The variable slots the code names: global.e and the keeper's step count.
    game.bytecode.variables = {{"g0", -5, 0, {}}, {"e", -5, 1, {}}, {"v0", -1, 0, {}}, {"n", -1, 1, {}}};
    game.bytecode.globalCount = 2;
    game.bytecode.instanceCount = 2;
    gamedata::Object mortal;
    mortal.name = "obj_mortal";
    mortal.persistent = c.mortalPersistent;
    mortal.events[3].push_back({2, 0});
    gamedata::Object keeper;
    keeper.name = "obj_keeper";
    keeper.persistent = true;
    keeper.events[0].push_back({0, 1});
    keeper.events[3].push_back({0, 2});
    game.objects = {mortal, keeper};
    gamedata::Room first;
    first.name = "rm_first";
    first.speed = 60;
    first.instances.push_back({0, 0, 1, 100001, -1});
    gamedata::Room second;
    second.name = "rm_second";
    second.speed = 60;
    game.rooms = {first, second};
    return game;
}

// A value that holds an instance names nothing once the instance is gone, as its id would: reading
// a variable through it answers undefined, a with-statement over it runs nothing, and the collector
// that runs before every step never follows it into the freed instance.
TEST(InstanceLifetimeE2E, AKeptInstanceValueNamesNothingOnceTheInstanceIsGone) {
    const std::vector<std::string> gone = {"x=10", "with 10", "x=10", "with 10", "x=undefined", "x=undefined"};
    const std::string restartAction =
        "pushi 2\nconv.i.v\npushi 0\nconv.i.v\ncall ds_exists 2\npushi 1\nconv.i.v\nset.v.v eq\nbf first\n"
        "call game_end 0\npopz.v\nb restarted\n"
        "first:\ncall ds_list_create 0\npopz.v\ncall game_restart 0\npopz.v\nrestarted:\n";
    // The same, but the instance is kept only in the list the first round makes (global.e becomes
    // the keeper, which the restart gives up too): the collection at the end of the game, between
    // rooms, must still see what the list holds.
    const std::string restartListAction =
        "pushi 2\nconv.i.v\npushi 0\nconv.i.v\ncall ds_exists 2\npushi 1\nconv.i.v\nset.v.v eq\nbf first\n"
        "call game_end 0\npopz.v\nb restarted\n"
        "first:\npush.v global 1\ncall ds_list_create 0\ncall ds_list_add 2\npopz.v\n"
        "call @@This@@ 0\npop.v.v global 1\ncall game_restart 0\npopz.v\nrestarted:\n";
    const std::string gotoAction = "pushi 1\nconv.i.v\ncall room_goto 1\npopz.v\n";
    const KeptCase cases[] = {
        {"destroyed in its End Step", false, "call instance_destroy 0\npopz.v\n", "",
         {"x=10", "with 10", "x=undefined", "x=undefined", "x=undefined"}},
        {"room_restart", false, "", "call room_restart 0\npopz.v\n", gone},
        {"room_goto", false, "", gotoAction, gone},
        // The first round makes data structure 0, which a restart keeps: the second round makes no
        // new instance, and the value kept over the restart is read.
        {"game_restart", false, "", restartAction, gone},
        {"game_restart, kept in a list", false, "", restartListAction, gone},
        // A persistent instance goes to the next room as itself: the value names it there.
        {"persistent, room_goto", true, "", gotoAction,
         {"x=10", "with 10", "x=10", "with 10", "x=10", "with 10", "x=10", "with 10"}},
        // A restarted game starts with instances of its own.
        {"persistent, game_restart", true, "", restartAction, gone},
    };
    for (const KeptCase& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::TempFolder folder;
        const LifetimeRun r = PlayGame(folder, KeptGame(c));
        ExpectCleanEnd(r);
        EXPECT_EQ(e2e::Lines(r.messages), c.expected) << r.all;
    }
}

}  // namespace
