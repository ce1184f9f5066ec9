// A picture compared with a stored PNG picture (a golden picture) within a tolerance: channels may
// differ by a few steps, and a few pixels in a thousand by more (edges that another rasteriser covers
// differently). The picture is written in the golden's place when the golden is missing or when
// SWAPEM_WRITE_GOLDENS is set, and the test then fails, so that a new picture is looked at before it
// is kept; a picture that does not match is written under the build folder, in test-actual/ with the
// golden's path below tests/ (the failure message names it).
#pragma once

#include <string>

#include "support/Test_Picture.h"

namespace test_picture {

struct GoldenTolerance {
    int channel = 4;         // steps a channel may differ by
    int oddPerThousand = 3;  // pixels in a thousand that may differ by more
};

// `unit` names what a pixel of the picture stands for in the failure message ("pixels", "blocks").
void ExpectMatchesGoldenFile(const Picture& actual, const std::string& goldenPath, GoldenTolerance tolerance,
                             const char* unit = "pixels");

}  // namespace test_picture
