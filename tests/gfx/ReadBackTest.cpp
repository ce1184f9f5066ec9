// Pixel read-back, writes and copies on a real device: the clipping of each
// operation, the pixel layout that comes back, and textures made on demand
// keeping what was written into them.
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "GfxFixture.h"
#include "core/MemoryManager.h"
#include "gfx/Graphics_ReadBack.h"
#include "gfx/TBitmap.h"
#include "app/Game_OptionsRead.h"

namespace {

// A distinct opaque pixel for every position of a texture up to 256 x 256.
uint32_t Pattern(int x, int y) { return 0xFF000000u | uint32_t(x) << 16 | uint32_t(y) << 8 | uint32_t((x * 7 + y) & 0xFF); }

std::vector<uint32_t> PatternPixels(int width, int height) {
    std::vector<uint32_t> pixels(size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels[size_t(y) * width + x] = Pattern(x, y);
    return pixels;
}

class ReadBack : public GfxTest {
protected:
    std::vector<GPUTexture*> textures;

    void TearDown() override {
        RenderTarget_PopAll();
        for (GPUTexture* t : textures) GPUTexture_Free(t);
        g_CreateTexturesOnDemand = false;
        GfxTest::TearDown();
    }

    GPUTexture* PatternTexture(int width, int height) {
        std::vector<uint32_t> pixels = PatternPixels(width, height);
        GPUTexture* t = GPUTexture_CreateFromPixels(width, height, pixels.data());
        EXPECT_NE(t, nullptr);
        textures.push_back(t);
        return t;
    }

    GPUTexture* Target(int width, int height) {
        GPUTexture* t = GPUTexture_Create(width, height, kTextureRenderTarget, 6);
        EXPECT_NE(t, nullptr);
        textures.push_back(t);
        return t;
    }
};

TEST_F(ReadBack, BackBufferReadsAreCutToBoundsAndTarget) {
    Display_Clear(0xFF0000FFu, 1.0f, 0, 1);  // red (blue-green-red)
    Strip(0, 0, 3, 2, 0xFF00FF00u);          // green 3 x 2 in the top-left corner
    // Starting left of and above the screen keeps only the part inside.
    int32_t w = 10, h = 10;
    ReadBackBlock b{Display_ReadBackBuffer(kWidth, kHeight, -5, -5, &w, &h)};
    ASSERT_NE(b.data, nullptr);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 5);
    EXPECT_EQ(b.At(0), 0xFF00FF00u);
    EXPECT_EQ(b.At(2 + 1 * 5), 0xFF00FF00u);
    EXPECT_EQ(b.At(3), 0xFFFF0000u);          // row 0, column 3: red as 0xAARRGGBB
    EXPECT_EQ(b.At(2 * 5), 0xFFFF0000u);      // row 2 below the strip
    // Cut at the bounds given, then nothing outside them.
    w = 50, h = 50;
    ReadBackBlock right{Display_ReadBackBuffer(100, 40, 90, 30, &w, &h)};
    ASSERT_NE(right.data, nullptr);
    EXPECT_EQ(w, 10);
    EXPECT_EQ(h, 10);
    w = h = 4;
    EXPECT_EQ(Display_ReadBackBuffer(kWidth, kHeight, kWidth, 0, &w, &h), nullptr);
    w = 0, h = 4;
    EXPECT_EQ(Display_ReadBackBuffer(kWidth, kHeight, 0, 0, &w, &h), nullptr);

    // A render target is read in place of the back buffer, cut to its own size.
    GPUTexture* target = Target(16, 8);
    ASSERT_TRUE(RenderTarget_Push());
    ASSERT_TRUE(RenderTarget_Set(0, target));
    Display_Clear(0xFFFF0000u, 1.0f, 0, 1);  // blue
    w = 40, h = 40;
    ReadBackBlock t{Display_ReadBackBuffer(kWidth, kHeight, 4, 2, &w, &h)};
    ASSERT_NE(t.data, nullptr);
    EXPECT_EQ(w, 12);
    EXPECT_EQ(h, 6);
    EXPECT_EQ(t.At(w * h - 1), 0xFF0000FFu);
    ASSERT_TRUE(RenderTarget_Pop());
}

TEST_F(ReadBack, OnePixelAndScreenBitmaps) {
    Display_Clear(0xFF000000u, 1.0f, 0, 1);
    Strip(7, 9, 8, 10, 0xFF123456u);  // ARGB: red 0x12, green 0x34, blue 0x56
    // Blue-green-red with alpha on top, as the game's colours are.
    EXPECT_EQ(Display_GetPixel(7, 9), 0xFF563412u);
    EXPECT_EQ(Display_GetPixel(-1, 0), 0u);

    g_Transform.viewBounds[0] = 0;
    g_Transform.viewBounds[1] = 0;
    g_Transform.viewBounds[2] = kWidth;
    g_Transform.viewBounds[3] = kHeight;
    std::unique_ptr<TBitmap> bitmap(Display_ReadScreenBitmap(5, 8, 4, 3));
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->GetWidth(), 4);
    EXPECT_EQ(bitmap->GetHeight(), 3);
    EXPECT_EQ(bitmap->GetPixelFormat(), 7);
    uint32_t pixel;
    std::memcpy(&pixel, bitmap->Pixels() + 1 * bitmap->Pitch() + 2 * 4, 4);  // (7, 9)
    EXPECT_EQ(pixel, 0xFF123456u);
    std::memcpy(&pixel, bitmap->Pixels(), 4);
    EXPECT_EQ(pixel, 0xFF000000u);
    // Clipped at 0 on the left; wholly right of the view gives none.
    std::unique_ptr<TBitmap> clipped(Display_ReadScreenBitmap(-3, 0, 5, 2));
    ASSERT_NE(clipped, nullptr);
    EXPECT_EQ(clipped->GetWidth(), 5);
    EXPECT_EQ(Display_ReadScreenBitmap(kWidth + 1, 0, 5, 5), nullptr);
}

TEST_F(ReadBack, WholeBackBufferComesBackAsWordsTopRowFirst) {
    Display_Clear(0xFF000000u, 1.0f, 0, 1);
    Strip(3, 0, 4, 1, 0xFF00FF00u);              // top row
    Strip(0, kHeight - 1, 1, kHeight, 0xFFFF0000u);  // bottom-left corner
    int32_t w = 0, h = 0;
    uint32_t* words = Display_ReadWholeBackBuffer(&w, &h);
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(w, kWidth);
    EXPECT_EQ(h, kHeight);
    EXPECT_EQ(words[3], 0xFF00FF00u);
    EXPECT_EQ(words[size_t(kHeight - 1) * kWidth], 0xFFFF0000u);
    EXPECT_EQ(words[1], 0xFF000000u);
    MemoryManager::Free(words);
}

TEST_F(ReadBack, TextureReadsFillOnlyThePartInside) {
    GPUTexture* t = PatternTexture(64, 64);
    ReadBackBlock b{GPUTexture_ReadPixels(t, 60, 60, 10, 10)};
    ASSERT_NE(b.data, nullptr);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(b.At(y * 10 + x), x < 4 && y < 4 ? Pattern(60 + x, 60 + y) : 0u) << x << "," << y;
    // Negative positions start at 0 with the size unchanged.
    ReadBackBlock n{GPUTexture_ReadPixels(t, -3, -1, 2, 2)};
    ASSERT_NE(n.data, nullptr);
    EXPECT_EQ(n.At(3), Pattern(1, 1));
    EXPECT_EQ(GPUTexture_ReadPixels(t, 64, 0, 4, 4), nullptr);
    EXPECT_EQ(GPUTexture_ReadPixels(t, 0, 0, 0, 4), nullptr);
    EXPECT_EQ(GPUTexture_ReadPixels(nullptr, 0, 0, 4, 4), nullptr);

    // A render target gives what was drawn into it, batched quads included.
    GPUTexture* target = Target(8, 8);
    ASSERT_TRUE(RenderTarget_Push());
    ASSERT_TRUE(RenderTarget_Set(0, target));
    Display_Clear(0xFF000000u, 1.0f, 0, 1);
    Strip(0, 0, kWidth, kHeight / 2, 0xFFFFFFFFu);  // the room's top half: the target's rows 0-3
    ASSERT_TRUE(RenderTarget_Pop());
    ReadBackBlock r{GPUTexture_ReadPixels(target, 0, 0, 8, 8)};
    ASSERT_NE(r.data, nullptr);
    EXPECT_EQ(r.At(1 * 8 + 2), 0xFFFFFFFFu);
    EXPECT_EQ(r.At(3 * 8 + 7), 0xFFFFFFFFu);
    EXPECT_EQ(r.At(4 * 8 + 2), 0xFF000000u);
}

TEST_F(ReadBack, WritesLandRowByRowAndAreCutToTheTexture) {
    GPUTexture* t = PatternTexture(16, 16);
    const uint32_t block[6] = {0xFF000001u, 0xFF000002u, 0xFF000003u, 0xFF000004u, 0xFF000005u, 0xFF000006u};
    GPUTexture_WritePixels(reinterpret_cast<const uint8_t*>(block), t, 5, 7, 3, 2);
    ReadBackBlock b{GPUTexture_ReadPixels(t, 4, 7, 5, 3)};
    ASSERT_NE(b.data, nullptr);
    EXPECT_EQ(b.At(0), Pattern(4, 7));
    EXPECT_EQ(b.At(1), 0xFF000001u);
    EXPECT_EQ(b.At(3), 0xFF000003u);
    EXPECT_EQ(b.At(5 + 1), 0xFF000004u);  // source row 1 in texture row 8
    EXPECT_EQ(b.At(5 + 3), 0xFF000006u);
    EXPECT_EQ(b.At(10 + 1), Pattern(5, 9));
    EXPECT_NE(t->flags & kTextureChanged, 0u);
    // Past the right edge only the first column lands; rows keep their pitch.
    GPUTexture_WritePixels(reinterpret_cast<const uint8_t*>(block), t, 15, 0, 3, 2);
    ReadBackBlock e{GPUTexture_ReadPixels(t, 14, 0, 2, 2)};
    ASSERT_NE(e.data, nullptr);
    EXPECT_EQ(e.At(0), Pattern(14, 0));
    EXPECT_EQ(e.At(1), 0xFF000001u);
    EXPECT_EQ(e.At(3), 0xFF000004u);
    // A quad batched before the write draws with the texels it was batched with.
    Display_Clear(0, 1.0f, 0, 1);
    Quad(t, 0, 0, 16, 16, 0xFFFFFFFFu);
    const uint32_t white = 0xFFFFFFFFu;
    GPUTexture_WritePixels(reinterpret_cast<const uint8_t*>(&white), t, 0, 0, 1, 1);
    EXPECT_EQ(Pixel(0, 0), Pattern(0, 0));
}

TEST_F(ReadBack, CopiesClipBothRectanglesAndMayOverlap) {
    GPUTexture* source = PatternTexture(16, 16);
    GPUTexture* target = PatternTexture(8, 8);
    const std::vector<uint32_t> zero(64, 0);
    GPUTexture_WritePixels(reinterpret_cast<const uint8_t*>(zero.data()), target, 0, 0, 8, 8);
    // A negative target x moves the source along and narrows the copy.
    GPUTexture_CopyRect(target, -2, 1, source, 3, 4, 6, 3);
    ReadBackBlock b{GPUTexture_ReadPixels(target, 0, 0, 8, 8)};
    ASSERT_NE(b.data, nullptr);
    EXPECT_EQ(b.At(1 * 8 + 0), Pattern(5, 4));
    EXPECT_EQ(b.At(3 * 8 + 3), Pattern(8, 6));
    EXPECT_EQ(b.At(1 * 8 + 4), 0u);  // four columns only
    EXPECT_EQ(b.At(4 * 8 + 0), 0u);
    // Cut to the target on the right and bottom.
    GPUTexture_CopyRect(target, 6, 6, source, 0, 0, 10, 10);
    ReadBackBlock c{GPUTexture_ReadPixels(target, 6, 6, 2, 2)};
    EXPECT_EQ(c.At(3), Pattern(1, 1));
    // Overlapping rectangles of one texture copy what was there before.
    GPUTexture_CopyRect(source, 1, 0, source, 0, 0, 4, 1);
    ReadBackBlock o{GPUTexture_ReadPixels(source, 0, 0, 5, 1)};
    EXPECT_EQ(o.At(1), Pattern(0, 0));
    EXPECT_EQ(o.At(4), Pattern(3, 0));
    // Nothing left after clipping: the target stays as it was.
    GPUTexture_CopyRect(target, 0, 0, source, 16, 0, 4, 4);
    ReadBackBlock d{GPUTexture_ReadPixels(target, 0, 0, 1, 1)};
    EXPECT_EQ(d.At(0), 0u);
}

TEST_F(ReadBack, TexturesMadeOnDemandKeepWritesAcrossFlushes) {
    // The options.ini key switches the mode.
    ReadOptionsIni(
        [](void*, const char* section, const char* key) -> const char* {
            return std::strcmp(section, "Windows") == 0 && std::strcmp(key, "CreateTexturesOnDemand") == 0 ? "1"
                                                                                                          : nullptr;
        },
        nullptr);
    ASSERT_TRUE(g_CreateTexturesOnDemand);
    GPUTexture* t = PatternTexture(10, 6);  // made on demand: keeps its own size
    EXPECT_EQ(GPUTexture_Width(t), 10);
    ASSERT_NE(t->texture, nullptr);  // an upload makes it
    const uint32_t red = 0xFFFF0000u;
    GPUTexture_WritePixels(reinterpret_cast<const uint8_t*>(&red), t, 9, 5, 1, 1);
    GPUTexture* copyTarget = PatternTexture(10, 6);
    GPUTexture_CopyRect(copyTarget, 0, 0, t, 9, 5, 1, 1);
    GPUTexture_FlushAll();
    EXPECT_EQ(t->texture, nullptr);
    EXPECT_EQ(copyTarget->texture, nullptr);
    // Read back after the flush: made again from the kept pixels.
    ReadBackBlock b{GPUTexture_ReadPixels(t, 8, 5, 2, 1)};
    ASSERT_NE(b.data, nullptr);
    EXPECT_NE(t->texture, nullptr);
    EXPECT_EQ(b.At(0), Pattern(8, 5));
    EXPECT_EQ(b.At(1), red);
    ReadBackBlock c{GPUTexture_ReadPixels(copyTarget, 0, 0, 1, 1)};
    EXPECT_EQ(c.At(0), red);
    // A PNG whose header cannot be read is refused when it is kept, not at first draw.
    const uint8_t damaged[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R', 1};
    EXPECT_EQ(GPUTexture_CreateFromImage(damaged, sizeof damaged, nullptr, 6), nullptr);
    EXPECT_NE(DebugLog().find("an error occured"), std::string::npos);
    // A render target is never flushed: its drawing exists only on the device.
    GPUTexture* target = Target(4, 4);
    EXPECT_EQ(target->texture, nullptr);
    ASSERT_TRUE(RenderTarget_Push());
    ASSERT_TRUE(RenderTarget_Set(0, target));
    Display_Clear(0xFF00FF00u, 1.0f, 0, 1);
    ASSERT_TRUE(RenderTarget_Pop());
    GPUTexture_Flush(target);
    ReadBackBlock g{GPUTexture_ReadPixels(target, 0, 0, 1, 1)};
    ASSERT_NE(g.data, nullptr);
    EXPECT_EQ(g.At(0), 0xFF00FF00u);
}

// A thread with no OpenGL context (the debugger's service thread while a dialog holds the game)
// reaches nothing on the device: a texture made on demand is not made there under the name 0, a
// read-back answers no pixels rather than untouched memory. The game's thread then makes and reads
// them as ever.
TEST_F(ReadBack, AThreadWithoutTheContextMakesAndReadsNothing) {
    g_CreateTexturesOnDemand = true;
    GPUTexture* t = PatternTexture(4, 4);
    GPUTexture_FlushAll();  // off the device again: made at its next use
    ASSERT_EQ(t->texture, nullptr);
    GPUTexture* made = PatternTexture(4, 4);
    ASSERT_NE(made->texture, nullptr);
    bool created = true, readOnDemand = true, readMade = true, deviceRead = true;
    std::thread([&] {
        created = GPUTexture_EnsureCreated(t);
        ReadBackBlock a{GPUTexture_ReadPixels(t, 0, 0, 1, 1)};
        readOnDemand = a.data != nullptr;
        ReadBackBlock b{GPUTexture_ReadPixels(made, 0, 0, 1, 1)};
        readMade = b.data != nullptr;
        uint32_t word = 0;
        deviceRead = g_Display.device->ReadTexture(made->texture, 0, 0, 1, 1, &word, 4) == gpu::OK;
    }).join();
    EXPECT_FALSE(created);
    EXPECT_FALSE(readOnDemand);
    EXPECT_FALSE(readMade);
    EXPECT_FALSE(deviceRead);
    EXPECT_EQ(t->texture, nullptr);
    ReadBackBlock a{GPUTexture_ReadPixels(t, 3, 2, 1, 1)};
    ASSERT_NE(a.data, nullptr);
    EXPECT_NE(t->texture, nullptr);
    EXPECT_EQ(a.At(0), Pattern(3, 2));
}

}  // namespace
