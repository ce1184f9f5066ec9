// The working image of sprites and backgrounds made at run time: 32-bit
// pixels 0xAARRGGBB (bytes blue, green, red, alpha in memory), rows from the
// top, straight alpha; with the pixel operations those assets need.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct AssetBitmap {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;

    bool Valid() const { return width > 0 && height > 0 && pixels.size() == size_t(width) * size_t(height); }
    uint32_t At(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }

    // A copy of a rectangle of `source` (rows `stride` pixels apart). With
    // keep alpha the pixels are taken as they are; without it every pixel
    // becomes opaque. Then, with remove background, the colour of the
    // bottom-left pixel turns transparent (and smooth softens the edges).
    static AssetBitmap FromPixels(const uint32_t* source, int32_t stride, int32_t x, int32_t y, int32_t width,
                                  int32_t height, bool removeBackground, bool smooth, bool keepAlpha);
    // Every pixel the opaque colour (blue-green-red word); sides below 1 become 1.
    static AssetBitmap Filled(int32_t width, int32_t height, uint32_t colour);
    // An opaque gradient from colour 1 to colour 2; kinds 0 horizontal,
    // 1 vertical, 2 rectangle, 3 ellipse, 4 double horizontal, 5 double
    // vertical; other kinds stay black.
    static AssetBitmap Gradient(int32_t width, int32_t height, uint32_t colour1, uint32_t colour2, int32_t kind);

    // Pixels of the bottom-left pixel's colour become transparent, then
    // transparent pixels take an opaque neighbour's colour.
    void FixTransparentColour();
    void SmoothEdges();
    void BleedColour();
    // Each pixel's alpha becomes at most the grey level of other's pixel.
    void SetAlphaFrom(const AssetBitmap& other);
    // Nearest-neighbour scaling.
    void Resize(int32_t newWidth, int32_t newHeight);
    // {left, top, right, bottom} of the pixels with alpha; starts as
    // {width - 1, height - 1, 0, 0}, so no such pixel gives left > right.
    void OpaqueBounds(int32_t* box) const;
    // Bytes red, green, blue, alpha per pixel (PNG order).
    std::vector<uint8_t> ToRGBA() const;
};
