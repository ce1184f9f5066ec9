// Opening, decoding and seeking Ogg Vorbis stream files as the runner does (its own index of the
// pages, found in the weighing's one reading of the file, drives the decoding: libogg's stream layer
// and libvorbis are handed packets), against the Vorbis file library doing the same work.
//
// First table: a valid stream of 121 MiB (10 s of q10 stereo, its audio pages repeated with their
// sequence numbers and granule positions carried on, as one link of some hours), weighed: every
// page found and indexed, each byte read once, against reading the same bytes from the page cache
// through the file's handle in the same blocks (goal: within 2x); the game's step that makes the
// stream and asks its length at once (`audio_create_stream`, then `audio_sound_length`), paced at 60
// steps a second as the game's are, against a step that asks nothing (goal: within twice it plus
// 50 ms); and a game making a new stream of a 1,500-link chain each step and asking its length
// (goal: within twice a step asking nothing plus 5 ms: the file weighed once, its index kept by the
// file's identity, no decoder opened for a length).
//
// Second table: the same stream opened as a play opens it, against the library's opening.
//
// Third and fourth tables: a short honest stream followed by 64 MiB of zeros (the bench fails past a
// second), and 32 MiB of zeros among a stream's pages, opened and sought ten times: the decoder reads
// the indexed pages only; the library searches backwards through the zeros.
//
// Fifth table: a short stream's length asked on the game's thread 5 ms after a weighing made ahead of
// another file began, against its length asked with nothing else under way, and a step of a game
// that makes a stream of a 4,096-link chain each step and asks its length.
//
// Then: a 30 s stereo stream decoded whole from its file in the stream threads' pieces against the
// library's ov_read of the same file (goal: within 1.1x, the same samples), and an open and 100 seeks
// to shuffled places, a piece read after each, against ov_pcm_seek (the same positions and pieces);
// pages whose bodies are capture patterns ("OggS" over and over in one link, 73 KB and 13 MB; "OggS\0\0"
// in a chain of 64 links, against the same chain of plain pages), weighed and opened on the widest
// road and on the table road (goal: within 2x and 2 ms of the valid file); 11.8 MB of empty pages,
// a byte that is no page after each, weighed and opened against a page-cache read, and indexed and
// decoded against the library; a 4,096-link chain's first opening (goal: within 50 ms).
//
// Last: streams of 40 MB whose stream, after its header pages, has pages of 255 small packets and no
// granule position (empty packets; 254 empty ones and a one-byte audio packet; one-byte audio packets,
// one-byte packets that are not audio, two-byte and five-byte audio packets, packets of 0-3 bytes of
// any first byte), then its audio pages, weighed against the weighing of a valid file of the same
// size (goal: within 2x): until a link's first granule position every packet's block is counted.
//
//   bench_audio_ogg_open [ROUNDS] [skip-library-zeros] [weighing-only] [packet-pages-only]
//
// `weighing-only` runs the first line alone (the weighing against the page-cache read) and exits by
// its goal; `packet-pages-only` runs the last table alone.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "BenchTiming.h"
#include "audio/Audio_Engine.h"
#include "audio/Audio_Buffers.h"
#include "audio/Audio_Ogg.h"
#include "audio/Audio_OggBounds.h"
#include "audio/OggFixture.h"
#include "audio/Sound_Main.h"
#include "core/Core_Seams.h"
#include "core/RunSettings.h"
#include "data/File_Area.h"
#include "platform/audio/Platform_Audio.h"
#include "platform/audio/Platform_Ogg.h"
#include "platform/audio/Platform_OggPages.h"

namespace {

using namespace audiotest;

void SetLe(uint8_t* at, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = uint8_t(value >> (8 * i));
}

// One link of `bytes` or more: the header pages of `ogg`, then its audio pages again and again.
std::vector<uint8_t> Repeated(const std::vector<uint8_t>& ogg, size_t bytes) {
    const std::vector<size_t> starts = OggPageStarts(ogg);
    // The audio starts at the first page whose granule position is set (the headers' pages carry 0).
    size_t first = 0;
    while (first < starts.size() && std::memcmp(ogg.data() + starts[first] + 6, "\0\0\0\0\0\0\0\0", 8) == 0) ++first;
    std::vector<uint8_t> out(ogg.begin(), ogg.begin() + std::ptrdiff_t(starts[first]));
    const size_t lastStart = starts.back();
    uint64_t span = 0;
    for (int i = 7; i >= 0; --i) span = span << 8 | ogg[lastStart + 6 + size_t(i)];
    uint32_t sequence = uint32_t(first);
    for (uint64_t round = 0; out.size() < bytes; ++round) {
        const bool lastRound = out.size() + (ogg.size() - starts[first]) >= bytes;
        for (size_t p = first; p < starts.size(); ++p) {
            const size_t at = starts[p], end = p + 1 < starts.size() ? starts[p + 1] : ogg.size();
            std::vector<uint8_t> page(ogg.begin() + std::ptrdiff_t(at), ogg.begin() + std::ptrdiff_t(end));
            uint64_t granule = 0;
            for (int i = 7; i >= 0; --i) granule = granule << 8 | page[6 + size_t(i)];
            SetLe(&page[6], granule + round * span, 8);
            SetLe(&page[18], sequence++, 4);
            if (!(lastRound && p + 1 == starts.size())) page[5] &= uint8_t(~4);  // the end of stream once
            SetLe(&page[22], 0, 4);
            SetLe(&page[22], OggCrc(page.data(), page.size()), 4);
            out.insert(out.end(), page.begin(), page.end());
        }
    }
    return out;
}

void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                std::streamsize(bytes.size()));
}

// The Vorbis file library's opening of the whole file (what the runner opened before it read the
// pages itself): its samples, or -1 when it refuses the file.
int64_t LibraryOpen(const std::string& path) {
    OggVorbis_File vf;
    if (ov_fopen(path.c_str(), &vf) != 0) return -1;
    const int64_t samples = ov_pcm_total(&vf, -1);
    ov_clear(&vf);
    return samples;
}

// Every sample of the file through the runner's decoder (opened on the file's own index), in the
// stream threads' pieces: the bytes decoded.
size_t OursDecode(const std::string& path, std::vector<char>* keep = nullptr) {
    OggFile file(path.c_str());
    OggDecoder decoder;
    if (!file.IsOpen() || decoder.OpenFile(file, uint64_t(file.Info().size)) != 0) return 0;
    std::vector<char> piece(OGG_HALF_BYTES);
    size_t total = 0;
    for (long n; (n = decoder.Read(piece.data(), int(piece.size()))) > 0;) {
        if (keep != nullptr) keep->insert(keep->end(), piece.begin(), piece.begin() + n);
        total += size_t(n);
    }
    return total;
}

// The same through the library's ov_read.
size_t LibraryDecodeFile(const std::string& path, std::vector<char>* keep = nullptr) {
    OggVorbis_File vf;
    if (ov_fopen(path.c_str(), &vf) != 0) return 0;
    std::vector<char> piece(OGG_HALF_BYTES);
    size_t total = 0;
    int section = 0;
    for (long n; (n = ov_read(&vf, piece.data(), int(piece.size()), 0, 2, 1, &section)) != 0;) {
        if (n == OV_HOLE) continue;
        if (n < 0) break;
        if (keep != nullptr) keep->insert(keep->end(), piece.begin(), piece.begin() + n);
        total += size_t(n);
    }
    ov_clear(&vf);
    return total;
}

// The whole stream of `ogg` with `empties` pages of no segments after each of its audio pages, and
// one byte that is no page after every page: a stream of many small pages, its sequence numbers
// carried on.
std::vector<uint8_t> WithEmptyPages(const std::vector<uint8_t>& ogg, int empties) {
    const std::vector<size_t> starts = OggPageStarts(ogg);
    std::vector<uint8_t> out;
    uint32_t sequence = 0;
    auto add = [&](std::vector<uint8_t> page) {
        SetLe(&page[18], sequence++, 4);
        SetLe(&page[22], 0, 4);
        SetLe(&page[22], OggCrc(page.data(), page.size()), 4);
        out.insert(out.end(), page.begin(), page.end());
        out.push_back(0x5A);
    };
    for (size_t p = 0; p < starts.size(); ++p) {
        const size_t end = p + 1 < starts.size() ? starts[p + 1] : ogg.size();
        std::vector<uint8_t> page(ogg.begin() + std::ptrdiff_t(starts[p]), ogg.begin() + std::ptrdiff_t(end));
        const bool audio = std::memcmp(&page[6], "\0\0\0\0\0\0\0\0", 8) != 0;
        const bool last = (page[5] & 4) != 0;
        std::vector<uint8_t> empty(page.begin(), page.begin() + 27);
        empty[5] = 0;
        SetLe(&empty[6], ~uint64_t(0), 8);
        empty[26] = 0;
        add(page);
        for (int e = 0; audio && !last && e < empties; ++e) add(empty);
    }
    return out;
}

// The header pages of `ogg` (those whose granule position is 0), then pages of `count` each of
// 65,025 bytes of `pattern` over and over, their sequence numbers carried on: a valid link whose
// bodies are capture patterns (with `pattern` zeros: plain page bytes).
std::vector<uint8_t> PatternPages(const std::vector<uint8_t>& ogg, const std::string& pattern, int count,
                                  uint32_t serial) {
    const std::vector<size_t> starts = OggPageStarts(WithSerial(ogg, serial));
    const std::vector<uint8_t> link = WithSerial(ogg, serial);
    size_t first = 0;
    while (first < starts.size() && std::memcmp(link.data() + starts[first] + 6, "\0\0\0\0\0\0\0\0", 8) == 0)
        ++first;
    std::vector<uint8_t> out(link.begin(), link.begin() + std::ptrdiff_t(starts[first]));
    std::vector<uint8_t> body(255 * 255);
    for (size_t i = 0; i < body.size(); ++i) body[i] = uint8_t(pattern[i % pattern.size()]);
    std::vector<uint8_t> lacing(254, 255);
    lacing.push_back(254);
    body.resize(254 * 255 + 254);
    for (int c = 0; c < count; ++c)
        AppendPage(out, serial, uint32_t(first) + uint32_t(c), 1024 * (c + 1), c + 1 == count, lacing, body);
    return out;
}

// A page's lacing values and body.
struct PageBody {
    std::vector<uint8_t> lacing, body;
};

// The header pages of `ogg` (those whose granule position is 0), then pages of `bytes` bytes or more,
// the lacing values and body of each from `made` and no granule position (-1), then its audio pages:
// a valid link whose packets before its first granule position are many and small, its sequence
// numbers carried on.
std::vector<uint8_t> PacketPages(const std::vector<uint8_t>& ogg, size_t bytes,
                                 const std::function<PageBody(int)>& made) {
    const std::vector<size_t> starts = OggPageStarts(ogg);
    size_t audio = 0;
    while (audio < starts.size() && std::memcmp(ogg.data() + starts[audio] + 6, "\0\0\0\0\0\0\0\0", 8) == 0) ++audio;
    std::vector<uint8_t> out(ogg.begin(), ogg.begin() + std::ptrdiff_t(starts[audio]));
    uint32_t serial = 0;
    std::memcpy(&serial, ogg.data() + 14, 4);
    uint32_t sequence = uint32_t(audio);
    for (int c = 0; out.size() < bytes; ++c) {
        const PageBody page = made(c);
        AppendPage(out, serial, sequence++, -1, false, page.lacing, page.body);
    }
    for (size_t p = audio; p < starts.size(); ++p) {
        const size_t end = p + 1 < starts.size() ? starts[p + 1] : ogg.size();
        std::vector<uint8_t> page(ogg.begin() + std::ptrdiff_t(starts[p]), ogg.begin() + std::ptrdiff_t(end));
        SetLe(&page[18], sequence++, 4);
        SetLe(&page[22], 0, 4);
        SetLe(&page[22], OggCrc(page.data(), page.size()), 4);
        out.insert(out.end(), page.begin(), page.end());
    }
    return out;
}

std::unique_ptr<CSoundAsset> StreamOf(const std::string& path) {
    auto sound = std::make_unique<CSoundAsset>();
    sound->streamed = true;
    sound->fileName = path;
    sound->path = path;
    return sound;
}

// A play's open of the sound's stream (on the stream thread, which weighs a sound not weighed yet):
// the samples, or -1 with the reason printed.
int64_t PlayOpen(const CSoundAsset* sound) {
    SOggChannel channel;
    channel.sound = sound;
    std::string error;
    if (channel.Open(error) != 0) {
        std::printf("  refused: %s", error.c_str());
        return -1;
    }
    return channel.decoder.TotalSamples();
}

// The blocks the weighing reads at a time, and those of the page cache's reading beside it.
constexpr size_t kReadBlock = size_t(1) << 18;

// The weighing of an open file, as the weigher makes it: whether the stream fits.
bool Weigh(const std::string& path) {
    OggFile file(path.c_str());
    if (!file.IsOpen()) return false;
    const OggByteReader read = [&](uint64_t offset, uint8_t* out, size_t count) {
        return file.ReadAt(offset, out, count);
    };
    const OggSetupWeight weight = OggBounds_WeighReadSetups(uint64_t(file.Info().size), read);
    return weight.links == 1 && OggBounds_SetupFits(weight.tableBytes, int64_t(weight.index->pageBytes));
}

// The same bytes read from the page cache through the file's handle, block by block.
uint64_t ReadWhole(const std::string& path) {
    OggFile file(path.c_str());
    static std::vector<uint8_t> block(kReadBlock);
    uint64_t sum = 0, at = 0;
    for (size_t got; (got = file.ReadAt(at, block.data(), block.size())) > 0; at += got) sum += block[got / 2];
    return sum + at;
}

// One step of the game's loop on its thread: `work`, then the wait until 1/60 s from its start.
double PacedStep(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    std::this_thread::sleep_until(start + std::chrono::microseconds(16667));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int32_t Speed60() { return 60; }

// The audio engine over a loopback device, its sounds none, files found in `folder`.
bool StartEngine(const std::string& folder) {
    FileArea_SetProgramFolder(folder.c_str());
    FileArea_SetSaveFolder((folder + "save/").c_str());
    g_NoAudio = false;
    g_AudioEngineFlag = true;
    g_CoreSeam.frameRate.Set(Speed60);
    if (!PlatformAudio_OpenLoopback(44100)) return false;
    Sound_Clear();
    if (!Sound_SystemInit()) return false;
    Sound_Prepare();
    Audio_PrepareSounds();
    return true;
}

// One line: both times in milliseconds, and ours over the reference.
void Line(const char* work, size_t size, double ours, double reference) {
    std::printf("%-44s %12zu %11.1f ms %11.1f ms %8.2f\n", work, size, ours * 1e3, reference * 1e3,
                reference > 0 ? ours / reference : 0.0);
    std::fflush(stdout);
}

// Streams of 40 MB whose packets before the first granule position are many and small, weighed,
// against the weighing of a valid file of the same size: whether each is within 2x of it.
bool PacketPagesTable(const std::string& folder, const std::vector<uint8_t>& valid, int rounds) {
    bench::Header("Pages of small packets before the first granule position, weighed (reference: a valid file)");
    const std::vector<uint8_t> source = EncodeOggMode(Chord(1.0, 2, 44100, 330.0f), 2, 44100, 0.4f, 8);
    // 255 packets of `size` bytes of `first` each (0: audio packets of mode 0; 1: no audio packets).
    auto uniform = [](int size, uint8_t first) {
        return [=](int) {
            return PageBody{std::vector<uint8_t>(255, uint8_t(size)), std::vector<uint8_t>(255 * size_t(size), first)};
        };
    };
    // 255 packets of 0 to 3 bytes, their first bytes any, from a fixed sequence (64 pages in turn).
    const auto mixed = [](int c) {
        uint32_t state = 2654435761u * uint32_t(c % 64 + 1);
        PageBody page;
        for (int i = 0; i < 255; ++i) {
            state = state * 1664525u + 1013904223u;
            page.lacing.push_back(uint8_t(state >> 30));
            for (int b = 0; b < page.lacing.back(); ++b) page.body.push_back(uint8_t(state >> (8 * b + 4)));
        }
        return page;
    };
    struct Case {
        const char* what;
        std::function<PageBody(int)> made;
    };
    bool met = true;
    // 254 empty packets, then a one-byte audio packet.
    const auto emptyThenOne = [](int) {
        PageBody page{std::vector<uint8_t>(255, 0), {0}};
        page.lacing.back() = 1;
        return page;
    };
    for (const Case& c : {Case{"255 empty packets a page", uniform(0, 0)},
                          Case{"254 empty packets and a one-byte one a page", emptyThenOne},
                          Case{"255 one-byte audio packets a page", uniform(1, 0)},
                          Case{"255 one-byte packets that are not audio", uniform(1, 1)},
                          Case{"255 two-byte audio packets a page", uniform(2, 0)},
                          Case{"255 five-byte audio packets a page", uniform(5, 0)},
                          Case{"255 packets of 0-3 bytes, any first bytes", mixed}}) {
        const std::vector<uint8_t> bytes = PacketPages(source, size_t(40) << 20, c.made);
        const std::string path = folder + "packets.ogg", validPath = folder + "packets-valid.ogg";
        Write(path, bytes);
        Write(validPath, Repeated(valid, bytes.size()));
        bool fits = false, validFits = false;
        const bench::Pair t =
            bench::Compare([&] { fits = Weigh(path); }, [&] { validFits = Weigh(validPath); }, rounds);
        Line(c.what, bytes.size(), t.ours, t.reference);
        std::printf("  %.0f MB/s against %.0f MB/s%s\n", double(bytes.size()) / t.ours / 1e6,
                    double(bytes.size()) / t.reference / 1e6, fits && validFits ? "" : "; NOT WEIGHED AS ONE LINK");
        met = met && fits && validFits && t.ours <= 2 * t.reference;
    }
    std::printf("  goal: within 2x of the valid file; %s\n", met ? "met" : "NOT MET");
    return met;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    bool skipLibraryZeros = false, weighingOnly = false, packetPagesOnly = false;
    for (int a = 2; a < argc; ++a) {
        skipLibraryZeros = skipLibraryZeros || std::strcmp(argv[a], "skip-library-zeros") == 0;
        weighingOnly = weighingOnly || std::strcmp(argv[a], "weighing-only") == 0;
        packetPagesOnly = packetPagesOnly || std::strcmp(argv[a], "packet-pages-only") == 0;
    }
    const std::string folder = "/tmp/bench_audio_ogg_open_" + std::to_string(getpid()) + "/";
    std::filesystem::create_directories(folder);

    const std::vector<uint8_t> ten = EncodeOggMode(Chord(10.0, 2, 44100, 330.0f), 2, 44100, 1.0f, 77);
    if (packetPagesOnly) {
        const bool met = PacketPagesTable(folder, ten, rounds);
        std::filesystem::remove_all(folder);
        return met ? 0 : 1;
    }
    const std::vector<uint8_t> big = Repeated(ten, size_t(121) << 20);
    const std::string bigPath = folder + "long.ogg";
    Write(bigPath, big);
    std::printf("a stream of %.1f MB, %zu pages\n", double(big.size()) / 1e6, OggPageStarts(big).size());

    bench::Header("Weighing a 121 MiB stream (reference: reading the same bytes from the page cache)");
    bool fits = false;
    uint64_t read = 0;
    const bench::Pair weighing = bench::Compare([&] { fits = Weigh(bigPath); }, [&] { read = ReadWhole(bigPath); },
                                                rounds);
    bench::Keep(read);
    Line("the weighing (every page and pattern, read once)", big.size(), weighing.ours, weighing.reference);
    const bool weighingMet = fits && weighing.ours <= 2 * weighing.reference;
    std::printf("  %.0f MB/s against %.0f MB/s; goal: within 2x; %s\n", double(big.size()) / weighing.ours / 1e6,
                double(big.size()) / weighing.reference / 1e6, weighingMet ? "met" : "NOT MET");
    if (weighingOnly) {
        std::filesystem::remove_all(folder);
        return weighingMet ? 0 : 1;
    }
    bool stepMet = false, chainMet = false;
    if (!StartEngine(folder)) {
        std::printf("  no audio engine: the step not measured\n");
    } else {
        float length = 0;
        double asking = 1e300, nothing = 1e300, askingWork = 1e300;
        for (int r = 0; r < rounds; ++r) {
            nothing = std::min(nothing, PacedStep([] { Audio_Tick(); }));
            double work = 0;
            asking = std::min(asking, PacedStep([&] {
                const auto start = std::chrono::steady_clock::now();
                const int32_t stream = Audio_CreateStream("long.ogg");
                length = Audio_GetSoundLength(stream);
                Audio_Tick();
                work = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                Audio_DestroyStream(stream);
            }));
            askingWork = std::min(askingWork, work);
        }
        Line("a step making it and asking its length", big.size(), asking, nothing);
        stepMet = length > 1000.0f && asking <= 2 * nothing + 0.050;
        std::printf("  (the step's own work %.1f ms; %.0f s of sound) goal: within 2 x %.1f ms + 50 ms; %s\n",
                    askingWork * 1e3, double(length), nothing * 1e3, stepMet ? "met" : "NOT MET");
        // A game making a new stream of a 1,500-link chain each step and asking its length: the file
        // weighed once, each later step's answer from the kept index (no decoder opened for it).
        const std::vector<uint8_t> chain1500 = ChainOfCopies(OneBookLink(1000), 1500);
        Write(folder + "chain1500.ogg", chain1500);
        double chainStep = 0, firstChainStep = 0, chainWork = 1e300;
        constexpr int kChainSteps = 60;
        for (int step = 0; step <= kChainSteps; ++step) {
            double work = 0;
            const double paced = PacedStep([&] {
                const auto start = std::chrono::steady_clock::now();
                const int32_t stream = Audio_CreateStream("chain1500.ogg");
                length = Audio_GetSoundLength(stream);
                Audio_Tick();
                work = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                Audio_DestroyStream(stream);
            });
            if (step == 0) firstChainStep = paced;
            else chainStep = std::max(chainStep, paced), chainWork = std::min(chainWork, work);
        }
        Line("1,500 links: a new stream and its length", chain1500.size(), chainStep, nothing);
        chainMet = length > 1.0f && chainStep <= 2 * nothing + 0.005;
        std::printf("  (the slowest of %d steps; the first, which weighs, %.1f ms; the least work %.2f ms; "
                    "%.1f s of sound) goal: within 2 x %.1f ms + 5 ms; %s\n",
                    kChainSteps, firstChainStep * 1e3, chainWork * 1e3, double(length), nothing * 1e3,
                    chainMet ? "met" : "NOT MET");
        Sound_SystemQuit();
        Sound_Clear();
        PlatformAudio_Close();
        g_AudioEngineFlag = false;
    }

    bench::Header("Opening a 121 MiB stream (reference: the Vorbis file library's opening of the file)");
    int64_t ours = 0, library = 0;
    // Each round a new sound record: its first open weighs.
    std::unique_ptr<CSoundAsset> sound;
    // Each round the kept verdicts forgotten too: the first open reads the file.
    bench::Pair first = bench::Compare([&] { ours = PlayOpen(sound.get()); }, [&] { library = LibraryOpen(bigPath); },
                                       rounds, [&] {
                                           OggWeigher_Quit();
                                           sound = StreamOf(bigPath);
                                       });
    Line("a sound's first open (the file weighed)", big.size(), first.ours, first.reference);
    if (ours != library) std::printf("  samples differ: %lld, the library %lld\n", (long long)ours, (long long)library);
    bench::Pair later = bench::Compare([&] { ours = PlayOpen(sound.get()); }, [&] { library = LibraryOpen(bigPath); },
                                       rounds);
    Line("every later open (the answer kept)", big.size(), later.ours, later.reference);
    bench::Pair probe = bench::Compare(
        [&] {
            sound->length = -1.0f;
            sound->sampleRate = 0;
            Audio_Streamer().GetSoundInfo(sound.get());
        },
        [&] { library = LibraryOpen(bigPath); }, rounds);
    Line("its length asked on the game's thread", big.size(), probe.ours, probe.reference);
    std::printf("  (%.0f s of sound; the reference is the open before streams were weighed)\n",
                double(sound->samples) / 44100.0);

    bench::Header("A short stream and 64 MiB of zeros after it (reference: the library given the whole file)");
    const std::vector<uint8_t> shortStream = EncodeOggMode(Chord(0.05, 1, 44100, 440.0f), 1, 44100, 0.0f, 5);
    std::vector<uint8_t> zeros = shortStream;
    zeros.resize(shortStream.size() + (size_t(64) << 20), 0);
    const std::string zerosPath = folder + "zeros.ogg";
    Write(zerosPath, zeros);
    double worst = 0;
    for (int r = 0; r < rounds; ++r) {
        OggWeigher_Quit();
        std::unique_ptr<CSoundAsset> s = StreamOf(zerosPath);
        worst = std::max(worst, bench::TimeOnce([&] { ours = PlayOpen(s.get()); }, 1));
    }
    const double alone = skipLibraryZeros ? 0.0 : bench::TimeOnce([&] { library = LibraryOpen(zerosPath); }, 1);
    Line("the first open, the slowest of the rounds", zeros.size(), worst, alone);
    std::printf("  %zu-byte stream, %lld samples opened (the library alone: %lld)\n", shortStream.size(),
                (long long)ours, skipLibraryZeros ? -2LL : (long long)library);
    const double bound = 1.0;
    const bool met = worst <= bound && ours > 0;
    std::printf("  bound: %.1f s; %s\n", bound, met ? "met" : "NOT MET");

    bench::Header("32 MiB of zeros among a stream's pages, opened and sought ten times (reference: the library)");
    const std::vector<uint8_t> thirty = EncodeOggMode(Chord(30.0, 1, 44100, 440.0f), 1, 44100, 0.0f, 6);
    const size_t at = OggPageStarts(thirty)[OggPageStarts(thirty).size() - 2];
    std::vector<uint8_t> gap(thirty.begin(), thirty.begin() + std::ptrdiff_t(at));
    gap.resize(at + (size_t(32) << 20), 0);
    gap.insert(gap.end(), thirty.begin() + std::ptrdiff_t(at), thirty.end());
    const std::string gapPath = folder + "gap.ogg";
    Write(gapPath, gap);
    std::unique_ptr<CSoundAsset> gapped = StreamOf(gapPath);
    int64_t landed = 0;
    const double opened = bench::TimeOnce(
        [&] {
            SOggChannel channel;
            channel.sound = gapped.get();
            std::string error;
            if (channel.Open(error) != 0) return;
            ours = channel.decoder.TotalSamples();
            for (int s = 0; s < 10; ++s) landed += channel.decoder.PcmSeek(ours * s / 10) == 0;
        },
        1);
    const double seek = skipLibraryZeros ? 0.0 : bench::TimeOnce(
        [&] {
            OggVorbis_File vf;
            if (ov_fopen(gapPath.c_str(), &vf) != 0) return;
            for (int s = 0; s < 10; ++s) ov_pcm_seek(&vf, ov_pcm_total(&vf, -1) * s / 10);
            ov_clear(&vf);
        },
        1);
    Line("the first open and ten seeks (the index's pages)", gap.size(), opened, seek);
    std::printf("  %lld samples, %lld of ten seeks landed\n", (long long)ours, (long long)landed);

    bench::Header("A short stream's length while another file is weighed ahead (reference: with nothing under way)");
    const std::vector<uint8_t> chain = ChainOfCopies(OneBookLink(1000), 4096);
    const std::string chainPath = folder + "chain.ogg";
    Write(chainPath, chain);
    const std::vector<uint8_t> shortTune = EncodeOggMode(Chord(1.0, 2, 44100, 330.0f), 2, 44100, 0.5f, 9);
    const std::string shortPath = folder + "short.ogg";
    Write(shortPath, shortTune);
    auto lengthOf = [&](const std::string& path) {
        std::unique_ptr<CSoundAsset> b = StreamOf(path);
        return bench::TimeOnce([&] { Audio_Streamer().GetSoundInfo(b.get()); }, 1);
    };
    for (const auto& [what, path, size] : {std::tuple{"behind the 121 MiB stream's weighing", bigPath, big.size()},
                                          std::tuple{"behind a 4,096-link chain's weighing", chainPath, chain.size()}}) {
        double worstBehind = 0, worstAlone = 0;
        for (int r = 0; r < rounds; ++r) {
            worstAlone = std::max(worstAlone, lengthOf(shortPath));
            std::unique_ptr<CSoundAsset> a = StreamOf(path);
            Audio_WeighStreamAhead(a.get(), path);
            usleep(5000);
            worstBehind = std::max(worstBehind, lengthOf(shortPath));
            OggWeigher_Quit();  // A's weighing given up; the weigher starts again at the next
        }
        Line(what, size, worstBehind, worstAlone);
    }
    // A game making a stream of the chain every step and asking its length, then destroying it: each
    // step waits for its own stream's weighing and opening, never for those made ahead of gone ones.
    constexpr int kSteps = 30;
    const double steps = bench::TimeOnce(
        [&] {
            for (int step = 0; step < kSteps; ++step) {
                std::unique_ptr<CSoundAsset> made = StreamOf(chainPath);
                Audio_WeighStreamAhead(made.get(), chainPath);
                Audio_Streamer().GetSoundInfo(made.get());
            }
        },
        1);
    const double chainOpened = bench::TimeOnce([&] { library = LibraryOpen(chainPath); }, 1);
    Line("a step: the chain's stream made, its length", chain.size(), steps / kSteps, chainOpened);
    OggWeigher_Quit();

    bench::Header("Decoding a 30 s stereo stream from its file (reference: the library's ov_read of the same file)");
    const std::vector<uint8_t> music = EncodeOggMode(NoisyChord(30.0, 2, 44100, 330.0f), 2, 44100, 0.4f, 12);
    const std::string musicPath = folder + "music.ogg";
    Write(musicPath, music);
    std::vector<char> oursPcm, theirsPcm;
    OursDecode(musicPath, &oursPcm);
    LibraryDecodeFile(musicPath, &theirsPcm);
    size_t decodedOurs = 0, decodedTheirs = 0;
    const bench::Pair decode = bench::Compare([&] { decodedOurs = OursDecode(musicPath); },
                                              [&] { decodedTheirs = LibraryDecodeFile(musicPath); }, rounds + 2);
    Line("every sample, in 16 KB pieces", music.size(), decode.ours, decode.reference);
    const bool decodeMet = oursPcm == theirsPcm && !oursPcm.empty() && decode.ours <= 1.1 * decode.reference;
    std::printf("  %s; goal: within 1.1x; %s\n", oursPcm == theirsPcm ? "the same samples" : "SAMPLES DIFFER",
                decodeMet ? "met" : "NOT MET");

    // Seeks to shuffled places, each followed by a piece read, as a game's track position and loops do.
    std::vector<int64_t> places;
    for (int i = 0; i < 100; ++i) places.push_back(int64_t((uint64_t(i) * 2654435761u) % uint64_t(30 * 44100)));
    int64_t seekSum = 0, seekSumTheirs = 0;
    bool seeksAgree = true;
    const bench::Pair seeks = bench::Compare(
        [&] {
            OggFile file(musicPath.c_str());
            OggDecoder decoder;
            if (!file.IsOpen() || decoder.OpenFile(file, uint64_t(file.Info().size)) != 0) return;
            std::vector<char> piece(4096);
            for (int64_t place : places) {
                decoder.PcmSeek(place);
                seekSum += decoder.PcmTell() + decoder.Read(piece.data(), int(piece.size()));
            }
        },
        [&] {
            OggVorbis_File vf;
            if (ov_fopen(musicPath.c_str(), &vf) != 0) return;
            std::vector<char> piece(4096);
            int section = 0;
            for (int64_t place : places) {
                ov_pcm_seek(&vf, place);
                seekSumTheirs += ov_pcm_tell(&vf) + ov_read(&vf, piece.data(), int(piece.size()), 0, 2, 1, &section);
            }
            ov_clear(&vf);
        },
        rounds);
    seeksAgree = seekSum == seekSumTheirs;
    Line("an open and 100 seeks, a piece read after each", music.size(), seeks.ours, seeks.reference);
    std::printf("  positions and pieces %s\n", seeksAgree ? "the library's" : "DIFFER from the library's");

    bench::Header("Pages of capture patterns, weighed and opened (reference: a valid file of the same size)");
    const std::vector<uint8_t> headerSource = EncodeOggMode(Chord(0.5, 2, 44100, 330.0f), 2, 44100, 0.4f, 3);
    struct PatternCase {
        const char* what;
        std::vector<uint8_t> bytes;
        std::vector<uint8_t> reference;  // empty: a valid file of the same size
    };
    std::vector<PatternCase> patternCases;
    patternCases.push_back({"73 KB: one 65 KB page of \"OggS\"", PatternPages(headerSource, "OggS", 1, 3), {}});
    patternCases.push_back({"13 MB: 200 such pages", PatternPages(headerSource, "OggS", 200, 3), {}});
    {
        // Against the same chain with plain page bytes.
        std::vector<uint8_t> chained, plain;
        for (int link = 0; link < 64; ++link) {
            const std::vector<uint8_t> one = PatternPages(headerSource, std::string("OggS\0\0", 6), 1, uint32_t(link + 1));
            chained.insert(chained.end(), one.begin(), one.end());
            const std::vector<uint8_t> zero = PatternPages(headerSource, std::string(1, '\0'), 1, uint32_t(link + 1));
            plain.insert(plain.end(), zero.begin(), zero.end());
        }
        patternCases.push_back({"4.7 MB: 64 links, a page of \"OggS\\0\\0\" each (ref.: plain)", chained, plain});
    }
    bool patternsMet = true;
    for (OggPagesRoads road : {OggPagesRoads::Widest, OggPagesRoads::Table}) {
        OggPages_AllowRoads(road);
        for (const PatternCase& c : patternCases) {
            const std::string patternPath = folder + "pattern.ogg", validPath = folder + "valid.ogg";
            Write(patternPath, c.bytes);
            Write(validPath, c.reference.empty() ? Repeated(ten, c.bytes.size()) : c.reference);
            int64_t patternSamples = 0, validSamples = 0;
            std::unique_ptr<CSoundAsset> a, b;
            const bench::Pair t = bench::Compare([&] { patternSamples = PlayOpen(a.get()); },
                                                 [&] { validSamples = PlayOpen(b.get()); }, rounds,
                                                 [&] {
                                                     OggWeigher_Quit();  // each round weighs both again
                                                     a = StreamOf(patternPath);
                                                     b = StreamOf(validPath);
                                                 });
            char what[96];
            std::snprintf(what, sizeof what, "%s%s", road == OggPagesRoads::Table ? "table road: " : "", c.what);
            Line(what, c.bytes.size(), t.ours, t.reference);
            patternsMet = patternsMet && patternSamples >= 0 && t.ours <= 2 * t.reference + 0.002;
        }
    }
    OggPages_AllowRoads(OggPagesRoads::Widest);
    std::printf("  goal: within 2x (and 2 ms) of the valid file; %s\n", patternsMet ? "met" : "NOT MET");

    bench::Header("11.8 MB of empty pages, a byte that is no page after each (reference: a page-cache read; the library)");
    const std::vector<uint8_t> tinySource = EncodeOggMode(Chord(10.0, 2, 44100, 330.0f), 2, 44100, 0.4f, 4);
    const int audioPages = int(OggPageStarts(tinySource).size()) - 3;
    const std::vector<uint8_t> tiny = WithEmptyPages(tinySource, int(11800000 / 28 / std::max(audioPages, 1)));
    const std::string tinyPath = folder + "tiny.ogg";
    Write(tinyPath, tiny);
    std::unique_ptr<CSoundAsset> tinySound;
    const bench::Pair tinyWeigh = bench::Compare([&] { ours = PlayOpen(tinySound.get()); },
                                                 [&] { read = ReadWhole(tinyPath); }, rounds,
                                                 [&] {
                                                     OggWeigher_Quit();
                                                     tinySound = StreamOf(tinyPath);
                                                 });
    bench::Keep(read);
    Line("weighed and opened, against reading it", tiny.size(), tinyWeigh.ours, tinyWeigh.reference);
    std::vector<char> tinyOurs, tinyTheirs;
    const bench::Pair tinyDecode = bench::Compare([&] { tinyOurs.clear(), OursDecode(tinyPath, &tinyOurs); },
                                                  [&] { tinyTheirs.clear(), LibraryDecodeFile(tinyPath, &tinyTheirs); },
                                                  rounds);
    Line("decoded whole, against the library's ov_read", tiny.size(), tinyDecode.ours, tinyDecode.reference);
    std::printf("  %d empty pages after each of %d audio pages; %s\n", int(11800000 / 28 / std::max(audioPages, 1)),
                audioPages,
                tinyOurs == tinyTheirs && !tinyOurs.empty() ? "the same samples" : "SAMPLES DIFFER");

    bench::Header("A 4,096-link chain's first opening (reference: the library's opening of it)");
    std::unique_ptr<CSoundAsset> chainSound;
    const bench::Pair chainOpen = bench::Compare([&] { ours = PlayOpen(chainSound.get()); },
                                                 [&] { library = LibraryOpen(chainPath); }, rounds,
                                                 [&] {
                                                     OggWeigher_Quit();
                                                     chainSound = StreamOf(chainPath);
                                                 });
    Line("weighed, indexed and opened", chain.size(), chainOpen.ours, chainOpen.reference);
    {
        const OggSetupWeight weight = OggBounds_WeighSetups(chain.data(), chain.size());
        const OggIndex& index = *weight.index;
        const double mb = double(index.pages.capacity() * sizeof(OggIndexPage) +
                                 index.links.capacity() * sizeof(OggIndexLink) +
                                 index.granulePages.capacity() * sizeof(uint32_t)) / 1e6;
        const bool chainMetOpen = ours == library && chainOpen.ours <= 0.050;
        std::printf("  %lld samples (the library %lld); the index %.2f MB; goal: within 50 ms; %s\n",
                    (long long)ours, (long long)library, mb, chainMetOpen ? "met" : "NOT MET");
        chainMet = chainMet && chainMetOpen;
    }
    OggWeigher_Quit();
    const bool packetPagesMet = PacketPagesTable(folder, ten, rounds);
    std::filesystem::remove_all(folder);
    const bool allMet =
        packetPagesMet && met && weighingMet && stepMet && landed == 10 && decodeMet && seeksAgree && patternsMet && chainMet;
    return allMet ? 0 : 1;
}
