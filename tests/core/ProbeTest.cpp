// Runs the probe tool end to end.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct ProbeRun {
    std::string output;
    int status = -1;
};

ProbeRun RunProbe(const std::vector<std::string>& arguments, const std::string& input = "") {
    char dir[] = "/tmp/probe_test_XXXXXX";
    if (mkdtemp(dir) == nullptr) return {};
    std::string inPath = std::string(dir) + "/in", outPath = std::string(dir) + "/out";
    std::ofstream(inPath) << input;

    std::string program = std::string(SWAPEM_BIN_DIR) + "/probe";
    std::vector<char*> argv{program.data()};
    std::vector<std::string> copies(arguments);
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, inPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    ProbeRun run;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    std::stringstream text;
    text << std::ifstream(outPath).rdbuf();
    run.output = text.str();
    std::remove(inPath.c_str());
    std::remove(outPath.c_str());
    rmdir(dir);
    return run;
}

// The "= " lines of an output, in order.
std::vector<std::string> ResultLines(const std::string& output) {
    std::vector<std::string> lines;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("= ", 0) == 0) lines.push_back(line);
    return lines;
}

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

TEST(Probe, RefusesCallsItCannotMake) {
    for (const char* call : {"no_such_builtin(1)", "abs($1)", "abs(1, 2)", "abs(\"open", "abs(1", "abs(nan)",
                             "abs(\"\\u0000\")", "abs(1) trailing"}) {
        ProbeRun run = RunProbe({call});
        EXPECT_EQ(run.status, 2) << call << "\n" << run.output;
        EXPECT_TRUE(ResultLines(run.output).empty()) << call;
        EXPECT_NE(run.output.find("probe: "), std::string::npos) << call;
    }
}

}  // namespace
