// What a headless run of `runner` does from start to end, and what its error
// reports say, seen from outside: the exit status, the messages a game said
// and the error console's file.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "E2EBytecode.h"
#include "E2ESupport.h"
#include "core/Code_Variable.h"
#include "world/Variable_BuiltIn.h"

namespace {

// Code that says string `text` and then runs `then`.
std::string SayThen(int text, const std::string& then) {
    return "push.s " + std::to_string(text) + "\nconv.s.v\ncall show_debug_message 1\npopz.v\n" + then +
           "pushi 0\nconv.i.v\nret.v";
}

struct LifeRun {
    e2e::Run run;
    std::vector<std::string> messages;  // show_debug_message lines
    std::string debug;                  // the error console's file
    std::string all;
};

LifeRun RunHeadless(const e2e::TempFolder& folder, const gamedata::GameData& game) {
    LifeRun r;
    const std::string container = folder.File("life.win");
    EXPECT_TRUE(e2e::Write(container, gamedata::WriteContainer(game)));
    const std::string debug = folder.File("debug.txt");
    r.run = e2e::Execute("runner", "-headless -noaudio -debugoutput \"" + debug + "\" -game \"" + container + "\"",
                         folder.File("log.txt"), "XDG_DATA_HOME=\"" + folder.File("data") + "\"");
    r.debug = e2e::ReadFile(debug);
    r.messages = e2e::Lines(r.debug);
    r.all = r.run.out + "\n--- log\n" + r.run.log + "\n--- debug\n" + r.debug;
    return r;
}

// Headless runs end right after the creation code of the first room entered
// that has one, not after the first room: a first room without creation code
// plays on like any other until the game goes to a room with some.
TEST(RunLifeE2E, HeadlessEndsAfterTheFirstRoomCreationCodeThatRuns) {
    gamedata::GameData game;
    game.header.gameName = "e2elife";
    game.header.displayName = "Life";
    game.header.roomOrder = {0, 1};
    game.header.lastInstanceId = 100002;
    game.strings = {"stepped in one", "stepped in two", "room two code"};
    std::map<std::string, gamedata::Function> functions;
    game.bytecode.code.push_back(
        e2e::BytecodeEntry("gml_Object_obj_mover_Step_0", SayThen(0, "call room_goto_next 0\npopz.v\n"), 0, functions));
    game.bytecode.code.push_back(
        e2e::BytecodeEntry("gml_Object_obj_ender_Step_0", SayThen(1, "call game_end 0\npopz.v\n"), 1, functions));
    game.bytecode.code.push_back(e2e::BytecodeEntry("gml_RoomCC_rm_two_Create", SayThen(2, ""), 2, functions));
    for (auto& [name, f] : functions) game.bytecode.functions.push_back(f);
    gamedata::Object mover, ender;
    mover.name = "obj_mover";
    mover.events[3].push_back({0, 0});
    ender.name = "obj_ender";
    ender.events[3].push_back({0, 1});
    game.objects = {mover, ender};
    e2e::AddRoomWithOneInstance(game, "rm_one");
    gamedata::Room two;
    two.name = "rm_two";
    two.speed = 60;
    two.creationCode = 2;
    two.instances.push_back({0, 0, 1, 100002, -1});
    game.rooms.push_back(two);

    e2e::TempFolder folder;
    const LifeRun r = RunHeadless(folder, game);
    EXPECT_EQ(r.run.status, 0) << r.all;
    // The first room stepped (no creation code there); the second room's code ran and
    // the process ended before anything in that room stepped.
    EXPECT_EQ(r.messages, (std::vector<std::string>{"stepped in one", "room two code"})) << r.all;
}

// A "#line FILE N" directive renumbers the source lines after it, also when it
// is the source's very first line: an error report names the line it gives.
TEST(RunLifeE2E, ErrorReportHonoursALineDirectiveOnTheSourcesFirstLine) {
    gamedata::GameData game = e2e::NamedGame("e2eline", "Lines");
    game.strings = {"text"};
    std::map<std::string, gamedata::Function> functions;
    // A string less a number: the interpreter's own error, which names the running line.
    game.bytecode.code.push_back(e2e::BytecodeEntry(
        "gml_Object_obj_fail_Create_0", "push.s 0\nconv.s.v\npushi 99\nconv.i.v\nsub.v.v\npopz.v\npushi 0\nconv.i.v\nret.v",
        0, functions));
    for (auto& [name, f] : functions) game.bytecode.functions.push_back(f);
    gamedata::Object fail;
    fail.name = "obj_fail";
    fail.events[0].push_back({0, 0});
    game.objects = {fail};
    e2e::AddRoomWithOneInstance(game, "rm_fail");

    const struct {
        const char* source;
        uint32_t textOffset;  // where the failing statement starts
        const char* reported;
    } cases[] = {
        {"#line rooms.gml 12\nx = \"text\" - 99;\n", 19, "(line 12) - x = \"text\" - 99;"},
        {"// intro\n#line rooms.gml 30\n\nx = \"text\" - 99;\n", 29, "(line 31) - x = \"text\" - 99;"},
        {"y = 1;\nx = \"text\" - 99;\n", 7, "(line 2) - x = \"text\" - 99;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        e2e::TempFolder folder;
        gamedata::CodeDebug debug;
        debug.source = c.source;
        debug.lines = {{0, c.textOffset}};
        ASSERT_TRUE(e2e::Write(folder.File("life.qbdebug"), gamedata::WriteDebugFile({{debug}, {}})));
        const LifeRun r = RunHeadless(folder, game);
        EXPECT_NE(r.debug.find("ERROR in"), std::string::npos) << r.all;
        EXPECT_NE(r.debug.find(c.reported), std::string::npos) << r.all;
    }
}

}  // namespace

// An error report's header names the event that ran and its object, here the game's second object
// type, also when the failing handler was called from another (a user event from the create event).
TEST(RunLifeE2E, ErrorReportNamesTheRunningEventAndObject) {
    const std::string fails = "push.s 0\nconv.s.v\npushi 99\nconv.i.v\nsub.v.v\npopz.v\npushi 0\nconv.i.v\nret.v";
    const struct {
        const char* name;
        std::string create;
        const char* header;
    } cases[] = {
        {"in create", fails, "ERROR in\naction number 1\nof Create Event\nfor object obj_fail:\n\n\n"},
        {"in a user event", "pushi 0\nconv.i.v\ncall event_user 1\npopz.v\npushi 0\nconv.i.v\nret.v",
         "ERROR in\naction number 1\nof Other Event: User Defined 0\nfor object obj_fail:\n\n\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gamedata::GameData game = e2e::NamedGame("e2enames", "Names");
        game.strings = {"text"};
        std::map<std::string, gamedata::Function> functions;
        game.bytecode.code.push_back(e2e::BytecodeEntry("gml_Object_obj_fail_Create_0", c.create, 0, functions));
        game.bytecode.code.push_back(e2e::BytecodeEntry("gml_Object_obj_fail_Other_10", fails, 1, functions));
        for (auto& [name, f] : functions) game.bytecode.functions.push_back(f);
        gamedata::Object idle, fail;
        idle.name = "obj_idle";
        fail.name = "obj_fail";
        fail.events[0].push_back({0, 0});
        fail.events[7].push_back({10, 1});
        game.objects = {idle, fail};
        e2e::AddRoomWithOneInstance(game, "rm_names");
        game.rooms[0]->instances[0].object = 1;
        e2e::TempFolder folder;
        const LifeRun r = RunHeadless(folder, game);
        EXPECT_NE(r.debug.find(c.header), std::string::npos) << r.all;
    }
}

// A report a built-in makes while an event runs names the event's code, as the interpreter's own
// errors do: its line and the line's text with the debug file, its name alone without. A cycle of
// parents is refused (not fatal), error_last then holds that report, and a write into what is not
// an array ends the run.
TEST(RunLifeE2E, ABuiltinsReportNamesTheRunningCode) {
    if (BuiltinVariable_Find("error_last") < 0) BuiltInVariables_Init();  // the assembler names built-in variables
    e2e::BytecodeGame g;
    g.game = e2e::NamedGame("e2ebuiltin", "Built-ins");
    using e2e::Call, e2e::Num;
    const std::vector<std::string> statements = {
        Call("object_set_parent", {Num(1), Num(0)}) + "popz.v\n",
        g.PushText("last: ") + "pushb b:error_last\nadd.v.v\ncall show_debug_message 1\npopz.v\n",
        Call("array_set", {Num(7), Num(0), Num(1)}) + "popz.v\n",
    };
    const std::vector<std::string> lines = {"object_set_parent(obj_base, obj_child);",
                                            "show_debug_message(\"last: \" + error_last);", "array_set(7, 0, 1);"};
    gamedata::CodeDebug debug;
    debug.source = "";
    std::string code;
    for (size_t i = 0; i < statements.size(); ++i) {
        std::map<std::string, gamedata::Function> unused;
        const auto at = static_cast<uint32_t>(e2e::BytecodeEntry("size", code, 0, unused).bytecode.size());
        debug.lines.push_back({at, static_cast<uint32_t>(debug.source->size())});
        *debug.source += lines[i] + "\n";
        code += statements[i];
    }
    const int32_t create = g.Code("gml_Object_obj_child_Create_0", code);
    gamedata::Object child, base;
    child.name = "obj_child";
    child.parent = 1;
    child.events[0].push_back({0, create});
    base.name = "obj_base";
    g.game.objects = {child, base};
    e2e::AddRoomWithOneInstance(g.game, "rm_builtin");
    const gamedata::GameData game = g.Finish();

    const std::string header = "ERROR in\naction number 1\nof Create Event\nfor object obj_child:\n\n\n";
    const std::string rule(92, '#');
    for (const bool withDebug : {true, false}) {
        SCOPED_TRACE(withDebug ? "debug file" : "no debug file");
        e2e::TempFolder folder;
        if (withDebug) {
            ASSERT_TRUE(e2e::Write(folder.File("life.qbdebug"), gamedata::WriteDebugFile({{debug}, {}})));
        }
        const auto at = [&](int line) {
            return withDebug ? " at gml_Object_obj_child_Create_0 (line " + std::to_string(line) + ") - " +
                                   lines[static_cast<size_t>(line - 1)] + "\n"
                             : std::string("at gml_Object_obj_child_Create_0\n");
        };
        const LifeRun r = RunHeadless(folder, game);
        EXPECT_EQ(r.run.status, 1) << r.all;
        const std::string refused = rule + "\n" + header + "Creating a cycle in the parent relation.\n" + at(1) + rule;
        EXPECT_NE(r.debug.find("ERROR!!! :: " + refused), std::string::npos) << r.all;
        EXPECT_NE(r.debug.find("last: " + refused), std::string::npos) << r.all;
        EXPECT_NE(r.debug.find("ERROR!!! :: " + rule + "\nFATAL " + header + "array_set :: argument 0 is not an array\n" +
                               at(3) + rule),
                  std::string::npos)
            << r.all;
    }
}

// A constant the game's options define with an invalid name is shown to the player as a message
// (headless: the debug console's line) and the start-up stops.
TEST(RunLifeE2E, InvalidConstantNameIsShownAsAMessage) {
    gamedata::GameData game = e2e::NamedGame("e2econst", "Constants");
    game.options.constants = {{"good_one", "1"}, {" 9lives ", "2"}};
    gamedata::Object idle;
    idle.name = "obj_idle";
    game.objects = {idle};
    e2e::AddRoomWithOneInstance(game, "rm_const");
    e2e::TempFolder folder;
    const LifeRun r = RunHeadless(folder, game);
    EXPECT_NE(r.all.find("Constant name 9lives  is not valid.\n"), std::string::npos) << r.all;
    EXPECT_NE(r.run.status, 0) << r.all;
}
