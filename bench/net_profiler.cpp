// The frame profiler's cost on a busy step: 500 frames of a step that opens
// the sections the runner opens (a stage per pass, a section per sprite drawn,
// 240 sections a step) around about a millisecond of arithmetic. Three runs:
// no sections at all, the sections with the profiler off, and the profiler on
// (recording frames for the debugger). Passes when off costs under 1% and on
// at most 5% of the step.
#include <cmath>
#include <cstdio>

#include "BenchTiming.h"
#include "core/Profiler.h"
#include "net/Profiler_Main.h"

namespace {

volatile double g_Sink = 0;

void Work(int n) {
    double s = 0;
    for (int i = 0; i < n; ++i) s += std::sqrt(static_cast<double>(i) + g_Sink);
    g_Sink = s * 1e-30;
}

constexpr int kFrames = 500;
constexpr int kSprites = 200;
const char* const kStages[] = {"HandleStep", "HandleAlarm", "HandleInstanceMovement", "HandleCollision",
                               "UpdateActiveLists", "HandleOther", "ParticleSystem_UpdateAll", "DrawRoom"};

template <bool Sections>
void Frames() {
    for (int f = 0; f < kFrames; ++f) {
        if (Sections) g_ProfilerSeam.beginFrame();
        {
            if (Sections) g_ProfilerSeam.begin("DoAStep");
            for (const char* stage : kStages) {
                if (Sections) g_ProfilerSeam.begin(stage);
                Work(400);
                if (Sections) g_ProfilerSeam.end();
            }
            if (Sections) g_ProfilerSeam.begin("DrawTheRoom");
            for (int s = 0; s < kSprites; ++s) {
                if (Sections) g_ProfilerSeam.begin("SpriteDraw");
                Work(40);
                if (Sections) g_ProfilerSeam.end();
            }
            if (Sections) g_ProfilerSeam.end();
            if (Sections) g_ProfilerSeam.end();
        }
        if (Sections) g_ProfilerSeam.endFrame();
    }
}

}  // namespace

int main() {
    Profiler_InstallSeam();
    g_Profiler.Init(nullptr, 0);  // record mode, off until enabled
    const double bare = bench::TimeOnce(Frames<false>, 7);
    const double off = bench::TimeOnce(Frames<true>, 7);
    g_Profiler.SetEnabled(true);
    const double on = bench::TimeOnce(Frames<true>, 7);
    const size_t records = g_Profiler.records.size();
    g_Profiler.Free();
    const double step = bare / kFrames * 1e6;
    std::printf("busy step %.1f us, %d sections a step\n", step, 2 + 8 + 1 + kSprites);
    std::printf("profiler off: %+.2f%%   on: %+.2f%%   (%zu record words)\n", (off / bare - 1) * 100,
                (on / bare - 1) * 100, records);
    const bool pass = off / bare < 1.01 && on / bare <= 1.05;
    std::printf("%s\n", pass ? "PASS" : "FAIL");
    return pass ? 0 : 1;
}
