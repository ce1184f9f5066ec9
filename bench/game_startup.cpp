// Start-up and memory of the game program, beside a plain SDL2 + OpenGL program that opens the same
// window and presents one frame (bench_plain_window), both started afresh each round.
//
//   bench_game_startup [rounds] [script]
//
// Start-up: from just before the program is started to its first presented frame (the real-time
// clock, read by both), and the page faults and processor time of each whole run (start-up and exit). Memory: the
// game's resident size every 600 steps of the first 3,000 steps of a run of the script
// (tests/play/whole_game.keys by default: the intro, the menus and the first 2,300 steps of a match
// against the computer, every frame drawn), and its peak, beside the plain program's peak; and at
// each of those steps what the game holds above the floor: the plain program with a sound context
// on the same window, and the textures and surfaces the game holds then.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

long long RealNs() {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// Runs a program to its end; its exit status, the page faults it took in `faults` when given
// (on a virtual machine each costs tens of microseconds, much of a start-up's time) and the
// processor time of all its threads in `processorMs` (on a shared machine the wall-clock time to
// the first frame moves with the other processes; this moves much less).
int Run(const std::vector<std::string>& arguments, long* faults = nullptr, double* processorMs = nullptr) {
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (faults != nullptr) *faults = usage.ru_minflt + usage.ru_majflt;
    if (processorMs != nullptr)
        *processorMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                       (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Report {
    long long firstPresentNs = 0;
    int windowWidth = 0, windowHeight = 0;  // the window the first frame was shown in
    long peakKiB = 0;
    std::vector<std::pair<int, long>> rss;  // (step, KiB)
    std::map<int, long> textures;             // step -> KiB of the textures and surfaces on the device
    std::map<int, std::string> rooms;         // step -> the room that ran from there
};

Report ReadReport(const std::string& path) {
    Report report;
    std::ifstream in(path);
    for (std::string key; in >> key;) {
        if (key == "first_present_ns") in >> report.firstPresentNs;
        else if (key == "first_present_window") in >> report.windowWidth >> report.windowHeight;
        else if (key == "peak_rss_kb") in >> report.peakKiB;
        else if (key == "rss_kb") {
            int step = 0;
            long kib = 0;
            in >> step >> kib;
            report.rss.push_back({step, kib});
        } else if (key == "textures_kb") {
            int step = 0;
            long kib = 0;
            in >> step >> kib;
            report.textures[step] = kib;
        } else if (key == "room") {
            int step = 0;
            in >> step >> report.rooms[step];
        } else {
            std::string rest;
            std::getline(in, rest);
        }
    }
    return report;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string script = argc > 2 ? argv[2] : SWAPEM_SOURCE_DIR "/tests/play/whole_game.keys";
    const std::string bin = SWAPEM_BIN_DIR;
    char pattern[] = "/tmp/bench_startup_XXXXXX";
    const std::string folder = mkdtemp(pattern) != nullptr ? pattern : "/tmp";
    setenv("XDG_DATA_HOME", (folder + "/save").c_str(), 1);
    // Both programs on the same drivers, as the tests run them (unless the caller chose others): the
    // offscreen window and OpenAL's null device (without a device the game makes no sound context).
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    const std::string report = folder + "/report.txt";
    // The plain program opens the window the game showed its first frame in (the game goes full
    // screen in its first step: the display's size, 1024 x 768 off screen, 1920 x 1080 on a
    // full-HD X server).
    std::string width = "1024", height = "768";

    std::vector<double> game, plain, gameFaults, plainFaults, gameProcessor, plainProcessor;
    long gamePeak = 0, plainPeak = 0;
    for (int r = 0; r < rounds; ++r) {
        std::filesystem::remove_all(folder + "/save");
        long long start = RealNs();
        long faults = 0;
        double processor = 0;
        if (Run({bin + "/swapem-play", "--stop-after", "0", "--report", report, "--", "-output", folder + "/log.txt"},
                &faults, &processor) != 0)
            std::fprintf(stderr, "the game's run failed\n");
        gameFaults.push_back(double(faults));
        gameProcessor.push_back(processor);
        Report g = ReadReport(report);
        game.push_back((g.firstPresentNs - start) / 1e6);
        if (g.windowWidth > 0 && g.windowHeight > 0) {
            width = std::to_string(g.windowWidth);
            height = std::to_string(g.windowHeight);
        }
        gamePeak = std::max(gamePeak, g.peakKiB);
        start = RealNs();
        if (Run({bin + "/bench/bench_plain_window", width, height, report}, &faults, &processor) != 0)
            std::fprintf(stderr, "plain run failed\n");
        plainFaults.push_back(double(faults));
        plainProcessor.push_back(processor);
        Report p = ReadReport(report);
        plain.push_back((p.firstPresentNs - start) / 1e6);
        plainPeak = std::max(plainPeak, p.peakKiB);
    }
    std::printf("start-up to the first presented frame (median of %d, a %s x %s window):\n", rounds, width.c_str(),
                height.c_str());
    std::printf("  swapem        %8.1f ms   peak resident %6ld KiB   page faults %6.0f   processor %7.1f ms\n",
                Median(game), gamePeak, Median(gameFaults), Median(gameProcessor));
    std::printf("  plain SDL2+GL %8.1f ms   peak resident %6ld KiB   page faults %6.0f   processor %7.1f ms\n",
                Median(plain), plainPeak, Median(plainFaults), Median(plainProcessor));
    std::printf("  ratio %.2f (processor time of the whole runs %.2f)\n", Median(game) / std::max(0.001, Median(plain)),
                Median(gameProcessor) / std::max(0.001, Median(plainProcessor)));

    if (std::ifstream(script)) {
        std::filesystem::remove_all(folder + "/save");
        const int status = Run({bin + "/swapem-play", "--script", script, "--stop-after", "3000", "--report", report, "--", "-output",
                                folder + "/log.txt"});
        Report g = ReadReport(report);
        std::printf("resident memory through %s (exit status %d), KiB every 600 steps:\n ", script.c_str(), status);
        for (auto [step, kib] : g.rss) std::printf(" %d:%ld", step, kib);
        std::printf("\n  peak %ld KiB (%.1f MB; target at most 150 MB)\n", g.peakKiB, g.peakKiB / 1024.0);
        // Against the floor: the plain program with a sound context on the same window, and the
        // bytes of every texture and surface the game holds at that step.
        long floorKiB = -1;
        if (Run({bin + "/bench/bench_plain_window", width, height, report, "audio"}) == 0)
            floorKiB = ReadReport(report).peakKiB;
        std::printf("  the plain SDL2 + GL + OpenAL program %.1f MB; above that floor and the textures, by step:", floorKiB / 1024.0);
        for (auto [step, kib] : g.rss) {
            const auto textures = g.textures.find(step);
            if (textures == g.textures.end() || floorKiB < 0) continue;
            auto room = g.rooms.upper_bound(step);
            const std::string name = room == g.rooms.begin() ? "?" : (--room)->second;
            std::printf(" %d (%s, textures %.1f MB): %.1f MB;", step, name.c_str(), textures->second / 1024.0,
                        (kib - textures->second - floorKiB) / 1024.0);
        }
        std::printf("\n");
        // The same program drawing blended quads through a compiled program: under a software
        // renderer that loads its compiler, which any program that draws pays.
        long drawingKiB = -1;
        if (Run({bin + "/bench/bench_plain_window", width, height, report, "audio", "draw"}) == 0)
            drawingKiB = ReadReport(report).peakKiB;
        std::printf("  the same plain program drawing 200 blended quads a frame %.1f MB; above that floor and the textures:",
                    drawingKiB / 1024.0);
        for (auto [step, kib] : g.rss) {
            const auto textures = g.textures.find(step);
            if (textures == g.textures.end() || drawingKiB < 0) continue;
            std::printf(" %d: %.1f MB;", step, (kib - textures->second - drawingKiB) / 1024.0);
        }
        std::printf("\n");
    } else {
        std::printf("no script %s: the match's memory was not measured\n", script.c_str());
    }
    std::filesystem::remove_all(folder);
    return 0;
}
