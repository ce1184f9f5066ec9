// The soak: many matches back to back in one run of the game, played from a recording, with the
// resident size read all along; does the memory stay flat?
//
//   bench_game_soak [minutes] [draw_every]      (30 and 10 by default)
//   bench_game_soak --report FILE               (the table and verdict of a kept run's report)
//
// First bench/soak/soak_match.keys is played once by swapem-play and recorded ("-record"): the intro,
// Quick game, Start (half the balls against the hard computer), the match, game over, Menu and the
// main menu. Then a fresh run plays that recording back ("-playback") over and over (swapem-play's
// --repeat-playback) for the minutes asked for, with sound on the null device, and samples the
// resident size and the C heap every 600 steps. Every draw_every-th step draws (under the software
// renderer a drawn frame costs about 40 ms, an undrawn step well under 1 ms).
//
// Verdict: the first pass is warm-up (the intro, the first loads of every room, sound and picture).
// At the end of each pass the game stands in the main menu, in the same state each time. Memory is
// flat when the lowest of the C heap's bytes in use at the ends of the last third of the passes is
// within kHeapSlackMiB of the lowest at the ends of the first third (from the second pass on), and
// the lowest anonymous resident size of the last third of the run
// (the program's own memory: the file-backed part is libraries and the mapped game file, which the
// kernel drops and reads again as it likes) is within kAnonSlackMiB of the second pass's lowest.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kPassSteps = 16400;  // steps of one pass: the length of soak_match.keys's recording
// The C heap at a pass's end repeats within about a megabyte. The anonymous resident size also holds
// what the allocator keeps after a peak and the renderer's own mappings: it swings by tens of
// megabytes within a pass and from one pass to the next and comes back, so only its lowest values are
// compared, with room for such a swing.
constexpr double kHeapSlackMiB = 2, kAnonSlackMiB = 32;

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
    long heldKiB = -1;  // what the allocator holds from the system (-1: a report without it)
};

struct Room {
    int step = 0;
    std::string name;
};

struct Report {
    std::vector<Sample> samples;
    std::vector<Sample> passes;  // at the end of each pass
    std::vector<Room> rooms;
    long peakKiB = 0;
};

Report ReadReport(const std::string& path) {
    Report report;
    std::ifstream in(path);
    for (std::string key; in >> key;) {
        if (key == "sample" || key == "pass") {
            Sample s;
            std::string rest;
            std::getline(in, rest);
            std::istringstream fields(rest);
            fields >> s.step >> s.seconds >> s.rssKiB >> s.anonKiB >> s.heapKiB >> s.heldKiB;
            (key == "pass" ? report.passes : report.samples).push_back(s);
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

// Prints the table and the verdict of a run's report; true when the memory stayed flat.
bool Judge(const Report& r) {
    // One row at the end of each pass (the main menu, 400 steps after leaving the game-over screen: the
    // same state each time), then the run's last sample.
    std::printf("\n| pass | time | steps | matches played | resident MB | of which anonymous | C heap MB | "
                "allocator holds MB | of which free MB | anonymous in the pass, lowest – highest |\n"
                "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    auto anonymous = [&](int from, int to) {
        long lowest = 0, highest = 0;
        for (const Sample& s : r.samples)
            if (s.step > from && s.step <= to) {
                lowest = lowest == 0 ? s.anonKiB : std::min(lowest, s.anonKiB);
                highest = std::max(highest, s.anonKiB);
            }
        return std::pair{lowest, highest};
    };
    auto row = [&](const std::string& pass, const Sample& s, int from) {
        const auto [lowest, highest] = anonymous(from, s.step);
        const std::string held = s.heldKiB < 0 ? "–" : std::to_string(int(MiB(s.heldKiB) + 0.5));
        // Free memory the allocator keeps (resident or not: what it gave back with madvise stays held).
        const std::string kept = s.heldKiB < 0 ? "–" : std::to_string(int(MiB(s.heldKiB - s.heapKiB) + 0.5));
        std::printf("| %s | %d:%02d | %d | %d | %.1f | %.1f | %.1f | %s | %s | %.1f – %.1f |\n", pass.c_str(),
                    int(s.seconds) / 60, int(s.seconds) % 60, s.step, MatchesBy(r, s.step), MiB(s.rssKiB),
                    MiB(s.anonKiB), MiB(s.heapKiB), held.c_str(), kept.c_str(), MiB(lowest), MiB(highest));
    };
    for (size_t i = 0; i < r.passes.size(); ++i) row(std::to_string(i + 1), r.passes[i], int(i) * kPassSteps);
    const Sample& last = r.samples.back();
    row("(end)", last, int(r.passes.size()) * kPassSteps);

    int started = 0;
    for (const Room& room : r.rooms) started += room.name == "room_game";
    const int finished = MatchesBy(r, last.step);
    std::printf("\n%d steps in %.0f s: %zu passes, %d matches started, %d finished; peak resident %.1f MB\n",
                last.step, last.seconds, r.passes.size(), started, finished, MiB(r.peakKiB));
    if (started > int(r.passes.size()) + 1 || finished + 1 < started)
        std::printf("note: some passes did not play a whole match (a match outlasted the recording's wait)\n");

    // Every pass starts a match; a recording whose clicks miss the menu's buttons plays none, and the
    // memory of the menus alone says nothing of the matches'.
    if (started < int(r.passes.size())) {
        std::printf("verdict: not judged: %d matches started in %zu passes (the recording's clicks missed the menu's "
                    "buttons?)\n",
                    started, r.passes.size());
        return false;
    }
    if (r.passes.size() < 3) {
        std::printf("verdict: too short to judge (%zu whole passes; it needs 3)\n", r.passes.size());
        return true;
    }
    // The C heap at the passes' ends from the second on: its change per match (least squares), for scale.
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t i = 1; i < r.passes.size(); ++i) {
        const double x = double(i), y = double(r.passes[i].heapKiB);
        n += 1, sx += x, sy += y, sxx += x * x, sxy += x * y;
    }
    const double slope = n > 1 ? (n * sxy - sx * sy) / (n * sxx - sx * sx) : 0;
    // At a pass's end the C heap also holds what the renderer keeps of the last frames it binned (blocks
    // of 64 KB, as many as the busiest recent frames needed): a few MB up or down from pass to pass.
    // Memory that stays lifts the lowest values too, so the lowest of the last third of the passes is
    // compared with the lowest of the first third.
    const size_t passes = r.passes.size(), third = std::max<size_t>(1, (passes - 1) / 3);
    auto lowestHeap = [&](size_t from, size_t to) {
        long lowest = r.passes[from].heapKiB;
        for (size_t i = from; i < to; ++i) lowest = std::min(lowest, r.passes[i].heapKiB);
        return lowest;
    };
    const long heapGrowth = lowestHeap(passes - third, passes) - lowestHeap(1, 1 + third);
    long lateLowest = 0;
    for (const Sample& s : r.samples)
        if (s.seconds >= last.seconds * 2 / 3) lateLowest = lateLowest == 0 ? s.anonKiB : std::min(lateLowest, s.anonKiB);
    const long anonGrowth = lateLowest - anonymous(kPassSteps, 2 * kPassSteps).first;
    const bool flat = MiB(heapGrowth) <= kHeapSlackMiB && MiB(anonGrowth) <= kAnonSlackMiB;
    std::printf("C heap at the passes' ends: lowest of passes %zu-%zu against lowest of passes 2-%zu %+.1f MB; from pass 2 "
                "to pass %zu %+.1f MB (%+.0f KB a match by least squares)\n",
                passes - third + 1, passes, 1 + third, MiB(heapGrowth), passes,
                MiB(r.passes.back().heapKiB - r.passes[1].heapKiB), slope);
    std::printf("lowest anonymous resident size, last third of the run against pass 2: %+.1f MB\n", MiB(anonGrowth));
    std::printf("verdict: %s (rule: the lowest C heap at the ends of the last third of the passes at most %.0f MB "
                "above the lowest at the ends of the first third from pass 2, and the lowest anonymous resident size of "
                "the last third of the run at most %.0f MB above the second pass's lowest)\n",
                flat ? "memory stayed flat" : "memory grew", kHeapSlackMiB, kAnonSlackMiB);
    return flat;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--report") {  // the table and verdict of a kept run
        const Report r = ReadReport(argv[2]);
        if (r.samples.empty()) {
            std::fprintf(stderr, "bench_game_soak: no samples in %s\n", argv[2]);
            return 2;
        }
        return Judge(r) ? 0 : 1;
    }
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

    const bool flat = Judge(r);
    if (flat) std::filesystem::remove_all(folder);
    else std::printf("the run's report and logs stay in %s (bench_game_soak --report %s/report.txt)\n",
                     folder.c_str(), folder.c_str());
    return flat ? 0 : 1;
}
