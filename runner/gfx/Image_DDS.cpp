/*
 * Turns DDS files held in memory into 32-bit pixel words and packs such words back into DXT5
 * files. Decoding checks the header and the amount of texel data before it allocates, then walks
 * the 4x4 blocks in file order, expanding each into 16 colours and 16 alphas that are merged and
 * written into the image. Encoding writes a header with the same offsets and compresses each block
 * simply, with a fitted alpha ramp but one flat colour. No state is kept between calls.
 */
#include "gfx/Image_DDS.h"

#include <algorithm>
#include <cstring>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "gfx/Image_Decode.h"

namespace {

constexpr uint32_t kHeaderBytes = 128;  // magic and the 124-byte header
constexpr uint32_t kFourCCFlag = 0x4;

// Copies rather than casts, so `p` may have any alignment. The bytes are taken in the machine's
// own order, which is the file's order on a little-endian machine.
uint32_t U32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
void PutU32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

uint32_t FourCC(const char* code) { return U32(reinterpret_cast<const uint8_t*>(code)); }

// An RGB565 colour as 0x00RRGGBB with the bits widened.
uint32_t Colour565(uint16_t c) {
    // The top bits are repeated in the low ones so that full scale stays full: 31 gives 248 | 7 =
    // 255, and 16 gives 128 | 4 = 132.
    const uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    return (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
}

// Weighted average of each of the three low bytes, rounded down: 255 and 0 with weights 2, 1 of 3
// give 170. The top byte comes out 0, so callers put the alpha in themselves.
uint32_t Mix(uint32_t a, uint32_t b, uint32_t wa, uint32_t wb, uint32_t total) {
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8)
        out |= ((((a >> shift) & 0xFF) * wa + ((b >> shift) & 0xFF) * wb) / total) << shift;
    return out;
}

// The 16 colours (alpha 0xFF, or 0 for the transparent entry of a
// three-colour DXT1 block) of a colour block.
void ColourBlock(const uint8_t* block, bool dxt1, uint32_t* out) {
    uint16_t c0, c1;
    std::memcpy(&c0, block, 2);
    std::memcpy(&c1, block + 2, 2);
    uint32_t palette[4] = {Colour565(c0) | 0xFF000000u, Colour565(c1) | 0xFF000000u, 0, 0};
    // In DXT1 the order of the two end points selects the mode: c0 > c1 means four opaque colours,
    // otherwise three and a transparent one. The other formats use four colours whatever the
    // order.
    if (!dxt1 || c0 > c1) {
        palette[2] = Mix(palette[0], palette[1], 2, 1, 3) | 0xFF000000u;
        palette[3] = Mix(palette[0], palette[1], 1, 2, 3) | 0xFF000000u;
    } else {
        palette[2] = Mix(palette[0], palette[1], 1, 1, 2) | 0xFF000000u;
        palette[3] = 0;  // transparent black
    }
    const uint32_t indices = U32(block + 4);
    for (int i = 0; i < 16; ++i) out[i] = palette[(indices >> (2 * i)) & 3];
}

// The 16 alpha values of an interpolated (DXT5) alpha block.
void AlphaBlock(const uint8_t* block, uint8_t* out) {
    const uint32_t a0 = block[0], a1 = block[1];
    uint32_t values[8] = {a0, a1};
    // The order of the end points selects the ramp. 255 and 0 give eight steps, the first one
    // between being 6 * 255 / 7 = 218; 100 and 200 give six steps, the first being (4 * 100 + 200)
    // / 5 = 120, plus fixed 0 and 255.
    if (a0 > a1) {
        for (uint32_t i = 1; i < 7; ++i) values[i + 1] = ((7 - i) * a0 + i * a1) / 7;
    } else {
        for (uint32_t i = 1; i < 5; ++i) values[i + 1] = ((5 - i) * a0 + i * a1) / 5;
        values[6] = 0;
        values[7] = 255;
    }
    uint64_t bits = 0;
    // The six bytes are joined into one 48-bit number because three-bit indices cross byte
    // borders: index 5 takes bits 15 to 17.
    for (int i = 0; i < 6; ++i) bits |= uint64_t{block[2 + i]} << (8 * i);
    for (int i = 0; i < 16; ++i) out[i] = static_cast<uint8_t>(values[(bits >> (3 * i)) & 7]);
}

bool Refuse(const char* why) {
    dbg_csol->Output("DDS image refused: %s\n", why);
    return false;
}

}  // namespace

uint8_t* DDS_DecodeMemory(const uint8_t* file, uint32_t size, int32_t* width, int32_t* height) {
    *width = *height = -1;
    // The size test must come before any header field is read, and it also keeps `size -
    // kHeaderBytes` below from wrapping.
    if (file == nullptr || size < kHeaderBytes || std::memcmp(file, "DDS ", 4) != 0) {
        Refuse("not a DDS file or the header is cut short");
        return nullptr;
    }
    const uint32_t h = U32(file + 12), w = U32(file + 16), formatFlags = U32(file + 80), code = U32(file + 84);
    if (w < 1 || h < 1 || w > uint32_t(kImageMaxSide) || h > uint32_t(kImageMaxSide)) {
        Refuse("the size is out of range");
        return nullptr;
    }
    // Stays 0 for an unsupported format; later 8 or 16 also tells DXT1 from the two formats with a
    // separate alpha half.
    int blockBytes = 0;
    if ((formatFlags & kFourCCFlag) != 0 && code == FourCC("DXT1")) blockBytes = 8;
    else if ((formatFlags & kFourCCFlag) != 0 && (code == FourCC("DXT3") || code == FourCC("DXT5"))) blockBytes = 16;
    if (blockBytes == 0) {
        Refuse("only DXT1, DXT3 and DXT5 texels are read");
        return nullptr;
    }
    // Rounded up, since a partly covered block is stored whole: a width of 5 takes 2 blocks.
    const uint32_t blocksX = (w + 3) / 4, blocksY = (h + 3) / 4;
    // Multiplied in 64 bits so the product cannot wrap and pass the test. Bytes beyond the first
    // image's texels are accepted and ignored.
    if (uint64_t{blocksX} * blocksY * uint64_t(blockBytes) > size - kHeaderBytes) {
        Refuse("the texels lie outside the file");
        return nullptr;
    }
    auto* pixels = static_cast<uint8_t*>(MEMORY_ALLOC_CLEAR(size_t(w) * h * 4));
    if (pixels == nullptr) return nullptr;
    const uint8_t* block = file + kHeaderBytes;
    for (uint32_t by = 0; by < blocksY; ++by)
        for (uint32_t bx = 0; bx < blocksX; ++bx, block += blockBytes) {
            uint32_t colours[16];
            uint8_t alpha[16];
            // In 16-byte blocks the alpha half comes first and the colour half starts at byte 8.
            ColourBlock(block + (blockBytes == 16 ? 8 : 0), blockBytes == 8, colours);
            if (code == FourCC("DXT5")) {
                AlphaBlock(block, alpha);
            } else if (code == FourCC("DXT3")) {
                // Four bits a pixel, low half of each byte first; times 17 spreads 0..15 over
                // 0..255, so 8 becomes 136.
                for (int i = 0; i < 16; ++i) alpha[i] = static_cast<uint8_t>(((block[i / 2] >> (4 * (i & 1))) & 15) * 17);
            } else {
                for (int i = 0; i < 16; ++i) alpha[i] = static_cast<uint8_t>(colours[i] >> 24);
            }
            for (uint32_t i = 0; i < 16; ++i) {
                const uint32_t x = bx * 4 + i % 4, y = by * 4 + i / 4;
                // Blocks at the right and bottom edges may reach past the image; their surplus
                // pixels must be dropped or they would land in the next row or past the
                // allocation.
                if (x >= w || y >= h) continue;
                const uint32_t word = (colours[i] & 0xFFFFFFu) | uint32_t{alpha[i]} << 24;
                std::memcpy(pixels + (size_t(y) * w + x) * 4, &word, 4);
            }
        }
    *width = static_cast<int32_t>(w);
    *height = static_cast<int32_t>(h);
    return pixels;
}

std::vector<uint8_t> DDS_EncodeDXT5(const uint32_t* pixels, int32_t width, int32_t height) {
    const int32_t blocksX = width / 4, blocksY = height / 4;
    // Zero-filled, so header fields not set below read as 0 and so do the colour indices of every
    // block.
    std::vector<uint8_t> file(kHeaderBytes + size_t(blocksX) * blocksY * 16, 0);
    uint8_t* h = file.data();
    std::memcpy(h, "DDS ", 4);
    PutU32(h + 4, 124);
    PutU32(h + 8, 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000);  // caps, height, width, pixel format, linear size
    PutU32(h + 12, uint32_t(height));
    PutU32(h + 16, uint32_t(width));
    PutU32(h + 20, uint32_t(blocksX * blocksY * 16));
    PutU32(h + 76, 32);
    PutU32(h + 80, kFourCCFlag);
    std::memcpy(h + 84, "DXT5", 4);
    PutU32(h + 108, 0x1000);  // a texture
    uint8_t* block = h + kHeaderBytes;
    for (int32_t by = 0; by < blocksY; ++by)
        for (int32_t bx = 0; bx < blocksX; ++bx, block += 16) {
            // Alpha: the block's own lowest and highest values as end points,
            // each pixel the nearest of the eight steps between them.
            uint32_t lo = 255, hi = 0, red = 0, green = 0, blue = 0;
            for (int i = 0; i < 16; ++i) {
                const uint32_t p = pixels[size_t(by * 4 + i / 4) * width + bx * 4 + i % 4];
                lo = std::min(lo, p >> 24);
                hi = std::max(hi, p >> 24);
                red += (p >> 16) & 0xFF;
                green += (p >> 8) & 0xFF;
                blue += p & 0xFF;
            }
            // The higher value goes first so that a decoder picks the eight-step ramp computed
            // here.
            block[0] = static_cast<uint8_t>(hi);
            block[1] = static_cast<uint8_t>(lo);
            uint32_t values[8] = {hi, lo};
            for (uint32_t i = 1; i < 7; ++i) values[i + 1] = ((7 - i) * hi + i * lo) / 7;
            uint64_t bits = 0;
            for (int i = 0; i < 16; ++i) {
                const uint32_t a = pixels[size_t(by * 4 + i / 4) * width + bx * 4 + i % 4] >> 24;
                uint32_t best = 0;
                for (uint32_t k = 1; k < 8; ++k) {
                    const uint32_t d = a > values[k] ? a - values[k] : values[k] - a;
                    const uint32_t bd = a > values[best] ? a - values[best] : values[best] - a;
                    // Strictly nearer, so ties keep the lower index. When hi equals lo every index
                    // stays 0, which matters because a decoder then uses the six-step ramp, where
                    // 6 and 7 mean 0 and 255.
                    if (d < bd) best = k;
                }
                bits |= uint64_t{best} << (3 * i);
            }
            for (int i = 0; i < 6; ++i) block[2 + i] = static_cast<uint8_t>(bits >> (8 * i));
            // Colour: the block's average, one end point, every index 0.
            const uint16_t c = static_cast<uint16_t>((red / 16 >> 3) << 11 | (green / 16 >> 2) << 5 | (blue / 16 >> 3));
            std::memcpy(block + 8, &c, 2);
            std::memcpy(block + 10, &c, 2);
        }
    return file;
}
