// Building Swap'em Frenzy's data: the container and the files that stand beside the program.
//
//   swapem::GeneratedData data = swapem::GenerateAll();
//   // data.container: the container bytes; data.files: lang.data, the music, the ini defaults
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "gamedata/writer/GameData.h"

namespace swapem {

// The whole description with its pictures, fonts and sounds, ready for the container writer.
// `music` receives the Ogg files of the streamed tracks (file name, bytes) when given.
gamedata::GameData BuildGameData(std::vector<std::pair<std::string, std::vector<uint8_t>>>* music = nullptr);

struct GeneratedData {
    std::vector<uint8_t> container;
    // Files beside the program: lang.data, snd_music_*.ogg, settings.default.ini, stats.default.ini.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
};
GeneratedData GenerateAll();

}  // namespace swapem
