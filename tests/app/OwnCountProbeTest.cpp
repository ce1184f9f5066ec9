// Every built-in that judges its own argument count, called by name through the probe tool with a count
// other than its registered one: its own report of the count and its default answer, or, for those whose
// report of a wrong count ends the run, that report and no answer. Each is listed in RegistryCounts.txt
// as taking any count, so a game's call reaches it as the probe's does.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/ProbeRun.h"

namespace {

struct OwnCountRow {
    const char* name;
    int registered;
    const char* first;   // the first argument given (the rest are 0)
    const char* answer;  // the result line; nullptr: the report ends the run
    const char* report;  // a line of its own; nullptr: the wrong count is answered without a report
};

constexpr const char* kIllegalCount = "Illegal argument count";
constexpr const char* kBuilderCount = "VERTEX BUILDER: Illegal argument count";

const OwnCountRow kOwnCountRows[] = {
    {"array_height_2d", 1, "[1, 2]", "= real 0", nullptr},
    {"array_get_2D", 3, "[1, 2]", "= undefined undefined", nullptr},
    {"array_set", 3, "[1, 2]", nullptr, "array_set :: takes 3 arguments"},
    {"array_set_pre", 3, "[1, 2]", nullptr, "array_set :: takes 3 arguments"},
    {"array_set_2D", 4, "[1, 2]", nullptr, "array_set_2d :: takes 4 arguments"},
    {"array_set_2D_pre", 4, "[1, 2]", nullptr, "array_set_2d :: takes 4 arguments"},
    {"array_set_2D_post", 4, "[1, 2]", nullptr, "array_set_2d :: takes 4 arguments"},
    {"vertex_format_begin", 0, "0", "= real -1", "vertex_format_begin(): Illegal argument count"},
    {"vertex_format_end", 0, "0", "= real -1", "vertex_format_end(): Illegal argument count"},
    {"vertex_format_delete", 1, "0", nullptr, "vertex_format_delete(): Illegal argument count"},
    {"vertex_format_add_position", 0, "0", "= real -1", "vertex_format_add_position(): Illegal argument count"},
    {"vertex_format_add_position_3d", 0, "0", "= real -1",
     "vertex_format_add_position_3d(): Illegal argument count"},
    {"vertex_format_add_colour", 0, "0", "= real -1", "vertex_format_add_colour(): Illegal argument count"},
    {"vertex_format_add_normal", 0, "0", "= real -1", "vertex_format_add_normal(): Illegal argument count"},
    {"vertex_format_add_textcoord", 0, "0", "= real -1", "vertex_format_add_textcoord(): Illegal argument count"},
    {"vertex_format_add_texcoord", 0, "0", "= real -1", "vertex_format_add_textcoord(): Illegal argument count"},
    {"vertex_create_buffer", 0, "0", nullptr, "vertex_create_buffer: Illegal argument count"},
    {"vertex_delete_buffer", 1, "0", nullptr, "vertex_delete_buffer: Illegal argument count"},
    {"vertex_begin", 2, "0", nullptr, "vertex_begin: Illegal argument count"},
    {"vertex_end", 1, "0", nullptr, "vertex_end: Illegal argument count"},
    {"vertex_position", 3, "0", nullptr, kBuilderCount},
    {"vertex_position_3d", 4, "0", nullptr, kBuilderCount},
    {"vertex_colour", 3, "0", nullptr, kBuilderCount},
    {"vertex_argb", 2, "0", nullptr, kBuilderCount},
    {"vertex_texcoord", 3, "0", nullptr, kBuilderCount},
    {"vertex_normal", 4, "0", nullptr, kBuilderCount},
    {"vertex_float1", 2, "0", nullptr, kBuilderCount},
    {"vertex_float2", 3, "0", nullptr, kBuilderCount},
    {"vertex_float3", 4, "0", nullptr, kBuilderCount},
    {"vertex_float4", 5, "0", nullptr, kBuilderCount},
    {"vertex_ubyte4", 5, "0", nullptr, kBuilderCount},
    {"vertex_submit", 3, "0", nullptr, "vertex_submit: Illegal argument count"},
    {"vertex_freeze", 1, "0", nullptr, "vertex_freeze: Illegal argument count"},
    {"vertex_get_number", 1, "0", nullptr, "vertex_get_number: Illegal argument count"},
    {"vertex_create_buffer_from_buffer", 2, "0", nullptr, "vertex_create_buffer_from_buffer: Illegal argument count"},
    {"vertex_create_buffer_from_buffer_ext", 4, "0", nullptr,
     "vertex_create_buffer_from_buffer_ext: Illegal argument count"},
    {"shader_reset", 0, "0", "= undefined undefined", "shader_reset: Illegal argument count"},
    {"network_connect", 3, "0", "= real 0", kIllegalCount},
    {"Quib_PostAchievement", 2, "\"a\"", "= real 0", kIllegalCount},
    {"achievement_post", 2, "\"a\"", "= real 0", kIllegalCount},
    {"Quib_PostScore", 2, "\"a\"", "= real 0", kIllegalCount},
    {"achievement_post_score", 2, "\"a\"", "= real 0", kIllegalCount},
    {"achievement_increment", 2, "\"a\"", "= real 0", kIllegalCount},
    {"cloud_file_save", 2, "\"a\"", "= real 0", kIllegalCount},
    {"cloud_string_save", 2, "\"a\"", "= real 0", kIllegalCount},
    // A URL that would start the browser were the count right.
    {"Quib_OpenURL", 1, "\"https://localhost/\"", "= real 0", kIllegalCount},
    {"url_open", 1, "\"https://localhost/\"", "= real 0", kIllegalCount},
};

// name(first, 0, ...) with `count` arguments.
std::string OwnCountCall(const OwnCountRow& row, int count) {
    std::string call = std::string(row.name) + "(";
    for (int i = 0; i < count; ++i) call += i == 0 ? row.first : ", 0";
    return call + ")";
}

std::vector<std::string> OwnCountLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A wrong count for the n-th built-in of a kind: one more than registered, then one fewer, in turn (one
// more for those registered with none), so that the table tries both sides without calling each twice.
int OwnWrongCount(const OwnCountRow& row, int n) {
    return n % 2 == 0 || row.registered == 0 ? row.registered + 1 : row.registered - 1;
}

// Those that go on after the report: one probe calling each with a wrong count; each call answers its
// default and says its report once.
TEST(OwnCountProbe, EachThatGoesOnAnswersItsDefaultAfterItsOwnReport) {
    std::vector<std::string> calls, answers;
    std::map<std::string, size_t> reports;
    int goingOn = 0;
    for (const OwnCountRow& row : kOwnCountRows) {
        if (row.answer == nullptr) continue;
        calls.push_back(OwnCountCall(row, OwnWrongCount(row, goingOn++)));
        answers.push_back(row.answer);
        if (row.report != nullptr) ++reports[row.report];
    }
    const ProbeRun run = RunProbe(calls);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(ResultLines(run.output), answers) << run.output;
    const std::vector<std::string> lines = OwnCountLines(run.output);
    for (const auto& [report, count] : reports)
        EXPECT_EQ(static_cast<size_t>(std::count(lines.begin(), lines.end(), report)), count) << report << "\n"
                                                                                              << run.output;
}

// Those whose report of a wrong count ends the run: each in a probe of its own with a wrong count; the
// report is its own and no call answers.
TEST(OwnCountProbe, EachThatEndsTheRunEndsItWithItsOwnReport) {
    int ending = 0;
    for (const OwnCountRow& row : kOwnCountRows) {
        if (row.answer != nullptr) continue;
        const std::string call = OwnCountCall(row, OwnWrongCount(row, ending++));
        const ProbeRun run = RunProbe({call});
        EXPECT_EQ(run.status, 1) << call << "\n" << run.output;
        const std::vector<std::string> lines = OwnCountLines(run.output);
        EXPECT_NE(std::find(lines.begin(), lines.end(), row.report), lines.end()) << call << "\n" << run.output;
        EXPECT_TRUE(ResultLines(run.output).empty()) << call << "\n" << run.output;
    }
}

// The table is the registry's: each of its built-ins is listed as taking any count, so that a game's call
// with another count reaches it.
TEST(OwnCountProbe, EachIsListedAsTakingAnyCount) {
    std::set<std::string> any;
    std::ifstream in(std::string(SWAPEM_SOURCE_DIR) + "/tests/app/RegistryCounts.txt");
    ASSERT_TRUE(in.good());
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string name, word;
        words >> name;
        while (words >> word)
            if (word == "any") any.insert(name);
    }
    for (const OwnCountRow& row : kOwnCountRows) EXPECT_EQ(any.count(row.name), 1u) << row.name;
}

}  // namespace
