// Pictures the game drew, compared with stored PNG pictures. A picture is first reduced to the mean
// of each 4 x 4 block (a golden picture of the whole design is then a quarter of its size on each
// side); channels may then differ by a few steps, and a few blocks in a thousand by more (edges that
// another rasteriser covers differently).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "GameHarness.h"
#include "support/Golden.h"

namespace game_test {

// The part of a picture from (x, y), w x h.
inline Picture Cropped(const Picture& p, int32_t x, int32_t y, int32_t w, int32_t h) {
    Picture c;
    c.width = w;
    c.height = h;
    for (int32_t row = 0; row < h; ++row)
        for (int32_t column = 0; column < w; ++column) c.pixels.push_back(p.At(x + column, y + row));
    return c;
}

using test_picture::Reduced;

// Compares the picture, reduced by blocks of block x block, with tests/game/golden/<name>.png (see
// support/Golden.h): channels within 4 steps, at most 3 blocks in a thousand further off.
inline void ExpectMatchesGolden(const Picture& picture, const std::string& name, int32_t block = 4) {
    const Picture actual = block > 1 ? Reduced(picture, block) : picture;
    const std::string path = std::string(SWAPEM_SOURCE_DIR) + "/tests/game/golden/" + name + ".png";
    test_picture::ExpectMatchesGoldenFile(actual, path, {4, 3}, "blocks");
}

}  // namespace game_test
