/*
 * Runs one step of the game, from reading the clock to scrolling the backgrounds. Run_Step
 * collects garbage, runs a queued load and takes input, then hands over to RunStep_Update for
 * events and motion, and draws last. Between the event stages Check applies the deferred instance
 * changes and ends the step once g_PendingRoom leaves -1, so a stage works on lists that already
 * hold the changes of the one before.
 */
#include "shell/Run_Step.h"

#include "core/Timing.h"
#include "instance/Event_Dispatch.h"
#include "instance/Instance_Class.h"
#include "instance/Step_Passes.h"
#include "instance/Timeline_Main.h"
#include "shell/FrameTimer.h"
#include "shell/Game_Header.h"
#include "shell/IO_Main.h"
#include "shell/Room_Class.h"
#include "shell/RunState.h"
#include "shell/Run_Frame.h"
#include "shell/Run_Motion.h"
#include "shell/Runner_Hooks.h"

bool g_OptionFreezeOnLostFocus = false;
int64_t g_StepDelta = 0;
Hook<double(int32_t)> g_HookSprite_PlaybackSpeed("Sprite_PlaybackSpeed", 0.0);

namespace {

constexpr int32_t OTHER_ANIMATION_END = 7;

// Applies the deferred changes; true when the step must end (a room change or
// another pending-room code was requested).
bool Check() {
    // Comes before the test, so the deferred changes are applied even when the step ends here.
    UpdateActiveLists();
    return g_PendingRoom != -1;
}

}  // namespace

static void RunStep_Update();

void Instance_AdvanceImage(CInstance* instance) {
    double index = instance->imageIndex;
    if (g_NewerLayout) {
        double fps = g_GameSpeedTimer.GetFps();
        double playback = g_HookSprite_PlaybackSpeed(instance->spriteIndex);
        // A sprite at 15 frames per second in a game at 60 moves on by 15 / 60 = 0.25 images per
        // step at image speed 1. With a rate of zero the index stays as it is.
        if (playback > 0.0 && fps != 0.0) index += playback / fps * instance->imageSpeed;
    } else {
        index += instance->imageSpeed;
    }
    int n = instance->GetImageNumber();
    bool wrapped = false;
    // With 4 images, 4.25 wraps to 0.25 and -0.25 wraps to 3.75; both directions lead to the
    // animation end event.
    if (static_cast<int64_t>(index) >= n) {
        index -= n;
        wrapped = true;
    } else if (index < 0.0) {
        index += n;
        wrapped = true;
    }
    // Stored before the event, so its code sees the wrapped index.
    instance->imageIndex = static_cast<float>(index);
    if (wrapped) PerformEventOnInstance(instance, instance, EV_OTHER, OTHER_ANIMATION_END);
}

void Run_Step() {
    int64_t now = static_cast<int64_t>(g_RunClock.now());
    g_StepDelta = now - g_LastStepTime;
    g_LastStepTime = now;

    {
        OverlayMarker marker(0xFF808080u, "Garbage Collector");
        g_HookObjectGC_Collect();
    }
    g_HookExecuteQueuedGameLoad();
    {
        OverlayMarker marker(0xFF00FF00u, "IO&Quib");
        IO_StartStep();
        g_HookServices_Tick();
    }
    // Input and services have been served by now, so they go on while the window is inactive;
    // events, drawing and the step counter stand still.
    if (g_OptionFreezeOnLostFocus && !g_HookWindow_IsActive()) return;
    RunStep_Update();
    // A pending room change also skips the removal, the drawing and the step count.
    if (g_PendingRoom != -1) return;
    {
        OverlayMarker marker(0xFF00FFFFu, "Draw");
        // Marked instances are freed here, once the event stages have finished walking the lists.
        if (g_RunRoom != nullptr) g_RunRoom->RemoveDeleted();
        if (g_DrawEnabled) {
            g_HookDrawRoom();
            UpdateActiveLists();
        }
    }
    OverlayMarker marker(0xFF008080u, "Scroll");
    g_HookScrollBackgrounds();
    UpdateActiveLists();
    ++g_StepCounter;
}

// The "Update" part of the step: previous positions and images, then every
// stage of events and motion; it ends early when a room change is pending.
static void RunStep_Update() {
    OverlayMarker marker(0xFF0000FFu, "Update");

    // Gathered before the event stages, so a timeline that one of them starts waits for the next
    // step unless another was already running.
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
    g_HookUpdateLayerAnimation();

    // The step events run in the order 1, 0, 2: ahead of the input events, just before motion, and
    // after collisions.
    HandleStep(1);
    if (Check()) return;
    g_HookNetwork_Process();
    g_HookSteam_Process();
    if (Check()) return;
    if (anyTimeline) {
        HandleTimelines();
        if (Check()) return;
    }
    HandleAlarm();
    if (Check()) return;
    HandleKeyboard();
    if (Check()) return;
    g_HookJoystick_DispatchEvents();
    if (Check()) return;
    HandleMouse();
    if (Check()) return;
    HandleStep(0);
    if (Check()) return;
    bool physicsStepped = HandleInstanceMovement(anyPath);
    if (Check()) return;
    HandleOther();
    if (Check()) return;
    g_HookProcessAsyncEvents();
    if (Check()) return;
    // Skipped when the movement stage reports that physics has stepped.
    if (!physicsStepped) g_HookHandleCollision();
    if (Check()) return;
    HandleStep(2);
    if (Check()) return;
    g_HookParticleSystem_UpdateAll();
}
