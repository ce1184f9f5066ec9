// Block-compressed DDS images and the table of images built into the runner:
// exact texels of handmade blocks, a damaged file refused, the encoder's
// output read back, and the table's entries made into textures on a device.
#include <cstring>
#include <string>
#include <vector>

#include "GfxFixture.h"
#include "core/MemoryManager.h"
#include "gfx/Image_DDS.h"
#include "gfx/Image_Decode.h"
#include "gfx/Image_Embedded.h"

namespace {

// A 4 x 4 DDS file of one block of the given code.
std::vector<uint8_t> OneBlock(const char* code, std::vector<uint8_t> block) {
    const uint32_t pixel[16] = {};
    std::vector<uint8_t> file = DDS_EncodeDXT5(pixel, 4, 4);
    std::memcpy(&file[84], code, 4);
    file.resize(128);
    file.insert(file.end(), block.begin(), block.end());
    return file;
}

std::vector<uint32_t> Decode(const std::vector<uint8_t>& file, int32_t* w = nullptr, int32_t* h = nullptr) {
    int32_t width = 0, height = 0;
    uint8_t* pixels = DDS_DecodeMemory(file.data(), uint32_t(file.size()), &width, &height);
    if (w) *w = width;
    if (h) *h = height;
    if (pixels == nullptr) return {};
    std::vector<uint32_t> out(size_t(width) * height);
    std::memcpy(out.data(), pixels, out.size() * 4);
    MemoryManager::Free(pixels);
    return out;
}

TEST(DDS, BlocksDecodeToTheirPaletteEntries) {
    // DXT1, red (0xF800) above blue (0x001F): four colours; indices 0,1,2,3 along the first row.
    auto four = Decode(OneBlock("DXT1", {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0, 0, 0}));
    ASSERT_EQ(four.size(), 16u);
    EXPECT_EQ(four[0], 0xFFFF0000u);
    EXPECT_EQ(four[1], 0xFF0000FFu);
    EXPECT_EQ(four[2], 0xFFAA0055u);
    EXPECT_EQ(four[3], 0xFF5500AAu);
    EXPECT_EQ(four[15], 0xFFFF0000u);
    // Blue first (not above red): three colours and transparent black.
    auto three = Decode(OneBlock("DXT1", {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0, 0, 0}));
    EXPECT_EQ(three[2], 0xFF7F007Fu);
    EXPECT_EQ(three[3], 0x00000000u);
    // DXT3: explicit 4-bit alpha, pixel 1 gets 0xF, pixel 2 gets 0x8.
    auto explicitAlpha = Decode(OneBlock("DXT3", {0xF0, 0x08, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}));
    EXPECT_EQ(explicitAlpha[0] >> 24, 0u);
    EXPECT_EQ(explicitAlpha[1] >> 24, 0xFFu);
    EXPECT_EQ(explicitAlpha[2] >> 24, 0x88u);
    EXPECT_EQ(explicitAlpha[1] & 0xFFFFFFu, 0xFFFFFFu);
    // DXT5 alpha, 200 above 100: index 2 is (6 x 200 + 100) / 7, index 1 is 100.
    auto interpolated = Decode(OneBlock("DXT5", {200, 100, 0x0A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(interpolated[0] >> 24, 185u);
    EXPECT_EQ(interpolated[1] >> 24, 100u);
    EXPECT_EQ(interpolated[2] >> 24, 200u);
}

TEST(DDS, DamagedFilesAreRefused) {
    tagIConsole* previous = dbg_csol;
    TErrStreamConsole console;
    dbg_csol = &console;
    std::vector<uint8_t> good = OneBlock("DXT5", std::vector<uint8_t>(16, 0));
    std::vector<uint8_t> cut(good.begin(), good.end() - 1);
    std::vector<uint8_t> huge = good;
    const uint32_t big = 100000;
    std::memcpy(&huge[16], &big, 4);
    std::vector<uint8_t> wide = good;  // 8 x 4 needs two blocks
    const uint32_t eight = 8;
    std::memcpy(&wide[16], &eight, 4);
    std::vector<uint8_t> unknown = OneBlock("ATI2", std::vector<uint8_t>(16, 0));
    std::vector<uint8_t> header(good.begin(), good.begin() + 100);
    for (const auto& file : {cut, huge, wide, unknown, header}) {
        int32_t w = 0, h = 0;
        EXPECT_TRUE(Decode(file, &w, &h).empty());
        EXPECT_EQ(w, -1);
    }
    EXPECT_NE(std::string(console.text ? console.text : "").find("DDS image refused"), std::string::npos);
    dbg_csol = previous;
}

TEST(DDS, EncodedImagesReadBackWithinOneAlphaStep) {
    std::vector<uint32_t> pixels(8 * 4);
    for (int i = 0; i < 32; ++i) pixels[size_t(i)] = uint32_t(i * 8) << 24 | 0x00FF8040u;
    const std::vector<uint8_t> file = DDS_EncodeDXT5(pixels.data(), 8, 4);
    EXPECT_EQ(file.size(), 128u + 2 * 16);
    int32_t w = 0, h = 0;
    auto back = Decode(file, &w, &h);
    ASSERT_EQ(w, 8);
    ASSERT_EQ(h, 4);
    for (int i = 0; i < 32; ++i) {
        const int expected = i * 8, got = int(back[size_t(i)] >> 24);
        EXPECT_LE(std::abs(got - expected), 16) << i;  // half a step: the block's alpha range (216) over 14
        EXPECT_EQ(back[size_t(i)] & 0xFFFFFFu, 0xFF8242u);  // 565 keeps the top bits, widened
    }
}

class EmbeddedImages : public GfxTest {};

TEST_F(EmbeddedImages, TableHoldsEveryImageAndMakesTexturesOfThem) {
    EmbeddedImage_RegisterTable(EmbeddedImage_BuiltinTable());
    uint32_t size = 0;
    for (int n = 0; n < 15; ++n) {
        ASSERT_NE(EmbeddedImage_Get(n, &size), nullptr);
        EXPECT_EQ(size, 4224u) << n;
    }
    EmbeddedImage_Get(15, &size);
    EXPECT_EQ(size, 32896u);
    const uint8_t* png = EmbeddedImage_Get(16, &size);
    ASSERT_NE(png, nullptr);
    int32_t w = 0, h = 0;
    uint8_t* pixels = Image_DecodeAny(png, size, &w, &h);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 1024);
    MemoryManager::Free(pixels);
    EXPECT_EQ(EmbeddedImage_Get(17, &size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(EmbeddedImage_CreateTexture(17), nullptr);
    EXPECT_EQ(EmbeddedImage_Get(-1, &size), nullptr);
    // The same bytes every time.
    EXPECT_EQ(EmbeddedImage_BuiltinTable(), EmbeddedImage_BuiltinTable());

    // Entry 2, the disk: white and opaque in the middle, clear in the corners.
    GPUTexture* disk = EmbeddedImage_CreateTexture(2);
    ASSERT_NE(disk, nullptr);
    EXPECT_EQ(GPUTexture_Width(disk), 64);
    Display_Clear(0xFF000000u, 1.0f, 0, 1);
    Quad(disk, 0, 0, 64, 64, 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(32, 32) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(Pixel(1, 1) & 0xFFFFFF, 0u);
    GPUTexture_Free(disk);
    EmbeddedImage_RegisterTable(nullptr);
}

}  // namespace
