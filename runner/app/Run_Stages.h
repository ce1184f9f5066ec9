// The services the frame driver and the step run, each where Run_Frame and Run_Step call it. Every
// entry starts as the real service; a test may replace one to see when and how it is called, and
// RunStages_Reset puts the real ones back. (A table of the program's own calls, not a seam: nothing
// installs it.)
#pragma once

#include <cstdint>
#include <utility>

template <typename Signature>
class Stage;

template <typename R, typename... Args>
class Stage<R(Args...)> {
public:
    using Function = R (*)(Args...);
    constexpr explicit Stage(Function real) : real_(real), function_(real) {}
    // A null function puts the real service back.
    void Set(Function function) { function_ = function != nullptr ? function : real_; }
    void Reset() { function_ = real_; }
    R operator()(Args... args) const { return function_(std::forward<Args>(args)...); }

private:
    Function real_;
    Function function_;
};

struct RunStages {
    // The frame driver: the device's frame, window sizes and resets, room and game changes.
    Stage<void()> startFrame;
    Stage<void(bool present)> endFrame;
    Stage<void()> applyWindowSize;
    Stage<void()> resetAndRestore;
    Stage<void(int32_t room)> switchRoom;
    Stage<void()> gameStart;
    Stage<void()> gameEnd;
    // The step, in its order.
    Stage<void()> collectGarbage;
    Stage<void()> runQueuedGameLoad;
    Stage<void()> servicesTick;
    Stage<bool()> windowIsActive;
    Stage<void()> updateLayerAnimation;
    Stage<void()> networkProcess;
    Stage<void()> steamProcess;
    Stage<void()> joystickEvents;
    Stage<void()> asyncEvents;
    Stage<void()> collisions;
    Stage<void()> particles;
    Stage<void()> drawRoom;
    Stage<void()> scrollBackgrounds;
};
extern RunStages g_RunStages;

void RunStages_Reset();
