// What a JPEG or GIF file may make the decoders hold and walk: only the bytes
// that carry pixels (a Huffman-coded JPEG's scan data, a GIF's image data) pay
// for the size a header claims, every plane the JPEG library keeps counts, and a
// progressive file's scans may walk the image no more than a script's passes and
// what their data pays for; yet every file a real encoder writes reads (an
// arithmetic-coded JPEG of a few bytes, a script of a scan a coefficient, small
// GIF frames on a larger screen).
#include <gtest/gtest.h>

#include <gif_lib.h>
#include <malloc.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/MemoryManager.h"
#include "core/Memory_Peak.h"
#include "gfx/Image_Claims.h"
#include "gfx/Image_Decode.h"
#include "support/ImageFiles.h"
#include "support/ScopedDebugText.h"

// A sanitizer's shadow takes the address space: no limit can be set on it there.
#if defined(SWAPEM_SANITIZED) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || \
    defined(SWAPEM_THREAD_SANITIZED)
#define CLAIMS_ADDRESS_SANITIZER 1
#endif

namespace {

using image_files::GifFrame;
using image_files::JpegCoding;
using image_files::JpegScan;
using image_files::JpegScanPlace;
using image_files::JpegScanPlaces;
using image_files::MakeGIF;
using image_files::MakeJPEG;
using image_files::OneCoefficientScript;
using image_files::OnePixelGIF;
using image_files::SkySamples;
using image_files::TitleSamples;

// A 1-bit grey PNG of zeros, side x side.
std::vector<uint8_t> ClaimsPNG(int side) {
    std::vector<uint8_t> png;
    png_structp s = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(s);
    png_set_write_fn(
        s, &png,
        [](png_structp st, png_bytep d, png_size_t n) {
            auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(st));
            out->insert(out->end(), d, d + n);
        },
        nullptr);
    png_set_IHDR(s, info, side, side, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(s, 9);
    png_write_info(s, info);
    std::vector<uint8_t> row(size_t(side + 7) / 8, 0);
    for (int y = 0; y < side; ++y) png_write_row(s, row.data());
    png_write_end(s, nullptr);
    png_destroy_write_struct(&s, &info);
    return png;
}

// The PNG reader in the shape of the other two decoders: pixels the caller frees, failures left untold.
uint8_t* DecodePNG(const uint8_t* file, uint32_t size, int32_t* width, int32_t* height) {
    return Image_DecodePNGOwned(file, size, width, height, false, true);
}

// The pixels libjpeg itself makes of a file, with no bound of ours, in the decoder's order (blue,
// green, red, alpha; grey spread over the three; a fourth component as alpha).
std::vector<uint8_t> LibraryJpegPixels(const std::vector<uint8_t>& file, int* width, int* height) {
    jpeg_decompress_struct d{};
    jpeg_error_mgr err{};
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&d, TRUE);
    jpeg_start_decompress(&d);
    *width = int(d.output_width);
    *height = int(d.output_height);
    const int n = d.output_components;
    std::vector<uint8_t> row(size_t(d.output_width) * size_t(n)), out(size_t(d.output_width) * d.output_height * 4);
    uint8_t* o = out.data();
    while (d.output_scanline < d.output_height) {
        JSAMPROW r = row.data();
        jpeg_read_scanlines(&d, &r, 1);
        for (const uint8_t* c = row.data(); c < row.data() + row.size(); c += n, o += 4) {
            o[0] = c[n == 1 ? 0 : 2], o[1] = c[n == 1 ? 0 : 1], o[2] = c[0];
            o[3] = n == 4 ? c[3] : 0xFF;
        }
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return out;
}

using image_files::LibraryGifPixels;

// The first frame of a GIF at its place on a clear screen, as the decoder is to show it.
std::vector<uint8_t> FirstFrameOnScreen(int screenW, int screenH, const GifFrame& f, const std::vector<uint8_t>& rgb) {
    std::vector<uint8_t> out(size_t(screenW) * size_t(screenH) * 4, 0);
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
            const uint8_t* c = rgb.data() + 3 * size_t(f.indices[size_t(y) * size_t(f.width) + size_t(x)]);
            uint8_t* p = out.data() + (size_t(f.top + y) * size_t(screenW) + size_t(f.left + x)) * 4;
            p[0] = c[2], p[1] = c[1], p[2] = c[0], p[3] = 0xFF;
        }
    return out;
}

// A frame of w x h whose colour index changes every 8 pixels across and down.
GifFrame CheckedFrame(int left, int top, int w, int h, int colours) {
    GifFrame f{left, top, w, h, std::vector<uint8_t>(size_t(w) * size_t(h))};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) f.indices[size_t(y) * size_t(w) + size_t(x)] = uint8_t((x / 8 + y / 8) % colours);
    return f;
}

// A file and the decoder that reads it.
struct DecodeCase {
    const char* name;
    std::vector<uint8_t> file;
    uint8_t* (*decode)(const uint8_t*, uint32_t, int32_t*, int32_t*);
};

class ImageClaims : public ::testing::Test {
protected:
    ScopedDebugText console;
    void TearDown() override { Image_SetHoldingCap(0, 0); }
    // Decodes through `decode`; the answer's size (or -1) and the most the runner's blocks held meanwhile.
    template <typename Decode>
    int64_t Held(Decode decode, const std::vector<uint8_t>& file, int* w, int* h, bool* decoded) {
        Memory_PeakReset();
        uint8_t* p = decode(file.data(), uint32_t(file.size()), w, h);
        const int64_t held = Memory_PeakAbove();
        *decoded = p != nullptr;
        if (p != nullptr) MemoryManager::Free(p);
        return held;
    }
};

TEST_F(ImageClaims, JPEGSizeIsPaidForByScanDataOfEveryPlane) {
    int w = 0, h = 0;
    bool decoded = false;
    // A 16 x 16 file whose frame claims 2048 x 2048, grown by 4 KB of comments: the comments carry no
    // block, and the library would make up all but four of them.
    std::vector<uint8_t> comments = MakeJPEG(16, 16, 1);
    for (size_t i = 2; i + 8 < comments.size(); ++i)
        if (comments[i] == 0xFF && comments[i + 1] == 0xC0) {
            comments[i + 5] = comments[i + 7] = 0x08;
            comments[i + 6] = comments[i + 8] = 0x00;
            break;
        }
    std::vector<uint8_t> comment = {0xFF, 0xFE, 0x10, 0x02};
    comment.resize(4 + 0x1000, 'c');
    comments.insert(comments.begin() + 2, comment.begin(), comment.end());
    EXPECT_LT(Held(JPEG_DecodeMemory, comments, &w, &h, &decoded), 1 << 20);
    EXPECT_FALSE(decoded);
    EXPECT_NE(console.text.find("2048 x 2048 refused"), std::string::npos) << console.text;

    // A progressive four-plane file whose scans hold only the first plane: its blocks could pay for the
    // pixels of one plane, not for the four planes of coefficients the library keeps whole.
    std::vector<JpegScan> script;
    for (int c = 0; c < 4; ++c) script.push_back({c, 0, 0});
    for (int c = 0; c < 4; ++c) script.push_back({c, 1, 63});
    const std::vector<uint8_t> whole = MakeJPEG(1024, 1024, 4, {.script = script});
    const std::vector<JpegScanPlace> scans = JpegScanPlaces(whole);
    ASSERT_EQ(scans.size(), 8u);
    std::vector<uint8_t> onePlane(whole.begin(), whole.begin() + long(scans[0].end));
    onePlane.insert(onePlane.end(), {0xFF, 0xD9});
    EXPECT_LT(Held(JPEG_DecodeMemory, onePlane, &w, &h, &decoded), 1 << 20);
    EXPECT_FALSE(decoded);
    // The whole file, each block coded in one bit (the format's most), decodes.
    Held(JPEG_DecodeMemory, whole, &w, &h, &decoded);
    EXPECT_TRUE(decoded);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 1024);
    // A stream of tables alone, then the image's own stream without them (a vector sprite's bitmap
    // joined to its shared tables): the image's scans are found past the first end of image.
    std::vector<uint8_t> samples(size_t(1024) * 1024);
    for (int y = 0; y < 1024; ++y)
        for (int x = 0; x < 1024; ++x) samples[size_t(y) * 1024 + size_t(x)] = uint8_t((x * 7) ^ (y * 3));
    const std::vector<uint8_t> joined = MakeJPEG(1024, 1024, 1, {.tablesApart = true}, samples);
    Held(JPEG_DecodeMemory, joined, &w, &h, &decoded);
    EXPECT_TRUE(decoded) << console.text;
    EXPECT_EQ(w, 1024);
}

TEST_F(ImageClaims, JPEGScansWalkNoMoreThanTheirDataPaysFor) {
    for (const bool arithmetic : {false, true}) {
        SCOPED_TRACE(arithmetic ? "arithmetic" : "huffman");
        // A progressive 1024 x 1024 grey image: a DC scan, then an AC scan that codes all 16384 blocks
        // in a few bytes (one end-of-band run, or ends of block the arithmetic coder is sure of).
        const std::vector<uint8_t> file =
            MakeJPEG(1024, 1024, 1, {.script = {{0, 0, 0}, {0, 1, 63}}, .arithmetic = arithmetic});
        const std::vector<JpegScanPlace> scans = JpegScanPlaces(file);
        ASSERT_EQ(scans.size(), 2u);
        // The AC scan with its tables (all that lies after the DC scan's data), again and again.
        auto repeated = [&](int times) {
            std::vector<uint8_t> f(file.begin(), file.begin() + long(scans[0].end));
            for (int i = 0; i < times; ++i)
                f.insert(f.end(), file.begin() + long(scans[0].end), file.begin() + long(scans[1].end));
            f.insert(f.end(), {0xFF, 0xD9});
            return f;
        };
        int w = 0, h = 0;
        // As many passes over each block as a script of a scan a coefficient takes decode, every scan's
        // blocks counted once.
        for (const int times : {4, 100}) {
            const std::vector<uint8_t> few = repeated(times);
            uint8_t* p = JPEG_DecodeMemory(few.data(), uint32_t(few.size()), &w, &h);
            ASSERT_NE(p, nullptr) << times << " scans: " << console.text;
            EXPECT_EQ(w, 1024);
            EXPECT_EQ(JPEG_LastScanWalk(), uint64_t(times + 1) * 16384);
            uint32_t first = 0;
            std::memcpy(&first, p, 4);
            EXPECT_NEAR(int(first & 0xFF), 0x80, 2);
            MemoryManager::Free(p);
        }
        // 3000 of them: the library would walk all 16384 blocks 3000 times for a few tens of KB. The walk
        // stops at the passes a script may take, and what the file's bytes pay for past them.
        const std::vector<uint8_t> many = repeated(3000);
        console.text.clear();
        EXPECT_EQ(JPEG_DecodeMemory(many.data(), uint32_t(many.size()), &w, &h), nullptr);
        EXPECT_EQ(w, -1);
        EXPECT_GT(JPEG_LastScanWalk(), 100u * 16384);
        EXPECT_LE(JPEG_LastScanWalk(), 160u * 16384 + 32 * many.size()) << many.size() << " bytes";
        EXPECT_NE(console.text.find("more often than its data pays for"), std::string::npos) << console.text;
    }
}

// Files real encoders write of pictures that compress well: arithmetic-coded ones, which have no floor
// of a bit a block, and progressive ones of a scan a coefficient (64 and 97 scans). Each reads as the
// library reads it with no bound of ours, pixel for pixel, and shows its picture.
TEST_F(ImageClaims, JPEGOfEveryEncoderModeReadsAsTheLibraryReadsIt) {
    enum Picture { kOneColour, kSky, kTitle };
    struct Made {
        const char* name;
        int side, components;
        JpegCoding coding;
        Picture picture;
    };
    const Made cases[] = {
        {"arithmetic sky", 1024, 3, {.arithmetic = true}, kSky},
        {"arithmetic sky", 4096, 3, {.arithmetic = true}, kSky},
        {"arithmetic title screen", 2048, 3, {.arithmetic = true}, kTitle},
        {"arithmetic progressive sky", 2048, 3, {.progressive = true, .arithmetic = true}, kSky},
        {"arithmetic grey of one colour", 4096, 1, {.arithmetic = true}, kOneColour},
        {"arithmetic 97 scans, sky", 1024, 3, {.script = OneCoefficientScript(3), .arithmetic = true}, kSky},
        {"64 scans, grey sky", 1024, 1, {.script = OneCoefficientScript(1)}, kSky},
        {"97 scans, sky", 1024, 3, {.script = OneCoefficientScript(3)}, kSky},
        {"97 scans, title screen", 2048, 3, {.script = OneCoefficientScript(3)}, kTitle},
        {"64 scans, grey of one colour", 4096, 1, {.script = OneCoefficientScript(1)}, kOneColour},
        {"97 scans, one colour", 4096, 3, {.script = OneCoefficientScript(3)}, kOneColour},
        {"libjpeg's progression, sky", 1024, 3, {.progressive = true}, kSky},
        {"baseline, title screen", 1024, 3, {}, kTitle},
    };
    for (const Made& m : cases) {
        SCOPED_TRACE(testing::Message() << m.name << " " << m.side);
        const std::vector<uint8_t> samples = m.picture == kSky     ? SkySamples(m.side, m.side, m.components)
                                             : m.picture == kTitle ? TitleSamples(m.side, m.side, m.components)
                                                                   : std::vector<uint8_t>{};
        const std::vector<uint8_t> file = MakeJPEG(m.side, m.side, m.components, m.coding, samples);
        int libraryW = 0, libraryH = 0, w = 0, h = 0;
        const std::vector<uint8_t> expected = LibraryJpegPixels(file, &libraryW, &libraryH);
        ASSERT_EQ(libraryW, m.side);
        console.text.clear();
        uint8_t* p = JPEG_DecodeMemory(file.data(), uint32_t(file.size()), &w, &h);
        if (p == nullptr) {
            ADD_FAILURE() << file.size() << " bytes refused: " << console.text;
            continue;
        }
        EXPECT_EQ(w, m.side);
        EXPECT_EQ(h, m.side);
        EXPECT_EQ(std::memcmp(p, expected.data(), expected.size()), 0);
        // A third of the way across and down: the picture's own colour, within the coding's loss.
        const size_t at = size_t(m.side / 3) * size_t(m.side) + size_t(m.side / 3);
        for (int c = 0; c < 3; ++c) {
            const int source = samples.empty()               ? 0x80
                               : m.components == 1 ? samples[at]
                                                   : samples[at * 3 + size_t(2 - c)];
            EXPECT_NEAR(int(p[at * 4 + size_t(c)]), source, 8) << "channel " << c;
        }
        MemoryManager::Free(p);
    }
}

TEST_F(ImageClaims, GIFScreenIsPaidForByImageData) {
    // One pixel, three bytes of image data, on screens past a 4K screen's worth: refused before any of the
    // screen is made. The last claims 17 GB in 38 bytes.
    const struct {
        int w, h;
        size_t comment;
    } refused[] = {{4096, 2176, 0}, {8192, 8192, 1500}, {16384, 16384, 0}, {65535, 65535, 0}};
    for (const auto& r : refused) {
        SCOPED_TRACE(testing::Message() << r.w << " x " << r.h);
        int w = 0, h = 0;
        bool decoded = false;
        console.text.clear();
        EXPECT_LT(Held(GIF_DecodeMemory, OnePixelGIF(r.w, r.h, r.comment), &w, &h, &decoded), 1 << 20);
        EXPECT_FALSE(decoded);
        EXPECT_EQ(w, -1);
        EXPECT_NE(console.text.find("claim more pixels than their data"), std::string::npos) << console.text;
    }
    // A screen within the allowance holds the image at its place on a clear screen, up to a 4K one.
    for (const auto& [sw, sh] : {std::pair{64, 32}, std::pair{4096, 2160}}) {
        SCOPED_TRACE(testing::Message() << sw << " x " << sh);
        int w = 0, h = 0;
        const std::vector<uint8_t> small = OnePixelGIF(sw, sh, 1500);
        uint8_t* p = GIF_DecodeMemory(small.data(), uint32_t(small.size()), &w, &h);
        ASSERT_NE(p, nullptr) << console.text;
        EXPECT_EQ(w, sw);
        EXPECT_EQ(h, sh);
        uint32_t at = 0, beside = 1;
        std::memcpy(&at, p + (1 * size_t(sw) + 2) * 4, 4);
        std::memcpy(&beside, p + (1 * size_t(sw) + 3) * 4, 4);
        EXPECT_EQ(at, 0xFF0A141Eu);
        EXPECT_EQ(beside, 0u);
        MemoryManager::Free(p);
    }
}

// Small frames on a larger screen, as encoders write them (an optimised animation's frames where the
// picture changes: eight 25 x 25 on 2560 x 1440 in 690 bytes; a logical screen given to the encoder:
// five 16 x 16 on up to 4096 x 2160 in 266): the screen outside the frames is clear and costs no data.
// Each reads whole, its first frame at its place, as giflib itself reads the file.
TEST_F(ImageClaims, GIFSmallFramesOnALargerScreenRead) {
    const std::vector<uint8_t> rgb = {0, 0, 0, 250, 200, 20, 30, 140, 60, 200, 40, 180};
    struct Screen {
        int w, h;
        std::vector<GifFrame> frames;
    };
    // Frames of `side` in `colours` from (x, y) on, the next ones `count - 1` steps of (dx, dy) on.
    auto row = [](int count, int side, int colours, int x, int y, int dx, int dy) {
        std::vector<GifFrame> frames;
        for (int i = 0; i < count; ++i) frames.push_back(CheckedFrame(x + i * dx, y + i * dy, side, side, colours));
        return frames;
    };
    const Screen screens[] = {
        {512, 512, {CheckedFrame(240, 100, 32, 32, 1)}},
        {768, 768, {CheckedFrame(0, 0, 24, 24, 4), CheckedFrame(300, 500, 24, 24, 4), CheckedFrame(744, 744, 24, 24, 4)}},
        {1024, 768, {CheckedFrame(10, 20, 16, 16, 2), CheckedFrame(500, 300, 16, 16, 2), CheckedFrame(1008, 752, 16, 16, 2)}},
        {2560, 1440, row(8, 25, 2, 1210, 700, 7, 3)},
        {1920, 1080, row(5, 16, 4, 900, 500, 40, 20)},
        {2048, 2048, row(5, 16, 4, 2032, 2032, -500, -500)},
        {4096, 2160, row(5, 16, 4, 1000, 37, 700, 500)},
    };
    for (const Screen& s : screens) {
        SCOPED_TRACE(testing::Message() << s.w << " x " << s.h);
        const std::vector<uint8_t> file = MakeGIF(s.w, s.h, s.frames, rgb);
        ASSERT_FALSE(file.empty());
        int libraryW = 0, libraryH = 0, frames = 0;
        const std::vector<uint8_t> library = LibraryGifPixels(file, &libraryW, &libraryH, &frames);
        ASSERT_EQ(frames, int(s.frames.size()));
        ASSERT_EQ(library, FirstFrameOnScreen(s.w, s.h, s.frames[0], rgb));
        int w = 0, h = 0;
        console.text.clear();
        uint8_t* p = GIF_DecodeMemory(file.data(), uint32_t(file.size()), &w, &h);
        if (p == nullptr) {
            ADD_FAILURE() << file.size() << " bytes refused: " << console.text;
            continue;
        }
        EXPECT_EQ(w, libraryW);
        EXPECT_EQ(h, libraryH);
        EXPECT_EQ(std::memcmp(p, library.data(), library.size()), 0);
        MemoryManager::Free(p);
    }
}

// The cap the fuzz targets set: a decode that would hold more than so many bytes a byte of the file is
// refused by every reader, while one within it decodes as before.
TEST_F(ImageClaims, HoldingCapRefusesWhatTheFormatsAllow) {
    // A 1-bit 2048 x 2048 PNG of zeros: deflate packs its 512 KB of rows into about 600 bytes.
    const std::vector<uint8_t> png = ClaimsPNG(2048);
    const std::vector<uint8_t> jpeg = MakeJPEG(512, 512, 1);
    // A one-colour arithmetic-coded 2048 x 2048 picture: a few bytes of scan data, which bound nothing.
    const std::vector<uint8_t> arithmetic = MakeJPEG(2048, 2048, 1, {.arithmetic = true});
    const std::vector<uint8_t> gif = OnePixelGIF(200, 200, 10);
    for (const DecodeCase& c :
         {DecodeCase{"png", png, DecodePNG}, DecodeCase{"jpeg", jpeg, JPEG_DecodeMemory},
          DecodeCase{"jpeg arithmetic", arithmetic, JPEG_DecodeMemory}, DecodeCase{"gif", gif, GIF_DecodeMemory}}) {
        SCOPED_TRACE(c.name);
        int w = 0, h = 0;
        bool decoded = false;
        Image_SetHoldingCap(0, 0);
        Held(c.decode, c.file, &w, &h, &decoded);
        EXPECT_TRUE(decoded);
        Image_SetHoldingCap(64, 65536);
        EXPECT_LE(Held(c.decode, c.file, &w, &h, &decoded), int64_t(64 * c.file.size() + 65536));
        EXPECT_FALSE(decoded);
    }
    int w = 0, h = 0;
    EXPECT_FALSE(Image_DecodePNGForTexture(png.data(), uint32_t(png.size()), &w, &h, false, true));
    Image_SetHoldingCap(0, 0);
    EXPECT_TRUE(Image_DecodePNGForTexture(png.data(), uint32_t(png.size()), &w, &h, false, true));
}

// A pixel block the system cannot give (an address limit) is the reader's ordinary failure, never the
// end of the process: each decode runs in a child whose address space has room for the libraries'
// rows, not for its 36 MB of pixels.
TEST_F(ImageClaims, PixelsTheSystemCannotGiveAreARefusal) {
#ifdef CLAIMS_ADDRESS_SANITIZER
    GTEST_SKIP() << "no address limit under the sanitizer";
#endif
    // A GIF's one pixel on a 3072 x 3072 screen, its image data padded past the end code to the 4 KB
    // the screen asks (the format's most: the data a 3072-square image could take).
    std::vector<uint8_t> gif = OnePixelGIF(3072, 3072, 1);
    gif.erase(gif.end() - 2, gif.end());  // the image data's terminator and the trailer
    for (int i = 0; i < 17; ++i) {
        gif.push_back(255);
        gif.insert(gif.end(), 255, 0);
    }
    gif.insert(gif.end(), {0, 0x3B});
    // The decode under the limit runs in a fresh run of this test, whose heap holds no large freed block
    // that could serve the pixels without asking the system.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const DecodeCase& c :
         {DecodeCase{"jpeg", MakeJPEG(3072, 3072, 1), JPEG_DecodeMemory}, DecodeCase{"gif", gif, GIF_DecodeMemory},
          DecodeCase{"png", ClaimsPNG(3072), DecodePNG},
          // An arithmetic-coded progressive one, whose data bounds nothing: the coefficients the library
          // keeps, 19 MB, are past the limit too. Last: a run for a later file first decodes the earlier.
          DecodeCase{"jpeg arithmetic", MakeJPEG(3072, 3072, 1, {.progressive = true, .arithmetic = true}),
                     JPEG_DecodeMemory}}) {
        SCOPED_TRACE(c.name);
        int w = 0, h = 0;
        auto underLimit = [&] {
            long pages = 0, resident = 0;
            std::FILE* statm = std::fopen("/proc/self/statm", "r");
            if (statm == nullptr || std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) _exit(3);
            std::fclose(statm);
            const rlim_t most = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(20) << 20);
            const rlimit limit{most, most};
            if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(4);
            Memory_InstallHandlers();  // as the programs run: an unanswered failure would end with 255
            mallopt(M_MMAP_THRESHOLD, 1 << 20);  // a large block is always a new mapping
            _exit(c.decode(c.file.data(), uint32_t(c.file.size()), &w, &h) == nullptr && w == -1 ? 0 : 1);
        };
        EXPECT_EXIT(underLimit(), ::testing::ExitedWithCode(0), "");
        // Without the limit the same file decodes.
        uint8_t* p = c.decode(c.file.data(), uint32_t(c.file.size()), &w, &h);
        ASSERT_NE(p, nullptr) << console.text;
        EXPECT_EQ(w, 3072);
        MemoryManager::Free(p);
    }
}

}  // namespace
