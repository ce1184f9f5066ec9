// The table of images built into the runner: entries 1-14 are the particle
// shapes (64 x 64, DXT5), 15 the debug overlay's text image (256 x 128, DXT5),
// 0 and 16 (a 1024 x 1024 palette PNG) are kept for their places only.
//
// Table layout (little-endian u32 words): the image count N, then N pairs
// {byte size, offset of the image from the table's start}, then the files.
#pragma once

#include <cstdint>

struct GPUTexture;

constexpr int32_t kEmbeddedImageCount = 17;

// The runner's own table, made on first use (the same bytes every time).
const uint8_t* EmbeddedImage_BuiltinTable();
// Remembers the table (once, at start-up).
void EmbeddedImage_RegisterTable(const uint8_t* table);
// The bytes and size of entry n of the registered table; nullptr and 0 for
// an entry that does not exist.
const uint8_t* EmbeddedImage_Get(int32_t n, uint32_t* size);
// A texture of entry n's image; an entry that does not exist gives none.
GPUTexture* EmbeddedImage_CreateTexture(int32_t n);
