// The game built-ins that decide for themselves: random placement, snapping,
// wrapping, distances, room and game commands and the geometric tests.
#include "core/Error_Report.h"
#include "BuiltinCall.h"
#include "CollisionWorld.h"

#include <cmath>

#include "core/Common_Random.h"
#include "world/Function_Event.h"
#include "world/Function_Game.h"
#include "world/Function_Instance.h"
#include "world/Run_Commands.h"
#include "world/Room_Main.h"

using builtincall::Real;

namespace {

// Calls the game built-ins by name on a world with collision shapes and checks the number they
// return and what they leave in the instance or in g_PendingRoom. Set-up fills the function
// registry that the calls by name depend on, and tear-down empties it again. Room size, object
// types and shapes are set first, then Load, then the instances. The room commands and the
// geometric tests run without a calling instance.
class GameBuiltinsTest : public CollisionWorld {
protected:
    void SetUp() override {
        CollisionWorld::SetUp();
        Function_Clear();
        InitGameFunctions();
        // A fixed seed makes the places drawn by move_random the same on each run.
        Random_Seed(0);
    }
    void TearDown() override {
        Instance_FreeCollection();
        Function_Clear();
        CollisionWorld::TearDown();
    }
};

TEST_F(GameBuiltinsTest, MoveRandomLandsOnTheGridInsideTheRoomOrStays) {
    room->width = 640;
    room->height = 480;
    const int32_t box = Square(16);
    const int32_t a = AddShaped("oA", box, true, {});
    const int32_t wall = AddShaped("oWall", Square(640, 480), true, {});
    Load();
    CInstance* mover = Make(a, 3, 3);
    // One draw could land well by luck, so twenty are checked. The start at 3, 3 is off the 32
    // grid, so a call that did not move the instance would fail.
    for (int k = 0; k < 20; ++k) {
        Real("move_random", mover, mover, {32.0, 32.0});
        EXPECT_EQ(std::fmod(mover->x, 32.0f), 0.0f);
        EXPECT_EQ(std::fmod(mover->y, 32.0f), 0.0f);
        EXPECT_GE(mover->x, 0.0f);
        // The whole 16 pixel box has to fit: x = 608 ends at 624 and passes, while x = 640 is on
        // the grid but would end at 656.
        EXPECT_LE(mover->x + 16, 640.0f);
        EXPECT_LE(mover->y + 16, 480.0f);
    }
    // A solid wall over the whole room: no free place, so it stays.
    Make(wall, 0, 0);
    const float x = mover->x, y = mover->y;
    Real("move_random", mover, mover, {1.0, 1.0});
    EXPECT_EQ(mover->x, x);
    EXPECT_EQ(mover->y, y);
}

TEST_F(GameBuiltinsTest, SnapWrapAndMotion) {
    room->width = 640;
    room->height = 480;
    const int32_t a = AddObject("oA", {});
    Load();
    CInstance* i = Make(a, 64.0005f, 10);
    struct Snap {
        float x;
        double h, v, expected;
    };
    // An offset of 0.0005 still counts as snapped and 0.01 does not. A step of zero or less leaves
    // its axis out, so {-5, 10} tests only y = 10 against 10. The last row fails on y, since 10 is
    // no multiple of 32.
    const Snap snaps[] = {{64.0005f, 32, 0, 1}, {64.01f, 32, 0, 0}, {64.01f, 0, 0, 1}, {64.01f, -5, 10, 1},
                          {64.0f, 32, 32, 0}};
    for (const Snap& s : snaps) {
        i->SetPosition(s.x, 10);
        EXPECT_EQ(Real("place_snapped", i, i, {s.h, s.v}), s.expected) << s.x << " " << s.h << " " << s.v;
    }
    i->SetPosition(47, 17);
    // Snapping goes to the nearest multiple: 47 is nearer to 32 than to 64, and 17 below is nearer
    // to 20 than to 10. The zero step leaves the other axis alone.
    Real("move_snap", i, i, {32.0, 0.0});
    EXPECT_EQ(i->x, 32.0f);
    EXPECT_EQ(i->y, 17.0f);
    Real("move_snap", i, i, {0.0, 10.0});
    EXPECT_EQ(i->y, 20.0f);

    struct Wrap {
        float x, expected;
    };
    // Leaving on one side adds or subtracts the room width: -1 + 640 = 639 and 641 - 640 = 1. A
    // position inside stays as it is.
    for (const Wrap& w : {Wrap{-1, 639}, Wrap{641, 1}, Wrap{320, 320}}) {
        i->SetPosition(w.x, 10);
        Real("move_wrap", i, i, {1.0, 0.0, 0.0});
        EXPECT_EQ(i->x, w.expected) << w.x;
    }
    i->SetPosition(10, -1);
    Real("move_wrap", i, i, {0.0, 1.0, 0.0});
    EXPECT_EQ(i->y, 479.0f);

    i->SetPosition(0, 0);
    Real("move_towards_point", i, i, {0.0, 10.0, 2.0});
    // y grows downwards, so a point below lies at 270 degrees and gives a positive vspeed.
    EXPECT_NEAR(i->direction, 270.0f, 1e-4);
    EXPECT_NEAR(i->vspeed, 2.0f, 1e-5);
    Real("motion_set", i, i, {180.0, 3.0});
    EXPECT_NEAR(i->hspeed, -3.0f, 1e-5);
    // Adding 3 at 0 degrees cancels the 3 at 180 degrees set before. The tolerance allows for
    // rounding in the trigonometry.
    Real("motion_add", i, i, {0.0, 3.0});
    EXPECT_NEAR(i->speed, 0.0f, 1e-5);
}

TEST_F(GameBuiltinsTest, DistancesToPointsAndObjects) {
    const int32_t box = Square(10);
    const int32_t a = AddShaped("oA", box, false, {});
    const int32_t b = AddShaped("oB", box, false, {});
    const int32_t empty = AddObject("oEmpty", {});
    Load();
    CInstance* self = Make(a, 0, 0);   // box 0..9
    CInstance* other = Make(b, 29, 0);  // box 29..38
    Make(b, 0, 49);                     // box rows 49..58
    EXPECT_EQ(Real("distance_to_point", self, self, {5.0, 5.0}), 0);
    // Measured from the box edge at 9, not from the origin: 12 - 9 = 3 and 13 - 9 = 4, which gives
    // 5.
    EXPECT_EQ(Real("distance_to_point", self, self, {12.0, 13.0}), 5);
    // The nearest instance of oB counts: 29 - 9 = 20 to the right, against 49 - 9 = 40 below.
    EXPECT_EQ(Real("distance_to_object", self, other, {double(b)}), 20);
    EXPECT_EQ(Real("distance_to_object", self, other, {-3.0}), 20);
    EXPECT_EQ(Real("distance_to_object", self, other, {-2.0}), 20);
    EXPECT_EQ(Real("distance_to_object", self, other, {double(other->id)}), 20);
    EXPECT_EQ(Real("distance_to_object", self, other, {double(a)}), 1000000);  // never itself
    EXPECT_EQ(Real("distance_to_object", self, other, {double(empty)}), 1000000);
    EXPECT_EQ(Real("distance_to_object", self, other, {-4.0}), 1000000);
    EXPECT_EQ(Real("distance_to_object", self, other, {-1.0}), 1000000);
}

TEST_F(GameBuiltinsTest, RoomCommandsWithoutRoomsAndGameEndSetsThePendingRoom) {
    // Without rooms the neighbours answer -1 and going to a room is the fatal
    // "Unexisting room number" (the room commands over loaded rooms are tested
    // with the rooms).
    EXPECT_EQ(Real("room_next", nullptr, nullptr, {0.0}), -1);
    testing::internal::CaptureStdout();
    Real("room_goto", nullptr, nullptr, {1.0});
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Unexisting room number: 1"), std::string::npos);
    EXPECT_EQ(g_PendingRoom, -400);
    // The fatal report set both the latch and the pending room, so both are put back before the
    // next commands are checked.
    g_ErrorFatalLatch = false;
    g_PendingRoom = -1;

    Real("game_end", nullptr, nullptr, {});
    // Ending and restarting are requested through negative values of g_PendingRoom, and the
    // restart replaces the end still pending.
    EXPECT_EQ(g_PendingRoom, -100);
    Real("game_restart", nullptr, nullptr, {});
    EXPECT_EQ(g_PendingRoom, -200);
    EXPECT_EQ(Real("transition_exists", nullptr, nullptr, {0.0}), -1);
}

TEST_F(GameBuiltinsTest, GeometricTests) {
    struct Case {
        const char* name;
        std::vector<builtincall::Arg> args;
        double expected;
    };
    // The rectangle tests answer 0 for no contact, 1 for wholly inside and 2 for partly. With the
    // triangle's long edge at x + y = 10, the corner 4, 4 is inside (8) and 8, 8 is outside (16),
    // so the answer is 2. The circle includes its rim: 3, 4 lies exactly 5 from the centre. Unlike
    // point_in_rectangle, rectangle_in_rectangle accepts swapped corners, as its first row shows.
    const Case cases[] = {
        {"point_in_rectangle", {5.0, 5.0, 0.0, 0.0, 10.0, 10.0}, 1},
        {"point_in_rectangle", {5.0, 5.0, 10.0, 10.0, 0.0, 0.0}, 0},  // corners not reordered
        {"point_in_rectangle", {10.0, 0.0, 0.0, 0.0, 10.0, 10.0}, 1},
        {"point_in_triangle", {0.0, 0.0, 0.0, 0.0, 10.0, 0.0, 0.0, 10.0}, 1},  // first vertex
        {"point_in_triangle", {5.0, 5.0, 0.0, 0.0, 10.0, 0.0, 0.0, 10.0}, 0},  // opposite edge
        {"point_in_triangle", {2.0, 2.0, 0.0, 0.0, 10.0, 0.0, 0.0, 10.0}, 1},
        {"point_in_triangle", {-1.0, 2.0, 0.0, 0.0, 10.0, 0.0, 0.0, 10.0}, 0},
        {"point_in_circle", {3.0, 4.0, 0.0, 0.0, 5.0}, 1},
        {"point_in_circle", {3.0, 4.1, 0.0, 0.0, 5.0}, 0},
        {"rectangle_in_rectangle", {2.0, 2.0, 4.0, 4.0, 10.0, 10.0, 0.0, 0.0}, 1},
        {"rectangle_in_rectangle", {0.0, 0.0, 10.0, 10.0, 10.0, 0.0, 20.0, 10.0}, 2},  // shared edge
        {"rectangle_in_rectangle", {0.0, 0.0, 10.0, 10.0, 11.0, 0.0, 20.0, 10.0}, 0},
        {"rectangle_in_rectangle", {-5.0, 4.0, 15.0, 6.0, 4.0, -5.0, 6.0, 15.0}, 2},  // a cross, no corner inside
        {"rectangle_in_rectangle", {0.0, 0.0, 20.0, 20.0, 5.0, 5.0, 6.0, 6.0}, 2},     // destination inside source
        {"rectangle_in_triangle", {1.0, 1.0, 2.0, 2.0, 0.0, 0.0, 10.0, 0.0, 0.0, 10.0}, 1},
        {"rectangle_in_triangle", {4.0, 4.0, 8.0, 8.0, 0.0, 0.0, 10.0, 0.0, 0.0, 10.0}, 2},
        {"rectangle_in_triangle", {-5.0, -5.0, 20.0, -1.0, 0.0, 0.0, 10.0, 0.0, 0.0, 10.0}, 0},
        {"rectangle_in_circle", {-1.0, -1.0, 1.0, 1.0, 0.0, 0.0, 5.0}, 1},
        {"rectangle_in_circle", {0.0, 0.0, 10.0, 10.0, 0.0, 0.0, 5.0}, 2},
        {"rectangle_in_circle", {6.0, 6.0, 10.0, 10.0, 0.0, 0.0, 5.0}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Real(c.name, nullptr, nullptr, c.args), c.expected) << c.name;
}

}  // namespace
