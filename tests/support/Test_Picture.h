// Pictures read back from the device in tests, and their PNG files: words
// 0xAARRGGBB, rows from the top.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace test_picture {

struct Picture {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

bool WritePicture(const std::string& path, const Picture& p);
bool ReadPicture(const std::string& path, Picture* out);

// The whole back buffer as the device holds it now (empty when it cannot be read). Vertices still
// batched are not drawn first: a caller that drew through the batch flushes it.
Picture ReadBackBuffer();

// The mean of each block x block square, channel by channel (a picture of a block's size on each
// side fewer; what does not fill a block at the right and bottom edges is left out).
Picture Reduced(const Picture& p, int32_t block);

}  // namespace test_picture
