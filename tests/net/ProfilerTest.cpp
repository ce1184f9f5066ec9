// The frame profiler on a hand-driven clock: its tree, its overhead, its
// debugger reply and its dump file.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/Function.h"
#include "core/Profiler.h"
#include "core/RunSettings.h"
#include "data/IBuffer.h"
#include "net/Profiler_Main.h"

namespace {

uint64_t g_Clock = 0;
uint64_t TestClock() { return g_Clock; }

struct ProfilerTest : ::testing::Test {
    void SetUp() override {
        g_Clock = 1000;
        g_Profiler.clock = TestClock;
    }
    void TearDown() override {
        g_Profiler.Free();
        g_Profiler.clock = nullptr;
    }
    // One section lasting `us` microseconds.
    void Section(int32_t kind, int32_t id, uint64_t us) {
        g_Profiler.Begin(kind, id);
        g_Clock += us;
        g_Profiler.End();
    }
};

std::vector<int32_t> Words(IBuffer& b) {
    std::vector<int32_t> out(static_cast<size_t>(b.cursor) / 4);
    std::memcpy(out.data(), b.data, out.size() * 4);
    return out;
}
float AsFloat(int32_t w) {
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

TEST_F(ProfilerTest, TreeReusesNodesUnderOneParentAndSplitsUnderTwo) {
    g_Profiler.Init(nullptr, 0);
    g_Profiler.SetEnabled(true);
    g_Profiler.BeginFrame();
    ASSERT_TRUE(g_ProfilerActive);
    Section(6, 4, 10);
    Section(6, 4, 20);  // same parent: same node
    g_Profiler.Begin(1, 7);
    Section(0, 3, 5);
    g_Profiler.End();
    g_Profiler.Begin(1, 8);
    Section(0, 3, 5);  // same built-in in another script: another node
    g_Profiler.End();
    g_Profiler.End();  // nothing open: changes nothing
    g_Profiler.EndFrame();

    ASSERT_EQ(g_Profiler.nodes.size(), 6u);  // root, [HandleStep], code 7, fn 3, code 8, fn 3
    EXPECT_EQ(g_Profiler.nodes[1].calls, 2u);
    EXPECT_EQ(g_Profiler.nodes[1].totalTime, 30u);
    EXPECT_EQ(g_Profiler.nodes[0].firstChild, 1);
    EXPECT_EQ(g_Profiler.nodes[1].nextSibling, 2);
    EXPECT_EQ(g_Profiler.nodes[2].firstChild, 3);
    EXPECT_EQ(g_Profiler.nodes[2].nextSibling, 4);
    EXPECT_EQ(g_Profiler.nodes[4].firstChild, 5);
    EXPECT_EQ(g_Profiler.frameCount, 1);
    EXPECT_EQ(g_Profiler.totalFrameTime, 40u);
}

TEST_F(ProfilerTest, OverheadIsKeptOutOfSectionsAndFrame) {
    // A clock that advances 3 us on every read: Begin reads it twice.
    static uint64_t ticking = 0;
    g_Profiler.clock = [] { return ticking += 3; };
    g_Profiler.Init(nullptr, 0);
    g_Profiler.SetEnabled(true);
    g_Profiler.BeginFrame();  // read at 3
    g_Profiler.Begin(6, 12);  // t1 = 6, t2 = 9: overhead 3, start 6
    g_Profiler.End();         // read at 12: elapsed 12 - 3 - 6 = 3 (the End read itself)
    EXPECT_EQ(g_Profiler.nodes[1].totalTime, 3u);
    EXPECT_EQ(g_Profiler.overhead, 3u);
    g_Profiler.EndFrame();  // read at 15: 15 - 3 - 3 = 9
    EXPECT_EQ(g_Profiler.totalFrameTime, 9u);
    g_Profiler.BeginFrame();
    EXPECT_EQ(g_Profiler.publishedOverhead, 3u);
    g_Profiler.EndFrame();
}

TEST_F(ProfilerTest, OffOrPausedProfilesNothing) {
    g_Profiler.BeginFrame();  // uninitialised
    EXPECT_FALSE(g_ProfilerActive);
    g_Profiler.Init(nullptr, 0);  // record mode waits for the debugger
    g_Profiler.BeginFrame();
    EXPECT_FALSE(g_ProfilerActive);
    g_Profiler.EndFrame();
    g_Profiler.SetEnabled(true);
    g_Profiler.SetPaused(true);
    g_Profiler.BeginFrame();
    EXPECT_FALSE(g_ProfilerActive);
    g_Profiler.EndFrame();
    EXPECT_EQ(g_Profiler.frameCount, 0);
}

TEST_F(ProfilerTest, DebuggerReplyCarriesTotalsTreeAndFrameRecordsThenResets) {
    g_Profiler.Init(nullptr, 0);
    g_Profiler.SetEnabled(true);
    IBuffer empty;
    Profiler_WriteToBuffer(&empty);  // before any frame: a lone 0
    EXPECT_EQ(Words(empty), std::vector<int32_t>{0});

    g_Profiler.BeginFrame();
    g_Profiler.BeginStep();
    Section(6, 4, 250);
    g_Profiler.EndStep();
    g_Clock += 750;
    IBuffer during;
    Profiler_WriteToBuffer(&during);  // during a frame: a lone 0, nothing reset
    EXPECT_EQ(Words(during), std::vector<int32_t>{0});
    g_Profiler.EndFrame();

    IBuffer reply;
    Profiler_WriteToBuffer(&reply);
    std::vector<int32_t> w = Words(reply);
    ASSERT_EQ(w.size(), 5u + 3 * 5 + 1 + (3 + 3 * 3));
    EXPECT_EQ(w[0], 1);
    EXPECT_FLOAT_EQ(AsFloat(w[1]), 1.0f);   // frame ms
    EXPECT_FLOAT_EQ(AsFloat(w[2]), 0.25f);  // step ms
    EXPECT_EQ(w[4], 3);
    // node 1 = [DoAStep], node 2 = [HandleStep] under it
    EXPECT_EQ(w[5 + 5], 600021);
    EXPECT_EQ(w[5 + 5 + 1], 1);
    EXPECT_EQ(w[5 + 5 + 2], 250);
    EXPECT_EQ(w[5 + 5 + 3], 2);
    EXPECT_EQ(w[5 + 10], 600004);
    EXPECT_EQ(w[20], 1);  // frame records follow
    const int32_t* rec = &w[21];
    EXPECT_EQ(rec[0], 1000);
    EXPECT_EQ(rec[1], 250);
    EXPECT_EQ(rec[2], 3);
    EXPECT_EQ(rec[3 + 3 + 1], 250);                                  // [DoAStep] frame time
    EXPECT_EQ(rec[3 + 3 + 2], static_cast<int32_t>(0xFFFF0002u));  // no sibling, first child 2
    EXPECT_EQ(g_Profiler.frameCount, 0);
    EXPECT_EQ(g_Profiler.nodes.size(), 1u);
    EXPECT_TRUE(g_Profiler.records.empty());
}

TEST_F(ProfilerTest, DumpMergesKeysSortsByTimeAndSurvivesNoFrames) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("prof_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::string path = (dir / "prof.txt").string();
    char gameName[] = "game.ksf";
    char* savedGame = g_GameFile;
    g_GameFile = gameName;

    g_Profiler.Init(path.c_str(), 0);
    EXPECT_TRUE(g_Profiler.enabled);
    g_Profiler.Dump();  // no frame yet: averages print as 0
    {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_NE(text.str().find("Average frame time(ms):        0.00\n"), std::string::npos) << text.str();
    }
    for (int frame = 0; frame < 2; ++frame) {
        g_Profiler.BeginFrame();
        g_Profiler.Begin(6, 12);
        Section(6, 15, 1000);  // [SpriteDraw] under [DrawRoom]
        g_Profiler.End();
        g_Profiler.Begin(6, 4);
        Section(6, 15, 3000);  // [SpriteDraw] under [HandleStep]: merged into one row
        g_Profiler.End();
        Section(6, 99, 10);  // unknown section
        g_Clock += 90;
        g_Profiler.EndFrame();
    }
    g_Profiler.Dump();
    g_GameFile = savedGame;

    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[0], "game.ksf (Win32)");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "Frame Count:                   2");
    EXPECT_EQ(lines[3], "Frame total ms:                8");  // 8.2 ms truncated
    EXPECT_EQ(lines[4], "Average frame time(ms):        4.10");
    EXPECT_EQ(lines[6], "");
    char expect[256];
    std::snprintf(expect, sizeof expect, "%-50s %-12s %-12s %s", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME");
    EXPECT_EQ(lines[7], expect);
    std::snprintf(expect, sizeof expect, "%-50s %-12.3f %-12.3f %.3f", "[SpriteDraw]", 4.0, 2.0, 2.0);
    EXPECT_EQ(lines[8], expect);
    EXPECT_EQ(lines[9].substr(0, 12), "[HandleStep]");
    EXPECT_EQ(lines[10].substr(0, 10), "[DrawRoom]");
    EXPECT_EQ(lines[11].substr(0, 3), "<?>");
    fs::remove_all(dir);
}

TEST_F(ProfilerTest, DumpToAnUnwritablePathIsSkipped) {
    g_Profiler.Init("/nonexistent-dir/prof.txt", 0);
    g_Profiler.Dump();  // reported on the debug console, nothing thrown
    g_Profiler.BeginFrame();
    EXPECT_TRUE(g_ProfilerActive);
    g_Profiler.EndFrame();
}

TEST_F(ProfilerTest, FrameDriverLabelsMapToSections) {
    g_Profiler.Init(nullptr, 0);
    g_Profiler.SetEnabled(true);
    g_Profiler.BeginFrame();
    Profiler_Begin("DoAStep");
    Profiler_Begin("Sound_Tick");
    g_Clock += 40;
    Profiler_End();
    Profiler_End();
    g_Profiler.EndFrame();
    ASSERT_EQ(g_Profiler.nodes.size(), 3u);
    EXPECT_EQ(g_Profiler.nodes[1].key, (6u << 28) | 21u);
    EXPECT_EQ(g_Profiler.nodes[2].key, (6u << 28) | 17u);
    EXPECT_EQ(g_Profiler.totalStepTime, 40u);
}

// A run of code closes what it left open in its own frame only: a mark made in an earlier frame
// (the frame begun since emptied the stack) closes nothing of the new frame; a section whose frame
// stopped being profiled in between is not closed by its scope.
TEST_F(ProfilerTest, ARunsMarkClosesWhatItLeftOpenInItsOwnFrameOnly) {
    g_Profiler.Init(nullptr, 0);
    g_Profiler.SetEnabled(true);
    g_Profiler.BeginFrame();
    {
        ProfileScope stage(PROFILE_SECTION_HANDLE_STEP);
        const ProfileMark mark = Profiler_OpenCode(7);
        g_Profiler.Begin(1, 8);  // a script the run entered and never left
        g_Profiler.Begin(0, 3);
        EXPECT_EQ(g_Profiler.OpenCount(), 4);
        Profiler_CloseCode(mark);
        EXPECT_EQ(g_Profiler.OpenCount(), 1);
        EXPECT_TRUE(g_Profiler.InnermostIs(PROFILE_KIND_SECTION, PROFILE_SECTION_HANDLE_STEP));
    }
    EXPECT_EQ(g_Profiler.OpenCount(), 0);
    const ProfileMark earlier = Profiler_OpenCode(9);
    g_Profiler.EndFrame();
    g_Profiler.BeginFrame();
    g_Profiler.Begin(6, 4);
    Profiler_CloseCode(earlier);
    EXPECT_EQ(g_Profiler.OpenCount(), 1);
    g_Profiler.End();
    // Off: nothing opens, and a mark closes nothing.
    g_Profiler.EndFrame();
    g_Profiler.SetEnabled(false);
    g_Profiler.BeginFrame();
    const size_t nodes = g_Profiler.nodes.size();
    const ProfileMark off = Profiler_OpenCode(7);
    { ProfileScope stage(PROFILE_SECTION_HANDLE_ALARM); }
    Profiler_CloseCode(off);
    EXPECT_EQ(off.frame, 0u);
    EXPECT_EQ(g_Profiler.nodes.size(), nodes);
    EXPECT_EQ(g_Profiler.OpenCount(), 0);
}

}  // namespace
