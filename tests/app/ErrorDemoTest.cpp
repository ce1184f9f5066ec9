// Runs a program whose compiled code fails three calls deep and checks what
// a player and a log collector see: the report, the console file and the exit status.
#include <gtest/gtest.h>

#include <unistd.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "support/CommandRun.h"
#include "support/ProcessTempFile.h"
#include "support/TextFile.h"

namespace {

using test_text::ReadFile;

// The arguments are pasted unchanged after the program's path, so a caller must itself quote a
// file path that may contain spaces.
CommandRun RunDemo(const std::string& arguments) {
    return RunCommand(std::string(SWAPEM_BIN_DIR) + "/error-demo " + arguments);
}

const std::string kReport = std::string(92, '#') +
                            "\nFATAL ERROR in\naction number 1\nat time step42\nof time line <undefined>:\n\n\n"
                            "Division by zero in inner (depth 3)\nat gml_Script_inner\n" +
                            std::string(92, '#') + "\n" + std::string(92, '-') +
                            "\ncalled from - gml_Script_inner (line 3)\n"
                            "called from - gml_Script_middle (line 7)\n"
                            "called from - gml_Script_outer (line 12)\n";

TEST(ErrorDemo, ReportGoesToTheErrorConsoleAndItsFileAndTheProcessEndsWithOne) {
    const ProcessTempFile outputFile("error_demo_output.txt"), debugOutputFile("error_demo_debugoutput.txt");
    const std::string& output = outputFile.path;
    const std::string& debugOutput = debugOutputFile.path;
    CommandRun run = RunDemo("-output \"" + output + "\" -debugoutput \"" + debugOutput + "\"");
    EXPECT_EQ(run.status, 1);
    // The console puts its prefix before the report and one more line end after it, so the output
    // finishes with two line ends.
    EXPECT_EQ(run.out, "ERROR!!! :: " + kReport + "\n");
    EXPECT_EQ(ReadFile(debugOutput), "ERROR!!! :: " + kReport + "\n");
    EXPECT_EQ(ReadFile(output), "");  // the debug console carried nothing
}

TEST(ErrorDemo, HeadlessPrintsNothingButKeepsTheFileAndTheStatus) {
    const ProcessTempFile outputFile("error_demo_headless.txt");
    const std::string& output = outputFile.path;
    // No -output is passed here: despite its name, `output` is the file given to -debugoutput,
    // which must still receive the whole report while run.out stays empty.
    CommandRun run = RunDemo("-headless -debugoutput \"" + output + "\"");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ReadFile(output), "ERROR!!! :: " + kReport + "\n");
}

}  // namespace
