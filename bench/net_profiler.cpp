// The frame profiler's cost on a busy step: 100 frames of a step that opens
// the sections the runner opens (a stage per pass, a section per sprite drawn,
// 211 sections a step) around a few milliseconds of arithmetic. Three runs:
// no sections at all, the sections with the profiler off, and the profiler on
// (recording frames for the debugger). Passes when off costs under 1% and on
// at most 5% of the step.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "BenchTiming.h"
#include "core/Profiler.h"

namespace {

volatile double g_Sink = 0;

void Work(int n) {
    double s = 0;
    for (int i = 0; i < n; ++i) s += std::sqrt(static_cast<double>(i) + g_Sink);
    g_Sink = s * 1e-30;
}

constexpr int kFrames = 100;
constexpr int kSprites = 200;
const char* const kStages[] = {"HandleStep", "HandleAlarm", "HandleInstanceMovement", "HandleCollision",
                               "UpdateActiveLists", "HandleOther", "ParticleSystem_UpdateAll", "DrawRoom"};

template <bool Sections>
void Frames() {
    for (int f = 0; f < kFrames; ++f) {
        if (Sections) g_Profiler.BeginFrame();
        {
            if (Sections) Profiler_Begin("DoAStep");
            for (const char* stage : kStages) {
                if (Sections) Profiler_Begin(stage);
                Work(40000);
                if (Sections) Profiler_End();
            }
            if (Sections) Profiler_Begin("DrawTheRoom");
            for (int s = 0; s < kSprites; ++s) {
                if (Sections) Profiler_Begin("SpriteDraw");
                Work(750);
                if (Sections) Profiler_End();
            }
            if (Sections) Profiler_End();
            if (Sections) Profiler_End();
        }
        if (Sections) g_Profiler.EndFrame();
    }
}

}  // namespace

int main() {
    g_Profiler.Init(nullptr, 0);  // record mode, off until enabled
    // The three runs take turns, best of each kept: a busy machine slows them alike.
    double bare = 1e300, off = 1e300, on = 1e300;
    for (int round = 0; round < 15; ++round) {
        g_Profiler.SetEnabled(false);
        bare = std::min(bare, bench::TimeOnce(Frames<false>, 1));
        off = std::min(off, bench::TimeOnce(Frames<true>, 1));
        g_Profiler.SetEnabled(true);
        on = std::min(on, bench::TimeOnce(Frames<true>, 1));
        g_Profiler.records.clear();
    }
    g_Profiler.Free();
    const double step = bare / kFrames * 1e6;
    std::printf("busy step %.1f us, %d sections a step\n", step, 2 + 8 + 1 + kSprites);
    std::printf("profiler off: %+.2f%%   on: %+.2f%%\n", (off / bare - 1) * 100, (on / bare - 1) * 100);
    const bool pass = off / bare < 1.01 && on / bare <= 1.05;
    std::printf("%s\n", pass ? "PASS" : "FAIL");
    return pass ? 0 : 1;
}
