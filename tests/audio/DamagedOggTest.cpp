// Ogg Vorbis streams that are damaged or claim more than they hold: one whose
// setup header does not decode (the library divides by zero when asked again
// after its first failure) is refused at open, whether played, sought in or
// decoded whole; one whose last granule position claims 2^28 samples decodes
// what it holds without reserving what it claims; silent blocks, the format's
// cheapest packets, decode to what their packets give and no block passes
// that; a block that cannot be had fails the decode; codebooks the decoding
// library would make tens of megabytes of, or take its stack for, are refused.
#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>

#include "AudioFixture.h"
#include "OggFixture.h"
#include "audio/Audio_Ogg.h"
#include "platform/audio/Platform_Ogg.h"
#include "support/AddressLimit.h"
#include "support/ForkedChild.h"
#include "core/MemoryManager.h"
#include "support/PeakMemory.h"

#if defined(SWAPEM_SANITIZED)
// AddressSanitizer's runtime (the tests link it): gives back its quarantine and its free memory.
extern "C" void __sanitizer_purge_allocator();
#endif

namespace audiotest {
namespace {

std::vector<uint8_t> CorpusOgg(const char* name) {
    std::ifstream file(std::string(SWAPEM_SOURCE_DIR) + "/tests/fuzz/corpus/Ogg/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

const char* const kDamagedSetup = "A1-ogg-damaged-setup-header-seek-sigfpe.ogg";
const char* const kClaims512MiB = "A2-ogg-last-granule-claims-512MiB.ogg";

TEST(OggDecoder, AStreamWhoseSetupHeaderDoesNotDecodeIsRefusedAndASoundOneSeeks) {
    const std::vector<uint8_t> damaged = CorpusOgg(kDamagedSetup);
    ASSERT_GT(damaged.size(), 3000u);
    OggDecoder decoder;
    EXPECT_NE(decoder.OpenMemory(damaged.data(), damaged.size()), 0);
    EXPECT_FALSE(decoder.IsOpen());
    EXPECT_NE(decoder.PcmSeek(100), 0);  // answered without the library
    EXPECT_NE(decoder.TimeSeekMs(50), 0);

    const std::vector<uint8_t> sound = swapem::EncodeVorbis(Sine(0.5f, 0.5f), 44100, 3);
    ASSERT_EQ(decoder.OpenMemory(sound.data(), sound.size()), 0);
    EXPECT_EQ(decoder.TotalSamples(), 22050);
    // Opening decoded the first packet and went back: the samples start at 0.
    EXPECT_EQ(decoder.PcmTell(), 0);
    EXPECT_EQ(decoder.PcmSeek(1000), 0);
    EXPECT_EQ(decoder.PcmTell(), 1000);
    char out[4096];
    EXPECT_GT(decoder.Read(out, sizeof out), 0);
}

TEST(OggDecodeWhole, AClaimOfTwoTo28SamplesReservesOnlyWhatTheFileCanHold) {
    const std::vector<uint8_t> bytes = CorpusOgg(kClaims512MiB);
    ASSERT_GT(bytes.size(), 10000u);
    OggPcm pcm;
    std::string log;
    ASSERT_TRUE(Ogg_DecodeWhole(bytes.data(), bytes.size(), "claims.ogg", pcm, &log));
    EXPECT_EQ(pcm.claimedBytes, int64_t(1) << 29);  // 2^28 mono samples of 2 bytes
    EXPECT_GT(pcm.samples.size(), 50000u);
    EXPECT_LT(pcm.samples.size(), 200000u);
    // Growth keeps the block within twice the decoded data (or the plausible first reservation).
    EXPECT_LE(pcm.samples.capacity(), std::max<size_t>(2 * pcm.samples.size(), 16 * bytes.size()));
    EXPECT_NE(log.find("Ogg unexpected decompressed size"), std::string::npos) << log;

    // A sound stream decodes whole to its own length.
    const std::vector<uint8_t> sound = swapem::EncodeVorbis(Sine(0.25f, 0.5f), 44100, 4);
    ASSERT_TRUE(Ogg_DecodeWhole(sound.data(), sound.size(), "tone.ogg", pcm, nullptr));
    EXPECT_EQ(pcm.samples.size(), size_t(11025) * 2);
    EXPECT_EQ(pcm.claimedBytes, 11025 * 2);
}

// Ogg pages: the header packets of a real stream, then pages of one-byte
// audio packets, each a long block whose channel is unused (silence): the
// cheapest packet the format has, every one giving half a long block.
struct SilentOgg {
    std::vector<uint8_t> bytes;
    int64_t packets = 0;
};

// `pages` pages of 255 silent long blocks after the headers of a mono stream;
// the last granule claims `claim` samples (negative: what the packets give).
SilentOgg MakeSilentOgg(int pages, int64_t claim = -1) {
    const std::vector<uint8_t> real = swapem::EncodeVorbis(std::vector<float>(4410, 0.0f), 44100, 5);
    // The headers end a page of their own: keep the pages up to the one that ends the third packet.
    size_t at = 0, packetsEnded = 0;
    uint32_t sequence = 0;
    while (packetsEnded < 3 && at + 27 <= real.size()) {
        const size_t segments = real[at + 26];
        size_t body = 0;
        for (size_t i = 0; i < segments; ++i) {
            body += real[at + 27 + i];
            packetsEnded += real[at + 27 + i] < 255;
        }
        at += 27 + segments + body;
        ++sequence;
    }
    SilentOgg ogg;
    ogg.bytes.assign(real.begin(), real.begin() + std::ptrdiff_t(at));
    const int blockLong = 1 << (real[28 + 28] >> 4);  // the identification header's long block size
    // Packet type 0, mode 1 (long), both neighbours long, the channel's floor unused.
    const std::vector<uint8_t> lacing(255, 1), body(255, 0x0E);
    for (int p = 0; p < pages; ++p) {
        ogg.packets += 255;
        const int64_t given = (ogg.packets - 1) * (blockLong / 2);  // the first packet only primes the overlap
        const bool last = p + 1 == pages;
        AppendPage(ogg.bytes, 5, sequence++, last && claim >= 0 ? claim : given, last, lacing, body);
    }
    return ogg;
}

// What a stream can decode to is what its packets can give, and that is
// what the decode reserves at most: a file of silent long blocks (the
// format's most, about a thousand bytes of samples a byte here) decodes to
// its whole length, in a block of that length; a claim past it reserves no
// more than the packets can give.
TEST(OggDecodeWhole, SilentBlocksDecodeToWhatTheirPacketsGiveInABlockOfThatSize) {
    const SilentOgg ogg = MakeSilentOgg(16);
    ASSERT_LT(ogg.bytes.size(), 16000u);
    OggPcm pcm;
    std::string log;
    ASSERT_TRUE(Ogg_DecodeWhole(ogg.bytes.data(), ogg.bytes.size(), "silence.ogg", pcm, &log)) << log;
    const size_t given = size_t(ogg.packets - 1) * 1024 * 2;
    EXPECT_EQ(pcm.samples.size(), given) << log;
    EXPECT_EQ(pcm.samples.capacity(), given);
    EXPECT_EQ(log.find("unexpected decompressed size"), std::string::npos) << log;

    // The same packets claiming four times what they give: the block stays within what they can give.
    const SilentOgg lying = MakeSilentOgg(16, (ogg.packets - 1) * 1024 * 4);
    ASSERT_TRUE(Ogg_DecodeWhole(lying.bytes.data(), lying.bytes.size(), "lying.ogg", pcm, &log)) << log;
    EXPECT_EQ(pcm.samples.size(), given);
    EXPECT_LE(pcm.samples.capacity(), size_t(lying.packets + 3) * 1024 * 2);  // the headers are packets too
    EXPECT_NE(log.find("unexpected decompressed size"), std::string::npos) << log;
}

// A block the decode cannot have fails it with the reader's own error, never
// ends the process: a child whose address space leaves no room for the samples.
TEST(OggDecodeWhole, ABlockThatCannotBeHadFailsTheDecode) {
#if defined(__SANITIZE_ADDRESS__) || defined(SWAPEM_SANITIZED) || defined(SWAPEM_THREAD_SANITIZED)
    GTEST_SKIP() << "the sanitizers reserve address space of their own";
#endif
    // 83 MB of samples from 86 KB: past the 64 MiB a thread's heap of the allocator can give, so the
    // block must be a mapping of its own, which the limit refuses.
    const SilentOgg ogg = MakeSilentOgg(160);
    ForkedChild child;
    if (child.Fork() == 0) {
        if (!address_limit::Above(4096)) _exit(3);
        Memory_InstallHandlers();  // as the programs run: an unanswered failure would end with 255
        OggPcm pcm;
        std::string log;
        try {
            const bool decoded = Ogg_DecodeWhole(ogg.bytes.data(), ogg.bytes.size(), "silence.ogg", pcm, &log);
            _exit(decoded ? 1 : log.find("ERROR: failed to allocate buffer of") != std::string::npos ? 0 : 2);
        } catch (...) {
            _exit(4);  // the failure escaped the reader: outside a test it ends the process
        }
    }
    ASSERT_GT(child.pid(), 0);
    const int status = child.Wait();
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: decoded within the limit, 2: no error logged, 3: no limit set, 4: thrown";
}

// A book of 255 entries of 65,535 dimensions, a lattice of one value: 67 MB of floats from 40 bytes.
std::vector<uint8_t> CostlyFloatsStream() {
    return StreamWithSetup(SetupOfOneBook([](VorbisWriter& w) {
        w.Put(0x564342, 24), w.Put(65535, 16), w.Put(255, 24);
        w.Put(1, 1), w.Put(6, 5), w.Put(1, 8), w.Put(254, 8);  // ordered: one code of 7 bits, 254 of 8
        w.Put(1, 4), w.Put(0, 32), w.Put(0, 32), w.Put(0, 4), w.Put(0, 1), w.Put(0, 1);
    }));
}

// A codebook of a few bytes can make the decoding library set aside tens of
// megabytes (a vector of dimension floats for each used entry) or take
// megabytes of its thread's stack (8 bytes a used entry while its tables are
// made): such a stream is refused before the library reads it, played or
// decoded whole, and an ordinary stream of the same shape is not.
TEST(OggDecodeWhole, CodebooksTheLibraryWouldMakeTooLargeAreRefused) {
    const std::vector<uint8_t> floats = CostlyFloatsStream();
    // 2^22 codes of 22 bits in 6 bytes: 32 MiB of stack.
    const std::vector<uint8_t> stack = StreamWithSetup(SetupOfOneBook([](VorbisWriter& w) {
        w.Put(0x564342, 24), w.Put(1, 16), w.Put(1 << 22, 24);
        w.Put(1, 1), w.Put(21, 5), w.Put(1 << 22, 23), w.Put(0, 4);
    }));
    // 64 residues whose phrase book has 14 dimensions of 2 partitions: 2^14 vectors of 14 each, 1.3 MB
    // a residue, from a book of 2 KB (one entry used of 16,384).
    const std::vector<uint8_t> residues = StreamWithSetup(SetupOfOneBook(
        [](VorbisWriter& w) {
            w.Put(0x564342, 24), w.Put(14, 16), w.Put(16384, 24);
            w.Put(0, 1), w.Put(1, 1), w.Put(1, 1), w.Put(0, 5);  // sparse: the first entry used, of 1 bit
            for (int e = 1; e < 16384; ++e) w.Put(0, 1);
            w.Put(0, 4);
        },
        64, 2));
    // The same with 16 entries of 2 dimensions: an ordinary book.
    const std::vector<uint8_t> plain = StreamWithSetup(SetupOfOneBook([](VorbisWriter& w) {
        w.Put(0x564342, 24), w.Put(2, 16), w.Put(16, 24);
        w.Put(1, 1), w.Put(3, 5), w.Put(16, 5);  // ordered: 16 codes of 4 bits
        w.Put(1, 4), w.Put(0, 32), w.Put(0x60100000, 32), w.Put(1, 4), w.Put(0, 1), w.Put(0, 4 * 2);
    }));
    ASSERT_LT(floats.size(), 8000u);
    OggPcm pcm;
    std::string log;
#if defined(SWAPEM_SANITIZED)
    // AddressSanitizer recycles its quarantine of freed blocks in whichever allocation finds it full,
    // writing the shadow of each block it gives back (20 MB for a 160 MB block an earlier test freed):
    // drained now, that falls in none of the refusals measured below.
    __sanitizer_purge_allocator();
#endif
    double peak = peak_memory::PeakAboveMiB(
        [&] { EXPECT_FALSE(Ogg_DecodeWhole(floats.data(), floats.size(), "floats.ogg", pcm, &log)); });
    peak_memory::ExpectBelow(peak, 16, "a refused stream of costly codebooks");
    EXPECT_NE(log.find("floats.ogg refused: its codebooks would take"), std::string::npos) << log;
    log.clear();
    peak = peak_memory::PeakAboveMiB(
        [&] { EXPECT_FALSE(Ogg_DecodeWhole(residues.data(), residues.size(), "residues.ogg", pcm, &log)); });
    peak_memory::ExpectBelow(peak, 16, "a refused stream of costly residues");
    EXPECT_NE(log.find("residues.ogg refused: its codebooks would take"), std::string::npos) << log;
    ForkedChild child;
    if (child.Fork() == 0) {
        std::string childLog;
        _exit(Ogg_DecodeWhole(stack.data(), stack.size(), "stack.ogg", pcm, &childLog) ? 1
              : childLog.find("stack.ogg refused") != std::string::npos                 ? 0
                                                                                         : 2);
    }
    ASSERT_GT(child.pid(), 0);
    const int status = child.Wait();
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    log.clear();
    EXPECT_TRUE(Ogg_DecodeWhole(plain.data(), plain.size(), "plain.ogg", pcm, &log)) << log;
    EXPECT_EQ(log.find("refused"), std::string::npos) << log;
}

// The damaged stream as a sound of the container, compressed (streamed from
// memory by a stream thread, which seeks to the start position) and decoded
// whole when prepared.
class DamagedOggSounds : public AudioTest {
protected:
    static constexpr int32_t kDamagedStreamed = 7;
    static constexpr int32_t kDamagedDecoded = 8;

    void Describe(gamedata::GameData& game) override {
        AudioTest::Describe(game);
        gamedata::AddAudio(game, CorpusOgg(kDamagedSetup));  // record 3
        game.sounds.push_back(MakeSound("snd_bad_stream", 102, "bad_stream.ogg", 3));
        game.sounds.push_back(MakeSound("snd_bad_decoded", 103, "bad_decoded.ogg", 3));
    }
};

TEST_F(DamagedOggSounds, AreRefusedWithAnErrorWhilePlayingOrSeekingAndTheOthersPlay) {
    EXPECT_NE(Log().find("opening ogg stream for bad_decoded.ogg"), std::string::npos) << Log();
    for (float start : {0.0f, 0.05f}) {
        Audio_SetTrackPos(kDamagedStreamed, start);
        const int32_t voice = Audio_PlaySimpleSound(kDamagedStreamed, 1.0, 0);
        WaitUntilStopped(voice);
        EXPECT_FALSE(Audio_IsPlaying(voice)) << start;
    }
    EXPECT_NE(Log().find("ov_open_callbacks error"), std::string::npos) << Log();
    EXPECT_FALSE(Audio_IsPlaying(Audio_PlaySimpleSound(kDamagedDecoded, 1.0, 0)));
    EXPECT_TRUE(Audio_IsPlaying(Audio_PlaySimpleSound(kCompressed, 1.0, 0)));
    // The mixer goes on (a WAVE sound is heard at once; a stream's thread may take longer to start).
    EXPECT_TRUE(Audio_IsPlaying(Audio_PlaySimpleSound(kTone, 1.0, 0)));
    EXPECT_GT(Hear(0.1), kSilent);
}

// The stream of costly codebooks as a music file beside the program and as
// compressed bytes of the container: refused when the sounds are prepared and
// when played, and the others play.
class CostlyCodebookSounds : public AudioTest {
protected:
    static constexpr int32_t kCostlyStreamed = 7;
    static constexpr int32_t kCostlyCompressed = 8;

    void Describe(gamedata::GameData& game) override {
        AudioTest::Describe(game);
        const std::vector<uint8_t> costly = CostlyFloatsStream();
        gamedata::AddAudio(game, costly);  // record 3
        game.sounds.push_back(MakeSound("snd_costly_stream", 100, "costly_stream.ogg", -1));
        game.sounds.push_back(MakeSound("snd_costly_compressed", 102, "costly_compressed.ogg", 3));
        gamedata::WriteBytesToFile(folder + "costly_stream.ogg", costly);
    }
};

TEST_F(CostlyCodebookSounds, AreRefusedWhetherStreamedFromAFileOrFromMemory) {
    for (int32_t sound : {kCostlyStreamed, kCostlyCompressed}) {
        const int32_t voice = Audio_PlaySimpleSound(sound, 1.0, 0);
        WaitUntilStopped(voice);
        EXPECT_FALSE(Audio_IsPlaying(voice)) << sound;
    }
    EXPECT_NE(Log().find("costly_stream.ogg refused: its codebooks would take"), std::string::npos) << Log();
    EXPECT_NE(Log().find("costly_compressed.ogg refused: its codebooks would take"), std::string::npos) << Log();
    EXPECT_TRUE(Audio_IsPlaying(Audio_PlaySimpleSound(kCompressed, 1.0, 0)));
}

}  // namespace
}  // namespace audiotest
