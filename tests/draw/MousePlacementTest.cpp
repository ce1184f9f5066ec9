// The mouse in the room is the room point drawn under it: a marker is drawn at a known room point
// into windows whose shape differs from the room's (bars above and below, or at the sides), the
// picture is read back, and a mouse event at the marker's pixels must read back as the marker's
// room point through mouse_x and mouse_y, with or without views, through cameras, and with an
// application surface smaller than the room.
#include <algorithm>

#include "DrawWorld.h"
#include "core/Game_Header.h"
#include "gfx/Camera_Main.h"
#include "input/IO_Main.h"
#include "world/World_Seams.h"

namespace {

using drawworld::Picture;


enum class Views { None, Room, Camera };

struct PlacementCase {
    int32_t windowWidth, windowHeight;
    int32_t surfaceWidth, surfaceHeight;  // the application surface (the room is 1920 x 1080)
    Views views;
};

// The window rectangle the marker's colour covers, inclusive.
struct Box {
    int32_t left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};
Box FindColour(const Picture& p, uint32_t colour) {
    Box b;
    for (int32_t y = 0; y < p.height; ++y)
        for (int32_t x = 0; x < p.width; ++x)
            if (p.At(x, y) == colour) {
                b.left = std::min(b.left, x), b.right = std::max(b.right, x);
                b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
            }
    return b;
}

class MousePlacement : public CameraDrawWorld, public ::testing::WithParamInterface<PlacementCase> {
protected:
    void SetUp() override {
        width = 1920;
        height = 1080;
        CameraDrawWorld::SetUp();
    }
    // The mouse at a window pixel, handed into the step as the window procedure does.
    void MouseAt(int32_t x, int32_t y) {
        IO_WindowMouseMove(x, y);
        IO_TakeWindowInput();
    }
};

TEST_P(MousePlacement, TheMouseReadsTheRoomPointDrawnUnderIt) {
    const PlacementCase c = GetParam();
    if (c.views == Views::Camera) {
        g_NewerLayout = g_Transform.newerLayout = true;
    }
    MakeDevice(c.windowWidth, c.windowHeight, true);
    g_AppSurface.width = c.surfaceWidth;
    g_AppSurface.height = c.surfaceHeight;
    if (c.views != Views::None) {
        room->viewsEnabled = true;
        RoomView& v = room->views[0];
        v = RoomView{};
        v.visible = true;
        v.width = 1920, v.height = 1080;
        v.portWidth = 1920, v.portHeight = 1080;
        if (c.views == Views::Camera) v.cameraId = Camera_CreateFromRoomView(v)->id;
    }
    const int32_t plain = AddObject("obj_plain", {});
    Load();
    // A 120 x 120 marker whose corner is at (900, 420) of the room.
    Make(plain, 900, 420)->SetSpriteIndex(MakeSprite(120, 120, kRed, kRed, kRed, kRed));

    const Picture p = Frame();
    const Box b = FindColour(p, kRed);
    ASSERT_GE(b.right, 0) << "the marker is not drawn";
    // The window pixels per room pixel, from the drawn marker.
    const double sx = (b.right - b.left + 1) / 120.0, sy = (b.bottom - b.top + 1) / 120.0;
    // Its middle, its corners one pixel in: each reads the room point drawn there.
    const int32_t points[][2] = {{(b.left + b.right) / 2, (b.top + b.bottom) / 2}, {b.left + 1, b.top + 1},
                                 {b.right - 1, b.bottom - 1}};
    // The mapping cuts toward zero (twice through a camera): within a window pixel and a room pixel
    // of the pixel's middle. A bar taken off twice, or not at all, is tens of pixels.
    const double toleranceX = 1.0 / sx + 1.5, toleranceY = 1.0 / sy + 1.5;
    for (const auto& point : points) {
        MouseAt(point[0], point[1]);
        const double roomX = 900 + (point[0] + 0.5 - b.left) / sx, roomY = 420 + (point[1] + 0.5 - b.top) / sy;
        EXPECT_NEAR(Window_ViewsMouseGetX(0), roomX, toleranceX) << "window " << point[0] << ", " << point[1];
        EXPECT_NEAR(Window_ViewsMouseGetY(0), roomY, toleranceY) << "window " << point[0] << ", " << point[1];
    }
}

INSTANTIATE_TEST_SUITE_P(
    WindowsOfOtherShapes, MousePlacement,
    ::testing::Values(PlacementCase{1280, 1024, 1920, 1080, Views::None}, PlacementCase{1280, 762, 1920, 1080, Views::None},
                      PlacementCase{1280, 762, 1920, 1080, Views::Room}, PlacementCase{1280, 762, 1920, 1080, Views::Camera},
                      PlacementCase{1280, 762, 1422, 800, Views::Camera}, PlacementCase{1280, 1024, 1422, 800, Views::Room},
                      PlacementCase{1000, 400, 1920, 1080, Views::Camera}, PlacementCase{1280, 720, 1920, 1080, Views::None}));

}  // namespace
