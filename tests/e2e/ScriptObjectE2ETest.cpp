// Containers in script-object mode played by `runner`: bytecode that throws
// in a called script and catches in the caller, then a try with only a
// finally block passes its exception on to nobody, which ends the run with
// the unhandled-exception message; and bytecode whose function keeps the
// variables of the call that made it from step to step, which reads the
// "resource" object and an instance's built-in variable as a property; and
// an object's text and number where the runner's own conversions meet it.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>

#include "E2ESupport.h"
#include "E2EBytecode.h"
#include "core/Code_Variable.h"
#include "world/Variable_BuiltIn.h"

namespace {

constexpr uint32_t kScriptObjectMode = 0x8000;  // game header info flag

using e2e::BytecodeEntry;

gamedata::GameData ThrowingGame() {
    gamedata::GameData game = e2e::NamedGame("e2ejs", "Script objects");
    game.header.infoFlags = kScriptObjectMode;
    game.strings = {"caught ", "boom", "finally ran", "second", "after the catch"};
    std::map<std::string, gamedata::Function> functions;
    // Create event: try { scr_thrower() } catch (e) { show "caught " + e };
    // try { new 5 } catch (e) { show "caught " + e }; then a finally-only try around a throw.
    const std::string create =
        "pushi -1\nconv.i.v\npushi @catch\nconv.i.v\ncall @@try_hook@@ 2\npopz.v\n"
        "call scr_thrower 0\npopz.v\ncall @@try_unhook@@ 0\npopz.v\nb second\n"
        "catch:\npop.v.v 0\ncall @@try_unhook@@ 0\npopz.v\ncall @@finish_catch@@ 0\npopz.v\n"
        "push.s 0\nconv.s.v\npush.v 0\nadd.v.v m1\ncall show_debug_message 1\npopz.v\n"
        "second:\npushi -1\nconv.i.v\npushi @native\nconv.i.v\ncall @@try_hook@@ 2\npopz.v\n"
        "pushi 5\nconv.i.v\ncall @@new@@ 1\npopz.v\ncall @@try_unhook@@ 0\npopz.v\nb last\n"
        "native:\npop.v.v 0\ncall @@try_unhook@@ 0\npopz.v\ncall @@finish_catch@@ 0\npopz.v\n"
        "push.s 0\nconv.s.v\npush.v 0\nadd.v.v m1\ncall show_debug_message 1\npopz.v\n"
        "push.s 4\nconv.s.v\ncall show_debug_message 1\npopz.v\n"
        "last:\npushi @fin\nconv.i.v\npushi -1\nconv.i.v\ncall @@try_hook@@ 2\npopz.v\n"
        "push.s 3\nconv.s.v\ncall @@throw@@ 1\npopz.v\npushi 0\nconv.i.v\nret.v\n"
        "fin:\npopz.v\ncall @@try_unhook@@ 0\npopz.v\npush.s 2\nconv.s.v\ncall show_debug_message 1\npopz.v\n"
        "call @@finish_finally@@ 0\npopz.v\npushi 0\nconv.i.v\nret.v";
    const std::string thrower = "push.s 1\nconv.s.v\ncall @@throw@@ 1\npopz.v\npushi 0\nconv.i.v\nret.v";
    game.bytecode.code.push_back(BytecodeEntry("gml_Object_obj_js_Create_0", create, 0, functions));
    game.bytecode.code.push_back(BytecodeEntry("gml_Script_scr_thrower", thrower, 1, functions));
    for (auto& [name, f] : functions) game.bytecode.functions.push_back(f);
    game.scripts.push_back(gamedata::Script{"scr_thrower", 1});
    gamedata::Object object;
    object.name = "obj_js";
    object.events[0].push_back({0, 0});
    game.objects = {object};
    e2e::AddRoomWithOneInstance(game, "rm_js");
    return game;
}

// The game written into the folder and run headless by the runner; what show_debug_message wrote
// comes back in `messages`, and `all` holds everything said for a failure's message.
struct HeadlessRun {
    e2e::Run run;
    std::string messages;
    std::string all;
};
HeadlessRun RunHeadless(const e2e::TempFolder& folder, const std::string& file, const gamedata::GameData& game) {
    HeadlessRun result;
    if (!e2e::Write(folder.File(file), gamedata::WriteContainer(game))) {
        result.all = "could not write " + folder.File(file);
        result.run.status = -1;
        return result;
    }
    const std::string debug = folder.File("debug.txt");
    result.run = e2e::Execute("runner", "-headless -debugoutput \"" + debug + "\" -game \"" + folder.File(file) + "\"",
                              folder.File("log.txt"));
    result.messages = e2e::ReadFile(debug);
    result.all = result.run.out + result.run.log + result.messages;
    return result;
}

TEST(ScriptObjectE2E, ACalleesThrowIsCaughtByTheCallerAndAnUnhandledOneEndsTheRun) {
    e2e::TempFolder folder;
    const auto [run, messages, all] = RunHeadless(folder, "js.win", ThrowingGame());
    EXPECT_EQ(run.status, 1) << all;
    // The callee's throw, then a TypeError thrown by the model itself (its text from Error.prototype.toString), each
    // caught by the caller; then the finally.
    EXPECT_TRUE(e2e::InOrder(e2e::Lines(messages), {"caught boom",
                                                    "caught TypeError: Trying to construct something which isn't an object",
                                                    "after the catch", "finally ran"}))
        << messages;
    EXPECT_NE(all.find("Unable to find a handler for exception second"), std::string::npos) << all;
    // The run ends with status 1 either way: under the sanitizers a memory error
    // must not be what ended it (a fatal error leaves the run's objects to the exit).
    EXPECT_EQ(all.find("ERROR: AddressSanitizer"), std::string::npos) << all;
    EXPECT_EQ(all.find("runtime error:"), std::string::npos) << all;
}

// Prints a label followed by resource[key] (strings `label` and `key`; string 2 is "resource").
std::string ShowResource(int label, int key) {
    return "push.s " + std::to_string(label) + "\nconv.s.v\npush.s " + std::to_string(key) +
           "\nconv.s.v\npush.s 2\nconv.s.v\ncall @@GlobalScope@@ 0\npush.v key 0\npush.v key 0\n"
           "call string 1\nadd.v.v\ncall show_debug_message 1\npopz.v\n";
}

gamedata::GameData ClosureGame() {
    // The built-in variables by name, numbered as the runner numbers them.
    if (BuiltinVariable_Find("x") < 0) BuiltInVariables_Init();
    gamedata::GameData game = e2e::NamedGame("e2eclosure", "Script functions");
    game.header.infoFlags = kScriptObjectMode;
    game.strings = {"obj_js=", "obj_js", "resource", "obj_twin=", "obj_twin", "scr_inc=", "scr_inc", "count ", "x="};
    std::map<std::string, gamedata::Function> functions;
    // Create event: the resource object's answers, then self.f = scr_counter(2), then self.x read as a property.
    const std::string create = ShowResource(0, 1) + ShowResource(3, 4) + ShowResource(5, 6) +
                               "pushi 2\nconv.i.v\ncall scr_counter 1\npop.v.v self 1\n"
                               "push.s 8\nconv.s.v\ncall @@This@@ 0\npush.v object b:x\ncall string 1\nadd.v.v\n"
                               "call show_debug_message 1\npopz.v\npushi 0\nconv.i.v\nret.v";
    // Step event: r = self.f(); show "count " + r; the game ends when r reaches 24.
    const std::string step =
        "push.s 7\nconv.s.v\ncall @@GlobalScope@@ 0\npush.v self 1\ncallv 0\npop.v.v 1\n"
        "push.v 1\ncall string 1\nadd.v.v\ncall show_debug_message 1\npopz.v\n"
        "push.v 1\npush.d 24\nconv.d.v\nset.v.v ge\nbf done\ncall game_end 0\npopz.v\n"
        "done:\npushi 0\nconv.i.v\nret.v";
    // scr_counter(a): n = a * 10; answers a function of scr_inc made here, after which n = n + 1.
    const std::string counter =
        "push.v -13 id:0\npush.d 10\nconv.d.v\nmul.v.v\npop.v.v 1\n"
        "push.i 100001\nconv.i.v\ncall @@script_ref@@ 1\n"
        "push.v 1\npushi 1\nconv.i.v\nadd.v.v\npop.v.v 1\nret.v";
    // scr_inc: n (a variable of the call that made it) = n + 1; answers n.
    const std::string inc = "push.v -12 1\npushi 1\nconv.i.v\nadd.v.v\npop.v.v -12 1\npush.v -12 1\nret.v";
    game.bytecode.code.push_back(BytecodeEntry("gml_Object_obj_js_Create_0", create, 0, functions));
    game.bytecode.code.push_back(BytecodeEntry("gml_Object_obj_js_Step_0", step, 1, functions));
    game.bytecode.code.push_back(BytecodeEntry("gml_Script_scr_counter", counter, 2, functions));
    game.bytecode.code.push_back(BytecodeEntry("gml_Script_scr_inc", inc, 3, functions));
    for (auto& [name, f] : functions) game.bytecode.functions.push_back(f);
    game.scripts.push_back(gamedata::Script{"scr_counter", 2});
    game.scripts.push_back(gamedata::Script{"scr_inc", 3});
    gamedata::Object object;
    object.name = "obj_js";
    object.events[0].push_back({0, 0});
    object.events[3].push_back({0, 1});
    gamedata::Object twin;
    twin.name = "obj_twin";  // object 1, and sprite 0 of the same name: the sprite's index wins
    game.objects = {object, twin};
    gamedata::Sprite sprite;
    sprite.name = "obj_twin";
    game.sprites.push_back(sprite);
    e2e::AddRoomWithOneInstance(game, "rm_js", 32, 48);
    return game;
}

TEST(ScriptObjectE2E, AFunctionKeepsItsMakersVariablesFromStepToStep) {
    e2e::TempFolder folder;
    const auto [run, messages, all] = RunHeadless(folder, "closure.win", ClosureGame());
    EXPECT_EQ(run.status, 0) << all;
    // scr_counter(2) returned with n = 21 before the first step; the collector ran before every step.
    EXPECT_TRUE(e2e::InOrder(e2e::Lines(messages), {"obj_js=0", "obj_twin=0", "scr_inc=1", "x=32", "count 22",
                                                    "count 23", "count 24"}))
        << all;
    EXPECT_EQ(all.find("ERROR"), std::string::npos) << all;
}

// An object value met by the runner's own conversions takes its text from the object model (the
// global object's toString, not an empty text), and a script operator's number from the model's
// primitive of it (NaN from that text, not a TypeError for an object without one).
gamedata::GameData ObjectTextGame() {
    gamedata::GameData game = e2e::NamedGame("e2eobjtext", "Object text");
    game.header.infoFlags = kScriptObjectMode;
    game.strings = {"global=", "ok", "times one="};
    std::map<std::string, gamedata::Function> functions;
    const std::string create =
        "push.s 0\nconv.s.v\ncall @@GlobalScope@@ 0\ncall string 1\nadd.v.v\ncall show_debug_message 1\npopz.v\n"
        "push.s 2\nconv.s.v\ncall @@GlobalScope@@ 0\npushi 1\nconv.i.v\nmul.v.v m1\ncall string 1\nadd.v.v\n"
        "call show_debug_message 1\npopz.v\n"
        "push.s 1\nconv.s.v\ncall show_debug_message 1\npopz.v\ncall game_end 0\npopz.v\npushi 0\nconv.i.v\nret.v";
    game.bytecode.code.push_back(BytecodeEntry("gml_Object_obj_text_Create_0", create, 0, functions));
    for (auto& [name, f] : functions) game.bytecode.functions.push_back(f);
    gamedata::Object object;
    object.name = "obj_text";
    object.events[0].push_back({0, 0});
    game.objects = {object};
    e2e::AddRoomWithOneInstance(game, "rm_text");
    return game;
}

TEST(ScriptObjectE2E, AnObjectsTextComesFromTheObjectModel) {
    e2e::TempFolder folder;
    const auto [run, messages, all] = RunHeadless(folder, "text.win", ObjectTextGame());
    EXPECT_EQ(run.status, 0) << all;
    EXPECT_TRUE(e2e::InOrder(e2e::Lines(messages), {"global=[object Object]", "times one=NaN", "ok"})) << all;
}

}  // namespace

namespace {

// try { body } catch (e) { show label + e }, with labels numbered by `n`; the caught value goes to local 1.
std::string Caught(e2e::BytecodeGame& g, int n, const std::string& body, const std::string& label) {
    const std::string c = "caught" + std::to_string(n), e = "past" + std::to_string(n);
    return "pushi -1\nconv.i.v\npushi @" + c + "\nconv.i.v\ncall @@try_hook@@ 2\npopz.v\n" + body +
           "call @@try_unhook@@ 0\npopz.v\nb " + e + "\n" + c +
           ":\npop.v.v 1\ncall @@try_unhook@@ 0\npopz.v\ncall @@finish_catch@@ 0\npopz.v\n" + g.PushText(label) +
           "push.v 1\nadd.v.v m1\ncall show_debug_message 1\npopz.v\n" + e + ":\n";
}

// Object values that hold no object: what instance_find answers when it finds nothing (local 0), and
// what an instance value kept in a global (global 1) becomes after a load. Reading a property of
// one, by name or by key, and calling one are the TypeError of an undefined value, which a try
// catches and which, uncaught, ends the run reported; writing one stores nothing and the code goes on.
gamedata::GameData NoObjectGame() {
    if (BuiltinVariable_Find("x") < 0) BuiltInVariables_Init();
    e2e::BytecodeGame g;
    g.game = e2e::NamedGame("e2enoobject", "No object");
    g.game.header.infoFlags = kScriptObjectMode;
    const std::string create =
        e2e::Call("instance_find", {e2e::Num(0), e2e::Num(5)}) + "pop.v.v 0\n" +
        Caught(g, 0, g.Show("read=", "push.v 0\npush.v object b:x\n"), "caught read ") +
        Caught(g, 1, g.Show("key=", g.PushText("x") + "push.v 0\npush.v key 0\n"), "caught key ") +
        Caught(g, 2, "push.v 0\npush.v 0\npush.v object 1\ncallv 0\npopz.v\n", "caught call ") +
        "pushi 1\nconv.i.v\npush.v 0\npop.v.v object 1\n" + g.Show("after write", g.PushText("")) +
        "pushi 1\nconv.i.v\n" + g.PushText("x") + "push.v 0\npop.v.v key 1\n" +
        g.Show("after key write", g.PushText("")) +
        e2e::Call("instance_find", {e2e::Num(0), e2e::Num(0)}) + "pop.v.v global 1\n" +
        g.Show("kept x=", "push.v global 1\npush.v object b:x\n") +
        e2e::Call("game_save", {g.PushText("noobject.sav")}) + "popz.v\n" +
        e2e::Call("game_load", {g.PushText("noobject.sav")}) + "popz.v\n";
    // The first step runs after the load: the game is asked to end, so that a read that ended the
    // event silently would let it end cleanly.
    const std::string step = "call game_end 0\npopz.v\n" +
                             Caught(g, 3, g.Show("loaded x=", "push.v global 1\npush.v object b:x\n"),
                                    "caught after load ") +
                             g.Show("uncaught next", g.PushText("")) + "push.v global 1\npush.v object b:x\npopz.v\n" +
                             g.Show("not reached", g.PushText(""));
    g.Code("gml_Object_obj_probe_Create_0", create);
    g.Code("gml_Object_obj_probe_Step_0", step);
    gamedata::Object object;
    object.name = "obj_probe";
    object.events[0].push_back({0, 0});
    object.events[3].push_back({0, 1});
    g.game.objects = {object};
    e2e::AddRoomWithOneInstance(g.game, "rm_probe");
    return g.Finish();
}

TEST(ScriptObjectE2E, APropertyOfAValueHoldingNoObjectIsATypeError) {
    const e2e::PlayedGame played = e2e::PlayGame(NoObjectGame());
    std::vector<std::string> lines = e2e::Lines(played.messages);
    // Each caught error, in order, with the text of an undefined value's (its id part left out).
    std::vector<std::string> caught;
    for (const std::string& line : lines)
        if (line.rfind("caught ", 0) == 0) caught.push_back(line);
    ASSERT_EQ(caught.size(), 4u) << played.all;
    EXPECT_EQ(caught[0].rfind("caught read TypeError: ", 0), 0u) << caught[0];
    EXPECT_NE(caught[0].find("cannot be resolved."), std::string::npos) << caught[0];
    EXPECT_EQ(caught[1].rfind("caught key TypeError: ", 0), 0u) << caught[1];
    EXPECT_EQ(caught[2].rfind("caught call TypeError: ", 0), 0u) << caught[2];
    EXPECT_EQ(caught[3].rfind("caught after load TypeError: ", 0), 0u) << caught[3];
    EXPECT_NE(caught[3].find("cannot be resolved."), std::string::npos) << caught[3];
    EXPECT_TRUE(e2e::InOrder(lines, {"after write", "after key write", "kept x=0", "uncaught next"})) << played.all;
    // Uncaught, it ends the run with the report of an unhandled exception; the code after it never runs.
    EXPECT_EQ(played.run.status, 1) << played.all;
    EXPECT_NE(played.all.find("Unable to find a handler for exception TypeError"), std::string::npos) << played.all;
    EXPECT_EQ(played.messages.find("not reached"), std::string::npos) << played.all;
    EXPECT_EQ(played.all.find("ERROR: AddressSanitizer"), std::string::npos) << played.all;
}

}  // namespace
