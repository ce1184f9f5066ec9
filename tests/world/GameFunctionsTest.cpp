// The "Game.." built-ins over the query, motion and grid cores: their order
// in the registry and what the built-ins decide themselves (designators,
// path checks, result kinds).
#include "CollisionWorld.h"

#include <cstring>
#include <string>

#include "core/Function.h"
#include "world/Function_Game.h"
#include "world/MotionGrid_Main.h"

namespace {

// Checks the order in which the game built-ins are registered, then calls the functions directly,
// without looking up their names. Call turns plain numbers into typed arguments and leaves the
// answer in result, which the next Call overwrites, so it has to be read in between. Worlds are
// made of 10 pixel boxes, so that the expected overlaps and grid cells can be worked out by hand.
// Grids and the function registry are global and are emptied after each test.
class GameFunctionsTest : public CollisionWorld {
protected:
    TypedValue result{};

    void SetUp() override {
        CollisionWorld::SetUp();
        TypedValue_Reset(result);
    }
    void TearDown() override {
        MotionGrid_FreeAll();
        Function_Clear();
        CollisionWorld::TearDown();
    }

    // N comes from the length of the braced list and is also passed as the argument count. The
    // result is reset before the call, so an answer left by an earlier built-in cannot satisfy a
    // check.
    template <size_t N>
    void Call(TBuiltinFunction f, CInstance* self, CInstance* other, const double (&values)[N]) {
        TypedValue args[N];
        for (size_t k = 0; k < N; ++k) args[k] = TypedValue_FromReal(values[k]);
        TypedValue_Reset(result);
        f(result, self, other, static_cast<int>(N), args);
    }
};

TEST_F(GameFunctionsTest, RegisteredInTheGroupOrder) {
    // The registry starts empty, so index 0 is the first function of this group and the count
    // covers nothing else.
    Function_Clear();
    InitGameFunctions();
    // name and flag, in registration order
    const std::pair<const char*, int> expected[] = {
        {"move_random", 0}, {"place_free", 0}, {"place_empty", 0}, {"place_meeting", 0}, {"place_snapped", 0},
        {"move_snap", 0}, {"move_towards_point", 0}, {"move_contact", 0}, {"move_contact_solid", 0},
        {"move_contact_all", 0}, {"move_outside_solid", 0}, {"move_outside_all", 0}, {"move_bounce", 0},
        {"move_bounce_solid", 0}, {"move_bounce_all", 0}, {"move_wrap", 0}, {"motion_set", 0}, {"motion_add", 0},
        {"distance_to_point", 0}, {"distance_to_object", 0}, {"path_start", 0}, {"path_end", 0},
        {"mp_linear_step", 0}, {"mp_linear_path", 1}, {"mp_linear_step_object", 0}, {"mp_linear_path_object", 1},
        {"mp_potential_settings", 0}, {"mp_potential_step", 0}, {"mp_potential_path", 1},
        {"mp_potential_step_object", 0}, {"mp_potential_path_object", 1}, {"mp_grid_create", 1},
        {"mp_grid_destroy", 1}, {"mp_grid_clear_all", 1}, {"mp_grid_clear_cell", 1}, {"mp_grid_clear_rectangle", 1},
        {"mp_grid_add_cell", 1}, {"mp_grid_get_cell", 1}, {"mp_grid_add_rectangle", 1},
        {"mp_grid_add_instances", 1}, {"mp_grid_path", 1}, {"mp_grid_draw", 1}, {"mp_grid_to_ds_grid", 1},
        {"collision_point", 0}, {"collision_rectangle", 0}, {"collision_circle", 0}, {"collision_ellipse", 0},
        {"collision_line", 0}, {"instance_find", 0}, {"instance_exists", 0}, {"instance_number", 0},
        {"instance_position", 0}, {"instance_nearest", 0}, {"instance_furthest", 0}, {"instance_place", 0},
        {"instance_create", 0}, {"instance_create_depth", 0}, {"instance_create_layer", 0}, {"instance_copy", 0},
        {"instance_change", 0}, {"instance_destroy", 0}, {"instance_sprite", 0}, {"position_empty", 0},
        {"position_meeting", 0}, {"position_destroy", 0}, {"position_change", 0}, {"instance_id_get", 0},
        {"instance_deactivate_all", 0}, {"instance_deactivate_object", 0}, {"instance_deactivate_region", 0},
        {"instance_activate_all", 0}, {"instance_activate_object", 0}, {"instance_activate_region", 0},
        {"room_goto", 0}, {"room_goto_previous", 0}, {"room_goto_next", 0}, {"room_previous", 0}, {"room_next", 0},
        {"room_restart", 0}, {"game_end", 0}, {"game_restart", 0}, {"game_load", 0}, {"game_save", 0},
        {"game_save_buffer", 0}, {"game_load_buffer", 0}, {"transition_define", 1}, {"transition_exists", 1},
        {"sleep", 0}, {"point_in_rectangle", 1}, {"point_in_triangle", 1}, {"point_in_circle", 1},
        {"rectangle_in_rectangle", 1}, {"rectangle_in_triangle", 1}, {"rectangle_in_circle", 1}};
    // This has to be an ASSERT: the loop below indexes expected by the registry's count and would
    // read past the end if there were more functions than rows.
    ASSERT_EQ(Function_Count(), static_cast<int32_t>(std::size(expected)));
    for (int32_t i = 0; i < Function_Count(); ++i) {
        const char* name = nullptr;
        TBuiltinFunction f = nullptr;
        int32_t argc = 0;
        uint8_t flag = 0;
        Function_GetInfo(i, &name, &f, &argc, &flag);
        EXPECT_STREQ(name, expected[i].first);
        EXPECT_EQ(flag, expected[i].second) << name;
    }
    int32_t bounce = -1, bounceSolid = -1;
    ASSERT_TRUE(Function_Find("move_bounce", &bounce));
    ASSERT_TRUE(Function_Find("move_bounce_solid", &bounceSolid));
    const char* name = nullptr;
    TBuiltinFunction a = nullptr, b = nullptr;
    int32_t argc = 0;
    uint8_t flag = 0;
    Function_GetInfo(bounce, &name, &a, &argc, &flag);
    Function_GetInfo(bounceSolid, &name, &b, &argc, &flag);
    // The two names share one function, so it cannot tell from its address which of them was
    // called.
    EXPECT_EQ(a, b);
}

TEST_F(GameFunctionsTest, PlaceAndPositionMeetingResolveDesignators) {
    const int32_t box = Square(10);
    const int32_t o = AddShaped("oBox", box, false, {});
    Load();
    CInstance* me = Make(o, 0, 0);
    CInstance* you = Make(o, 30, 0);
    // At x = 25 the box of me covers 25 to 34 and meets the box of you, which starts at 30.
    Call(F_place_meeting, me, you, {25, 0, -2});  // other: the other instance's id
    EXPECT_EQ(result.real, 1.0);
    Call(F_place_meeting, me, you, {25, 0, -4});  // noone: 0 without a test
    EXPECT_EQ(result.real, 0.0);
    // The meeting was tested at x = 25, yet me must stand at 0 again afterwards.
    EXPECT_EQ(me->x, 0.0f);
    // Here -1 stands for the calling instance, whose box 0 to 9 holds the point. With -2 below,
    // the box of you begins at 30 and misses it.
    Call(F_position_meeting, me, you, {5, 5, -1});
    EXPECT_EQ(result.Kind(), VALUE_BOOL);
    EXPECT_EQ(result.real, 1.0);
    Call(F_position_meeting, me, you, {5, 5, -2});
    EXPECT_EQ(result.real, 0.0);
    Call(F_collision_point, me, you, {5, 5, -1, 0, 0});  // the query cores see self as no object
    EXPECT_EQ(result.real, -4.0);
    // The designator -3 takes in all instances, but the box of me ends at 9, far from the circle,
    // so the id of you comes back.
    Call(F_collision_circle, me, you, {45, 5, 6, -3, 0, 0});  // the square 39..51 meets you's box
    EXPECT_EQ(result.real, static_cast<double>(you->id));
    Call(F_position_empty, me, you, {20, 20});
    EXPECT_EQ(result.real, 1.0);
}

TEST_F(GameFunctionsTest, GridAndPathBuiltins) {
    const int32_t o = AddShaped("oBox", Square(10), false, {});
    Load();
    CInstance* me = Make(o, 0, 0);
    Make(o, 20, 0);
    // Four by four cells of 10 pixels from the room's origin, so cell 2, 0 covers x from 20 to 29.
    Call(F_mp_grid_create, me, me, {0, 0, 4, 4, 10, 10});
    const double grid = result.real;
    Call(F_mp_grid_add_instances, me, me, {grid, -3, 0});
    // The second box stands at x = 20 and fills cell 2, 0, which reads -1. The box of me ends at
    // 9, so cell 1, 0 stays free and reads 0.
    Call(F_mp_grid_get_cell, me, me, {grid, 2, 0});
    EXPECT_EQ(result.real, -1.0);
    Call(F_mp_grid_get_cell, me, me, {grid, 1, 0});
    EXPECT_EQ(result.real, 0.0);
    // A grid index that does not exist answers -1, the same as an occupied cell.
    Call(F_mp_grid_get_cell, me, me, {grid + 5, 1, 0});
    EXPECT_EQ(result.real, -1.0);
    // A missing path is reported and leaves the result as it was.
    TypedValue args[7];
    // Argument 1 is the path index, and 42 names no path. Argument 0 is replaced by the real grid
    // on the next line.
    for (int k = 0; k < 7; ++k) args[k] = TypedValue_FromReal(k == 1 ? 42 : 15);
    args[0] = TypedValue_FromReal(grid);
    result = TypedValue_FromReal(7);
    // Called directly because Call would reset the result and wipe out the 7 that has to survive.
    F_mp_grid_path(result, me, me, 7, args);
    EXPECT_EQ(result.real, 7.0);
    ASSERT_NE(g_ErrorLast, nullptr);
    EXPECT_NE(std::strstr(g_ErrorLast->text, "Trying to assign to a non-existing path."), nullptr);
    const int32_t path = Path_Add(new CPath());
    Call(F_mp_grid_path, me, me, {grid, static_cast<double>(path), 15, 35, 35, 35, 0});
    EXPECT_EQ(result.real, 1.0);
    // From 15, 35 to 35, 35 the way runs along one row through columns 1, 2 and 3, one point for
    // each cell.
    EXPECT_EQ(Path_Data(path)->points.size(), 3u);
    Call(F_mp_linear_path, me, me, {static_cast<double>(path), 0, 40, 10, 1});
    EXPECT_EQ(result.real, 1.0);
    // The built-in plans the way down to y = 40 and writes it into the path, but the instance
    // itself must not be left moved.
    EXPECT_EQ(me->y, 0.0f);
}

TEST_F(GameFunctionsTest, BuiltinsWithoutACallingInstanceDoNothing) {
    // probe calls built-ins with no instance: the self-based ones answer without one.
    const double none[] = {1, 2, 3, 4, 5, 6};
    // The results are not compared: the check is that the calls return at all with no instance.
    // The six numbers are passed to each function, whatever count it uses.
    for (TBuiltinFunction f : {F_place_free, F_place_empty, F_place_meeting, F_move_contact, F_move_contact_solid,
                               F_move_outside_all, F_move_bounce_all, F_mp_linear_step, F_mp_potential_step}) {
        Call(f, nullptr, nullptr, none);
    }
    Call(F_place_free, nullptr, nullptr, {1, 2});
    // With nobody to collide, the place counts as free.
    EXPECT_EQ(result.real, 1.0);
}

}  // namespace
