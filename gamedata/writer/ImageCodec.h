// Encoding texture pages (PNG and the "RAW " blob) and decoding them again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gamedata/writer/GameData.h"

namespace gamedata {

// Largest page side and pixel count a decoder accepts: guards against damaged size fields.
constexpr uint32_t kMaxImageSide = 16384;
constexpr uint64_t kMaxImagePixels = 16ull * 1024 * 1024;

// 8-bit RGBA, non-interlaced. Throws std::runtime_error when libpng fails.
std::vector<uint8_t> EncodePng(const Image& image);

// Decodes a PNG held in (data, size); false with a reason on any damage.
bool DecodePng(const uint8_t* data, size_t size, Image& out, std::string& error);

// "RAW " blob: magic, width, height, texel kind (0: 32-bit red, green, blue, alpha; 1: 16-bit texels of
// four 4-bit fields, stored so that reversing the four fields gives alpha, red, green, blue from the top).
std::vector<uint8_t> EncodeRaw(const Image& image, uint32_t kind);
bool DecodeRaw(const uint8_t* data, size_t size, Image& out, uint32_t& kind, std::string& error);

}  // namespace gamedata
