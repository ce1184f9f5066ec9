/*
 * Builds and edits bitmaps held as one 32-bit word per pixel, alpha in the top byte, then red,
 * green and blue, row after row without padding. A bitmap is either cut out of a larger pixel
 * block or painted from colours, and is then changed in place. Background removal runs in a fixed
 * order: clear the key colour's alpha, bleed neighbouring colour into the cleared pixels, then
 * soften the edges if asked. An alpha of zero is what marks a pixel as transparent throughout.
 */
#include "asset/Asset_Bitmap.h"

#include <algorithm>
#include <cmath>

#include "gfx/Colour_Convert.h"

namespace {

// A blue-green-red colour word as an opaque pixel word.
uint32_t OpaquePixel(uint32_t colour) {
    // The low and third bytes swap places and the input's top byte is dropped: 0x000000FF becomes
    // 0xFFFF0000.
    return 0xFF000000u | ((colour & 0xFFu) << 16) | (colour & 0xFF00u) | ((colour >> 16) & 0xFFu);
}

}  // namespace

AssetBitmap AssetBitmap::FromPixels(const uint32_t* source, int32_t stride, int32_t x, int32_t y, int32_t width,
                                    int32_t height, bool removeBackground, bool smooth, bool keepAlpha) {
    AssetBitmap b;
    // An empty area returns before `source` is read.
    if (width <= 0 || height <= 0) return b;
    b.width = width;
    b.height = height;
    b.pixels.resize(size_t(width) * size_t(height));
    for (int32_t row = 0; row < height; ++row) {
        // `stride` counts pixels, not bytes, and the rectangle must lie inside the source, since
        // nothing here clips it.
        const uint32_t* from = source + size_t(y + row) * size_t(stride) + size_t(x);
        uint32_t* to = b.pixels.data() + size_t(row) * size_t(width);
        for (int32_t col = 0; col < width; ++col) to[col] = keepAlpha ? from[col] : (from[col] | 0xFF000000u);
    }
    if (removeBackground) {
        b.FixTransparentColour();
        // Smoothing looks for pixels of alpha zero, so it has to follow the keying.
        if (smooth) b.SmoothEdges();
    }
    return b;
}

AssetBitmap AssetBitmap::Filled(int32_t width, int32_t height, uint32_t colour) {
    AssetBitmap b;
    b.width = std::max(width, 1);
    b.height = std::max(height, 1);
    b.pixels.assign(size_t(b.width) * size_t(b.height), OpaquePixel(colour));
    return b;
}

AssetBitmap AssetBitmap::Gradient(int32_t width, int32_t height, uint32_t colour1, uint32_t colour2, int32_t kind) {
    AssetBitmap b;
    b.width = std::max(width, 1);
    b.height = std::max(height, 1);
    b.pixels.assign(size_t(b.width) * size_t(b.height), 0xFF000000u);
    // The loops run over the size asked for, not the clamped one: a zero width or height paints
    // nothing, leaves the opaque black fill and never divides by zero.
    const int32_t w = width, h = height;
    auto put = [&](int32_t x, int32_t y, double t) {
        b.pixels[size_t(y) * size_t(b.width) + size_t(x)] = OpaquePixel(Colour_Merge(colour1, colour2, float(t)));
    };
    switch (kind) {
    // The factor starts at 0 and stops short of 1: a width of 4 gives 0, 0.25, 0.5 and 0.75.
    case 0:
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) put(x, y, double(x) / w);
        break;
    case 1:
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) put(x, y, double(y) / h);
        break;
    // The distance to the nearest edge over half the shorter side: the centre of a 5 by 5 bitmap
    // gets 2 / 2.5 = 0.8.
    case 2:
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                put(x, y, double(std::min(std::min(y, h - 1 - y), std::min(x, w - 1 - x))) / (std::min(w, h) * 0.5));
        break;
    case 3: {
        // Nested ellipses shrink by one pixel a side per step and each later
        // one overwrites the earlier: a pixel takes the colour of the last
        // (smallest) ellipse that holds it. The ellipses are nested, so that
        // step is found by a binary search instead of painting every one.
        const double m = std::min(w, h) * 0.5;
        const int32_t steps = static_cast<int32_t>(std::ceil(m));
        auto inside = [&](int32_t i, int32_t x, int32_t y) {
            if (x < i || x >= w - i || y < i || y >= h - i) return false;
            // `i` stays below `m`, half the shorter side, so neither half-axis reaches zero.
            const double ax = (w - 2.0 * i) / 2.0, ay = (h - 2.0 * i) / 2.0;
            const double qx = (x - w / 2.0), qy = (y - h / 2.0);
            return (qx * qx) / (ax * ax) + (qy * qy) / (ay * ay) <= 1.0;
        };
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                if (steps <= 0 || !inside(0, x, y)) {
                    put(x, y, 0.0);
                    continue;
                }
                int32_t lo = 0, hi = steps - 1;  // inside(lo) holds
                while (lo < hi) {
                    // Rounding up makes `lo = mid` advance; rounded down, `hi == lo + 1` would
                    // loop forever. For pixel (4, 4) of an 8 by 8 bitmap `mid` is 2, then 3, both
                    // inside, so the factor is 3 / 4.
                    const int32_t mid = lo + (hi - lo + 1) / 2;
                    if (inside(mid, x, y)) lo = mid;
                    else hi = mid - 1;
                }
                put(x, y, lo / m);
            }
        break;
    }
    case 4:
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) put(x, y, double(std::min(x, w - 1 - x)) / (w * 0.5));
        break;
    case 5:
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) put(x, y, double(std::min(y, h - 1 - y)) / (h * 0.5));
        break;
    default: break;
    }
    return b;
}

void AssetBitmap::FixTransparentColour() {
    if (!Valid()) return;
    // The first pixel of the last row gives the key, compared without alpha. Bleeding may recolour
    // that very pixel, so a second call could pick another key and clear more.
    const uint32_t key = At(0, height - 1) & 0xFFFFFFu;
    for (uint32_t& p : pixels)
        if ((p & 0xFFFFFFu) == key) p &= 0xFFFFFFu;
    BleedColour();
}

// Each transparent pixel takes 0x20 of alpha from itself and its neighbours, as far as they have
// that much. An opaque pixel touching three transparent ones drops from 0xFF to 0x9F; it can't
// fall below 0x1F, so it never counts as transparent later in the scan.
void AssetBitmap::SmoothEdges() {
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            if ((At(x, y) >> 24) != 0) continue;
            for (int32_t ny = std::max(y - 1, 0); ny <= std::min(y + 1, height - 1); ++ny)
                for (int32_t nx = std::max(x - 1, 0); nx <= std::min(x + 1, width - 1); ++nx) {
                    uint32_t& p = pixels[size_t(ny) * size_t(width) + size_t(nx)];
                    if (p >= 0x20000000u) p -= 0x20000000u;
                }
        }
}

// Interpolated drawing mixes in the colour of transparent pixels too, so they borrow one from the
// left, right, upper or lower neighbour, the first that isn't transparent.
void AssetBitmap::BleedColour() {
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint32_t& p = pixels[size_t(y) * size_t(width) + size_t(x)];
            if ((p >> 24) != 0) continue;
            const int32_t near[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (const auto& n : near) {
                if (n[0] < 0 || n[1] < 0 || n[0] >= width || n[1] >= height) continue;
                const uint32_t q = At(n[0], n[1]);
                if ((q >> 24) == 0) continue;
                // Alpha stays zero, so a filled pixel is no source for the next and colour spreads
                // by one pixel only.
                p = q & 0xFFFFFFu;
                break;
            }
        }
}

void AssetBitmap::SetAlphaFrom(const AssetBitmap& other) {
    const int32_t w = std::min(width, other.width), h = std::min(height, other.height);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t q = other.At(x, y);
            const uint32_t grey = (((q >> 16) & 0xFF) + ((q >> 8) & 0xFF) + (q & 0xFF)) / 3;
            uint32_t& p = pixels[size_t(y) * size_t(width) + size_t(x)];
            // The mask can only lower alpha: grey 60 turns 0xFF into 60 but leaves 40 alone.
            // Pixels beyond the overlap keep theirs.
            p = (p & 0xFFFFFFu) | (std::min(p >> 24, grey) << 24);
        }
}

void AssetBitmap::Resize(int32_t newWidth, int32_t newHeight) {
    if (newWidth == width && newHeight == height) return;
    std::vector<uint32_t> out(size_t(std::max(newWidth, 0)) * size_t(std::max(newHeight, 0)), 0);
    for (int32_t y = 0; y < newHeight; ++y)
        for (int32_t x = 0; x < newWidth; ++x) {
            // Nearest-pixel sampling, rounded down: shrinking 4 columns to 2 reads columns 0 and
            // 2. The 64-bit product can't overflow.
            const int64_t sx = int64_t(width) * x / newWidth, sy = int64_t(height) * y / newHeight;
            if (sx < width && sy < height) out[size_t(y) * size_t(newWidth) + size_t(x)] = At(int32_t(sx), int32_t(sy));
        }
    pixels.swap(out);
    width = newWidth;
    height = newHeight;
}

void AssetBitmap::OpaqueBounds(int32_t* box) const {
    if (!Valid()) {
        box[0] = box[1] = box[2] = box[3] = 0;
        return;
    }
    // The box starts inverted and its edges are inclusive; without a visible pixel it stays at
    // width - 1, height - 1, 0, 0.
    box[0] = width - 1;
    box[1] = height - 1;
    box[2] = 0;
    box[3] = 0;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            if ((At(x, y) >> 24) == 0) continue;
            box[0] = std::min(box[0], x);
            box[1] = std::min(box[1], y);
            box[2] = std::max(box[2], x);
            box[3] = std::max(box[3], y);
        }
}

std::vector<uint8_t> AssetBitmap::ToRGBA() const {
    std::vector<uint8_t> out(pixels.size() * 4);
    for (size_t i = 0; i < pixels.size(); ++i) {
        const uint32_t p = pixels[i];
        // Shifts fix the byte order whatever the machine's endianness: 0x80FF4020 is written as FF
        // 40 20 80.
        out[4 * i] = uint8_t(p >> 16);
        out[4 * i + 1] = uint8_t(p >> 8);
        out[4 * i + 2] = uint8_t(p);
        out[4 * i + 3] = uint8_t(p >> 24);
    }
    return out;
}
