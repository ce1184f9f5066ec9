/*
 * Advances game time by a computed step or by the clock; changing the rate also restarts the
 * count.
 */
#include "core/FrameTimer.h"

#include "core/Run_Clock.h"

FrameTimer g_GameSpeedTimer;

void FrameTimer::Reset() {
    accumulated = 0;
    lastDelta = 0;
    paused = false;
    lastTime = rate > 0.0 ? static_cast<int64_t>(g_RunClock.now()) : 0;
}

void FrameTimer::SetFps(double fps) {
    rate = fps;
    Reset();
}

void FrameTimer::Tick() {
    // At 60 frames a second the step is 16666 microseconds, the fraction cut off.
    int64_t newTime = rate > 0.0 ? lastTime + static_cast<int64_t>(1000000.0 / rate)
                                 : static_cast<int64_t>(g_RunClock.now());
    lastDelta = newTime - lastTime;
    // lastTime moves on even while paused, so paused time is not added later.
    if (!paused) accumulated += lastDelta;
    lastTime = newTime;
}

double FrameTimer::GetFps() const {
    if (rate > 0.0) return rate;
    if (lastDelta > 0) return 1000000.0 / static_cast<double>(lastDelta);
    return 30.0;
}
