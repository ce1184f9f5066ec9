/*
 * Drives the run one frame at a time. Run_Start starts the game, unless the debugger holds it, and
 * resets the timing state; each Run_Frame call then waits out the rest of the frame's time, counts
 * the frame, runs one step between the start and end of drawing, and acts on g_PendingRoom. Times
 * are in microseconds of g_RunClock. The result is the rate in frames per second, and a stopped
 * game is told by g_Running, not by the result. Each return path closes the profiler frame opened
 * at the top.
 */
#include "app/Run_Frame.h"

#include <cstdlib>

#include "core/Console.h"
#include "core/Timing.h"
#include "core/FrameTimer.h"
#include "core/Game_Header.h"
#include "gfx/Graphics_Frame.h"
#include "gfx/Graphics_Window.h"
#include "world/Room_Class.h"
#include "core/RunSettings.h"
#include "world/RunState.h"
#include "app/Run_Step.h"
#include "core/Profiler.h"
#include "vm/VM_Debug.h"
#include "app/App_Audio.h"
#include "draw/Draw_VirtualKeys.h"
#include "input/Gamepad_Main.h"
#include "app/Run_Stages.h"
#include "app/Run_Game.h"
#include "gfx/Graphics_Device.h"
#include "world/Run_Room.h"
#include "net/Debug_Link.h"
#include "net/Profiler_Main.h"
#include "platform/system/Platform_Heap.h"


// Taken after the frame's wait, so the next frame's elapsed time covers the work done since and
// not the sleep.
int64_t g_LastFrameTime = 0;
int64_t g_FrameStart = 0;
int64_t g_FrameElapsed = 0;
int64_t g_FrameWait = 0;
int32_t g_TargetRate = 60;
int64_t g_FpsWindowStart = 0;
int32_t g_FrameCount = 0;
bool g_GameSwitchRequested = false;


namespace {
// Signed, so that differences between two times can go below zero and be tested.
int64_t Now() { return static_cast<int64_t>(g_RunClock.now()); }

// Start-up's large pages for the heap end with the first frame shown (the room's first surfaces are
// made in it), or after a few frames that show nothing.
int32_t g_FramesBeforeOrdinaryPages = 8;
// Called once for each unpaused frame that reaches its end. A shown frame ends the large pages at
// once; otherwise the eighth unshown frame does. The counter then stays 0 and later calls do
// nothing.
void EndStartUpPages(bool shown) {
    if (g_FramesBeforeOrdinaryPages == 0) return;
    if (shown || --g_FramesBeforeOrdinaryPages == 0) {
        g_FramesBeforeOrdinaryPages = 0;
        Platform_HeapLargePagesAtStart(false);
    }
}
}  // namespace

void Run_BeginMainLoop() {
    g_LastFrameTime = Now();
    g_FpsWindowStart = g_LastFrameTime;
    g_FramesPerSecond = 0;
    g_FrameCount = 0;
    PumpMessages();
    dbg_csol->Output("**********************************.\n");
    dbg_csol->Output("Entering main loop.\n");
    dbg_csol->Output("**********************************.\n");
    // Read again, because pumping messages and logging have taken time since g_LastFrameTime was
    // set.
    g_LastStepTime = Now();
}

void Run_Start() {
    // A game that waits for the debugger starts its first room when the debugger lets it run.
    const bool held = Debug_HoldsGameStart();
    // The game-start stage is skipped when the game is already running.
    if (!g_Running) {
        g_Running = true;
        if (!held) Run_Stage({RunStage::GameStart}, Game_Start);
    }
    g_Running = true;
    // While this is set, Run_Frame still paces, ticks sound and polls the debugger, but runs no
    // step.
    g_DebuggerPaused = held;
    Run_BeginMainLoop();
    if (g_ProfileDumpFile != nullptr && g_ProfileDumpFile[0] != '\0')
        Profiler_Start(g_ProfileDumpFile, g_ProfileDumpInterval);
}

int32_t Run_Frame() {
    g_Profiler.BeginFrame();
    g_FrameStart = Now();
    // If the clock has gone backwards, the frame counts as having just begun instead of giving a
    // large negative elapsed time and a long wait.
    if (g_FrameStart < g_LastFrameTime) g_LastFrameTime = g_FrameStart;

    bool paced;
    if (g_NewerLayout) {
        g_GameSpeedTimer.Tick();
        g_TargetRate = 60;
        // A timer rate of zero means no pacing: the wait stays 0.
        paced = g_GameSpeedTimer.rate > 0.0;
        if (paced) g_TargetRate = static_cast<int32_t>(g_GameSpeedTimer.GetFps());
    } else {
        paced = true;
        g_TargetRate = 60;
        if (g_RunRoom != nullptr) {
            // The corrected speed is written back to the room itself, not just used here.
            if (g_RunRoom->speed < 1) g_RunRoom->speed = 1;
            g_TargetRate = g_RunRoom->speed;
        }
    }
    g_FrameElapsed = g_FrameStart - g_LastFrameTime - Profiler_FrameOverhead();
    g_FrameWait = 0;
    if (paced && g_TargetRate > 0) {
        // At rate 60 a frame has 16666 microseconds. After 10000 of work the wait is 6666; after
        // 20000 it would be -3334 and becomes 0.
        int64_t wait = 1000000 / g_TargetRate - g_FrameElapsed;
        if (wait < 0) wait = 0;
        // Subtracting the profiler's overhead can make the elapsed time negative, so at rate 1 the
        // wait could pass a second without this limit.
        if (wait > 1000000) wait = 1000000;
        g_FrameWait = wait;
    }
    if (g_FrameSleeping) {
        if (g_AlternateSync) g_FrameWait = 0;
        OverlayMarker marker(0xFF804040u, "TimingWait");
        ProfileScope section(PROFILE_SECTION_ROOM_SPEED_SYNC);
        g_RunClock.sleep(g_FrameWait);
    }
    if (!g_Running) {
        g_Profiler.EndFrame();
        return 60;
    }

    int64_t now = Now();
    g_LastFrameTime = now;
    if (now < g_FpsWindowStart) g_FpsWindowStart = now;
    // Compares whole clock seconds, not a span of one second: from 5900000 to 6000100 the second
    // changes from 5 to 6 and the count is published. The current frame is added afterwards, so it
    // belongs to the new second.
    if (now / 1000000 > g_FpsWindowStart / 1000000) {
        g_FramesPerSecond = g_FrameCount;
        g_FrameCount = 0;
        g_FpsWindowStart = now;
    }
    ++g_FrameCount;

    App_SoundTick();
    if (!g_DebuggerPaused) {
        // Counts down one per unpaused frame. From 3, two frames apply the window size, the third
        // resets and restores, and the counter ends at 0.
        if (g_PendingResetCounter > 1) {
            Run_Stage({RunStage::ApplyWindowSize}, Display_ApplyWindowSize);
            --g_PendingResetCounter;
        } else if (g_PendingResetCounter == 1) {
            Run_Stage({RunStage::ResetAndRestore}, Display_ResetAndRestore);
            g_PendingResetCounter = 0;
        }
        Run_Stage({RunStage::StartFrame}, Start_Frame);
        {
            ProfileSection section("DoAStep");
            Run_Step();
        }
        IO_DrawVirtualKeys();
        // Worked out after the step, which may have asked for a room change; -1 means none is
        // pending. A frame about to leave its room isn't presented.
        const bool shown = g_PendingRoom == -1 && g_DrawEnabled;
        Run_Stage({.stage = RunStage::EndFrame, .present = shown}, [shown] { End_Frame(shown); });
        EndStartUpPages(shown);
        // Replaces whatever room the step asked for, so a game switch always ends this run.
        if (g_GameSwitchRequested) g_PendingRoom = -400;
        int32_t code = g_PendingRoom;
        if (code == -400 || code == -100) {
            g_Running = false;
            g_Profiler.EndFrame();  // the frame's sections stay balanced
            return 60;
        }
        // Restarts the game within the same loop. The fixed seed makes std::rand give the same
        // sequence after each restart.
        if (code == -200) {
            Run_Stage({RunStage::GameEnd}, Game_End);
            Gamepad_AnnounceAll();
            Run_Stage({RunStage::GameStart}, Game_Start);
            std::srand(2101988);
        } else if (code >= 0) {
            // Codes from 0 up are room numbers. Other negative codes, -1 among them, need no
            // action here.
            Run_Stage({.stage = RunStage::SwitchRoom, .room = code}, [code] { SwitchRoom(code); });
            // The new room's creation may have drawn ahead what its first frames show (surfaces,
            // pictures kept between frames). This step presents nothing, so its drawing is waited
            // for here rather than in the room's first frames, which a renderer still busy with it
            // would make the slowest of the room.
            Display_FinishDrawing();
        }
    }
    g_Profiler.EndFrame();
    // Outside the pause test, so the debugger is still heard while it holds the game.
    Debug_Poll();
    if (g_NewerLayout) return static_cast<int32_t>(g_GameSpeedTimer.GetFps());
    if (g_RunRoom == nullptr) return 60;
    // The room may have changed since the speed was corrected above, so its speed is limited again
    // for the result.
    return g_RunRoom->speed < 1 ? 1 : g_RunRoom->speed;
}
