#include "support/Golden.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace test_picture {

namespace {

// Where a picture that does not match its golden is written: under the build folder, so that a
// failing run leaves nothing in the source tree. The golden's folder and name below tests/ are kept
// (tests/game/golden/x.png -> <build>/test-actual/game/golden/x.png), so two goldens of one name in
// different folders cannot overwrite each other's picture.
std::string ActualPath(const std::string& goldenPath) {
    namespace fs = std::filesystem;
    const fs::path golden(goldenPath);
    fs::path relative = golden.filename();
    for (fs::path folder = golden.parent_path(); !folder.empty() && folder.has_relative_path();
         folder = folder.parent_path()) {
        if (folder.filename() == "tests") {
            relative = golden.lexically_relative(folder);
            break;
        }
    }
    const fs::path actual = fs::path(SWAPEM_BIN_DIR) / "test-actual" / relative;
    std::error_code ignored;
    fs::create_directories(actual.parent_path(), ignored);
    return actual.string();
}

}  // namespace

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
    if (matches) return;
    const std::string actualPath = ActualPath(goldenPath);
    const bool written = WritePicture(actualPath, actual);
    ADD_FAILURE() << odd << " " << unit << " of " << actual.pixels.size() << " differ from " << goldenPath
                  << (written ? "; the actual picture is in " + actualPath
                              : "; the actual picture could not be written to " + actualPath);
}

}  // namespace test_picture
