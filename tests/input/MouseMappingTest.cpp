// Window positions into the room through the letterbox and the views.
#include <gtest/gtest.h>

#include "gfx/Graphics_Window.h"
#include "world/Graphics_WindowView.h"
#include "input/IO_Main.h"
#include "world/Room_Class.h"
#include "world/RunState.h"

namespace {

class MouseMapping : public ::testing::Test {
protected:
    void SetUp() override {
        WindowView_Init();
        g_AppSurfaceInUse = false;
        g_AppSurfaceKeepAspect = false;
        g_ViewPortScaleX = g_ViewPortScaleY = 1.0f;
        Window(640, 480);
        Surface(640, 480);
        g_RunRoom = nullptr;
    }
    void TearDown() override {
        g_RunRoom = nullptr;
        WindowView_Init();
        Window(0, 0);
        g_IOMouseX[0] = g_IOMouseY[0] = 0;
    }

    static void Window(int w, int h) {
        g_WindowClientWidth = g_BackBufferWidth = w;
        g_WindowClientHeight = g_BackBufferHeight = h;
    }
    static void Surface(int w, int h) {
        g_AppSurfaceWidth = w;
        g_AppSurfaceHeight = h;
    }
    // A visible room view and its slot with port = surface rectangle.
    void View(int i, float x, float y, float w, float h, float px, float py, float pw, float ph, float angle = 0) {
        room.views[i].visible = true;
        room.views[i].surfaceId = -1;
        WindowView_Set(i, px, py, pw, ph, x, y, w, h, angle, -1, -1);
    }
    static std::pair<int, int> Map(int x, int y) {
        int rx = 0, ry = 0;
        WindowView_MouseToRoomAll(x, y, &rx, &ry);
        return {rx, ry};
    }

    CRoom room;
};

TEST_F(MouseMapping, LetterboxOfAWideSurfaceInATallerWindow) {
    Window(1920, 1200);
    Surface(1920, 1080);
    g_AppSurfaceInUse = g_AppSurfaceKeepAspect = true;
    int l, t, r, b;
    Window_GetLetterboxRect(&l, &t, &r, &b);
    EXPECT_EQ((std::vector<int>{l, t, r, b}), (std::vector<int>{0, 60, 1920, 1140}));

    // A mouse at window y 60 is at the top of the surface, the bottom bar's
    // edge at its bottom.
    room.width = 1920;
    room.height = 1080;
    g_RunRoom = &room;
    View(0, 0, 0, 1920, 1080, 0, 0, 1920, 1080);
    EXPECT_EQ(Map(0, 60), std::make_pair(0, 0));
    EXPECT_EQ(Map(960, 600), std::make_pair(960, 540));
    EXPECT_EQ(Map(1919, 1139), std::make_pair(1919, 1079));

    // A tall surface in a wide window gets bars at the sides instead.
    Window(1600, 900);
    Surface(900, 900);
    Window_GetLetterboxRect(&l, &t, &r, &b);
    EXPECT_EQ((std::vector<int>{l, t, r, b}), (std::vector<int>{350, 0, 1250, 900}));

    // Not kept in aspect: the whole back buffer.
    g_AppSurfaceKeepAspect = false;
    Window_GetLetterboxRect(&l, &t, &r, &b);
    EXPECT_EQ((std::vector<int>{l, t, r, b}), (std::vector<int>{0, 0, 1600, 900}));
}

TEST_F(MouseMapping, WithoutARoomOrViewsTheWindowScales) {
    g_IOMouseX[0] = 480;
    g_IOMouseY[0] = 7;
    EXPECT_EQ(Window_ViewsMouseGetX(0), 480);  // no room: the window position
    EXPECT_EQ(Window_ViewsMouseGetX(10), 0);

    Window(960, 540);
    room.width = 1920;
    room.height = 1080;
    g_RunRoom = &room;
    EXPECT_EQ(Window_ViewsMouseGetX(0), 960);
    EXPECT_EQ(Window_ViewsMouseGetY(0), 14);
}

TEST_F(MouseMapping, ViewsAreTriedFromTheHighestAndFallBackToTheLowest) {
    room.width = 2000;
    room.height = 2000;
    g_RunRoom = &room;
    // Two overlapping views side by side on the surface.
    View(0, 0, 0, 320, 480, 0, 0, 320, 480);
    View(1, 1000, 1000, 640, 480, 160, 0, 480, 480);
    EXPECT_EQ(Map(200, 100).first, 1053);  // inside both: view 1, 1000 + 40 * 640 / 480 rounded
    EXPECT_EQ(Map(100, 100), std::make_pair(100, 100));    // only in view 0

    // A view that draws into a surface is no candidate.
    room.views[1].surfaceId = 3;
    EXPECT_EQ(Map(200, 100), std::make_pair(200, 100));

    // Outside every view: the lowest-numbered one maps it.
    room.views[1].surfaceId = -1;
    room.views[0].visible = false;
    View(2, 500, 500, 100, 100, 0, 400, 100, 80);
    EXPECT_EQ(Map(600, 10).first, 1587);  // 1000 + 440 * 640 / 480 rounded
}

TEST_F(MouseMapping, RotatedViewRoundTrips) {
    room.width = room.height = 1000;
    g_RunRoom = &room;
    // A view of the port's shape, so that turning it keeps distances.
    View(0, 100, 100, 200, 150, 0, 0, 640, 480, 90.0f);
    int rx = 0, ry = 0;
    WindowView_MouseToRoom(0, 320, 240, &rx, &ry);
    EXPECT_EQ(rx, 200);  // the port's centre is the view's centre
    EXPECT_EQ(ry, 175);
    WindowView_MouseToRoom(0, 320, 0, &rx, &ry);
    EXPECT_EQ(rx, 200 + 75);  // the top of the port is a side of the turned view
    EXPECT_EQ(ry, 175);
    for (auto [x, y] : {std::pair{100, 50}, std::pair{400, 300}, std::pair{600, 20}}) {
        WindowView_MouseToRoom(0, x, y, &rx, &ry);
        int wx = 0, wy = 0;
        WindowView_RoomToWindow(0, static_cast<float>(rx), static_cast<float>(ry), &wx, &wy);
        EXPECT_NEAR(wx, x, 4) << x << "," << y;
        EXPECT_NEAR(wy, y, 4) << x << "," << y;
    }
}

TEST_F(MouseMapping, SingleViewQueriesAndUnusableSlots) {
    g_IOMouseX[0] = 300;
    g_IOMouseY[0] = 200;
    EXPECT_EQ(Window_ViewMouseGetX(3), 0);  // an invisible view without bars
    EXPECT_EQ(Window_ViewMouseGetY(3), 0);
    View(3, 50, 60, 640, 480, 0, 0, 640, 480);
    EXPECT_EQ(Window_ViewMouseGetX(3), 350);
    EXPECT_EQ(Window_ViewMouseGetY(3), 260);

    // Zero-sized ports and slots past the table leave the outputs alone.
    WindowView_Set(4, 0, 0, 0, 480, 0, 0, 640, 480, 0, -1, -1);
    int rx = -9, ry = -9;
    WindowView_MouseToRoom(4, 10, 10, &rx, &ry);
    WindowView_MouseToRoom(40, 10, 10, &rx, &ry);
    EXPECT_EQ(rx, -9);
    WindowView_Set(40, 0, 0, 640, 480, 0, 0, 640, 480, 0, -1, -1);
    EXPECT_EQ(g_WindowViewCount, 2);
    WindowView_Clear(3);
    WindowView_Clear(3);
    EXPECT_EQ(g_WindowViewCount, 1);
}

}  // namespace
