// Audio: starting and stopping all 128 voices in one step against the same
// OpenAL calls made directly, and Ogg Vorbis decoding through the engine's
// decoder (16 KB pieces, as the stream threads read) against the Vorbis
// library's own file decode loop.
#include <AL/al.h>
#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "BenchTiming.h"
#include "audio/Audio_Engine.h"
#include "audio/Sound_Main.h"
#include "gamedata/writer/ContainerWriter.h"
#include "platform/audio/Platform_Audio.h"
#include "platform/audio/Platform_Ogg.h"
#include "core/RunSettings.h"

namespace {

// A 16-bit mono WAVE image of `samples` samples of a square wave.
std::vector<uint8_t> Wave(uint32_t samples) {
    // 44 bytes of header, then 2 bytes a sample: 44100 samples make 88244 bytes, and the RIFF size
    // field, which leaves out its own tag and size, holds 88236.
    std::vector<uint8_t> w(44 + samples * 2);
    // These copy the host's byte order straight into the image. WAVE fields are little-endian, so
    // the header comes out right only on a little-endian machine.
    auto u32 = [&](size_t at, uint32_t v) { std::memcpy(&w[at], &v, 4); };
    auto u16 = [&](size_t at, uint16_t v) { std::memcpy(&w[at], &v, 2); };
    std::memcpy(&w[0], "RIFF", 4);
    u32(4, static_cast<uint32_t>(w.size() - 8));
    std::memcpy(&w[8], "WAVEfmt ", 8);
    u32(16, 16);
    u16(20, 1);
    u16(22, 1);
    u32(24, 44100);
    u32(28, 88200);
    u16(32, 2);
    u16(34, 16);
    std::memcpy(&w[36], "data", 4);
    u32(40, samples * 2);
    // The sign flips every 50 samples, so a full period is 100 samples, or 441 Hz at 44100.
    // Samples 0-49 are -8000, 50-99 are 8000.
    for (uint32_t i = 0; i < samples; ++i) u16(44 + 2 * i, (i / 50) % 2 ? 8000 : static_cast<uint16_t>(-8000));
    return w;
}

// The sound takes the path of a real game's data: a container is written in memory, its chunks go
// to the engine's loaders, and the sound is prepared before any voice starts. Both sides then play
// that one prepared buffer.
void Voices() {
    gamedata::GameData game;
    game.header.gameName = "bench";
    gamedata::Sound sound;
    sound.name = "snd_bench";
    sound.kind = 101;
    sound.audioIndex = gamedata::AddAudio(game, Wave(44100));
    game.sounds.push_back(sound);
    const std::vector<uint8_t> bytes = gamedata::WriteContainer(game);
    const ChunkContext context{bytes.data(), static_cast<uint32_t>(bytes.size()), true};
    g_AudioEngineFlag = true;
    PlatformAudio_OpenLoopback(44100);
    // Each chunk is a 4-byte tag, a 4-byte size and the data. The walk starts past the outer tag
    // and size, so a chunk at 8 with 100 bytes of data puts the next at 116. The condition keeps
    // the header read inside the bytes.
    for (size_t at = 8; at + 8 <= bytes.size();) {
        uint32_t size;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        const std::string tag(reinterpret_cast<const char*>(bytes.data() + at), 4);
        if (tag == "SOND") Audio_ReadSOND(bytes.data() + at + 8, size, context);
        if (tag == "AUDO") Audio_ReadAUDO(bytes.data() + at + 8, size, context);
        at += 8 + size;
    }
    Sound_SystemInit();
    Audio_PrepareSounds();

    // The reference's own sources and buffer, set up the way the engine sets up a simple play.
    std::vector<ALuint> sources(128);
    alGenSources(128, sources.data());
    // Sound 0 is the only one in the container. Its buffer exists only once the sounds are
    // prepared, so this must follow Audio_PrepareSounds.
    const ALuint buffer = static_cast<ALuint>(Audio_GetSoundAsset(0)->alBuffer);

    constexpr int kRounds = 200;
    bench::Header("Audio voices: 128 started and stopped in one step");
    const bench::Pair t = bench::Compare(
        [&] {
            for (int r = 0; r < kRounds; ++r) {
                for (int v = 0; v < 128; ++v) bench::Keep(Audio_PlaySimpleSound(0, 1.0, 0));
                Audio_StopAll(true);
            }
        },
        [&] {
            for (int r = 0; r < kRounds; ++r) {
                for (ALuint s : sources) {
                    // A relative source at the origin sits on the listener, so distance doesn't
                    // change its volume.
                    alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
                    alSource3f(s, AL_POSITION, 0, 0, 0);
                    alSource3f(s, AL_VELOCITY, 0, 0, 0);
                    alSourcef(s, AL_GAIN, 1.0f);
                    alSourcef(s, AL_PITCH, 1.0f);
                    alSourcef(s, AL_MAX_DISTANCE, 100000.0f);
                    alSourcei(s, AL_BUFFER, static_cast<ALint>(buffer));
                    alSourcei(s, AL_LOOPING, AL_FALSE);
                    alSourcePlay(s);
                }
                for (ALuint s : sources) {
                    alSourceStop(s);
                    // OpenAL refuses to change the buffer of a playing source, so the stop has to
                    // come first.
                    alSourcei(s, AL_BUFFER, 0);
                }
            }
        },
        5);
    // 200 rounds of 128 voices give 25600 start and stop pairs to divide the time by.
    bench::LinePerItem("start + stop one voice (of 128)", 128, t.ours, t.reference, 128.0 * kRounds);
    // Deleting sources needs a current OpenAL context, so it comes before the sound system shuts
    // down.
    alDeleteSources(128, sources.data());
    Sound_SystemQuit();
    Sound_Clear();
}

void Decode(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A file that can't be opened also reads as empty, so a missing one skips this benchmark with
    // a message and the program still exits with 0.
    if (bytes.empty()) {
        std::printf("\n(no %s: build the game's data for the decode benchmark)\n", path.c_str());
        return;
    }
    std::vector<char> piece(16384);
    long decoded = 0;
    bench::Header("Ogg Vorbis decode (the game's menu music)");
    const bench::Pair t = bench::Compare(
        [&] {
            OggDecoder decoder;
            decoder.OpenMemory(bytes.data(), bytes.size());
            long total = 0;
            // A read may return less than the full piece, so the bytes are added up until a result
            // of zero or below ends the loop.
            for (long n; (n = decoder.Read(piece.data(), 16384)) > 0;) total += n;
            // Kept outside the lambda because the throughput line divides both sides' times by
            // this count.
            decoded = total;
        },
        [&] {
            OggVorbis_File vf;
            if (ov_fopen(path.c_str(), &vf) != 0) return;
            int section = 0;
            long total = 0;
            // The arguments 0, 2, 1 ask for little-endian, 16-bit, signed samples. Zero means the
            // end and a negative result an error, and either ends the loop.
            for (long n; (n = ov_read(&vf, piece.data(), 16384, 0, 2, 1, &section)) > 0;) total += n;
            bench::Keep(total);
            ov_clear(&vf);
        },
        5);
    // Throughput in decoded bytes; the ratio is how many times slower ours is.
    bench::LineThroughput("decode to 16-bit samples", static_cast<long>(bytes.size()), t.ours, t.reference,
                          static_cast<double>(decoded));
}

}  // namespace

int main() {
    g_NoAudio = false;
    Voices();
    Decode(std::string(BENCH_BIN_DIR) + "/snd_music_menu.ogg");
    return 0;
}
