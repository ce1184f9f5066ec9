// The room's drawing pass on a real device: the event order, a synthetic room
// against its stored picture, the application surface letterboxed into a
// window of another shape, the GUI mapped onto it, and a frame left with a
// surface target the game forgot to reset.
#include <filesystem>

#include "DrawWorld.h"
#include "data/File_Area.h"

namespace {

using drawworld::Picture;


class DrawPass : public DrawWorld {};

TEST_F(DrawPass, EventsRunInTheirOrderAndDrawlessInstancesDrawTheirSprites) {
    MakeDevice(width, height);
    const char* names[] = {"pre draw", "draw begin", "draw", "draw end", "post draw", "gui begin", "gui", "gui end"};
    const int32_t numbers[] = {76, 72, 0, 73, 77, 74, 64, 75};
    std::vector<std::array<int32_t, 3>> handlers;
    for (int32_t i = 0; i < 8; ++i) handlers.push_back({8, numbers[i], 10 + i});
    const int32_t recorder = AddObject("obj_recorder", handlers);
    const int32_t plain = AddObject("obj_plain", {});
    Load();
    std::vector<std::string> ran;
    for (int32_t i = 0; i < 8; ++i)
        eventworld::g_Actions[10 + i] = [&ran, name = names[i]](CInstance*, CInstance*) { ran.push_back(name); };
    Make(recorder, 0, 0);
    CInstance* drawn = Make(plain, 100, 60);
    drawn->SetSpriteIndex(MakeSprite(16, 16, kRed, kGreen, kBlue, kWhite));

    const Picture p = Frame();
    EXPECT_EQ(ran, (std::vector<std::string>{"pre draw", "draw begin", "draw", "draw end", "post draw", "gui begin",
                                             "gui", "gui end"}));
    // The room's colour everywhere but the sprite, whose quarters land where they are.
    EXPECT_EQ(p.At(5, 5), 0xFF404040u);
    EXPECT_EQ(p.At(101, 61), kRed);
    EXPECT_EQ(p.At(114, 61), kGreen);
    EXPECT_EQ(p.At(101, 74), kBlue);
    EXPECT_EQ(p.At(114, 74), kWhite);
    EXPECT_EQ(p.At(116, 76), 0xFF404040u);

    // Drawing switched off by the game: the step skips the pass.
    Do("draw_enable_drawevent", {0.0});
    EXPECT_FALSE(g_DrawEnabled);
    Do("draw_enable_drawevent", {1.0});
}

TEST_F(DrawPass, SyntheticRoomMatchesItsPicture) {
    MakeDevice(width, height);
    room->colour = 0x503020;  // blue-green-red: a dark blue
    const int32_t painter = AddObject("obj_painter", {{8, 0, 1}, {8, 64, 2}});
    const int32_t plain = AddObject("obj_plain", {});
    Load();
    const int32_t sprite = MakeSprite(32, 32, 0xFFFFC000u, 0xFF20A0FFu, 0xFF20FF60u, 0xFFFF40A0u);
    for (int32_t i = 0; i < 3; ++i) Make(plain, 200.0f + 36.0f * float(i), 20.0f)->SetSpriteIndex(sprite);
    CInstance* scaled = Make(plain, 250, 130);
    scaled->SetSpriteIndex(sprite);
    scaled->imageXScale = 1.5f;
    scaled->imageAngle = 30.0f;
    scaled->imageAlpha = 0.5f;
    int32_t surface = -1;
    eventworld::g_Actions[1] = [&](CInstance* self, CInstance*) {
        // Primitives.
        Do("draw_set_circle_precision", {24.0}, self);
        Do("draw_set_colour", {double(0x00FFFF)}, self);
        Do("draw_rectangle", {10.0, 10.0, 59.0, 39.0, 0.0}, self);
        Do("draw_set_colour", {double(0xFFFFFF)}, self);
        Do("draw_rectangle", {70.0, 10.0, 119.0, 39.0, 1.0}, self);
        Do("draw_circle_colour", {40.0, 80.0, 25.0, double(0x0000FF), double(0xFF0000), 0.0}, self);
        Do("draw_set_circle_precision", {64.0}, self);
        Do("draw_circle", {100.0, 80.0, 25.0, 1.0}, self);
        Do("draw_line_width_colour", {10.0, 120.0, 140.0, 150.0, 5.0, double(0x00FF00), double(0xFF00FF)}, self);
        Do("draw_triangle_colour", {150.0, 60.0, 190.0, 110.0, 150.0, 110.0, double(0x0000FF), double(0x00FF00),
                                    double(0xFF0000), 0.0},
           self);
        Do("draw_roundrect_ext", {10.0, 160.0, 90.0, 200.0, 20.0, 20.0, 0.0}, self);
        Do("draw_healthbar", {100.0, 160.0, 190.0, 175.0, 70.0, double(0x202020), double(0x0000FF),
                              double(0x00FF00), 0.0, 1.0, 1.0},
           self);
        Do("draw_arrow", {100.0, 195.0, 180.0, 195.0, 12.0}, self);
        Do("draw_set_alpha", {0.5}, self);
        Do("draw_ellipse_colour", {120.0, 200.0, 190.0, 230.0, double(0xFFFFFF), double(0x00FFFF), 0.0}, self);
        Do("draw_set_alpha", {1.0}, self);
        // A surface drawn into, then drawn back rotated.
        surface = int32_t(Real("surface_create", {64.0, 48.0}, self));
        EXPECT_EQ(Real("surface_set_target", {double(surface)}, self), 1.0);
        Do("draw_clear_alpha", {double(0x00FF00), 0.25}, self);
        Do("draw_set_colour", {double(0x0000FF)}, self);
        Do("draw_circle", {32.0, 24.0, 16.0, 0.0}, self);
        EXPECT_EQ(Real("surface_reset_target", {}, self), 1.0);
        Do("draw_surface_ext", {double(surface), 230.0, 180.0, 1.0, 1.0, 15.0, double(0xFFFFFF), 1.0}, self);
        // A free primitive with colours per vertex.
        Do("draw_primitive_begin", {double(5)}, self);
        Do("draw_vertex_colour", {290.0, 60.0, double(0x0000FF), 1.0}, self);
        Do("draw_vertex_colour", {315.0, 60.0, double(0x00FF00), 1.0}, self);
        Do("draw_vertex_colour", {290.0, 110.0, double(0xFF0000), 1.0}, self);
        Do("draw_vertex_colour", {315.0, 110.0, double(0xFFFFFF), 0.2}, self);
        Do("draw_primitive_end", {}, self);
    };
    eventworld::g_Actions[2] = [&](CInstance* self, CInstance*) {
        Do("draw_set_colour", {double(0xFFFFFF)}, self);
        Do("draw_text", {8.0, 216.0, std::string("First room")}, self);
    };
    Make(painter, 0, 0);

    const Picture p = Frame();
    drawworld::ExpectMatchesGolden(p, "synthetic_room");
    Do("surface_free", {double(surface)});

    // The same frame saved by the game: an opaque PNG of the back buffer in
    // the save area, whatever path the name asks for.
    char folder[] = "/tmp/draw_saveXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    setenv("XDG_DATA_HOME", folder, 1);
    FileArea_SetGameName("DrawGame");
    ASSERT_TRUE(Start_Frame());
    DrawRoom();
    Do("screen_save", {std::string("first-room.png")});
    End_Frame(false);
    Picture saved;
    ASSERT_TRUE(drawworld::ReadPicture(std::string(folder) + "/DrawGame/first-room.png", &saved));
    ASSERT_EQ(saved.width, width);
    EXPECT_EQ(saved.At(20, 20), 0xFFFFFF00u);  // the yellow rectangle (game colour 0x00FFFF: red and green)
    // The same picture, opaque.
    ASSERT_EQ(saved.pixels.size(), p.pixels.size());
    size_t differ = 0;
    for (size_t i = 0; i < p.pixels.size(); ++i) differ += saved.pixels[i] != (p.pixels[i] | 0xFF000000u);
    EXPECT_EQ(differ, 0u);
    if (std::getenv("SWAPEM_WRITE_DOCS") != nullptr)
        std::filesystem::copy_file(std::string(folder) + "/DrawGame/first-room.png",
                                   std::string(SWAPEM_SOURCE_DIR) + "/docs/first-room.png",
                                   std::filesystem::copy_options::overwrite_existing);
    FileArea_SetGameName(nullptr);
    std::filesystem::remove_all(folder);
}

class LetterboxPass : public DrawWorld {
protected:
    void SetUp() override {
        width = 1920;
        height = 1080;
        DrawWorld::SetUp();
    }
};

TEST_F(LetterboxPass, WidePictureLandsInABandOfTheTallerWindowAndTheGUIFollowsIt) {
    MakeDevice(1280, 1024, true);
    room->colour = 0x0000FF;  // red
    const int32_t gui = AddObject("obj_gui", {{8, 64, 1}});
    Load();
    eventworld::g_Actions[1] = [&](CInstance* self, CInstance*) {
        Do("draw_set_colour", {double(0xFF0000)}, self);  // blue
        Do("draw_rectangle", {0.0, 0.0, 29.0, 29.0, 0.0}, self);
    };
    Make(gui, 0, 0);
    g_GUISettings.width = 1920;
    g_GUISettings.height = 1080;
    const Picture p = Frame();
    ASSERT_EQ(p.width, 1280);
    // 1080 / 1920 of 1280 is 720 rows, centred: from (1024 - 720) / 2 = 152.
    EXPECT_EQ(p.At(640, 151), 0xFF000000u);
    EXPECT_EQ(p.At(640, 152), kRed);
    EXPECT_EQ(p.At(640, 871), kRed);
    EXPECT_EQ(p.At(640, 872), 0xFF000000u);
    EXPECT_EQ(p.At(0, 500), kRed);
    EXPECT_EQ(p.At(1279, 500), kRed);
    // GUI (0, 0)..(30, 30) at two thirds of the size, from the band's corner.
    EXPECT_EQ(p.At(0, 152), kBlue);
    EXPECT_EQ(p.At(18, 171), kBlue);
    EXPECT_EQ(p.At(22, 152), kRed);
    EXPECT_EQ(p.At(0, 151), 0xFF000000u);

    // A GUI size of 0 follows the window rather than dividing by it.
    g_GUISettings.width = 0;
    g_GUISettings.height = 0;
    const Picture q = Frame();
    EXPECT_EQ(q.At(0, 152), kBlue);
    EXPECT_EQ(q.At(29, 181), kBlue);
    EXPECT_EQ(q.At(31, 183), kRed);
}

TEST_F(DrawPass, ASurfaceLeftAsTargetSkipsTheGUIEventsWithTheMessage) {
    MakeDevice(width, height);
    const int32_t object = AddObject("obj_forgetful", {{8, 0, 1}, {8, 64, 2}});
    Load();
    std::vector<std::string> ran;
    int32_t surface = -1;
    eventworld::g_Actions[1] = [&](CInstance* self, CInstance*) {
        ran.push_back("draw");
        surface = int32_t(Real("surface_create", {16.0, 16.0}, self));
        Do("surface_set_target", {double(surface)}, self);
    };
    eventworld::g_Actions[2] = [&](CInstance*, CInstance*) { ran.push_back("gui"); };
    Make(object, 0, 0);
    Frame();
    EXPECT_EQ(ran, std::vector<std::string>{"draw"});
    EXPECT_NE(Errors().find("Unbalanced surface stack. You MUST use surface_reset_target() for each set."),
              std::string::npos)
        << Errors();
    // Nothing is left bound: the next frame starts from the back buffer.
    EXPECT_EQ(Surface_StackDepth(), 0);
    EXPECT_EQ(RenderTarget_Depth(), 0);
    EXPECT_EQ(RenderTarget_Current(), nullptr);
}

TEST_F(DrawPass, ViewsDrawIntoTheirPortsAndEmptyViewsDrawNothing) {
    MakeDevice(width, height);
    room->viewsEnabled = true;
    room->clearViewsToWindowColour = true;
    room->width = 1000;
    room->height = 1000;
    const int32_t plain = AddObject("obj_plain", {});
    Load();
    Make(plain, 500, 500)->SetSpriteIndex(MakeSprite(20, 20, kRed, kRed, kRed, kRed));
    RoomView& left = room->views[0];
    left = RoomView{};
    left.visible = true;
    left.x = 480, left.y = 480, left.width = 160, left.height = 240;
    left.portX = 0, left.portY = 0, left.portWidth = 160, left.portHeight = 240;
    RoomView& right = room->views[1];
    right = RoomView{};
    right.visible = true;
    right.x = 0, right.y = 0, right.width = 0, right.height = 240;  // no area: nothing to project
    right.portX = 160, right.portY = 0, right.portWidth = 160, right.portHeight = 240;
    const Picture p = Frame();
    EXPECT_EQ(p.At(30, 30), kRed);   // the sprite at (500, 500) is 20 in from the view's corner
    EXPECT_EQ(p.At(10, 10), 0xFF404040u);
    EXPECT_EQ(p.At(200, 100), 0xFF000000u);  // the empty view's port keeps the window colour
    EXPECT_EQ(g_ViewCurrent, 0);
}

// A port holds any 32-bit number a saved game or a script put there: its far edge and its pixels are
// reckoned without overflow. A port wholly off the window draws nothing there (a wrapped edge or a
// wrapped pixel put it at the window's corner).
TEST_F(DrawPass, PortsAnywhereInTheIntegerRangeAreReckonedWithoutOverflow) {
    MakeDevice(width, height);
    room->viewsEnabled = true;
    room->clearViewsToWindowColour = true;  // each frame starts from a clear window
    const int32_t plain = AddObject("obj_plain", {});
    Load();
    Make(plain, 0, 0)->SetSpriteIndex(MakeSprite(20, 20, kRed, kRed, kRed, kRed));
    struct Case {
        int32_t x, y, w, h;
        bool shows = false;  // the sprite at the room's corner is at the window's
    };
    const Case cases[] = {
        {0, 0, 320, 240, true},
        {INT32_MIN, 0, -2147483585, 240},
        {0, INT32_MIN, 320, -2147483585},
        {INT32_MAX, 0, 320, 240},
        {0, INT32_MAX, 320, 240},
        {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << ", " << c.w << ", " << c.h);
        RoomView& v = room->views[0];
        v = RoomView{};
        v.visible = true;
        v.width = 320, v.height = 240;
        v.portX = c.x, v.portY = c.y, v.portWidth = c.w, v.portHeight = c.h;
        const Picture p = Frame();
        EXPECT_EQ(p.At(5, 5) == kRed, c.shows) << "a port off the window drew at its corner";
        EXPECT_GT(g_ViewPortScaleX, 0.0f);
        EXPECT_GT(g_ViewPortScaleY, 0.0f);
    }
}

}  // namespace
