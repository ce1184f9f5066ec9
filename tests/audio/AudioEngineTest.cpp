// The engine's sounds, voices, priorities, fades, pitch and stops over a real
// OpenAL loopback device.
#include <tuple>

#include "AudioFixture.h"

namespace audiotest {
namespace {

TEST_F(AudioTest, VoiceIdsStartAt400001AndAreNeverReused) {
    const int32_t first = Audio_PlaySimpleSound(kTone, 1.0, 0);
    EXPECT_EQ(first, 400001);
    Audio_StopSound(first);
    Audio_Tick();
    Audio_Tick();
    EXPECT_EQ(Audio_PlaySimpleSound(kTone, 1.0, 0), 400002);
    EXPECT_STREQ(Audio_GetName(400002), "snd_tone");
    EXPECT_STREQ(Audio_GetName(first), "<undefined>");
}

TEST_F(AudioTest, PoolOf128SourcesRefusesThe129thEqualPriorityPlayAndStealsForAHigherOne) {
    std::vector<int32_t> ids;
    for (int i = 0; i < 128; ++i) ids.push_back(Audio_PlaySimpleSound(kTone, i == 5 || i == 9 ? 0.5 : 1.0, 1));
    EXPECT_EQ(Audio_SourceCount(), 128);
    EXPECT_EQ(ids.back(), 400128);
    EXPECT_EQ(Audio_PlaySimpleSound(kTone, 0.5, 1), -1);
    // Of the two lowest (0.5), the first in array order goes.
    const int32_t stealer = Audio_PlaySimpleSound(kTone, 1.0, 1);
    EXPECT_EQ(stealer, 400129);
    EXPECT_FALSE(Audio_IsPlaying(ids[5]));
    EXPECT_TRUE(Audio_IsPlaying(ids[9]));
    EXPECT_EQ(Audio_PlaySimpleSound(kTone, 1.0, 1), 400130);  // takes voice 9 (0.5)
    EXPECT_EQ(Audio_PlaySimpleSound(kTone, 1.0, 1), -1);
}

// The source a play's voice got (-1: none).
int32_t SourceOfVoice(int32_t voiceId) {
    const AudioVoice* voice = Audio_FindVoice(voiceId);
    return voice != nullptr ? voice->sourceIndex : -1;
}

TEST_F(AudioTest, APlayTakesTheLowestFreedVoiceWithinATickAndAfterIt) {
    std::vector<int32_t> ids;
    for (int i = 0; i < 6; ++i) ids.push_back(Audio_PlaySimpleSound(kTone, 1.0, 1));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(SourceOfVoice(ids[i]), i);
    // Freed out of order in the tick in which they were started: the lowest comes back first.
    Audio_StopVoice(Audio_FindVoice(ids[4]), true);
    Audio_StopVoice(Audio_FindVoice(ids[1]), true);
    EXPECT_EQ(SourceOfVoice(Audio_PlaySimpleSound(kTone, 1.0, 1)), 1);
    EXPECT_EQ(SourceOfVoice(Audio_PlaySimpleSound(kTone, 1.0, 1)), 4);
    EXPECT_EQ(SourceOfVoice(Audio_PlaySimpleSound(kTone, 1.0, 1)), 6);
    // In a later tick a freed voice below every busy one is found again.
    Audio_Tick();
    EXPECT_EQ(SourceOfVoice(Audio_PlaySimpleSound(kTone, 1.0, 1)), 7);
    Audio_StopVoice(Audio_FindVoice(ids[0]), true);
    EXPECT_EQ(SourceOfVoice(Audio_PlaySimpleSound(kTone, 1.0, 1)), 0);
    EXPECT_EQ(SourceOfVoice(Audio_PlaySimpleSound(kTone, 1.0, 1)), 8);
}

TEST_F(AudioTest, StreamingVoicesAreStolenOnlyByStreamingSounds) {
    Audio_SetChannelCount(4);
    ASSERT_EQ(Audio_SourceCount(), 4);
    const int32_t music = Audio_PlaySimpleSound(kStream, 0.1, 1);
    for (int i = 0; i < 3; ++i) Audio_PlaySimpleSound(kTone, 10.0, 1);
    // Only the music has a lower priority, and a plain sound may not take a streaming voice.
    EXPECT_EQ(Audio_PlaySimpleSound(kTone, 5.0, 1), -1);
    EXPECT_TRUE(Audio_IsPlaying(music));
    EXPECT_GT(Audio_PlaySimpleSound(kCompressed, 5.0, 1), 0);
    EXPECT_FALSE(Audio_IsPlaying(music));
}

TEST_F(AudioTest, FadeOf1000MillisecondsAtSpeed30TakesThirtyFrames) {
    const int32_t voice = Audio_PlaySimpleSound(kTone, 1.0, 1);
    Audio_SetSoundGain(voice, 0.0f, 1000);
    for (int frame = 1; frame <= 29; ++frame) Audio_Tick();
    EXPECT_NEAR(Audio_GetSoundGain(voice), 1.0f / 30.0f, 1e-4);
    Audio_Tick();
    EXPECT_NEAR(Audio_GetSoundGain(voice), 0.0f, 1e-5);
    // The sound's own gain fades the same way and stays within 0..1.
    Audio_SetSoundGain(kTone, 3.0f, 0);
    EXPECT_FLOAT_EQ(Audio_GetSoundGain(kTone), 3.0f);
    Audio_SetSoundGain(kTone, 0.0f, 100);  // 100 / 33 = 3 frames
    for (int frame = 0; frame < 3; ++frame) Audio_Tick();
    EXPECT_FLOAT_EQ(Audio_GetSoundGain(kTone), 0.0f);
}

// Code waits for a faded voice to read exactly 0: the fade's last frame lands on its target, whatever
// its steps added up to.
TEST_F(AudioTest, AFadeEndsExactlyOnItsTarget) {
    for (const auto& [from, to, millis] : {std::tuple{0.45f, 0.0f, 2000}, std::tuple{0.0f, 0.45f, 2000},
                                           std::tuple{0.7f, 0.1f, 15000}, std::tuple{0.3f, 0.0f, 10000}}) {
        const int32_t voice = Audio_PlaySimpleSound(kTone, 1.0, 1);
        Audio_SetSoundGain(voice, from, 0);
        Audio_SetSoundGain(voice, to, millis);
        for (int frame = 0; frame < millis * 30 / 1000 + 5; ++frame) Audio_Tick();
        EXPECT_EQ(Audio_GetSoundGain(voice), to) << from << " to " << to << " over " << millis;
        Audio_SetSoundGain(kTone, from, 0);
        Audio_SetSoundGain(kTone, to, millis);
        for (int frame = 0; frame < millis * 30 / 1000 + 5; ++frame) Audio_Tick();
        EXPECT_EQ(Audio_GetSoundGain(kTone), to);
        Audio_StopSound(voice);
        Audio_SetSoundGain(kTone, 1.0f, 0);
    }
}

TEST_F(AudioTest, PitchIsKeptBetween0_0039And256) {
    const struct {
        float asked, kept;
    } cases[] = {{0.0f, 0.0039f}, {-3.0f, 0.0039f}, {1000.0f, 256.0f}, {2.0f, 2.0f}};
    const int32_t voice = Audio_PlaySimpleSound(kTone, 1.0, 1);
    for (const auto& c : cases) {
        Audio_SetSoundPitch(voice, c.asked);
        EXPECT_FLOAT_EQ(Audio_GetSoundPitch(voice), c.kept);
        Audio_SetSoundPitch(kTone, c.asked);
        EXPECT_FLOAT_EQ(Audio_GetSoundPitch(kTone), c.kept);
    }
}

TEST_F(AudioTest, SoftStopHidesTheVoiceAndStopsItsSourceOneFrameLater) {
    const int32_t voice = Audio_PlaySimpleSound(kTone, 1.0, 1);
    const uint32_t source = Audio_SourceName(0);
    ASSERT_TRUE(Audio_IsPlaying(voice));
    Audio_StopSound(voice);
    EXPECT_FALSE(Audio_IsPlaying(voice));
    EXPECT_FALSE(Audio_Exists(voice));
    EXPECT_EQ(PlatformAudio_SourceState(source), SourceState::Playing);
    Audio_Tick();
    EXPECT_EQ(PlatformAudio_SourceState(source), SourceState::Stopped);
}

TEST_F(AudioTest, PlaysOfMissingOrUnloadedSoundsAnswerAsTheirFailures) {
    EXPECT_EQ(Audio_PlaySimpleSound(kEmpty, 1.0, 0), 0);
    EXPECT_EQ(Audio_PlaySimpleSound(99, 1.0, 0), 0);
    EXPECT_NE(Log().find("Error: no sound exists for soundid 99\n"), std::string::npos);
    EXPECT_EQ(Audio_PlaySimpleSound(kGrouped, 1.0, 0), -1);
    EXPECT_EQ(Audio_PlaySoundAt(kGrouped, 0, 0, 0, 100, 1000, 1, 0, 1.0), 0);
    EXPECT_NE(Log().find("snd_grouped: Audio Group 1 is not loaded\n"), std::string::npos);
    const int32_t emitter = Audio_CreateEmitter();
    Audio_FreeEmitter(emitter);
    EXPECT_EQ(Audio_PlaySound(emitter, kTone, 0, 1.0), -1);
}

TEST_F(AudioTest, ADamagedSoundIsRefusedAndTheOthersStillPlay) {
    EXPECT_NE(Log().find("Sound snd_damaged.wav refused: damaged WAVE data"), std::string::npos);
    // Its plays start nothing but still answer a voice id.
    const int32_t damaged = Audio_PlaySimpleSound(kDamaged, 1.0, 0);
    EXPECT_GT(damaged, 400000);
    EXPECT_FALSE(Audio_IsPlaying(damaged));
    EXPECT_TRUE(Audio_IsPlaying(Audio_PlaySimpleSound(kTone, 1.0, 0)));
    EXPECT_TRUE(Audio_IsPlaying(Audio_PlaySimpleSound(kDecoded, 1.0, 0)));
    EXPECT_NEAR(Audio_GetSoundLength(kTone), 1.0f, 1e-3);
    EXPECT_NEAR(Audio_GetSoundLength(kDecoded), 1.0f, 0.01);
}

// Occurrences of `text` in the log.
size_t Count(const std::string& log, const std::string& text) {
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
}

// A start and a stop make one error query each; an error is still told apart by the
// call that raised it: one pending from before, a buffer the library refuses, a clean start.
TEST_F(AudioTest, OpenALErrorsOfAStartAndAStopAreLoggedAgainstTheCallThatRaisedThem) {
    constexpr uint32_t kUnknownSource = 0xFFFFFF;  // refused: AL_INVALID_NAME (40961)
    const std::vector<std::string> messages = {"Error before playing sample", "Error setting sample buffer",
                                               "Error playing simple sound", "Error playing sample",
                                               "Error stopping sound"};
    auto logged = [&](const std::string& from) {
        std::string found;
        for (const std::string& m : messages)
            if (size_t n = Count(Log().substr(from.size()), m); n > 0) found += m + " x" + std::to_string(n) + ";";
        return found;
    };

    std::string before = Log();
    const int32_t clean = Audio_PlaySimpleSound(kTone, 1.0, 1);
    Audio_StopAll(true);
    EXPECT_EQ(logged(before), "");
    EXPECT_FALSE(Audio_IsPlaying(clean));

    // An error left pending by an earlier call: the start itself went well.
    before = Log();
    PlatformAudio_SourceGain(kUnknownSource, 1.0f);
    const int32_t started = Audio_PlaySimpleSound(kTone, 1.0, 1);
    EXPECT_EQ(logged(before), "Error before playing sample x1;");
    EXPECT_NE(Log().find("Error before playing sample 0\n", before.size()), std::string::npos);
    EXPECT_TRUE(Audio_IsPlaying(started));

    // A start whose buffer the library refuses: reported, and nothing plays.
    CSoundAsset* tone = Audio_GetSoundAsset(kTone);
    const int32_t buffer = tone->alBuffer;
    tone->alBuffer = 0x7FFFFF;
    before = Log();
    const int32_t refused = Audio_PlaySimpleSound(kTone, 1.0, 1);
    const int32_t refusedAt = Audio_PlaySoundAt(kTone, 0, 0, 0, 100, 1000, 1, 1, 1.0);
    tone->alBuffer = buffer;
    EXPECT_EQ(logged(before), "Error setting sample buffer x2;");
    EXPECT_FALSE(Audio_IsPlaying(refused));
    EXPECT_FALSE(Audio_IsPlaying(refusedAt));

    // A hard stop of every voice with an error pending: one message, against the first voice stopped.
    before = Log();
    PlatformAudio_SourceGain(kUnknownSource, 1.0f);
    Audio_StopAll(true);
    EXPECT_EQ(logged(before), "Error stopping sound x1;");
    EXPECT_NE(Log().find("Error stopping sound 0 error code 40961\n", before.size()), std::string::npos);
    EXPECT_FALSE(Audio_IsPlaying(started));
    EXPECT_EQ(PlatformAudio_GetError(), 0);
}

TEST_F(AudioTest, ChannelCountsRoundUpToWholeThreadShares) {
    const struct {
        int32_t asked, sources;
    } cases[] = {{5, 8}, {1, 4}, {128, 128}, {9, 12}};
    for (const auto& c : cases) {
        Audio_SetChannelCount(c.asked);
        EXPECT_EQ(Audio_SourceCount(), c.sources) << c.asked;
    }
    const int32_t voice = Audio_PlaySimpleSound(kTone, 1.0, 1);
    Audio_SetChannelCount(12);  // the same count changes nothing
    EXPECT_TRUE(Audio_IsPlaying(voice));
}

TEST_F(AudioTest, TrackPositionOfASoundIsItsNextStartAndIgnoredBeyondItsLength) {
    Audio_SetTrackPos(kTone, 0.25f);
    EXPECT_FLOAT_EQ(Audio_GetTrackPos(kTone), 0.25f);
    Audio_SetTrackPos(kTone, 5.0f);
    EXPECT_FLOAT_EQ(Audio_GetTrackPos(kTone), 0.25f);
    const int32_t voice = Audio_PlaySimpleSound(kTone, 1.0, 0);
    EXPECT_NEAR(Audio_GetTrackPos(voice), 0.25f, 0.01);
}

TEST_F(AudioTest, EmittersAreReusedWithTheirSettingsAndGrowByEight) {
    std::vector<int32_t> emitters;
    for (int i = 0; i < 8; ++i) emitters.push_back(Audio_CreateEmitter());
    Audio_SetEmitterPitch(emitters[3], 2.0f);
    Audio_SetSoundPitch(kTone, 0.5f);
    const int32_t voice = Audio_PlaySound(emitters[3], kTone, 1, 1.0);
    ASSERT_GT(voice, 400000);
    EXPECT_EQ(Audio_CreateEmitter(), 8);
    EXPECT_FLOAT_EQ(Audio_GetEmitter(8)->pitch, 1.0f);
    Audio_FreeEmitter(emitters[3]);
    EXPECT_FALSE(Audio_IsPlaying(voice));
    EXPECT_EQ(Audio_CreateEmitter(), 3);
    EXPECT_FLOAT_EQ(Audio_GetEmitter(3)->pitch, 2.0f);
    EXPECT_EQ(Audio_ListenerGetData(1), -1);
    Audio_SetFalloffModel(7);
    EXPECT_NE(Log().find("Attempting to set audio falloff to unknown model\n"), std::string::npos);
}

}  // namespace
}  // namespace audiotest

namespace audiotest {
namespace {

// A container whose SOND entry of one sound and AUDO record of another point outside it.
class DamagedContainerTest : public AudioTest {
protected:
    void Damage(std::vector<uint8_t>& bytes) override {
        for (size_t at = 8; at + 8 <= bytes.size();) {
            uint32_t size;
            std::memcpy(&size, bytes.data() + at + 4, 4);
            const std::string tag(reinterpret_cast<const char*>(bytes.data() + at), 4);
            const uint32_t outside[2] = {static_cast<uint32_t>(bytes.size() - 8), static_cast<uint32_t>(bytes.size() - 2)};
            if (tag == "SOND") std::memcpy(bytes.data() + at + 8 + 4 + 4 * kDamaged, &outside[0], 4);
            if (tag == "AUDO") std::memcpy(bytes.data() + at + 8 + 4 + 4 * 1, &outside[1], 4);
            at += 8 + size;
        }
    }
};

TEST_F(DamagedContainerTest, EntriesAndRecordsOutsideTheContainerAreRefusedAndTheRestPlays) {
    EXPECT_NE(Log().find("Audio_Load: sound 4 refused: its entry does not fit in the container\n"), std::string::npos);
    EXPECT_NE(Log().find("Sound snd_compressed refused: its audio record does not fit in the container\n"),
              std::string::npos);
    EXPECT_FALSE(Audio_Exists(kDamaged));
    EXPECT_EQ(Audio_PlaySimpleSound(kDamaged, 1.0, 0), 0);
    // A compressed sound without its bytes fails on its stream thread; the tick after that frees its
    // voice (waited for up to 5 s: the thread may be slow to run on a loaded machine).
    const int32_t compressed = Audio_PlaySimpleSound(kCompressed, 1.0, 0);
    WaitUntilStopped(compressed);
    EXPECT_FALSE(Audio_IsPlaying(compressed));
    EXPECT_NE(Log().find("ov_open_callbacks error"), std::string::npos);
    EXPECT_TRUE(Audio_IsPlaying(Audio_PlaySimpleSound(kTone, 1.0, 0)));
    EXPECT_TRUE(Audio_IsPlaying(Audio_PlaySimpleSound(kStream, 1.0, 0)));
}

}  // namespace
}  // namespace audiotest
