// Built-ins that judge their own argument count, called by a game with a count other than the one
// they are registered with: each reaches its own code, which reports the count in its own words and
// answers its default, and the game goes on (or, for those whose report ends the run, ends with that
// report rather than the interpreter's refusal). Played by `runner` in plain mode and, with each
// built-in taken as a function value, in script-object mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "E2EBytecode.h"
#include "E2ESupport.h"

namespace {

constexpr uint32_t kScriptObjectModeFlag = 0x8000;  // a flag of the header's information word

struct OwnCountCase {
    const char* name;
    std::vector<std::string> arguments;  // what each argument leaves on the stack, first first
    const char* answer;                  // string() of the answer
    const char* report;                  // the built-in's own report, a line of its own
    // The answer when called as a function value, where it differs: a result the built-in leaves
    // unwritten is the interpreter's real 0 in a call by name, and unset in a call of a function value.
    const char* valueAnswer = nullptr;
};

std::string OwnText(e2e::BytecodeGame& g, const char* text) { return g.PushText(text); }
// [1, 2]: an array value of one row
const std::string kOwnArray = "push.d 2\nconv.d.v\npush.d 1\nconv.d.v\ncall @@NewKSLArray@@ 2\n";

std::vector<OwnCountCase> OwnCountCases(e2e::BytecodeGame& g) {
    const std::string zero = e2e::Num(0), one = e2e::Num(1);
    return {
        {"array_height_2d", {kOwnArray, one}, "0", nullptr},
        {"array_height_2d", {}, "0", nullptr},
        {"array_get_2D", {kOwnArray, zero}, "0", nullptr, "undefined"},
        {"array_get_2D", {kOwnArray, zero, zero, zero}, "0", nullptr, "undefined"},
        {"achievement_post", {OwnText(g, "a")}, "0", "Illegal argument count"},
        {"achievement_increment", {OwnText(g, "a"), one, one}, "0", "Illegal argument count"},
        {"achievement_post_score", {}, "0", "Illegal argument count"},
        {"Quib_PostAchievement", {OwnText(g, "a")}, "0", "Illegal argument count"},
        {"network_connect", {zero, OwnText(g, "localhost")}, "0", "Illegal argument count"},
        {"cloud_string_save", {OwnText(g, "a")}, "0", "Illegal argument count"},
        {"cloud_file_save", {OwnText(g, "a"), OwnText(g, "b"), OwnText(g, "c")}, "0", "Illegal argument count"},
        {"url_open", {}, "0", "Illegal argument count"},
        {"url_open", {OwnText(g, "http://localhost/"), one}, "0", "Illegal argument count"},
        {"vertex_format_begin", {one}, "-1", "vertex_format_begin(): Illegal argument count"},
        {"vertex_format_end", {one}, "-1", "vertex_format_end(): Illegal argument count"},
        {"vertex_format_add_position", {one}, "-1", "vertex_format_add_position(): Illegal argument count"},
        {"vertex_format_add_texcoord", {one, one}, "-1", "vertex_format_add_textcoord(): Illegal argument count"},
        {"shader_reset", {one}, "0", "shader_reset: Illegal argument count", "undefined"},
    };
}

// The call of a case: by name, or its function object (the "ks" object's property of that name) called
// with a new object for this.
std::string OwnCallOf(e2e::BytecodeGame& g, const OwnCountCase& c, bool asValue) {
    if (!asValue) return e2e::Call(c.name, c.arguments);
    std::string text;
    for (auto a = c.arguments.rbegin(); a != c.arguments.rend(); ++a) text += *a;
    return text + "call @@NewObject@@ 0\n" + g.PushText(c.name) + g.PushText("ks") +
           "call @@GlobalScope@@ 0\npush.v key 0\npush.v key 0\ncallv " + std::to_string(c.arguments.size()) + "\n";
}

// A game saying "before", then "NAME=answer" for each case, then "after", and ending.
gamedata::GameData OwnCountGame(bool scriptObjects, std::vector<OwnCountCase>* cases) {
    e2e::BytecodeGame g;
    g.game = e2e::NamedGame("e2eowncount", "Own counts");
    if (scriptObjects) g.game.header.infoFlags = kScriptObjectModeFlag;
    *cases = OwnCountCases(g);
    std::string create = g.PushText("before") + "call show_debug_message 1\npopz.v\n";
    for (const OwnCountCase& c : *cases) create += g.Show(std::string(c.name) + "=", OwnCallOf(g, c, scriptObjects));
    create += g.PushText("after") + "call show_debug_message 1\npopz.v\ncall game_end 0\npopz.v\n";
    g.OneObject("owncount", create);
    return g.Finish();
}

void ExpectEachReachesItsOwnCode(bool scriptObjects) {
    std::vector<OwnCountCase> cases;
    const e2e::PlayedGame p = e2e::PlayGame(OwnCountGame(scriptObjects, &cases));
    EXPECT_EQ(p.run.status, 0) << p.all;
    EXPECT_EQ(p.all.find("wrong number of arguments"), std::string::npos) << p.all;
    EXPECT_EQ(p.all.find("TypeError"), std::string::npos) << p.all;
    // Each call's answer, and after each call that reports, its report: one, not left out nor said twice.
    const std::vector<std::string> lines = e2e::Lines(p.messages);
    std::vector<std::string> answersAndReports{"before"};
    std::map<std::string, size_t> reports;
    for (const OwnCountCase& c : cases) {
        if (c.report != nullptr) {
            answersAndReports.push_back(c.report);
            ++reports[c.report];
        }
        const char* answer = scriptObjects && c.valueAnswer != nullptr ? c.valueAnswer : c.answer;
        answersAndReports.push_back(std::string(c.name) + "=" + answer);
    }
    answersAndReports.push_back("after");
    EXPECT_TRUE(e2e::InOrder(lines, answersAndReports)) << p.all;
    for (const auto& [report, count] : reports)
        EXPECT_EQ(static_cast<size_t>(std::count(lines.begin(), lines.end(), report)), count) << report << "\n" << p.all;
}

TEST(OwnCountE2E, EachReportsAWrongCountItselfAndTheGameGoesOn) { ExpectEachReachesItsOwnCode(false); }

TEST(OwnCountE2E, TakenAsFunctionValuesTheyReportAndAnswerWithoutThrowing) { ExpectEachReachesItsOwnCode(true); }

// Those whose own report of a wrong count ends the run end it with that report, not the interpreter's.
TEST(OwnCountE2E, AFatalReportOfAWrongCountIsTheBuiltInsOwn) {
    struct OwnFatalCase {
        const char* name;
        int count;
        const char* report;
    };
    const OwnFatalCase kCases[] = {
        {"array_set", 2, "array_set :: takes 3 arguments"},
        {"array_set_pre", 4, "array_set :: takes 3 arguments"},
        {"array_set_2D", 3, "array_set_2d :: takes 4 arguments"},
        {"array_set_2D_post", 5, "array_set_2d :: takes 4 arguments"},
        {"vertex_format_delete", 0, "vertex_format_delete(): Illegal argument count"},
        {"vertex_get_number", 2, "vertex_get_number: Illegal argument count"},
        {"vertex_position", 1, "VERTEX BUILDER: Illegal argument count"},
        {"vertex_submit", 0, "vertex_submit: Illegal argument count"},
    };
    for (const OwnFatalCase& c : kCases) {
        SCOPED_TRACE(c.name);
        e2e::BytecodeGame g;
        g.game = e2e::NamedGame("e2eowncount", "Own counts");
        // The array first, then zeros.
        std::vector<std::string> arguments;
        for (int i = 0; i < c.count; ++i) arguments.push_back(i == 0 ? kOwnArray : e2e::Num(0));
        g.OneObject("fatal", g.PushText("before") + "call show_debug_message 1\npopz.v\n" + e2e::Call(c.name, arguments) +
                                 "popz.v\ncall game_end 0\npopz.v\n");
        const e2e::PlayedGame p = e2e::PlayGame(g.Finish());
        EXPECT_NE(p.messages.find("before"), std::string::npos) << p.all;
        EXPECT_NE(p.all.find(c.report), std::string::npos) << p.all;
        EXPECT_EQ(p.all.find("wrong number of arguments"), std::string::npos) << p.all;
    }
}

}  // namespace
