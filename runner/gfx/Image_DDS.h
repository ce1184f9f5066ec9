// DirectDraw Surface images with block-compressed texels (DXT1, DXT3, DXT5):
// the format of the runner's built-in images. Decoded to the pixel words of
// every other decoder (0xAARRGGBB, rows from the top).
#pragma once

#include <cstdint>
#include <vector>

// A new memory-manager block the caller frees, or nullptr (with a line on the
// debug console) for a damaged or unsupported file.
uint8_t* DDS_DecodeMemory(const uint8_t* file, uint32_t size, int32_t* width, int32_t* height);

// A DXT5 file of width x height (multiples of 4) from pixel words.
std::vector<uint8_t> DDS_EncodeDXT5(const uint32_t* pixels, int32_t width, int32_t height);
