// A small game container with sounds of every kind, the audio engine started
// over a real OpenAL loopback device, and helpers to hear what it mixes.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/Core_Seams.h"
#include "audio/Audio_Engine.h"
#include "audio/Sound_Main.h"
#include "core/Console.h"
#include "data/File_Area.h"
#include "gamedata/swapem/Sound_Synth.h"
#include "gamedata/writer/ContainerWriter.h"
#include "platform/audio/Platform_Audio.h"
#include "core/RunSettings.h"
#include "support/Test_Console.h"

namespace audiotest {

inline std::vector<float> Sine(float seconds, float amplitude, float hz = 440.0f) {
    std::vector<float> samples(static_cast<size_t>(seconds * 44100.0f));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = amplitude * std::sin(2.0f * 3.14159265f * hz * static_cast<float>(i) / 44100.0f);
    return samples;
}

inline gamedata::Sound MakeSound(const std::string& name, int32_t kind, const std::string& file, int32_t index) {
    gamedata::Sound s;
    s.name = name;
    s.kind = kind;
    s.fileName = file;
    s.audioIndex = index;
    return s;
}

// Hands the SOND, AGRP and AUDO chunks of a container to the audio readers.
inline void ReadAudioChunks(const std::vector<uint8_t>& bytes) {
    const ChunkContext context{bytes.data(), static_cast<uint32_t>(bytes.size()), true};
    for (size_t at = 8; at + 8 <= bytes.size();) {
        uint32_t size;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        const uint8_t* body = bytes.data() + at + 8;
        const std::string tag(reinterpret_cast<const char*>(bytes.data() + at), 4);
        if (tag == "SOND") Audio_ReadSOND(body, size, context);
        if (tag == "AGRP") Audio_ReadAGRP(body, size, context);
        if (tag == "AUDO") Audio_ReadAUDO(body, size, context);
        at += 8 + size;
    }
}

// The mixer dithers its 16-bit output: silence is a peak of a few units.
constexpr int kSilent = 4;

// Peak of the absolute sample values over `frames` stereo frames mixed by the loopback device.
inline int Render(int frames) {
    std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
    PlatformAudio_RenderLoopback(out.data(), frames);
    int peak = 0;
    for (int16_t v : out) peak = std::max(peak, std::abs(static_cast<int>(v)));
    return peak;
}

// Polls `done` (pollMicros apart) until it holds or `seconds` of real time have passed; whether it
// held. The stream, group and sync threads pass by the wall clock and may be slow to be scheduled on
// a busy machine: a wait for their part ends when they have done it, with a deadline far beyond it.
template <typename Done>
bool Eventually(Done done, double seconds = 10.0, int pollMicros = 2000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        usleep(static_cast<useconds_t>(pollMicros));
    }
    return true;
}

// Sound indices of the fixture container.
enum : int32_t {
    kTone = 0,        // plain WAVE, 1 s
    kStream = 1,      // streamed Ogg file beside the program, 1 s, looping music
    kCompressed = 2,  // Ogg bytes in the container, decoded while playing
    kDecoded = 3,     // Ogg bytes decoded whole when prepared
    kDamaged = 4,     // WAVE whose data chunk claims more bytes than it has
    kEmpty = 5,       // no entry
    kGrouped = 6,     // a sound of audio group 1, which is never loaded
};

class AudioTest : public testing::Test {
protected:
    TErrStreamConsole* log = nullptr;
    tagIConsole* savedConsole = nullptr;
    std::string folder;
    std::vector<uint8_t> container;

    static int32_t Speed30() { return 30; }

    virtual void Describe(gamedata::GameData& game) {
        gamedata::AddAudio(game, swapem::WaveFile(Sine(1.0f, 0.5f), 44100));                     // record 0
        const std::vector<uint8_t> ogg = swapem::EncodeVorbis(Sine(1.0f, 0.5f, 330.0f), 44100, 7);
        gamedata::AddAudio(game, ogg);                                                          // record 1
        std::vector<uint8_t> damaged = swapem::WaveFile(Sine(0.1f, 0.5f), 44100);
        damaged[40] = 0xFF;  // the data chunk's length, now far beyond the image
        damaged[41] = 0xFF;
        damaged[42] = 0xFF;
        gamedata::AddAudio(game, damaged);                                                      // record 2
        game.sounds.push_back(MakeSound("snd_tone", 101, "snd_tone.wav", 0));
        game.sounds.push_back(MakeSound("snd_stream", 100, "stream_test.ogg", -1));
        game.sounds.push_back(MakeSound("snd_compressed", 102, "snd_compressed.ogg", 1));
        game.sounds.push_back(MakeSound("snd_decoded", 103, "snd_decoded.ogg", 1));
        game.sounds.push_back(MakeSound("snd_damaged", 101, "snd_damaged.wav", 2));
        game.sounds.push_back(std::nullopt);
        gamedata::Sound grouped = MakeSound("snd_grouped", 101, "snd_grouped.wav", 0);
        grouped.group = 1;
        game.sounds.push_back(grouped);
        game.audioGroups = {"audiogroup_default", "audiogroup_music"};
        gamedata::WriteBytesToFile(folder + "stream_test.ogg", ogg);
    }

    // Damages the written container before it is read (none by default).
    virtual void Damage(std::vector<uint8_t>&) {}

    void SetUp() override {
        savedConsole = dbg_csol;
        log = new TestConsole();
        dbg_csol = log;
        folder = testing::TempDir() + "audio_" + std::to_string(getpid()) + "/";
        std::filesystem::create_directories(folder);
        FileArea_SetProgramFolder(folder.c_str());
        g_NoAudio = false;
        g_AudioEngineFlag = true;
        g_CoreSeam.frameRate.Set(Speed30);
        ASSERT_TRUE(PlatformAudio_OpenLoopback(44100));
        gamedata::GameData game;
        game.header.gameName = "audio";
        Describe(game);
        container = gamedata::WriteContainer(game);
        Damage(container);
        Sound_Clear();
        ReadAudioChunks(container);
        ASSERT_TRUE(Sound_SystemInit());
        Sound_Prepare();
        Audio_PrepareSounds();
    }

    void TearDown() override {
        Sound_SystemQuit();
        Sound_Clear();
        PlatformAudio_Close();
        g_AudioEngineFlag = false;
        dbg_csol = savedConsole;
        delete log;
        std::filesystem::remove_all(folder);
    }

    std::string Log() const { return log->text != nullptr ? log->text : ""; }

    // Mixes audio in small pieces with ticks between them, as frames would, so stream threads keep up.
    int Hear(double seconds) {
        int peak = 0;
        for (int done = 0; done < static_cast<int>(seconds * 44100.0); done += 1024) {
            peak = std::max(peak, Render(1024));
            usleep(3000);
        }
        return peak;
    }

    // Ticks until a voice stops, for up to 5 s: a stream that fails does so on its own thread, which may
    // be slow to run on a loaded machine, and the tick after that frees its voice.
    static void WaitUntilStopped(int32_t voice) {
        for (int waited = 0; waited < 500 && Audio_IsPlaying(voice); ++waited) {
            usleep(10000);
            Audio_Tick();
        }
    }
};

}  // namespace audiotest
