// Pictures read back from the device in tests, and their PNG files: words
// 0xAARRGGBB, rows from the top.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gfx/Image_Decode.h"

namespace test_picture {

struct Picture {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

inline bool WritePicture(const std::string& path, const Picture& p) {
    std::vector<uint8_t> rgba(p.pixels.size() * 4);
    for (size_t i = 0; i < p.pixels.size(); ++i) {
        const uint32_t w = p.pixels[i];
        rgba[i * 4] = uint8_t(w >> 16);
        rgba[i * 4 + 1] = uint8_t(w >> 8);
        rgba[i * 4 + 2] = uint8_t(w);
        rgba[i * 4 + 3] = uint8_t(w >> 24);
    }
    return write_png_file(path.c_str(), rgba.data(), p.width, p.height);
}

inline bool ReadPicture(const std::string& path, Picture* out) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    int32_t w = 0, h = 0;
    const uint8_t* pixels = Image_DecodePNG(bytes.data(), uint32_t(bytes.size()), &w, &h, false);
    if (pixels == nullptr) return false;
    out->width = w;
    out->height = h;
    out->pixels.resize(size_t(w) * size_t(h));
    std::memcpy(out->pixels.data(), pixels, out->pixels.size() * 4);
    Image_ReleasePNGDecoder();
    return true;
}

}  // namespace test_picture
