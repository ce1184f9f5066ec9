// The frame timer and the frame driver with a clock of the test's own: the
// tick of a fixed rate, the sleep that pacing asks for, frames per second and
// what the driver does with each pending-room code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Timing.h"
#include "core/FrameTimer.h"
#include "core/Game_Header.h"
#include "gfx/Graphics_Window.h"
#include "world/Room_Class.h"
#include "core/RunSettings.h"
#include "world/RunState.h"
#include "app/Run_Frame.h"
#include "vm/VM_Debug.h"
#include "app/Run_Stages.h"
#include "core/Profiler.h"

namespace {

int64_t g_Now = 0;
std::vector<int64_t> g_Sleeps;
int64_t g_StepCost = 0;  // microseconds each frame's work takes
std::vector<std::string> g_Calls;

uint64_t Now() { return static_cast<uint64_t>(g_Now); }
uint32_t Sleep(int64_t us) {
    g_Sleeps.push_back(us);
    if (us > 0) g_Now += us;
    return static_cast<uint32_t>(g_Now);
}

// What the stages do in these tests: the device's frame start stands in for the work of the frame,
// the frame's end and the room and game changes are recorded. A test may let the real frame start
// run, count the window's size changes and resets, or note whether the profiler's frame is open.
bool g_FrameRealStart = false;
bool g_FrameNoteProfiling = false;
int* g_FrameWindowSizes = nullptr;
int* g_FrameResets = nullptr;

bool FrameStandIn(RunStageCall& call) {
    switch (call.stage) {
        case RunStage::StartFrame:
            if (g_FrameRealStart) return false;
            g_Now += g_StepCost;
            return true;
        case RunStage::EndFrame:
            g_Calls.push_back(call.present ? "present" : "no present");
            if (g_FrameNoteProfiling && g_Profiler.inFrame) g_Calls.push_back("profiling");
            return true;
        case RunStage::SwitchRoom: g_Calls.push_back("switch " + std::to_string(call.room)); return true;
        case RunStage::GameEnd: g_Calls.push_back("game end"); return true;
        case RunStage::GameStart: g_Calls.push_back("game start"); return true;
        case RunStage::ApplyWindowSize:
            if (g_FrameWindowSizes == nullptr) return false;
            ++*g_FrameWindowSizes;
            return true;
        case RunStage::ResetAndRestore:
            if (g_FrameResets == nullptr) return false;
            ++*g_FrameResets;
            return true;
        default: return false;
    }
}

class FrameDriver : public testing::Test {
protected:
    CRoom room;
    void SetUp() override {
        g_Now = 5'000'000;
        g_Sleeps.clear();
        g_Calls.clear();
        g_StepCost = 0;
        g_RunClock = RunClock{Now, Sleep};
        Run_InitGlobals();
        g_RunRoom = &room;
        g_NewerLayout = false;
        g_FrameSleeping = true;
        g_AlternateSync = false;
        g_FrameRealStart = g_FrameNoteProfiling = false;
        g_FrameWindowSizes = g_FrameResets = nullptr;
        g_RunStageObserver.Set(FrameStandIn);
        g_CoreSeam.pumpMessages.Set([] { return true; });
        g_Running = true;
        Run_BeginMainLoop();
    }
    void TearDown() override {
        g_RunRoom = nullptr;
        g_PendingRoom = -1;
        g_Running = false;
        RunStages_Reset();
        g_CoreSeam.pumpMessages.Reset();
        RunClock_UseReal();
        Run_FreeGlobals();
    }
};

TEST(FrameTimer, FixedRateTicksOneFrameOfTime) {
    g_RunClock = RunClock{Now, Sleep};
    g_Now = 1'000'000;
    FrameTimer timer;
    timer.SetFps(60);
    EXPECT_EQ(timer.lastTime, 1'000'000);
    g_Now = 9'000'000;  // however long the frame took
    timer.Tick();
    EXPECT_EQ(timer.lastDelta, 16666);
    EXPECT_EQ(timer.lastTime, 1'016'666);
    timer.Tick();
    EXPECT_EQ(timer.accumulated, 33332);
    EXPECT_DOUBLE_EQ(timer.GetFps(), 60.0);
    RunClock_UseReal();
}

TEST(FrameTimer, MeasuredTimerFollowsTheClockAndPausingKeepsTheTimes) {
    g_RunClock = RunClock{Now, Sleep};
    FrameTimer timer;
    timer.SetFps(30);
    timer.SetFps(0);  // a measured timer starts from 0
    EXPECT_EQ(timer.lastTime, 0);
    EXPECT_DOUBLE_EQ(timer.GetFps(), 30.0);  // no delta yet
    g_Now = 2'000'000;
    timer.Tick();
    EXPECT_EQ(timer.lastDelta, 2'000'000);
    EXPECT_DOUBLE_EQ(timer.GetFps(), 0.5);
    timer.paused = true;
    g_Now = 2'040'000;
    timer.Tick();
    EXPECT_EQ(timer.lastDelta, 40'000);
    EXPECT_EQ(timer.lastTime, 2'040'000);
    EXPECT_EQ(timer.accumulated, 2'000'000);  // the paused tick added nothing
    RunClock_UseReal();
}

TEST_F(FrameDriver, SleepsWhatIsLeftOfTheFrameAfterTheWork) {
    room.speed = 30;
    g_StepCost = 5000;
    Run_Frame();  // the first frame starts right after the loop began
    Run_Frame();
    Run_Frame();
    ASSERT_EQ(g_Sleeps.size(), 3u);
    EXPECT_EQ(g_Sleeps[0], 33333);
    EXPECT_EQ(g_Sleeps[1], 33333 - 5000);
    EXPECT_EQ(g_Sleeps[2], 33333 - 5000);
}

TEST_F(FrameDriver, OverrunGivesNoSleepAndSpeedZeroIsRaisedToOne) {
    room.speed = 60;
    g_StepCost = 40'000;
    Run_Frame();
    Run_Frame();
    EXPECT_EQ(g_Sleeps[1], 0);
    room.speed = 0;
    g_StepCost = 0;
    Run_Frame();
    EXPECT_EQ(room.speed, 1);
    EXPECT_EQ(g_Sleeps.back(), 1'000'000 - 40'000);  // the previous frame's work counts against this one
}

TEST_F(FrameDriver, AlternateSyncAndNoSleepingSettings) {
    room.speed = 60;
    g_AlternateSync = true;
    Run_Frame();
    EXPECT_EQ(g_Sleeps.back(), 0);
    g_AlternateSync = false;
    g_FrameSleeping = false;
    Run_Frame();
    EXPECT_EQ(g_Sleeps.size(), 1u);  // not asked to sleep at all
}

TEST_F(FrameDriver, NewerLayoutPacesByTheGameSpeedTimer) {
    g_NewerLayout = true;
    g_GameSpeedTimer.SetFps(50);
    EXPECT_EQ(Run_Frame(), 50);
    EXPECT_EQ(g_TargetRate, 50);
    EXPECT_EQ(g_Sleeps.back(), 20000);
    g_GameSpeedTimer.SetFps(0);  // measured: no pacing
    Run_Frame();
    EXPECT_EQ(g_Sleeps.back(), 0);
    EXPECT_EQ(g_TargetRate, 60);
    g_GameSpeedTimer.SetFps(0);
    g_NewerLayout = false;
}

TEST_F(FrameDriver, FramesPerSecondChangeOnlyAtWholeSeconds) {
    room.speed = 10;  // 100 ms frames
    g_Now = 5'000'000;
    Run_BeginMainLoop();
    for (int i = 0; i < 9; ++i) Run_Frame();
    EXPECT_EQ(g_FramesPerSecond, 0);  // still inside second 5
    Run_Frame();
    EXPECT_EQ(g_FramesPerSecond, 9);  // the frames begun in second 5
    EXPECT_EQ(g_FrameCount, 1);
}

TEST_F(FrameDriver, PendingRoomCodes) {
    room.speed = 60;
    struct Case {
        int32_t code;
        std::vector<std::string> calls;
        bool running;
    };
    const Case cases[] = {
        {-1, {"present"}, true},
        {4, {"no present", "switch 4"}, true},
        {-200, {"no present", "game end", "game start"}, true},
        {-100, {"no present"}, false},
        {-400, {"no present"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        g_Calls.clear();
        g_Running = true;
        g_FrameRealStart = true;
        g_PendingRoom = c.code;
        Run_Frame();
        EXPECT_EQ(g_Calls, c.calls);
        EXPECT_EQ(g_Running, c.running);
    }
}

TEST_F(FrameDriver, DeviceResetCounterCountsDown) {
    int applied = 0, resets = 0;
    g_FrameWindowSizes = &applied;
    g_FrameResets = &resets;
    g_PendingResetCounter = 3;
    for (int i = 0; i < 4; ++i) Run_Frame();
    EXPECT_EQ(applied, 2);
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(g_PendingResetCounter, 0);
}

TEST_F(FrameDriver, NoStepWhileTheDebuggerHoldsTheGame) {
    g_DebuggerPaused = true;
    int32_t steps = g_StepCounter;
    Run_Frame();
    EXPECT_TRUE(g_Calls.empty());  // no frame ended or presented
    EXPECT_EQ(g_StepCounter, steps);
    EXPECT_EQ(g_FrameCount, 1);  // but the frame was paced and counted
}

// The profiler's sections as a list: each node's label (a runner section) and its parent's.
std::vector<std::string> SectionTree() {
    std::vector<std::string> out;
    const std::vector<ProfilerNode>& nodes = g_Profiler.nodes;
    auto walk = [&](auto&& self, int32_t parent, const std::string& path) -> void {
        for (int32_t n = nodes[static_cast<size_t>(parent)].firstChild; n >= 0;
             n = nodes[static_cast<size_t>(n)].nextSibling) {
            const char* name = Profiler_SectionName(ProfilerKey_Id(nodes[static_cast<size_t>(n)].key));
            std::string here = path + "/" + (name != nullptr ? name : "?");
            out.push_back(here);
            self(self, n, here);
        }
    };
    if (!nodes.empty()) walk(walk, 0, "");
    return out;
}

TEST_F(FrameDriver, ProfilerAndDebuggerAreCalledWhereTheFrameSaysAndTheirTimeIsNotCounted) {
    room.speed = 50;  // 20 ms frames
    g_Profiler.Init(nullptr, 0);  // frames recorded for the debugger
    g_Profiler.clock = Now;
    g_Profiler.SetEnabled(true);
    g_Profiler.overhead = 3000;  // the profiler's own time in the frame before
    g_TimingMarkers = TimingMarkers{};
    g_TimingMarkers.clock = Now;
    g_FrameNoteProfiling = true;
    g_Now += 10'000;  // 10 ms of the frame went by, 3 ms of them in the profiler
    Run_Frame();
    EXPECT_EQ(g_Sleeps.back(), 20'000 - 7'000);
    // The pacing, then the sound layer's tick in a section of its own, then the step.
    std::vector<std::string> tree = SectionTree();
    ASSERT_GE(tree.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(tree.begin(), tree.begin() + 3),
              (std::vector<std::string>{"/RoomSpeedSync", "/SoundTick", "/DoAStep"}));
    EXPECT_EQ(g_Profiler.frameCount, 1);
    // The overlay's markers: the wait, then the step's, all closed but the frame's own.
    std::vector<std::string> marks;
    for (int32_t i = 0; i < g_TimingMarkers.markerCount; ++i) marks.push_back(g_TimingMarkers.markers[i].name);
    EXPECT_EQ(marks, (std::vector<std::string>{"Total", "TimingWait", "Garbage Collector", "IO&Quib", "Update",
                                               "Draw", "Scroll"}));
    EXPECT_EQ(g_TimingMarkers.openCount, 1);
    const DebugOverlayMarker& wait = g_TimingMarkers.markers[1];
    EXPECT_EQ(wait.end - wait.start, 13'000u);  // the sleep the pacing asked for
    // The frame is presented while profiled.
    const std::vector<std::string> end = {"present", "profiling"};
    EXPECT_EQ(std::vector<std::string>(g_Calls.end() - 2, g_Calls.end()), end);

    // A run that stops still closes its profiler frame.
    g_Calls.clear();
    g_PendingRoom = -100;
    Run_Frame();
    EXPECT_FALSE(g_Profiler.inFrame);
    EXPECT_EQ(g_Profiler.frameCount, 2);
    g_Profiler.Free();
    g_Profiler.clock = nullptr;
    g_TimingMarkers = TimingMarkers{};
}

TEST_F(FrameDriver, ProfilerStartsWithTheRunOnlyWhenADumpWasAsked) {
    g_Running = false;
    Run_Start();
    EXPECT_FALSE(g_Profiler.initialised);
    const std::string dir = testing::TempDir() + "profile-dump";
    const std::string path = dir + "/profile.txt";
    std::vector<char> file(path.begin(), path.end());
    file.push_back('\0');
    g_ProfileDumpFile = file.data();
    g_ProfileDumpInterval = 250;
    Run_Start();
    g_ProfileDumpFile = nullptr;
    EXPECT_TRUE(g_Profiler.initialised);
    EXPECT_TRUE(g_Profiler.dumpMode);
    EXPECT_EQ(g_Profiler.dumpPath, path);
    EXPECT_EQ(g_Profiler.dumpInterval, 250);
    g_Profiler.Free();
}

}  // namespace
