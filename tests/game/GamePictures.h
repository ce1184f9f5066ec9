// Pictures the game drew, compared with stored PNG pictures. A picture is first reduced to the mean
// of each 4 x 4 block (a golden picture of the whole design is then a quarter of its size on each
// side); channels may then differ by a few steps, and a few blocks in a thousand by more (edges that
// another rasteriser covers differently).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "GameHarness.h"
#include "gfx/Image_Decode.h"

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

inline Picture Reduced(const Picture& p, int32_t block) {
    Picture r;
    r.width = p.width / block;
    r.height = p.height / block;
    r.pixels.resize(size_t(r.width) * size_t(r.height));
    for (int32_t y = 0; y < r.height; ++y) {
        for (int32_t x = 0; x < r.width; ++x) {
            uint32_t sum[4] = {0, 0, 0, 0};
            for (int32_t dy = 0; dy < block; ++dy)
                for (int32_t dx = 0; dx < block; ++dx)
                    for (int c = 0; c < 4; ++c) sum[c] += p.At(x * block + dx, y * block + dy) >> (8 * c) & 0xFF;
            uint32_t word = 0;
            for (int c = 0; c < 4; ++c) word |= (sum[c] / uint32_t(block * block)) << (8 * c);
            r.pixels[size_t(y) * size_t(r.width) + size_t(x)] = word;
        }
    }
    return r;
}

using test_picture::ReadPicture;
using test_picture::WritePicture;

constexpr int kChannelTolerance = 4;
constexpr int kOddBlocksPerThousand = 3;

// Compares the picture, reduced by blocks of block x block, with tests/game/golden/<name>.png; writes it when it is missing or when
// SWAPEM_WRITE_GOLDENS is set (the test then fails, so that a new picture is looked at before it is kept).
inline void ExpectMatchesGolden(const Picture& picture, const std::string& name, int32_t block = 4) {
    const Picture actual = block > 1 ? Reduced(picture, block) : picture;
    const std::string path = std::string(SWAPEM_SOURCE_DIR) + "/tests/game/golden/" + name + ".png";
    Picture golden;
    if (std::getenv("SWAPEM_WRITE_GOLDENS") != nullptr || !ReadPicture(path, &golden)) {
        ASSERT_TRUE(WritePicture(path, actual));
        ADD_FAILURE() << "wrote " << path << ": look at it before keeping it";
        return;
    }
    ASSERT_EQ(golden.width, actual.width);
    ASSERT_EQ(golden.height, actual.height);
    size_t odd = 0;
    for (size_t i = 0; i < actual.pixels.size(); ++i) {
        for (int shift = 0; shift < 32; shift += 8) {
            const int d = int(actual.pixels[i] >> shift & 0xFF) - int(golden.pixels[i] >> shift & 0xFF);
            if (d > kChannelTolerance || d < -kChannelTolerance) {
                ++odd;
                break;
            }
        }
    }
    EXPECT_LE(odd * 1000, actual.pixels.size() * kOddBlocksPerThousand)
        << odd << " blocks differ from " << path << "; the actual picture is in " << path << ".actual.png";
    if (odd * 1000 > actual.pixels.size() * kOddBlocksPerThousand) WritePicture(path + ".actual.png", actual);
}

}  // namespace game_test
