// A container played by `runner` whose code takes the interpreter's fused
// forms in a game's own shapes: a map filled with sparse whole-number keys
// made with `mod`, `mod` of negative reals, variables of the global object
// and of an instance updated by one another, and a `mod` by zero, which
// ends the run with the division error; and scripts that start by storing
// their arguments in locals, called in a loop beside `s = s + i mod 7.5`,
// and from each other, one of them failing; and counted loops whose bodies
// take `mod`, one of which meets a `mod` by zero that the report names by
// its line.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "E2EBytecode.h"
#include "E2ESupport.h"
#include "core/Code_Variable.h"
#include "world/Variable_BuiltIn.h"

namespace {

// Shows strings[label] + string(the value the code leaves on the stack).
std::string ShowValue(int label, const std::string& value) {
    return "push.s " + std::to_string(label) + "\nconv.s.v\n" + value +
           "call string 1\nadd.v.v\ncall show_debug_message 1\npopz.v\n";
}

gamedata::GameData LoopsGame() {
    gamedata::GameData game = e2e::NamedGame("e2eloops", "Interpreter loops");
    game.strings = {"sum ", "mod ", "global ", "self ", "unreached"};
    std::map<std::string, gamedata::Function> functions;
    // m = ds_map_create(); for (i = 0; i < 1000; i++) { k = i * 7919 mod 1000003;
    // ds_map_set(m, k, i); s += ds_map_find_value(m, k) } (locals: s 0, i 1, m 3, k 4).
    const std::string mapLoop =
        "call ds_map_create 0\npop.v.v 3\npushi 0\nconv.i.v\npop.v.v 0\npushi 0\nconv.i.v\npop.v.v 1\n"
        "top:\npush.v 1\npush.i 1000\nconv.i.v\nset.v.v lt\nbf done\n"
        "push.v 1\npush.i 7919\nconv.i.v\nmul.v.v\npush.i 1000003\nconv.i.v\nmod.v.v\npop.v.v 4\n"
        "push.v 1\npush.v 4\npush.v 3\ncall ds_map_set 3\npopz.v\n"
        "push.v 0\npush.v 4\npush.v 3\ncall ds_map_find_value 2\nadd.v.v\npop.v.v 0\n"
        "push.v 1\npushi 1\nconv.i.v\nadd.v.v\npop.v.v 1\nb top\ndone:\n";
    // (-7.5 mod 2) * 2 + (-7 mod 3) * 10: -3 - 10.
    const std::string mods = "push.d -7.5\nconv.d.v\npush.d 2\nconv.d.v\nmod.v.v\npushi 2\nconv.i.v\nmul.v.v\n"
                             "push.d -7\nconv.d.v\npushi 3\nconv.i.v\nmod.v.v\npushi 10\nconv.i.v\nmul.v.v\nadd.v.v\n";
    // global.a = 0, global.b = 0.5, self.c = 1, self.d = 2; 100 rounds of a += b; c += d; c += a.
    const std::string variables =
        "pushi 0\nconv.i.v\npop.v.v global 1\npush.d 0.5\nconv.d.v\npop.v.v global 2\n"
        "pushi 1\nconv.i.v\npop.v.v self 3\npushi 2\nconv.i.v\npop.v.v self 4\npushi 0\nconv.i.v\npop.v.v 1\n"
        "again:\npush.v 1\npush.i 100\nconv.i.v\nset.v.v lt\nbf over\n"
        "push.v global 1\npush.v global 2\nadd.v.v\npop.v.v global 1\n"
        "push.v self 3\npush.v self 4\nadd.v.v\npop.v.v self 3\n"
        "push.v self 3\npush.v global 1\nadd.v.v\npop.v.v self 3\n"
        "push.v 1\npushi 1\nconv.i.v\nadd.v.v\npop.v.v 1\nb again\nover:\n";
    const std::string create = mapLoop + ShowValue(0, "push.v 0\n") + ShowValue(1, mods) + variables +
                               ShowValue(2, "push.v global 1\n") + ShowValue(3, "push.v self 3\n") +
                               "push.d 5\nconv.d.v\npushi 0\nconv.i.v\nmod.v.v\npopz.v\n" +
                               ShowValue(4, "pushi 0\nconv.i.v\n") + "pushi 0\nconv.i.v\nret.v";
    gamedata::CodeEntry entry = e2e::BytecodeEntry("gml_Object_obj_loops_Create_0", create, 0, functions);
    entry.locals = 5;
    game.bytecode.code.push_back(entry);
    // The variable slots the code names (its words name them by number already).
    for (int32_t slot = 0; slot < 3; ++slot)
        game.bytecode.variables.push_back({"g" + std::to_string(slot), -5, slot, {}});
    for (int32_t slot = 0; slot < 5; ++slot)
        game.bytecode.variables.push_back({"v" + std::to_string(slot), -1, slot, {}});
    game.bytecode.globalCount = 3;
    game.bytecode.instanceCount = 5;
    for (auto& [name, f] : functions) game.bytecode.functions.push_back(f);
    gamedata::Object object;
    object.name = "obj_loops";
    object.events[0].push_back({0, 0});
    game.objects = {object};
    e2e::AddRoomWithOneInstance(game, "rm_loops");
    return game;
}

TEST(InterpreterLoopsE2E, FusedFormsAnswerAsTheGameExpectsAndModByZeroIsAnError) {
    e2e::TempFolder folder;
    ASSERT_TRUE(e2e::Write(folder.File("loops.win"), gamedata::WriteContainer(LoopsGame())));
    const std::string debug = folder.File("debug.txt");
    const e2e::Run run = e2e::Execute("runner", "-headless -debugoutput \"" + debug + "\" -game \"" +
                                                    folder.File("loops.win") + "\"",
                                      folder.File("log.txt"));
    const std::string messages = e2e::ReadFile(debug);
    const std::string all = run.out + run.log + messages;
    // 0 + 1 + ... + 999 through the map; -3 - 10; 100 halves; 1 + 100 * 2 + (0.5 + 1 + ... + 50).
    EXPECT_TRUE(e2e::InOrder(e2e::Lines(messages), {"sum 499500", "mod -13", "global 50", "self 2726"})) << all;
    EXPECT_NE(all.find("DoMod :: Divide by zero"), std::string::npos) << all;
    EXPECT_EQ(messages.find("unreached"), std::string::npos) << all;
}

// Scripts that start with statements, as a game writes them: `a = argument0; b = argument1;
// return a - b` called in a loop with a changing argument, `s = s + i mod 7.5` beside it, and
// `a = argument0; return a` given a text (which takes the plain path).
gamedata::GameData CallsGame() {
    if (BuiltinVariable_Find("argument0") < 0) BuiltInVariables_Init();  // the assembler names argument0 by its index
    gamedata::GameData game = e2e::NamedGame("e2ecalls", "Interpreter calls");
    game.strings = {"calls ", "same ", "straße"};
    std::map<std::string, gamedata::Function> functions;
    // s = 0; for (i = 0; i < 200; i++) { s = s + scr_diff(i, 0.5); s = s + i mod 7.5 }
    const std::string create =
        "pushi 0\nconv.i.v\npop.v.v 0\npushi 0\nconv.i.v\npop.v.v 1\n"
        "top:\npush.v 1\npush.i 200\nconv.i.v\nset.v.v lt\nbf done\n"
        "push.v 0\npush.d 0.5\nconv.d.v\npush.v 1\ncall scr_diff 2\nadd.v.v\npop.v.v 0\n"
        "push.v 0\npush.v 1\npush.d 7.5\nconv.d.v\nmod.v.v\nadd.v.v\npop.v.v 0\n"
        "push.v 1\npushi 1\nconv.i.v\nadd.v.v\npop.v.v 1\nb top\ndone:\n" +
        ShowValue(0, "push.v 0\n") + ShowValue(1, "push.s 2\nconv.s.v\ncall scr_same 1\n") +
        "call game_end 0\npopz.v\npushi 0\nconv.i.v\nret.v";
    const std::string diff = "pushb b:argument0\npop.v.v 0\npushb b:argument1\npop.v.v 1\n"
                             "push.v 0\npush.v 1\nsub.v.v\nret.v";
    const std::string same = "pushb b:argument0\npop.v.v 0\npush.v 0\nret.v";
    game.bytecode.code.push_back(e2e::BytecodeEntry("gml_Object_obj_calls_Create_0", create, 0, functions));
    game.bytecode.code.push_back(e2e::BytecodeEntry("gml_Script_scr_diff", diff, 1, functions));
    game.bytecode.code.push_back(e2e::BytecodeEntry("gml_Script_scr_same", same, 2, functions));
    for (auto& [name, f] : functions) game.bytecode.functions.push_back(f);
    game.scripts.push_back(gamedata::Script{"scr_diff", 1});
    game.scripts.push_back(gamedata::Script{"scr_same", 2});
    gamedata::Object object;
    object.name = "obj_calls";
    object.events[0].push_back({0, 0});
    game.objects = {object};
    e2e::AddRoomWithOneInstance(game, "rm_calls");
    return game;
}

TEST(InterpreterLoopsE2E, ScriptsWithStatementsFirstAnswerAsTheGameExpects) {
    e2e::TempFolder folder;
    ASSERT_TRUE(e2e::Write(folder.File("calls.win"), gamedata::WriteContainer(CallsGame())));
    const std::string debug = folder.File("debug.txt");
    const e2e::Run run = e2e::Execute("runner", "-headless -debugoutput \"" + debug + "\" -game \"" +
                                                    folder.File("calls.win") + "\"",
                                      folder.File("log.txt"));
    const std::string messages = e2e::ReadFile(debug);
    const std::string all = run.out + run.log + messages;
    // (0 + 1 + ... + 199) - 200 * 0.5, and i mod 7.5 over 13 rounds of 15 (52.5 each) and 0..4.
    EXPECT_TRUE(e2e::InOrder(e2e::Lines(messages), {"calls 20492.50", "same straße"})) << all;
    EXPECT_EQ(run.status, 0) << all;
}

// Scripts with statements before their return, called in a loop from an
// event and from each other: scr_outer(v) = scr_scale(v, 2) + v, where
// scr_scale(a, k) is `a = argument0; k = argument1; a = a * k; return a + 1`;
// then scr_bad(a) = `a = argument0; b = 3 - a; return a mod b`, which fails
// on its fourth call, a call the loop makes without its handlers.
gamedata::GameData NestedCallsGame() {
    if (BuiltinVariable_Find("argument0") < 0) BuiltInVariables_Init();
    gamedata::GameData game = e2e::NamedGame("e2enested", "Interpreter nested calls");
    game.strings = {"nested ", "unreached "};
    std::map<std::string, gamedata::Function> functions;
    // s = 0; for (i = 0; i < 100; i++) s = s + scr_outer(i); then for (i = 0; i < 5; i++) s = s + scr_bad(i).
    const std::string create =
        "pushi 0\nconv.i.v\npop.v.v 0\npushi 0\nconv.i.v\npop.v.v 1\n"
        "top:\npush.v 1\npush.i 100\nconv.i.v\nset.v.v lt\nbf done\n"
        "push.v 0\npush.v 1\ncall scr_outer 1\nadd.v.v\npop.v.v 0\n"
        "push.v 1\npushi 1\nconv.i.v\nadd.v.v\npop.v.v 1\nb top\ndone:\n" +
        ShowValue(0, "push.v 0\n") +
        "pushi 0\nconv.i.v\npop.v.v 1\n"
        "again:\npush.v 1\npushi 5\nconv.i.v\nset.v.v lt\nbf over\n"
        "push.v 0\npush.v 1\ncall scr_bad 1\nadd.v.v\npop.v.v 0\n"
        "push.v 1\npushi 1\nconv.i.v\nadd.v.v\npop.v.v 1\nb again\nover:\n" +
        ShowValue(1, "push.v 0\n") + "call game_end 0\npopz.v\npushi 0\nconv.i.v\nret.v";
    // (The first argument is pushed last: it lies on top.)
    const std::string outer = "pushb b:argument0\npop.v.v 0\npushi 2\nconv.i.v\npush.v 0\ncall scr_scale 2\n"
                              "push.v 0\nadd.v.v\nret.v";
    const std::string scale = "pushb b:argument0\npop.v.v 0\npushb b:argument1\npop.v.v 1\n"
                              "push.v 0\npush.v 1\nmul.v.v\npop.v.v 0\npush.v 0\npushi 1\nconv.i.v\nadd.v.v\nret.v";
    const std::string bad = "pushb b:argument0\npop.v.v 0\npushi 3\nconv.i.v\npush.v 0\nsub.v.v\npop.v.v 1\n"
                            "push.v 0\npush.v 1\nmod.v.v\nret.v";
    game.bytecode.code.push_back(e2e::BytecodeEntry("gml_Object_obj_nested_Create_0", create, 0, functions));
    game.bytecode.code.push_back(e2e::BytecodeEntry("gml_Script_scr_outer", outer, 1, functions));
    game.bytecode.code.push_back(e2e::BytecodeEntry("gml_Script_scr_scale", scale, 2, functions));
    game.bytecode.code.push_back(e2e::BytecodeEntry("gml_Script_scr_bad", bad, 3, functions));
    for (auto& [name, f] : functions) game.bytecode.functions.push_back(f);
    game.scripts.push_back(gamedata::Script{"scr_outer", 1});
    game.scripts.push_back(gamedata::Script{"scr_scale", 2});
    game.scripts.push_back(gamedata::Script{"scr_bad", 3});
    gamedata::Object object;
    object.name = "obj_nested";
    object.events[0].push_back({0, 0});
    game.objects = {object};
    e2e::AddRoomWithOneInstance(game, "rm_nested");
    return game;
}

TEST(InterpreterLoopsE2E, NestedScriptsWithStatementsFirstAnswerAndAnErrorInOneNamesIt) {
    e2e::TempFolder folder;
    ASSERT_TRUE(e2e::Write(folder.File("nested.win"), gamedata::WriteContainer(NestedCallsGame())));
    const std::string debug = folder.File("debug.txt");
    const e2e::Run run = e2e::Execute("runner", "-headless -debugoutput \"" + debug + "\" -game \"" +
                                                    folder.File("nested.win") + "\"",
                                      folder.File("log.txt"));
    const std::string messages = e2e::ReadFile(debug);
    const std::string all = run.out + run.log + messages;
    // The sum of 3i + 1 for i below 100.
    EXPECT_TRUE(e2e::InOrder(e2e::Lines(messages), {"nested 14950"})) << all;
    // 3 mod 0 in scr_bad's fourth call: the report names the script, not its caller.
    EXPECT_NE(all.find("DoMod :: Divide by zero"), std::string::npos) << all;
    EXPECT_NE(all.find("at gml_Script_scr_bad"), std::string::npos) << all;
    EXPECT_EQ(messages.find("unreached"), std::string::npos) << all;
}

// Counted loops as a game writes them, one statement a source line (the
// code and the text the debug file maps it to):
//   for (i = 999; i > -500; i -= 1) { s = s + i mod 7.5; t = t - i mod -2.5 }
//   show s and t
//   u = 0; for (k = 300; k > -100; k -= 1) u = u + k div -7; show u
//   x = -7.5; j = 6; while (j > -5) { y = y + j mod -2.5; z = x mod j; j -= 1 }
// The second loop's divisor reaches zero after six rounds.
const std::vector<std::pair<std::string, std::string>> kModLoopLines = {
    {"s = 0; t = 0;", "pushi 0\nconv.i.v\npop.v.v 0\npushi 0\nconv.i.v\npop.v.v 1\n"},
    {"for (i = 999; i > -500; i -= 1) {",
     "push.i 999\nconv.i.v\npop.v.v 2\ntop:\npush.v 2\npush.i -500\nconv.i.v\nset.v.v gt\nbf done\n"},
    {"    s = s + i mod 7.5;", "push.v 0\npush.v 2\npush.d 7.5\nconv.d.v\nmod.v.v\nadd.v.v\npop.v.v 0\n"},
    {"    t = t - i mod -2.5;", "push.v 1\npush.v 2\npush.d -2.5\nconv.d.v\nmod.v.v\nsub.v.v\npop.v.v 1\n"},
    {"}", "push.v 2\npushi 1\nconv.i.v\nsub.v.v\npop.v.v 2\nb top\ndone:\n"},
    {"show_debug_message(\"s \" + string(s));", ShowValue(0, "push.v 0\n")},
    {"show_debug_message(\"t \" + string(t));", ShowValue(1, "push.v 1\n")},
    {"u = 0; for (k = 300; k > -100; k -= 1) {",
     "pushi 0\nconv.i.v\npop.v.v 7\npush.i 300\nconv.i.v\npop.v.v 8\n"
     "down:\npush.v 8\npush.i -100\nconv.i.v\nset.v.v gt\nbf below\n"},
    {"    u = u + k div -7;", "push.v 7\npush.v 8\npush.i -7\nconv.i.v\nrem.v.v\nadd.v.v\npop.v.v 7\n"},
    {"}", "push.v 8\npushi 1\nconv.i.v\nsub.v.v\npop.v.v 8\nb down\nbelow:\n"},
    {"show_debug_message(\"u \" + string(u));", ShowValue(3, "push.v 7\n")},
    {"x = -7.5; y = 0; j = 6;",
     "push.d -7.5\nconv.d.v\npop.v.v 3\npushi 0\nconv.i.v\npop.v.v 4\npushi 6\nconv.i.v\npop.v.v 5\n"},
    {"while (j > -5) {", "again:\npush.v 5\npush.i -5\nconv.i.v\nset.v.v gt\nbf over\n"},
    {"    y = y + j mod -2.5;", "push.v 4\npush.v 5\npush.d -2.5\nconv.d.v\nmod.v.v\nadd.v.v\npop.v.v 4\n"},
    {"    z = x mod j;", "push.v 3\npush.v 5\nmod.v.v\npop.v.v 6\n"},
    {"    j -= 1;", "push.v 5\npushi 1\nconv.i.v\nsub.v.v\npop.v.v 5\n"},
    {"}", "b again\nover:\n"},
    {"show_debug_message(\"unreached\");", ShowValue(2, "pushi 0\nconv.i.v\n")},
    {"", "pushi 0\nconv.i.v\nret.v"},
};

// Bytes of assembled code (forward labels and called names as words of their size).
uint32_t CodeBytes(std::string text) {
    for (const char* label : {" done\n", " over\n", " below\n"})
        for (size_t at; (at = text.find(label)) != std::string::npos;) text.replace(at, std::strlen(label), " 0\n");
    std::string out;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("call ", 0) == 0) line = "call id:0 " + line.substr(line.rfind(' ') + 1);
        out += line + "\n";
    }
    return static_cast<uint32_t>(vmtest::Assemble(out).size());
}

TEST(InterpreterLoopsE2E, CountedLoopsWithModShowTheirSumsAndReportAModByZeroAtItsLine) {
    gamedata::GameData game = e2e::NamedGame("e2emods", "Interpreter mods");
    game.strings = {"s ", "t ", "unreached", "u "};
    std::map<std::string, gamedata::Function> functions;
    std::string code, source;
    gamedata::CodeDebug debug;
    for (const auto& [text, words] : kModLoopLines) {
        // A line is found from just past its first word.
        debug.lines.push_back({CodeBytes(code) + 4, static_cast<uint32_t>(source.size())});
        source += text + "\n";
        code += words;
    }
    debug.source = source;
    gamedata::CodeEntry entry = e2e::BytecodeEntry("gml_Object_obj_mods_Create_0", code, 0, functions);
    entry.locals = 9;
    game.bytecode.code.push_back(entry);
    for (auto& [name, f] : functions) game.bytecode.functions.push_back(f);
    gamedata::Object object;
    object.name = "obj_mods";
    object.events[0].push_back({0, 0});
    game.objects = {object};
    e2e::AddRoomWithOneInstance(game, "rm_mods");

    e2e::TempFolder folder;
    ASSERT_TRUE(e2e::Write(folder.File("mods.win"), gamedata::WriteContainer(game)));
    ASSERT_TRUE(e2e::Write(folder.File("mods.qbdebug"), gamedata::WriteDebugFile({{debug}, {}})));
    const std::string output = folder.File("debug.txt");
    const e2e::Run run = e2e::Execute("runner", "-headless -noaudio -debugoutput \"" + output + "\" -game \"" +
                                                    folder.File("mods.win") + "\"",
                                      folder.File("log.txt"));
    const std::string messages = e2e::ReadFile(output);
    const std::string all = run.out + run.log + messages;
    // The sums of C's fmod over i = 999 .. -499 (a remainder takes its dividend's sign).
    // and of k div -7 (a quotient truncated toward zero) over k = 300 .. -99.
    EXPECT_TRUE(e2e::InOrder(e2e::Lines(messages), {"s 1752.50", "t -500", "u -5656"})) << all;
    EXPECT_NE(messages.find("DoMod :: Divide by zero"), std::string::npos) << all;
    EXPECT_NE(messages.find("(line 15) -     z = x mod j;"), std::string::npos) << all;
    EXPECT_EQ(messages.find("unreached"), std::string::npos) << all;
}

}  // namespace
