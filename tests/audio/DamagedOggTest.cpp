// Ogg Vorbis streams that are damaged or claim more than they hold: one whose
// setup header does not decode (the library divides by zero when asked again
// after its first failure) is refused at open, whether played, sought in or
// decoded whole; one whose last granule position claims 2^28 samples decodes
// what it holds without reserving what it claims.
#include <fstream>
#include <iterator>

#include "AudioFixture.h"
#include "audio/Audio_Ogg.h"
#include "platform/audio/Platform_Ogg.h"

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
        for (int waited = 0; waited < 500 && Audio_IsPlaying(voice); ++waited) {
            usleep(10000);
            Audio_Tick();
        }
        EXPECT_FALSE(Audio_IsPlaying(voice)) << start;
    }
    EXPECT_NE(Log().find("ov_open_callbacks error"), std::string::npos) << Log();
    EXPECT_FALSE(Audio_IsPlaying(Audio_PlaySimpleSound(kDamagedDecoded, 1.0, 0)));
    EXPECT_TRUE(Audio_IsPlaying(Audio_PlaySimpleSound(kCompressed, 1.0, 0)));
    // The mixer goes on (a WAVE sound is heard at once; a stream's thread may take longer to start).
    EXPECT_TRUE(Audio_IsPlaying(Audio_PlaySimpleSound(kTone, 1.0, 0)));
    EXPECT_GT(Hear(0.1), kSilent);
}

}  // namespace
}  // namespace audiotest
