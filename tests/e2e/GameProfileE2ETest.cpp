// The frame profiler's dump on the game itself: Swap'em Frenzy (the runner with
// the game's container, run by swapem-play with a clock of its own) started with
// "-profiledump prof.txt 2" and ended after 150 steps.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "E2ESupport.h"

namespace {

TEST(GameProfileE2E, TheGameWritesItsProfileDumpSortedByTimeAndPrintsTheFrameRates) {
    e2e::TempFolder folder;
    const std::string dump = folder.File("prof.txt");
    const e2e::Run run = e2e::Execute("swapem-play", "--stop-after 150 -- -noaudio -profiledump \"" + dump + "\" 2",
                                      folder.File("log.txt"), "XDG_DATA_HOME=\"" + folder.File("save") + "\"");
    ASSERT_EQ(run.status, 0) << run.out << run.log;
    EXPECT_NE(run.log.find("Dumping profile data to " + dump), std::string::npos) << run.log;
    const std::string text = e2e::ReadFile(dump);
    const std::vector<std::string> lines = e2e::Lines(text);
    ASSERT_GE(lines.size(), 10u) << text;
    // The header: the game's file and platform, the frame figures, then the column titles.
    EXPECT_EQ(lines[0].substr(lines[0].size() - 8), " (Win32)") << text;
    EXPECT_EQ(lines[1], "") << text;
    const char* labels[] = {"Frame Count:", "Frame total ms:", "Average frame time(ms):", "Average step time(ms):"};
    for (int i = 0; i < 4; ++i) {
        char label[64];
        std::snprintf(label, sizeof label, "%-30s ", labels[i]);
        EXPECT_EQ(lines[size_t(2 + i)].substr(0, 31), label) << text;
    }
    // Every step of the run was a profiled frame (the last dump is made as the run ends).
    EXPECT_GE(std::stoi(lines[2].substr(31)), 150) << text;
    EXPECT_GT(std::stod(lines[4].substr(31)), 0.0) << text;
    EXPECT_EQ(lines[6], "") << text;
    char titles[128];
    std::snprintf(titles, sizeof titles, "%-50s %-12s %-12s %s", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME");
    EXPECT_EQ(lines[7], titles) << text;
    // Rows sorted by time, largest first; each with its three figures; the step and the drawing among
    // them, the game's compiled functions by their frame names, the built-ins they call by name, and
    // no row without a name.
    double previous = 1e30;
    bool sawStep = false, sawDraw = false, sawCode = false, sawBuiltin = false;
    size_t rows = 0;
    for (size_t i = 8; i < lines.size(); ++i) {
        if (lines[i].empty()) continue;
        ASSERT_GE(lines[i].size(), 64u) << lines[i];
        double perFrame = 0, perCall = 0, callsPerFrame = 0;
        ASSERT_EQ(std::sscanf(lines[i].c_str() + 51, "%lf %lf %lf", &perFrame, &perCall, &callsPerFrame), 3) << lines[i];
        EXPECT_LE(perFrame, previous) << lines[i];
        EXPECT_GT(callsPerFrame, 0.0) << lines[i];
        previous = perFrame;
        sawStep |= lines[i].starts_with("[DoAStep]");
        sawDraw |= lines[i].starts_with("[DrawRoom]") || lines[i].starts_with("[Draw]");
        sawCode |= lines[i].starts_with("ksl_Object_") || lines[i].starts_with("ksl_Script_");
        sawBuiltin |= lines[i].starts_with("draw_sprite ") || lines[i].starts_with("draw_set_colour ");
        EXPECT_FALSE(lines[i].starts_with("<?>")) << text;
        ++rows;
    }
    EXPECT_GE(rows, 3u) << text;
    EXPECT_TRUE(sawStep) << text;
    EXPECT_TRUE(sawDraw) << text;
    EXPECT_TRUE(sawCode) << text;
    EXPECT_TRUE(sawBuiltin) << text;
    // The frame-rate block closes the run; past the first hundred frames its figures are the run's own.
    const std::vector<std::string> log = e2e::Lines(run.log);
    const std::string dashes(63, '-');
    size_t at = 0;
    while (at < log.size() && log[at] != "minFPS, maxFPS, avgFPS") ++at;
    ASSERT_TRUE(at > 0 && at + 2 < log.size()) << run.log;
    EXPECT_EQ(log[at - 1], dashes);
    EXPECT_EQ(log[at + 2], dashes);
    int minFps = 0, maxFps = 0, avgFps = 0;
    ASSERT_EQ(std::sscanf(log[at + 1].c_str(), "%d, %d, %d", &minFps, &maxFps, &avgFps), 3) << log[at + 1];
    EXPECT_GT(minFps, 0) << log[at + 1];
    EXPECT_LE(minFps, maxFps) << log[at + 1];
    EXPECT_LT(maxFps, 2147483647) << log[at + 1];
    EXPECT_GT(avgFps, 0) << log[at + 1];
}

}  // namespace
