// The codebooks weighed before the Vorbis library reads a stream are those it
// will read: every link of a chained stream (it reads them all when it opens
// the stream), each page taken or refused as the Ogg library takes it (a page
// of another version byte is refused). A costly book hidden in a later link,
// or behind a page the library refuses, is refused before the library builds
// its tables (8 bytes of its stack an entry, megabytes of code lengths), and
// honest streams of every encoder mode, chained ones among them, decode to
// what the library's own decode gives and keep playing.
#include <cstdlib>
#include <string>

#include "AudioFixture.h"
#include "OggFixture.h"
#include "audio/Audio_Ogg.h"
#include "audio/Audio_OggBounds.h"
#include "support/ForkedChild.h"
#include "support/PeakMemory.h"

namespace audiotest {
namespace {

std::vector<uint8_t> Chain(std::initializer_list<std::vector<uint8_t>> links) {
    std::vector<uint8_t> out;
    for (const std::vector<uint8_t>& link : links) out.insert(out.end(), link.begin(), link.end());
    return out;
}

std::vector<uint8_t> HonestMonoLink(int serial, double seconds = 0.2) {
    return EncodeOggMode(Chord(seconds, 1, 44100, 440.0f), 1, 44100, 0.3f, serial);
}

// One ordered book of 2^22 entries: 32 MiB of the library's stack while its tables are made.
std::vector<uint8_t> StackBookSetup() {
    return SetupOfOneBook([](VorbisWriter& w) { OrderedBook(w, uint32_t(1) << 22); });
}

// A mono stream whose setup header the stream layer takes from the second of
// two pages of the same sequence number: the first, of version 1 (which it
// refuses), holds an ordinary setup, the second the costly one.
std::vector<uint8_t> SetupBehindAVersionOnePage() {
    const RealHeaders real = RealMonoHeaders();
    const std::vector<uint8_t> honest = SetupOfOneBook([](VorbisWriter& w) { OrderedBook(w, 16); });
    const std::vector<uint8_t> costly = StackBookSetup();
    std::vector<uint8_t> out = real.firstPage;
    for (const auto* setup : {&honest, &costly}) {
        std::vector<uint8_t> body = real.comment;
        body.insert(body.end(), setup->begin(), setup->end());
        AppendPage(out, 6, 1, 0, false, LacingOf({real.comment.size(), setup->size()}), body,
                   setup == &honest ? 1 : 0);
    }
    AppendPage(out, 6, 2, 128, true, {1, 1}, {0, 0});
    return out;
}

// A mono stream whose one audio page (64 KB, of silence) holds, in the middle
// of its bytes, a whole stream of another serial, and another link after it.
// A reading in order never sees the hidden stream (the library's bisection of
// a chain, which the runner no longer has, landed inside the page and read it
// as the second link of three).
std::vector<uint8_t> LinkHiddenInAPage(const std::vector<uint8_t>& hidden) {
    const std::vector<uint8_t> first = HonestMonoLink(1, 0.3);
    // The header pages: those whose granule position is 0.
    const std::vector<size_t> pages = OggPageStarts(first);
    uint32_t sequence = 0;
    for (int64_t granule = 0; sequence < pages.size(); ++sequence) {
        std::memcpy(&granule, &first[pages[sequence] + 6], 8);
        if (granule != 0) break;
    }
    const size_t headerEnd = pages.at(sequence);
    std::vector<uint8_t> out(first.begin(), first.begin() + std::ptrdiff_t(headerEnd));
    std::vector<uint8_t> body(65000, 0);
    std::copy(hidden.begin(), hidden.end(), body.begin() + 40000);
    std::vector<uint8_t> lacing(254, 255);
    lacing.push_back(uint8_t(body.size() - 254 * 255));
    AppendPage(out, 1, sequence, 0, true, lacing, body);
    const std::vector<uint8_t> third = HonestMonoLink(3, 0.3);
    out.insert(out.end(), third.begin(), third.end());
    return out;
}

struct CostlyCase {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* refusal;
};

std::vector<uint8_t> TwoHundredCostlyBooks() {
    return StreamWithSetup(SetupOfBooks(200, [](VorbisWriter& w) { OrderedBook(w, (uint32_t(1) << 23) - 1); }));
}

const char* const kCodebooksRefused = "costly.ogg refused: its codebooks would take";

std::vector<CostlyCase> CostlyStreams() {
    return {
        {"a book of 2^22 entries in the second link", Chain({HonestMonoLink(1), StreamWithSetup(StackBookSetup())}),
         kCodebooksRefused},
        {"a book of 2^22 entries behind a version-1 page", SetupBehindAVersionOnePage(), kCodebooksRefused},
        {"200 books of 2^23 - 1 entries in the second link", Chain({HonestMonoLink(1), TwoHundredCostlyBooks()}),
         kCodebooksRefused},
    };
}

// Each stream is refused by the whole decode with its console line, holding
// little memory; a child decodes it, so a stack the library overflows (or
// gigabytes it takes, or an opening that does not end) ends only the child.
TEST(OggSetupWeighing, CostlyBooksTheLibraryWouldReadInAnyLinkOrBehindARefusedPageAreRefused) {
    for (const CostlyCase& c : CostlyStreams()) {
        SCOPED_TRACE(c.name);
        ASSERT_LT(c.bytes.size(), 12000u);
        ForkedChild child;
        if (child.Fork() == 0) {
            OggPcm pcm;
            std::string log;
            bool decoded = true;
            const double peak = peak_memory::PeakAboveMiB(
                [&] { decoded = Ogg_DecodeWhole(c.bytes.data(), c.bytes.size(), "costly.ogg", pcm, &log); });
            const int outcome = decoded ? 1 : log.find(c.refusal) == std::string::npos ? 2 : peak > 16 ? 3 : 0;
            _exit(outcome);
        }
        ASSERT_GT(child.pid(), 0);
        const int status = child.Wait(30);
        ASSERT_NE(status, -1) << "the child did not end";
        EXPECT_TRUE(WIFEXITED(status)) << "the child ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0)
            << "1: decoded, 2: no refusal logged, 3: more than 16 MiB held";
    }
}

// A stream hidden in the body of a page is bytes of that page: only the pages a reading in order
// finds are links, costly books hidden there are never read, and the file decodes as the library's
// reading of it in order decodes it, both links.
TEST(OggSetupWeighing, AStreamHiddenInsideAPagesBodyIsNoLinkAndTheFileDecodesAsTheLibraryReadsIt) {
    for (const auto& hidden : {TwoHundredCostlyBooks(), HonestMonoLink(6, 0.05)}) {
        const std::vector<uint8_t> bytes = LinkHiddenInAPage(hidden);
        const OggSetupWeight weight = OggBounds_WeighSetups(bytes.data(), bytes.size());
        EXPECT_EQ(weight.links, 2);
        const std::vector<char> expected = LibraryDecode(bytes);
        OggPcm pcm;
        std::string log;
        ASSERT_TRUE(Ogg_DecodeWhole(bytes.data(), bytes.size(), "hidden.ogg", pcm, &log)) << log;
        ASSERT_EQ(expected.size(), size_t(0.3 * 44100) * 2);  // the third link's (the first's pages hold none)
        EXPECT_TRUE(pcm.samples == expected) << pcm.samples.size() << " bytes, the library's " << expected.size();
    }
}

// A file of 30,000 pages that each begin a stream (of no codec): the pages beginning streams
// together are one link's beginnings, read once each, and with no Vorbis stream among them the file
// is refused by the decoder.
TEST(OggSetupWeighing, AFileOfEveryPageABeginningIsReadOnceAndRefusedAsNoVorbisStream) {
    std::vector<uint8_t> bytes;
    for (uint32_t serial = 0; serial < 30000; ++serial) AppendPage(bytes, serial, 0, 0, false, {1}, {0}, 0, 2);
    const OggSetupWeight weight = OggBounds_WeighSetups(bytes.data(), bytes.size());
    EXPECT_EQ(weight.links, 0);
    EXPECT_EQ(weight.index->pages.size(), size_t(30000));
    OggPcm pcm;
    std::string log;
    EXPECT_FALSE(Ogg_DecodeWhole(bytes.data(), bytes.size(), "beginnings.ogg", pcm, &log));
    EXPECT_NE(log.find("opening ogg stream for beginnings.ogg"), std::string::npos) << log;
}

// Ogg files of the encoder's modes (qualities -1 to 10, 8 to 96 kHz, mono
// and stereo) and chained streams of several: the whole decode gives what
// the Vorbis file library's own decode gives, and every link is weighed.
TEST(OggSetupWeighing, EncoderModesAndChainedStreamsDecodeAsTheLibraryDecodesThem) {
    struct Mode {
        float quality;
        long rate;
        int channels;
    };
    const Mode modes[] = {{-0.1f, 8000, 1}, {0.0f, 11025, 2}, {0.2f, 16000, 1}, {0.4f, 22050, 2},
                          {0.5f, 32000, 1}, {0.6f, 44100, 2}, {0.8f, 48000, 2}, {1.0f, 96000, 1}};
    for (const Mode& m : modes) {
        SCOPED_TRACE(testing::Message() << "quality " << m.quality << ", " << m.rate << " Hz, " << m.channels);
        const std::vector<uint8_t> ogg = EncodeOggMode(Chord(0.3, m.channels, m.rate, 330.0f), m.channels, m.rate,
                                                       m.quality, 7);
        const std::vector<char> expected = LibraryDecode(ogg);
        ASSERT_EQ(expected.size(), size_t(0.3 * double(m.rate)) * size_t(m.channels) * 2);
        OggPcm pcm;
        std::string log;
        ASSERT_TRUE(Ogg_DecodeWhole(ogg.data(), ogg.size(), "mode.ogg", pcm, &log)) << log;
        EXPECT_TRUE(pcm.samples == expected);
        EXPECT_EQ(pcm.rate, m.rate);
        EXPECT_EQ(OggBounds_WeighSetups(ogg.data(), ogg.size()).links, 1);
    }
    // Three links of one rate and layout but different qualities (a chain as a
    // radio stream or a joined file has), and links of different serials.
    const std::vector<uint8_t> chain = Chain({EncodeOggMode(Chord(0.2, 2, 44100, 220.0f), 2, 44100, 0.1f, 11),
                                              EncodeOggMode(Chord(0.3, 2, 44100, 330.0f), 2, 44100, 0.9f, 12),
                                              EncodeOggMode(Chord(0.25, 2, 44100, 440.0f), 2, 44100, -0.1f, 13)});
    const OggSetupWeight weight = OggBounds_WeighSetups(chain.data(), chain.size());
    EXPECT_EQ(weight.links, 3);
    EXPECT_GT(weight.tableBytes, weight.largestLink);
    EXPECT_TRUE(OggBounds_SetupFits(weight.tableBytes, int64_t(chain.size())));
    const std::vector<char> expected = LibraryDecode(chain);
    ASSERT_EQ(expected.size(), size_t(0.75 * 44100) * 4);
    OggPcm pcm;
    std::string log;
    ASSERT_TRUE(Ogg_DecodeWhole(chain.data(), chain.size(), "chain.ogg", pcm, &log)) << log;
    EXPECT_TRUE(pcm.samples == expected);
}

// The honest chain and a costly one as music files beside the program and as
// compressed bytes of the container: the honest one plays on into its second
// link, the costly one is refused when prepared and when played.
class ChainedOggSounds : public AudioTest {
protected:
    static constexpr int32_t kHonestStreamed = 7;
    static constexpr int32_t kHonestCompressed = 8;
    static constexpr int32_t kCostlyStreamed = 9;
    static constexpr int32_t kCostlyCompressed = 10;

    void Describe(gamedata::GameData& game) override {
        AudioTest::Describe(game);
        // A short first link, then 1.5 s of a louder tone.
        const std::vector<uint8_t> honest = Chain({HonestMonoLink(21, 0.1), HonestMonoLink(22, 1.5)});
        const std::vector<uint8_t> costly = CostlyStreams()[0].bytes;
        gamedata::AddAudio(game, honest);  // record 3
        gamedata::AddAudio(game, costly);  // record 4
        game.sounds.push_back(MakeSound("snd_honest_stream", 100, "honest_stream.ogg", -1));
        game.sounds.push_back(MakeSound("snd_honest_compressed", 102, "honest_compressed.ogg", 3));
        game.sounds.push_back(MakeSound("snd_costly_stream", 100, "costly_stream.ogg", -1));
        game.sounds.push_back(MakeSound("snd_costly_compressed", 102, "costly_compressed.ogg", 4));
        gamedata::WriteBytesToFile(folder + "honest_stream.ogg", honest);
        gamedata::WriteBytesToFile(folder + "costly_stream.ogg", costly);
    }
};

TEST_F(ChainedOggSounds, AnHonestChainPlaysIntoItsSecondLinkAndACostlyOneIsRefused) {
    for (int32_t sound : {kHonestStreamed, kHonestCompressed}) {
        SCOPED_TRACE(sound);
        const int32_t voice = Audio_PlaySimpleSound(sound, 1.0, 0);
        // Well past the first link's 0.1 s, the second is still heard.
        EXPECT_TRUE(Eventually([&] { return Audio_IsPlaying(voice) && Hear(0.05) > kSilent; }));
        Hear(0.4);
        EXPECT_TRUE(Audio_IsPlaying(voice));
        EXPECT_GT(Hear(0.2), kSilent);
        Audio_StopSound(voice);
        Audio_Tick();
    }
    for (int32_t sound : {kCostlyStreamed, kCostlyCompressed}) {
        const int32_t voice = Audio_PlaySimpleSound(sound, 1.0, 0);
        WaitUntilStopped(voice);
        EXPECT_FALSE(Audio_IsPlaying(voice)) << sound;
    }
    EXPECT_NE(Log().find("costly_stream.ogg refused: its codebooks would take"), std::string::npos) << Log();
    EXPECT_NE(Log().find("costly_compressed.ogg refused: its codebooks would take"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("honest_stream.ogg refused"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("honest_compressed.ogg refused"), std::string::npos) << Log();
}

}  // namespace
}  // namespace audiotest
