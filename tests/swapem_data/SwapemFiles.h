// The generated game data files of the build folder, read once for all tests.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gamedata/writer/ContainerReader.h"

namespace swapem_test {

// Turns names in the build folder into paths and bytes for the tests that include it. The
// container's bytes and its parsed form sit in function-local statics, so a test process reads and
// parses it at most once, on first use.
inline std::string BuildFile(const std::string& name) { return std::string(SWAPEM_BIN_DIR) + "/" + name; }

// A file that cannot be opened yields an empty vector, not an error, so callers check for
// emptiness themselves.
inline std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline const std::vector<uint8_t>& ContainerBytes() {
    static const std::vector<uint8_t> bytes = ReadFile(BuildFile("swapem.win"));
    return bytes;
}

inline const gamedata::ReadResult& Container() {
    static const gamedata::ReadResult result = gamedata::ReadContainer(ContainerBytes());
    return result;
}

inline const gamedata::GameData& Game() { return Container().game; }

// Splits at spaces only, and a run of spaces gives no empty word.
inline std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::string w;
    for (char c : text) {
        if (c == ' ') {
            if (!w.empty()) words.push_back(w);
            w.clear();
        } else {
            w += c;
        }
    }
    if (!w.empty()) words.push_back(w);
    return words;
}

}  // namespace swapem_test
