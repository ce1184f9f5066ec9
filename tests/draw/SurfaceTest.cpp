// Surfaces and their built-ins on a real device: ids, the target stack and
// its limit, slots and freed surfaces, pixels read back, resizing, and the
// pixels that buffers exchange with surfaces.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "DrawWorld.h"
#include "data/File_Area.h"
#include "data/IBuffer.h"
#include "draw/Draw_Room.h"
#include "gfx/GPUState.h"
#include "gfx/GPUTexture.h"
#include "gfx/Graphics_ReadBack.h"
#include "gfx/TexturePage.h"
#include "gfx/TBitmap.h"

namespace {

class Surfaces : public DrawWorld {
protected:
    void SetUp() override {
        DrawWorld::SetUp();
        MakeDevice(width, height);
        ASSERT_TRUE(Start_Frame());
    }
    void TearDown() override {
        if (g_Display.device != nullptr) End_Frame(false);
        DrawWorld::TearDown();
    }
    double Create(int w, int h) { return Real("surface_create", {double(w), double(h)}); }
};

TEST_F(Surfaces, IdsAreNeverUsedAgainAndTheApplicationSurfaceIsNotTheGamesToFree) {
    EXPECT_EQ(Create(8, 8), 0);
    EXPECT_EQ(Create(8, 8), 1);
    EXPECT_EQ(Create(8, 8), 2);
    Do("surface_free", {1.0});
    EXPECT_EQ(Real("surface_exists", {1.0}), 0);
    EXPECT_EQ(Create(8, 8), 3);
    EXPECT_EQ(Real("surface_get_width", {1.0}), -1);

    g_AppSurface.id = 2;
    Do("surface_free", {2.0});
    EXPECT_EQ(Real("surface_exists", {2.0}), 1);
    // A resize of the application surface waits for the next frame's drawing.
    EXPECT_EQ(Real("surface_resize", {2.0, 640.0, 480.0}), 1);
    EXPECT_TRUE(g_AppSurface.pendingResize);
    EXPECT_EQ(g_AppSurface.pendingWidth, 640);
    // All freed at a device reset; ids go on.
    Surface_FreeAll();
    EXPECT_EQ(Real("surface_exists", {3.0}), 0);
    EXPECT_EQ(Create(8, 8), 4);
}

TEST_F(Surfaces, NineNestedTargetsHitTheLimitAndEachResetBringsBackTheOneBefore) {
    std::vector<int32_t> ids;
    for (int i = 0; i < 9; ++i) ids.push_back(int32_t(Create(10 + i, 20 + i)));
    Display_SetViewport(0, 0, width, height);
    Graphics_SetViewProjection(10.75f, 0, float(width), float(height), 0);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(Real("surface_set_target", {double(ids[size_t(i)])}), 1) << i;
    EXPECT_EQ(g_Transform.viewportWidth, 17);
    EXPECT_EQ(Real("surface_set_target", {double(ids[8])}), 0);
    EXPECT_NE(Errors().find("surface stack is full - ensure surface_reset_target() is called for each "
                            "surface_set_target()."),
              std::string::npos);
    EXPECT_EQ(Surface_StackDepth(), 8);
    for (int i = 7; i >= 0; --i) {
        EXPECT_EQ(Real("surface_reset_target", {}), 1);
        // The target below comes back with its viewport (the window's at the bottom).
        EXPECT_EQ(g_Transform.viewportWidth, i > 0 ? 10 + i - 1 : width);
    }
    EXPECT_EQ(RenderTarget_Current(), nullptr);
    EXPECT_EQ(g_Transform.lastView[0], 10.0f);  // a fractional view comes back at its integer part
    EXPECT_EQ(Real("surface_reset_target", {}), 0);
}

TEST_F(Surfaces, PixelsReadBackInTheGamesColourOrderAndCopiesMoveThem) {
    const double s = Create(16, 16);
    ASSERT_EQ(Real("surface_set_target", {s}), 1);
    Do("draw_clear", {double(0x0000FF)});  // red
    Do("draw_set_colour", {double(0xFF0000)});  // blue
    Do("draw_rectangle", {4.0, 4.0, 7.0, 7.0, 0.0});
    ASSERT_EQ(Real("surface_reset_target", {}), 1);
    EXPECT_EQ(Real("surface_getpixel_ext", {s, 0.0, 0.0}), 4278190335.0);
    EXPECT_EQ(Real("surface_getpixel", {s, 0.0, 0.0}), 255.0);
    EXPECT_EQ(Real("surface_getpixel", {s, 5.0, 5.0}), double(0xFF0000));
    EXPECT_EQ(Real("surface_getpixel", {s, 8.0, 8.0}), 255.0);

    const double copy = Create(8, 8);
    Do("surface_copy_part", {copy, 0.0, 0.0, s, 4.0, 4.0, 4.0, 4.0});
    EXPECT_EQ(Real("surface_getpixel", {copy, 1.0, 1.0}), double(0xFF0000));
    // A missing destination is reported once and the source is not looked at.
    const size_t before = Errors().size();
    Do("surface_copy", {99.0, 0.0, 0.0, 98.0});
    const std::string after = Errors().substr(before);
    EXPECT_NE(after.find("Trying to use non-existing surface."), std::string::npos);
    EXPECT_EQ(after.find("Trying to use non-existing surface.", after.find("surface.") + 1), std::string::npos);
}

// A surface drawn at its own size onto pixels it covers texel for texel, opaque and untinted with
// blending off (the way a game puts its finished picture on screen), leaves exactly its texels, alpha
// included, without a draw call: it is copied. Anywhere else, at another size or blended it is
// drawn as a quad.
TEST_F(Surfaces, ASurfaceDrawnTexelForTexelWithBlendingOffIsCopiedExactly) {
    const double s = Create(32, 16);
    ASSERT_EQ(Real("surface_set_target", {s}), 1);
    Do("draw_clear_alpha", {double(0x3050A0), 0.5});
    Do("draw_set_colour", {double(0x00FF00)});
    Do("draw_rectangle", {3.0, 2.0, 9.0, 5.0, 0.0});
    ASSERT_EQ(Real("surface_reset_target", {}), 1);
    std::vector<uint32_t> texels(32 * 16);
    {
        uint8_t* read = GPUTexture_ReadPixels(TexturePage_GetTexture(SurfaceGetTextureDirect(int32_t(s))), 0, 0, 32, 16);
        ASSERT_NE(read, nullptr);
        std::memcpy(texels.data(), read, texels.size() * 4);
        MemoryManager::Free(read);
    }
    ASSERT_TRUE(texels[0] >> 24 > 0 && texels[0] >> 24 < 255) << "the surface is to be part transparent";
    struct Case {
        double x, y, w, h;
        bool blend, copied;
    };
    const Case cases[] = {
        {5, 7, 32, 16, false, true},
        {0, 0, 32, 16, false, true},
        {5.5, 7, 32, 16, false, false},
        {5, 7, 64, 32, false, false},
        {5, 7, 32, 16, true, false},
    };
    for (const Case& c : cases) {
        Do("draw_clear_alpha", {0.0, 0.0});
        GPUState_SetRenderState(RS_AlphaBlend, c.blend ? 1 : 0);
        GraphicsFlush();
        const uint64_t calls = g_Display.device->GetStats().drawCalls;
        Do("draw_surface_stretched", {s, c.x, c.y, c.w, c.h});
        GraphicsFlush();
        EXPECT_EQ(g_Display.device->GetStats().drawCalls == calls, c.copied) << c.x << " " << c.w << " " << c.blend;
        if (!c.copied) continue;
        const drawworld::Picture p = BackBuffer();
        int32_t wrong = 0;
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 32; ++x) wrong += p.At(int32_t(c.x) + x, int32_t(c.y) + y) != texels[size_t(y) * 32 + size_t(x)];
        EXPECT_EQ(wrong, 0) << c.x;
        EXPECT_EQ(p.At(int32_t(c.x) + 32, int32_t(c.y)), 0u) << "drawn past the surface";
    }
    GPUState_SetRenderState(RS_AlphaBlend, 1);
}

// The runner's own drawing of the application surface switches blending and the tests off on the
// device whatever the game set: a surface that fits the window at its own size, at the corner or
// letterboxed into a taller or wider window, is then copied (no draw call), its texels landing
// exactly where the quad would put them. A surface the window stretches is still drawn.
TEST_F(Surfaces, TheApplicationSurfaceAtItsOwnSizeIsCopiedEvenInALetterboxedWindow) {
    struct Case {
        int32_t w, h, left, top;
        bool copied;
    };
    const Case cases[] = {
        {width, height, 0, 0, true},
        {width, height - 40, 0, 20, true},
        {width - 64, height, 32, 0, true},
        {width / 2, height / 2 - 10, 0, 0, false},
    };
    for (const Case& c : cases) {
        const double s = Create(c.w, c.h);
        ASSERT_EQ(Real("surface_set_target", {s}), 1);
        Do("draw_clear_alpha", {double(0x3050A0), 0.5});
        Do("draw_set_colour", {double(0x00FF00)});
        Do("draw_rectangle", {3.0, 2.0, 9.0, 5.0, 0.0});
        ASSERT_EQ(Real("surface_reset_target", {}), 1);
        uint8_t* read = GPUTexture_ReadPixels(TexturePage_GetTexture(SurfaceGetTextureDirect(int32_t(s))), 0, 0,
                                              c.w, c.h);
        ASSERT_NE(read, nullptr);
        std::vector<uint32_t> texels(size_t(c.w) * size_t(c.h));
        std::memcpy(texels.data(), read, texels.size() * 4);
        MemoryManager::Free(read);

        Do("draw_clear_alpha", {0.0, 0.0});
        Display_SetViewport(0, 0, width, height);
        Graphics_SetViewProjection(0, 0, float(width), float(height), 0);
        GPUState_SetRenderState(RS_AlphaBlend, 1);
        GraphicsFlush();
        const uint64_t calls = g_Display.device->GetStats().drawCalls;
        DrawApplicationSurface(int32_t(s), 0, 0, width, height, true, true);
        EXPECT_EQ(g_Display.device->GetStats().drawCalls == calls, c.copied) << c.w << "x" << c.h;
        if (!c.copied) continue;
        const drawworld::Picture p = BackBuffer();
        int32_t wrong = 0;
        for (int32_t y = 0; y < c.h; ++y)
            for (int32_t x = 0; x < c.w; ++x)
                wrong += p.At(c.left + x, c.top + y) != texels[size_t(y) * size_t(c.w) + size_t(x)];
        EXPECT_EQ(wrong, 0) << c.w << "x" << c.h;
        if (c.top > 0) {
            EXPECT_EQ(p.At(0, c.top - 1), 0u) << "drawn above the surface";
        }
        if (c.left > 0) {
            EXPECT_EQ(p.At(c.left - 1, 0), 0u) << "drawn left of the surface";
        }
    }
}

// What sprites and backgrounds made from a surface are read from.
TEST_F(Surfaces, ARectangleOfASurfaceReadsBackAsABitmapOfItsOwn) {
    const double s = Create(16, 16);
    ASSERT_EQ(Real("surface_set_target", {s}), 1);
    Do("draw_clear", {double(0x0000FF)});       // red
    Do("draw_set_colour", {double(0xFF0000)});  // blue
    Do("draw_rectangle", {4.0, 4.0, 7.0, 7.0, 0.0});
    ASSERT_EQ(Real("surface_reset_target", {}), 1);
    std::unique_ptr<TBitmap> bitmap(Surface_ReadBitmap(int32_t(s), 2, 2, 8, 8));
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->GetWidth(), 8);
    EXPECT_EQ(bitmap->GetHeight(), 8);
    auto pixel = [&](int x, int y) {
        uint32_t word = 0;
        std::memcpy(&word, bitmap->Pixels() + y * bitmap->Pitch() + x * 4, 4);
        return word;
    };
    EXPECT_EQ(pixel(0, 0), 0xFFFF0000u);  // 0xAARRGGBB: red
    EXPECT_EQ(pixel(3, 3), 0xFF0000FFu);  // the square, blue
    EXPECT_EQ(Surface_ReadBitmap(99, 0, 0, 4, 4), nullptr);
    EXPECT_EQ(Surface_ReadBitmap(int32_t(s), 0, 0, 0, 4), nullptr);
}

// A saved picture replaces the old file whole (a new file renamed over it,
// never the old one written in place: another name for the old file keeps
// the old bytes), and nothing of the write is left beside it.
TEST_F(Surfaces, SavedPicturesReplaceTheOldFileWhole) {
    char folder[] = "/tmp/surface_saveXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    setenv("XDG_DATA_HOME", folder, 1);
    FileArea_SetGameName("SaveGame");
    const std::filesystem::path save = std::filesystem::path(folder) / "SaveGame";
    std::filesystem::create_directories(save);
    for (const char* name : {"whole.png", "part.png"}) {
        std::ofstream(save / name) << "old";
        std::filesystem::create_hard_link(save / name, save / (std::string("other-") + name));
    }
    const double s = Create(6, 4);
    ASSERT_EQ(Real("surface_set_target", {s}), 1);
    Do("draw_clear", {double(0x0000FF)});  // red
    ASSERT_EQ(Real("surface_reset_target", {}), 1);
    Do("surface_save", {s, std::string("whole.png")});
    Do("surface_save_part", {s, std::string("part.png"), 1.0, 1.0, 3.0, 2.0});
    drawworld::Picture whole, part;
    ASSERT_TRUE(drawworld::ReadPicture((save / "whole.png").string(), &whole));
    ASSERT_TRUE(drawworld::ReadPicture((save / "part.png").string(), &part));
    EXPECT_EQ(whole.width, 6);
    EXPECT_EQ(part.width, 3);
    EXPECT_EQ(whole.At(2, 2) & 0xFFFFFFu, part.At(0, 0) & 0xFFFFFFu);
    for (const char* name : {"other-whole.png", "other-part.png"}) {
        std::ifstream in(save / name);
        std::string text;
        in >> text;
        EXPECT_EQ(text, "old") << name;
    }
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(save)) {
        ++files;
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
    }
    EXPECT_EQ(files, 4u);
    FileArea_SetGameName(nullptr);
    unsetenv("XDG_DATA_HOME");
    std::filesystem::remove_all(folder);
}

TEST_F(Surfaces, BadSlotsSizesAndTexturesAreRefusedWithoutHarm) {
    const double s = Create(8, 8);
    for (double slot : {-1.0, 4.0, 1e9})
        EXPECT_EQ(Real("surface_set_target_ext", {slot, s}), 0) << slot;
    // This device has one render target: slots 1 to 3 refuse and name nothing.
    EXPECT_EQ(Real("surface_set_target_ext", {1.0, s}), 0);
    EXPECT_EQ(Surface_SlotId(1), -1);
    EXPECT_EQ(Real("surface_set_target", {99.0}), 0);

    // Freed while it is the target: the target is reset first, so nothing
    // stays bound to a freed texture.
    ASSERT_EQ(Real("surface_set_target", {s}), 1);
    Do("surface_free", {s});
    EXPECT_EQ(Surface_StackDepth(), 0);
    EXPECT_EQ(RenderTarget_Current(), nullptr);
    Do("draw_clear", {double(0x00FF00)});
    EXPECT_EQ(BackBuffer().At(1, 1), 0xFF00FF00u);

    const double t = Create(8, 8);
    for (std::vector<builtincall::Arg> size : std::vector<std::vector<builtincall::Arg>>{
             {t, 0.0, 8.0}, {t, 8.0, 0.0}, {t, -1.0, 8.0}, {t, 9000.0, 8.0}}) {
        const size_t before = Errors().size();
        EXPECT_NE(Real("surface_resize", size), 1);  // the result stays as the caller preset it
        EXPECT_NE(Errors().find("Invalid surface dimensions", before), std::string::npos);
    }
    EXPECT_EQ(Real("surface_get_width", {t}), 8);
    EXPECT_EQ(Real("surface_resize", {t, 32.0, 4.0}), 1);
    EXPECT_EQ(Real("surface_get_width", {t}), 32);
    EXPECT_NE(Real("surface_resize", {77.0, 32.0, 4.0}), 1);
    EXPECT_NE(Errors().find("Surface does not exist"), std::string::npos);
    // A resized surface keeps working as a target.
    EXPECT_EQ(Real("surface_set_target", {t}), 1);
    EXPECT_EQ(Real("surface_reset_target", {}), 1);

    // Texture values from game code are handles, never addresses.
    EXPECT_TRUE(DrawPrimitiveBeginDirect(4, -1));
    EXPECT_FALSE(DrawPrimitiveBeginDirect(4, 5));
    EXPECT_FALSE(DrawPrimitiveBeginDirect(4, 140737488355328.0));
    Do("draw_primitive_begin_texture", {4.0, 123456789.0});
    EXPECT_NE(Errors().find("Illegal texture supplied."), std::string::npos);
    EXPECT_TRUE(g_ErrorFatalLatch);
    g_ErrorFatalLatch = false;
    const double page = SurfaceGetTextureDirect(int32_t(t));
    EXPECT_TRUE(DrawPrimitiveBeginDirect(4, page));
    EXPECT_EQ(Real("texture_exists", {page}), 1);
}

// A large surface freed and one of the same size made next (as a room that frees its surfaces and
// makes its own does): the new one is a surface of its own, of its size, reading transparent black
// everywhere, whatever the freed one held.
TEST_F(Surfaces, ASurfaceMadeAfterOneOfItsSizeWasFreedReadsEmptyAtItsOwnSize) {
    constexpr int kSide = 512;  // 1 MB of texels, as large as the device keeps for reuse
    auto paint = [&](double s) {
        ASSERT_EQ(Real("surface_set_target", {s}), 1);
        Do("draw_clear_alpha", {double(0x00FF00), 1.0});
        Do("draw_set_colour", {double(0xFF0000)});
        Do("draw_rectangle", {100.0, 100.0, 400.0, 400.0, 0.0});
        ASSERT_EQ(Real("surface_reset_target", {}), 1);
        ASSERT_EQ(Real("surface_getpixel_ext", {s, 0.0, 0.0}), double(0xFF00FF00u));
    };
    auto expectEmpty = [&](double s, int w, int h) {
        EXPECT_EQ(Real("surface_get_width", {s}), w);
        EXPECT_EQ(Real("surface_get_height", {s}), h);
        const int32_t page = SurfaceGetTextureDirect(int32_t(s));
        ASSERT_NE(TexturePage_Get(page), nullptr);
        EXPECT_EQ(TexturePage_Get(page)->texelWidth, 1.0f / float(w));
        EXPECT_EQ(TexturePage_Get(page)->texelHeight, 1.0f / float(h));
        EXPECT_EQ(GPUTexture_Width(TexturePage_GetTexture(page)), w);
        EXPECT_EQ(GPUTexture_Height(TexturePage_GetTexture(page)), h);
        for (int y : {0, h / 2, h - 1})
            for (int x : {0, w / 2, w - 1})
                EXPECT_EQ(Real("surface_getpixel_ext", {s, double(x), double(y)}), 0.0) << x << "," << y;
    };
    const double first = Create(kSide, kSide);
    paint(first);
    Do("surface_free", {first});
    const double second = Create(kSide, kSide);
    EXPECT_NE(second, first);
    expectEmpty(second, kSide, kSide);
    // Drawn into as a fresh surface is.
    paint(second);
    // Freed, then a surface of the other shape of the same bytes and one resized to the size.
    Do("surface_free", {second});
    const double wide = Create(kSide * 2, kSide / 2);
    expectEmpty(wide, kSide * 2, kSide / 2);
    const double small = Create(8, 8);
    ASSERT_EQ(Real("surface_resize", {small, double(kSide), double(kSide)}), 1);
    expectEmpty(small, kSide, kSide);
}

TEST_F(Surfaces, TargetResetDuringTheGUIEventsComesBackToTheGUIProjection) {
    const double s = Create(8, 8);
    g_GUISettings.width = width / 2;
    g_GUISettings.height = height / 2;
    const int32_t object = AddObject("obj_gui", {{8, 64, 1}});
    Load();
    eventworld::g_Actions[1] = [&](CInstance* self, CInstance*) {
        Do("surface_set_target", {s}, self);
        Do("surface_reset_target", {}, self);
        Do("draw_set_colour", {double(0x00FF00)}, self);
        Do("draw_rectangle", {0.0, 0.0, 9.0, 9.0, 0.0}, self);  // GUI pixels at twice the size
    };
    Make(object, 0, 0);
    End_Frame(false);
    const drawworld::Picture p = Frame();
    ASSERT_TRUE(Start_Frame());
    EXPECT_EQ(p.At(19, 19), 0xFF00FF00u);
    EXPECT_EQ(p.At(21, 21), 0xFF404040u);
}

TEST_F(Surfaces, SurfacePixelsTravelThroughBuffersWithRowGaps) {
    const double s = Create(3, 2);
    GPUTexture* texture = TexturePage_GetTexture(SurfaceGetTextureDirect(int32_t(s)));
    ASSERT_NE(texture, nullptr);
    const uint32_t pixels[6] = {0xFF000001u, 0xFF000002u, 0xFF000003u, 0xFF000004u, 0xFF000005u, 0xFF000006u};
    GPUTexture_WritePixels(reinterpret_cast<const uint8_t*>(pixels), texture, 0, 0, 3, 2);

    // Two rows of 12 bytes with a gap of 4 after the first, from offset 2.
    const int32_t b = CreateBuffer(2 + 12 + 4 + 12, BUFFER_FIXED, 1);
    IBuffer* buffer = GetBufferFromIndex(b);
    std::memset(buffer->data, 0xEE, size_t(buffer->size));
    Do("buffer_get_surface", {double(b), s, 0.0, 2.0, 4.0});
    uint32_t word;
    std::memcpy(&word, buffer->data + 2, 4);
    EXPECT_EQ(word, 0xFF000001u);
    std::memcpy(&word, buffer->data + 2 + 16, 4);
    EXPECT_EQ(word, 0xFF000004u);
    EXPECT_EQ(buffer->data[2 + 12], 0xEE);  // the gap is left alone
    // One byte short of room: nothing is written.
    std::memset(buffer->data, 0, size_t(buffer->size));
    Do("buffer_get_surface", {double(b), s, 0.0, 3.0, 4.0});
    EXPECT_EQ(buffer->data[3], 0);

    // And back: the buffer's bytes from the offset become the surface.
    const int32_t source = CreateBuffer(1 + 24, BUFFER_FIXED, 1);
    IBuffer* in = GetBufferFromIndex(source);
    for (int i = 0; i < 6; ++i) {
        const uint32_t p = 0xFF100000u + uint32_t(i);
        std::memcpy(in->data + 1 + i * 4, &p, 4);
    }
    Do("buffer_set_surface", {double(source), s, 0.0, 1.0, 0.0});
    EXPECT_EQ(Real("surface_getpixel_ext", {s, 2.0, 1.0}), double(0xFF050010u));
    EXPECT_EQ(Errors(), "");

    Do("buffer_get_surface", {99.0, s, 0.0, 0.0, 0.0});
    Do("buffer_get_surface", {double(b), 44.0, 0.0, 0.0, 0.0});
    Do("buffer_set_surface", {99.0, s, 0.0, 0.0, 0.0});
    Do("buffer_set_surface", {double(b), 44.0, 0.0, 0.0, 0.0});
    const std::string errors = Errors();
    for (const char* text : {"Error in buffer_get_surface(): Illegal Buffer Index",
                             "Error in buffer_get_surface(): surface does not exist",
                             "Error in buffer_set_surface(): Illegal Buffer Index",
                             "Error in buffer_set_surface(): surface does not exist"})
        EXPECT_NE(errors.find(text), std::string::npos) << text;
    FreeBuffer(b);
    FreeBuffer(source);
}

}  // namespace
