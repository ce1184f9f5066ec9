// Runs a program whose compiled code fails three calls deep and checks what
// a player and a log collector see: the report, the console file and the exit status.
#include <gtest/gtest.h>

#include <unistd.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "support/ProcessTempFile.h"

namespace {

struct DemoRun {
    std::string out;
    int status;
};

DemoRun RunDemo(const std::string& arguments) {
    std::string command = std::string(SWAPEM_BIN_DIR) + "/error-demo " + arguments;
    DemoRun run{"", -1};
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return run;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) run.out.append(buf, n);
    int raw = pclose(p);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

const std::string kReport = std::string(92, '#') +
                            "\nFATAL ERROR in\naction number 1\nat time step42\nof time line <undefined>:\n\n\n"
                            "Division by zero in inner (depth 3)\n" +
                            std::string(92, '#') + "\n" + std::string(92, '-') +
                            "\ncalled from - gml_Script_inner (line 3)\n"
                            "called from - gml_Script_middle (line 7)\n"
                            "called from - gml_Script_outer (line 12)\n";

TEST(ErrorDemo, ReportGoesToTheErrorConsoleAndItsFileAndTheProcessEndsWithOne) {
    const ProcessTempFile outputFile("error_demo_output.txt"), debugOutputFile("error_demo_debugoutput.txt");
    const std::string& output = outputFile.path;
    const std::string& debugOutput = debugOutputFile.path;
    DemoRun run = RunDemo("-output \"" + output + "\" -debugoutput \"" + debugOutput + "\"");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "ERROR!!! :: " + kReport + "\n");
    EXPECT_EQ(ReadFile(debugOutput), "ERROR!!! :: " + kReport + "\n");
    EXPECT_EQ(ReadFile(output), "");  // the debug console carried nothing
}

TEST(ErrorDemo, HeadlessPrintsNothingButKeepsTheFileAndTheStatus) {
    const ProcessTempFile outputFile("error_demo_headless.txt");
    const std::string& output = outputFile.path;
    DemoRun run = RunDemo("-headless -debugoutput \"" + output + "\"");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ReadFile(output), "ERROR!!! :: " + kReport + "\n");
}

}  // namespace
