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
//
// Each child runs under a 60 s processor limit and an 8 GB address limit, so a
// decode that wants more ends only the child (reported as such). Built against
// the old decoders and the new in turn, the same program gives both columns.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "core/Memory_Peak.h"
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

std::vector<uint8_t> JpegScans(size_t total) {
    const int side = std::min(16384, LargestSide(uint64_t(total) / 2 * 8 * 64));
    const std::vector<uint8_t> f = image_files::MakeJPEG(side, side, 1, {.script = {{0, 0, 0}, {0, 1, 63}}});
    const std::vector<image_files::JpegScanPlace> scans = image_files::JpegScanPlaces(f);
    std::vector<uint8_t> g(f.begin(), f.begin() + long(scans[0].end));
    const std::vector<uint8_t> chunk(f.begin() + long(scans[0].end), f.begin() + long(scans[1].end));
    while (g.size() + chunk.size() + 2 <= total) g.insert(g.end(), chunk.begin(), chunk.end());
    g.insert(g.end(), {0xFF, 0xD9});
    return g;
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
    std::printf("| %-13s | %9zu | %-22s | %10.1f MB | %8.1f MB | %7.2f s |\n", name, file.size(), answer,
                double(a.held) / 1048576.0, double(use.ru_maxrss) / 1024.0, cpu);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    static Quiet quiet;
    dbg_csol = &quiet;
    std::vector<size_t> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(size_t(std::strtoul(argv[i], nullptr, 10)) * 1024);
    if (sizes.empty()) sizes = {64 * 1024, 256 * 1024, 1024 * 1024};
    std::printf("| input         |     bytes | answer                 | runner held   | peak resident | processor |\n");
    std::printf("|---|---:|---|---:|---:|---:|\n");
    Run("empty", {}, true);
    for (size_t total : sizes) {
        Run("gif-screen", GifScreen(total), true);
        Run("jpeg-comments", JpegComments(total), false);
        Run("jpeg-scans", JpegScans(total), false);
    }
    return 0;
}
