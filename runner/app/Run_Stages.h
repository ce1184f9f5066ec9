// The stages of the frame driver and the step. Each is a direct call of its service, made where
// Run_Frame, Run_Step, start-up and shut-down call it, through Run_Stage, which names the service:
//
//     Run_Stage({RunStage::Particles}, ParticleSystem_UpdateAll);
//
// Run_Stage gives the one observer slot below a look first, so that a test (or a benchmark) can see
// when and how each stage is called, and stand in for it or time it. The program never sets it.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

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

    // Runs the stage's own service and keeps its answer: for an observer that wraps it (a benchmark
    // timing the drawing pass) rather than standing in for it.
    void RunService() { answer = run_(service_); }

    bool (*run_)(void* service) = nullptr;
    void* service_ = nullptr;
};

// The stand-in slot for tests and benchmarks: it sees every stage before it runs and answers true
// when it stood in for the service (which then does not run).
extern Hook<bool(RunStageCall& call)> g_RunStageObserver;

// Calls `service` (a function of no arguments; one answering bool gives the stage's answer) unless
// the observer stands in for it. Answers call.answer: the service's answer, or true.
template <class Service>
inline bool Run_Stage(RunStageCall call, Service&& service) {
    std::decay_t<Service> own(std::forward<Service>(service));
    call.service_ = &own;
    call.run_ = [](void* s) {
        auto& run = *static_cast<std::decay_t<Service>*>(s);
        if constexpr (std::is_same_v<decltype(run()), bool>) {
            return run();
        } else {
            run();
            return true;
        }
    };
    if (!g_RunStageObserver.IsSet() || !g_RunStageObserver(call)) call.RunService();
    return call.answer;
}

// Forgets the observer (tests).
void RunStages_Reset();
