#include "app/Run_Step.h"

#include "core/Timing.h"
#include "world/Event_Dispatch.h"
#include "world/Instance_Class.h"
#include "world/Step_Passes.h"
#include "world/Timeline_Main.h"
#include "core/FrameTimer.h"
#include "core/Game_Header.h"
#include "gfx/GUI_Transform.h"
#include "input/IO_Main.h"
#include "world/Room_Class.h"
#include "world/RunState.h"
#include "core/Run_Clock.h"
#include "world/Run_Motion.h"
#include "app/Runner_Hooks.h"
#include "app/Run_Stages.h"

bool g_OptionFreezeOnLostFocus = false;

namespace {

// Applies the deferred changes; true when the step must end (a room change or
// another pending-room code was requested).
bool Check() {
    UpdateActiveLists();
    return g_PendingRoom != -1;
}

}  // namespace

static void RunStep_Update();


void Run_Step() {
    int64_t now = static_cast<int64_t>(g_RunClock.now());
    g_StepDelta = now - g_LastStepTime;
    g_LastStepTime = now;

    {
        OverlayMarker marker(0xFF808080u, "Garbage Collector");
        Run_Stage({RunStage::CollectGarbage});
    }
    Run_Stage({RunStage::RunQueuedGameLoad});
    {
        OverlayMarker marker(0xFF00FF00u, "IO&Quib");
        IO_StartStep(g_GUIInverse);
        Run_Stage({RunStage::ServicesTick});
    }
    if (g_OptionFreezeOnLostFocus && !Run_Stage({RunStage::WindowIsActive})) return;
    RunStep_Update();
    if (g_PendingRoom != -1) return;
    {
        OverlayMarker marker(0xFF00FFFFu, "Draw");
        if (g_RunRoom != nullptr) g_RunRoom->RemoveDeleted();
        if (g_DrawEnabled) {
            Run_Stage({RunStage::DrawRoom});
            UpdateActiveLists();
        }
    }
    OverlayMarker marker(0xFF008080u, "Scroll");
    Run_Stage({RunStage::ScrollBackgrounds});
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
            anyTimeline = anyTimeline || instance->timelineRunning;
            anyPath = anyPath || instance->pathIndex >= 0;
            instance = next;
        }
    }
    Run_Stage({RunStage::UpdateLayerAnimation});

    HandleStep(1);
    if (Check()) return;
    Run_Stage({RunStage::NetworkProcess});
    Run_Stage({RunStage::SteamProcess});
    if (Check()) return;
    if (anyTimeline) {
        HandleTimelines();
        if (Check()) return;
    }
    HandleAlarm();
    if (Check()) return;
    HandleKeyboard();
    if (Check()) return;
    Run_Stage({RunStage::JoystickEvents});
    if (Check()) return;
    HandleMouse();
    if (Check()) return;
    HandleStep(0);
    if (Check()) return;
    bool physicsStepped = HandleInstanceMovement(anyPath);
    if (Check()) return;
    HandleOther();
    if (Check()) return;
    Run_Stage({RunStage::AsyncEvents});
    if (Check()) return;
    if (!physicsStepped) Run_Stage({RunStage::Collisions});
    if (Check()) return;
    HandleStep(2);
    if (Check()) return;
    Run_Stage({RunStage::Particles});
}
