// Views and cameras: following an instance (borders, room clamps, speed
// limits, deactivated instances), the camera table and its built-ins with
// their misuse texts, matrices that cannot be inverted or have no area, mouse
// mapping through a camera, and two views side by side drawn through their
// cameras on a real device.
#include <cmath>

#include "DrawWorld.h"
#include "core/Game_Header.h"
#include "gfx/Camera_Main.h"
#include "gfx/Matrix.h"
#include "world/World_Seams.h"

namespace {

using drawworld::Picture;


class Cameras : public CameraDrawWorld {
protected:
    int32_t plain = -1;

    void SetUp() override {
        CameraDrawWorld::SetUp();
        plain = AddObject("obj_plain", {});
        Load();
    }
    bool Finite(const float* m) {
        for (int i = 0; i < 16; ++i)
            if (!std::isfinite(m[i])) return false;
        return true;
    }
};

TEST_F(Cameras, ViewsFollowWithinBordersClampedToTheRoomAndAtMostTheirSpeed) {
    room->width = 200;
    room->height = 1000;
    CInstance* target = Make(plain, 100, 500);
    // Wider than the room: clamped to 0 first, then to 200 - 320.
    float x = 0, y = 400;
    ASSERT_TRUE(View_Follow(room, plain, &x, &y, 320, 240, 32, 32, -1, -1));
    EXPECT_EQ(x, -120.0f);
    EXPECT_EQ(y, 400.0f);  // within the borders: stays

    // Twice the border at least the width: the target stays in the middle.
    room->width = 2000;
    target->x = 777.6f;
    x = 0;
    ASSERT_TRUE(View_Follow(room, target->id, &x, &y, 320, 240, 160, 32, -1, -1));
    EXPECT_EQ(x, 777.0f - 160.0f);

    // A speed of 4 moves 4 a step toward the place it wants; -1 jumps.
    x = 0;
    target->x = 900;
    for (float expected : {4.0f, 8.0f, 12.0f}) {
        ASSERT_TRUE(View_Follow(room, plain, &x, &y, 320, 240, 32, 32, 4, -1));
        EXPECT_EQ(x, expected);
    }

    // Deactivated instances are passed over; none at all leaves the view.
    CInstance* second = Make(plain, 50, 500);
    target->deactivated = true;
    x = 500;
    ASSERT_TRUE(View_Follow(room, plain, &x, &y, 320, 240, 32, 32, -1, -1));
    EXPECT_EQ(x, 50.0f - 32.0f);
    second->deactivated = true;
    EXPECT_FALSE(View_Follow(room, plain, &x, &y, 320, 240, 32, 32, -1, -1));
    EXPECT_EQ(x, 18.0f);
    EXPECT_FALSE(View_Follow(room, 123456, &x, &y, 320, 240, 32, 32, -1, -1));

    // The pass before drawing moves a visible view of the older layout.
    second->deactivated = false;
    room->viewsEnabled = true;
    RoomView& v = room->views[0];
    v = RoomView{};
    v.visible = true;
    v.x = 600;
    v.follow = plain;
    v.speedH = 4;
    View_UpdateAll(room);
    EXPECT_EQ(v.x, 596.0f);
}

TEST_F(Cameras, TheTableKeepsRisingIdsAndTheBuiltinsAnswerMinusOneForMisuse) {
    const double c = Real("camera_create_view", {0.0, 0.0, 640.0, 480.0});
    ASSERT_GE(c, 0.0);
    EXPECT_EQ(Real("camera_get_view_x", {c}), 0.0);
    EXPECT_EQ(Real("camera_get_view_width", {c}), 640.0);
    EXPECT_EQ(Real("camera_get_view_speed_x", {c}), -1.0);
    EXPECT_EQ(Real("camera_get_view_target", {c}), -1.0);
    CCamera* camera = Camera_Get(int32_t(c));
    float before[16];
    std::memcpy(before, camera->viewMat, sizeof before);
    camera->viewX = 50;  // moved behind its back: an update does nothing yet
    Camera_Update(camera);
    EXPECT_EQ(std::memcmp(before, camera->viewMat, sizeof before), 0);
    Do("camera_set_view_pos", {c, 100.0, 40.0});
    Camera_Update(camera);
    EXPECT_NEAR(camera->viewMat[12], -(100.0f + 320.0f), 1e-3);

    // The active camera destroyed: none is active; later ids keep rising.
    Camera_SetActive(int32_t(c));
    EXPECT_EQ(Real("camera_get_active", {}), c);
    Do("camera_destroy", {c});
    EXPECT_EQ(Real("camera_get_active", {}), -1.0);
    EXPECT_EQ(Real("camera_create", {}), c + 1);
    EXPECT_EQ(Real("camera_get_view_x", {c}), -1.0);  // unknown: -1, silently
    EXPECT_EQ(Real("camera_get_default", {}), double(g_DefaultCameraID));

    EXPECT_EQ(Real("camera_create", {1.0}), -1.0);
    EXPECT_EQ(Real("camera_get_view_x", {}), -1.0);
    EXPECT_EQ(Real("camera_set_view_pos", {c + 1, std::string("x"), 1.0}), -1.0);
    EXPECT_EQ(Real("camera_create_view", {0.0, 0.0, 1.0}), -1.0);
    const std::string shown = Errors() + (debugText->text ? debugText->text : "");
    for (const char* text : {"camera_create() - doesn't take any arguments",
                             "camera_get_view_x() - wrong number of arguments",
                             "camera_set_view_pos() - parameter has wrong type",
                             "camera_create_view() - must have at least 4 arguments"})
        EXPECT_NE(shown.find(text), std::string::npos) << text << "\n" << shown;

    // View built-ins: an index outside 0..7 is view 0; setters round.
    room->views[0].portX = 17;
    EXPECT_EQ(Real("view_get_xport", {9.0}), 17.0);
    Do("view_set_wport", {3.0, 99.6});
    EXPECT_EQ(room->views[3].portWidth, 100);
    Do("view_set_visible", {2.0, 0.6});
    EXPECT_TRUE(room->views[2].visible);
}

TEST_F(Cameras, SingularAndEmptyMatricesNeverMakeNonNumbers) {
    CCamera* c = Camera_Create();
    float zero[16] = {};
    c->SetViewMat(zero);
    EXPECT_EQ(std::memcmp(c->invViewMat, zero, sizeof zero), 0);  // left as the matrix itself
    EXPECT_TRUE(Finite(c->invViewProjMat));

    // A view of no size.
    CCamera* empty = Camera_Create();
    empty->BuildOrthoFromCentre(0, 0);
    empty->BuildPerspectiveFromCentre(0, 0);
    EXPECT_TRUE(Finite(empty->viewMat));
    EXPECT_TRUE(Finite(empty->projMat));
    EXPECT_TRUE(Finite(empty->invViewProjMat));
    float v[3] = {0, 0, 0};
    Vec3_Normalise(v);
    EXPECT_EQ(v[0], 0.0f);

    // Matrix arguments: 16 entries or a report.
    TypedValue array = TypedValue_Undefined();
    array.kind = VALUE_ARRAY;
    array.arr = RefArray_Create(&array);
    for (int i = 0; i < 15; ++i) TypedValue_SetArrayElement(array, TypedValue_FromReal(i == 0 ? 2 : 0), i);
    int32_t id = -1;
    ASSERT_TRUE(Function_Find("camera_set_view_mat", &id));
    TypedValue camera = TypedValue_FromReal(c->id), result = TypedValue_Undefined();
    TypedValue* args[] = {&camera, &array};
    CallBuiltinByIndex(nullptr, nullptr, &result, 2, id, args);
    EXPECT_NE(Errors().find("camera_set_view_mat() - must be 16 entries in array"), std::string::npos) << Errors();
    TypedValue_SetArrayElement(array, TypedValue_FromReal(1), 15);
    CallBuiltinByIndex(nullptr, nullptr, &result, 2, id, args);
    EXPECT_EQ(c->viewMat[0], 2.0f);
    TypedValue_Free(array);
    TypedValue_Free(result);
}

TEST_F(Cameras, AnAppliedCameraGivesItsViewBackAndMappingKeepsItsLastGoodMatrix) {
    const double c = Real("camera_create_view", {100.0, 50.0, 320.0, 240.0});
    CCamera* camera = Camera_Get(int32_t(c));
    camera->Apply();
    EXPECT_NEAR(g_Transform.lastView[0], 100.0f, 1e-3);
    EXPECT_NEAR(g_Transform.lastView[1], 50.0f, 1e-3);
    EXPECT_NEAR(g_Transform.lastView[2], 320.0f, 1e-3);
    EXPECT_NEAR(g_Transform.lastView[3], 240.0f, 1e-3);
    EXPECT_NEAR(g_Transform.lastView[4], 0.0f, 1e-3);
    // The angle read back is the angle set, so that re-applying the view
    // values (as a surface target's reset does) turns the same way.
    for (double angle : {90.0, 30.0, 300.0}) {
        Do("camera_set_view_angle", {c, angle});
        Camera_Update(camera);
        camera->Apply();
        EXPECT_NEAR(g_Transform.lastView[4], angle, 1e-3);
    }

    float good[16], now[16];
    ASSERT_TRUE(Camera_ViewProjection(int32_t(c), true, good));
    float broken[16];
    std::memcpy(broken, camera->viewMat, sizeof broken);
    broken[12] = std::nanf("");
    camera->SetViewMat(broken);
    ASSERT_TRUE(Camera_ViewProjection(int32_t(c), true, now));
    EXPECT_EQ(std::memcmp(good, now, sizeof good), 0);
    EXPECT_FALSE(Camera_ViewProjection(int32_t(c) + 1, true, now));
}

TEST_F(Cameras, TwoViewsSideBySideDrawThroughTheirCamerasAndMapTheMouseBack) {
    g_NewerLayout = g_Transform.newerLayout = true;
    MakeDevice(width, height);
    room->width = 1000;
    room->height = 1000;
    room->viewsEnabled = true;
    room->clearViewsToWindowColour = true;
    const int32_t red = MakeSprite(40, 40, kRed, kRed, kRed, kWhite);
    const int32_t blue = MakeSprite(40, 40, kBlue, kGreen, kBlue, kBlue);
    CInstance* player = Make(plain, 500, 500);
    player->SetSpriteIndex(red);
    Make(plain, 100, 100)->SetSpriteIndex(blue);
    Make(plain, 160, 140)->SetSpriteIndex(red);
    // Left: a 160 x 240 view that follows the player at 1:1. Right: a
    // 320 x 480 view of the room's corner at half size.
    RoomView& left = room->views[0];
    left = RoomView{};
    left.visible = true;
    left.x = 0, left.y = 0, left.width = 160, left.height = 240;
    left.portX = 0, left.portY = 0, left.portWidth = 160, left.portHeight = 240;
    left.follow = player->id;
    left.borderH = left.borderV = 80;
    RoomView& right = room->views[1];
    right = RoomView{};
    right.visible = true;
    right.x = 0, right.y = 0, right.width = 320, right.height = 480;
    right.portX = 160, right.portY = 0, right.portWidth = 160, right.portHeight = 240;
    for (RoomView* v : {&left, &right}) v->cameraId = Camera_CreateFromRoomView(*v)->id;

    const Picture p = Frame();
    // The left view followed the player: x = 500 - 80 (twice the border
    // fills the width), y = 500 + 80 - 240 (the bottom border pushed it).
    EXPECT_EQ(p.At(85, 165), kRed);
    EXPECT_EQ(p.At(115, 195), kWhite);
    EXPECT_EQ(p.At(60, 100), 0xFF404040u);
    // The right port at half size: the blue sprite at (100, 100) lands at (210, 50).
    EXPECT_EQ(p.At(213, 53), kBlue);
    EXPECT_EQ(p.At(227, 53), kGreen);
    // After the views only the internal camera may be active.
    EXPECT_TRUE(Camera_GetActive() == nullptr || Camera_GetActive()->id == g_DefaultCameraID);
    drawworld::ExpectMatchesGolden(p, "two_views");

    // The mouse over the right port maps through its camera.
    int32_t x = 0, y = 0;
    WindowView_MouseToRoom(1, 200, 60, &x, &y);
    EXPECT_NEAR(x, 80, 1);
    EXPECT_NEAR(y, 120, 1);
}

}  // namespace
