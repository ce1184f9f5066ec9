// Image decoding through libpng, libjpeg and giflib, PNG writing checked by an
// independent reader, and the colour conversions.
#include <gtest/gtest.h>

#include <gif_lib.h>
#include <png.h>

#include <cstdio>
#include <unistd.h>
#include <zlib.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "gfx/Colour_Convert.h"
#include "gfx/Image_Ahead.h"
#include "gfx/Image_Decode.h"
#include "TestPython.h"
#include "support/ImageFiles.h"
#include "support/ScopedDebugText.h"

namespace {

// ---- fixture writers (the libraries' own encoders) -------------------------

struct PNGSpec {
    int width, height, depth, type;
    std::vector<uint8_t> rows;  // packed rows as libpng takes them
    std::vector<png_color> palette;
    std::vector<uint8_t> trans;
};

void AppendBytes(png_structp png, png_bytep data, png_size_t n) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}
void NoFlush(png_structp) {}

std::vector<uint8_t> EncodePNG(const PNGSpec& s) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "fixture PNG could not be written";
        return {};
    }
    png_set_write_fn(png, &out, AppendBytes, NoFlush);
    png_set_IHDR(png, info, s.width, s.height, s.depth, s.type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!s.palette.empty()) png_set_PLTE(png, info, s.palette.data(), static_cast<int>(s.palette.size()));
    if (!s.trans.empty())
        png_set_tRNS(png, info, s.trans.data(), static_cast<int>(s.trans.size()), nullptr);
    png_write_info(png, info);
    const size_t rowBytes = s.rows.size() / s.height;
    for (int y = 0; y < s.height; ++y) png_write_row(png, s.rows.data() + y * rowBytes);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

int GIFAppend(GifFileType* gif, const GifByteType* data, int n) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + n);
    return n;
}

// A 4 x 2 GIF with an 8-colour global map; index `transparent` is see-through.
std::vector<uint8_t> EncodeGIF(const std::vector<uint8_t>& raster, int transparent) {
    std::vector<uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, GIFAppend, &error);
    GifColorType colours[8];
    for (int i = 0; i < 8; ++i) colours[i] = GifColorType{uint8_t(i * 30), uint8_t(i * 20), uint8_t(i * 10)};
    ColorMapObject* map = GifMakeMapObject(8, colours);
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, 4, 2, 8, 0, map);
    const uint8_t control[4] = {1, 0, 0, static_cast<uint8_t>(transparent)};
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
    EGifPutImageDesc(gif, 0, 0, 4, 2, false, nullptr);
    for (int y = 0; y < 2; ++y) EGifPutLine(gif, const_cast<uint8_t*>(raster.data()) + y * 4, 4);
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

std::vector<uint32_t> Words(const uint8_t* pixels, int count) {
    std::vector<uint32_t> w(count);
    std::memcpy(w.data(), pixels, count * 4);
    return w;
}

class ImageDecode : public ::testing::Test {
protected:
    ScopedDebugText log;
    void TearDown() override {
        Image_ReleasePNGDecoder();
        Image_SetTextureScale(1);
    }
    std::vector<uint32_t> DecodePNG(const std::vector<uint8_t>& file, int* w, int* h) {
        const uint8_t* p = Image_DecodePNG(file.data(), static_cast<uint32_t>(file.size()), w, h, false);
        std::vector<uint32_t> words = p ? Words(p, *w * *h) : std::vector<uint32_t>{};
        Image_ReleasePNGDecoder();
        return words;
    }
};

TEST_F(ImageDecode, PNGColourTypesBecomePixelWords) {
    struct Case {
        const char* name;
        PNGSpec spec;
        std::vector<uint32_t> expected;
    };
    const std::vector<png_color> palette = {{10, 20, 30}, {200, 100, 50}, {0, 0, 255}};
    const std::vector<Case> cases = {
        {"rgba", {2, 1, 8, PNG_COLOR_TYPE_RGBA, {1, 2, 3, 4, 255, 128, 0, 255}, {}, {}}, {0x04010203u, 0xFFFF8000u}},
        {"rgb", {1, 1, 8, PNG_COLOR_TYPE_RGB, {9, 8, 7}, {}, {}}, {0xFF090807u}},
        {"grey", {2, 1, 8, PNG_COLOR_TYPE_GRAY, {0x5A, 0xFF}, {}, {}}, {0xFF5A5A5Au, 0xFFFFFFFFu}},
        {"grey 1 bit", {2, 1, 1, PNG_COLOR_TYPE_GRAY, {0x80}, {}, {}}, {0xFFFFFFFFu, 0xFF000000u}},
        {"grey alpha", {1, 1, 8, PNG_COLOR_TYPE_GRAY_ALPHA, {0x40, 0x7F}, {}, {}}, {0x7F404040u}},
        {"palette with transparency", {3, 1, 8, PNG_COLOR_TYPE_PALETTE, {0, 1, 2}, palette, {0, 128}},
         {0x000A141Eu, 0x80C86432u, 0xFF0000FFu}},
        {"palette without", {3, 1, 8, PNG_COLOR_TYPE_PALETTE, {0, 1, 2}, palette, {}},
         {0xFF0A141Eu, 0xFFC86432u, 0xFF0000FFu}},
        {"16-bit rgba", {1, 1, 16, PNG_COLOR_TYPE_RGBA, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0}, {}, {}},
         {0xDE12569Au}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int w = 0, h = 0;
        EXPECT_EQ(DecodePNG(EncodePNG(c.spec), &w, &h), c.expected);
        EXPECT_EQ(w, c.spec.width);
        EXPECT_EQ(h, c.spec.height);
    }
}

TEST_F(ImageDecode, DamagedPNGsAreRefusedWithoutReadingPastTheBlock) {
    PNGSpec spec{8, 8, 8, PNG_COLOR_TYPE_RGBA, std::vector<uint8_t>(256, 7), {}, {}};
    const std::vector<uint8_t> good = EncodePNG(spec);
    std::vector<uint8_t> notPng = good;
    notPng[1] = 'X';
    std::vector<uint8_t> corrupt = good;
    corrupt[good.size() / 2] ^= 0xFF;
    // An image header claiming 100000 x 100000 pixels, with a correct checksum.
    PNGSpec huge{1, 1, 8, PNG_COLOR_TYPE_GRAY, {0}, {}, {}};
    std::vector<uint8_t> absurd = EncodePNG(huge);
    const uint8_t side[4] = {0x00, 0x01, 0x86, 0xA0};
    std::memcpy(absurd.data() + 16, side, 4);
    std::memcpy(absurd.data() + 20, side, 4);
    const uint32_t crc = static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), absurd.data() + 12, 17));
    const uint8_t crcBytes[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
    std::memcpy(absurd.data() + 29, crcBytes, 4);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"not a png", notPng, "Not a PNG"},
        {"truncated", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2), "a PNG error occured"},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 20), "a PNG error occured"},
        {"corrupt data", corrupt, "a PNG error occured"},
        {"absurd size", absurd, "a PNG error occured"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.text.clear();
        // An exact-size heap copy lets the sanitiser see any read past the end.
        std::vector<uint8_t> exact(c.bytes);
        int w = 0, h = 0;
        EXPECT_EQ(Image_DecodePNG(exact.data(), static_cast<uint32_t>(exact.size()), &w, &h, false), nullptr);
        EXPECT_EQ(w, -1);
        EXPECT_EQ(h, -1);
        EXPECT_NE(log.text.find(c.message), std::string::npos) << log.text;
    }
}

TEST_F(ImageDecode, TextureScaleHalvesAndHeaderOnlyReportsTheSize) {
    std::vector<uint8_t> rows(256 * 128 * 4);
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i % 4 == 3 ? 255 : (i / 4) % 2 * 200);
    const std::vector<uint8_t> file = EncodePNG({256, 128, 8, PNG_COLOR_TYPE_RGBA, rows, {}, {}});
    Image_SetTextureScale(4);
    int w = 0, h = 0;
    ASSERT_TRUE(Image_DecodePNGForTexture(file.data(), static_cast<uint32_t>(file.size()), &w, &h, true));
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 32);
    const uint8_t* p = Image_DecodePNG(file.data(), static_cast<uint32_t>(file.size()), &w, &h, true);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 32);
    // Columns alternate 0 and 200: every 2 x 2 average is 100 in red, green, blue.
    EXPECT_EQ(Words(p, 1)[0], 0xFF646464u);
    // A second decode before the release answers the same pixels.
    int w2 = 0, h2 = 0;
    EXPECT_EQ(Image_DecodePNG(nullptr, 0, &w2, &h2, false), p);
    EXPECT_EQ(w2, 64);
    Image_ReleasePNGDecoder();
}

// Pages decoded ahead on workers come back as the caller's own decode would give them; an image
// that was not started, did not decode or was taken already leaves the caller to decode it.
TEST_F(ImageDecode, ImagesDecodedAheadMatchTheCallersOwnDecode) {
    std::vector<std::vector<uint8_t>> files;
    for (int n = 0; n < 6; ++n) {
        std::vector<uint8_t> rows(size_t(40 + n) * 30 * 4);
        for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i * (n + 3));
        files.push_back(EncodePNG({40 + n, 30, 8, PNG_COLOR_TYPE_RGBA, rows, {}, {}}));
    }
    std::vector<uint8_t> damaged = files[0];
    damaged[damaged.size() / 2] ^= 0xFF;
    const uint8_t jpegLike[] = {0xFF, 0xD8, 0xFF, 0xE0};
    std::vector<const uint8_t*> images;
    std::vector<uint32_t> sizes;
    for (const auto& f : files) images.push_back(f.data()), sizes.push_back(uint32_t(f.size()));
    images.push_back(damaged.data()), sizes.push_back(uint32_t(damaged.size()));
    images.push_back(jpegLike), sizes.push_back(sizeof jpegLike);
    ImageAhead_Start(images.data(), sizes.data(), int32_t(images.size()));
    // Started again as the pages are read after the header scan started them: nothing is added
    // (each is still taken once only, below). The spare block for the device's first copy is
    // freed once, before the first page is made.
    ImageAhead_Start(images.data(), sizes.data(), int32_t(images.size()));
    ImageAhead_FreeSpare();
    ImageAhead_FreeSpare();
    // Taken in order except the fourth, which the finish frees (the leak check sees it).
    for (size_t n = 0; n < files.size(); ++n) {
        if (n == 3) continue;
        SCOPED_TRACE(n);
        int w = -1, h = -1, ownW = -1, ownH = -1;
        uint8_t* ahead = ImageAhead_Take(images[n], sizes[n], &w, &h);
        uint8_t* own = Image_DecodeAny(images[n], sizes[n], &ownW, &ownH);
        ASSERT_NE(own, nullptr);
        if (ahead != nullptr) {  // nullptr: no worker had reached it, so the caller decodes it
            EXPECT_EQ(w, ownW);
            EXPECT_EQ(h, ownH);
            EXPECT_EQ(std::memcmp(ahead, own, size_t(w) * h * 4), 0);
        }
        MemoryManager::Free(ahead);
        MemoryManager::Free(own);
        EXPECT_EQ(ImageAhead_Take(images[n], sizes[n], &w, &h), nullptr);  // taken once only
    }
    int w = -1, h = -1;
    EXPECT_EQ(ImageAhead_Take(damaged.data(), uint32_t(damaged.size()), &w, &h), nullptr);
    EXPECT_EQ(ImageAhead_Take(jpegLike, sizeof jpegLike, &w, &h), nullptr);
    // The workers say nothing: a failure is told by the caller's own decode.
    EXPECT_EQ(log.text, "");
    ImageAhead_Finish();
    EXPECT_EQ(ImageAhead_Take(images[3], sizes[3], &w, &h), nullptr);
    // Decoding into a block of the wrong size is refused.
    std::vector<uint8_t> block(40 * 29 * 4);
    EXPECT_FALSE(Image_DecodePNGInto(files[0].data(), uint32_t(files[0].size()), block.data(), 40, 29, true));
    block.resize(40 * 30 * 4);
    EXPECT_TRUE(Image_DecodePNGInto(files[0].data(), uint32_t(files[0].size()), block.data(), 40, 30));
}

// ---- PNG files written byte by byte: each row's filter chosen, the data in chunks of a chosen size

void PutWord(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

void PutChunk(std::vector<uint8_t>& out, const char* name, const std::vector<uint8_t>& data) {
    PutWord(out, uint32_t(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), name, name + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutWord(out, uint32_t(crc32(0L, out.data() + start, uInt(out.size() - start))));
}

int PaethPredictor(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// The rows of an RGBA image each behind its filter type (filters[y % size]), filtered as a writer would.
std::vector<uint8_t> FilterRows(int width, int height, const std::vector<uint8_t>& rgba, const std::vector<int>& filters) {
    const int stride = width * 4;
    std::vector<uint8_t> out;
    for (int y = 0; y < height; ++y) {
        const int filter = filters[size_t(y) % filters.size()];
        out.push_back(uint8_t(filter));
        for (int i = 0; i < stride; ++i) {
            const int a = i >= 4 ? rgba[size_t(y) * stride + i - 4] : 0;
            const int b = y > 0 ? rgba[size_t(y - 1) * stride + i] : 0;
            const int c = y > 0 && i >= 4 ? rgba[size_t(y - 1) * stride + i - 4] : 0;
            const int predictor = filter == 1 ? a : filter == 2 ? b : filter == 3 ? (a + b) / 2 : filter == 4 ? PaethPredictor(a, b, c) : 0;
            out.push_back(uint8_t(rgba[size_t(y) * stride + i] - predictor));
        }
    }
    return out;
}

struct HandPNG {
    int width = 1, height = 1, depth = 8, type = 6, interlace = 0;
    std::vector<uint8_t> stream;  // the zlib stream of the filtered rows
    size_t chunkBytes = 1 << 20;  // the stream cut into IDAT chunks of this size
    std::vector<uint8_t> beforeData, afterData;  // whole chunks, as they are in the file
};

std::vector<uint8_t> Compress(const std::vector<uint8_t>& bytes) {
    uLongf length = compressBound(uLong(bytes.size()));
    std::vector<uint8_t> out(length);
    EXPECT_EQ(compress2(out.data(), &length, bytes.data(), uLong(bytes.size()), 9), Z_OK);
    out.resize(length);
    return out;
}

std::vector<uint8_t> WriteHandPNG(const HandPNG& p) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<uint8_t> header;
    PutWord(header, uint32_t(p.width));
    PutWord(header, uint32_t(p.height));
    header.insert(header.end(), {uint8_t(p.depth), uint8_t(p.type), 0, 0, uint8_t(p.interlace)});
    PutChunk(out, "IHDR", header);
    out.insert(out.end(), p.beforeData.begin(), p.beforeData.end());
    for (size_t at = 0; at < p.stream.size(); at += p.chunkBytes)
        PutChunk(out, "IDAT", std::vector<uint8_t>(p.stream.begin() + at,
                                                   p.stream.begin() + std::min(p.stream.size(), at + p.chunkBytes)));
    out.insert(out.end(), p.afterData.begin(), p.afterData.end());
    PutChunk(out, "IEND", {});
    return out;
}

std::vector<uint8_t> ChunkBytes(const char* name, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out;
    PutChunk(out, name, data);
    return out;
}

std::vector<uint8_t> Noise(size_t n, int range, uint32_t seed) {
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v) {
        seed = seed * 1664525u + 1013904223u;
        b = uint8_t((seed >> 24) % uint32_t(range));
    }
    return v;
}

// Pixel words as the decoders answer them (blue, green, red, alpha) from red-first bytes.
std::vector<uint8_t> Swapped(std::vector<uint8_t> rgba) {
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) std::swap(rgba[i], rgba[i + 2]);
    return rgba;
}

// RGBA pages take a path of their own (not libpng's): every filter, from the first row on, with the
// data in chunks of any size, into a block of the pixels' size (rows inflated in runs) and one with
// room to inflate the whole (in place), answers the pixels the file was written from.
TEST_F(ImageDecode, RGBAPagesDecodeStraightToThePixelsTheyWereWrittenFrom) {
    struct Case {
        int width, height;
        std::vector<int> filters;
        int range;  // of the channel values: small ranges make the Paeth predictor's ties
        size_t chunkBytes;
    } cases[] = {
        {1, 1, {4}, 256, 1 << 20},          {1, 6, {0, 1, 2, 3, 4, 4}, 256, 1},
        {3, 10, {4, 3, 2, 1, 0}, 256, 7},   {17, 9, {4}, 256, 64},
        {40, 8, {3, 4, 1, 2, 0}, 3, 5},     {33, 12, {4}, 2, 1 << 20},
        {64, 5, {4, 2}, 256, 13},           {300, 4, {1, 3}, 256, 1000},        {7, 6, {0, 2, 2}, 256, 11},  // four pixels at a time, then three
        // Paeth rows in pairs: tall and narrow (the lower row's pixels land on the upper row's
        // filtered bytes in the whole-block path), and rows across a run of the inflater's output.
        {2, 40, {4}, 3, 1 << 20},           {5, 23, {4, 4, 1}, 256, 9},
        {300, 230, {4, 4, 4, 2, 4}, 4, 1 << 16},
    };
    uint32_t seed = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const std::vector<uint8_t> rgba = Noise(size_t(c.width) * c.height * 4, c.range, seed++);
        HandPNG png;
        png.width = c.width, png.height = c.height, png.chunkBytes = c.chunkBytes;
        png.stream = Compress(FilterRows(c.width, c.height, rgba, c.filters));
        png.beforeData = ChunkBytes("sRGB", {0});
        png.afterData = ChunkBytes("tEXt", {'k', 0, 'v'});
        const std::vector<uint8_t> file = WriteHandPNG(png);
        const std::vector<uint8_t> expected = Swapped(rgba);
        const size_t pixelBytes = expected.size();
        for (size_t room : {size_t(0), size_t(c.height)}) {
            std::vector<uint8_t> block(pixelBytes + room, 0xCD);
            EXPECT_TRUE(Image_DecodePNGStraight(file.data(), uint32_t(file.size()), block.data(), c.width, c.height,
                                                block.size()))
                << "room " << room;
            block.resize(pixelBytes);
            EXPECT_EQ(block, expected) << "room " << room;
        }
        int w = -1, h = -1;
        uint8_t* owned = Image_DecodePNGOwned(file.data(), uint32_t(file.size()), &w, &h, false);
        ASSERT_NE(owned, nullptr);
        EXPECT_EQ(std::vector<uint8_t>(owned, owned + pixelBytes), expected);
        MemoryManager::Free(owned);
        const uint8_t* viaLibpng = Image_DecodePNG(file.data(), uint32_t(file.size()), &w, &h, false);
        ASSERT_NE(viaLibpng, nullptr);
        EXPECT_EQ(std::vector<uint8_t>(viaLibpng, viaLibpng + pixelBytes), expected);
        Image_ReleasePNGDecoder();
    }
    EXPECT_EQ(log.text, "");
}

// A file the straight path does not take, or with any fault in it, is refused by it and left to
// libpng: the decoders then answer what libpng answers (the same pixels, or nothing).
TEST_F(ImageDecode, FilesTheStraightPathRefusesDecodeAsLibpngDecodesThem) {
    const int width = 9, height = 7;
    const std::vector<uint8_t> rgba = Noise(size_t(width) * height * 4, 256, 99);
    const std::vector<int> filters = {4, 1, 2, 3, 0};
    HandPNG good;
    good.width = width, good.height = height, good.chunkBytes = 40;
    good.stream = Compress(FilterRows(width, height, rgba, filters));
    good.beforeData = ChunkBytes("sRGB", {0});
    const std::vector<uint8_t> goodFile = WriteHandPNG(good);
    const size_t firstData = 8 + 25 + good.beforeData.size();  // the first IDAT chunk

    auto withStream = [&](std::vector<uint8_t> stream) {
        HandPNG p = good;
        p.stream = std::move(stream);
        return WriteHandPNG(p);
    };
    auto rows = [&](int count, std::vector<int> f) {
        std::vector<uint8_t> more = Noise(size_t(width) * count * 4, 256, 5);
        return FilterRows(width, count, more, std::move(f));
    };
    std::vector<uint8_t> badChecksum = good.stream;  // the stream's own (Adler-32), at its end
    badChecksum.back() ^= 1;
    std::vector<uint8_t> trailing = good.stream;
    trailing.insert(trailing.end(), {1, 2, 3});
    std::vector<uint8_t> badFilter = rows(height, filters);
    badFilter[size_t(3) * (width * 4 + 1)] = 5;
    std::vector<uint8_t> dataCrc = goodFile, ancillaryCrc = goodFile;
    dataCrc[firstData + 8 + 40 + 1] ^= 0x10;
    ancillaryCrc[8 + 25 + 12] ^= 0x10;  // sRGB's checksum
    HandPNG critical = good, interlaced = good, rgb = good, noData = good;
    critical.beforeData = ChunkBytes("CRIT", {1, 2});
    interlaced.interlace = 1;
    rgb.type = 2;
    rgb.stream = Compress(rows(height, {0}));  // rows of 4 bytes a pixel: whatever libpng makes of them
    noData.stream.clear();
    HandPNG dataSplit = good;  // an ancillary chunk between two IDATs ends the data early
    dataSplit.chunkBytes = good.stream.size() / 2 + 1;
    std::vector<uint8_t> splitFile = WriteHandPNG(dataSplit);
    const std::vector<uint8_t> textChunk = ChunkBytes("tEXt", {'k', 0, 'v'});
    {
        const size_t secondData = firstData + 12 + dataSplit.chunkBytes;
        splitFile.insert(splitFile.begin() + long(secondData), textChunk.begin(), textChunk.end());
    }

    struct Case {
        const char* what;
        std::vector<uint8_t> file;
    } cases[] = {
        {"the stream's checksum wrong", withStream(badChecksum)},
        {"bytes after the stream", withStream(trailing)},
        {"a row too few", withStream(Compress(rows(height - 1, filters)))},
        {"a row too many", withStream(Compress(rows(height + 1, filters)))},
        {"a filter type out of range", withStream(Compress(badFilter))},
        {"a data chunk's checksum wrong", dataCrc},
        {"an ancillary chunk's checksum wrong", ancillaryCrc},
        {"cut off in the data", std::vector<uint8_t>(goodFile.begin(), goodFile.begin() + long(firstData + 30))},
        {"cut off after the data", std::vector<uint8_t>(goodFile.begin(), goodFile.end() - 6)},
        {"an unknown critical chunk", WriteHandPNG(critical)},
        {"no data", WriteHandPNG(noData)},
        {"data split by another chunk", splitFile},
        {"interlaced", WriteHandPNG(interlaced)},
        {"RGB", WriteHandPNG(rgb)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t size = uint32_t(c.file.size());
        for (size_t room : {size_t(0), size_t(height)}) {
            std::vector<uint8_t> block(size_t(width) * height * 4 + room);
            EXPECT_FALSE(Image_DecodePNGStraight(c.file.data(), size, block.data(), width, height, block.size()));
        }
        int libW = -1, libH = -1, w = -1, h = -1;
        const uint8_t* viaLibpng = Image_DecodePNG(c.file.data(), size, &libW, &libH, false);
        const std::vector<uint8_t> expected =
            viaLibpng != nullptr ? std::vector<uint8_t>(viaLibpng, viaLibpng + size_t(libW) * libH * 4)
                                 : std::vector<uint8_t>();
        Image_ReleasePNGDecoder();
        uint8_t* owned = Image_DecodePNGOwned(c.file.data(), size, &w, &h, false);
        EXPECT_EQ(owned != nullptr, viaLibpng != nullptr);
        EXPECT_EQ(w, libW);
        EXPECT_EQ(h, libH);
        if (owned != nullptr) {
            EXPECT_EQ(std::vector<uint8_t>(owned, owned + size_t(w) * h * 4), expected);
        }
        MemoryManager::Free(owned);
        std::vector<uint8_t> into(size_t(width) * height * 4 + height);
        EXPECT_EQ(Image_DecodePNGInto(c.file.data(), size, into.data(), width, height, true, into.size()),
                  viaLibpng != nullptr && libW == width && libH == height);
        if (viaLibpng != nullptr && libW == width && libH == height) {
            into.resize(expected.size());
            EXPECT_EQ(into, expected);
        }
    }
    // libpng passes over a damaged ancillary chunk: that file still decodes, through it.
    int w = -1, h = -1;
    uint8_t* owned = Image_DecodePNGOwned(ancillaryCrc.data(), uint32_t(ancillaryCrc.size()), &w, &h, false);
    ASSERT_NE(owned, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(owned, owned + size_t(w) * h * 4), Swapped(rgba));
    MemoryManager::Free(owned);
}

TEST_F(ImageDecode, JPEGGreyAndColour) {
    int w = 0, h = 0;
    std::vector<uint8_t> grey(8 * 8, 0x80);
    const std::vector<uint8_t> greyFile = image_files::MakeJPEG(8, 8, 1, {.quality = 100}, grey);
    uint8_t* p = JPEG_DecodeMemory(greyFile.data(), static_cast<uint32_t>(greyFile.size()), &w, &h);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 8);
    for (uint32_t word : Words(p, 64)) EXPECT_EQ(word, 0xFF808080u);
    MemoryManager::Free(p);

    std::vector<uint8_t> rgb;
    for (int i = 0; i < 16 * 16; ++i) rgb.insert(rgb.end(), {200, 40, 90});
    const std::vector<uint8_t> colourFile = image_files::MakeJPEG(16, 16, 3, {.quality = 100}, rgb);
    p = JPEG_DecodeMemory(colourFile.data(), static_cast<uint32_t>(colourFile.size()), &w, &h);
    ASSERT_NE(p, nullptr);
    const uint32_t c = Words(p, 1)[0];
    EXPECT_EQ(c >> 24, 0xFFu);
    EXPECT_NEAR(int((c >> 16) & 0xFF), 200, 3);  // lossy: within a rounding step
    EXPECT_NEAR(int((c >> 8) & 0xFF), 40, 3);
    EXPECT_NEAR(int(c & 0xFF), 90, 3);
    MemoryManager::Free(p);

    // Damaged files end their decode inside the block; none ends the process.
    std::vector<uint8_t> cut(colourFile.begin(), colourFile.begin() + colourFile.size() / 2);
    p = JPEG_DecodeMemory(cut.data(), static_cast<uint32_t>(cut.size()), &w, &h);
    if (p != nullptr) MemoryManager::Free(p);
    std::vector<uint8_t> headerCut(colourFile.begin(), colourFile.begin() + 30);
    EXPECT_EQ(JPEG_DecodeMemory(headerCut.data(), static_cast<uint32_t>(headerCut.size()), &w, &h), nullptr);
    // An application marker whose length runs past the end of the file.
    std::vector<uint8_t> skip = {0xFF, 0xD8, 0xFF, 0xE1, 0x7F, 0xFF, 1, 2, 3};
    EXPECT_EQ(JPEG_DecodeMemory(skip.data(), static_cast<uint32_t>(skip.size()), &w, &h), nullptr);
    std::vector<uint8_t> garbage(64, 0x55);
    garbage[0] = 0xFF;
    garbage[1] = 0xD8;
    EXPECT_EQ(JPEG_DecodeMemory(garbage.data(), static_cast<uint32_t>(garbage.size()), &w, &h), nullptr);
    EXPECT_EQ(w, -1);
    // A frame header of 60000 x 60000 is refused before any pixels are made.
    std::vector<uint8_t> absurd = colourFile;
    for (size_t i = 0; i + 8 < absurd.size(); ++i)
        if (absurd[i] == 0xFF && absurd[i + 1] == 0xC0) {
            absurd[i + 5] = absurd[i + 7] = 0xEA;
            absurd[i + 6] = absurd[i + 8] = 0x60;
            break;
        }
    log.text.clear();
    EXPECT_EQ(JPEG_DecodeMemory(absurd.data(), static_cast<uint32_t>(absurd.size()), &w, &h), nullptr);
    EXPECT_NE(log.text.find("refused"), std::string::npos) << log.text;
}

TEST_F(ImageDecode, GIFTransparentIndexGivesAlphaZeroExactlyThere) {
    const std::vector<uint8_t> raster = {5, 1, 5, 2, 0, 5, 7, 5};
    const std::vector<uint8_t> file = EncodeGIF(raster, 5);
    int w = 0, h = 0;
    uint8_t* p = GIF_DecodeMemory(file.data(), static_cast<uint32_t>(file.size()), &w, &h);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(w, 4);
    ASSERT_EQ(h, 2);
    const std::vector<uint32_t> words = Words(p, 8);
    for (int i = 0; i < 8; ++i) {
        const uint32_t n = raster[i];
        const uint32_t rgb = (n * 30) << 16 | (n * 20) << 8 | (n * 10);
        EXPECT_EQ(words[i], (n == 5 ? 0u : 0xFF000000u) | rgb) << i;
    }
    MemoryManager::Free(p);
    for (size_t cut : {size_t{6}, size_t{13}, file.size() - 4}) {
        std::vector<uint8_t> part(file.begin(), file.begin() + cut);
        uint8_t* q = GIF_DecodeMemory(part.data(), static_cast<uint32_t>(part.size()), &w, &h);
        EXPECT_EQ(q, nullptr) << cut;
        if (q != nullptr) MemoryManager::Free(q);
    }
}

TEST_F(ImageDecode, DecodeAnyTellsFormatsApart) {
    const std::vector<uint8_t> png = EncodePNG({1, 1, 8, PNG_COLOR_TYPE_RGB, {1, 2, 3}, {}, {}});
    const std::vector<uint8_t> gif = EncodeGIF({1, 2, 3, 4, 5, 6, 7, 0}, 9);
    int w = 0, h = 0;
    uint8_t* p = Image_DecodeAny(png.data(), static_cast<uint32_t>(png.size()), &w, &h);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Words(p, 1)[0], 0xFF010203u);
    MemoryManager::Free(p);
    p = Image_DecodeAny(gif.data(), static_cast<uint32_t>(gif.size()), &w, &h);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(w, 4);
    MemoryManager::Free(p);
    const uint8_t bmp[8] = {'B', 'M', 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Image_DecodeAny(bmp, 8, &w, &h), nullptr);
    EXPECT_NE(log.text.find("unknown image format"), std::string::npos);
}

// A PNG reader of its own (zlib and the five row filters) in python3, so that
// what we write is not only checked by our own decoder.
const char* kPythonReader = R"PY(
import sys, struct, zlib
data = open(sys.argv[1], 'rb').read()
assert data[:8] == b'\x89PNG\r\n\x1a\n'
pos, idat = 8, b''
while pos < len(data):
    n, kind = struct.unpack('>I4s', data[pos:pos+8])
    body = data[pos+8:pos+8+n]
    assert zlib.crc32(kind + body) & 0xffffffff == struct.unpack('>I', data[pos+8+n:pos+12+n])[0]
    if kind == b'IHDR': w, h, depth, ctype = struct.unpack('>IIBB', body[:10])
    if kind == b'IDAT': idat += body
    pos += 12 + n
assert depth == 8 and ctype == 6
raw, stride, out, prev = zlib.decompress(idat), w * 4, [], bytearray(w * 4)
for y in range(h):
    f, line = raw[y*(stride+1)], bytearray(raw[y*(stride+1)+1:(y+1)*(stride+1)])
    for i in range(stride):
        a = line[i-4] if i >= 4 else 0; b = prev[i]; c = prev[i-4] if i >= 4 else 0
        if f == 1: line[i] = (line[i] + a) & 255
        elif f == 2: line[i] = (line[i] + b) & 255
        elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
        elif f == 4:
            p = a + b - c; pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    out.append(line.hex()); prev = line
print(w, h, ''.join(out))
)PY";

TEST_F(ImageDecode, WrittenPNGReadsBackThroughAnIndependentReader) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("png_write_" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    const std::string file = (dir / "nested" / "shot.png").string();
    std::vector<uint8_t> rgba;
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 5; ++x) rgba.insert(rgba.end(), {uint8_t(x * 50), uint8_t(y * 30), uint8_t(x ^ y), uint8_t(255 - x - y)});
    ASSERT_TRUE(write_png_file(file.c_str(), rgba.data(), 5, 7));  // makes the missing folders
    const std::string script = (dir / "read.py").string();
    {
        std::FILE* f = std::fopen(script.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(kPythonReader, f);
        std::fclose(f);
    }
    std::FILE* pipe = popen((TestPython() + " " + script + " " + file).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0);
    std::string hex;
    for (uint8_t b : rgba) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", b);
        hex += two;
    }
    EXPECT_EQ(output, "5 7 " + hex + "\n");
    // Our own decoder agrees: bytes red, green, blue, alpha come back as words.
    std::FILE* f = std::fopen(file.c_str(), "rb");
    std::vector<uint8_t> bytes(std::filesystem::file_size(file));
    ASSERT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
    int w = 0, h = 0;
    const std::vector<uint32_t> words = DecodePNG(bytes, &w, &h);
    ASSERT_EQ(words.size(), 35u);
    EXPECT_EQ(words[6], uint32_t{rgba[27]} << 24 | uint32_t{rgba[24]} << 16 | uint32_t{rgba[25]} << 8 | rgba[26]);
    // A folder in place of the file: no file, answer 0.
    EXPECT_FALSE(write_png_file(dir.string().c_str(), rgba.data(), 5, 7));
    std::filesystem::remove_all(dir);
}

TEST(ColourConvert, HSVAndMergeTables) {
    struct HSVCase {
        uint32_t rgb;
        uint8_t h, s, v;
    };
    for (const HSVCase& c : std::vector<HSVCase>{{0xFF0000, 0, 255, 255},
                                                  {0x0000FF, 170, 255, 255},
                                                  {0x000000, 0, 0, 0},
                                                  {0x00FF00, 85, 255, 255},
                                                  {0xFF00FF, 213, 255, 255},  // hue 300 degrees
                                                  {0x808080, 0, 0, 128},
                                                  {0x804040, 0, 128, 128}}) {
        uint8_t out[3];
        Colour_RGBToHSV(out, c.rgb);
        EXPECT_EQ(out[0], c.h) << std::hex << c.rgb;
        EXPECT_EQ(out[1], c.s) << std::hex << c.rgb;
        EXPECT_EQ(out[2], c.v) << std::hex << c.rgb;
    }
    struct MakeCase {
        uint8_t h, s, v;
        uint32_t colour;  // red + 256 green + 65536 blue
    };
    for (const MakeCase& c : std::vector<MakeCase>{{255, 255, 255, 0x0000FF},  // 360 degrees is 0: red
                                                    {0, 0, 200, 0xC8C8C8},
                                                    {85, 255, 255, 0x00FF00},
                                                    {170, 255, 255, 0xFF0000},
                                                    {44, 255, 255, 0x00FFF6}}) {  // 300 truncated to a byte: 62 degrees
        const uint8_t hsv[3] = {c.h, c.s, c.v};
        EXPECT_EQ(Colour_MakeHSV(hsv), c.colour) << int(c.h);
    }
    // The game's colour (red low) round-trips through the triple.
    uint8_t triple[3];
    Colour_GetHSV(triple, 0xFF0000);  // pure blue in the game's order
    EXPECT_EQ(triple[0], 170);
    EXPECT_EQ(Colour_MakeHSV(triple), 0xFF0000u);

    EXPECT_EQ(Colour_Merge(0x000000, 0xFFFFFF, 0.5f), 0x808080u);  // 127.5 rounds to even 128
    EXPECT_EQ(Colour_Merge(0x000000, 0xFFFFFF, 0.25f), 0x404040u);  // 63.75
    EXPECT_EQ(Colour_Merge(0x0A0B0C, 0x141618, 0.5f), 0x0F1012u);  // 15, 16.5 -> 16, 18
    EXPECT_EQ(Colour_Merge(0xFF0000FF, 0x00FF00, 1.0f), 0x00FF00u);  // top byte dropped

    uint8_t bytes[3];
    Colour_SetRGBBytes(bytes, 1, 2, 3);
    EXPECT_EQ(Colour_BytesToInt(bytes), 3 * 65536 + 2 * 256 + 1);
    EXPECT_EQ(Colour_ToARGB(0x0000FF, 0.5), 0x7FFF0000u);
    EXPECT_EQ(Colour_ToARGB(0xFF0000, 7.0), 0xFF0000FFu);
    EXPECT_EQ(Colour_ToARGB(0x00FF00, -1.0), 0x0000FF00u);
}

}  // namespace
