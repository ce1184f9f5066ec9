/*
 * Moves pictures between PNG files, the back buffer and memory, and shrinks them by averaging.
 * Every route ends in the same packed words, so a picture read from a file can be compared with
 * one read from the device.
 */
#include "support/Test_Picture.h"

#include <cstdio>
#include <cstring>

#include "core/MemoryManager.h"
#include "gfx/Graphics_ReadBack.h"
#include "gfx/Image_Decode.h"

namespace test_picture {

bool WritePicture(const std::string& path, const Picture& p) {
    std::vector<uint8_t> rgba(p.pixels.size() * 4);
    for (size_t i = 0; i < p.pixels.size(); ++i) {
        const uint32_t w = p.pixels[i];
        // Splits the word into the byte order R, G, B, A: 0xFF102030 is written as 10 20 30 FF.
        rgba[i * 4] = uint8_t(w >> 16);
        rgba[i * 4 + 1] = uint8_t(w >> 8);
        rgba[i * 4 + 2] = uint8_t(w);
        rgba[i * 4 + 3] = uint8_t(w >> 24);
    }
    return write_png_file(path.c_str(), rgba.data(), p.width, p.height);
}

bool ReadPicture(const std::string& path, Picture* out) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    int32_t w = 0, h = 0;
    const uint8_t* pixels = Image_DecodePNG(bytes.data(), uint32_t(bytes.size()), &w, &h, false);
    // A failed read returns before the first write to out, which keeps its old contents.
    if (pixels == nullptr) return false;
    out->width = w;
    out->height = h;
    out->pixels.resize(size_t(w) * size_t(h));
    // The pixels are copied out before the decoder is released.
    std::memcpy(out->pixels.data(), pixels, out->pixels.size() * 4);
    Image_ReleasePNGDecoder();
    return true;
}

Picture ReadBackBuffer() {
    Picture p;
    uint32_t* pixels = Display_ReadWholeBackBuffer(&p.width, &p.height);
    if (pixels == nullptr) return p;
    p.pixels.assign(pixels, pixels + size_t(p.width) * size_t(p.height));
    MemoryManager::Free(pixels);
    return p;
}

Picture Reduced(const Picture& p, int32_t block) {
    Picture r;
    // block must be above zero. Division rounds down: width 10 with block 4 gives 2 columns, and
    // the last 2 pixels are never read.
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
            // The mean rounds down: 255, 0, 0, 0 in a 2 x 2 block gives 63. It stays within 0 to
            // 255, so no channel spills into the next.
            for (int c = 0; c < 4; ++c) word |= (sum[c] / uint32_t(block * block)) << (8 * c);
            r.pixels[size_t(y) * size_t(r.width) + size_t(x)] = word;
        }
    }
    return r;
}

}  // namespace test_picture
