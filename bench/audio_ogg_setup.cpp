// Ogg Vorbis setup weighing: a chained file whose second link holds 150 to
// 200 ordered books of 2^23 - 1 entries (about 10 KB), decoded whole by the
// runner (the weighing refuses it) against the Vorbis library given the same
// bytes, which is what the old weighing let through (it weighed the first
// link only): in a child process, its time and peak memory until it ends.
// Then the weighing's cost on honest files of several encoder modes and a
// chain, against the library's own whole decode of them; a megabyte of links
// of hostile lattice books weighed (goal: 0.1 s), against the old count of a
// lattice's values; the library's opening of chains up to and past the link
// bound, and of links of the widest lattice books, against the weighing.
//
// On the old commit (2497cbb5, the first link weighed only) `Ogg_DecodeWhole`
// let these files through: run by the new tests in children of `tests_audio`
// built on it (18 December), the 200-book file and the two of one book of 2^22
// entries ended with SIGSEGV after 10.4 s together (the issue measured
// 1.68 GB resident and 8-14 s for the 200-book file). The library's table
// build of the second link overflows its stack; this bench's "library" rows
// repeat that figure live.
//
//   bench_audio_ogg_setup [ROUNDS]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "BenchTiming.h"
#include "audio/Audio_Ogg.h"
#include "audio/Audio_OggBounds.h"
#include "audio/OggFixture.h"

namespace {

using namespace audiotest;

std::vector<uint8_t> CostlyChain(int books, double firstSeconds, int serial) {
    std::vector<uint8_t> out = EncodeOggMode(Chord(firstSeconds, 1, 44100, 440.0f), 1, 44100, 0.3f, serial);
    const std::vector<uint8_t> second = StreamWithSetup(
        SetupOfBooks(books, [](VorbisWriter& w) { OrderedBook(w, (uint32_t(1) << 23) - 1); }));
    out.insert(out.end(), second.begin(), second.end());
    return out;
}

long long StatusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    const size_t n = std::char_traits<char>::length(field);
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, n, field) == 0) return std::atoll(line.c_str() + n);
    return -1;
}

// The peak resident memory during `call` above what was resident before, in MB (-1 where unknown).
template <typename Call>
double PeakAboveMB(Call&& call) {
    std::ofstream clear("/proc/self/clear_refs");
    if (!(clear << "5" << std::flush)) return -1;
    const long long before = StatusKiB("VmRSS:");
    call();
    return double(StatusKiB("VmHWM:") - before) * 1024.0 / 1e6;
}

struct ChildRun {
    double seconds = 0;
    double peakMB = 0;
    std::string end;
};

// How a child that ended with 0 for `done` and 1 for refused went: its time since `start`, its peak.
ChildRun WaitForChild(pid_t pid, std::chrono::steady_clock::time_point start, const char* done) {
    ChildRun run;
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakMB = double(usage.ru_maxrss) * 1024.0 / 1e6;
    run.end = WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
              : WEXITSTATUS(status) == 0 ? done
                                         : "refused";
    return run;
}

// The library's own open and whole decode of the bytes, in a child: how long it took, its peak, how it ended.
ChildRun LibraryInChild(const std::vector<uint8_t>& bytes) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) _exit(LibraryDecode(bytes).empty() ? 1 : 0);
    return WaitForChild(pid, start, "decoded");
}

// The weighing's count of a lattice book's values before it found them in a
// few steps, kept as the peer: q = 1, 2, 3, ... tried while q^dim <= entries
// (2^23 tries for a one-dimensional book of 2^23 - 1 entries).
uint64_t OldLatticeValues(uint64_t entries, uint64_t dim) {
    if (entries == 0 || dim == 0) return 0;
    auto fits = [&](uint64_t q) {
        uint64_t power = 1;
        for (uint64_t d = 0; d < dim; ++d)
            if ((power *= q) > entries) return false;
        return true;
    };
    uint64_t q = 1;
    while (fits(q + 1)) ++q;
    return dim == 1 ? entries : q;
}

// Links of one lattice book each, its values missing, repeated (each its own serial) to a megabyte.
std::vector<uint8_t> MegabyteOfLatticeLinks(uint32_t entries, uint32_t dim, int& links) {
    const std::vector<uint8_t> link =
        StreamWithSetup(SetupOfOneBook([&](VorbisWriter& w) { LatticeBook(w, entries, dim, 0); }));
    links = int((1000000 + link.size() - 1) / link.size());
    return ChainOfCopies(link, links);
}

// Why the weighing refuses bytes (empty: let through).
const char* Refusal(const OggSetupWeight& weight, int64_t bytes) {
    if (weight.tooManyLinks) return "refused: links";
    if (weight.tooSlowToRead) return "refused: dimensions";
    if (!OggBounds_SetupFits(weight.tableBytes, bytes)) return "refused: tables";
    return "";
}

// The library's open of the bytes (from memory, seekable, as the runner's decoder), in a child.
ChildRun LibraryOpenInChild(const std::vector<uint8_t>& bytes) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        struct Source {
            const std::vector<uint8_t>* bytes;
            long at;
        } source{&bytes, 0};
        ov_callbacks callbacks{};
        callbacks.read_func = [](void* out, size_t size, size_t count, void* s) -> size_t {
            auto* src = static_cast<Source*>(s);
            const size_t n = std::min(size * count, src->bytes->size() - size_t(src->at));
            std::memcpy(out, src->bytes->data() + src->at, n);
            src->at += long(n);
            return size == 0 ? 0 : n / size;
        };
        callbacks.seek_func = [](void* s, ogg_int64_t offset, int whence) -> int {
            auto* src = static_cast<Source*>(s);
            const long size = long(src->bytes->size());
            const long to = whence == SEEK_SET ? long(offset) : whence == SEEK_CUR ? src->at + long(offset)
                                                                                 : size + long(offset);
            if (to < 0 || to > size) return -1;
            src->at = to;
            return 0;
        };
        callbacks.tell_func = [](void* s) -> long { return static_cast<Source*>(s)->at; };
        OggVorbis_File file;
        const int rc = ov_open_callbacks(&source, &file, nullptr, 0, callbacks);
        if (rc == 0) ov_clear(&file);
        _exit(rc == 0 ? 0 : 1);
    }
    return WaitForChild(pid, start, "opened");
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    std::mt19937 random(2497);

    std::printf("A second link of ordered books of 2^23 - 1 entries (first link 0.1-0.4 s, shuffled)\n");
    std::printf("%-28s %8s %12s %12s %12s %12s %10s  %s\n", "file", "bytes", "ours s", "ours MB", "library s",
                "library MB", "time x", "library's end");
    std::vector<int> books = {150, 175, 200};
    for (int round = 0; round < rounds; ++round) {
        std::shuffle(books.begin(), books.end(), random);
        for (int count : books) {
            const double first = 0.1 + 0.1 * double(random() % 4);
            const std::vector<uint8_t> bytes = CostlyChain(count, first, int(random() % 1000) + 1);
            OggPcm pcm;
            std::string log;
            bool decoded = true;
            double seconds = 0;
            const double peak = PeakAboveMB([&] {
                seconds = bench::TimeOnce(
                    [&] { decoded = Ogg_DecodeWhole(bytes.data(), bytes.size(), "costly.ogg", pcm, &log); }, 5);
            });
            const ChildRun library = LibraryInChild(bytes);
            char name[64];
            std::snprintf(name, sizeof name, "%d books%s", count, decoded ? " (DECODED)" : ", refused");
            std::printf("%-28s %8zu %12.6f %12.2f %12.3f %12.1f %10.0f  %s\n", name, bytes.size(), seconds, peak,
                        library.seconds, library.peakMB, seconds > 0 ? library.seconds / seconds : 0.0,
                        library.end.c_str());
            std::fflush(stdout);
        }
    }

    // What the weighing costs an honest file: its time against the library's whole decode of it.
    bench::Header("The weighing of honest files against the library's whole decode (ratio: weighing / decode)");
    struct Mode {
        const char* name;
        float quality;
        long rate;
        int channels;
        double seconds;
    };
    std::vector<Mode> modes = {{"q-1 8 kHz mono 10 s", -0.1f, 8000, 1, 10.0},
                               {"q3 22 kHz stereo 10 s", 0.3f, 22050, 2, 10.0},
                               {"q6 44 kHz stereo 10 s", 0.6f, 44100, 2, 10.0},
                               {"q10 96 kHz mono 5 s", 1.0f, 96000, 1, 5.0}};
    std::shuffle(modes.begin(), modes.end(), random);
    std::vector<uint8_t> chain;
    for (const Mode& m : modes) {
        const std::vector<uint8_t> ogg =
            EncodeOggMode(Chord(m.seconds, m.channels, m.rate, 220.0f + float(random() % 200)), m.channels, m.rate,
                          m.quality, int(random() % 1000) + 1);
        int links = 0;
        const bench::Pair t = bench::Compare(
            [&] { links = OggBounds_WeighSetups(ogg.data(), ogg.size()).links; }, [&] { LibraryDecode(ogg); }, 3);
        bench::LineThroughput(m.name, long(ogg.size()), t.ours, t.reference, double(ogg.size()));
        if (links != 1) std::printf("  (%d links weighed)\n", links);
    }
    // A chain of four links of 5 s, each of its own serial.
    for (int link = 0; link < 4; ++link) {
        const std::vector<uint8_t> ogg = EncodeOggMode(Chord(5.0, 2, 44100, 220.0f + 55.0f * float(link)), 2, 44100,
                                                       0.2f * float(link + 1), 100 + link);
        chain.insert(chain.end(), ogg.begin(), ogg.end());
    }
    int links = 0;
    const bench::Pair t = bench::Compare([&] { links = OggBounds_WeighSetups(chain.data(), chain.size()).links; },
                                         [&] { LibraryDecode(chain); }, 3);
    bench::LineThroughput("a chain of 4 links, 44 kHz stereo, 20 s", long(chain.size()), t.ours, t.reference,
                          double(chain.size()));
    std::printf("  (%d links weighed)\n", links);

    // A megabyte of links of one lattice book each at the largest entry count
    // of its dimension, its values missing: the old count took every link's
    // book value by value before anything was judged (projected from a few
    // books counted here); the weighing judges the book's entries first.
    std::printf("\nA megabyte of links of one lattice book at the largest entry count, values missing (goal: 0.1 s)\n");
    std::printf("%-34s %8s %6s %12s %8s %14s %10s\n", "books", "bytes", "links", "weighing s", "weighed",
                "old count s", "old / new");
    struct Lattice {
        const char* name;
        uint32_t entries, dim;
    };
    std::vector<Lattice> lattices = {{"dim 1, 2^23 - 1 entries", (uint32_t(1) << 23) - 1, 1},
                                     {"dim 2, 2^22 - 1 entries", (uint32_t(1) << 22) - 1, 2},
                                     {"dim 3, 2^22 - 1 entries", (uint32_t(1) << 22) - 1, 3},
                                     // The most entries a book may use: its values are counted.
                                     {"dim 1, 2^17 entries", uint32_t(1) << 17, 1},
                                     {"dim 2, 2^17 entries", uint32_t(1) << 17, 2},
                                     {"dim 3, 2^17 entries", uint32_t(1) << 17, 3}};
    for (int round = 0; round < rounds; ++round) {
        std::shuffle(lattices.begin(), lattices.end(), random);
        for (const Lattice& l : lattices) {
            int count = 0;
            const std::vector<uint8_t> chain = MegabyteOfLatticeLinks(l.entries, l.dim, count);
            OggSetupWeight weight;
            const double ours = bench::TimeOnce([&] { weight = OggBounds_WeighSetups(chain.data(), chain.size()); });
            // The old count of as many books as take a fifth of a second, then per book times the links.
            int counted = 0;
            uint64_t sum = 0;
            const auto start = std::chrono::steady_clock::now();
            double spent = 0;
            for (; counted < count && spent < 0.2; ++counted) {
                sum += OldLatticeValues(l.entries, l.dim);
                spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            }
            bench::Keep(sum);
            const double old = spent / double(counted) * double(count);
            std::printf("%-34s %8zu %6d %12.6f %8d %14.3f %10.0f  %s\n", l.name, chain.size(), count, ours,
                        weight.links, old, ours > 0 ? old / ours : 0.0, Refusal(weight, int64_t(chain.size())));
            std::fflush(stdout);
        }
    }

    // What the library's opening of a chain costs at the most links the
    // weighing lets through: a frame of its recursion and a bisection of the
    // bytes for every link (each step reading from its midpoint), in a child;
    // past the bound the weighing refuses the file at once.
    // Chains of `count` copies of a link, weighed, and opened by the library in a child.
    auto openChains = [](const char* title, const std::vector<uint8_t>& link, std::initializer_list<int> counts) {
        std::printf("\n%s\n", title);
        std::printf("%-24s %10s %12s %12s %12s %10s  %s\n", "links", "bytes", "weighing s", "library s",
                    "library MB", "its end", "the weighing");
        for (int count : counts) {
            const std::vector<uint8_t> chain = ChainOfCopies(link, count);
            OggSetupWeight weight;
            const double ours =
                bench::TimeOnce([&] { weight = OggBounds_WeighSetups(chain.data(), chain.size()); }, 1);
            const ChildRun library = LibraryOpenInChild(chain);
            std::printf("%-24d %10zu %12.4f %12.3f %12.1f %10s  %s\n", count, chain.size(), ours, library.seconds,
                        library.peakMB, library.end.c_str(), Refusal(weight, int64_t(chain.size())));
            std::fflush(stdout);
        }
    };
    openChains("The library's opening of chains of one-book links of 1.2 KB (the weighing's bound: 4,096 links)",
               OneBookLink(1000), {300, 4096, 4097, 28000});
    // The library's passes over books' dimensions: links of 256 lattice books of
    // 65,535 dimensions each (5 KB), to a megabyte.
    openChains("The library's opening of links of 256 lattice books of 65,535 dimensions (5 KB a link)",
               StreamWithSetup(SetupOfBooks(256, [](VorbisWriter& w) { LatticeBook(w, 3, 65535, 1); })), {1, 16, 200});
    return 0;
}
