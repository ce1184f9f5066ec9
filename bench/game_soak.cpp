// The soak: many matches back to back in one run of the game, played from a recording, with the
// resident size read all along; does the memory stay flat?
//
//   bench_game_soak [minutes] [draw_every]      (30 and 10 by default)
//
// First bench/soak/soak_match.keys is played once by swapem-play and recorded ("-record"): the intro,
// Quick game, Start (half the balls against the hard computer), the match, game over, Menu and the
// main menu. Then a fresh run plays that recording back ("-playback") over and over (swapem-play's
// --repeat-playback) for the minutes asked for, with sound on the null device, and samples the
// resident size and the C heap every 600 steps. Every draw_every-th step draws (under the software
// renderer a drawn frame costs about 40 ms, an undrawn step well under 1 ms).
//
// Verdict: the first pass is warm-up (the intro, the first loads of every room, sound and picture).
// Memory is flat when the highest anonymous resident size (the program's own memory: the file-backed
// part is libraries and the mapped game file, which the kernel drops and reads again as it likes) of
// the last third of the run is at most kSlackMiB above the highest of the second pass, and the same
// holds for the C heap's bytes in use.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kPassSteps = 16400;  // steps of one pass: the length of soak_match.keys's recording
constexpr double kSlackMiB = 5;

// Runs a program to its end, its output (the runner's start-up chatter) into `output`; its exit status.
int Run(const std::vector<std::string>& arguments, const std::string& output) {
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct Sample {
    int step = 0;
    double seconds = 0;
    long rssKiB = 0, anonKiB = 0, heapKiB = 0;
};

struct Room {
    int step = 0;
    std::string name;
};

struct Report {
    std::vector<Sample> samples;
    std::vector<Room> rooms;
    long peakKiB = 0;
};

Report ReadReport(const std::string& path) {
    Report report;
    std::ifstream in(path);
    for (std::string key; in >> key;) {
        if (key == "sample") {
            Sample s;
            in >> s.step >> s.seconds >> s.rssKiB >> s.anonKiB >> s.heapKiB;
            report.samples.push_back(s);
        } else if (key == "room") {
            Room r;
            in >> r.step >> r.name;
            report.rooms.push_back(r);
        } else if (key == "peak_rss_kb") {
            in >> report.peakKiB;
        } else {
            std::string rest;
            std::getline(in, rest);
        }
    }
    return report;
}

double MiB(long kib) { return kib / 1024.0; }

// Matches finished (a game-over screen reached) by the end of `step`.
int MatchesBy(const Report& report, int step) {
    int n = 0;
    for (const Room& r : report.rooms) n += r.step <= step && r.name == "room_gameover";
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    const double minutes = argc > 1 ? std::atof(argv[1]) : 30;
    const std::string drawEvery = argc > 2 ? argv[2] : "10";
    if (minutes <= 0 || std::atoi(drawEvery.c_str()) < 1) {
        std::fprintf(stderr, "usage: bench_game_soak [minutes] [draw_every]\n");
        return 2;
    }
    const std::string bin = SWAPEM_BIN_DIR;
    char pattern[] = "/tmp/bench_soak_XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::perror("bench_game_soak: mkdtemp");
        return 2;
    }
    const std::string folder = pattern;
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    setenv("LANG", "en_GB.UTF-8", 1);  // the buttons the keys click are the English menu's
    const std::string recording = folder + "/soak.rec", report = folder + "/report.txt";

    setenv("XDG_DATA_HOME", (folder + "/save_record").c_str(), 1);
    int status = Run({bin + "/swapem-play", "--script", SWAPEM_SOURCE_DIR "/bench/soak/soak_match.keys", "--stop-after",
                      std::to_string(kPassSteps), "--draw-every", drawEvery, "--", "-record", recording, "-output",
                      folder + "/log_record.txt"},
                 folder + "/out_record.txt");
    std::error_code error;
    if (status != 0 || std::filesystem::file_size(recording, error) == 0 || error) {
        std::fprintf(stderr, "bench_game_soak: recording the pass failed (status %d; see %s)\n", status, folder.c_str());
        return 2;
    }

    std::printf("soak: %.1f minutes of %s played back over and over, every %s-th step drawn\n", minutes,
                recording.c_str(), drawEvery.c_str());
    std::fflush(stdout);
    setenv("XDG_DATA_HOME", (folder + "/save").c_str(), 1);
    status = Run({bin + "/swapem-play", "--repeat-playback", "--draw-every", drawEvery, "--run-for",
                  std::to_string(minutes * 60), "--report", report, "--", "-playback", recording, "-output",
                  folder + "/log.txt"},
                 folder + "/out.txt");
    const Report r = ReadReport(report);
    if (status != 0 || r.samples.empty()) {
        std::fprintf(stderr, "bench_game_soak: the soak's run failed (status %d; see %s)\n", status, folder.c_str());
        return 2;
    }

    // One row at the end of each pass (and the run's last sample): where the memory stood then.
    std::printf("\n| time | steps | matches played | resident MB | of which anonymous | C heap MB |\n"
                "|---:|---:|---:|---:|---:|---:|\n");
    auto row = [&](const Sample& s) {
        std::printf("| %d:%02d | %d | %d | %.1f | %.1f | %.1f |\n", int(s.seconds) / 60, int(s.seconds) % 60, s.step,
                    MatchesBy(r, s.step), MiB(s.rssKiB), MiB(s.anonKiB), MiB(s.heapKiB));
    };
    int nextPass = kPassSteps;
    for (const Sample& s : r.samples) {
        if (s.step < nextPass) continue;
        row(s);
        while (nextPass <= s.step) nextPass += kPassSteps;
    }
    if (r.samples.back().step + kPassSteps != nextPass) row(r.samples.back());

    const int steps = r.samples.back().step, passes = steps / kPassSteps;
    int started = 0;
    for (const Room& room : r.rooms) started += room.name == "room_game";
    const int finished = MatchesBy(r, steps);
    std::printf("\n%d steps in %.0f s: %d passes, %d matches started, %d finished; peak resident %.1f MB\n", steps,
                r.samples.back().seconds, passes, started, finished, MiB(r.peakKiB));
    if (started > passes + 1 || finished + 1 < started)
        std::printf("note: some passes did not play a whole match (a match outlasted the recording's wait)\n");

    if (passes < 3) {
        std::printf("verdict: too short to judge (%d whole passes; it needs 3)\n", passes);
        return 0;
    }
    long warmAnon = 0, warmHeap = 0, lateAnon = 0, lateHeap = 0;
    const double lastThird = r.samples.back().seconds * 2 / 3;
    for (const Sample& s : r.samples) {
        if (s.step > kPassSteps && s.step <= 2 * kPassSteps) {
            warmAnon = std::max(warmAnon, s.anonKiB);
            warmHeap = std::max(warmHeap, s.heapKiB);
        }
        if (s.seconds >= lastThird) {
            lateAnon = std::max(lateAnon, s.anonKiB);
            lateHeap = std::max(lateHeap, s.heapKiB);
        }
    }
    const bool flat = MiB(lateAnon - warmAnon) <= kSlackMiB && MiB(lateHeap - warmHeap) <= kSlackMiB;
    std::printf("highest in the second pass: anonymous resident %.1f MB, C heap %.1f MB\n", MiB(warmAnon),
                MiB(warmHeap));
    std::printf("highest in the last third:  anonymous resident %.1f MB (%+.1f), C heap %.1f MB (%+.1f)\n",
                MiB(lateAnon), MiB(lateAnon - warmAnon), MiB(lateHeap), MiB(lateHeap - warmHeap));
    std::printf("verdict: %s (rule: the last third's highest within %.0f MB of the second pass's, both)\n",
                flat ? "memory stayed flat" : "memory grew", kSlackMiB);
    if (flat) std::filesystem::remove_all(folder);
    else std::printf("the run's report and logs stay in %s\n", folder.c_str());
    return flat ? 0 : 1;
}
