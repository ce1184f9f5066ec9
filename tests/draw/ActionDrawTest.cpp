// The drawing actions on a real device: the health bar's back and bar
// colours, gradients counted from the instance while the relative switch is
// on, the reports for missing assets, and the high-score table's box.
#include <algorithm>

#include "core/Error_Report.h"
#include "DrawWorld.h"

#include "core/Error.h"
#include "core/Run_Clock.h"
#include "draw/Function_Action_Draw.h"
#include "gfx/VertexBatch.h"
#include "world/Event_Class.h"
#include "world/Function_Action.h"
#include "world/Run_Score.h"

namespace {

std::string g_ActionReports;

class ActionDraw : public DrawWorld {
protected:
    void SetUp() override {
        DrawWorld::SetUp();
        int32_t id;
        if (!Function_Find("action_draw_health", &id)) InitActionFunctions();
        InitActionDrawFunctions();
        ASSERT_NO_FATAL_FAILURE(BeginDeviceFrame());
        builtincall::Real("draw_clear", nullptr, nullptr, {double(0x404040)});
        g_ActionReports.clear();
        g_ErrorReportsCollected = &g_ActionReports;
    }
    void TearDown() override {
        g_ErrorReportsCollected = nullptr;
        g_ArgumentRelative = false;
        if (g_Display.device != nullptr) End_Frame(false);
        DrawWorld::TearDown();
    }
    static void Act(CInstance* self, const char* name, std::vector<builtincall::Arg> args) {
        builtincall::Real(name, self, self, std::move(args));
    }
};

TEST_F(ActionDraw, HealthBarsTakeTheirBackAndBarColoursFromTheTables) {
    g_Health = 50;
    // Back 4 is white, bar 3 is gray: the left half gray, the right half white.
    Act(nullptr, "action_draw_health", {0.0, 0.0, 99.0, 9.0, 4.0, 3.0});
    // Back 0 draws no back; bar 2 is black.
    Act(nullptr, "action_draw_health", {0.0, 20.0, 99.0, 29.0, 0.0, 2.0});
    // Bar 0 goes from red through yellow to lime: yellow at 50.
    Act(nullptr, "action_draw_health", {0.0, 40.0, 99.0, 49.0, 1.0, 0.0});
    const drawworld::Picture p = BackBuffer();
    EXPECT_EQ(p.At(20, 5), 0xFF808080u);
    EXPECT_EQ(p.At(80, 5), 0xFFFFFFFFu);
    EXPECT_EQ(p.At(20, 25), 0xFF000000u);
    EXPECT_EQ(p.At(80, 25), 0xFF404040u);  // the cleared colour shows through
    EXPECT_EQ(p.At(20, 45), 0xFFFFFF00u);
    EXPECT_EQ(p.At(80, 45), 0xFF000000u);
}

TEST_F(ActionDraw, RelativeShapesCountFromTheInstanceAndMissingAssetsAreReported) {
    const int32_t o = AddObject("o", {});
    Load();
    CInstance* i = Make(o, 100, 50);
    g_ArgumentRelative = true;
    // Red on the left, blue on the right, from the instance's position on.
    Act(i, "action_draw_gradient_hor", {0.0, 0.0, 59.0, 19.0, double(0x0000FF), double(0xFF0000)});
    Act(i, "action_color", {double(0x00FF00)});
    Act(i, "action_draw_rectangle", {0.0, 30.0, 9.0, 39.0, 0.0});
    g_ArgumentRelative = false;
    Act(i, "action_draw_rectangle", {0.0, 0.0, 9.0, 9.0, 0.0});
    const drawworld::Picture p = BackBuffer();
    const uint32_t left = p.At(102, 60), right = p.At(157, 60);
    EXPECT_GT(left >> 16 & 0xFF, left & 0xFF);    // more red than blue
    EXPECT_GT(right & 0xFF, right >> 16 & 0xFF);  // more blue than red
    EXPECT_EQ(p.At(99, 60), 0xFF404040u);
    EXPECT_EQ(p.At(105, 85), 0xFF00FF00u);
    EXPECT_EQ(p.At(5, 5), 0xFF00FF00u);

    Act(i, "action_draw_sprite", {99.0, 0.0, 0.0, -1.0});
    Act(i, "action_draw_background", {99.0, 0.0, 0.0, 1.0});
    EXPECT_EQ(g_ActionReports, "Trying to draw a non-existing sprite.\nTrying to draw a non-existing background.\n");
}

TEST_F(ActionDraw, SleepWaitsTheRoundedMicrosecondsThroughTheRunsClock) {
    static std::vector<int64_t> slept;
    const RunClock real = g_RunClock;
    g_RunClock.sleep = [](int64_t microseconds) -> uint32_t {
        slept.push_back(microseconds);
        return 0;
    };
    for (double ms : {5000.0, 1.5, 0.0004, -2.0}) Act(nullptr, "action_sleep", {ms, 0.0});
    g_RunClock = real;
    EXPECT_EQ(slept, (std::vector<int64_t>{5000000, 1500, 0, -2000}));
}

// The high-score table in the 200 x 200 box at the room's centre (the eleven arguments are not read):
// each name starts at the box's left, each value ends at its right, a row every 20 pixels.
TEST_F(ActionDraw, HighscoreTableFillsTheBoxAtTheRoomsCentre) {
    HighscoreInit();
    Highscore_Set(1, "WWW", 12345);
    std::vector<builtincall::Arg> eleven(11, builtincall::Arg{1.0});
    Act(nullptr, "action_color", {double(0xFFFFFF)});
    Act(nullptr, "action_highscore_show", eleven);  // the room is 320 x 240: the box is (60, 20) to (260, 220)
    GraphicsFlush();
    const drawworld::Picture p = BackBuffer();
    HighscoreFree();
    // The lit columns of each row's band of 20 pixels.
    auto lit = [&](int32_t top, int32_t* left, int32_t* right) {
        *left = width;
        *right = -1;
        for (int32_t y = top; y < top + 20; ++y)
            for (int32_t x = 0; x < width; ++x)
                if (p.At(x, y) != 0xFF404040u) {
                    *left = std::min(*left, x);
                    *right = std::max(*right, x);
                }
    };
    for (int32_t row = 0; row < 10; ++row) {
        SCOPED_TRACE(row);
        int32_t left = 0, right = 0;
        lit(20 + row * 20, &left, &right);
        EXPECT_GE(left, 60);
        EXPECT_LE(left, 62);  // the name's first glyph at the box's left
        EXPECT_LE(right, 259);
        EXPECT_GE(right, 255);  // the value's last glyph at the box's right
    }
    int32_t left = 0, right = 0;
    lit(0, &left, &right);
    EXPECT_EQ(right, -1);  // nothing above the box
    lit(220, &left, &right);
    EXPECT_EQ(right, -1);  // nor below it
}

}  // namespace
