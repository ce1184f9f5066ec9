// The services the frame driver and the step run, each where Run_Frame and Run_Step call it. They are
// the program's own direct calls; the one observer slot below lets a test (or a benchmark) see when and
// how each is called, and stand in for it.
#pragma once

#include <cstdint>

#include "core/Hook.h"

enum class RunStage : uint8_t {
    // The frame driver: the device's frame, window sizes and resets, room and game changes.
    StartFrame,
    EndFrame,
    ApplyWindowSize,
    ResetAndRestore,
    SwitchRoom,
    GameStart,
    GameEnd,
    // The step, in its order.
    CollectGarbage,
    RunQueuedGameLoad,
    ServicesTick,
    WindowIsActive,
    UpdateLayerAnimation,
    NetworkProcess,
    SteamProcess,
    JoystickEvents,
    AsyncEvents,
    Collisions,
    Particles,
    DrawRoom,
    ScrollBackgrounds,
};

struct RunStageCall {
    RunStage stage;
    int32_t room = -1;     // SwitchRoom: the room (or end/restart code) to switch to
    bool present = false;  // EndFrame: whether the frame is shown
    bool answer = true;    // WindowIsActive: whether the window has the focus
};

// Runs a stage: the observer first, when one is set, then the real service unless the observer
// stood in for it. Answers call.answer (the focus for WindowIsActive, true for the others).
bool Run_Stage(RunStageCall call);
// The real service of a stage, whatever the observer (for an observer that wraps it).
void Run_StageReal(RunStageCall& call);

// The observer: true when it stood in for the service (which then does not run). It points at the
// tests' and benchmarks' own code, which sits above the program; the program never sets it.
extern Hook<bool(RunStageCall& call)> g_RunStageObserver;

// Forgets the observer (tests).
void RunStages_Reset();
