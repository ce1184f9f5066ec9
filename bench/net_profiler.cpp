// The frame profiler's cost on a busy step: 100 frames of a step that opens
// the sections the runner opens (a stage per pass, a section per sprite drawn,
// 211 sections a step) around a few milliseconds of arithmetic. Three runs:
// no sections at all, the sections with the profiler off, and the profiler on
// (recording frames for the debugger). Passes when off costs under 1% and on
// at most 5% of the step.
//
// Then the interpreter's built-in call loop, the place the profiler's checks
// sit on the hottest path: a buffer of 1000 rounds of `abs(x)` (a built-in the
// loop calls in place) and `point_distance(a, b, c, d)` and `max(a, b, c)`, with
// the profiler off and on. Off is the figure to compare with the build before
// the checks (bench/README.md); on is what a profiled frame's code pays.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchTiming.h"
#include "app/Builtin_Order.h"
#include "core/Function.h"
#include "core/Profiler.h"
#include "vm/VM_Buffer.h"
#include "vm/VM_Exec.h"
#include "vm/VmAssembler.h"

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

// The call loop's buffer: the arguments change every round (the round's count and a real taken from it).
std::vector<uint8_t> CallLoopCode() {
    std::string text = "push.d 0.5\nconv.d.v\npop.v.v 0\n";
    for (int i = 0; i < 1000; ++i) {
        text += "push.v 0\npush.d -1.25\nconv.d.v\nadd.v.v\npop.v.v 0\n";  // x = x - 1.25
        text += "push.v 0\ncall abs 1\npopz.v\n";
        text += "push.v 0\npush.v 0\npushi 3\nconv.i.v\npush.v 0\ncall point_distance 4\npopz.v\n";
        text += "push.v 0\npushi 2\nconv.i.v\npush.v 0\ncall max 3\npopz.v\n";
    }
    text += "exit\n";
    return vmtest::Assemble(text);
}

void CallLoop() {
    InitKSLFunctions();
    const std::vector<uint8_t> code = CallLoopCode();
    VMBuffer buffer(code.data(), static_cast<uint32_t>(code.size()), 1, 0);
    constexpr int kRuns = 2000;
    bool ok = true;
    auto runs = [&] {
        for (int r = 0; r < kRuns; ++r) {
            g_Profiler.BeginFrame();
            ok = vm::VM_ExecBuffer(&buffer, nullptr, nullptr, nullptr, 0, nullptr) && ok;
            g_Profiler.EndFrame();
            g_Profiler.records.clear();
        }
    };
    double off = 1e300, on = 1e300;
    for (int round = 0; round < 7; ++round) {
        g_Profiler.SetEnabled(false);
        off = std::min(off, bench::TimeOnce(runs, 1));
        g_Profiler.SetEnabled(true);
        on = std::min(on, bench::TimeOnce(runs, 1));
    }
    g_Profiler.SetEnabled(false);
    if (!ok) std::fprintf(stderr, "the call loop failed: %s\n", vm::VM_LastError().c_str());
    const double calls = 3000.0 * kRuns;
    std::printf("interpreter call loop (abs, point_distance, max): off %.2f ns a call, on %.2f ns (%.2fx)\n",
                off / calls * 1e9, on / calls * 1e9, on / off);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "calls") {
        g_Profiler.Init(nullptr, 0);
        CallLoop();
        g_Profiler.Free();
        return 0;
    }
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
    g_Profiler.Init(nullptr, 0);
    CallLoop();
    g_Profiler.Free();
    return pass ? 0 : 1;
}
