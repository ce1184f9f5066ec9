// WAVE images and audio-group files. The first byte picks the reader: a WAVE
// image alone, or a group file bound to the sounds of group 1 of a small
// game, whose records are then read as WAVE images the way the group's
// loader prepares them. A parsed image's samples lie inside the bytes given.
#include <cstring>

#include "FuzzTargets.h"
#include "audio/Audio_Engine.h"
#include "audio/Audio_Groups.h"
#include "audio/Audio_Wave.h"
#include "audio/Sound_Main.h"
#include "core/Chunk_Context.h"
#include "gamedata/writer/ContainerWriter.h"

namespace {

void Wave(const uint8_t* data, uint32_t size) {
    WaveData wave;
    const char* why = nullptr;
    if (!Wave_Parse(data, size, &wave, &why)) return;
    FuzzCheck(wave.samples >= data && wave.samples + wave.bytes <= data + size, "WAVE samples outside the image");
    FuzzCheck(wave.channels == 1 || wave.channels == 2, "a WAVE image of another channel count");
    // Every sample byte can be read.
    uint32_t sum = 0;
    for (uint32_t i = 0; i < wave.bytes; i += 97) sum += wave.samples[i];
    (void)sum;
}

// A container with three sounds: one of group 0 and two of group 1 (records 0 and 1 of the group's file).
const std::vector<uint8_t>& GroupGame() {
    static const std::vector<uint8_t> bytes = [] {
        gamedata::GameData game;
        game.header.gameName = "groups";
        gamedata::AddAudio(game, std::vector<uint8_t>(64, 0));
        for (int i = 0; i < 3; ++i) {
            gamedata::Sound s;
            s.name = "snd_" + std::to_string(i);
            s.kind = 101;
            s.fileName = s.name + ".wav";
            s.audioIndex = i == 0 ? 0 : i - 1;
            s.group = i == 0 ? 0 : 1;
            game.sounds.push_back(s);
        }
        game.audioGroups = {"audiogroup_default", "audiogroup_effects"};
        return gamedata::WriteContainer(game);
    }();
    return bytes;
}

void GroupFile(const uint8_t* data, uint32_t size) {
    const std::vector<uint8_t>& game = GroupGame();
    const ChunkContext context{game.data(), static_cast<uint32_t>(game.size()), true};
    Sound_Clear();
    for (size_t at = 8; at + 8 <= game.size();) {
        uint32_t length;
        std::memcpy(&length, game.data() + at + 4, 4);
        const std::string tag(reinterpret_cast<const char*>(game.data() + at), 4);
        if (tag == "SOND") Audio_ReadSOND(game.data() + at + 8, length, context);
        if (tag == "AGRP") Audio_ReadAGRP(game.data() + at + 8, length, context);
        at += 8 + length;
    }
    if (AudioGroup_ReadFile(data, static_cast<int32_t>(size), 1)) {
        for (int32_t i = 0; i < 3; ++i) {
            const CSoundAsset* sound = Audio_GetSoundAsset(i);
            if (sound == nullptr || sound->group != 1 || sound->data == nullptr) continue;
            FuzzCheck(sound->data >= data && sound->data + sound->dataLength <= data + size,
                      "a group record outside the group's file");
            Wave(sound->data, sound->dataLength);
        }
    }
    Sound_Clear();
}

}  // namespace

int Fuzz_Wave(const uint8_t* data, size_t size) {
    if (size < 1 || size > UINT32_MAX) return 0;
    const uint8_t* rest = data + 1;
    const uint32_t length = static_cast<uint32_t>(size - 1);
    if (data[0] % 2 == 0) Wave(rest, length);
    else GroupFile(rest, length);
    return 0;
}
