// The step in its order. Every stage is a direct call of its service; those named by a RunStage go
// through Run_Stage (app/Run_Stages.h), which lets a test watch them and otherwise just calls them.
#include "app/Run_Step.h"

#include "app/Run_Stages.h"
#include "core/FrameTimer.h"
#include "core/Game_Header.h"
#include "core/Profiler.h"
#include "core/Run_Clock.h"
#include "core/Timing.h"
#include "draw/Draw_Room.h"
#include "gfx/GUI_Transform.h"
#include "gfx/Graphics_Window.h"
#include "input/IO_Main.h"
#include "net/Net_Main.h"
#include "services/Services_Main.h"
#include "vm/ObjectGC.h"
#include "world/Async_Stage.h"
#include "world/Collision_Events.h"
#include "world/Event_Dispatch.h"
#include "world/Instance_Class.h"
#include "world/Joystick_Stage.h"
#include "world/Particle_Main.h"
#include "world/Room_Class.h"
#include "world/RunState.h"
#include "world/Run_Motion.h"
#include "world/Run_SaveGame.h"
#include "world/Step_Passes.h"
#include "world/Timeline_Main.h"

bool g_OptionFreezeOnLostFocus = false;

namespace {

// Applies the deferred changes; true when the step must end (a room change or
// another pending-room code was requested).
bool Check() {
    UpdateActiveLists();
    // Any value but -1 ends the step, negative codes as well as room numbers. The lists are
    // updated first, so a step that ends here has still applied its deferred changes.
    return g_PendingRoom != -1;
}

void UpdateLayerAnimation() {
    // The null test sits inside the service, so an observer sees the stage even when no room is
    // running.
    if (g_RunRoom != nullptr) g_RunRoom->UpdateLayerAnimation();
}

void ScrollBackgrounds() {
    if (g_RunRoom != nullptr) g_RunRoom->ScrollBackgrounds();
}

}  // namespace

static void RunStep_Update();

void Run_Step() {
    int64_t now = static_cast<int64_t>(g_RunClock.now());
    // Measured before the focus test below, so a frozen step still moves g_LastStepTime on. With
    // calls at 1000, 17000 (frozen) and 33000, the last one gets a delta of 16000, not 32000.
    g_StepDelta = now - g_LastStepTime;
    g_LastStepTime = now;

    {
        OverlayMarker marker(0xFF808080u, "Garbage Collector");
        Run_Stage({RunStage::CollectGarbage}, [] { ObjectGC_Collect(nullptr); });
    }
    Run_Stage({RunStage::RunQueuedGameLoad}, ExecuteQueuedGameLoad);
    {
        OverlayMarker marker(0xFF00FF00u, "IO&Quib");
        IO_StartStep(g_GUIInverse);
        Run_Stage({RunStage::ServicesTick}, Services_Tick);
    }
    // The window is asked only when the option is on. Garbage collection, a queued load, input and
    // services have already run by now, so they go on while the game is frozen; events, drawing
    // and the step counter do not.
    if (g_OptionFreezeOnLostFocus && !Run_Stage({RunStage::WindowIsActive}, Window_HasFocus)) return;
    RunStep_Update();
    // RunStep_Update returns nothing when it ends early, so the pending room is tested again here.
    // Such a step is neither drawn nor counted. Past this point nothing returns early: a room
    // change asked for while drawing still lets the backgrounds scroll and the counter rise.
    if (g_PendingRoom != -1) return;
    {
        OverlayMarker marker(0xFF00FFFFu, "Draw");
        if (g_RunRoom != nullptr) g_RunRoom->RemoveDeleted();
        if (g_DrawEnabled) {
            Run_Stage({RunStage::DrawRoom}, DrawRoom);
            UpdateActiveLists();
        }
    }
    OverlayMarker marker(0xFF008080u, "Scroll");
    Run_Stage({RunStage::ScrollBackgrounds}, ScrollBackgrounds);
    UpdateActiveLists();
    ++g_StepCounter;
}

// The "Update" part of the step: previous positions and images, then every
// stage of events and motion; it ends early when a room change is pending.
static void RunStep_Update() {
    OverlayMarker marker(0xFF0000FFu, "Update");

    bool anyTimeline = false;
    bool anyPath = false;
    if (CRoom* room = g_RunRoom) {
        for (CInstance* instance = room->active.first; instance != nullptr;) {
            CInstance* next = instance->next;
            instance->xprevious = instance->x;
            instance->yprevious = instance->y;
            instance->pathPositionPrevious = instance->pathPosition;
            Instance_AdvanceImage(instance);
            // Both flags are taken before any event stage runs. A timeline started in
            // HandleStep(1) therefore does not by itself bring on the timeline pass in this step.
            anyTimeline = anyTimeline || instance->timelineRunning;
            anyPath = anyPath || instance->pathIndex >= 0;
            instance = next;
        }
    }
    Run_Stage({RunStage::UpdateLayerAnimation}, UpdateLayerAnimation);

    // The three step passes run in the order 1, 0, 2: before network, alarms and input, then
    // between input and movement, and last after collisions.
    HandleStep(1);
    if (Check()) return;
    Run_Stage({RunStage::NetworkProcess}, Network_Process);
    Run_Stage({RunStage::SteamProcess}, Steam_Process);
    if (Check()) return;
    if (anyTimeline) {
        HandleTimelines();
        if (Check()) return;
    }
    HandleAlarm();
    if (Check()) return;
    HandleKeyboard();
    if (Check()) return;
    Run_Stage({RunStage::JoystickEvents}, Joystick_DispatchEvents);
    if (Check()) return;
    HandleMouse();
    if (Check()) return;
    HandleStep(0);
    if (Check()) return;
    bool physicsStepped = HandleInstanceMovement(anyPath);
    if (Check()) return;
    HandleOther();
    if (Check()) return;
    Run_Stage({RunStage::AsyncEvents}, ProcessAsyncEvents);
    if (Check()) return;
    // When the movement pass answers true, the separate collision stage is left out for this step;
    // the check after it runs either way.
    if (!physicsStepped) Run_Stage({RunStage::Collisions}, HandleCollision);
    if (Check()) return;
    HandleStep(2);
    if (Check()) return;
    Run_Stage({RunStage::Particles}, ParticleSystem_UpdateAll);
}

void ProcessAsyncEvents() {
    Async_CollectFinished();
    Services_PostAsyncResults();
    Async_FireRequestEvents();
}
