// A game started by another (qbg_player_run) is a game, not the process: whatever ends it at its
// load (a damaged file, a name that binds nothing, an external built-in withheld from it) ends it
// before any of its code runs, and the game that started it runs again. Played alone, the same games
// end the process with status 1. Played by `runner` itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "E2EBytecode.h"
#include "E2ESupport.h"

namespace {

using e2e::Call;
using e2e::Num;

constexpr uint32_t kNoExternalCallsFlag = 0x1000;  // a flag of the header's information word

// One object whose instance runs `create` when made and ends the game at its first step, in one room.
gamedata::GameData OneObjectGame(e2e::BytecodeGame& g, const std::string& label, const std::string& create) {
    const int32_t made = g.Code("gml_Object_obj_" + label + "_Create_0", create);
    const int32_t step = g.Code("gml_Object_obj_" + label + "_Step_0", "call game_end 0\npopz.v\n");
    gamedata::Object object;
    object.name = "obj_" + label;
    object.events[0].push_back({0, made});
    object.events[3].push_back({0, step});
    g.game.objects = {object};
    e2e::AddRoomWithOneInstance(g.game, "rm_" + label);
    return g.Finish();
}

// The parent: in the process's first run it asks to switch to `child` (saving into "child"), then
// says "parent restarted=R" (R: qbg_player_restarted) in every run.
gamedata::GameData ParentOfChild(const std::string& child) {
    e2e::BytecodeGame g;
    g.game = e2e::NamedGame("e2eparent", "Parent");
    const std::string create = "call qbg_player_restarted 0\npushi 0\nconv.i.v\nset.v.v eq\nbf said\n" +
                               Call("qbg_player_run", {g.PushText(child), g.PushText("child"), Num(0), Num(0)}) +
                               "popz.v\nsaid:\n" + g.Show("parent restarted=", "call qbg_player_restarted 0\n");
    return OneObjectGame(g, "parent", create);
}

// A game that says "child create" when its instance is made, then runs what `then` writes.
gamedata::GameData ChildGame(const std::function<std::string(e2e::BytecodeGame&)>& then, uint32_t infoFlags = 0) {
    e2e::BytecodeGame g;
    g.game = e2e::NamedGame("e2echild", "Child");
    g.game.header.infoFlags |= infoFlags;
    std::string create = Call("show_debug_message", {g.PushText("child create")}) + "popz.v\n";
    if (then) create += then(g);
    return OneObjectGame(g, "child", create);
}

// Calls a function the runner does not have.
std::string CallsNoSuchFunction(e2e::BytecodeGame&) { return Call("no_such_function", {}) + "popz.v\n"; }

// external_define0("libm.so.6", "ceil", 0), a library every machine here has; says its answer.
std::string DefinesFromLibm(e2e::BytecodeGame& g) {
    return g.Show("child define=", Call("external_define0", {g.PushText("libm.so.6"), g.PushText("ceil"), Num(0)}));
}

struct ChildRun {
    e2e::Run run;
    std::vector<std::string> said;  // what the games said ("parent ..." and "child ..." lines)
    std::string all;                // everything, for a failure's message
};

// `runner` copied into a folder of its own (switches reach only its folder), run headless on the
// container written there as "game.win" with the arguments; `child`, when given, written beside it as
// "child.win" (its bytes as they are: damaged ones too). A sanitizer's report fails the test.
ChildRun PlayInOwnFolder(const std::vector<uint8_t>& game, const std::vector<uint8_t>* child,
                         const std::string& arguments = "") {
    e2e::TempFolder folder;
    ChildRun r;
    std::filesystem::copy_file(std::string(SWAPEM_BIN_DIR) + "/runner", folder.File("runner"));
    if (!e2e::Write(folder.File("game.win"), game) || (child != nullptr && !e2e::Write(folder.File("child.win"), *child))) {
        r.all = "could not write the games";
        return r;
    }
    const std::string debug = folder.File("debug.txt");
    r.run = e2e::Execute(folder.File("runner"),
                         "-headless -noaudio -debugoutput \"" + debug + "\" " + arguments + " -game \"" +
                             folder.File("game.win") + "\"",
                         folder.File("log.txt"), "XDG_DATA_HOME=\"" + folder.File("data") + "\"");
    const std::string debugText = e2e::ReadFile(debug);
    for (const std::string& line : e2e::Lines(debugText))
        if (line.rfind("parent ", 0) == 0 || line.rfind("child ", 0) == 0) r.said.push_back(line);
    r.all = r.run.out + "\n--- log\n" + r.run.log + "\n--- debug\n" + debugText;
    // Whatever the status, nothing of an ended game was read after it was given back (under the
    // sanitizers such a read, or a leak, leaves its report here).
    EXPECT_EQ(r.all.find("Sanitizer"), std::string::npos) << r.all;
    EXPECT_EQ(r.all.find("runtime error:"), std::string::npos) << r.all;
    return r;
}

ChildRun PlayAsChild(const std::vector<uint8_t>& child) {
    return PlayInOwnFolder(gamedata::WriteContainer(ParentOfChild("child.win")), &child);
}

ChildRun PlayAlone(const gamedata::GameData& game, const std::string& arguments = "") {
    return PlayInOwnFolder(gamedata::WriteContainer(game), nullptr, arguments);
}

const std::vector<std::string> kParentOnly = {"parent restarted=0", "parent restarted=1"};

// Damaged child files: the load says so, the child game ends and the parent runs again; the whole
// file is played as the control. Alone, each damaged file ends the process with status 1.
TEST(ChildGameE2E, ADamagedChildFileEndsTheChildAndTheParentRunsAgain) {
    const std::vector<uint8_t> whole = gamedata::WriteContainer(ChildGame(nullptr));
    ASSERT_GT(whole.size(), 64u);
    {
        SCOPED_TRACE("the whole file");
        const ChildRun r = PlayAsChild(whole);
        EXPECT_EQ(r.run.status, 0) << r.all;
        EXPECT_EQ(r.said, (std::vector<std::string>{"parent restarted=0", "child create", "parent restarted=1"}))
            << r.all;
    }
    const struct {
        const char* name;
        size_t bytes;      // the first bytes of the whole file the damaged one keeps
        const char* why;   // what the report says of it
    } cases[] = {
        {"cut to half", whole.size() / 2, "truncated or damaged"},
        {"\"FORM\" and its size alone", 8, "truncated or damaged"},
        {"five bytes", 5, "too few for a container"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> damaged(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(c.bytes));
        const ChildRun r = PlayAsChild(damaged);
        EXPECT_EQ(r.run.status, 0) << r.all;
        EXPECT_EQ(r.said, kParentOnly) << r.all;
        EXPECT_NE(r.all.find("child.win is damaged: "), std::string::npos) << r.all;
        EXPECT_NE(r.all.find(c.why), std::string::npos) << r.all;
        // Alone it is the process's end.
        const ChildRun alone = PlayInOwnFolder(damaged, nullptr);
        EXPECT_EQ(alone.run.status, 1) << alone.all;
        EXPECT_NE(alone.all.find("is damaged: "), std::string::npos) << alone.all;
    }
}

// A child naming a function or a built-in variable the runner does not have fails its load: none of
// its code runs (its create event would call some other built-in in the function's place), and the
// parent runs again. Alone, the same game ends the process with status 1.
TEST(ChildGameE2E, AChildNamingWhatTheRunnerDoesNotHaveEndsBeforeItsFirstEvent) {
    gamedata::GameData namesVariable = ChildGame(nullptr);
    namesVariable.bytecode.variables.push_back({"no_such_variable", -1, -6, {}});  // -6: a built-in's
    const struct {
        const char* name;
        gamedata::GameData child;
        const char* report;
    } cases[] = {
        {"a function", ChildGame(CallsNoSuchFunction), "Unable to find function no_such_function"},
        {"a built-in variable", namesVariable, "Unable to find variable no_such_variable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ChildRun r = PlayAsChild(gamedata::WriteContainer(c.child));
        EXPECT_EQ(r.run.status, 0) << r.all;
        EXPECT_EQ(r.said, kParentOnly) << r.all;
        EXPECT_NE(r.all.find(c.report), std::string::npos) << r.all;
        EXPECT_EQ(r.all.find("is damaged"), std::string::npos) << r.all;  // the report is the one above
        const ChildRun alone = PlayAlone(c.child);
        EXPECT_EQ(alone.run.status, 1) << alone.all;
        EXPECT_TRUE(alone.said.empty()) << alone.all;
        EXPECT_NE(alone.all.find(c.report), std::string::npos) << alone.all;
    }
}

// The external built-ins are withheld from a child game, from a game run with "-steam" and from one
// whose header asks for it: a game naming one fails its load (a child returning to its parent). A
// game run otherwise defines the function (the control).
TEST(ChildGameE2E, TheExternalBuiltinsAreWithheldEachWayAndAGameNamingThemFailsItsLoad) {
    {
        SCOPED_TRACE("alone, nothing withheld (the control)");
        const ChildRun r = PlayAlone(ChildGame(DefinesFromLibm));
        EXPECT_EQ(r.run.status, 0) << r.all;
        EXPECT_EQ(r.said, (std::vector<std::string>{"child create", "child define=0"})) << r.all;
    }
    {
        SCOPED_TRACE("a child game");
        const ChildRun r = PlayAsChild(gamedata::WriteContainer(ChildGame(DefinesFromLibm)));
        EXPECT_EQ(r.run.status, 0) << r.all;
        EXPECT_EQ(r.said, kParentOnly) << r.all;
        EXPECT_NE(r.all.find("Unable to find function external_define0"), std::string::npos) << r.all;
    }
    const struct {
        const char* name;
        uint32_t infoFlags;
        const char* arguments;
    } alone[] = {
        {"-steam", 0, "-steam"},
        {"the header's flag", kNoExternalCallsFlag, ""},
    };
    for (const auto& c : alone) {
        SCOPED_TRACE(c.name);
        const ChildRun r = PlayAlone(ChildGame(DefinesFromLibm, c.infoFlags), c.arguments);
        EXPECT_EQ(r.run.status, 1) << r.all;
        EXPECT_TRUE(r.said.empty()) << r.all;
        EXPECT_NE(r.all.find("Unable to find function external_define0"), std::string::npos) << r.all;
    }
}

}  // namespace
