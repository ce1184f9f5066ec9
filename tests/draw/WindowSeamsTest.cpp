// The world and the input stage on the real main window and device: a room starting sizes the window
// to its ports (wherever they lie) or its size (held within the desktop), and a touch on a virtual key laid out in a GUI size other than the window's hits through the GUI transform.
#include "DrawWorld.h"
#include "app/App_Seams.h"
#include "app/Window_Main.h"
#include "gfx/Display_Mode.h"
#include "input/IO_Main.h"
#include "input/IO_VirtualKeys.h"
#include "platform/window/Platform_Window.h"
#include "world/Run_Room.h"
#include "world/World_Seams.h"

namespace {

class WindowSeams : public DrawWorld {
protected:
    void SetUp() override {
        DrawWorld::SetUp();
        App_InstallSeams();
        ASSERT_TRUE(Window_CreateMain(640, 480, WINDOW_INFO_SHOW_CURSOR, "seams"));
        ASSERT_TRUE(GlContext_InitDevice(static_cast<SDL_Window*>(PlatformWindow_Handle()), 640, 480, 0)) << DebugLog();
        IO_Init();
    }
    void TearDown() override {
        IO_End();  // the pads the window found and the virtual keys
        if (g_Display.device != nullptr) {
            TexturePage_FreeAll();
            Display_Shutdown();
        }
        Window_Destroy();
        g_PendingResetCounter = 0;
        g_PendingWindowWidth = g_PendingWindowHeight = -1;
        DrawWorld::TearDown();
    }
    // The frame driver's turns of the pending-reset counter, until the reset.
    void RunPendingReset() {
        for (int guard = 0; g_PendingResetCounter > 0 && guard < 20; ++guard) {
            if (g_PendingResetCounter > 1) {
                Display_ApplyWindowSize();
                --g_PendingResetCounter;
            } else {
                ASSERT_TRUE(Display_ResetAndRestore());
                g_PendingResetCounter = 0;
            }
        }
    }
    void ExpectWindow(int32_t w, int32_t h) {
        int cw = 0, ch = 0;
        ASSERT_TRUE(PlatformWindow_GetClientSize(&cw, &ch));
        EXPECT_EQ(cw, w);
        EXPECT_EQ(ch, h);
        EXPECT_EQ(g_BackBufferWidth, w);
        EXPECT_EQ(g_BackBufferHeight, h);
    }
};

TEST_F(WindowSeams, ARoomStartingSizesTheWindowToItsPortsOrItsSizeWithinTheDesktop) {
    const DesktopMode desktop = Display_CurrentMode();
    ASSERT_GT(desktop.width, 400);
    ASSERT_GT(desktop.height, 300);
    struct Case {
        int32_t roomWidth, roomHeight;
        bool views;
        int32_t width, height;  // the window after the start
    };
    const Case cases[] = {
        {400, 300, false, 400, 300},
        // Views: the far corner of the visible ports; a hidden view's port counts for nothing.
        {400, 300, true, 360, 220},
        {100000, 100000, false, desktop.width, desktop.height},
    };
    for (const Case& c : cases) {
        room->width = c.roomWidth;
        room->height = c.roomHeight;
        room->viewsEnabled = c.views;
        for (RoomView& v : room->views) v = RoomView{};
        room->views[0] = RoomView{true, 0, 0, 200, 150, 0, 0, 200, 150};
        room->views[1] = RoomView{true, 0, 0, 160, 220, 200, 0, 160, 220};
        room->views[2] = RoomView{false, 0, 0, 900, 900, 0, 0, 900, 900};
        SetWindowSizeForRoom(room);
        RunPendingReset();
        ExpectWindow(c.width, c.height);
    }
    // Ports anywhere in the integer range (a saved game's, a script's): their far corners are summed
    // without overflow, a corner below the range gives the least side, one past it the desktop's.
    struct FarCase {
        int32_t x, y, w, h;
        int32_t width, height;
    };
    const FarCase far[] = {
        {INT32_MIN, 0, -2147483585, 300, 8, 300},
        {0, INT32_MIN, 400, -2147483585, 400, 8},
        {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, desktop.width, desktop.height},
        {INT32_MAX, 0, 320, 200, desktop.width, 200},
    };
    room->viewsEnabled = true;
    for (const FarCase& c : far) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << ", " << c.w << ", " << c.h);
        for (RoomView& v : room->views) v = RoomView{};
        room->views[3] = RoomView{true, 0, 0, 100, 100, c.x, c.y, c.w, c.h};
        SetWindowSizeForRoom(room);
        RunPendingReset();
        ExpectWindow(c.width, c.height);
    }
    // Views on and none visible: the least window, 8 x 8.
    for (RoomView& v : room->views) v.visible = false;
    room->viewsEnabled = true;
    SetWindowSizeForRoom(room);
    RunPendingReset();
    ExpectWindow(8, 8);
    // A room of the window's base size leaves the window as it is.
    room->viewsEnabled = false;
    room->width = 640;
    room->height = 480;
    SetWindowSizeForRoom(room);
    EXPECT_EQ(g_PendingResetCounter, 0);
    ExpectWindow(8, 8);
}

TEST_F(WindowSeams, AVirtualKeyLaidOutInTheGUISizeTakesTheTouchDrawnOverIt) {
    // A key at (200, 100)..(300, 200) of a 1280 x 960 GUI: at half size in the 640 x 480 window,
    // (100, 50)..(150, 100).
    ASSERT_TRUE(IO_AddVirtualButton(200, 100, 100, 100, 0, 0, "A", nullptr));
    g_AppSurfaceInUse = false;  // no bars: the GUI covers the whole window
    g_GUISettings.width = 1280;
    g_GUISettings.height = 960;
    ASSERT_TRUE(Start_Frame());
    GUI_BeginDraw();
    End_Frame(false);
    struct Touch {
        int32_t x, y;
        bool hit;
    };
    // Hits and misses in turn, so that each hit is a new press.
    const Touch touches[] = {{125, 75, true}, {250, 150, false}, {101, 51, true},
                             {99, 75, false}, {149, 99, true},   {125, 101, false}};
    for (const Touch& t : touches) {
        IO_Clear();
        std::memset(g_PointerPrevious, 0, sizeof g_PointerPrevious);
        g_PointerPrevious[0] = IOPointer{IO_POINTER_DOWN | 3u, t.x, t.y, 0, 0};
        IO_StartStep(g_GUIInverse);
        EXPECT_EQ(IO_KeyPressed('A'), t.hit) << t.x << ", " << t.y;
    }
}

}  // namespace
