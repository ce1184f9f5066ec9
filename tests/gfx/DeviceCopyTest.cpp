// The device's whole-texture copy onto the target, and clears of depth and
// stencil that the device may leave out when the buffer already holds the
// values: what is drawn must be as if every clear and copy had been done.
#include <algorithm>
#include <cstdio>
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include "GfxFixture.h"
#include "platform/system/Platform_Heap.h"

namespace {

class DeviceDirectTest : public GfxTest {
protected:
    void SetUp() override {
        GfxTest::SetUp();
        GraphicsFlush();
        PlainDeviceStates();
    }
};

TEST_F(DeviceDirectTest, CopyPutsEveryTexelInPlaceWhateverTheStatesAndLeavesThemAsTheyWere) {
    gpu::Device* d = Device();
    constexpr uint32_t kW = 8, kH = 4, kX = 100, kY = 50;
    gpu::Texture* source = d->CreateTexture(kW, kH, 1, gpu::USAGE_RENDERTARGET, gpu::FMT_A8R8G8B8);
    ASSERT_NE(source, nullptr);
    // Blue, green, red, alpha: every texel its own, alpha below one so that blending would show.
    std::vector<uint8_t> texels(kW * kH * 4);
    for (uint32_t y = 0; y < kH; ++y)
        for (uint32_t x = 0; x < kW; ++x) {
            uint8_t* t = &texels[(y * kW + x) * 4];
            t[0] = uint8_t(x * 30), t[1] = uint8_t(y * 60), t[2] = 200, t[3] = uint8_t(0x40 + x * 8 + y);
        }
    ASSERT_EQ(d->UpdateTexture(source, 0, 0, 0, kW, kH, texels.data(), kW * 4), gpu::OK);
    ASSERT_EQ(d->Clear(gpu::CLEAR_TARGET, 0xFF102030u, 1.0f, 0), gpu::OK);
    // States a copy does not heed.
    const std::pair<uint32_t, uint32_t> states[] = {
        {gpu::RS_ALPHABLENDENABLE, 1}, {gpu::RS_SRCBLEND, gpu::BLEND_SRCALPHA},
        {gpu::RS_DESTBLEND, gpu::BLEND_INVSRCALPHA}, {gpu::RS_COLORWRITEENABLE, 0x7},
    };
    for (auto [state, value] : states) d->SetRenderState(state, value);

    ASSERT_EQ(d->CopyTextureToTarget(source, kX, kY), gpu::OK);
    std::vector<uint8_t> read((kW + 2) * (kH + 2) * 4);
    ASSERT_EQ(d->ReadPixels(kX - 1, kY - 1, kW + 2, kH + 2, read.data()), gpu::OK);
    for (uint32_t y = 0; y < kH + 2; ++y)
        for (uint32_t x = 0; x < kW + 2; ++x) {
            const uint8_t* got = &read[(y * (kW + 2) + x) * 4];
            const bool inside = x >= 1 && x <= kW && y >= 1 && y <= kH;
            const uint8_t outside[4] = {0x30, 0x20, 0x10, 0xFF};
            const uint8_t* want = inside ? &texels[((y - 1) * kW + (x - 1)) * 4] : outside;
            EXPECT_EQ(std::memcmp(got, want, 4), 0) << "at " << x << "," << y;
        }

    // The next draw blends, keeps alpha and fills the whole viewport, as set before the copy.
    Rect(-1, -1, 1, 1, 0.5f, 0x80FF0000u);
    for (auto [x, y] : {std::pair{0, 0}, std::pair{639, 479}, std::pair{int(kX), int(kY)}}) {
        const uint32_t p = Pixel(x, y);
        EXPECT_EQ(p >> 24, x == int(kX) ? 0x40u : 0xFFu) << x << "," << y;
        EXPECT_NEAR(double((p >> 16) & 0xFF), x == int(kX) ? 0.5 * 255 + 0.5 * 200 : 0.5 * 255 + 0.5 * 0x10, 1.5)
            << x << "," << y;
    }
    d->ReleaseTexture(source);
}

TEST_F(DeviceDirectTest, DepthAndStencilClearsTakeEffectAfterEveryKindOfChange) {
    gpu::Device* d = Device();
    constexpr uint32_t kAll = gpu::CLEAR_TARGET | gpu::CLEAR_ZBUFFER | gpu::CLEAR_STENCIL;
    // Cases of what happens between two whole clears to the same values; after
    // the second, a rectangle at depth 0.7 tested "less" with stencil "equal
    // 0" must land everywhere.
    struct Case {
        const char* name;
        std::function<void()> between;
    };
    const Case cases[] = {
        {"a draw writing depth",
         [&] {
             d->SetRenderState(gpu::RS_ZENABLE, 1);
             d->SetRenderState(gpu::RS_ZWRITEENABLE, 1);
             d->SetRenderState(gpu::RS_ZFUNC, 8);
             Rect(-1, -1, 0, 1, 0.2f, 0xFFFF0000u);
         }},
        {"a draw writing stencil",
         [&] {
             d->SetRenderState(gpu::RS_STENCILENABLE, 1);
             d->SetRenderState(gpu::RS_STENCILFUNC, 8);
             d->SetRenderState(gpu::RS_STENCILREF, 1);
             d->SetRenderState(gpu::RS_STENCILPASS, 3);
             Rect(-1, -1, 0, 1, 0.2f, 0xFFFF0000u);
         }},
        {"a clear of part of the target to other values",
         [&] {
             d->SetViewport(gpu::Viewport{0, 0, 100, 100, 0.0f, 1.0f});
             d->Clear(gpu::CLEAR_ZBUFFER | gpu::CLEAR_STENCIL, 0, 0.0f, 1);
             d->SetViewport(gpu::Viewport{0, 0, kWidth, kHeight, 0.0f, 1.0f});
         }},
        {"a whole clear to other values",
         [&] { d->Clear(gpu::CLEAR_ZBUFFER | gpu::CLEAR_STENCIL, 0, 0.0f, 1); }},
        {"a draw writing depth, then another target cleared to the values",
         [&] {
             d->SetRenderState(gpu::RS_ZENABLE, 1);
             d->SetRenderState(gpu::RS_ZWRITEENABLE, 1);
             d->SetRenderState(gpu::RS_ZFUNC, 8);
             Rect(-1, -1, 0, 1, 0.2f, 0xFFFF0000u);
             d->SetRenderState(gpu::RS_ZENABLE, 0);
             gpu::Texture* t = d->CreateTexture(16, 16, 1, gpu::USAGE_RENDERTARGET, gpu::FMT_A8R8G8B8);
             ASSERT_NE(t, nullptr);
             d->SetRenderTarget(0, t);
             d->Clear(kAll, 0, 1.0f, 0);
             d->SetRenderTarget(0, nullptr);
             d->ReleaseTexture(t);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(d->Clear(kAll, 0xFF000000u, 1.0f, 0), gpu::OK);
        c.between();
        for (uint32_t state : {gpu::RS_ZENABLE, gpu::RS_STENCILENABLE}) d->SetRenderState(state, 0);
        d->SetRenderState(gpu::RS_STENCILPASS, 1);
        ASSERT_EQ(d->Clear(kAll, 0xFF000000u, 1.0f, 0), gpu::OK);
        // Cleared twice more with nothing between: still the same values.
        ASSERT_EQ(d->Clear(gpu::CLEAR_ZBUFFER | gpu::CLEAR_STENCIL, 0, 1.0f, 0), gpu::OK);
        d->SetRenderState(gpu::RS_ZENABLE, 1);
        d->SetRenderState(gpu::RS_ZFUNC, 2);
        d->SetRenderState(gpu::RS_STENCILENABLE, 1);
        d->SetRenderState(gpu::RS_STENCILFUNC, 3);
        d->SetRenderState(gpu::RS_STENCILREF, 0);
        Rect(-1, -1, 1, 1, 0.7f, 0xFF00FF00u);
        for (auto [x, y] : {std::pair{10, 10}, std::pair{200, 240}, std::pair{600, 400}})
            EXPECT_EQ(Pixel(x, y), 0xFF00FF00u) << x << "," << y;
        for (uint32_t state : {gpu::RS_ZENABLE, gpu::RS_STENCILENABLE}) d->SetRenderState(state, 0);
    }
}

// Depth-stencil buffers are made when first needed; until then a target holds
// the values of its last whole clear (zero before any). Draws must test
// against exactly what every clear would have left, and a frame of plain 2D
// drawing must make none.
TEST_F(DeviceDirectTest, DepthStencilBufferIsMadeOnFirstNeedHoldingWhatTheClearsLeft) {
    gpu::Device* d = Device();
    constexpr uint32_t kDS = gpu::CLEAR_ZBUFFER | gpu::CLEAR_STENCIL;
    constexpr uint32_t kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu;
    struct Case {
        const char* name;
        bool surface;                  // a render target, else the back buffer
        std::function<void()> before;  // clears before the first draw that tests
        bool partClear;                // one of them clears part of the target (which needs the buffer)
        float z;                       // the tested rectangle's depth ("less")
        uint32_t stencilRef;           // its stencil test ("equal")
        uint32_t left, right;          // colour then found at the left and right halves
    };
    const Case cases[] = {
        {"never cleared: zero depth and stencil", true, [] {}, false, 0.0f, 0, kBlue, kBlue},
        {"never cleared: stencil zero passes", true, [&] { d->Clear(gpu::CLEAR_ZBUFFER, 0, 1.0f, 7); }, false, 0.5f, 0,
         kGreen, kGreen},
        {"whole clear", true, [&] { d->Clear(kDS, 0, 0.4f, 2); }, false, 0.3f, 2, kGreen, kGreen},
        {"whole clear, depth fails", true, [&] { d->Clear(kDS, 0, 0.4f, 2); }, false, 0.5f, 2, kBlue, kBlue},
        {"whole clear, stencil fails", true, [&] { d->Clear(kDS, 0, 0.4f, 2); }, false, 0.3f, 3, kBlue, kBlue},
        {"two whole clears, the last counts", true,
         [&] {
             d->Clear(kDS, 0, 0.1f, 5);
             d->Clear(kDS, 0, 0.9f, 1);
         },
         false, 0.5f, 1, kGreen, kGreen},
        {"a clear of the left half after a whole one", true,
         [&] {
             d->Clear(kDS, 0, 1.0f, 0);
             const gpu::Viewport whole = d->GetViewport();
             d->SetViewport(gpu::Viewport{0, 0, whole.width / 2, whole.height, 0.0f, 1.0f});
             d->Clear(kDS, 0, 0.2f, 0);
             d->SetViewport(whole);
         },
         true, 0.5f, 0, kBlue, kGreen},
        {"back buffer, whole clear", false, [&] { d->Clear(kDS, 0, 0.6f, 4); }, false, 0.5f, 4, kGreen, kGreen},
        {"back buffer, a clear of the left half", false,
         [&] {
             d->Clear(kDS, 0, 1.0f, 0);
             d->SetViewport(gpu::Viewport{0, 0, kWidth / 2, kHeight, 0.0f, 1.0f});
             d->Clear(kDS, 0, 0.2f, 0);
             d->SetViewport(gpu::Viewport{0, 0, kWidth, kHeight, 0.0f, 1.0f});
         },
         true, 0.5f, 0, kBlue, kGreen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The back buffer gets its buffer once in the device's life: a fresh device for each case.
        TearDown();
        SetUp();
        d = Device();
        gpu::Texture* target = nullptr;
        if (c.surface) {
            target = d->CreateTexture(64, 32, 1, gpu::USAGE_RENDERTARGET, gpu::FMT_A8R8G8B8);
            ASSERT_NE(target, nullptr);
            ASSERT_EQ(d->SetRenderTarget(0, target), gpu::OK);
        }
        const gpu::Viewport whole = d->GetViewport();
        d->ResetStats();
        ASSERT_EQ(d->Clear(gpu::CLEAR_TARGET, kBlue, 1.0f, 0), gpu::OK);
        c.before();
        // Plain drawing (no test of depth or stencil) needs no buffer.
        Rect(-1, -1, -0.9f, -0.9f, 0.1f, kBlue);
        EXPECT_EQ(d->GetStats().depthStencilBuffers, c.partClear ? 1u : 0u);

        d->SetRenderState(gpu::RS_ZENABLE, 1);
        d->SetRenderState(gpu::RS_ZWRITEENABLE, 0);
        d->SetRenderState(gpu::RS_ZFUNC, 2);  // less
        d->SetRenderState(gpu::RS_STENCILENABLE, 1);
        d->SetRenderState(gpu::RS_STENCILFUNC, 3);  // equal
        d->SetRenderState(gpu::RS_STENCILREF, c.stencilRef);
        Rect(-1, -1, 1, 1, c.z, kGreen);
        for (uint32_t state : {gpu::RS_ZENABLE, gpu::RS_STENCILENABLE}) d->SetRenderState(state, 0);
        EXPECT_EQ(d->GetStats().depthStencilBuffers, 1u);
        const int w = int(whole.width), h = int(whole.height);
        EXPECT_EQ(Pixel(w / 4, h / 2), c.left);
        EXPECT_EQ(Pixel(w * 3 / 4, h / 2), c.right);
        if (target != nullptr) {
            d->SetRenderTarget(0, nullptr);
            d->ReleaseTexture(target);
        }
    }
}

TEST_F(GfxTest, PlainTwoDimensionalFramesMakeNoDepthStencilBuffer) {
    Device()->ResetStats();
    for (int frame = 0; frame < 2; ++frame) {
        Display_Clear(0, 1.0f, 0, kClearColour | kClearDepth | kClearStencil);
        Strip(10, 10, 100, 100, 0xFF336699u);
        GraphicsFlush();
        ASSERT_TRUE(End_Frame(true));
        ASSERT_TRUE(Start_Frame());
    }
    EXPECT_GT(DrawCalls(), 0u);
    EXPECT_EQ(Device()->GetStats().depthStencilBuffers, 0u);
}

}  // namespace

// Targets share the depth buffers that keep draws on one rasteriser path (no
// draw tests them), each target one at least its own size. Whatever the order
// targets of other sizes come and go in, a draw must reach every edge of its
// target, and a draw that tests depth must get a buffer of its own.
TEST_F(DeviceDirectTest, TargetsOfEverySizeDrawToTheirEdgesWhicheverTargetsCameAndWent) {
    gpu::Device* d = Device();
    struct Target {
        uint32_t width, height;
        gpu::Texture* texture = nullptr;
    };
    // Wider than the back buffer, then taller, then inside both, then sizes that
    // fit only a guard made for two others together.
    Target targets[] = {{700, 100}, {100, 600}, {32, 32}, {690, 50}, {640, 480}, {1024, 8}, {8, 1024}};
    auto drawWhole = [&](const Target& t, uint32_t argb, bool testDepth) {
        ASSERT_EQ(d->SetRenderTarget(0, t.texture), gpu::OK);
        if (testDepth) {
            ASSERT_EQ(d->Clear(gpu::CLEAR_ZBUFFER, 0, 1.0f, 0), gpu::OK);
            d->SetRenderState(gpu::RS_ZENABLE, 1);
            d->SetRenderState(gpu::RS_ZFUNC, 2);  // less
        }
        Rect(-1, -1, 1, 1, 0.5f, argb);
        d->SetRenderState(gpu::RS_ZENABLE, 0);
        const int w = int(t.width), h = int(t.height);
        for (auto [x, y] : {std::pair{0, 0}, std::pair{w - 1, 0}, std::pair{0, h - 1}, std::pair{w - 1, h - 1}})
            EXPECT_EQ(Pixel(x, y), argb) << t.width << "x" << t.height << " at " << x << "," << y;
    };
    uint32_t colour = 0xFF000010u;
    for (size_t i = 0; i < std::size(targets); ++i) {
        targets[i].texture = d->CreateTexture(targets[i].width, targets[i].height, 1, gpu::USAGE_RENDERTARGET,
                                              gpu::FMT_A8R8G8B8);
        ASSERT_NE(targets[i].texture, nullptr);
        drawWhole(targets[i], colour += 0x10203, i == 3);
        if (i == 2) {  // the first wide one goes while others share what it made
            d->SetRenderTarget(0, nullptr);
            d->ReleaseTexture(targets[0].texture);
            targets[0].texture = nullptr;
        }
    }
    // Every target still there, drawn again after all the others came.
    for (const Target& t : targets)
        if (t.texture != nullptr) drawWhole(t, colour += 0x10203, false);
    d->SetRenderTarget(0, nullptr);
    for (const Target& t : targets)
        if (t.texture != nullptr) d->ReleaseTexture(t.texture);
    // And the back buffer, whose guard the first targets may have shared.
    Rect(-1, -1, 1, 1, 0.5f, 0xFF4080C0u);
    EXPECT_EQ(Pixel(kWidth - 1, kHeight - 1), 0xFF4080C0u);
    EXPECT_EQ(Pixel(0, 0), 0xFF4080C0u);
}

// The buffer every target carries to keep its draws on one rasteriser path costs memory the game
// never draws with: a target larger than any before costs its texels and at most a byte a pixel
// more, counted in resident pages (the driver fills a new buffer itself, so every page it has is in
// memory).
TEST_F(DeviceDirectTest, ATargetLargerThanAnyBeforeCostsItsTexelsAndAtMostAByteAPixelMore) {
    gpu::Device* d = Device();
    auto residentBytes = [] {
        std::ifstream statm("/proc/self/statm");
        long size = 0, resident = 0;
        statm >> size >> resident;
        return int64_t{resident} * 4096;
    };
    ASSERT_EQ(d->HeapRoomBytes(), 0u);
    constexpr uint32_t kSide = 2048;
    constexpr int64_t kTexels = int64_t{kSide} * kSide;
    // Free memory the earlier tests left in the heap leaves memory too, so that what the target
    // takes from it shows.
    Platform_ReturnFreeHeap();
    const int64_t before = residentBytes();
    gpu::Texture* target = d->CreateTexture(kSide, kSide, 1, gpu::USAGE_RENDERTARGET, gpu::FMT_A8R8G8B8);
    ASSERT_NE(target, nullptr);
    const int64_t more = residentBytes() - before;
    // And the guard is there: a draw reaches the target's far corner.
    ASSERT_EQ(d->SetRenderTarget(0, target), gpu::OK);
    Rect(-1, -1, 1, 1, 0.5f, 0xFF336699u);
    EXPECT_EQ(Pixel(kSide - 1, kSide - 1), 0xFF336699u);
    std::printf("a %u x %u target: %.2f bytes a pixel resident\n", kSide, kSide, double(more) / kTexels);
#if defined(SWAPEM_SANITIZED)
    // The address sanitizer writes a byte of its own for every eight the program's memory takes.
    constexpr int64_t kEighths = 9;
#else
    constexpr int64_t kEighths = 8;
#endif
    EXPECT_GE(more, kTexels * 4);
    EXPECT_LE(more, (kTexels * 4 + kTexels * 3 / 2) * kEighths / 8);
    d->SetRenderTarget(0, nullptr);
    d->ReleaseTexture(target);
}

// A large render target released and a new one of the same size made soon after: the device may
// hand back the released one, which must then be what a new target is: zeros in every texel, its
// own size, no depth or stencil values left from before. One of another shape (the same bytes) must
// not take it.
TEST_F(DeviceDirectTest, ATargetMadeSoonAfterOneOfItsSizeWasReleasedStartsEmptyAtItsOwnSize) {
    gpu::Device* d = Device();
    constexpr uint32_t kW = 1024, kH = 256;  // 1 MB of texels
    auto make = [&](uint32_t w, uint32_t h) {
        gpu::Texture* t = d->CreateTexture(w, h, 1, gpu::USAGE_RENDERTARGET, gpu::FMT_A8R8G8B8);
        EXPECT_NE(t, nullptr);
        return t;
    };
    // Every texel of the texture is zero, and it is exactly w x h.
    auto expectEmpty = [&](gpu::Texture* t, uint32_t w, uint32_t h, const char* what) {
        std::vector<uint32_t> texels(size_t{w} * h, 0xDEADBEEFu);
        ASSERT_EQ(d->ReadTexture(t, 0, 0, w, h, texels.data(), w * 4), gpu::OK) << what;
        size_t stale = 0;
        for (uint32_t v : texels) stale += v != 0;
        EXPECT_EQ(stale, 0u) << what;
        std::vector<uint32_t> beyond(size_t{w} + 1);
        EXPECT_EQ(d->ReadTexture(t, 0, 0, w + 1, 1, beyond.data(), (w + 1) * 4), gpu::ERR_INVALIDCALL) << what;
        EXPECT_EQ(d->ReadTexture(t, 0, 0, 1, h + 1, beyond.data(), 4), gpu::ERR_INVALIDCALL) << what;
        ASSERT_EQ(d->SetRenderTarget(0, t), gpu::OK);
        const gpu::Viewport v = d->GetViewport();
        EXPECT_EQ(v.width, w) << what;
        EXPECT_EQ(v.height, h) << what;
    };
    // Drawn into, with a depth value cleared into it that a new target does not have (a new one
    // holds depth 0, so "less" at 0.5 fails there and would pass against 1).
    auto fill = [&](gpu::Texture* t) {
        ASSERT_EQ(d->SetRenderTarget(0, t), gpu::OK);
        ASSERT_EQ(d->Clear(gpu::CLEAR_TARGET | gpu::CLEAR_ZBUFFER, 0xFF8040C0u, 1.0f, 0), gpu::OK);
        Rect(-0.5f, -0.5f, 0.5f, 0.5f, 0.5f, 0x80FF0000u);
        d->SetRenderTarget(0, nullptr);
    };
    auto drawnBehindDepthTest = [&](gpu::Texture* t) {
        EXPECT_EQ(d->SetRenderTarget(0, t), gpu::OK);
        d->SetRenderState(gpu::RS_ZENABLE, 1);
        d->SetRenderState(gpu::RS_ZFUNC, 2);  // less
        Rect(-1, -1, 1, 1, 0.5f, 0xFF00FF00u);
        d->SetRenderState(gpu::RS_ZENABLE, 0);
        const uint32_t p = Pixel(int(kW / 2), int(kH / 2));
        d->SetRenderTarget(0, nullptr);
        return p;
    };

    gpu::Texture* first = make(kW, kH);
    fill(first);
    d->ReleaseTexture(first);
    gpu::Texture* again = make(kW, kH);
    EXPECT_EQ(again, first) << "the released target was not handed on, so nothing here is tested";
    expectEmpty(again, kW, kH, "the same size");
    EXPECT_EQ(drawnBehindDepthTest(again), 0u);

    // Same bytes, other shape: a target of its own, empty; the released one waits for its size.
    fill(again);
    d->ReleaseTexture(again);
    gpu::Texture* tall = make(kH, kW);
    EXPECT_NE(tall, again);
    expectEmpty(tall, kH, kW, "the other shape");
    gpu::Texture* same = make(kW, kH);
    expectEmpty(same, kW, kH, "the same size after another");
    // Bound to a stage when released: the stage forgets it, the next target is still empty.
    fill(same);
    ASSERT_EQ(d->SetTexture(0, same), gpu::OK);
    d->ReleaseTexture(same);
    gpu::Texture* bound = make(kW, kH);
    expectEmpty(bound, kW, kH, "released while bound");
    d->SetRenderTarget(0, nullptr);

    // Kept only for a few presented frames, and given up on request: what comes then is made anew,
    // as empty.
    fill(bound);
    d->ReleaseTexture(bound);
    d->ReleaseSpareTextures();
    gpu::Texture* fresh = make(kW, kH);
    expectEmpty(fresh, kW, kH, "after the spares were given up");
    d->SetRenderTarget(0, nullptr);
    for (gpu::Texture* t : {tall, fresh}) d->ReleaseTexture(t);
    for (int frame = 0; frame < 4; ++frame) ASSERT_EQ(d->Present(), gpu::OK);
    gpu::Texture* later = make(kW, kH);
    expectEmpty(later, kW, kH, "frames later");
    d->SetRenderTarget(0, nullptr);
    d->ReleaseTexture(later);
}

// Room in the heap for the next large texture: held (its pages written by the helper) once the
// device has presented a while, given back at the next large texture it fits, which is made as any
// new texture is (empty, its own size), or after a while of frames that made none; held again only
// after the spares were given up (the heap given back), not after every present.
TEST_F(DeviceDirectTest, TheNextLargeTextureFindsRoomHeldForItOnceTheDeviceRanAWhileAndAfterTheHeapWasGivenBack) {
    gpu::Device* d = Device();
    uint32_t backW = 0, backH = 0;
    d->GetBackBufferSize(&backW, &backH);
    const size_t backBytes = size_t{backW} * backH * 4;
    auto presentUntilRoom = [&](int most) {
        for (int frame = 0; frame < most && d->HeapRoomBytes() == 0; ++frame) EXPECT_EQ(d->Present(), gpu::OK);
        return d->HeapRoomBytes();
    };
    EXPECT_EQ(d->HeapRoomBytes(), 0u) << "held before the device ran a while (start-up's own frames)";
    ASSERT_GE(presentUntilRoom(60), backBytes);
    const size_t room = d->HeapRoomBytes();
    // The helper writes every page of it.
    for (int wait = 0; wait < 2000 && d->HeapRoomWrittenBytes() < room; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(d->HeapRoomWrittenBytes(), room);

    // Textures it does not fit (too large, or too small to be worth it) leave it held.
    gpu::Texture* huge = d->CreateTexture(backW * 2, backH * 2, 1, gpu::USAGE_RENDERTARGET, gpu::FMT_A8R8G8B8);
    gpu::Texture* small = d->CreateTexture(64, 64, 1, gpu::USAGE_RENDERTARGET, gpu::FMT_A8R8G8B8);
    ASSERT_NE(huge, nullptr);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(d->HeapRoomBytes(), room);
    // A plain texture it fits takes it as well as a target would; made empty at its own size.
    gpu::Texture* next = d->CreateTexture(backW, backH, 1, 0, gpu::FMT_A8R8G8B8);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(d->HeapRoomBytes(), 0u);
    std::vector<uint32_t> texels(size_t{backW} * backH, 0xDEADBEEFu);
    ASSERT_EQ(d->ReadTexture(next, 0, 0, backW, backH, texels.data(), backW * 4), gpu::OK);
    EXPECT_EQ(std::count(texels.begin(), texels.end(), 0u), std::ptrdiff_t(texels.size()));

    // Not held again frame after frame (the memory of one more target would stay held for good)...
    EXPECT_EQ(presentUntilRoom(40), 0u);
    // ...but again once the heap is given back, for the largest target made so far.
    d->ReleaseSpareTextures();
    EXPECT_GE(presentUntilRoom(2), size_t{backW} * 2 * backH * 2);
    // Held a few seconds of frames, not for good: room no target took goes back, and is not held
    // again before the heap is next given back.
    int presents = 0;
    for (; presents < 1000 && d->HeapRoomBytes() != 0; ++presents) ASSERT_EQ(d->Present(), gpu::OK);
    EXPECT_GE(presents, 120) << "given back before the room's burst of targets was over";
    EXPECT_LT(presents, 1000) << "held for good";
    EXPECT_EQ(presentUntilRoom(40), 0u);
    d->ReleaseSpareTextures();
    EXPECT_GT(presentUntilRoom(2), 0u);
    for (gpu::Texture* t : {huge, small, next}) d->ReleaseTexture(t);
}

// Programs of the game's are warmed ahead of their first draw, once the device has run a while: each
// program made and not drawn with yet once, one at a present; none that was drawn with or released.
// A warming, whenever it comes, leaves every state as it was: the next draw lands where and as it
// would have.
TEST_F(DeviceDirectTest, ProgramsNotDrawnWithYetAreWarmedOnceEachAndTheStatesStayAsTheyWere) {
    gpu::Device* d = Device();
    const char* vertex = kPassThroughVertexSource;
    const char* fragment =
        "#version 330 core\n"
        "in vec4 v_Colour;\n"
        "uniform sampler2D ks_BaseTexture;\n"
        "out vec4 colour;\n"
        "void main() { colour = v_Colour.bgra + 0.0 * texture(ks_BaseTexture, vec2(0.5)); }\n";
    const char* names[] = {"in_Position", "in_Colour"};
    auto make = [&] {
        std::string log;
        gpu::Program* p = d->CreateProgram(vertex, fragment, names, 2, &log, nullptr);
        EXPECT_NE(p, nullptr) << log;
        return p;
    };
    auto warmed = [&] { return d->GetStats().programsWarmed; };
    gpu::Program* cold = make();
    gpu::Program* drawn = make();
    gpu::Program* released = make();
    ASSERT_TRUE(cold && drawn && released);
    d->SetProgram(drawn);
    Rect(-1, -1, 1, 1, 0.5f, 0xFF0000FFu);  // blue, drawn as red by the program's swizzle
    EXPECT_EQ(Pixel(5, 5), 0xFFFF0000u);
    d->SetProgram(nullptr);
    d->ReleaseProgram(released);

    // States a warming sets otherwise, and a target with a viewport of part of it.
    gpu::Texture* target = d->CreateTexture(64, 32, 1, gpu::USAGE_RENDERTARGET, gpu::FMT_A8R8G8B8);
    gpu::Texture* sampled = d->CreateTexture(8, 8, 1, 0, gpu::FMT_A8R8G8B8);
    ASSERT_TRUE(target && sampled);
    const std::vector<uint32_t> green(8 * 8, 0xFF00FF00u);
    ASSERT_EQ(d->UpdateTexture(sampled, 0, 0, 0, 8, 8, green.data(), 8 * 4), gpu::OK);
    const std::pair<uint32_t, uint32_t> states[] = {
        {gpu::RS_ALPHABLENDENABLE, 1}, {gpu::RS_SRCBLEND, gpu::BLEND_ONE}, {gpu::RS_DESTBLEND, gpu::BLEND_ONE},
        {gpu::RS_COLORWRITEENABLE, 0x7}, {gpu::RS_CULLMODE, gpu::CULL_CW},
    };
    const std::pair<uint32_t, uint32_t> samplerStates[] = {
        {gpu::SAMP_MAGFILTER, gpu::TEXF_LINEAR}, {gpu::SAMP_ADDRESSU, gpu::TADDRESS_WRAP}};
    auto setUp = [&] {
        ASSERT_EQ(d->SetRenderTarget(0, target), gpu::OK);
        ASSERT_EQ(d->Clear(gpu::CLEAR_TARGET, 0xFF102030u, 1.0f, 0), gpu::OK);
        ASSERT_EQ(d->SetViewport(gpu::Viewport{16, 8, 32, 16, 0.0f, 1.0f}), gpu::OK);
        for (auto [state, value] : states) d->SetRenderState(state, value);
        for (auto [state, value] : samplerStates) d->SetSamplerState(0, state, value);
        d->SetFVF(gpu::FVF_XYZ | gpu::FVF_DIFFUSE);
        // A green texture bound, the vertex colour taken as it comes (the
        // fixed program's own warming modulates by the texture: a stage state
        // or texture left behind would change the draw).
        d->SetTexture(0, sampled);
        d->SetTextureStageState(0, gpu::TSS_COLOROP, gpu::TOP_SELECTARG1);
        d->SetTextureStageState(0, gpu::TSS_COLORARG1, gpu::TA_DIFFUSE);
    };
    // What a draw over the viewport leaves inside and outside it, against the same draw before any
    // warming (blended onto the clear, alpha kept, culled or not by its winding).
    auto draw = [&] {
        Rect(-1, -1, 1, 1, 0.5f, 0x80402010u);
        return std::pair{Pixel(32, 16), Pixel(2, 2)};
    };
    setUp();
    const auto reference = draw();
    EXPECT_EQ(reference.second, 0xFF102030u) << "outside the viewport";
    auto drawAndRead = [&](const char* when) {
        const gpu::Viewport v = d->GetViewport();
        EXPECT_TRUE(v.x == 16 && v.y == 8 && v.width == 32 && v.height == 16) << when;
        for (auto [state, value] : states) EXPECT_EQ(d->GetRenderState(state), value) << when;
        EXPECT_EQ(draw(), reference) << when;
    };

    setUp();
    const uint64_t before = warmed();
    d->WarmProgram(cold);  // asked for in the middle of a frame
    EXPECT_EQ(warmed(), before + 1);
    drawAndRead("after a warming asked for");

    // The device warms by itself only what is cold: here nothing is left.
    gpu::Program* later = make();
    ASSERT_NE(later, nullptr);
    for (int frame = 0; frame < 40; ++frame) {
        setUp();
        ASSERT_EQ(d->Present(), gpu::OK);
        drawAndRead("after a present");
    }
    EXPECT_EQ(warmed(), before + 3)
        << "the program made later, once, then the fixed program's draw of a surface, once; none drawn with or released";
    d->SetRenderTarget(0, nullptr);
    for (gpu::Program* p : {cold, drawn, later}) d->ReleaseProgram(p);
    d->SetTexture(0, nullptr);
    for (gpu::Texture* t : {target, sampled}) d->ReleaseTexture(t);
}

namespace {

// The bytes of machine code made at run time (anonymous executable mappings): the software
// renderer's compiler puts every program variant it makes there, or -1 where the process cannot tell.
int64_t RuntimeCodeBytes() {
    std::ifstream maps("/proc/self/maps");
    if (!maps) return -1;
    int64_t bytes = 0;
    for (std::string line; std::getline(maps, line);) {
        std::istringstream in(line);
        std::string range, perms, offset, device, inode, path;
        in >> range >> perms >> offset >> device >> inode >> path;
        if (perms.size() < 3 || perms[2] != 'x' || inode != "0" || !path.empty()) continue;
        const size_t dash = range.find('-');
        bytes += int64_t(std::stoull(range.substr(dash + 1), nullptr, 16) - std::stoull(range.substr(0, dash), nullptr, 16));
    }
    return bytes;
}

}  // namespace

// A program warmed ahead has its machine code made then, whatever the game draws in between: its
// first real draws (a surface drawn through it from a vertex buffer, as a game's draw_surface does,
// blended and not) make none. The renderer compiles its vertex stage for how the vertex array lays the inputs out,
// which it changes by itself once the array has been re-pointed a few times: the device's array must
// lay them out one way from its first draw on, or a warming done before the change is lost.
TEST_F(DeviceDirectTest, AProgramWarmedAheadMakesNoCodeAtItsFirstDrawAfterTheArraysWereRepointed) {
    gpu::Device* d = Device();
    Rect(-1, -1, 1, 1, 0.5f, 0xFF000000u);  // the device's first draws, as at a game's start
    if (RuntimeCodeBytes() <= 0) GTEST_SKIP() << "not a renderer that compiles at run time";
    // Position and texture coordinates only: the vertex colour a surface's vertices bring is not read.
    const char* vertex =
        "#version 330 core\n"
        "in vec3 in_Position;\n"
        "in vec2 in_TextureCoord;\n"
        "out vec2 v_TexCoord;\n"
        "void main() { gl_Position = vec4(in_Position, 1.0); v_TexCoord = in_TextureCoord; }\n";
    const char* fragment =
        "#version 330 core\n"
        "in vec2 v_TexCoord;\n"
        "uniform sampler2D ks_BaseTexture;\n"
        "out vec4 colour;\n"
        "void main() { colour = texture(ks_BaseTexture, v_TexCoord).gbra; }\n";
    const char* names[] = {"in_Position", "in_TextureCoord"};
    std::string log;
    gpu::Program* program = d->CreateProgram(vertex, fragment, names, 2, &log, nullptr);
    ASSERT_NE(program, nullptr) << log;
    d->WarmProgram(program);

    // A frame's worth of batches: the vertex array re-pointed between a vertex buffer and the
    // device's own ring, back and forth.
    gpu::VertexBuffer* buffer = d->CreateVertexBuffer(64 * sizeof(Vertex24), gpu::USAGE_DYNAMIC,
                                                      gpu::FVF_XYZ | gpu::FVF_DIFFUSE | gpu::FVF_TEX1, gpu::POOL_SYSTEMMEM);
    ASSERT_NE(buffer, nullptr);
    auto fill = [&](uint32_t first, float x0, float x1) {
        auto* v = static_cast<Vertex24*>(d->Lock(buffer, first * sizeof(Vertex24), 6 * sizeof(Vertex24), 0));
        ASSERT_NE(v, nullptr);
        const Vertex24 a{x0, -1, 0, 0xFFFFFFFFu, 0, 0}, b{x1, -1, 0, 0xFFFFFFFFu, 1, 0},
            c{x0, 1, 0, 0xFFFFFFFFu, 0, 1}, e{x1, 1, 0, 0xFFFFFFFFu, 1, 1};
        const Vertex24 quad[6] = {a, b, c, c, b, e};
        std::memcpy(v, quad, sizeof quad);
        ASSERT_EQ(d->Unlock(buffer), gpu::OK);
    };
    d->SetFVF(gpu::FVF_XYZ | gpu::FVF_DIFFUSE | gpu::FVF_TEX1);
    for (uint32_t i = 0; i < 8; ++i) {
        fill(6 * i, -1.0f + 0.1f * float(i), -0.95f + 0.1f * float(i));
        ASSERT_EQ(d->SetStreamSource(0, buffer, 6 * i * sizeof(Vertex24), sizeof(Vertex24)), gpu::OK);
        ASSERT_EQ(d->DrawPrimitive(gpu::PT_TRIANGLELIST, 0, 2), gpu::OK);
        Rect(0.5f, 0.5f, 0.6f, 0.6f, 0.5f, 0xFF00FF00u);
    }

    // The program's first real draw: a surface of sides that are no powers of two, drawn blended and
    // point-sampled into a target.
    gpu::Texture* target = d->CreateTexture(64, 32, 1, gpu::USAGE_RENDERTARGET, gpu::FMT_A8R8G8B8);
    gpu::Texture* surface = d->CreateTexture(30, 10, 1, gpu::USAGE_RENDERTARGET, gpu::FMT_A8R8G8B8);
    ASSERT_TRUE(target && surface);
    const std::vector<uint32_t> texels(30 * 10, 0xFF112233u);
    ASSERT_EQ(d->UpdateTexture(surface, 0, 0, 0, 30, 10, texels.data(), 30 * 4), gpu::OK);
    ASSERT_EQ(d->SetRenderTarget(0, target), gpu::OK);
    for (auto [state, value] : {std::pair{gpu::RS_ALPHABLENDENABLE, 1u}, std::pair{gpu::RS_SRCBLEND, gpu::BLEND_SRCALPHA},
                                std::pair{gpu::RS_DESTBLEND, gpu::BLEND_INVSRCALPHA}})
        d->SetRenderState(state, value);
    for (auto [state, value] : {std::pair{gpu::SAMP_MAGFILTER, gpu::TEXF_POINT}, std::pair{gpu::SAMP_MINFILTER, gpu::TEXF_POINT},
                                std::pair{gpu::SAMP_ADDRESSU, gpu::TADDRESS_CLAMP}, std::pair{gpu::SAMP_ADDRESSV, gpu::TADDRESS_CLAMP}})
        d->SetSamplerState(0, state, value);
    d->SetTexture(0, surface);
    d->SetProgram(program);
    fill(60, -1.0f, 1.0f);
    ASSERT_EQ(d->SetStreamSource(0, buffer, 60 * sizeof(Vertex24), sizeof(Vertex24)), gpu::OK);
    const int64_t before = RuntimeCodeBytes();
    ASSERT_EQ(d->DrawPrimitive(gpu::PT_TRIANGLELIST, 0, 2), gpu::OK);
    EXPECT_EQ(RuntimeCodeBytes(), before) << "the warmed program's first draw made code";
    // Nor drawn unblended, as into a surface that keeps what it made.
    d->SetRenderState(gpu::RS_ALPHABLENDENABLE, 0);
    ASSERT_EQ(d->DrawPrimitive(gpu::PT_TRIANGLELIST, 0, 2), gpu::OK);
    EXPECT_EQ(RuntimeCodeBytes(), before) << "the warmed program's first unblended draw made code";
    uint8_t bgra[4] = {};
    ASSERT_EQ(d->ReadPixels(10, 10, 1, 1, bgra), gpu::OK);
    EXPECT_EQ(uint32_t{bgra[3]} << 24 | uint32_t{bgra[2]} << 16 | uint32_t{bgra[1]} << 8 | bgra[0], 0xFF223311u)
        << "the program's swizzle of the surface's texel";

    // The probe sees code being made: a program drawn cold makes some.
    gpu::Program* cold = d->CreateProgram(vertex, "#version 330 core\nout vec4 colour;\nvoid main() { colour = vec4(1.0); }\n",
                                          names, 2, &log, nullptr);
    ASSERT_NE(cold, nullptr) << log;
    d->SetProgram(cold);
    const int64_t beforeCold = RuntimeCodeBytes();
    ASSERT_EQ(d->DrawPrimitive(gpu::PT_TRIANGLELIST, 0, 2), gpu::OK);
    EXPECT_GT(RuntimeCodeBytes(), beforeCold);

    d->SetProgram(nullptr);
    d->SetTexture(0, nullptr);
    d->SetRenderTarget(0, nullptr);
    d->SetStreamSource(0, nullptr, 0, 0);
    d->ReleaseVertexBuffer(buffer);
    for (gpu::Program* p : {program, cold}) d->ReleaseProgram(p);
    for (gpu::Texture* t : {target, surface}) d->ReleaseTexture(t);
}
