// Newer bytecode played by `runner`: its variables are numbered per scope
// (globals, instance variables, each code unit's locals) and named by the
// game data's lists of those scopes. In script-object mode an object's
// properties written by number are found by those names, so each keeps its
// own value; the errors of a plain game name the variable it read; the
// built-ins that take a variable by name reach the variable the game's code
// numbers; and variable chunks that could not have been written are refused
// as damage.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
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

// ---- variables by name ------------------------------------------------------------------------

// The code of a by-name game's create event, with the texts it pushes gathered in the game's list.
class NameCode {
public:
    explicit NameCode(std::vector<std::string>& strings) : strings_(strings) {}
    // fn(name) or fn(name, value) as a statement.
    NameCode& Set(const char* fn, const std::string& name, int value) {
        text_ += "pushi " + std::to_string(value) + "\nconv.i.v\n" + Text(name) + "call " + fn + " 2\npopz.v\n";
        return *this;
    }
    NameCode& SetElement(const char* fn, const std::string& name, int index, int value) {
        text_ += "pushi " + std::to_string(value) + "\nconv.i.v\npushi " + std::to_string(index) + "\nconv.i.v\n" +
                 Text(name) + "call " + fn + " 3\npopz.v\n";
        return *this;
    }
    // Code's own store: `pop` names the variable (pop.v.v global 1, pop.v.v self 0).
    NameCode& Store(const std::string& variable, int value) {
        text_ += "pushi " + std::to_string(value) + "\nconv.i.v\npop.v.v " + variable + "\n";
        return *this;
    }
    // show_debug_message(label + string(<value>)), the value pushed by `push`.
    NameCode& Show(const std::string& label, const std::string& push) {
        text_ += Text(label) + push + "call string 1\nadd.v.v\ncall show_debug_message 1\npopz.v\n";
        return *this;
    }
    // Pushes what code reads (push.v global 1) or what a by-name getter answers.
    static std::string Read(const std::string& variable) { return "push.v " + variable + "\n"; }
    std::string Get(const char* fn, const std::string& name) { return Text(name) + "call " + fn + " 1\n"; }
    std::string GetElement(const char* fn, const std::string& name, int index) {
        return "pushi " + std::to_string(index) + "\nconv.i.v\n" + Text(name) + "call " + fn + " 2\n";
    }
    std::string Length(const std::string& variable) { return Read(variable) + "call array_length_1d 1\n"; }
    const std::string& text() const { return text_; }

private:
    std::string Text(const std::string& text) {
        size_t at = 0;
        while (at < strings_.size() && strings_[at] != text) ++at;
        if (at == strings_.size()) strings_.push_back(text);
        return "push.s " + std::to_string(at) + "\nconv.s.v\n";
    }
    std::vector<std::string>& strings_;
    std::string text_;
};

// Globals hiscore, level, bonus (slots 0-2) and instance variables hp, ammo (slots 0-1); the
// create event first sets global.hiscore = 100 and self.hp = 3 by number, then runs `body`.
gamedata::GameData ByNameGame(bool scriptObjects, const std::function<void(NameCode&)>& body) {
    gamedata::GameData game = e2e::NamedGame("e2ebyname", "By name");
    game.header.formatVersion = 15;
    if (scriptObjects) game.header.infoFlags = kScopedGameScriptObjects;
    NameCode code(game.strings);
    code.Store("global 0", 100).Store("self 0", 3);
    body(code);
    std::map<std::string, gamedata::Function> functions;
    game.bytecode.code.push_back(e2e::BytecodeEntry(
        "gml_Object_obj_names_Create_0", code.text() + "call game_end 0\npopz.v\nexit", 0, functions));
    for (auto& [name, f] : functions) game.bytecode.functions.push_back(f);
    NameVariables(game.bytecode, {"hp", "ammo"}, {"hiscore", "level", "bonus"});
    gamedata::Object object;
    object.name = "obj_names";
    object.events[0].push_back({0, 0});
    game.objects = {object};
    e2e::AddRoomWithOneInstance(game, "rm_names");
    return game;
}

TEST(ScopedNamesE2E, VariablesTakenByNameAreTheOnesTheGamesCodeNumbers) {
    const std::string one = "{ { 7 },  }";  // an array of one element 7, as string() writes it
    const struct {
        const char* name;
        std::function<void(NameCode&)> body;
        std::vector<std::string> lines;
    } cases[] = {
        {"a global set by name is the global code reads",
         [](NameCode& c) {
             c.Set("variable_global_set", "level", 7)
                 .Show("hiscore=", NameCode::Read("global 0"))
                 .Show("level=", NameCode::Read("global 1"))
                 .Show("by name=", c.Get("variable_global_get", "level"));
         },
         {"hiscore=100", "level=" + one, "by name=7"}},
        {"a global code set is the one found by name; an element set by name is code's",
         [](NameCode& c) {
             c.Store("global 1", 3)
                 .SetElement("variable_global_array_set", "bonus", 2, 9)
                 .Show("level set=", c.Get("variable_global_exists", "level"))
                 .Show("bonus[2]=", c.GetElement("variable_global_array_get", "bonus", 2))
                 .Show("bonus length=", c.Length("global 2"))
                 .Show("level=", NameCode::Read("global 1"))
                 .Show("hiscore=", NameCode::Read("global 0"));
         },
         {"level set=1", "bonus[2]=9", "bonus length=3", "level=3", "hiscore=100"}},
        {"the calling instance's variables by name are the ones its code reads",
         [](NameCode& c) {
             c.Set("variable_local_set", "ammo", 7)
                 .Show("hp=", NameCode::Read("self 0"))
                 .Show("ammo=", NameCode::Read("self 1"))
                 .Show("by name=", c.Get("variable_local_get", "ammo"))
                 .Show("hp set=", c.Get("variable_local_exists", "hp"));
         },
         {"hp=3", "ammo=" + one, "by name=7", "hp set=1"}},
        {"a name the list of its scope lacks takes a variable of its own",
         [](NameCode& c) {
             c.Set("variable_global_set", "hp", 4)  // an instance variable's name, asked for as a global
                 .Set("variable_global_set", "combo", 11)
                 .Set("variable_local_set", "combo", 12)
                 .Set("variable_local_set", "hiscore", 13)  // a global's name, asked for on the instance
                 .Show("global hp=", c.Get("variable_global_get", "hp"))
                 .Show("global combo=", c.Get("variable_global_get", "combo"))
                 .Show("own combo=", c.Get("variable_local_get", "combo"))
                 .Show("own hiscore=", c.Get("variable_local_get", "hiscore"))
                 .Show("hiscore=", NameCode::Read("global 0"))
                 .Show("hp=", NameCode::Read("self 0"))
                 .Show("level set=", c.Get("variable_global_exists", "level"))
                 .Show("ammo set=", c.Get("variable_local_exists", "ammo"));
         },
         {"global hp=4", "global combo=11", "own combo=12", "own hiscore=13", "hiscore=100", "hp=3",
          "level set=0", "ammo set=0"}},
    };
    for (const bool scriptObjects : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (scriptObjects ? " (script objects)" : ""));
            const Played played = Play(ByNameGame(scriptObjects, c.body));
            EXPECT_EQ(played.run.status, 0) << played.all;
            EXPECT_EQ(e2e::Lines(played.messages), c.lines) << played.all;
            EXPECT_EQ(played.all.find("runtime error:"), std::string::npos) << played.all;
        }
    }
}

// ---- damaged variable chunks ------------------------------------------------------------------

uint32_t Word(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// The offset of a chunk's body.
size_t ChunkBody(const std::vector<uint8_t>& b, const char* tag) {
    for (size_t at = 8; at + 8 <= b.size(); at += 8 + Word(b, at + 4))
        if (std::memcmp(b.data() + at, tag, 4) == 0) return at + 8;
    return 0;
}

// An instance variable numbered 2,147,483,647: its id would pass the largest int.
std::vector<uint8_t> VariableNumberedPastEveryId() {
    gamedata::GameData game = ReadingGame("pushi 0\nconv.i.v");
    game.bytecode.variables.push_back({"far", -1, INT32_MAX, {}});
    return gamedata::WriteContainer(game);
}

// The local names that end the function chunk claim two units where one fills the chunk, so the
// second unit's header is read from the chunk that follows: an empty chunk whose tag, read as a
// count, asks for a million names (the tags of the container's own chunks ask for a billion).
std::vector<uint8_t> LocalNamesPastTheirChunk() {
    gamedata::GameData game = ReadingGame("pushi 0\nconv.i.v");
    game.bytecode.locals.resize(1);
    game.extraChunks.push_back({std::string("\0\0\x10\0", 4), {}});
    auto func = std::find(game.chunkOrder.begin(), game.chunkOrder.end(), "FUNC");
    game.chunkOrder.insert(func + 1, game.extraChunks.back().tag);
    std::vector<uint8_t> bytes = gamedata::WriteContainer(game);
    const size_t body = ChunkBody(bytes, "FUNC");
    const size_t names = body + 4 + Word(bytes, body) * 12;  // after the function entries
    const uint32_t units = 2;
    std::memcpy(bytes.data() + names, &units, 4);
    return bytes;
}

TEST(ScopedNamesE2E, VariableChunksThatCouldNotHaveBeenWrittenAreRefusedAsDamage) {
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* damage;
    } cases[] = {
        {"a variable numbered past every id", VariableNumberedPastEveryId(), "its variable table does not fit its chunk"},
        {"local names past the end of their chunk", LocalNamesPastTheirChunk(),
         "its local-variable names do not fit their chunk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::TempFolder folder;
        ASSERT_TRUE(e2e::Write(folder.File("damaged.win"), c.bytes));
        const std::string debug = folder.File("debug.txt");
        const e2e::Run run = e2e::Execute(
            "runner", "-headless -debugoutput \"" + debug + "\" -game \"" + folder.File("damaged.win") + "\"",
            folder.File("log.txt"));
        const std::string all = run.out + run.log + e2e::ReadFile(debug);
        EXPECT_EQ(run.status, 1) << all;
        EXPECT_NE(all.find("The game data " + folder.File("damaged.win") + " is damaged: " + c.damage), std::string::npos)
            << all;
        // Refused before any chunk is read, let alone a game played.
        EXPECT_EQ(all.find("Process Chunk"), std::string::npos) << all;
        EXPECT_EQ(all.find("runtime error:"), std::string::npos) << all;
    }
}

}  // namespace
}  // namespace scoped_names_e2e
