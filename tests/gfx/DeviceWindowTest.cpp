// The back buffer drawn straight into the window's framebuffer, whose rows run
// bottom to top: every picture, read-back and copy must come out as from a
// target stored top row first, and what the window cannot hold (depth, a
// program that sees the rows' direction, another size) moves the back buffer
// into a framebuffer of its own with what was drawn so far.
#include <SDL.h>

#include <functional>
#include <utility>

#include "GfxFixture.h"

namespace {

class BackBufferInWindowTest : public GfxTest {
protected:
    void SetUp() override {
        GfxTest::SetUp();
        GraphicsFlush();
        PlainDeviceStates();
    }

    void Triangle(const float (&xy)[6], uint32_t argb) {
        const Vertex16 v[3] = {{xy[0], xy[1], 0.5f, argb}, {xy[2], xy[3], 0.5f, argb}, {xy[4], xy[5], 0.5f, argb}};
        ASSERT_EQ(Device()->DrawPrimitiveUP(gpu::PT_TRIANGLELIST, 1, v, sizeof(Vertex16)), gpu::OK);
    }

    // The whole current target, top row first, 0xAARRGGBB a pixel.
    std::vector<uint32_t> ReadAll() {
        GraphicsFlush();
        std::vector<uint32_t> pixels(size_t{kWidth} * kHeight);
        EXPECT_EQ(Device()->ReadPixels(0, 0, kWidth, kHeight, pixels.data()), gpu::OK);
        return pixels;
    }

    // Four quadrants of their own colours: a picture that shows any turn or mirror.
    void Quadrants() {
        Rect(-1, 0, 0, 1, 0.5f, 0xFFFF0000u);  // top left: red
        Rect(0, 0, 1, 1, 0.5f, 0xFF00FF00u);   // top right: green
        Rect(-1, -1, 0, 0, 0.5f, 0xFF0000FFu); // bottom left: blue
        Rect(0, -1, 1, 0, 0.5f, 0x80FFFFFFu);  // bottom right: white, half alpha
    }

    // Makes the back buffer again, of that size and samples; the states go with it.
    void ResetBackBuffer(uint32_t width, uint32_t height, uint32_t samples) {
        gpu::PresentParameters p{};
        p.backBufferWidth = width;
        p.backBufferHeight = height;
        p.multiSampleType = samples;
        p.swapEffect = gpu::SWAPEFFECT_COPY;
        p.enableAutoDepthStencil = 1;
        p.autoDepthStencilFormat = gpu::FMT_D24S8;
        p.windowed = 1;
        ASSERT_EQ(Device()->Reset(&p), gpu::OK);
        PlainDeviceStates();
    }

    gpu::Program* MakeProgram(const char* fragmentBody) {
        const char* vertex = kPassThroughVertexSource;
        const std::string fragment = std::string("#version 330 core\nin vec4 v_Colour;\nout vec4 colour;\n") +
                                     "void main() { " + fragmentBody + " }\n";
        const char* names[] = {"in_Position", "in_Colour"};
        std::string log;
        gpu::Program* p = Device()->CreateProgram(vertex, fragment.c_str(), names, 2, &log, nullptr);
        EXPECT_NE(p, nullptr) << log;
        return p;
    }
};

uint32_t At(const std::vector<uint32_t>& pixels, int x, int y) { return pixels[size_t(y) * 640 + x]; }

// Each case draws onto the current target; drawn onto the back buffer in the window it must read back
// exactly as drawn onto a render target of the same size, and show the pixels named where named.
TEST_F(BackBufferInWindowTest, PicturesReadBackAsFromATargetStoredTopRowFirst) {
    gpu::Device* d = Device();
    ASSERT_TRUE(d->BackBufferInWindow()) << "the window's framebuffer should hold this back buffer";
    struct Spot {
        int x, y;
        uint32_t argb;
    };
    struct Case {
        const char* name;
        std::function<void()> draw;
        std::vector<Spot> spots;
        bool staysInWindow;
    };
    gpu::Program* plain = MakeProgram("colour = v_Colour.bgra;");
    gpu::Program* byRow = MakeProgram("colour = vec4(floor(gl_FragCoord.y) / 255.0, 0.0, 0.0, 1.0);");
    ASSERT_TRUE(plain && byRow);
    // The texture the copy case passes the back buffer's pixels through.
    gpu::Texture* copy = d->CreateTexture(64, 32, 1, gpu::USAGE_RENDERTARGET, gpu::FMT_A8R8G8B8);
    ASSERT_NE(copy, nullptr);
    const float clockwise[6] = {-1, 1, 0, 1, -1, 0};  // top left, top middle, middle left
    const float counterClockwise[6] = {0, 0, 1, 0, 1, 1};  // middle, middle right, top right
    const Case cases[] = {
        {"quadrants", [&] { Quadrants(); },
         {{0, 0, 0xFFFF0000u}, {639, 0, 0xFF00FF00u}, {0, 479, 0xFF0000FFu}, {639, 479, 0x80FFFFFFu},
          {319, 239, 0xFFFF0000u}, {320, 240, 0x80FFFFFFu}},
         true},
        {"a partial viewport, cleared and drawn in",
         [&] {
             d->Clear(gpu::CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
             ASSERT_EQ(d->SetViewport(gpu::Viewport{100, 50, 200, 100, 0.0f, 1.0f}), gpu::OK);
             d->Clear(gpu::CLEAR_TARGET, 0xFFFF0000u, 1.0f, 0);  // a scissored clear
             Rect(-1, 0, 0, 1, 0.5f, 0xFF00FF00u);                 // the viewport's top-left quarter
             ASSERT_EQ(d->SetViewport(gpu::Viewport{0, 0, kWidth, kHeight, 0.0f, 1.0f}), gpu::OK);
         },
         {{99, 50, 0xFF000000u}, {100, 49, 0xFF000000u}, {100, 50, 0xFF00FF00u}, {199, 99, 0xFF00FF00u},
          {200, 99, 0xFFFF0000u}, {199, 100, 0xFFFF0000u}, {299, 149, 0xFFFF0000u}, {300, 149, 0xFF000000u},
          {299, 150, 0xFF000000u}},
         true},
        {"culling clockwise",
         [&] {
             d->Clear(gpu::CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
             d->SetRenderState(gpu::RS_CULLMODE, gpu::CULL_CW);
             Triangle(clockwise, 0xFFFF0000u);
             Triangle(counterClockwise, 0xFF00FF00u);
             d->SetRenderState(gpu::RS_CULLMODE, gpu::CULL_NONE);
         },
         {{20, 20, 0xFF000000u}, {620, 20, 0xFF00FF00u}},
         true},
        {"culling counter-clockwise",
         [&] {
             d->Clear(gpu::CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
             d->SetRenderState(gpu::RS_CULLMODE, gpu::CULL_CCW);
             Triangle(clockwise, 0xFFFF0000u);
             Triangle(counterClockwise, 0xFF00FF00u);
             d->SetRenderState(gpu::RS_CULLMODE, gpu::CULL_NONE);
         },
         {{20, 20, 0xFFFF0000u}, {620, 20, 0xFF000000u}},
         true},
        {"a game program",
         [&] {
             d->Clear(gpu::CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
             d->SetProgram(plain);
             Rect(-1, 0.5f, -0.5f, 1, 0.5f, 0xFF0000FFu);  // drawn red by the swizzle
             d->SetProgram(nullptr);
         },
         {{0, 0, 0xFFFF0000u}, {159, 119, 0xFFFF0000u}, {160, 119, 0xFF000000u}, {159, 120, 0xFF000000u}},
         true},
        {"the back buffer's pixels through a texture and back",
         [&] {
             Quadrants();
             std::vector<uint32_t> block(64 * 32);
             ASSERT_EQ(d->ReadPixels(300, 220, 64, 32, block.data()), gpu::OK);
             ASSERT_EQ(d->UpdateTexture(copy, 0, 0, 0, 64, 32, block.data(), 64 * 4), gpu::OK);
             ASSERT_EQ(d->CopyTextureToTarget(copy, 10, 400), gpu::OK);
         },
         {{10, 400, 0xFFFF0000u}, {29, 419, 0xFFFF0000u}, {30, 419, 0xFF00FF00u}, {29, 420, 0xFF0000FFu},
          {73, 431, 0x80FFFFFFu}, {74, 431, 0xFF0000FFu}, {73, 432, 0xFF0000FFu}},
         true},
        {"a program reading the pixel's position, after a picture",
         [&] {
             Quadrants();
             d->SetProgram(byRow);
             Rect(-1, 0.5f, 1, 1, 0.5f, 0xFFFFFFFFu);  // the top 120 rows
             d->SetProgram(nullptr);
         },
         {{0, 0, 0xFF000000u}, {0, 119, 0xFF770000u}, {0, 120, 0xFFFF0000u}, {639, 479, 0x80FFFFFFu}},
         false},
        {"a depth test, after a picture",
         [&] {
             Quadrants();
             d->Clear(gpu::CLEAR_ZBUFFER, 0, 1.0f, 0);  // whole: only noted
             d->SetRenderState(gpu::RS_ZENABLE, 1);
             d->SetRenderState(gpu::RS_ZWRITEENABLE, 1);
             d->SetRenderState(gpu::RS_ZFUNC, 2);  // less
             Rect(-0.5f, -0.5f, 0.5f, 0.5f, 0.2f, 0xFF00FFFFu);
             Rect(-1, -1, 1, 1, 0.6f, 0xFFFFFF00u);  // behind, around it only
             d->SetRenderState(gpu::RS_ZENABLE, 0);
         },
         {{320, 240, 0xFF00FFFFu}, {0, 0, 0xFFFFFF00u}, {639, 479, 0xFFFFFF00u}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reference: the same on a render target (stored top row first, as the back buffer's own).
        gpu::Texture* target = d->CreateTexture(kWidth, kHeight, 1, gpu::USAGE_RENDERTARGET, gpu::FMT_A8R8G8B8);
        ASSERT_NE(target, nullptr);
        ASSERT_EQ(d->SetRenderTarget(0, target), gpu::OK);
        c.draw();
        const std::vector<uint32_t> want = ReadAll();
        ASSERT_EQ(d->SetRenderTarget(0, nullptr), gpu::OK);
        d->ReleaseTexture(target);

        ASSERT_TRUE(d->BackBufferInWindow());
        c.draw();
        EXPECT_EQ(d->BackBufferInWindow(), c.staysInWindow);
        const std::vector<uint32_t> got = ReadAll();
        for (const Spot& s : c.spots) {
            EXPECT_EQ(At(want, s.x, s.y), s.argb) << "on the target at " << s.x << "," << s.y;
            EXPECT_EQ(At(got, s.x, s.y), s.argb) << "on the back buffer at " << s.x << "," << s.y;
        }
        size_t differ = 0;
        for (size_t i = 0; i < got.size(); ++i) differ += got[i] != want[i];
        EXPECT_EQ(differ, 0u) << "pixels unlike the target's";
        // The next case starts in the window again.
        if (!d->BackBufferInWindow()) ResetBackBuffer(kWidth, kHeight, 0);
    }
    d->ReleaseTexture(copy);
    for (gpu::Program* p : {plain, byRow}) d->ReleaseProgram(p);
}

// A present swaps the window's buffers: what was drawn is still there after it (the swap effect the
// runner asks for keeps it), present after present, for the next frame to draw over.
TEST_F(BackBufferInWindowTest, APresentKeepsThePictureInTheBackBuffer) {
    gpu::Device* d = Device();
    ASSERT_TRUE(d->BackBufferInWindow());
    d->Clear(gpu::CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    Quadrants();
    const std::vector<uint32_t> before = ReadAll();
    for (int present = 1; present <= 3; ++present) {
        SCOPED_TRACE(present);
        ASSERT_EQ(d->Present(), gpu::OK);
        EXPECT_TRUE(d->BackBufferInWindow());
        EXPECT_EQ(ReadAll(), before);
    }
    // Drawn over after the presents: the rest stays.
    Rect(-1, 0, 0, 1, 0.5f, 0xFF123456u);
    const std::vector<uint32_t> after = ReadAll();
    EXPECT_EQ(At(after, 10, 10), 0xFF123456u);
    EXPECT_EQ(At(after, 630, 470), At(before, 630, 470));
}

// Where the window cannot hold the back buffer it has one of its own, which a present copies to the
// window; a Reset to the window's size again puts it back in the window. A window resized whose
// framebuffer keeps its size (off screen it never follows) does not take the back buffer of its new
// size, present after present: drawn there, the picture would land rows away from where it is read.
TEST_F(BackBufferInWindowTest, AResetDecidesAgainWhereTheBackBufferIs) {
    gpu::Device* d = Device();
    ASSERT_TRUE(d->BackBufferInWindow());
    struct Case {
        const char* name;
        uint32_t width, height, samples;
        bool inWindow;
    };
    const Case cases[] = {
        {"another size", 320, 200, 0, false},
        {"multisampled", kWidth, kHeight, 4, false},
        {"the window resized, its framebuffer not", 320, 240, 0, false},
        {"the window's size", kWidth, kHeight, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t windowWidth = 0, windowHeight = 0;
        gpu::GetDrawableSize(window, &windowWidth, &windowHeight);
        if (c.width == 320 && c.height == 240) SDL_SetWindowSize(window, 320, 240);
        else if (windowWidth != kWidth || windowHeight != kHeight) SDL_SetWindowSize(window, kWidth, kHeight);
        ResetBackBuffer(c.width, c.height, c.samples);
        EXPECT_EQ(d->BackBufferInWindow(), c.inWindow);
        d->Clear(gpu::CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        Rect(-1, 0, 0, 1, 0.5f, 0xFFFF0000u);
        EXPECT_EQ(Pixel(10, 10), 0xFFFF0000u);
        EXPECT_EQ(Pixel(int(c.width) - 10, int(c.height) - 10), 0xFF000000u);
        for (int present = 0; present < 10; ++present) ASSERT_EQ(d->Present(), gpu::OK);
        EXPECT_EQ(d->BackBufferInWindow(), c.inWindow) << "after the presents";
        EXPECT_EQ(Pixel(10, 10), 0xFFFF0000u) << "after the presents";
        EXPECT_EQ(Pixel(int(c.width) - 10, int(c.height) - 10), 0xFF000000u) << "after the presents";
    }
}

}  // namespace
