// Newer bytecode played by `runner`: its variables are numbered per scope
// (globals, instance variables, each code unit's locals) and named by the
// game data's lists of those scopes. In script-object mode an object's
// properties written by number are found by those names, so each keeps its
// own value; and the errors of a plain game name the variable it read.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "E2ESupport.h"
#include "E2EBytecode.h"

namespace scoped_names_e2e {
namespace {

constexpr uint32_t kScopedGameScriptObjects = 0x8000;  // game header info flag



// The newer variable table: names only (no references, so the assembled ids stay as written).
void NameVariables(gamedata::Bytecode& bytecode, const std::vector<std::string>& instance,
                   const std::vector<std::string>& global) {
    bytecode.instanceCount = static_cast<uint32_t>(instance.size());
    bytecode.globalCount = static_cast<uint32_t>(global.size());
    for (size_t i = 0; i < instance.size(); ++i)
        bytecode.variables.push_back({instance[i], -1, static_cast<int32_t>(i), {}});
    for (size_t i = 0; i < global.size(); ++i)
        bytecode.variables.push_back({global[i], -5, static_cast<int32_t>(i), {}});
}

struct Played {
    e2e::Run run;
    std::string messages;
    std::string all;
};

Played Play(const gamedata::GameData& game) {
    e2e::TempFolder folder;
    Played played;
    if (!e2e::Write(folder.File("scoped.win"), gamedata::WriteContainer(game))) {
        played.all = "could not write the container";
        played.run.status = -1;
        return played;
    }
    const std::string debug = folder.File("debug.txt");
    played.run = e2e::Execute("runner", "-headless -debugoutput \"" + debug + "\" -game \"" + folder.File("scoped.win") + "\"",
                              folder.File("log.txt"));
    played.messages = e2e::ReadFile(debug);
    played.all = played.run.out + played.run.log + played.messages;
    return played;
}

// show_debug_message(label + string(<holder>.<property>)): `holder` pushes the object.
std::string ShowProperty(int label, const std::string& holder, int property) {
    return "push.s " + std::to_string(label) + "\nconv.s.v\n" + holder + "\npush.v object " +
           std::to_string(property) + "\ncall string 1\nadd.v.v\ncall show_debug_message 1\npopz.v\n";
}

// Instance variables foo, bar, baz, qux (ids 100000..100003); global "shape".
gamedata::GameData PropertiesGame() {
    gamedata::GameData game = e2e::NamedGame("e2escoped", "Scoped names");
    game.header.formatVersion = 15;
    game.header.infoFlags = kScopedGameScriptObjects;
    game.strings = {"foo", "baz", "a.foo=", "a.bar=", "b.foo=", "b.bar=", "b.baz=", "c.foo=", "c.qux=", "c.bar=",
                    "a.unnamed="};
    std::map<std::string, gamedata::Function> functions;
    const std::string create =
        // a = {}; a.foo = 1; a.bar = 2   (a: local 0)
        "call @@NewObject@@ 0\npop.v.v 0\n"
        "pushi 1\nconv.i.v\npush.v 0\npop.v.v object 0\n"
        "pushi 2\nconv.i.v\npush.v 0\npop.v.v object 1\n"
        // b = {foo: 10, baz: 30}; b.bar = 20   (b: local 1)
        "pushi 30\nconv.i.v\npush.s 1\nconv.s.v\npushi 10\nconv.i.v\npush.s 0\nconv.s.v\ncall @@NewObject@@ 4\n"
        "pop.v.v 1\n"
        "pushi 20\nconv.i.v\npush.v 1\npop.v.v object 1\n"
        // a.<slot 4, which the game data leaves unnamed> = 7
        "pushi 7\nconv.i.v\npush.v 0\npop.v.v object 4\n"
        // global.shape = new scr_point(5)
        "pushi 5\nconv.i.v\npush.i 100000\nconv.i.v\ncall @@script_ref@@ 1\ncall @@new@@ 2\npop.v.v global 0\n" +
        ShowProperty(2, "push.v 0", 0) + ShowProperty(3, "push.v 0", 1) + ShowProperty(4, "push.v 1", 0) +
        ShowProperty(5, "push.v 1", 1) + ShowProperty(6, "push.v 1", 2) + ShowProperty(7, "push.v global 0", 0) +
        ShowProperty(8, "push.v global 0", 3) + ShowProperty(9, "push.v global 0", 1) + ShowProperty(10, "push.v 0", 4) +
        "call game_end 0\npopz.v\npushi 0\nconv.i.v\nret.v";
    // scr_point(n): this.foo = n; this.qux = n * 2
    const std::string point =
        "push.v -13 id:0\ncall @@This@@ 0\npop.v.v object 0\n"
        "push.v -13 id:0\npushi 2\nconv.i.v\nmul.v.v\ncall @@This@@ 0\npop.v.v object 3\nexit";
    game.bytecode.code.push_back(e2e::BytecodeEntry("gml_Object_obj_js_Create_0", create, 0, functions));
    game.bytecode.code.push_back(e2e::BytecodeEntry("gml_Script_scr_point", point, 1, functions));
    for (auto& [name, f] : functions) game.bytecode.functions.push_back(f);
    NameVariables(game.bytecode, {"foo", "bar", "baz", "qux"}, {"shape"});
    game.bytecode.instanceCount = 5;
    game.bytecode.locals.push_back({"gml_Object_obj_js_Create_0", {{0, "a"}, {1, "b"}}});
    game.scripts.push_back(gamedata::Script{"scr_point", 1});
    gamedata::Object object;
    object.name = "obj_js";
    object.events[0].push_back({0, 0});
    game.objects = {object};
    e2e::AddRoomWithOneInstance(game, "rm_js");
    return game;
}

TEST(ScopedNamesE2E, EachPropertyOfAScriptObjectKeepsItsOwnValue) {
    const Played played = Play(PropertiesGame());
    EXPECT_EQ(played.run.status, 0) << played.all;
    // A literal's members, members written later and a constructor's members, on three objects;
    // a member never written reads undefined; a member whose slot has no name is kept all the same.
    EXPECT_EQ(e2e::Lines(played.messages),
              (std::vector<std::string>{"a.foo=1", "a.bar=2", "b.foo=10", "b.bar=20", "b.baz=30", "c.foo=5", "c.qux=10",
                                        "c.bar=undefined", "a.unnamed=7"}))
        << played.all;
    EXPECT_EQ(played.all.find("ERROR"), std::string::npos) << played.all;
    EXPECT_EQ(played.all.find("runtime error:"), std::string::npos) << played.all;
}

// A plain game whose create event reads one variable that was never set: instance
// variables lives, ghost and one without a name, global hiscore, and the event's locals i and left.
gamedata::GameData ReadingGame(const std::string& read) {
    gamedata::GameData game = e2e::NamedGame("e2eunset", "Unset reads");
    game.header.formatVersion = 15;
    std::map<std::string, gamedata::Function> functions;
    game.bytecode.code.push_back(e2e::BytecodeEntry("gml_Object_obj_err_Create_0",
                                               read + "\npopz.v\ncall game_end 0\npopz.v\nexit", 0, functions));
    for (auto& [name, f] : functions) game.bytecode.functions.push_back(f);
    NameVariables(game.bytecode, {"lives", "ghost"}, {"hiscore"});
    game.bytecode.instanceCount = 3;  // slot 2 has no name
    game.bytecode.locals.push_back({"gml_Object_obj_other_Create_0", {{0, "x1"}, {1, "x2"}}});
    game.bytecode.locals.push_back({"gml_Object_obj_err_Create_0", {{0, "i"}, {1, "left"}}});
    gamedata::Object object;
    object.name = "obj_err";
    object.events[0].push_back({0, 0});
    game.objects = {object};
    e2e::AddRoomWithOneInstance(game, "rm_err");
    return game;
}

TEST(ScopedNamesE2E, AnUnsetVariablesErrorCarriesItsOwnName) {
    const struct {
        const char* read;
        const char* message;
    } cases[] = {
        {"push.v self 1", "Variable <unknown_object>.ghost(100001, -2147483648) not set before reading it."},
        {"push.v 100001 1", "Variable obj_err.ghost(100001, -2147483648) not set before reading it."},
        {"pushg 0", "global variable hiscore(100000, -2147483648) not set before reading it."},
        {"pushl 1", "local variable left(100001, -2147483648) not set before reading it."},
        {"push.v self 2", "Variable <unknown_object>.<unknown variable>(100002, -2147483648) not set before reading it."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.read);
        const Played played = Play(ReadingGame(c.read));
        EXPECT_NE(played.all.find(c.message), std::string::npos) << played.all;
        EXPECT_EQ(played.all.find("runtime error:"), std::string::npos) << played.all;
    }
}

}  // namespace
}  // namespace scoped_names_e2e
