// A test binary stopped by an exit() in the middle of its run (a game's end
// reached through the runner's own exit path) fails and names the test that
// exited, instead of ending with that exit's status and skipping the rest.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/CommandRun.h"

TEST(TestBinaryExit, AnExitDuringATestFailsTheRunAndNamesTheTest) {
    if (std::getenv("SWAPEM_TEST_EXIT_MID_RUN") != nullptr) std::exit(0);  // the run below, in the child
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const CommandRun run = RunCommand("SWAPEM_TEST_EXIT_MID_RUN=1 '" + self +
                                      "' --gtest_filter='TestBinaryExit.*:Utf8.*' --gtest_shuffle=0 2>&1");
    EXPECT_EQ(run.status, 3) << run.out;
    EXPECT_NE(run.out.find("the test binary exited in the middle of its run, during "
                           "TestBinaryExit.AnExitDuringATestFailsTheRunAndNamesTheTest"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("[  PASSED  ]"), std::string::npos) << run.out;
}
