// What the loopback device hears: voices, stops, distance; streams advancing,
// looping and pausing; the older layer; the game's own sounds and music.
#include <fstream>
#include <iterator>

#include "AudioFixture.h"
#include "audio/Audio_Ogg.h"
#include "audio/Function_Audio.h"
#include "core/Function.h"
#include "support/BuiltinLookup.h"

namespace audiotest {
namespace {

TEST_F(AudioTest, OutputSoundsWhileAVoicePlaysAndIsSilentAFrameAfterItsStop) {
    EXPECT_LE(Render(1024), kSilent);
    const int32_t voice = Audio_PlaySimpleSound(kTone, 1.0, 1);
    EXPECT_GT(Render(1024), 3000);
    Audio_StopSound(voice);
    Audio_Tick();
    Render(256);  // the mixer's short ramp to the new gain
    EXPECT_LE(Render(1024), kSilent);
}

TEST_F(AudioTest, ASoundAtTheListenerIsLouderThanBeyondTheFalloffDistance) {
    Audio_SetFalloffModel(4);  // linear distance, clamped
    const int32_t near = Audio_PlaySoundAt(kTone, 0, 0, 0, 50, 1000, 1, 1, 1.0);
    Render(512);
    const int nearPeak = Render(2048);
    Audio_StopVoice(Audio_FindVoice(near), true);
    Audio_PlaySoundAt(kTone, 5000, 0, 0, 50, 1000, 1, 1, 1.0);
    Render(512);
    const int farPeak = Render(2048);
    EXPECT_GT(nearPeak, 3000);
    EXPECT_LT(farPeak, nearPeak / 10);
}

TEST_F(AudioTest, AStreamedSoundAdvancesItsTrackPositionAndLoopsBelowItsLength) {
    const float length = Audio_GetSoundLength(kStream);
    ASSERT_NEAR(length, 1.0f, 0.01);
    const int32_t voice = Audio_PlaySimpleSound(kStream, 1.0, 1);
    ASSERT_GT(voice, 400000);
    float previous = 0.0f, highest = 0.0f;
    bool wrapped = false;
    int peak = 0;
    // Mixed in pieces with a tick after each, as frames would, until the position has gone round:
    // about 1.1 s of audio once the stream's thread keeps up.
    EXPECT_TRUE(Eventually(
        [&] {
            peak = std::max(peak, Render(1024));
            Audio_Tick();
            const float position = Audio_GetTrackPos(voice);
            EXPECT_LT(position, length);
            // Gone round: from near its end to near its start (a source that ran dry while its
            // thread was late reads back to the start of its two queued pieces, under 0.2 s).
            if (position < previous - length / 2) wrapped = true;
            highest = std::max(highest, position);
            previous = position;
            return wrapped;
        },
        20.0, 4000));
    EXPECT_GT(peak, 3000);
    EXPECT_GT(highest, 0.5f);
    EXPECT_TRUE(wrapped);
    EXPECT_TRUE(Audio_IsPlaying(voice));
}

TEST_F(AudioTest, AStreamThatEndsFreesItsVoice) {
    const int32_t voice = Audio_PlaySimpleSound(kCompressed, 1.0, 0);
    EXPECT_TRUE(Audio_IsPlaying(voice));
    // Mixed as frames would until the voice is freed: not before the whole second was heard.
    int peak = 0;
    int32_t mixed = 0;
    EXPECT_TRUE(Eventually(
        [&] {
            peak = std::max(peak, Render(1024));
            mixed += 1024;
            Audio_Tick();
            return !Audio_IsPlaying(voice);
        },
        20.0, 3000));
    EXPECT_GT(peak, 3000);
    EXPECT_GE(mixed, 44100);
    EXPECT_LE(Render(1024), kSilent);
}

TEST_F(AudioTest, APausePostedWhileThePlayIsPendingPausesTheStream) {
    const int32_t voice = Audio_PlaySimpleSound(kStream, 1.0, 1);
    Audio_PauseSound(voice);  // before the stream thread has taken the play
    EXPECT_TRUE(Eventually([&] { return Audio_IsPaused(voice); }));  // once the thread has opened it
    EXPECT_LE(Render(2048), kSilent);
    Audio_ResumeSound(voice);
    EXPECT_TRUE(Eventually([] { return Render(1024) > 3000; }, 10.0, 3000));
}

// The stream thread takes a play and opens its stream before the source plays: a pause posted in
// between (the play no longer pending, the source not yet playing), or a resume after it, is not
// lost. The posts come at spread moments after the play, so that some fall in that stretch.
TEST_F(AudioTest, APauseOrResumePostedAsTheStreamOpensHolds) {
    const CSoundAsset* stream = Audio_GetSoundAsset(kStream);
    // The source of the voice: what the stream thread really did with it.
    auto sourceState = [](int32_t voice) {
        const AudioVoice* v = Audio_FindVoice(voice);
        return v != nullptr ? PlatformAudio_SourceState(Audio_SourceName(v->sourceIndex)) : SourceState::Initial;
    };
    // Each play ends with its stream closed by the thread, so no source keeps what an earlier play left.
    auto stopAndClose = [&](int32_t voice) {
        Audio_StopSound(voice);
        ASSERT_TRUE(Eventually([&] {
            Audio_Tick();
            return !Audio_IsPlaying(voice) && !Audio_Streamer().HoldsSound(stream);
        }));
    };
    for (int delay = 0; delay < 40; ++delay) {
        SCOPED_TRACE(delay);
        const int32_t voice = Audio_PlaySimpleSound(kStream, 1.0, 1);
        usleep(static_cast<useconds_t>(delay * 25));
        Audio_PauseSound(voice);
        EXPECT_TRUE(Audio_IsPaused(voice));  // the game's word, at once
        ASSERT_TRUE(Eventually([&] { return sourceState(voice) == SourceState::Paused; }, 5.0, 500));
        EXPECT_LE(Render(2048), kSilent);
        stopAndClose(voice);
    }
    for (int delay = 0; delay < 40; ++delay) {
        SCOPED_TRACE(delay);
        const int32_t voice = Audio_PlaySimpleSound(kStream, 1.0, 1);
        Audio_PauseSound(voice);  // pending with the play
        usleep(static_cast<useconds_t>(delay * 25));
        Audio_ResumeSound(voice);
        EXPECT_FALSE(Audio_IsPaused(voice));
        ASSERT_TRUE(Eventually([&] { return sourceState(voice) == SourceState::Playing && Render(1024) > 3000; }, 5.0,
                               500));
        // A pause that came late (the resume lost) would show here.
        usleep(20000);
        EXPECT_EQ(sourceState(voice), SourceState::Playing);
        stopAndClose(voice);
    }
}

TEST_F(AudioTest, AStopPostedBeforeTheThreadsPassNeverOpensTheStream) {
    const int32_t voice = Audio_PlaySimpleSound(kStream, 1.0, 1);
    Audio_StopVoice(Audio_FindVoice(voice), true);
    // The thread's next pass takes the play and the stop together.
    const CSoundAsset* stream = Audio_GetSoundAsset(kStream);
    EXPECT_TRUE(Eventually([&] { return !Audio_Streamer().HoldsSound(stream); }));
    Audio_Tick();
    EXPECT_FALSE(Audio_IsPlaying(voice));
    for (AudioVoice* v : Audio_Voices()) EXPECT_FALSE(v->active);
    EXPECT_LE(Render(2048), kSilent);
}

TEST_F(AudioTest, AMissingStreamFileIsReportedAndPlaysNothing) {
    std::filesystem::remove(folder + "stream_test.ogg");
    CSoundAsset* sound = Audio_GetSoundAsset(kStream);
    sound->path.clear();
    EXPECT_EQ(Audio_GetSoundLength(kStream), -1.0f);
    EXPECT_NE(Log().find("can't find file for stream_test.ogg"), std::string::npos);
    const int32_t voice = Audio_PlaySimpleSound(kStream, 1.0, 1);
    EXPECT_FALSE(Audio_IsPlaying(voice));
    EXPECT_NE(Log().find("COggAudio::PlaySound- could not find audio file for sound stream_test.ogg\n"),
              std::string::npos);
}

// ---- Built-ins --------------------------------------------------------------------

TypedValue Call(const char* name, std::vector<double> arguments, double preset = -7.0) {
    const TBuiltinFunction f = FindBuiltin(name).function;
    std::vector<TypedValue> args(arguments.size());
    for (size_t i = 0; i < arguments.size(); ++i) Builtin_SetReal(args[i], arguments[i]);
    TypedValue result;
    Builtin_SetReal(result, preset);
    f(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
    return result;
}

TEST_F(AudioTest, BuiltinsAnswerAndWithNoAudioLeaveTheirResultUntouched) {
    if (Function_Count() == 0) InitAudioFunctions();
    EXPECT_EQ(Call("audio_play_sound", {kTone, 1, 0}).real, 400001);
    EXPECT_EQ(Call("audio_system", {}).real, 1);
    EXPECT_EQ(Call("audio_emitter_get_pitch", {42}).real, 1);
    EXPECT_EQ(Call("audio_music_is_playing", {}).real, 0);
    EXPECT_NE(Log().find("audio_music_is_playing :: deprecated function\n"), std::string::npos);
    g_NoAudio = true;
    EXPECT_EQ(Call("audio_system", {}).real, -7);
    EXPECT_EQ(Call("audio_play_sound", {kTone, 1, 0}).real, -7);
    g_NoAudio = false;
}

// ---- The older layer -----------------------------------------------------------------

TEST_F(AudioTest, LegacyLayerFadesCountFramesAndMusicFailsWithoutLeakingAnAlias) {
    Sound_Clear();
    g_AudioEngineFlag = false;
    ReadAudioChunks(container);
    ASSERT_TRUE(Sound_Exists(kTone));
    EXPECT_STREQ(Sound_Name(kTone), "snd_tone");
    EXPECT_EQ(Sound_Find("snd_decoded"), kDecoded);
    CLegacySound* tone = Sound_Data(kTone);
    const int32_t slot = tone->GetHardwareSlot();
    ASSERT_NE(Sound_GetSlot(slot)->sound, nullptr);
    Sound_SetVolume(slot, 0.0, 1000);
    for (int frame = 0; frame < 29; ++frame) Sound_Tick();
    EXPECT_NEAR(Sound_GetSlot(slot)->sound->gain, 1.0f / 30.0f, 1e-4);
    Sound_Tick();
    EXPECT_FLOAT_EQ(Sound_GetSlot(slot)->sound->gain, 0.0f);
    // A fifth play while four copies play restarts the first source.
    for (int i = 0; i < 5; ++i) Sound_Play("snd_tone.wav", slot, false);
    EXPECT_EQ(Sound_GetSlot(slot)->sound->next, 1);
    EXPECT_TRUE(Sound_IsPlaying("snd_tone.wav", slot));
    // MIDI names play the MP3 beside them; MCI is not there, so nothing opens and no alias stays behind.
    Sound_Play("x.midi", -1, true);
    EXPECT_NE(Log().find("error opening mp3 file " + folder + "x.mp3 - "), std::string::npos);
    EXPECT_EQ(Log().find("x.mmp3"), std::string::npos);
    EXPECT_EQ(Sound_MusicAlias(), 0);
    EXPECT_FALSE(Sound_IsPlaying("x.midi", -1));
    Sound_Play("y.mp3", -1, false);
    EXPECT_STREQ(Sound_CurrentMusic(), "y.mp3");
    EXPECT_EQ(Sound_MusicAlias(), 0);
    Sound_Stop("y.mp3", -1);
    EXPECT_STREQ(Sound_CurrentMusic(), "");
    EXPECT_STREQ(Sound_Name(kEmpty), "<undefined>");
}

// ---- The game's own sounds --------------------------------------------------------------

TEST(SwapemAudio, TheGamesSoundsAndMusicLoadAndPlayWithoutError) {
    std::ifstream file(std::string(SWAPEM_BIN_DIR) + "/swapem.win", std::ios::binary);
    ASSERT_TRUE(file.good());
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    TErrStreamConsole log;
    tagIConsole* saved = dbg_csol;
    dbg_csol = &log;
    FileArea_SetProgramFolder((std::string(SWAPEM_BIN_DIR) + "/").c_str());
    g_NoAudio = false;
    g_AudioEngineFlag = true;
    ASSERT_TRUE(PlatformAudio_OpenLoopback(44100));
    Sound_Clear();
    ReadAudioChunks(bytes);
    Sound_SystemInit();
    Audio_PrepareSounds();
    ASSERT_EQ(Audio_GetSoundCount(), 26);
    int streamed = 0;
    for (int32_t sound = 0; sound < 26; ++sound) {
        if (Audio_GetType(sound) == 1) {
            ++streamed;
            EXPECT_GT(Audio_GetSoundLength(sound), 0.5f) << Audio_GetName(sound);
        }
        const int32_t voice = Audio_PlaySimpleSound(sound, 10.0, 0);
        EXPECT_TRUE(Audio_IsPlaying(voice)) << Audio_GetName(sound);
    }
    EXPECT_EQ(streamed, 6);
    int peak = 0;
    for (int step = 0; step < 20; ++step) {
        peak = std::max(peak, Render(1024));
        usleep(3000);
        Audio_Tick();
    }
    EXPECT_GT(peak, 1000);
    Sound_SystemQuit();
    Sound_Clear();
    g_AudioEngineFlag = false;
    dbg_csol = saved;
    const std::string text = log.text != nullptr ? log.text : "";
    for (const char* bad : {"refused", "rror", "could not", "can't"})
        EXPECT_EQ(text.find(bad), std::string::npos) << text;
}

}  // namespace
}  // namespace audiotest
