// The debug overlay: frame-rate figures from its markers, the marker table's
// limits, and its bars and frame-rate line over a drawn room.
#include "DrawWorld.h"
#include "core/RunSettings.h"
#include "gfx/Graphics_Frame.h"
#include "net/DebugOverlay.h"
#include "world/Variable_BuiltIn.h"

namespace {

uint64_t g_OverlayClock = 0;

class DebugOverlayTest : public DrawWorld {
protected:
    void SetUp() override {
        DrawWorld::SetUp();
        g_DebugOverlay = DebugOverlayState{};
        g_TimingMarkers = TimingMarkers{};
        g_TimingMarkers.clock = [] { return g_OverlayClock; };
        g_OverlayClock = 5000000;
        g_Frame.lastPresentDuration = 0;
        savedFlags = g_DebugOverlayFlags;
        g_DebugOverlayFlags = 0;
    }
    void TearDown() override {
        g_DebugOverlayFlags = savedFlags;
        g_DebugOverlay = DebugOverlayState{};
        g_TimingMarkers = TimingMarkers{};
        DrawWorld::TearDown();
    }
    // A frame of `us` microseconds with no device.
    void TimedFrame(uint64_t us) {
        DebugOverlay_BeginFrame();
        g_OverlayClock += us;
        DebugOverlay_EndFrame();
    }
    int32_t savedFlags = 0;
};

TEST_F(DebugOverlayTest, FrameRateComesFromTheTotalMarkerAndThePresentTime) {
    TimedFrame(16666);
    EXPECT_FLOAT_EQ(g_DebugOverlay.fps, 60.0024f);
    EXPECT_FLOAT_EQ(g_FpsReal, 60.0024f);
    g_Frame.lastPresentDuration = 16666;  // presenting the last frame took as long again
    TimedFrame(16666);
    EXPECT_EQ(static_cast<int32_t>(g_DebugOverlay.fps), 30);
}

TEST_F(DebugOverlayTest, ShutDownFiguresSkipTheFirstHundredFrames) {
    for (int i = 0; i < 101; ++i) TimedFrame(10000);  // 100 fps, not counted
    TimedFrame(16666);                               // 60
    TimedFrame(33333);                               // 30
    TimedFrame(20000);                               // 50
    EXPECT_EQ(g_DebugOverlay.minFps, 30);
    EXPECT_EQ(g_DebugOverlay.maxFps, 60);
    EXPECT_EQ(g_DebugOverlay.avgFps, 43);  // from 30, halved toward each frame: 45, 37, 43
    DebugOverlay_PrintFPSStats();
    std::string text = debugText->text != nullptr ? debugText->text : "";
    EXPECT_NE(text.find("---------------------------------------------------------------\nminFPS, maxFPS, avgFPS\n"
                        "30, 60, " + std::to_string(g_DebugOverlay.avgFps) +
                        "\n---------------------------------------------------------------\n"),
              std::string::npos)
        << text;
}

TEST_F(DebugOverlayTest, MarkersNestAndStopAtTheTableSize) {
    TimingMarkers_End();  // nothing open before a frame: nothing happens
    DebugOverlay_BeginFrame();
    g_OverlayClock += 10;
    ASSERT_NE(TimingMarkers_Begin(0xFF0000FFu, "Update"), nullptr);
    g_OverlayClock += 100;
    TimingMarkers_End();
    EXPECT_EQ(g_TimingMarkers.markers[1].end - g_TimingMarkers.markers[1].start, 100u);
    for (int i = 2; i < DEBUG_OVERLAY_MARKERS; ++i) {
        TimingMarkers_Begin(0xFF00FF00u, "Text");
        TimingMarkers_End();
    }
    EXPECT_EQ(g_TimingMarkers.markerCount, DEBUG_OVERLAY_MARKERS);
    EXPECT_EQ(TimingMarkers_Begin(0xFF00FF00u, "Text"), nullptr);  // the 1025th is not recorded
    TimingMarkers_End();                                           // closes "Total"
    EXPECT_EQ(g_TimingMarkers.openCount, 0);
    TimingMarkers_End();
    DebugOverlay_EndFrame();
    EXPECT_EQ(g_TimingMarkers.markers[0].end - g_TimingMarkers.markers[0].start, 110u);
}

TEST_F(DebugOverlayTest, BarsAndFrameRateLineMatchTheirPicture) {
    MakeDevice(width, height);
    g_DebugOverlayFlags = OVERLAY_BARS;
    g_TimingMarkers.clock = [] { return g_OverlayClock; };
    ASSERT_TRUE(Start_Frame());  // opens "Total" through the scene's start
    DrawRoom();
    DebugOverlay_BeginFrame();  // the fixture installs no graphics hooks: the frame starts here
    g_OverlayClock += 2000;
    TimingMarkers_Begin(0xFF0000FFu, "Update");  // red
    g_OverlayClock += 6000;
    TimingMarkers_Begin(0xFF00FF00u, "IO&Quib");  // green, nested: drawn over its parent
    g_OverlayClock += 2000;
    TimingMarkers_End();
    TimingMarkers_End();
    TimingMarkers_Begin(0xFF00FFFFu, "Draw");  // yellow
    g_OverlayClock += 5000;
    TimingMarkers_End();
    g_OverlayClock += 1666;  // 16666 in all: 60 fps, the first quarter of the bar
    DebugOverlay_EndFrame();
    EXPECT_EQ(static_cast<int32_t>(g_DebugOverlay.fps), 60);
    drawworld::Picture p = BackBuffer();
    End_Frame(false);
    ASSERT_EQ(p.width, width);
    for (uint32_t& pixel : p.pixels) pixel |= 0xFF000000u;
    // Spot checks that do not depend on the stored picture: the bars' colours
    // at their places (W = 320, budget 66666.664 us).
    EXPECT_EQ(p.At(4, 15) & 0xFFFFFF, 0x800000u);   // "Total" before "Update" starts (x < 9.6)
    EXPECT_EQ(p.At(20, 15) & 0xFFFFFF, 0xFF0000u);  // "Update"
    EXPECT_EQ(p.At(45, 15) & 0xFFFFFF, 0x00FF00u);  // "IO&Quib" inside "Update"
    EXPECT_EQ(p.At(60, 15) & 0xFFFFFF, 0xFFFF00u);  // "Draw"
    EXPECT_EQ(p.At(79, 15) & 0xFFFFFF, 0x800000u);  // "Total" to 80
    EXPECT_EQ(p.At(100, 15) & 0xFFFFFF, 0x404040u);  // past the frame: the room
    EXPECT_EQ(p.At(160, 9) & 0xFFFFFF, 0xFFFFFFu);   // the half-way line
    drawworld::ExpectMatchesGolden(p, "debug_overlay_bars");
}

}  // namespace
