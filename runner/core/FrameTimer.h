// The rate timer of the game speed: in fixed-rate mode every tick advances
// game time by exactly one frame's time; otherwise it follows the clock.
#pragma once

#include <cstdint>

struct FrameTimer {
    int64_t accumulated = 0;  // microseconds added by ticks while not paused
    int64_t lastTime = 0;     // microseconds of the last tick
    bool paused = false;
    double rate = 0.0;        // frames per second; 0 or less: measure the clock
    int64_t lastDelta = 0;    // microseconds between the last two ticks

    void Reset();
    void SetFps(double fps);
    void Tick();
    double GetFps() const;
};

// The game-speed timer (newer containers, the game-speed built-ins).
extern FrameTimer g_GameSpeedTimer;
