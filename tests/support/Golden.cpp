#include "support/Golden.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace test_picture {

void ExpectMatchesGoldenFile(const Picture& actual, const std::string& goldenPath, GoldenTolerance tolerance,
                             const char* unit) {
    Picture golden;
    if (std::getenv("SWAPEM_WRITE_GOLDENS") != nullptr || !ReadPicture(goldenPath, &golden)) {
        ASSERT_TRUE(WritePicture(goldenPath, actual));
        ADD_FAILURE() << "wrote " << goldenPath << ": look at it before keeping it";
        return;
    }
    ASSERT_EQ(golden.width, actual.width);
    ASSERT_EQ(golden.height, actual.height);
    size_t odd = 0;
    for (size_t i = 0; i < actual.pixels.size(); ++i) {
        for (int shift = 0; shift < 32; shift += 8) {
            const int d = int(actual.pixels[i] >> shift & 0xFF) - int(golden.pixels[i] >> shift & 0xFF);
            if (d > tolerance.channel || d < -tolerance.channel) {
                ++odd;
                break;
            }
        }
    }
    const bool matches = odd * 1000 <= actual.pixels.size() * size_t(tolerance.oddPerThousand);
    EXPECT_TRUE(matches) << odd << " " << unit << " of " << actual.pixels.size() << " differ from " << goldenPath
                         << "; the actual picture is in " << goldenPath << ".actual.png";
    if (!matches) WritePicture(goldenPath + ".actual.png", actual);
}

}  // namespace test_picture
