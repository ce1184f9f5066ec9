// A small two-bone skeleton for the tests: its JSON, its atlas over a 16 x 4
// page (red, green and blue 4 x 4 regions and a white one), the page as PNG
// bytes, and a container sprite entry of kind 2 holding all three.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "asset/Skeleton_Sprite.h"
#include "gamedata/writer/GameData.h"
#include "gfx/Image_Decode.h"

namespace skeleton_fixture {

// Bones: root, upper (pointing up, 40 long), lower (at upper's end). Slots
// carry a red bar on upper, a green bar on lower and a 20 x 20 bounding box
// around the root. "bend" turns lower from 0 to 90 degrees over 2 s.
inline const char* Json() {
    return R"({
 "bones": [
  {"name": "root"},
  {"name": "upper", "parent": "root", "length": 40, "rotation": 90},
  {"name": "lower", "parent": "upper", "length": 40, "x": 40}
 ],
 "slots": [
  {"name": "upper", "bone": "upper", "attachment": "red"},
  {"name": "lower", "bone": "lower", "attachment": "green"},
  {"name": "hit", "bone": "root", "attachment": "box"},
  {"name": "empty", "bone": "root"}
 ],
 "skins": {
  "default": {
   "upper": {"red": {"x": 20, "width": 40, "height": 10}},
   "lower": {"green": {"x": 20, "width": 40, "height": 10}},
   "hit": {"box": {"type": "boundingbox", "vertices": [-10, -10, 10, -10, 10, 10, -10, 10]}}
  },
  "blue": {"lower": {"green": {"name": "blue", "x": 20, "width": 40, "height": 10}}}
 },
 "animations": {
  "bend": {"bones": {"lower": {"rotate": [{"time": 0, "angle": 0}, {"time": 2, "angle": 90}]}}},
  "wave": {"bones": {"upper": {"rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": -30}]}}}
 }
})";
}

inline const char* Atlas() {
    return "\nskel.png\nsize: 16,4\nformat: RGBA8888\nfilter: Nearest,Nearest\nrepeat: none\n"
           "red\n  rotate: false\n  xy: 0, 0\n  size: 4, 4\n  orig: 4, 4\n  offset: 0, 0\n  index: -1\n"
           "green\n  rotate: false\n  xy: 4, 0\n  size: 4, 4\n"
           "blue\n  rotate: false\n  xy: 8, 0\n  size: 4, 4\n";
}

// The page: red, green, blue and white 4 x 4 blocks, opaque.
inline std::vector<uint8_t> PagePng(const std::string& scratchPath) {
    const uint8_t colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    std::vector<uint8_t> rgba(16 * 4 * 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 16; ++x) {
            uint8_t* p = &rgba[size_t(y * 16 + x) * 4];
            p[0] = colours[x / 4][0], p[1] = colours[x / 4][1], p[2] = colours[x / 4][2], p[3] = 255;
        }
    write_png_file(scratchPath.c_str(), rgba.data(), 16, 4);
    std::vector<uint8_t> bytes;
    if (std::FILE* f = std::fopen(scratchPath.c_str(), "rb")) {
        uint8_t chunk[4096];
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
        std::fclose(f);
    }
    std::remove(scratchPath.c_str());
    return bytes;
}

inline std::string Scrambled(const std::string& text) {
    std::string s = text;
    Skeleton_Scramble(reinterpret_cast<uint8_t*>(s.data()), s.size());
    return s;
}

// A skeleton sprite entry for the container writer.
inline gamedata::Sprite Sprite(const std::string& name, const std::string& scratchPng, const std::string& json = Json(),
                               const std::string& atlas = Atlas()) {
    gamedata::Sprite s;
    s.name = name;
    s.extended = true;
    s.kind = 2;
    s.skeleton.json = Scrambled(json);
    s.skeleton.atlas = Scrambled(atlas);
    s.skeleton.texture = PagePng(scratchPng);
    s.skeleton.textureWidth = 16;
    s.skeleton.textureHeight = 4;
    return s;
}

}  // namespace skeleton_fixture
