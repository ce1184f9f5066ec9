// The device: creation and its log, failure, clears and read-back, resets,
// the adapter check and mode choice, and the frame bracket.
#include <SDL.h>

#include <cstdarg>
#include <cstdio>

#include "GfxFixture.h"
#include "core/Console.h"
#include "core/Core_Seams.h"
#include "core/Core_Settings.h"

namespace {

// The error console of a death test's child: its lines go to standard error.
struct DeathChildErrorConsole : tagIConsole {
    bool Query() override { return true; }
    void Output(const char* format, ...) override {
        va_list args;
        va_start(args, format);
        // The death test matches its expected message against the child's standard error, so what
        // this console is given has to reach that stream.
        std::vfprintf(stderr, format, args);
        va_end(args);
    }
};

TEST_F(GfxTest, CreationWritesItsLogLinesInOrder) {
    const char* lines[] = {
        "Create D3D9 interface\n",
        "Enumerate Adapters\n",
        "Selected Resolution: 640x480\n",
        "Prepare to create device\n",
        "Creating D3D device - ARGB=32bit, D24S8, SwapEffect=Copy, Hardware vertex processing\n",
        "Creating screen render target\n",
        "Get Device Caps\n",
        "Graphics initialisation end...\n",
    };
    std::string log = DebugLog();
    size_t at = 0;
    for (const char* line : lines) {
        size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "in:\n" << log;
        // The next search starts after the line just found, so a line that comes too early in the
        // log counts as missing. Other lines may stand between the expected ones.
        at = found + std::strlen(line);
    }
    uint32_t w = 0, h = 0;
    Device()->GetBackBufferSize(&w, &h);
    EXPECT_EQ(w, 640u);
    EXPECT_EQ(h, 480u);
    EXPECT_TRUE(Display_GetShaderSupport());
    EXPECT_EQ(Display_GetFogMode(), 1);
    EXPECT_NE(g_Display.whiteTexture, nullptr);
}

TEST_F(GfxTest, ClearFillsTheTargetWithTheColourAndOnlyInsideAScene) {
    // Blue-green-red colour with alpha on top: red 0x11, green 0x22, blue 0x33.
    Display_Clear(0x80332211u, 1.0f, 0, kClearColour);
    EXPECT_EQ(Pixel(0, 0), 0x80112233u);
    EXPECT_EQ(Pixel(639, 479), 0x80112233u);

    // Flags 0 clear nothing; neither does a clear outside a scene.
    Display_Clear(0xFF00FF00u, 1.0f, 0, 0);
    // A clear that took effect here would have left 0xFF00FF00.
    EXPECT_EQ(Pixel(5, 5), 0x80112233u);
    End_Frame(false);
    Display_Clear(0xFF00FF00u, 1.0f, 0, kClearColour);
    EXPECT_EQ(Pixel(5, 5), 0x80112233u);
    Start_Frame();
    // A second Start_Frame changes nothing.
    Start_Frame();
    // The depth stays at 1 after two calls, so the second did not open a nested scene.
    EXPECT_EQ(g_Frame.sceneDepth, 1);
}

TEST_F(GfxTest, ClearKeepsToTheViewport) {
    Display_Clear(0xFF000000u, 1.0f, 0, kClearColour);
    // The viewport covers columns 100 to 119 and rows 50 to 59. The pixels read below are its
    // first and last corners and the neighbours just outside its right, bottom and left edges.
    Display_SetViewport(100, 50, 20, 10);
    Display_Clear(0xFFFFFFFFu, 1.0f, 0, kClearColour);
    EXPECT_EQ(Pixel(100, 50), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(119, 59), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(120, 59), 0xFF000000u);
    EXPECT_EQ(Pixel(119, 60), 0xFF000000u);
    EXPECT_EQ(Pixel(99, 50), 0xFF000000u);
}

TEST_F(GfxTest, ManualClearDrawsOneQuadOfTheColour) {
    g_Display.manualClears = true;
    float before[16];
    Graphics_GetMatrix(kMatrixProjection, before);
    uint64_t draws = DrawCalls();
    // Colour and depth are asked for together, and a single draw call must serve both.
    Display_Clear(0xFF0000FFu, 1.0f, 0, kClearColour | kClearDepth);
    EXPECT_EQ(DrawCalls(), draws + 1);
    // The clear colour carries red in its lowest byte, so 0xFF0000FF reads back as 0xFFFF0000 in
    // alpha-red-green-blue order.
    EXPECT_EQ(Pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(Pixel(639, 479), 0xFFFF0000u);
    // States and matrices are as they were.
    EXPECT_EQ(GPUState_GetRenderState(RS_AlphaBlend), 1u);
    EXPECT_EQ(GPUState_GetRenderState(RS_ColourWriteMask), 15u);
    float after[16];
    Graphics_GetMatrix(kMatrixProjection, after);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(after[i], before[i]) << i;
}

TEST_F(GfxTest, ResetWithMultisamplingResendsEveryStateAndStillDraws) {
    Display_SetAntialias(4);
    // The counters start from zero after the antialias call, so the totals checked below come only
    // from ending the frame and the reset.
    Device()->ResetStats();
    End_Frame(false);
    ASSERT_TRUE(Display_ResetAndRestore());
    // Every sampler state of all eight stages went to the device again.
    EXPECT_GE(Device()->GetStats().samplerStateCalls, 32u);
    EXPECT_GE(Device()->GetStats().renderStateCalls, 28u);
    ASSERT_TRUE(Start_Frame());
    Display_Clear(0xFF000000u, 1.0f, 0, kClearColour);
    // The last two coordinates are the far corner, not a size: x 25 must stay black, though a
    // strip 20 wide from 10 would have covered it.
    Strip(10, 10, 20, 20, 0xFF00FF00u);
    EXPECT_EQ(Pixel(15, 15), 0xFF00FF00u);
    EXPECT_EQ(Pixel(25, 15), 0xFF000000u);
}

TEST_F(GfxTest, BackBufferSizeChangeRebuildsTheViewOnlyWhenItChanges) {
    g_Display.adapters[0].desktopWidth = 800;
    g_Display.adapters[0].desktopHeight = 600;
    uint64_t transforms = Device()->GetStats().transformCalls;
    // This is the size the device already has, so no transform may be sent again.
    Display_SetBackBufferSize(640, 480);
    EXPECT_EQ(Device()->GetStats().transformCalls, transforms);
    Display_SetBackBufferSize(320, 5000);  // clamped to the desktop
    int32_t w, h;
    Display_GetBackBufferSize(&w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 600);
    EXPECT_GT(Device()->GetStats().transformCalls, transforms);
    EXPECT_EQ(g_Transform.viewBounds[2], 320);
}

TEST_F(GfxTest, PendingResetCounterAppliesTheWindowSizeThenResetsTheDevice) {
    g_Display.adapters[0].desktopWidth = 1920;
    g_Display.adapters[0].desktopHeight = 1080;
    End_Frame(false);
    g_PendingWindowWidth = 320;
    g_PendingWindowHeight = 200;
    // The first call takes the counter to 9 and already applies the new size to the view. The loop
    // below stops at 1, so that the call taking it to 0 stands alone before the final checks.
    g_PendingResetCounter = 10;
    Display_ProcessPendingReset();
    EXPECT_EQ(g_PendingResetCounter, 9);
    EXPECT_EQ(g_BackBufferWidth, 320);
    EXPECT_EQ(g_Transform.viewBounds[3], 200);
    while (g_PendingResetCounter > 1) Display_ProcessPendingReset();
    Display_ProcessPendingReset();
    EXPECT_EQ(g_PendingResetCounter, 0);
    EXPECT_EQ(g_PendingWindowWidth, -1);
    EXPECT_EQ(g_WindowedWidth, 320);
    uint32_t w = 0, h = 0;
    // This asks the device itself, while the check after the first call read only the global
    // width.
    Device()->GetBackBufferSize(&w, &h);
    EXPECT_EQ(w, 320u);
    EXPECT_EQ(h, 200u);
    ASSERT_TRUE(Start_Frame());
    Display_Clear(0xFFFFFFFFu, 1.0f, 0, kClearColour);
    EXPECT_EQ(Pixel(319, 199), 0xFFFFFFFFu);
}

TEST_F(GfxTest, PresentShowsTheWindowOnceAndSucceeds) {
    int shown = 0;
    // The lambda captures nothing, so it reaches the local count through a static pointer, set
    // anew on each run of the test.
    static int* counter = nullptr;
    counter = &shown;
    g_CoreSeam.pumpMessages.Set([] {
        ++*counter;
        return true;
    });
    End_Frame(false);
    EXPECT_TRUE(Display_Present());
    EXPECT_TRUE(Display_Present());
    EXPECT_EQ(shown, 10);  // shown and pumped ten times, at the first presentation only
    EXPECT_EQ(Device()->GetStats().presents, 2u);
    // The hook must go before the test returns, since it writes to a local variable through the
    // pointer.
    g_CoreSeam.pumpMessages.Reset();
    Start_Frame();
}

TEST(GfxDevice, WithoutAnOpenGLWindowStartUpEndsWithTheMessageAndStatusOne) {
    // In this style the child runs the test binary again and reaches the death statement from the
    // start of this test, rather than going on from a fork of a process where SDL is already
    // running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ResetGraphicsModules();
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* plain = SDL_CreateWindow("", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
    ASSERT_NE(plain, nullptr);
    // The statement runs in the child alone, so the headless flag and console set in it do not
    // change the parent.
    EXPECT_EXIT(
        {
            // Headless the message box is not shown and the message is the error console's line: here
            // it goes to standard error, where the test reads it.
            g_Headless = true;
            static DeathChildErrorConsole console;
            rel_csol = &console;
            GR_D3D_Init(plain, 64, 64, 0);
        },
        ::testing::ExitedWithCode(1), "Failed to create Direct3D Device. Please check that your drivers are up-to-date");
    SDL_DestroyWindow(plain);
}

TEST(GfxDevice, AdapterNamedIntelInAnyCaseSwitchesToManualClearsUnlessSkipped) {
    struct Case {
        const char* description;
        bool skip;
        bool manual;
    } cases[] = {{"Mesa INTEL(R) UHD", false, true}, {"intel hd", true, false}, {"llvmpipe", false, false}};
    for (const Case& c : cases) {
        ResetGraphicsModules();
        TErrStreamConsole log;
        tagIConsole* previous = dbg_csol;
        dbg_csol = &log;
        g_Display.adapters.resize(1);
        std::snprintf(g_Display.adapters[0].description, 512, "%s", c.description);
        g_Display.skipVendorCheck = c.skip;
        Display_CheckVendorWorkarounds();
        // The log console lives only for this pass of the loop, so the global pointer is put back
        // before it goes out of scope.
        dbg_csol = previous;
        EXPECT_EQ(g_Display.manualClears, c.manual) << c.description;
        EXPECT_EQ(g_Display.perBatchBuffer, c.manual) << c.description;
        // When manual clears are expected, the log must be exactly this one line, with nothing
        // before or after it.
        EXPECT_EQ(std::string(log.text) == "Switching to manual clears\n", c.manual) << c.description;
    }
    ResetGraphicsModules();
}

TEST(GfxDevice, FindModePrefersTheSmallestModeThatHoldsTheSizeElseTheClosestArea) {
    ResetGraphicsModules();
    g_Display.adapters.resize(1);
    auto& modes = g_Display.adapters[0].modes;
    modes = {{1024, 768, 32, 60, 0, 0}, {800, 600, 32, 60, 1, 0}, {640, 480, 16, 60, 2, 0}, {640, 480, 32, 75, 3, 0},
             {640, 480, 32, 60, 4, 0}};
    // 1024x768 and 800x600 both hold 700x500, and the smaller of them is mode 1.
    EXPECT_EQ(Display_FindMode(700, 500).modeNumber, 1);
    // Three modes fit exactly, and the 16-bit one listed first is expected: depth and rate do not
    // decide here.
    EXPECT_EQ(Display_FindMode(640, 480).modeNumber, 2);
    // Nothing tall enough: the closest area, 32 bits, nearest to 60 Hz.
    EXPECT_EQ(Display_FindMode(2000, 2000).modeNumber, 0);
    modes = {{640, 480, 16, 60, 0, 0}, {640, 480, 32, 75, 1, 0}, {640, 480, 32, 60, 2, 0}};
    // All three areas are equal, so depth rules out mode 0 and the distance from 60 Hz rules out
    // mode 1.
    EXPECT_EQ(Display_FindMode(2000, 2000).modeNumber, 2);
    ResetGraphicsModules();
}

TEST(GfxFrame, PacingWaitIsClampedAndThePeriodFollowsTheRefreshRate) {
    ResetGraphicsModules();
    // With no adapter the period is that of 60 Hz in microseconds, 1000000 / 60. A refresh rate of
    // zero gives the same below.
    EXPECT_DOUBLE_EQ(Display_RefreshPeriod(), 16666.666);
    g_Display.adapters.resize(1);
    g_Display.adapters[0].desktopRefreshRate = 0;
    EXPECT_DOUBLE_EQ(Display_RefreshPeriod(), 16666.666);
    g_Display.adapters[0].desktopRefreshRate = 50;
    EXPECT_DOUBLE_EQ(Display_RefreshPeriod(), 20000.0);
    g_Display.adapters[0].interlaced = true;
    // Interlacing halves the period, from 20000 to 10000.
    EXPECT_DOUBLE_EQ(Display_RefreshPeriod(), 10000.0);
    // 60 frames a second: 16666 - 0.9 x 16666.666 - elapsed + error.
    EXPECT_EQ(Display_PacingWait(1000, 1000, 0, 16666.666, 60), 1666);
    // Elapsed time is the first argument less the second: 1666 - 1000 = 666.
    EXPECT_EQ(Display_PacingWait(1000, 0, 0, 16666.666, 60), 666);
    // 1666 - 50000 is negative, so the wait becomes 0.
    EXPECT_EQ(Display_PacingWait(50000, 0, 0, 16666.666, 60), 0);
    // 1666 + 5000000 is cut to the upper limit of 1000000, one second.
    EXPECT_EQ(Display_PacingWait(0, 0, 5000000, 16666.666, 60), 1000000);
    ResetGraphicsModules();
}

}  // namespace
