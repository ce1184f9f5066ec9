// The decoder over the runner's own index of pages, against the Vorbis file library: seeks (by
// sample and by time, at 0, at link and page boundaries, at the end and past it) land where the
// library's land and give its samples, from memory and from a file; a chain whose links share one
// serial number plays every link on both roads, and its length is what plays; pages whose bodies are
// capture patterns, and a stream of thousands of empty pages each followed by a byte that is no page,
// are read once and decode as the library decodes them.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "AudioFixture.h"
#include "OggFixture.h"
#include "audio/Audio_Engine.h"
#include "audio/Audio_Ogg.h"
#include "audio/Audio_OggBounds.h"
#include "audio/Audio_OggWeigher.h"
#include "platform/audio/Platform_Ogg.h"

namespace audiotest {
namespace {

std::vector<uint8_t> Joined(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const std::vector<uint8_t>& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

std::string TempOgg(const char* name, const std::vector<uint8_t>& bytes) {
    const std::string path = testing::TempDir() + name + std::to_string(getpid()) + ".ogg";
    gamedata::WriteBytesToFile(path, bytes);
    return path;
}

// Up to `bytes` bytes of samples read on from where each stands (a hole passed over).
std::vector<char> OursNext(OggDecoder& decoder, size_t bytes) {
    std::vector<char> out(bytes);
    size_t got = 0;
    for (long n; got < out.size() && (n = decoder.Read(out.data() + got, int(out.size() - got))) != 0;) {
        if (n > 0) got += size_t(n);
        else if (n != OV_HOLE) break;
    }
    out.resize(got);
    return out;
}
std::vector<char> LibraryNext(OggVorbis_File& file, size_t bytes) {
    std::vector<char> out(bytes);
    size_t got = 0;
    int section = 0;
    for (long n; got < out.size() && (n = ov_read(&file, out.data() + got, int(out.size() - got), 0, 2, 1, &section)) != 0;) {
        if (n > 0) got += size_t(n);
        else if (n != OV_HOLE) break;
    }
    out.resize(got);
    return out;
}

// Every sample the decoder gives from where it stands.
std::vector<char> OursAll(OggDecoder& decoder) { return OursNext(decoder, size_t(1) << 28); }

// The file decoded by the runner as a stream thread opens it: weighed, then its decoder on the index.
std::vector<char> StreamRoad(const std::string& path, int64_t* samples = nullptr) {
    CSoundAsset sound;
    sound.streamed = true;
    sound.fileName = "road.ogg";
    sound.path = path;
    OggDecoder decoder;
    std::string error;
    EXPECT_EQ(OggWeigher_OpenStream(decoder, &sound, error, true), 0) << error;
    if (samples != nullptr) *samples = decoder.TotalSamples();
    return OursAll(decoder);
}

// A chain of three links of different rates and layouts, each a few pages long.
const std::vector<uint8_t>& MixedChain() {
    static const std::vector<uint8_t> chain =
        Joined({EncodeOggMode(NoisyChord(2.0, 2, 44100, 330.0f), 2, 44100, 0.4f, 21),
                EncodeOggMode(NoisyChord(1.5, 1, 22050, 440.0f), 1, 22050, 0.2f, 22),
                EncodeOggMode(NoisyChord(2.5, 2, 48000, 550.0f), 2, 48000, 0.6f, 23)});
    return chain;
}

// Granule positions of a few pages of each link: the places a seek's page search turns on.
std::vector<int64_t> PageBoundaries(const std::vector<uint8_t>& bytes, int64_t linkStart, size_t from, size_t count) {
    std::vector<int64_t> out;
    const std::vector<size_t> starts = OggPageStarts(bytes);
    for (size_t p = from; p < starts.size() && out.size() < count; ++p) {
        int64_t granule = 0;
        std::memcpy(&granule, &bytes[starts[p] + 6], 8);
        if (granule > 0) out.push_back(linkStart + granule);
    }
    return out;
}

TEST(OggIndexSeeks, EverySeekLandsWhereTheLibrarysLandsAndGivesItsSamplesOnEveryRoad) {
    const std::vector<uint8_t>& chain = MixedChain();
    const std::string path = TempOgg("ogg_index_seeks_", chain);
    OggVorbis_File library;
    ASSERT_EQ(ov_fopen(path.c_str(), &library), 0);
    ASSERT_EQ(ov_streams(&library), 3);
    const int64_t total = ov_pcm_total(&library, -1);
    const int64_t first = ov_pcm_total(&library, 0), second = ov_pcm_total(&library, 1);
    std::vector<int64_t> places = {0, 1, 4410, first - 1, first, first + 1, first + second - 1, first + second,
                                   first + second + 7, total / 2, total - 4410, total - 1, total, total + 1, -5};
    for (int64_t at : PageBoundaries(chain, 0, 0, 6)) places.insert(places.end(), {at - 1, at, at + 1});
    const std::vector<int64_t> times = {0, 10, 999, 2000, 2001, 3499, 3500, 3501, 5000, 5999, 6000, 6001, 90000};
    for (bool fromFile : {true, false}) {
        SCOPED_TRACE(fromFile ? "from its file" : "from memory");
        OggFile file(path.c_str());
        OggDecoder decoder;
        ASSERT_EQ(fromFile ? decoder.OpenFile(file, chain.size()) : decoder.OpenMemory(chain.data(), chain.size()), 0);
        EXPECT_EQ(decoder.TotalSamples(), total);
        EXPECT_EQ(decoder.Rate(), 44100);
        EXPECT_EQ(decoder.Channels(), 2);
        for (int64_t place : places) {
            SCOPED_TRACE(testing::Message() << "sample " << place);
            const int theirs = ov_pcm_seek(&library, place);
            EXPECT_EQ(decoder.PcmSeek(place) == 0, theirs == 0);
            if (theirs != 0) continue;
            EXPECT_EQ(decoder.PcmTell(), ov_pcm_tell(&library));
            EXPECT_TRUE(OursNext(decoder, 9000) == LibraryNext(library, 9000));
            EXPECT_EQ(decoder.PcmTell(), ov_pcm_tell(&library));
        }
        for (int64_t ms : times) {
            SCOPED_TRACE(testing::Message() << ms << " ms");
            const int theirs = ov_time_seek(&library, double(ms) / 1000.0);
            EXPECT_EQ(decoder.TimeSeekMs(ms) == 0, theirs == 0);
            // A time past the end is refused and changes nothing: both read on from where they were.
            EXPECT_EQ(decoder.PcmTell(), ov_pcm_tell(&library));
            EXPECT_TRUE(OursNext(decoder, 5000) == LibraryNext(library, 5000));
        }
        // Back to the start, as a loop goes, then to the end of the stream, every link played through.
        ASSERT_EQ(decoder.RawSeek(0), 0);
        ASSERT_EQ(ov_raw_seek(&library, 0), 0);
        EXPECT_EQ(decoder.PcmTell(), ov_pcm_tell(&library));
        const std::vector<char> ours = OursAll(decoder), theirs = LibraryNext(library, size_t(1) << 28);
        EXPECT_GT(ours.size(), size_t(total));
        EXPECT_TRUE(ours == theirs) << ours.size() << " bytes, the library's " << theirs.size();
        EXPECT_EQ(decoder.PcmTell(), ov_pcm_tell(&library));
    }
    ov_clear(&library);
    std::remove(path.c_str());
}

// A chain whose second link has longer blocks than its first (8 kHz mono, then 44.1 kHz stereo): a
// seek into the second link lands on the sample asked for, and the samples from there are the
// stream's own, those its decode from the start gives at that sample. (The library's own seek judges
// the lapping by the first link's long block: it gives other samples there, and may land a few
// samples past the one asked for.)
TEST(OggIndexSeeks, ASeekIntoALinkOfLongerBlocksLandsOnItsSampleAndGivesTheStreamsOwnSamples) {
    const std::vector<uint8_t> chain = Joined({EncodeOggMode(NoisyChord(1.0, 1, 8000, 330.0f), 1, 8000, 0.3f, 31),
                                               EncodeOggMode(NoisyChord(3.0, 2, 44100, 440.0f), 2, 44100, 0.3f, 32)});
    const std::string path = TempOgg("ogg_index_blocks_", chain);
    OggVorbis_File library;
    ASSERT_EQ(ov_fopen(path.c_str(), &library), 0);
    ASSERT_EQ(ov_streams(&library), 2);
    ASSERT_LT(vorbis_info_blocksize(ov_info(&library, 0), 1), vorbis_info_blocksize(ov_info(&library, 1), 1));
    const int64_t first = ov_pcm_total(&library, 0);
    OggDecoder decoder;
    ASSERT_EQ(decoder.OpenMemory(chain.data(), chain.size()), 0);
    const std::vector<char> whole = OursAll(decoder);
    ASSERT_TRUE(whole == LibraryDecode(chain));
    for (int64_t into : {int64_t(1), int64_t(4410), int64_t(30000), int64_t(77777), int64_t(100000)}) {
        SCOPED_TRACE(into);
        const int64_t place = first + into;
        ASSERT_EQ(decoder.PcmSeek(place), 0);
        ASSERT_EQ(ov_pcm_seek(&library, place), 0);
        EXPECT_EQ(decoder.PcmTell(), place);
        EXPECT_GE(ov_pcm_tell(&library), place);
        const std::vector<char> got = OursNext(decoder, 8000);
        const size_t at = size_t(first) * 2 + size_t(into) * 4;
        ASSERT_LE(at + got.size(), whole.size());
        EXPECT_TRUE(std::equal(got.begin(), got.end(), whole.begin() + std::ptrdiff_t(at)));
        EXPECT_EQ(decoder.PcmTell(), place + int64_t(got.size() / 4));
    }
    ov_clear(&library);
    std::remove(path.c_str());
}

// Two streams joined with one serial number: the second link's pages begin a stream again, and it
// is a link of its own on every road (its own headers read, its own samples counted), so the whole
// decode, the stream road and the length all give both streams as the library gives each.
TEST(OggIndexSameSerial, AChainWhoseLinksShareASerialPlaysEveryLinkOnBothRoadsAndItsLengthIsWhatPlays) {
    const std::vector<uint8_t> a = EncodeOggMode(NoisyChord(1.0, 2, 44100, 330.0f), 2, 44100, 0.4f, 9);
    const std::vector<uint8_t> b = EncodeOggMode(NoisyChord(0.5, 2, 44100, 440.0f), 2, 44100, 0.1f, 9);
    const std::vector<uint8_t> c = EncodeOggMode(NoisyChord(0.25, 2, 44100, 550.0f), 2, 44100, 0.7f, 9);
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        std::vector<char> expected;
    } cases[] = {
        {"two links", Joined({a, b}), [&] {
             std::vector<char> e = LibraryDecode(a), f = LibraryDecode(b);
             e.insert(e.end(), f.begin(), f.end());
             return e;
         }()},
        {"three links", Joined({c, a, c}), [&] {
             const std::vector<char> cc = LibraryDecode(c), aa = LibraryDecode(a);
             std::vector<char> e = cc;
             e.insert(e.end(), aa.begin(), aa.end());
             e.insert(e.end(), cc.begin(), cc.end());
             return e;
         }()},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        ASSERT_FALSE(k.expected.empty());
        OggPcm pcm;
        std::string log;
        ASSERT_TRUE(Ogg_DecodeWhole(k.bytes.data(), k.bytes.size(), "same.ogg", pcm, &log)) << log;
        EXPECT_TRUE(pcm.samples == k.expected) << pcm.samples.size() << " bytes, " << k.expected.size() << " expected";
        EXPECT_EQ(pcm.claimedBytes, int64_t(k.expected.size()));
        const std::string path = TempOgg("ogg_same_serial_", k.bytes);
        int64_t samples = 0;
        const std::vector<char> streamed = StreamRoad(path, &samples);
        EXPECT_TRUE(streamed == k.expected) << streamed.size() << " bytes streamed";
        EXPECT_EQ(samples * 4, int64_t(k.expected.size()));
        std::remove(path.c_str());
    }
}

// The header pages of a valid stream, then pages whose bodies are the same few bytes over and over.
std::vector<uint8_t> PagesOfPattern(const std::string& pattern, int pages, uint32_t serial) {
    const std::vector<uint8_t> valid = WithSerial(EncodeOggMode(Chord(0.5, 2, 44100, 330.0f), 2, 44100, 0.4f, 3), serial);
    const std::vector<size_t> starts = OggPageStarts(valid);
    size_t audio = 0;
    while (std::memcmp(&valid[starts[audio] + 6], "\0\0\0\0\0\0\0\0", 8) == 0) ++audio;
    std::vector<uint8_t> out(valid.begin(), valid.begin() + std::ptrdiff_t(starts[audio]));
    std::vector<uint8_t> lacing(254, 255), body(254 * 255 + 254);
    lacing.push_back(254);
    for (size_t i = 0; i < body.size(); ++i) body[i] = uint8_t(pattern[i % pattern.size()]);
    for (int p = 0; p < pages; ++p)
        AppendPage(out, serial, uint32_t(audio + size_t(p)), 1024 * (p + 1), p + 1 == pages, lacing, body);
    return out;
}

// A valid stream with `empties` pages of no segments after each audio page, and a byte that is no
// page after every page, its sequence numbers carried on.
std::vector<uint8_t> WithEmptyPagesAndStrayBytes(const std::vector<uint8_t>& ogg, int empties) {
    const std::vector<size_t> starts = OggPageStarts(ogg);
    std::vector<uint8_t> out;
    uint32_t sequence = 0;
    auto add = [&](std::vector<uint8_t> page) {
        for (int i = 0; i < 4; ++i) page[18 + size_t(i)] = uint8_t(sequence >> (8 * i));
        ++sequence;
        std::fill_n(page.begin() + 22, 4, uint8_t(0));
        const uint32_t crc = OggCrc(page.data(), page.size());
        for (int i = 0; i < 4; ++i) page[22 + size_t(i)] = uint8_t(crc >> (8 * i));
        out.insert(out.end(), page.begin(), page.end());
        out.push_back(0x5A);
    };
    for (size_t p = 0; p < starts.size(); ++p) {
        const size_t end = p + 1 < starts.size() ? starts[p + 1] : ogg.size();
        const std::vector<uint8_t> page(ogg.begin() + std::ptrdiff_t(starts[p]), ogg.begin() + std::ptrdiff_t(end));
        add(page);
        if (std::memcmp(&page[6], "\0\0\0\0\0\0\0\0", 8) == 0 || (page[5] & 4) != 0) continue;
        std::vector<uint8_t> empty(page.begin(), page.begin() + 27);
        empty[5] = 0;
        std::fill_n(empty.begin() + 6, 8, uint8_t(0xFF));
        empty[26] = 0;
        for (int e = 0; e < empties; ++e) add(empty);
    }
    return out;
}

// Pages whose bodies are capture patterns (beginning a stream or not), in one link or in a chain of
// 64, and a stream of thousands of empty pages each with a stray byte after it: each page is indexed
// once, and every road decodes them as the library decodes them.
TEST(OggIndexPages, CapturePatternsInPageBodiesAndStrayBytesAfterEmptyPagesDecodeAsTheLibraryDecodesThem) {
    std::vector<uint8_t> chain;
    for (int link = 0; link < 64; ++link) {
        const std::vector<uint8_t> one = PagesOfPattern(std::string("OggS\0\0", 6), 1, uint32_t(link + 1));
        chain.insert(chain.end(), one.begin(), one.end());
    }
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t links;
    } cases[] = {
        {"a 65 KB page of \"OggS\"", PagesOfPattern("OggS", 1, 3), 1},
        {"ten pages of capture patterns beginning streams", PagesOfPattern(std::string("OggS\0\2", 6), 10, 3), 1},
        {"64 links of a page of \"OggS\\0\\0\" each", chain, 64},
        {"3,000 empty pages after each audio page, a stray byte after every page",
         WithEmptyPagesAndStrayBytes(EncodeOggMode(NoisyChord(2.0, 2, 44100, 330.0f), 2, 44100, 0.4f, 4), 3000), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const OggSetupWeight weight = OggBounds_WeighSetups(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(size_t(weight.links), c.links);
        EXPECT_EQ(weight.index->links.size(), c.links);
        const std::vector<char> expected = LibraryDecode(c.bytes);
        OggPcm pcm;
        std::string log;
        ASSERT_TRUE(Ogg_DecodeWhole(c.bytes.data(), c.bytes.size(), "patterns.ogg", pcm, &log)) << log;
        EXPECT_TRUE(pcm.samples == expected) << pcm.samples.size() << " bytes, the library's " << expected.size();
        const std::string path = TempOgg("ogg_patterns_", c.bytes);
        OggVorbis_File library;
        ASSERT_EQ(ov_fopen(path.c_str(), &library), 0);
        int64_t samples = 0;
        const std::vector<char> streamed = StreamRoad(path, &samples);
        EXPECT_EQ(samples, ov_pcm_total(&library, -1));
        EXPECT_TRUE(streamed == LibraryNext(library, size_t(1) << 28)) << streamed.size() << " bytes streamed";
        ov_clear(&library);
        std::remove(path.c_str());
    }
}

}  // namespace
}  // namespace audiotest
