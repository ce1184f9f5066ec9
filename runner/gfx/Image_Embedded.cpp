#include "gfx/Image_Embedded.h"

#include <png.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "gfx/GPUTexture.h"
#include "gfx/Image_DDS.h"

namespace {

// Borrowed, not copied: the registered table has to stay in memory for as long as lookups may run.
const uint8_t* g_Table = nullptr;

// Copies the bytes, so p needs no alignment; the value is in the machine's own byte order, as
// BuildTable writes it.
uint32_t U32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// A smooth value in 0..1 from an 8 x 8 lattice of hashed values.
double Noise(double u, double v, uint32_t seed) {
    auto lattice = [seed](int x, int y) {
        // Unsigned arithmetic wraps by definition, so a given point and seed hash to the same
        // value on every run.
        uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
        h = (h ^ (h >> 13)) * 1274126177u;
        return double((h ^ (h >> 16)) & 0xFFFF) / 65535.0;
    };
    // Maps -1..1 onto 0..8 lattice steps: u = 0.125 gives x = 4.5, halfway between columns 4 and
    // 5.
    const double x = (u + 1) * 4, y = (v + 1) * 4;
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    const double top = lattice(x0, y0) * (1 - fx) + lattice(x0 + 1, y0) * fx;
    const double bottom = lattice(x0, y0 + 1) * (1 - fx) + lattice(x0 + 1, y0 + 1) * fx;
    return top * (1 - fy) + bottom * fy;
}

double Clamp01(double a) { return a < 0 ? 0 : (a > 1 ? 1 : a); }

// Coverage of particle shape `shape` (0 pixel .. 13 snow) at (u, v) in -1..1.
double ShapeAlpha(int shape, double u, double v) {
    const double r = std::sqrt(u * u + v * v), angle = std::atan2(v, u);
    switch (shape) {
    case 0: return r < 0.08 ? 1 : 0;                                         // pixel
    case 1: return Clamp01((1 - r) * 5);                                     // disk
    case 2: return std::fabs(u) < 0.9 && std::fabs(v) < 0.9 ? 1 : 0;         // square
    case 3: return std::fabs(v) < 0.08 && std::fabs(u) < 0.95 ? 1 : 0;       // line
    // |cos(2.5 * angle)| peaks every 72 degrees, which makes five points; the edge runs between
    // radius 0.3 and 0.9.
    case 4: return r < 0.3 + 0.6 * std::pow(std::fabs(std::cos(2.5 * angle)), 3) ? 1 : 0;  // star
    case 5: return Clamp01(1 - std::fabs(r - 0.85) / 0.08);                  // circle
    case 6: return Clamp01(1 - std::fabs(r - 0.65) / 0.3);                   // ring
    // The corners of the square have r above 1, where the clamp keeps the root's argument from
    // going negative.
    case 7: return std::sqrt(Clamp01(1 - r * r));                           // sphere
    // The three terms add up to 3 at the centre, so the outer clamp is what keeps the result
    // within 0..1.
    case 8: return Clamp01(std::pow(Clamp01(1 - r), 3) + Clamp01(1 - std::fabs(u) * 30) * Clamp01(1 - std::fabs(v)) +
                           Clamp01(1 - std::fabs(v) * 30) * Clamp01(1 - std::fabs(u)));  // flare
    case 9: return Clamp01(std::max(Clamp01(1 - std::fabs(u) * 12) * Clamp01(1 - std::fabs(v)),
                                    Clamp01(1 - std::fabs(v) * 12) * Clamp01(1 - std::fabs(u))));  // spark
    case 10: return Clamp01((1 - r) * 2) * (0.5 + 0.5 * Noise(u, v, 10));   // explosion
    case 11: return Clamp01((1 - r) * 1.5) * Noise(u, v, 11);               // cloud
    case 12: return Clamp01(1 - r) * 0.7 * Noise(u, v, 12);                 // smoke
    case 13: {                                                              // snow: six spokes
        if (r > 0.9) return 0;
        double best = 1;
        for (int k = 0; k < 3; ++k) {
            const double a = k * M_PI / 3;
            best = std::min(best, std::fabs(-std::sin(a) * u + std::cos(a) * v));
        }
        return best < 0.06 ? 1 : 0;
    }
    default: return 0;
    }
}

// A negative shape gives a fully transparent image.
std::vector<uint8_t> ParticleImage(int shape) {
    std::vector<uint32_t> pixels(64 * 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // Samples at pixel centres, so x = 0 gives -0.984375 and x = 63 gives 0.984375,
            // symmetric about the middle.
            const double a = shape < 0 ? 0 : ShapeAlpha(shape, (x + 0.5 - 32) / 32, (y + 0.5 - 32) / 32);
            // The coverage has to be within 0..1 to fit the alpha byte; the colour stays white
            // even where alpha is 0.
            pixels[size_t(y) * 64 + x] = uint32_t(std::lround(a * 255)) << 24 | 0xFFFFFFu;
        }
    return DDS_EncodeDXT5(pixels.data(), 64, 64);
}

// 16 x 8 cells of 16 x 16 for the character codes 32 to 159; each cell marks
// its code's bits as dots so that cells tell apart.
std::vector<uint8_t> TextImage() {
    std::vector<uint32_t> pixels(256 * 128, 0x00FFFFFFu);
    for (int cell = 0; cell < 128; ++cell) {
        const int cx = (cell % 16) * 16, cy = (cell / 16) * 16, code = cell + 32;
        for (int bit = 0; bit < 8; ++bit) {
            if ((code >> bit & 1) == 0) continue;
            // Bits 0 to 3 fill the upper row of dots and 4 to 7 the lower. Code 65 is cell 33 at
            // (16, 32); its bits 0 and 6 put dots at (18, 36) and (24, 42).
            const int x = cx + 2 + (bit % 4) * 3, y = cy + 4 + (bit / 4) * 6;
            for (int dy = 0; dy < 4; ++dy)
                for (int dx = 0; dx < 2; ++dx) pixels[size_t(y + dy) * 256 + x + dx] = 0xFFFFFFFFu;
        }
    }
    return DDS_EncodeDXT5(pixels.data(), 256, 128);
}

// A 1024 x 1024 PNG of 8-bit palette indices (a grey ramp by rows).
std::vector<uint8_t> PaletteImage() {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports a later error by jumping back here with a non-zero result, which ends in an
    // empty vector; png is tested first because png_jmpbuf needs it.
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            v->insert(v->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, 1024, 1024, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color palette[256];
    for (int i = 0; i < 256; ++i) palette[i] = png_color{png_byte(i), png_byte(i), png_byte(i)};
    png_set_PLTE(png, info, palette, 256);
    png_set_compression_level(png, 1);  // an entry kept for its place: made quickly
    png_write_info(png, info);
    std::vector<png_byte> row(1024);
    for (int y = 0; y < 1024; ++y) {
        // Each index fills four rows, so 1024 rows run through 0 to 255 exactly once.
        std::memset(row.data(), y / 4, row.size());
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// The order fixes the indices callers use: 0 is blank, 1 to 14 are shapes 0 to 13, 15 is the text
// and 16 the palette PNG. An image that came back empty still takes its entry, with size 0.
std::vector<uint8_t> BuildTable() {
    std::vector<std::vector<uint8_t>> images;
    images.push_back(ParticleImage(-1));
    for (int shape = 0; shape < 14; ++shape) images.push_back(ParticleImage(shape));
    images.push_back(TextImage());
    images.push_back(PaletteImage());
    std::vector<uint8_t> table(4 + images.size() * 8);
    auto put = [&table](size_t at, uint32_t v) { std::memcpy(&table[at], &v, 4); };
    put(0, uint32_t(images.size()));
    for (size_t i = 0; i < images.size(); ++i) {
        put(4 + i * 8, uint32_t(images[i].size()));
        // Has to be stored before the insert, while the table's length is still this image's
        // start; with 17 images the first starts at 4 + 17 * 8 = 140.
        put(8 + i * 8, uint32_t(table.size()));
        table.insert(table.end(), images[i].begin(), images[i].end());
    }
    return table;
}

}  // namespace

const uint8_t* EmbeddedImage_BuiltinTable() {
    // Built on the first call and kept until the program ends, so the returned pointer stays
    // valid.
    static const std::vector<uint8_t> table = BuildTable();
    return table.data();
}

void EmbeddedImage_RegisterTable(const uint8_t* table) { g_Table = table; }

const uint8_t* EmbeddedImage_Get(int32_t n, uint32_t* size) {
    *size = 0;
    // The sign is tested before the cast, which would turn a negative n into a large index.
    if (g_Table == nullptr || n < 0 || uint32_t(n) >= U32(g_Table)) return nullptr;
    *size = U32(g_Table + 4 + size_t(n) * 8);
    // For n = 1 the size is read at byte 12 and the offset at byte 16. The result points into the
    // table, so the caller must not free it.
    return g_Table + U32(g_Table + 8 + size_t(n) * 8);
}

// For an index outside the table, the creator is called with a null image and size 0; the info it
// fills in is dropped.
GPUTexture* EmbeddedImage_CreateTexture(int32_t n) {
    uint32_t size = 0;
    const uint8_t* image = EmbeddedImage_Get(n, &size);
    TextureImageInfo info;
    return GPUTexture_CreateFromImage(image, size, &info, 6);
}
