// Whole frames of the menu and of a match, every frame drawn and presented, through the game's
// harness: the main menu for a while, then a match from its first step. Each frame is timed whole
// (wall clock from the start of one step to the start of the next, as a player sees it) and split
// into the step (events), the drawing pass and the frame's end (the device presents).
//
// Run it on the display a player has: an X server with a 1920 x 1080 window, two cores, Mesa's
// software renderer on two threads, e.g.
//   Xvfb :71 -screen 0 1920x1200x24 &
//   DISPLAY=:71 SDL_VIDEODRIVER=x11 LP_NUM_THREADS=2 taskset -c 6,7 bench_game_frames [menu] [match]
// (the screen a little taller than the window, which the window manager's absence leaves whole).
// Without DISPLAY it runs on the offscreen driver, whose screen is smaller.
//
// Printed: the menu's and the match's frames per second (from the median frame), the match's first
// 120 steps against its median (the target: none above twice the median), and where the time goes.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/Run_Stages.h"
#include "game/GameHarness.h"
#include "game/ksl/Ksl_Assets.h"
#include "gfx/GPUTexture.h"
#include "platform/gpu/Gpu.h"

namespace {

using Clock = std::chrono::steady_clock;

double Micros(Clock::time_point from) { return std::chrono::duration<double, std::micro>(Clock::now() - from).count(); }

double g_DrawMicros = 0, g_EndMicros = 0;

// Times the drawing pass and the frame's end around the runner's own services.
bool TimedStage(RunStageCall& call) {
    double* total = nullptr;
    switch (call.stage) {
        case RunStage::DrawRoom: total = &g_DrawMicros; break;
        case RunStage::EndFrame: total = &g_EndMicros; break;
        default: return false;
    }
    const auto start = Clock::now();
    call.RunService();
    *total += Micros(start);
    return true;
}

struct Frame {
    double total, step, draw, end;
    double startSeconds;  // the monotonic clock at the frame's start (to find it in a profile)
    // Processor time of the frame: the whole process's (the rasteriser's threads with the main
    // one) and the main thread's alone, in microseconds.
    double processCpu, mainCpu;
    // Pages faulted in during the frame (minor faults: most are pages new to the process), by the
    // main thread and by the whole process.
    long mainFaults, processFaults;
};

long MinorFaults(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_minflt;
}

double CpuMicros(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

std::vector<Frame> Run(game_test::GameHarness& game, int32_t frames) {
    std::vector<Frame> out;
    for (int32_t i = 0; i < frames; ++i) {
        g_DrawMicros = g_EndMicros = 0;
        const double process = CpuMicros(CLOCK_PROCESS_CPUTIME_ID), main = CpuMicros(CLOCK_THREAD_CPUTIME_ID);
        const long mainFaults = MinorFaults(RUSAGE_THREAD), processFaults = MinorFaults(RUSAGE_SELF);
        const auto start = Clock::now();
        game.Step();
        const double total = Micros(start);
        out.push_back({total, total - g_DrawMicros - g_EndMicros, g_DrawMicros, g_EndMicros,
                       std::chrono::duration<double>(start.time_since_epoch()).count(),
                       CpuMicros(CLOCK_PROCESS_CPUTIME_ID) - process, CpuMicros(CLOCK_THREAD_CPUTIME_ID) - main,
                       MinorFaults(RUSAGE_THREAD) - mainFaults, MinorFaults(RUSAGE_SELF) - processFaults});
    }
    return out;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::vector<double> Column(const std::vector<Frame>& frames, double Frame::*field, size_t from = 0) {
    std::vector<double> v;
    for (size_t i = from; i < frames.size(); ++i) v.push_back(frames[i].*field);
    return v;
}

void Report(const char* name, const std::vector<Frame>& frames, size_t from) {
    const double total = Median(Column(frames, &Frame::total, from));
    std::printf("%s: median frame %.1f ms (%.1f frames a second): step %.1f, drawing pass %.1f, frame end %.1f ms;"
                " processor time %.1f ms (main thread %.1f)\n",
                name, total / 1000, 1e6 / total, Median(Column(frames, &Frame::step, from)) / 1000,
                Median(Column(frames, &Frame::draw, from)) / 1000, Median(Column(frames, &Frame::end, from)) / 1000,
                Median(Column(frames, &Frame::processCpu, from)) / 1000,
                Median(Column(frames, &Frame::mainCpu, from)) / 1000);
}

long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// The peak resident size of the plain SDL2 + OpenGL + OpenAL program opening the same window and a
// sound context (KiB), or -1.
long PlainProgramKiB(int width, int height, bool draws) {
    char folder[] = "/tmp/bench_frames_XXXXXX";
    if (mkdtemp(folder) == nullptr) return -1;
    const std::string report = std::string(folder) + "/report.txt";
    const std::string program = std::string(SWAPEM_BIN_DIR) + "/bench/bench_plain_window";
    const std::string w = std::to_string(width), h = std::to_string(height);
    char audio[] = "audio", draw[] = "draw";
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(w.c_str()), const_cast<char*>(h.c_str()),
                    const_cast<char*>(report.c_str()), audio, draws ? draw : nullptr, nullptr};
    pid_t pid = 0;
    long kib = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        std::ifstream in(report);
        for (std::string key; in >> key;)
            if (key == "peak_rss_kb") in >> kib;
    }
    std::remove(report.c_str());
    rmdir(folder);
    return kib;
}

}  // namespace

int main(int argc, char** argv) {
    const int32_t menuFrames = argc > 1 ? std::atoi(argv[1]) : 300;
    const int32_t matchFrames = argc > 2 ? std::max(240, std::atoi(argv[2])) : 600;
    game_test::Options options;
    options.music = true;
    game_test::GameHarness game(options);
    if (!game.Start()) {
        std::fprintf(stderr, "the game did not start\n");
        return 1;
    }
    game.Step();
    g_RunStageObserver.Set(TimedStage);

    game.GotoRoom(ksl::room_menu);
    const std::vector<Frame> entrance = Run(game, 30);  // the menu's entrance
    const std::vector<Frame> menu = Run(game, menuFrames);
    if (std::getenv("GAME_FRAMES_TRACE") != nullptr)
        for (size_t i = 0; i < entrance.size(); ++i)
            std::printf("  menu's entrance, step %zu: %.1f ms (step %.1f, draw %.1f, end %.1f); pages faulted in %ld"
                        " (main thread %ld)\n",
                        i + 1, entrance[i].total / 1000, entrance[i].step / 1000, entrance[i].draw / 1000,
                        entrance[i].end / 1000, entrance[i].processFaults, entrance[i].mainFaults);
    Report("main menu", menu, 0);

    game.SetGlobal("quick_game", 1);
    // The step that changes the room (the match's instances made, the board dealt) presents nothing:
    // the player sees the menu's last frame that long.
    const auto roomChange = Clock::now();
    game.GotoRoom(ksl::room_game);
    const double roomChangeMicros = Micros(roomChange);
    const std::vector<Frame> match = Run(game, matchFrames);
    Report("match", match, 120);
    const double median = Median(Column(match, &Frame::total, 120));
    size_t worst = 0, over = 0;
    for (size_t i = 0; i < 120; ++i) {
        if (match[i].total > match[worst].total) worst = i;
        if (match[i].total > 2 * median) ++over;
    }
    std::printf("match, first 120 steps: %zu above twice the median; the slowest, step %zu, %.1f ms (%.2fx the median:"
                " step %.1f, drawing pass %.1f, frame end %.1f ms)\n",
                over, worst + 1, match[worst].total / 1000, match[worst].total / median, match[worst].step / 1000,
                match[worst].draw / 1000, match[worst].end / 1000);
    // The next slowest too: after the first, what else of start-up lands in a frame of its own.
    std::vector<size_t> order(120);
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::partial_sort(order.begin(), order.begin() + 5, order.end(),
                      [&](size_t a, size_t b) { return match[a].total > match[b].total; });
    std::printf("match, the five slowest of the first 120 steps:");
    for (size_t k = 0; k < 5; ++k)
        std::printf(" step %zu %.1f ms (%.2fx, draw %.1f)", order[k] + 1, match[order[k]].total / 1000,
                    match[order[k]].total / median, match[order[k]].draw / 1000);
    std::printf("\n");
    // The same count over the rest of the match: a frame above twice the median there is none of the
    // match's start-up, but the machine's (a rasteriser thread not run for a while) or the play's.
    size_t laterOver = 0;
    double laterWorst = 0;
    for (size_t i = 120; i < match.size(); ++i) {
        if (match[i].total > 2 * median) ++laterOver;
        laterWorst = std::max(laterWorst, match[i].total);
    }
    std::printf("match, steps 121 to %zu: %zu above twice the median; the slowest %.1f ms (%.2fx)\n", match.size(),
                laterOver, laterWorst / 1000, laterWorst / median);
    std::printf("match, the step into the room (nothing presented): %.1f ms\n", roomChangeMicros / 1000);
    if (std::getenv("GAME_FRAMES_TRACE") != nullptr)
        for (size_t i = 0; i < 120; ++i)
            std::printf("  step %zu: %.1f ms (step %.1f, draw %.1f, end %.1f) from %.6f s; processor time %.1f ms"
                        " (main thread %.1f); pages faulted in %ld (main thread %ld)\n",
                        i + 1, match[i].total / 1000, match[i].step / 1000, match[i].draw / 1000, match[i].end / 1000,
                        match[i].startSeconds, match[i].processCpu / 1000, match[i].mainCpu / 1000,
                        match[i].processFaults, match[i].mainFaults);
    const double resident = ResidentKiB() / 1024.0, textures = double(GPUTexture_DeviceBytes()) / (1024.0 * 1024.0);
    const long plain = PlainProgramKiB(1920, 1080, false);
    std::printf("resident memory in the match: %.1f MB; textures and surfaces %.1f MB; the plain SDL2 + GL + OpenAL program %.1f MB;"
                " above that floor: %.1f MB\n",
                resident, textures, plain / 1024.0, resident - textures - plain / 1024.0);
    // The same program drawing blended quads through a compiled program: under a software renderer
    // that loads its compiler, which any program that draws pays and one that only clears does not.
    const long drawing = PlainProgramKiB(1920, 1080, true);
    std::printf("the same plain program drawing 200 blended quads a frame through one compiled program %.1f MB;"
                " above that floor: %.1f MB\n",
                drawing / 1024.0, resident - textures - drawing / 1024.0);
    // A first run on a machine (or after the driver changed) compiles every program from its text,
    // and the renderer holds its compiler's memory for the rest of the run; later runs take the
    // programs as kept.
    if (gpu::ProgramsLoadedFromCache() == 0)
        std::printf("no program came from the kept ones: this run compiled them all, which holds about 9 MB more"
                    " for the whole run; run again to measure what the runs after the first hold\n");
    RunStages_Reset();
    return 0;
}
