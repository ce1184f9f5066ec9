// The page finder over files full of capture patterns, against a valid file of the same size, on
// each road the checksum may take (the table, 128-bit folds, the widest the processor has): every
// page found, each file read from the page cache through its handle in the finder's blocks.
//
//   - a valid file: a stream's pages, chained to the size;
//   - "OggS" between the pages: after every page of the same stream, bytes of "OggS" over and over
//     (each false capture pattern claiming a page of some 9.6 KB), as long as a page claims or 48 KiB;
//   - pages of "OggS": a stream's three header pages, then valid pages of 65 KB whose bodies are
//     "OggS" over and over;
//   - a chain of "OggS\0\0": the same pages, their bodies "OggS\0\0" over and over (capture patterns
//     that begin no stream), in links of their own serials.
//
// Goal: each within twice the valid file on the same road. The bench fails past it.
//
//   bench_audio_ogg_pages [ROUNDS] [MIB] [ONLY-FILE-NUMBER] [ONLY-ROAD-NUMBER]   (numbers from 0, -1 all)
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchTiming.h"
#include "audio/OggFixture.h"
#include "platform/audio/Platform_Ogg.h"
#include "platform/audio/Platform_OggPages.h"

namespace {

using namespace audiotest;

void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                std::streamsize(bytes.size()));
}

// `pattern` over and over, `n` bytes of it.
std::vector<uint8_t> Over(const char* pattern, size_t patternLength, size_t n) {
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = uint8_t(pattern[i % patternLength]);
    return out;
}

// Copies of `link` (each of its own serial) to `size` bytes or more, then cut to `size`.
std::vector<uint8_t> Chained(const std::vector<uint8_t>& link, size_t size) {
    std::vector<uint8_t> out = ChainOfCopies(link, int(size / link.size() + 1));
    out.resize(size);
    return out;
}

// The pages of `stream` with `junk(page)` bytes of "OggS" after each, to `size` bytes.
std::vector<uint8_t> CapturesBetween(const std::vector<uint8_t>& stream, size_t size, size_t junk) {
    const std::vector<size_t> starts = OggPageStarts(stream);
    std::vector<uint8_t> out;
    out.reserve(size + 70000);
    const std::vector<uint8_t> run = Over("OggS", 4, junk);
    for (size_t p = 0; out.size() < size; p = (p + 1) % starts.size()) {
        const size_t end = p + 1 < starts.size() ? starts[p + 1] : stream.size();
        out.insert(out.end(), stream.begin() + std::ptrdiff_t(starts[p]), stream.begin() + std::ptrdiff_t(end));
        out.insert(out.end(), run.begin(), run.end());
    }
    out.resize(size);
    return out;
}

// A link: the three header pages of `stream`, then `pages` valid pages of 255 segments of 255 bytes
// whose bodies are `pattern` over and over.
std::vector<uint8_t> PatternLink(const std::vector<uint8_t>& stream, const char* pattern, size_t patternLength,
                                 int pages) {
    const std::vector<size_t> starts = OggPageStarts(stream);
    // The headers end at the first page whose granule position is set.
    size_t first = 0;
    while (first < starts.size() && std::memcmp(stream.data() + starts[first] + 6, "\0\0\0\0\0\0\0\0", 8) == 0)
        ++first;
    std::vector<uint8_t> out(stream.begin(), stream.begin() + std::ptrdiff_t(starts[first]));
    const std::vector<uint8_t> lacing(255, 255), body = Over(pattern, patternLength, 255 * 255);
    uint32_t serial = 0;
    for (int i = 0; i < 4; ++i) serial |= uint32_t(stream[14 + size_t(i)]) << (8 * i);
    for (int p = 0; p < pages; ++p)
        AppendPage(out, serial, uint32_t(first) + uint32_t(p), -1, p + 1 == pages, lacing, body);
    return out;
}

// The pages the finder hands over reading the file through its handle, and their bytes.
struct Found {
    size_t pages = 0;
    uint64_t bytes = 0;
};
Found FindPages(const std::string& path) {
    OggFile file(path.c_str());
    Found found;
    if (!file.IsOpen()) return found;
    const OggByteReader read = [&](uint64_t offset, uint8_t* out, size_t count) {
        return file.ReadAt(offset, out, count);
    };
    OggPages_InOrder(uint64_t(file.Info().size), read, [&](const uint8_t*, size_t length, uint64_t, bool) {
        ++found.pages, found.bytes += length;
        return true;
    });
    return found;
}

const char* RoadName(OggPagesRoads road) {
    return road == OggPagesRoads::Table ? "table" : road == OggPagesRoads::Folded128 ? "128-bit folds" : "widest";
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const size_t size = (argc > 2 ? size_t(std::max(1, std::atoi(argv[2]))) : size_t(12)) << 20;
    const int only = argc > 3 ? std::atoi(argv[3]) : -1;
    const int onlyRoad = argc > 4 ? std::atoi(argv[4]) : -1;
    const std::string folder = "/tmp/bench_audio_ogg_pages_" + std::to_string(getpid()) + "/";
    std::filesystem::create_directories(folder);

    const std::vector<uint8_t> stream = EncodeOggMode(NoisyChord(20.0, 2, 44100, 330.0f), 2, 44100, 0.4f, 9);
    const std::vector<uint8_t> valid = Chained(stream, size);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"\"OggS\" between pages, 9,600 bytes a gap", CapturesBetween(stream, size, 9600)});
    cases.push_back({"\"OggS\" between pages, 48 KiB a gap", CapturesBetween(stream, size, 48 << 10)});
    {
        const std::vector<uint8_t> link = PatternLink(stream, "OggS", 4, 200);
        std::vector<uint8_t> bytes = link;
        while (bytes.size() < size) bytes.insert(bytes.end(), link.begin(), link.end());
        bytes.resize(size);
        cases.push_back({"pages of \"OggS\" (65 KB each)", bytes});
    }
    cases.push_back({"a chain of pages of \"OggS\\0\\0\"",
                     Chained(PatternLink(stream, "OggS\0\0", 6, 1), size)});
    const std::string validPath = folder + "valid.ogg";
    Write(validPath, valid);
    for (size_t c = 0; c < cases.size(); ++c) Write(folder + "case" + std::to_string(c) + ".ogg", cases[c].bytes);

    std::printf("%zu-byte files; the processor's widest road: %s\n", size,
                __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("vpclmulqdq") ? "512-bit folds"
                : __builtin_cpu_supports("pclmul")                                          ? "128-bit folds"
                                                                                            : "the table");
    bool met = true;
    for (OggPagesRoads road : {OggPagesRoads::Table, OggPagesRoads::Folded128, OggPagesRoads::Widest}) {
        if (onlyRoad >= 0 && onlyRoad != int(road)) continue;
        OggPages_AllowRoads(road);
        std::printf("\nthe %s road (reference: the valid file of the same size, the same road)\n", RoadName(road));
        std::printf("%-44s %12s %14s %14s %8s %10s\n", "file", "size", "ours", "valid file", "ratio", "pages");
        for (size_t c = 0; c < cases.size(); ++c) {
            if (only >= 0 && size_t(only) != c) continue;
            const std::string path = folder + "case" + std::to_string(c) + ".ogg";
            Found ours, reference;
            const bench::Pair pair = bench::Compare([&] { ours = FindPages(path); },
                                                    [&] { reference = FindPages(validPath); }, rounds);
            const double ratio = pair.ours / pair.reference;
            std::printf("%-44s %12zu %11.2f ms %11.2f ms %8.2f %10zu\n", cases[c].what, cases[c].bytes.size(),
                        pair.ours * 1e3, pair.reference * 1e3, ratio, ours.pages);
            std::fflush(stdout);
            met = met && ratio <= 2.0 && reference.pages > 0;
        }
    }
    OggPages_AllowRoads(OggPagesRoads::Widest);
    std::printf("\ngoal: each within 2x the valid file on its road; %s\n", met ? "met" : "NOT MET");
    std::filesystem::remove_all(folder);
    return met ? 0 : 1;
}
