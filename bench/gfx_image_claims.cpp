// Image files that claim much from little, each decoded once in a child
// process: what the decode answered, the most the runner's allocator held for
// it (the pixel block), the child's peak resident memory (the libraries' own
// blocks too) and its processor time.
//
//   bench_gfx_image_claims [KB...]    (default 64 256 1024)
//
// The inputs, made at each size:
// - gif-screen: one 1 x 1 image on the largest screen that 4096 pixels a byte
//   of the whole file let through (16384 x 16384 from 64 KB), the rest of the
//   file one comment extension.
// - jpeg-comments: a progressive four-plane (CMYK) 16 x 16 file whose frame
//   claims the largest square that 1024 pixels a byte of the whole file let
//   through, grown by comment segments.
// - jpeg-scans: a progressive grey file whose DC scan codes each block in one
//   bit and takes half the file (4096 squared at 64 KB, 16384 at 1 MB), then
//   AC scans of one end-of-band run each, repeated to the size.
// - jpeg-arith-scans: the same arithmetic-coded at 16384 x 16384 (its DC scan
//   a few bytes), its AC scans of an end of block a block repeated to the size.
//
// Then valid files that real encoders write, made once: arithmetic-coded
// (a sky, one colour), progressive of a scan a coefficient (64 scans grey, 97
// colour), and GIFs of small frames on a larger screen (up to 4096 x 2160). Each
// must decode; one pixel on the first screen past a 4K one must not.
//
// Then a GIF of one pixel on a 4K screen decoded 100 times, each answer kept (its pages touched, as a
// sprite's frame keeps it), by the decoder alone and through the budget for what no data paid for, and
// an optimised animation's file kept so; last, what the budget's check costs the decode of ordinary
// files a game adds as sprites (a 256 x 256 PNG and GIF), the check alone in nanoseconds.
//
// Each child runs under a 60 s processor limit and an 8 GB address limit, so a
// decode that wants more ends only the child (reported as such). Built against
// the old decoders and the new in turn, the same program gives both columns.
//
// Measured on 8 cores (one child at a time), before and after arithmetic-coded
// JPEGs stopped being bounded by their scan data, the scans' free walk became
// 128 passes (at most 2^28 blocks) and a GIF's screen got 1024 x 1024 pixels
// free (answer, peak resident, processor):
//   jpeg-scans 1 MB            refused 518 MB 2.6 s   -> refused 518 MB 3.5 s
//   jpeg-arith-scans 64 KB     refused 3.5 MB 0.01 s  -> refused 516 MB 4.2 s
//   jpeg-arith-scans 1 MB      refused 6.1 MB 0.01 s  -> refused 518 MB 3.8 s
//   gif-screen, jpeg-comments  refused, under 7 MB, 0.01 s, both
//   jpeg-arith-sky 4096        refused                -> 4096 x 4096, 117 MB, 0.35 s
//   jpeg-arith-flat 8192, 16384 refused               -> decoded, 261 MB 1.5 s, 1029 MB 4.9 s
//   jpeg-64-scans-sky 1024     refused                -> 1024 x 1024, 0.05 s
//   jpeg-97-scans-flat 8192    refused                -> 8192 x 8192, 453 MB, 2.9 s
//   jpeg-64-scans-flat 8192    refused                -> 8192 x 8192, 389 MB, 2.6 s
//   gif-32-on-512, gif-3-on-1024x768 refused          -> decoded, under 5 MB
// Then, when the screen's allowance grew from 1024 x 1024 to a 4K screen
// (4096 x 2160), small frames on screens real encoders write:
//   gif-8-on-2560x1440, gif-5-on-1920x1080 ... 4096x2160,
//   gif-1-on-4096x2160         refused 4.1 MB         -> decoded, under 5 MB resident
//   gif-1-on-4096x2176         refused                -> refused
// An arithmetic-coded file's few bytes may hold the coefficient planes of a
// 16384-square grey picture (512 MB): the format codes one so.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "core/Memory_Peak.h"
#include "gfx/Image_Budget.h"
#include "gfx/Image_Decode.h"
#include "support/ImageFiles.h"

namespace {

int LargestSide(uint64_t pixels) {
    int side = 16384;
    while (uint64_t(side) * side > pixels) --side;
    return side;
}

// The comment fills the file to `total` bytes: 38 of them are the rest of the file, and each block of up to
// 255 bytes of comment takes one byte more.
std::vector<uint8_t> GifScreen(size_t total) {
    const int side = LargestSide(4096 * uint64_t(total) + 65536);
    const size_t room = total > 38 ? total - 38 : 0;
    return image_files::OnePixelGIF(side, side, room - (room + 255) / 256, 0, 0);
}

std::vector<uint8_t> JpegComments(size_t total) {
    std::vector<uint8_t> f = image_files::MakeJPEG(16, 16, 4, {.progressive = true});
    const int side = LargestSide(1024 * uint64_t(total) + 65536);
    for (size_t i = 2; i + 8 < f.size(); ++i)
        if (f[i] == 0xFF && f[i + 1] == 0xC2) {
            f[i + 5] = f[i + 7] = uint8_t(side >> 8);
            f[i + 6] = f[i + 8] = uint8_t(side);
            break;
        }
    std::vector<uint8_t> pad;
    while (f.size() + pad.size() + 4 < total) {
        const size_t n = std::min<size_t>(65533, total - f.size() - pad.size() - 4);
        pad.insert(pad.end(), {0xFF, 0xFE, uint8_t((n + 2) >> 8), uint8_t(n + 2)});
        pad.insert(pad.end(), n, 'c');
    }
    f.insert(f.begin() + 2, pad.begin(), pad.end());
    return f;
}

std::vector<uint8_t> JpegScans(size_t total, bool arithmetic) {
    const int side = arithmetic ? 16384 : std::min(16384, LargestSide(uint64_t(total) / 2 * 8 * 64));
    const std::vector<uint8_t> f =
        image_files::MakeJPEG(side, side, 1, {.script = {{0, 0, 0}, {0, 1, 63}}, .arithmetic = arithmetic});
    const std::vector<image_files::JpegScanPlace> scans = image_files::JpegScanPlaces(f);
    std::vector<uint8_t> g(f.begin(), f.begin() + long(scans[0].end));
    const std::vector<uint8_t> chunk(f.begin() + long(scans[0].end), f.begin() + long(scans[1].end));
    while (g.size() + chunk.size() + 2 <= total) g.insert(g.end(), chunk.begin(), chunk.end());
    g.insert(g.end(), {0xFF, 0xD9});
    return g;
}

// A few frames of w x h on a screen, each a checker of `colours` in 8-pixel squares.
std::vector<uint8_t> GifFramesOnScreen(int screenW, int screenH, int w, int h, int count, int colours) {
    std::vector<image_files::GifFrame> frames;
    for (int i = 0; i < count; ++i) {
        image_files::GifFrame f{(screenW - w) * i / (count > 1 ? count - 1 : 1), (screenH - h) * i / (count > 1 ? count - 1 : 1),
                                w, h, std::vector<uint8_t>(size_t(w) * size_t(h))};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) f.indices[size_t(y) * size_t(w) + size_t(x)] = uint8_t((x / 8 + y / 8) % colours);
        frames.push_back(f);
    }
    return image_files::MakeGIF(screenW, screenH, frames, {0, 0, 0, 250, 200, 20, 30, 140, 60, 200, 40, 180});
}

// The decoders' lines (a refusal's reason) are left out of the table.
struct Quiet : tagIConsole {
    bool Query() override { return true; }
    void Output(const char*, ...) override {}
};

struct Answer {
    int32_t width, height;
    int64_t held;
};

// One decode in a child; prints a row of the table.
void Run(const char* name, const std::vector<uint8_t>& file, bool gif) {
    int channel[2];
    if (pipe(channel) != 0) return;
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        const rlimit cpu{60, 60};
        const rlimit space{uint64_t(8) << 30, uint64_t(8) << 30};
        setrlimit(RLIMIT_CPU, &cpu);
        setrlimit(RLIMIT_AS, &space);
        Answer a{-1, -1, 0};
        Memory_PeakReset();
        uint8_t* p = gif ? GIF_DecodeMemory(file.data(), uint32_t(file.size()), &a.width, &a.height)
                         : JPEG_DecodeMemory(file.data(), uint32_t(file.size()), &a.width, &a.height);
        a.held = Memory_PeakAbove();
        if (p != nullptr) MemoryManager::Free(p);
        if (write(channel[1], &a, sizeof a) != ssize_t(sizeof a)) _exit(2);
        _exit(0);
    }
    close(channel[1]);
    Answer a{-2, -2, 0};
    const bool told = read(channel[0], &a, sizeof a) == ssize_t(sizeof a);
    close(channel[0]);
    int status = 0;
    rusage use{};
    wait4(child, &status, 0, &use);
    const double cpu = double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
                       double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
    char answer[64];
    if (!told) std::snprintf(answer, sizeof answer, "ended (signal %d)", WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    else if (a.width < 0) std::snprintf(answer, sizeof answer, "refused");
    else std::snprintf(answer, sizeof answer, "%d x %d", a.width, a.height);
    std::printf("| %-23s | %9zu | %-22s | %10.1f MB | %8.1f MB | %7.2f s |\n", name, file.size(), answer,
                double(a.held) / 1048576.0, double(use.ru_maxrss) / 1024.0, cpu);
    std::fflush(stdout);
}

// A game reading one file again and again and keeping each picture (as sprite_add keeps its frame): in a
// child, 100 decodes of `file`, each answer copied into a block of its own (every page touched) that holds
// the picture's charge; the road: the decoder alone, the budget's for the whole picture, or the picture
// kept as its frame and its place on the screen (as sprite_add keeps it now). Prints how many were kept
// and the child's peak resident memory.
enum class Keep { Alone, Held, Placed };
void RunHeld(const char* name, const std::vector<uint8_t>& file, Keep road) {
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        const rlimit space{uint64_t(8) << 30, uint64_t(8) << 30};
        setrlimit(RLIMIT_AS, &space);
        std::vector<std::pair<std::vector<uint8_t>, ImageCharge>> kept;
        for (int i = 0; i < 100; ++i) {
            int32_t w = 0, h = 0;
            ImageCharge charge;
            PlacedImage placed;
            uint8_t* p = road == Keep::Held     ? Image_DecodeHeld(file.data(), uint32_t(file.size()), &w, &h, &charge)
                         : road == Keep::Placed ? Image_DecodePlaced(file.data(), uint32_t(file.size()), &placed)
                                                : GIF_DecodeMemory(file.data(), uint32_t(file.size()), &w, &h);
            if (road == Keep::Placed) w = placed.width, h = placed.height;
            if (p == nullptr) continue;
            kept.emplace_back(std::vector<uint8_t>(p, p + size_t(w) * size_t(h) * 4), std::move(charge));
            MemoryManager::Free(p);
        }
        std::printf("| %-23s | %9zu | %3zu of 100 kept         | %10.1f MB |", name, file.size(), kept.size(),
                    double(ImageBudget_Held()) / 1048576.0);
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    rusage use{};
    wait4(child, &status, 0, &use);
    std::printf(" %8.1f MB |\n", double(use.ru_maxrss) / 1024.0);
    std::fflush(stdout);
}

// What the budget's check costs a picture that takes nothing of it: the decode alone and with the check,
// alternated, the best of five rounds of `rounds` each; microseconds a decode.
void RunCheckCost(const char* name, const std::vector<uint8_t>& file, int rounds) {
    double best[2] = {1e30, 1e30};
    for (int round = 0; round < 5; ++round)
        for (int held = 0; held < 2; ++held) {
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < rounds; ++i) {
                int32_t w = 0, h = 0;
                ImageCharge charge;
                uint8_t* p = held != 0 ? Image_DecodeHeld(file.data(), uint32_t(file.size()), &w, &h, &charge)
                                       : Image_DecodeAny(file.data(), uint32_t(file.size()), &w, &h);
                if (p != nullptr) MemoryManager::Free(p);
            }
            const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
            best[held] = std::min(best[held], us / rounds);
        }
    const auto start = std::chrono::steady_clock::now();
    uint64_t unpaid = 0;
    for (int i = 0; i < 10000; ++i) {
        ImageCharge charge;
        unpaid += Image_ChargeUnpaid(file.data(), uint32_t(file.size()), &charge) ? charge.Bytes() : 1;
    }
    const double checkNs = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / 1e4;
    std::printf("| %-23s | %9zu | %9.1f us | %9.1f us | %8.0f ns |%s\n", name, file.size(), best[0], best[1], checkNs,
                unpaid != 0 ? " (charged)" : "");
}

}  // namespace

int main(int argc, char** argv) {
    static Quiet quiet;
    dbg_csol = &quiet;
    std::vector<size_t> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(size_t(std::strtoul(argv[i], nullptr, 10)) * 1024);
    if (sizes.empty()) sizes = {64 * 1024, 256 * 1024, 1024 * 1024};
    std::printf("| input                   |     bytes | answer                 | runner held   | peak resident | processor |\n");
    std::printf("|---|---:|---|---:|---:|---:|\n");
    Run("empty", {}, true);
    for (size_t total : sizes) {
        Run("gif-screen", GifScreen(total), true);
        Run("jpeg-comments", JpegComments(total), false);
        Run("jpeg-scans", JpegScans(total, false), false);
        Run("jpeg-arith-scans", JpegScans(total, true), false);
    }
    using image_files::MakeJPEG;
    using image_files::OneCoefficientScript;
    Run("jpeg-arith-sky 4096", MakeJPEG(4096, 4096, 3, {.arithmetic = true}, image_files::SkySamples(4096, 4096, 3)),
        false);
    Run("jpeg-arith-flat 8192", MakeJPEG(8192, 8192, 3, {.arithmetic = true}), false);
    Run("jpeg-arith-flat 16384", MakeJPEG(16384, 16384, 1, {.arithmetic = true}), false);
    Run("jpeg-64-scans-sky 1024",
        MakeJPEG(1024, 1024, 1, {.script = OneCoefficientScript(1)}, image_files::SkySamples(1024, 1024, 1)), false);
    Run("jpeg-97-scans-flat 8192", MakeJPEG(8192, 8192, 3, {.script = OneCoefficientScript(3)}), false);
    Run("jpeg-64-scans-flat 8192", MakeJPEG(8192, 8192, 1, {.script = OneCoefficientScript(1)}), false);
    Run("gif-32-on-512", GifFramesOnScreen(512, 512, 32, 32, 1, 1), true);
    Run("gif-3-on-768", GifFramesOnScreen(768, 768, 24, 24, 3, 4), true);
    Run("gif-3-on-1024x768", GifFramesOnScreen(1024, 768, 16, 16, 3, 2), true);
    Run("gif-8-on-2560x1440", GifFramesOnScreen(2560, 1440, 25, 25, 8, 2), true);
    Run("gif-5-on-1920x1080", GifFramesOnScreen(1920, 1080, 16, 16, 5, 4), true);
    Run("gif-5-on-2048x2048", GifFramesOnScreen(2048, 2048, 16, 16, 5, 4), true);
    Run("gif-5-on-4096x2160", GifFramesOnScreen(4096, 2160, 16, 16, 5, 4), true);
    // The most a file of a few dozen bytes may now claim: one pixel on a 4K screen.
    Run("gif-1-on-4096x2160", image_files::OnePixelGIF(4096, 2160, 1), true);
    Run("gif-1-on-4096x2176", image_files::OnePixelGIF(4096, 2176, 1), true);

    // Kept pictures against the budget for what no data paid for (256 MiB, each counted twice: its pixels
    // and their texture): the decoder alone keeps every one.
    std::printf("\n| kept 100 times          |     bytes | answer                 | budget held   | peak resident |\n");
    std::printf("|---|---:|---|---:|---:|\n");
    const std::vector<uint8_t> tiny = image_files::OnePixelGIF(4096, 2160, 1);
    RunHeld("gif-1-on-4096x2160", tiny, Keep::Alone);
    RunHeld("gif-1-on-4096x2160 held", tiny, Keep::Held);
    RunHeld("gif-1-on-4096x2160 frame", tiny, Keep::Placed);
    RunHeld("gif-8-on-2560x1440 held", GifFramesOnScreen(2560, 1440, 25, 25, 8, 2), Keep::Held);
    RunHeld("gif-8-on-2560x1440 frame", GifFramesOnScreen(2560, 1440, 25, 25, 8, 2), Keep::Placed);

    // What the check costs the decode of ordinary files a game adds as sprites.
    std::printf("\n| ordinary file           |     bytes | decode       | with check   | check alone |\n");
    std::printf("|---|---:|---:|---:|---:|\n");
    std::vector<uint8_t> rgba(size_t(256) * 256 * 4);
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = uint8_t(i * 7 / 5);
    std::vector<uint8_t> png;
    PNG_EncodeMemory(rgba.data(), 256, 256, png);
    RunCheckCost("png 256 x 256", png, 200);
    RunCheckCost("gif 256 x 256", GifFramesOnScreen(256, 256, 256, 256, 1, 4), 200);
    RunCheckCost("gif-8-on-2560x1440", GifFramesOnScreen(2560, 1440, 25, 25, 8, 2), 20);
    return 0;
}
