#include <gtest/gtest.h>

#include <cmath>

#include "asset/Path_Main.h"
#include "world/Instance_Class.h"
#include "world/RunState.h"

namespace {

class MotionTest : public ::testing::Test {
protected:
    CInstance* inst = nullptr;
    void SetUp() override {
        g_InstanceVariableCount = 4;
        inst = new CInstance(0.0f, 0.0f, 100001, -1, false);
    }
    void TearDown() override {
        delete inst;
        Path_FreeAll();
    }
};

struct HVCase {
    float h, v;
    float direction, speed;
};

TEST_F(MotionTest, SpeedAndDirectionFromComponents) {
    const HVCase cases[] = {
        {0, 3, 270, 3},
        {0, -2, 90, 2},
        {0, 0, 0, 0},
        {3, -3, 45, 4.2426405f},  // not snapped
        {-1, 0, 180, 1},
        {1, 1, 315, 1.4142135f},
        {-2, 2, 225, 2.8284271f},
        {4, 0, 0, 4},
        {3, 4, 306.86990f, 5},  // speed snapped to the integer
    };
    for (const HVCase& c : cases) {
        inst->hspeed = c.h;
        inst->vspeed = c.v;
        inst->bboxDirty = false;
        inst->ComputeSpeedAndDirection();
        EXPECT_NEAR(inst->direction, c.direction, 1e-4) << c.h << "," << c.v;
        EXPECT_FLOAT_EQ(inst->speed, c.speed) << c.h << "," << c.v;
        EXPECT_TRUE(inst->bboxDirty);
    }
    // An exact 45 is kept exactly (snapped within 0.0001) and 3,4 gives exactly 5.
    inst->hspeed = 3;
    inst->vspeed = -3;
    inst->ComputeSpeedAndDirection();
    EXPECT_EQ(inst->direction, 45.0f);
    EXPECT_NE(inst->speed, std::nearbyint(inst->speed));
}

TEST_F(MotionTest, ComponentsFromSpeedAndDirectionSnapNearIntegers) {
    inst->speed = 2;
    inst->direction = 90;
    inst->ComputeHVSpeed();
    EXPECT_EQ(inst->hspeed, 0.0f);  // -8.7e-8 before snapping
    EXPECT_EQ(inst->vspeed, -2.0f);

    inst->speed = 2;
    inst->direction = 60;
    inst->ComputeHVSpeed();
    EXPECT_EQ(inst->hspeed, 1.0f);
    EXPECT_NEAR(inst->vspeed, -1.7320508f, 1e-6);

    inst->speed = 10;
    inst->direction = 180;
    inst->ComputeHVSpeed();
    EXPECT_EQ(inst->hspeed, -10.0f);
    EXPECT_EQ(inst->vspeed, 0.0f);
}

TEST_F(MotionTest, AddMotionAddsAVectorThenRecomputes) {
    inst->SetSpeed(2);  // direction 0
    inst->AddMotion(90, 2);
    EXPECT_FLOAT_EQ(inst->hspeed, 2.0f);
    EXPECT_FLOAT_EQ(inst->vspeed, -2.0f);
    EXPECT_EQ(inst->direction, 45.0f);
    EXPECT_NEAR(inst->speed, 2.828427f, 1e-5);
    inst->AddMotion(225, std::sqrt(8.0f));
    EXPECT_EQ(inst->speed, 0.0f);
}

struct FrictionCase {
    float speed, friction;
    float expected;
};

TEST_F(MotionTest, FrictionTable) {
    const FrictionCase cases[] = {
        {0.3f, 0.5f, 0.0f},   // would cross zero: stops
        {-2.0f, 0.5f, -1.5f}, // negative speed slows towards zero
        {2.0f, 0.5f, 1.5f},
        {0.0f, 0.5f, 0.0f},   // standing still stays still
        {2.0f, -0.5f, 2.5f},  // negative friction speeds up
        {0.5f, 0.5f, 0.0f},   // reaches exactly zero
    };
    for (const FrictionCase& c : cases) {
        inst->direction = 0;
        inst->speed = c.speed;
        inst->ComputeHVSpeed();
        inst->friction = c.friction;
        inst->gravity = 0;
        inst->ApplyFrictionAndGravity();
        EXPECT_FLOAT_EQ(inst->speed, c.expected) << c.speed << " friction " << c.friction;
        EXPECT_FLOAT_EQ(inst->hspeed, c.expected) << c.speed << " friction " << c.friction;
    }
}

TEST_F(MotionTest, GravityAddsMotionInItsDirectionAfterFriction) {
    inst->gravity = 0.5f;  // direction 270 by default: down the screen
    inst->ApplyFrictionAndGravity();
    inst->ApplyFrictionAndGravity();
    EXPECT_FLOAT_EQ(inst->vspeed, 1.0f);
    EXPECT_NEAR(inst->hspeed, 0.0f, 1e-6);  // cos 270 in single precision; only speed and direction snap
    EXPECT_EQ(inst->direction, 270.0f);
    EXPECT_EQ(inst->speed, 1.0f);

    // Friction applies to the speed before gravity adds to it.
    inst->friction = 0.25f;
    inst->ApplyFrictionAndGravity();
    EXPECT_FLOAT_EQ(inst->speed, 1.25f);
}

// A straight path from (0,0) to (100,0): length 100, point speed 100.
int32_t StraightPath(bool closed = false) {
    auto* path = new CPath();
    path->AddPoint(0, 0, 100);
    path->AddPoint(100, 0, 100);
    path->SetClosed(closed);
    return Path_Add(path);
}

TEST_F(MotionTest, PathAdvancesByFractionOfItsLength) {
    const int32_t p = StraightPath();
    inst->SetPosition(10, 20);
    inst->StartPath(p, 4, 1, 0, true, 1);
    EXPECT_EQ(inst->pathIndex, p);
    EXPECT_FALSE(inst->AdvancePath());
    EXPECT_FLOAT_EQ(inst->pathPosition, 0.04f);
    EXPECT_FLOAT_EQ(inst->x, 14.0f);
    EXPECT_FLOAT_EQ(inst->y, 20.0f);
    // On a path the instance reports no speed but the direction of its step.
    EXPECT_EQ(inst->speed, 0.0f);
    EXPECT_EQ(inst->direction, 0.0f);

    // Restart: 0.98 + 0.04 wraps to 0.02 and reports the end.
    inst->pathPosition = 0.98f;
    EXPECT_TRUE(inst->AdvancePath());
    EXPECT_NEAR(inst->pathPosition, 0.02f, 1e-6);
}

TEST_F(MotionTest, PathEndActions) {
    const int32_t p = StraightPath();
    // Reverse: 1.01 becomes 0.99 and the speed turns negative.
    inst->StartPath(p, 4, 1, 0, true, 3);
    inst->pathPosition = 0.97f;
    EXPECT_TRUE(inst->AdvancePath());
    EXPECT_NEAR(inst->pathPosition, 0.99f, 1e-6);
    EXPECT_EQ(inst->pathSpeed, -4.0f);

    // Stop: the position ends at 1 and the path is left.
    inst->StartPath(p, 4, 1, 0, true, 0);
    inst->pathPosition = 0.98f;
    EXPECT_TRUE(inst->AdvancePath());
    EXPECT_EQ(inst->pathPosition, 1.0f);
    EXPECT_EQ(inst->pathIndex, -1);
    EXPECT_FALSE(inst->AdvancePath());

    // Continue: the origin moves on by the path's displacement.
    inst->SetPosition(0, 0);
    inst->StartPath(p, 4, 1, 0, true, 2);
    inst->pathPosition = 0.98f;
    EXPECT_TRUE(inst->AdvancePath());
    EXPECT_FLOAT_EQ(inst->pathOrigin[0], 100.0f);
    EXPECT_NEAR(inst->x, 102.0f, 1e-3);
}

TEST_F(MotionTest, PathOrientationScaleAndAbsoluteStart) {
    const int32_t p = StraightPath();
    inst->SetPosition(50, 50);
    inst->StartPath(p, 10, 2, 90, true, 0);  // turned to point up, twice as large
    inst->AdvancePath();
    EXPECT_NEAR(inst->pathPosition, 0.05f, 1e-6);  // point speed / (scale × 100)
    EXPECT_NEAR(inst->x, 50.0f, 1e-4);
    EXPECT_NEAR(inst->y, 40.0f, 1e-4);
    EXPECT_NEAR(inst->direction, 90.0f, 1e-4);

    inst->SetPosition(50, 50);
    inst->StartPath(p, -5, 1, 0, false, 0);  // absolute and backwards: starts at the end point
    EXPECT_EQ(inst->pathPosition, 1.0f);
    EXPECT_EQ(inst->x, 100.0f);
    EXPECT_EQ(inst->y, 0.0f);

    // A missing path, an empty path or a negative scale leave no path.
    inst->StartPath(99, 4, 1, 0, true, 0);
    EXPECT_EQ(inst->pathIndex, -1);
    const int32_t empty = Path_Add(new CPath());
    inst->StartPath(empty, 4, 1, 0, true, 0);
    EXPECT_EQ(inst->pathIndex, -1);
    inst->StartPath(p, 4, -1, 0, true, 0);
    EXPECT_EQ(inst->pathIndex, -1);
}

}  // namespace

namespace {

TEST_F(MotionTest, DirectionSetterWrapsIntoOneTurn) {
    const float cases[][2] = {{-90, 270}, {450, 90}, {720, 0}, {360, 0}, {-720, 0}, {1e30f, 0}, {-3e12f, 0}};
    for (const auto& c : cases) {
        inst->SetSpeed(1);
        inst->SetDirection(c[0]);  // huge angles must not hang the setter
        EXPECT_GE(inst->direction, 0.0f) << c[0];
        EXPECT_LT(inst->direction, 360.0f) << c[0];
        if (std::fabs(c[0]) < 1e6f) {
            EXPECT_FLOAT_EQ(inst->direction, c[1]) << c[0];
        }
    }
}

}  // namespace
