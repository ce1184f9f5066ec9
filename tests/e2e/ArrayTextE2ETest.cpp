// Values made text while the runner holds what they sit in, in script-object
// mode, played by `runner`: an array printed by `string` whose element is an
// object with a toString of its own that lets go of the array being printed
// (or of an outer array holding it), and the header map of `http_request`
// whose value's toString destroys the map. The text is that of what was met,
// and the run reads no freed memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "E2EBytecode.h"
#include "E2ESupport.h"
#include "core/Function.h"

namespace {

constexpr uint32_t kArrayTextScriptObjects = 0x8000;  // game header info flag

using e2e::Call;
using e2e::Num;

// Globals: 0 the array printed, 1 and 2 the objects whose toString drops it or cuts its first element,
// 3 where an inner array is built.
constexpr const char* kArrayTextGlobals[] = {"arr", "dropper", "cutter", "inner"};

std::string SetArrayTextGlobal(int index) { return "pop.v.v global " + std::to_string(index) + "\n"; }
std::string GetArrayTextGlobal(int index) { return "push.v global " + std::to_string(index) + "\n"; }

// A new object in global `index` whose toString is script `script` (as a function value).
std::string ObjectWithToString(e2e::BytecodeGame& g, int index, int script) {
    return "call @@NewObject@@ 0\n" + SetArrayTextGlobal(index) + "push.i " +
           std::to_string(FUNCTION_ID_SCRIPT_BASE + script) + "\nconv.i.v\ncall @@script_ref@@ 1\n" +
           g.PushText("toString") + GetArrayTextGlobal(index) + "pop.v.v key 0\n";
}

gamedata::GameData ArrayTextGame() {
    e2e::BytecodeGame g;
    g.game = e2e::NamedGame("e2earraytext", "Array text under toString");
    g.game.header.infoFlags = kArrayTextScriptObjects;
    // scr_drop: global.arr = 0; scr_cut: global.arr[0] = 0 (the outer level, through the built-in).
    const int32_t drop = g.Code("gml_Script_scr_drop", Num(0) + SetArrayTextGlobal(0));
    const std::string cutFirst = Call("variable_global_array_set", {g.PushText("arr"), Num(0), Num(0)});
    const int32_t cut = g.Code("gml_Script_scr_cut", cutFirst + "popz.v\n");
    g.game.scripts.push_back(gamedata::Script{"scr_drop", static_cast<uint32_t>(drop)});
    g.game.scripts.push_back(gamedata::Script{"scr_cut", static_cast<uint32_t>(cut)});
    // The game's arrays (not the script model's): global <name> = 0, then its elements set in turn.
    auto build = [&](const char* name, const std::vector<std::string>& items) {
        std::string text = Call("variable_global_set", {g.PushText(name), Num(0)}) + "popz.v\n";
        for (size_t i = 0; i < items.size(); ++i)
            text += Call("variable_global_array_set", {g.PushText(name), Num(static_cast<int>(i)), items[i]}) +
                    "popz.v\n";
        return text;
    };
    // The inner array is held by the outer one only.
    auto nest = [&](const std::vector<std::string>& inner, const std::string& after) {
        return build("inner", inner) + build("arr", {GetArrayTextGlobal(3), after}) + Num(0) + SetArrayTextGlobal(3);
    };
    auto print = [&](const char* label) { return g.Show(label, GetArrayTextGlobal(0)); };
    const std::string create =
        ObjectWithToString(g, 1, 0) + ObjectWithToString(g, 2, 1) +
        // [dropper, 7]: the array printed is let go of by its own element
        build("arr", {GetArrayTextGlobal(1), Num(7)}) + print("flat ") +
        // [[5, dropper, 6], 8]: the outer array and the inner one with it
        nest({Num(5), GetArrayTextGlobal(1), Num(6)}, Num(8)) + print("nested ") +
        // [[cutter, 6], 9]: the outer array stays, its first element (the inner array being printed) goes
        nest({GetArrayTextGlobal(2), Num(6)}, Num(9)) + print("cut ") + print("after ") +
        "call game_end 0\npopz.v\n";
    const int32_t createCode = g.Code("gml_Object_obj_print_Create_0", create);
    for (int i = 0; i < 4; ++i) g.game.bytecode.variables.push_back({kArrayTextGlobals[i], -5, i, {}});
    g.game.bytecode.globalCount = 4;
    gamedata::Object printer;
    printer.name = "obj_print";
    printer.events[0].push_back({0, createCode});
    g.game.objects = {printer};
    e2e::AddRoomWithOneInstance(g.game, "rm_print");
    return g.Finish();
}

// Global 0 a map of headers (A: the object, then B and C), global 1 an object whose toString
// destroys that map; http_request makes the headers' text from the map.
gamedata::GameData HeaderMapGame() {
    e2e::BytecodeGame g;
    g.game = e2e::NamedGame("e2eheadertext", "Header map under toString");
    g.game.header.infoFlags = kArrayTextScriptObjects;
    const std::string exists = Call("ds_exists", {GetArrayTextGlobal(0), Num(1)});
    const int32_t destroy = g.Code("gml_Script_scr_destroy", Call("ds_map_destroy", {GetArrayTextGlobal(0)}) +
                                                                 "popz.v\n" + g.Show("destroyed, exists ", exists));
    g.game.scripts.push_back(gamedata::Script{"scr_destroy", static_cast<uint32_t>(destroy)});
    auto add = [&](const char* key, const std::string& value) {
        return Call("ds_map_add", {GetArrayTextGlobal(0), g.PushText(key), value}) + "popz.v\n";
    };
    const std::string create =
        ObjectWithToString(g, 1, 0) + "call ds_map_create 0\n" + SetArrayTextGlobal(0) +
        add("A", GetArrayTextGlobal(1)) + add("B", g.PushText("b")) + add("C", g.PushText("c")) +
        Call("http_request", {g.PushText("http://127.0.0.1:9/"), g.PushText("GET"), GetArrayTextGlobal(0),
                              g.PushText("")}) +
        "popz.v\n" + g.Show("request made", g.PushText("")) + "call game_end 0\npopz.v\n";
    const int32_t createCode = g.Code("gml_Object_obj_request_Create_0", create);
    for (int i = 0; i < 2; ++i) g.game.bytecode.variables.push_back({kArrayTextGlobals[i], -5, i, {}});
    g.game.bytecode.globalCount = 2;
    gamedata::Object requester;
    requester.name = "obj_request";
    requester.events[0].push_back({0, createCode});
    g.game.objects = {requester};
    e2e::AddRoomWithOneInstance(g.game, "rm_request");
    return g.Finish();
}

void ExpectArrayTextCleanRun(const e2e::PlayedGame& p) {
    EXPECT_EQ(p.run.status, 0) << p.all;
    EXPECT_EQ(p.all.find("AddressSanitizer"), std::string::npos) << p.all;
    EXPECT_EQ(p.all.find("runtime error:"), std::string::npos) << p.all;
}

// Each array prints whole as it was when `string` met it, the object as its toString's answer (0);
// the cut leaves the outer array with 0 where the inner one was.
TEST(ArrayTextE2E, AnArrayLetGoOfByItsElementsToStringPrintsWholeAndReadsNoFreedMemory) {
    const e2e::PlayedGame p = e2e::PlayGame(ArrayTextGame());
    ExpectArrayTextCleanRun(p);
    EXPECT_EQ(e2e::Lines(p.messages),
              (std::vector<std::string>{"flat { { 0,7 },  }", "nested { { { { 5,0,6 },  },8 },  }",
                                        "cut { { { { 0,6 },  },9 },  }", "after { { 0,9 },  }"}))
        << p.all;
}

// The request is made from the entries the map held when it was asked, the map destroyed on the way.
TEST(ArrayTextE2E, AHeaderMapDestroyedByItsValuesToStringIsReadNoMore) {
    const e2e::PlayedGame p = e2e::PlayGame(HeaderMapGame());
    ExpectArrayTextCleanRun(p);
    EXPECT_EQ(e2e::Lines(p.messages), (std::vector<std::string>{"destroyed, exists 0", "request made"})) << p.all;
}

}  // namespace
