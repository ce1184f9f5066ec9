// For-in iterator values that a damaged game file copies or keeps, played by the real runner in
// script-object mode. The value names its iterator only while the iterator lives, from
// "@@ForInIterator@@" to "@@ForInIteratorDelete@@" within the run that made it: kept in a global
// and used a step later (after collections freed the struct it walked and gave its record to new
// ones), or freed a second time through a copy, it is refused with the runtime error of a for-in
// loop whose stack is out of balance, never followed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "E2EBytecode.h"
#include "E2ESupport.h"

namespace forin_e2e {

constexpr uint32_t kObjectModeFlag = 0x8000;  // game header info flag: script-object mode
constexpr char kInbalance[] =
    "For-in loop stack inbalance - expecting the iterator to be on top of the stack at this point";

using e2e::Call;
using e2e::Num;

// {name: <value>}
std::string Struct(e2e::BytecodeGame& g, const std::string& name, const std::string& value) {
    return Call("@@NewObject@@", {g.PushText(name), value});
}

// One object with these create and step events (step may be empty) in one room.
gamedata::GameData OneObjectGame(e2e::BytecodeGame& g, const std::string& create, const std::string& step) {
    g.game.header.infoFlags = kObjectModeFlag;
    g.OneObject("walker", create);
    if (!step.empty()) g.game.objects[0]->events[3].push_back({0, g.Code("gml_Object_obj_walker_Step_0", step)});
    g.game.bytecode.variables = {{"it", -5, 0, {}}, {"steps", -5, 1, {}}};
    g.game.bytecode.globalCount = 2;
    return g.Finish();
}

// The create event keeps an iterator over {a: 1}, a struct nothing else holds, in a global. At the
// second step (two collections later) the step event makes structs {z: -1} that take the freed
// records, then asks the kept iterator for its next name.
gamedata::GameData KeptPastAStepGame() {
    e2e::BytecodeGame g;
    g.game = e2e::NamedGame("e2eforinkept", "For-in iterator kept past a step");
    const std::string create = Call("@@ForInIterator@@", {Struct(g, "a", Num(1))}) + "pop.v.v global 0\n" + Num(0) +
                               "pop.v.v global 1\n" + g.Show("kept", g.PushText(""));
    std::string churn;
    for (int i = 0; i < 8; ++i) churn += Struct(g, "z", Num(-1)) + "popz.v\n";
    const std::string step = "push.v global 1\n" + Num(1) + "add.v.v\npop.v.v global 1\npush.v global 1\n" + Num(2) +
                             "set.v.v eq\nbf running\n" + churn +
                             g.Show("next=", Call("@@ForInIteratorGetNext@@", {"push.v global 0\n"})) +
                             "call game_end 0\npopz.v\nrunning:\n";
    return OneObjectGame(g, create, step);
}

// The create event walks {a: 1} with an iterator as a for-in loop does, then copies it (local 1 =
// local 0) and deletes both copies.
gamedata::GameData DeletedTwiceGame() {
    e2e::BytecodeGame g;
    g.game = e2e::NamedGame("e2eforintwice", "For-in iterator deleted twice");
    const std::string next = Call("@@ForInIteratorGetNext@@", {"push.v 0\n"});
    const std::string create = Call("@@ForInIterator@@", {Struct(g, "a", Num(1))}) + "pop.v.v 0\n" +
                               g.Show("name=", next) + g.Show("name=", next) + "push.v 0\npop.v.v 1\n" +
                               Call("@@ForInIteratorDelete@@", {"push.v 0\n"}) + "popz.v\n" +
                               g.Show("first deleted", g.PushText("")) +
                               Call("@@ForInIteratorDelete@@", {"push.v 1\n"}) + "popz.v\n" +
                               g.Show("second deleted", g.PushText("")) + "call game_end 0\npopz.v\n";
    return OneObjectGame(g, create, "");
}

// Both end the run with the error, and with no report of the sanitizers, after what came before the
// refused call and before what came after it.
TEST(ScriptObjectE2E, AForInIteratorValueKeptPastAStepOrDeletedTwiceIsRefused) {
    struct Case {
        const char* name;
        gamedata::GameData game;
        std::vector<std::string> lines;  // shown before the error
        const char* refusing;            // the built-in the error names
    };
    const Case cases[] = {
        {"kept past a step", KeptPastAStepGame(), {"kept"}, "@@ForInIteratorGetNext@@"},
        {"deleted twice", DeletedTwiceGame(), {"name=a", "name=undefined", "first deleted"}, "@@ForInIteratorDelete@@"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const e2e::PlayedGame p = e2e::PlayGame(c.game);
        EXPECT_EQ(p.run.status, 1) << p.all;
        EXPECT_NE(p.all.find(kInbalance), std::string::npos) << p.all;
        EXPECT_NE(p.all.find(std::string("called from - ") + c.refusing), std::string::npos) << p.all;
        EXPECT_EQ(p.all.find("Sanitizer"), std::string::npos) << p.all;
        EXPECT_EQ(p.all.find("runtime error:"), std::string::npos) << p.all;
        // The error's report follows in the same output.
        std::vector<std::string> shown = e2e::Lines(p.messages);
        for (size_t i = 0; i < shown.size(); ++i)
            if (shown[i].rfind("ERROR!!!", 0) == 0) shown.resize(i);
        EXPECT_EQ(shown, c.lines) << p.all;
    }
}

}  // namespace forin_e2e
