// Properties a game in script-object mode gives an instance by name, through a
// saved game, played by `runner`: the instance holds a real variable (a slot)
// and two properties keyed by their text (written through the instance as an
// object); the game saves, changes all three,
// loads and says what it reads. The saved file names each property by its
// own text, the same bytes on every run, and the load gives back the
// properties and the variable without one standing in for another.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "E2EBytecode.h"
#include "E2ESupport.h"
#include "core/Code_Variable.h"
#include "world/Variable_BuiltIn.h"

namespace {

constexpr uint32_t kPropertySaveScriptObjects = 0x8000;  // game header info flag

// The instance's variables: hp (slot 0) is written as a variable of self; greeting (1) and
// lives_left (2) only as properties of the instance as an object, which it then holds by name
// (its own slots of those names stay unset).
constexpr const char* kSavedPropertyNames[] = {"hp", "greeting", "lives_left"};

// this.<variable n> = <value>; this.<variable n>.
std::string SetPropertyOfThis(int n, const std::string& value) {
    return value + "call @@This@@ 0\npop.v.v object " + std::to_string(n) + "\n";
}
std::string PropertyOfThis(int n) { return "call @@This@@ 0\npush.v object " + std::to_string(n) + "\n"; }

// Step 1: hp = 7, greeting = "hello", lives_left = 3; save; then hp = 1, greeting = "changed",
// lives_left = 9, and load. Step 2 (the loaded instance): say the three and x, then end.
gamedata::GameData PropertySaveGame() {
    if (BuiltinVariable_Find("x") < 0) BuiltInVariables_Init();  // the assembler names built-in variables
    e2e::BytecodeGame g;
    g.game = e2e::NamedGame("e2epropsave", "Saved properties");
    g.game.header.infoFlags = kPropertySaveScriptObjects;
    const std::string first =
        "pushi 7\nconv.i.v\npop.v.v self 0\n" + SetPropertyOfThis(1, g.PushText("hello")) +
        SetPropertyOfThis(2, e2e::Num(3)) + e2e::Call("game_save", {g.PushText("props.sav")}) + "popz.v\n" +
        "pushi 1\nconv.i.v\npop.v.v self 0\n" +
        SetPropertyOfThis(1, g.PushText("changed")) + SetPropertyOfThis(2, e2e::Num(9)) +
        e2e::Call("game_load", {g.PushText("props.sav")}) + "popz.v\n";
    const std::string second = g.Show("greeting=", PropertyOfThis(1)) + g.Show("lives_left=", PropertyOfThis(2)) +
                                g.Show("hp=", "push.v self 0\n") + g.Show("x=", "push.v self b:x\n") +
                                "call game_end 0\npopz.v\n";
    // global 0 counts the steps.
    const std::string step = "push.v global 0\npushi 1\nconv.i.v\nadd.v.v\npop.v.v global 0\n"
                             "push.v global 0\npushi 1\nconv.i.v\nset.v.v eq\nbf notfirst\n" + first +
                             "notfirst:\npush.v global 0\npushi 2\nconv.i.v\nset.v.v eq\nbf done\n" + second +
                             "done:\n";
    const int32_t create = g.Code("gml_Object_obj_keep_Create_0", "pushi 0\nconv.i.v\npop.v.v global 0\n");
    const int32_t stepCode = g.Code("gml_Object_obj_keep_Step_0", step);
    for (int i = 0; i < 3; ++i) g.game.bytecode.variables.push_back({kSavedPropertyNames[i], -1, i, {}});
    g.game.bytecode.variables.push_back({"steps", -5, 0, {}});
    g.game.bytecode.instanceCount = 3;
    g.game.bytecode.globalCount = 1;
    gamedata::Object keeper;
    keeper.name = "obj_keep";
    keeper.events[0].push_back({0, create});
    keeper.events[3].push_back({0, stepCode});
    g.game.objects = {keeper};
    e2e::AddRoomWithOneInstance(g.game, "rm_keep", 32, 48);
    return g.Finish();
}

struct SavingRun {
    e2e::Run run;
    std::string messages;
    std::string saved;  // the saved game's bytes
};

SavingRun PlayAndKeepTheSave(const gamedata::GameData& game) {
    e2e::TempFolder folder;
    SavingRun result;
    if (!e2e::Write(folder.File("g.win"), gamedata::WriteContainer(game))) return result;
    const std::string debug = folder.File("debug.txt");
    const std::string arguments = "-noaudio -debugoutput \"" + debug + "\" -game \"" + folder.File("g.win") + "\"";
    result.run = e2e::Execute("runner", arguments, folder.File("log.txt"), "XDG_DATA_HOME=\"" + folder.File("data") + "\"");
    result.messages = e2e::ReadFile(debug);
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.File("data"), error))
        if (entry.path().filename() == "props.sav") result.saved = e2e::ReadFile(entry.path().string());
    return result;
}

}  // namespace

TEST(ScriptPropertySaveE2E, PropertiesAreSavedUnderTheirOwnNamesAndLoadBack) {
    const SavingRun first = PlayAndKeepTheSave(PropertySaveGame());
    const std::string all = first.run.out + first.run.log + first.messages;
    EXPECT_EQ(first.run.status, 0) << all;
    EXPECT_TRUE(e2e::InOrder(e2e::Lines(first.messages), {"greeting=hello", "lives_left=3", "hp=7", "x=32"})) << all;
    EXPECT_EQ(first.messages.find("failed to find variable"), std::string::npos) << all;
    ASSERT_FALSE(first.saved.empty()) << all;
    // Each property by its text, followed by its saved value; nothing saved under an unknown name.
    EXPECT_NE(first.saved.find(std::string("greeting\0", 9)), std::string::npos);
    EXPECT_NE(first.saved.find(std::string("lives_left\0", 11)), std::string::npos);
    EXPECT_EQ(first.saved.find("<unknown"), std::string::npos);
    // Another run of the same game saves the same bytes.
    const SavingRun second = PlayAndKeepTheSave(PropertySaveGame());
    EXPECT_EQ(second.saved, first.saved);
    EXPECT_EQ(all.find("AddressSanitizer"), std::string::npos) << all;
}
