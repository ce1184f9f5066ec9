// What a JPEG or GIF file may make the decoders hold and walk: only the bytes
// that carry pixels (a JPEG's scan data, a GIF's image data) pay for the size a
// header claims, every plane the JPEG library keeps counts, and a progressive
// file's scans may not walk the image more often than their data pays for.
#include <gtest/gtest.h>

#include <gif_lib.h>
#include <jpeglib.h>
#include <malloc.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "core/Memory_Peak.h"
#include "gfx/Image_Claims.h"
#include "gfx/Image_Decode.h"

// A sanitizer's shadow takes the address space: no limit can be set on it there.
#if defined(SWAPEM_SANITIZED) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CLAIMS_ADDRESS_SANITIZER 1
#endif

namespace {

// A flat image of `components` (1 grey, 4 CMYK) through libjpeg's encoder; progressive with `script`
// when it is not empty (each entry: component or -1 for all, Ss, Se).
struct ClaimsScan {
    int component, ss, se;
};
std::vector<uint8_t> ClaimsJPEG(int width, int height, int components, const std::vector<ClaimsScan>& script) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = width;
    c.image_height = height;
    c.input_components = components;
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_CMYK;
    jpeg_set_defaults(&c);
    std::vector<jpeg_scan_info> scans;
    for (const ClaimsScan& s : script) {
        jpeg_scan_info info{};
        info.comps_in_scan = s.component < 0 ? components : 1;
        for (int i = 0; i < info.comps_in_scan; ++i) info.component_index[i] = s.component < 0 ? i : s.component;
        info.Ss = s.ss;
        info.Se = s.se;
        scans.push_back(info);
    }
    if (!scans.empty()) {
        c.scan_info = scans.data();
        c.num_scans = int(scans.size());
    }
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(size_t(width) * components, 0x80);
    while (c.next_scanline < c.image_height) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::vector<uint8_t> out(buffer, buffer + size);
    free(buffer);
    return out;
}

// Where each scan of a JPEG lies: from its marker to the end of its entropy-coded data.
struct ClaimsScanPlace {
    size_t start, end;
};
std::vector<ClaimsScanPlace> ClaimsScansOf(const std::vector<uint8_t>& f) {
    std::vector<ClaimsScanPlace> places;
    size_t at = 2;
    while (at + 4 <= f.size() && f[at] == 0xFF && f[at + 1] != 0xD9) {
        const size_t start = at;
        at += 2 + (size_t(f[at + 2]) << 8 | f[at + 3]);
        if (f[start + 1] != 0xDA) continue;
        while (at + 1 < f.size() && !(f[at] == 0xFF && f[at + 1] != 0 && (f[at + 1] < 0xD0 || f[at + 1] > 0xD7))) ++at;
        places.push_back({start, at});
    }
    return places;
}

// A GIF of one image of w x h (every pixel index 0) on a screen of screenW x screenH, after a comment
// extension of `comment` bytes; two colours in the global map.
std::vector<uint8_t> ClaimsGIF(int screenW, int screenH, size_t comment) {
    std::vector<uint8_t> g = {'G', 'I', 'F', '8', '9', 'a', uint8_t(screenW), uint8_t(screenW >> 8), uint8_t(screenH),
                              uint8_t(screenH >> 8), 0x80, 0, 0, 10, 20, 30, 200, 100, 50};
    g.insert(g.end(), {0x21, 0xFE});
    for (size_t left = comment; left > 0;) {
        const size_t n = left < 255 ? left : 255;
        g.push_back(uint8_t(n));
        g.insert(g.end(), n, 'c');
        left -= n;
    }
    g.push_back(0);
    // A 1 x 1 image at (2, 1): clear (4), index 0, end (5) in 3-bit codes.
    g.insert(g.end(), {0x2C, 2, 0, 1, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, 0x3B});
    return g;
}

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

struct ClaimsConsole : tagIConsole {
    std::string text;
    bool Query() override { return true; }
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3))) {
        char line[512];
        va_list args;
        va_start(args, format);
        std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        text += line;
    }
};

class ImageClaims : public ::testing::Test {
protected:
    ClaimsConsole console;
    tagIConsole* previous = nullptr;
    void SetUp() override {
        previous = dbg_csol;
        dbg_csol = &console;
    }
    void TearDown() override {
        Image_SetHoldingCap(0, 0);
        dbg_csol = previous;
    }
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
    std::vector<uint8_t> comments = ClaimsJPEG(16, 16, 1, {});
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
    std::vector<ClaimsScan> script;
    for (int c = 0; c < 4; ++c) script.push_back({c, 0, 0});
    for (int c = 0; c < 4; ++c) script.push_back({c, 1, 63});
    const std::vector<uint8_t> whole = ClaimsJPEG(1024, 1024, 4, script);
    const std::vector<ClaimsScanPlace> scans = ClaimsScansOf(whole);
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
    std::vector<uint8_t> joined;
    {
        jpeg_compress_struct c{};
        jpeg_error_mgr err{};
        c.err = jpeg_std_error(&err);
        jpeg_create_compress(&c);
        unsigned char* buffer = nullptr;
        unsigned long size = 0;
        c.image_width = c.image_height = 1024;
        c.input_components = 1;
        c.in_color_space = JCS_GRAYSCALE;
        jpeg_set_defaults(&c);
        jpeg_mem_dest(&c, &buffer, &size);
        jpeg_write_tables(&c);
        joined.assign(buffer, buffer + size);
        free(buffer);
        buffer = nullptr;
        jpeg_mem_dest(&c, &buffer, &size);
        jpeg_start_compress(&c, FALSE);
        std::vector<uint8_t> row(1024);
        for (int y = 0; y < 1024; ++y) {
            for (int x = 0; x < 1024; ++x) row[size_t(x)] = uint8_t((x * 7) ^ (y * 3));
            JSAMPROW r = row.data();
            jpeg_write_scanlines(&c, &r, 1);
        }
        jpeg_finish_compress(&c);
        jpeg_destroy_compress(&c);
        joined.insert(joined.end(), buffer, buffer + size);
        free(buffer);
    }
    Held(JPEG_DecodeMemory, joined, &w, &h, &decoded);
    EXPECT_TRUE(decoded) << console.text;
    EXPECT_EQ(w, 1024);
}

TEST_F(ImageClaims, JPEGScansWalkNoMoreThanTheirDataPaysFor) {
    // A progressive 1024 x 1024 grey image: a DC scan, then an AC scan that is one end-of-band run
    // over all 16384 blocks in a few bytes.
    const std::vector<uint8_t> file = ClaimsJPEG(1024, 1024, 1, {{0, 0, 0}, {0, 1, 63}});
    const std::vector<ClaimsScanPlace> scans = ClaimsScansOf(file);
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
    // A few passes over each block decode, every scan's blocks counted once.
    const std::vector<uint8_t> few = repeated(4);
    uint8_t* p = JPEG_DecodeMemory(few.data(), uint32_t(few.size()), &w, &h);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(JPEG_LastScanWalk(), 5u * 16384);
    uint32_t first = 0;
    std::memcpy(&first, p, 4);
    EXPECT_NEAR(int(first & 0xFF), 0x80, 2);
    MemoryManager::Free(p);
    // 3000 of them: the library would walk all 16384 blocks 3000 times for about 100 KB. The walk stops
    // within a small multiple of the file's bytes.
    const std::vector<uint8_t> many = repeated(3000);
    console.text.clear();
    EXPECT_EQ(JPEG_DecodeMemory(many.data(), uint32_t(many.size()), &w, &h), nullptr);
    EXPECT_EQ(w, -1);
    EXPECT_GT(JPEG_LastScanWalk(), 0u);
    EXPECT_LE(JPEG_LastScanWalk(), 64 * many.size()) << many.size() << " bytes";
    EXPECT_NE(console.text.find("more often than its data pays for"), std::string::npos) << console.text;
}

TEST_F(ImageClaims, GIFScreenIsPaidForByImageData) {
    int w = 0, h = 0;
    bool decoded = false;
    // One pixel on a 2048 x 2048 screen, with 1500 bytes of comment: the screen's 16 MB of pixels are
    // backed by three bytes of image data.
    EXPECT_LT(Held(GIF_DecodeMemory, ClaimsGIF(2048, 2048, 1500), &w, &h, &decoded), 1 << 20);
    EXPECT_FALSE(decoded);
    EXPECT_NE(console.text.find("claim more pixels than their data"), std::string::npos) << console.text;
    // A screen within a small image's worth still holds the image at its place on a clear screen.
    const std::vector<uint8_t> small = ClaimsGIF(64, 32, 1500);
    uint8_t* p = GIF_DecodeMemory(small.data(), uint32_t(small.size()), &w, &h);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 32);
    uint32_t at = 0, beside = 1;
    std::memcpy(&at, p + (1 * 64 + 2) * 4, 4);
    std::memcpy(&beside, p + (1 * 64 + 3) * 4, 4);
    EXPECT_EQ(at, 0xFF0A141Eu);
    EXPECT_EQ(beside, 0u);
    MemoryManager::Free(p);
}

// The cap the fuzz targets set: a decode that would hold more than so many bytes a byte of the file is
// refused by every reader, while one within it decodes as before.
TEST_F(ImageClaims, HoldingCapRefusesWhatTheFormatsAllow) {
    // A 1-bit 2048 x 2048 PNG of zeros: deflate packs its 512 KB of rows into about 600 bytes.
    const std::vector<uint8_t> png = ClaimsPNG(2048);
    const std::vector<uint8_t> jpeg = ClaimsJPEG(512, 512, 1, {});
    const std::vector<uint8_t> gif = ClaimsGIF(200, 200, 10);
    auto decodePNG = [](const uint8_t* f, uint32_t n, int32_t* w, int32_t* h) {
        return Image_DecodePNGOwned(f, n, w, h, false, true);
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        uint8_t* (*decode)(const uint8_t*, uint32_t, int32_t*, int32_t*);
    };
    for (const Case& c :
         {Case{"png", png, decodePNG}, Case{"jpeg", jpeg, JPEG_DecodeMemory}, Case{"gif", gif, GIF_DecodeMemory}}) {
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
    std::vector<uint8_t> gif = ClaimsGIF(3072, 3072, 1);
    gif.erase(gif.end() - 2, gif.end());  // the image data's terminator and the trailer
    for (int i = 0; i < 17; ++i) {
        gif.push_back(255);
        gif.insert(gif.end(), 255, 0);
    }
    gif.insert(gif.end(), {0, 0x3B});
    auto decodePNG = [](const uint8_t* f, uint32_t n, int32_t* w, int32_t* h) {
        return Image_DecodePNGOwned(f, n, w, h, false, true);
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        uint8_t* (*decode)(const uint8_t*, uint32_t, int32_t*, int32_t*);
    };
    // The decode under the limit runs in a fresh run of this test, whose heap holds no large freed block
    // that could serve the pixels without asking the system.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Case& c : {Case{"jpeg", ClaimsJPEG(3072, 3072, 1, {}), JPEG_DecodeMemory},
                          Case{"gif", gif, GIF_DecodeMemory}, Case{"png", ClaimsPNG(3072), decodePNG}}) {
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
