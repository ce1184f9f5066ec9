// Runs the probe tool end to end.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/CommandRun.h"
#include "support/ProbeRun.h"

namespace {

TEST(Probe, CallsBuiltinsFromArguments) {
    ProbeRun run = RunProbe({
        "point_direction(0, 0, 0, 5)",
        "string($1)",
        "string_upper(\"h\\u00e9llo\")",
        "string_upper(\"héllo\")",
        "min(-2.5, 1e3)",
        "is_undefined(undefined)",
        "string_length(\"a\\\"b\\\\c\\n\")",
        "string_copy(\"tab\\there\", 1, 5)",
        "array_get(5, 0)",
        "lengthdir_y( 10 , 30 )",
    });
    EXPECT_EQ(run.status, 0) << run.output;
    std::vector<std::string> expected{
        "= real 270",
        "= string \"270\"",
        "= string \"HÉLLO\"",
        "= string \"HÉLLO\"",
        "= real -2.50",
        "= real 1",
        "= real 6",
        "= string \"tab\\th\"",
        "= undefined undefined",
        "= real -5",
    };
    EXPECT_EQ(ResultLines(run.output), expected) << run.output;
}

// Standard output holds the answers alone (a script reads them); the registration's progress line goes to
// standard error.
TEST(Probe, StandardOutputHoldsOnlyTheAnswers) {
    const CommandRun run =
        RunCommand(std::string("'") + SWAPEM_BIN_DIR + "/probe' 'abs(-4)' 'string_upper(\"é\")' 2>/dev/null");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "= real 4\n= string \"É\"\n");
}

TEST(Probe, ReadsCallsFromStandardInput) {
    ProbeRun run = RunProbe({}, "abs(-4)\n\n   \nsqr($1)\nmax($1, $2, 3)\n");
    EXPECT_EQ(run.status, 0) << run.output;
    std::vector<std::string> expected{"= real 4", "= real 16", "= real 16"};
    EXPECT_EQ(ResultLines(run.output), expected) << run.output;
}

TEST(Probe, RuntimeErrorEndsTheRunWithStatusOne) {
    ProbeRun run = RunProbe({"abs(2)", "sin(\"x\")", "abs(3)"});
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_EQ(ResultLines(run.output), std::vector<std::string>{"= real 2"}) << run.output;
    EXPECT_NE(run.output.find("ERROR!!! :: "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("sin argument 1 incorrect type (1) expecting a Number (QBGF)"), std::string::npos)
        << run.output;
}

TEST(Probe, FatalErrorReportEndsTheRunWithStatusOne) {
    // Reports marked fatal do not end the process themselves (the runner's
    // main loop stops on them): the probe must stop at the call that made one.
    const struct {
        const char* call;
        const char* reported;
    } cases[] = {
        {"texture_global_scale(3)", "texture global scale needs to be a positive power of 2"},
        {"room_goto(7)", "Unexisting room number: 7"},
    };
    for (const auto& c : cases) {
        ProbeRun run = RunProbe({"abs(2)", c.call, "abs(3)"});
        EXPECT_EQ(run.status, 1) << c.call << "\n" << run.output;
        EXPECT_EQ(ResultLines(run.output), std::vector<std::string>{"= real 2"}) << run.output;
        EXPECT_NE(run.output.find("FATAL ERROR"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(c.reported), std::string::npos) << run.output;
    }
}

TEST(Probe, RefusesCallsItCannotMake) {
    for (const char* call : {"no_such_builtin(1)", "abs($1)", "abs(\"open", "abs(1", "abs(nan)",
                             "abs(\"\\u0000\")", "abs(1) trailing"}) {
        ProbeRun run = RunProbe({call});
        EXPECT_EQ(run.status, 2) << call << "\n" << run.output;
        EXPECT_TRUE(ResultLines(run.output).empty()) << call;
        EXPECT_NE(run.output.find("probe: "), std::string::npos) << call;
    }
}

// Calls with another number of arguments than registered are made with the
// given count, for built-ins that read it; missing ones read as undefined.
TEST(Probe, MakesCallsWithOtherArgumentCounts) {
    ProbeRun run = RunProbe({
        "ds_map_create(16)",
        "ds_map_add($1, \"k\", 3)",
        "ds_map_write($1)",
        "ds_list_create()",
        "ds_list_read($4, \"2E0100000100000000000000000000000000F03F\", 1)",
        "ds_list_size($4)",
        "ds_list_read($4, \"2E0100000100000000000000000000000000F03F\")",
        "ds_list_find_value($4, 0)",
        "array_get([4, [5, \"x\"], $6], 1)",
        "array_set([1, 2], 0)",
    });
    EXPECT_EQ(run.status, 1) << run.output;  // array_set with two arguments is a runtime error
    const std::vector<std::string> lines = ResultLines(run.output);
    ASSERT_EQ(lines.size(), 9u) << run.output;
    EXPECT_EQ(lines[8], "= array { { 5,x },  }") << run.output;
    EXPECT_EQ(lines[0], "= real 0");
    // The legacy layout reads the text differently from the current one.
    EXPECT_EQ(lines[7], "= real 1") << run.output;
    EXPECT_NE(run.output.find("probe: ds_map_create is registered with 0 arguments; calling it with 1"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("array_set :: takes 3 arguments"), std::string::npos) << run.output;
}

// The probe runs as a game: buffers and files it saves land in that game's
// save area under $XDG_DATA_HOME.
TEST(Probe, SavesIntoTheGamesSaveArea) {
    char home[] = "/tmp/probe_xdg_XXXXXX";
    ASSERT_NE(mkdtemp(home), nullptr);
    const char* previous = std::getenv("XDG_DATA_HOME");
    const std::string saved = previous ? previous : "";
    setenv("XDG_DATA_HOME", home, 1);
    ProbeRun named = RunProbe({"--game", "ProbeGame", "buffer_create(4, 1, 1)", "buffer_write($1, 1, 65)",
                               "buffer_save($1, \"out/b.bin\")", "buffer_load(\"out/b.bin\")",
                               "buffer_peek($4, 0, 1)"});
    ProbeRun byDefault = RunProbe({"buffer_create(1, 1, 1)", "buffer_save($1, \"d.bin\")"});
    ProbeRun refused = RunProbe({"--game", "../x", "abs(1)"});
    if (previous) setenv("XDG_DATA_HOME", saved.c_str(), 1); else unsetenv("XDG_DATA_HOME");

    EXPECT_EQ(named.status, 0) << named.output;
    const std::vector<std::string> namedLines = ResultLines(named.output);
    EXPECT_EQ(namedLines.empty() ? "" : namedLines.back(), "= real 65") << named.output;
    std::ifstream file(std::string(home) + "/ProbeGame/out/b.bin", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, std::string("A\0\0\0", 4));
    EXPECT_EQ(byDefault.status, 0) << byDefault.output;
    EXPECT_TRUE(std::ifstream(std::string(home) + "/probe/d.bin").good());
    EXPECT_EQ(refused.status, 2) << refused.output;
    std::system(("rm -rf " + std::string(home)).c_str());
}

// A repeat whose text a string cannot hold is the script's runtime error (the
// report and status 1), not the end of the program for lack of memory.
TEST(Probe, StringRepeatPastWhatAStringHoldsIsARuntimeError) {
    // Results made by doubling what is made so far: every length, not only powers of two.
    ProbeRun run = RunProbe({"string_repeat(\"ab\", 3)", "string_repeat(\"xyz\", 7)", "string_repeat(\"\", 2000000000)",
                             "string_repeat(\"h\\u00e9\", 5)", "string_length($4)", "string_repeat(\"ab\", 1073741824)",
                             "abs(1)"});
    EXPECT_EQ(run.status, 1) << run.output;
    const std::vector<std::string> expected{"= string \"ababab\"", "= string \"xyzxyzxyzxyzxyzxyzxyz\"",
                                            "= string \"\"", "= string \"héhéhéhéhé\"",
                                            "= real 10"};
    EXPECT_EQ(ResultLines(run.output), expected) << run.output;
    EXPECT_NE(run.output.find("ERROR!!! :: "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("string_repeat :: a text of 2147483648 bytes is longer than the 2147483646 bytes a "
                              "string may hold"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("Out of Memory"), std::string::npos) << run.output;
}

}  // namespace
