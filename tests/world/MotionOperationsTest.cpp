// Moving against other instances: contact, outside, bounce, and the linear
// and potential-field planning steps and paths.
#include "CollisionWorld.h"

#include <cmath>

#include "world/Collision_Query.h"
#include "world/Motion_Operations.h"

namespace {

class MotionOperationsTest : public CollisionWorld {
protected:
    int32_t mover = -1, wall = -1, soft = -1;

    void SetUp() override {
        CollisionWorld::SetUp();
        g_MotionPotential = MotionPotentialSettings{};
        const int32_t box = Square(10);
        mover = AddShaped("oMover", box, false, {});
        wall = AddShaped("oWall", Square(10, 200), true, {});
        soft = AddShaped("oSoft", box, false, {});
        Load();
    }
    // Solid neighbours on every side of a mover at (200, 200), touching it.
    void BoxIn() {
        Make(wall, 211, 100);
        Make(wall, 189, 100);
        CInstance* top = Make(soft, 200, 189);
        CInstance* bottom = Make(soft, 200, 211);
        top->solid = bottom->solid = true;
    }
    void TearDown() override {
        g_MotionPotential = MotionPotentialSettings{};
        CollisionWorld::TearDown();
    }
};

TEST_F(MotionOperationsTest, ContactStopsBeforeTheWall) {
    Make(wall, 50, -100);  // covers x 50 to 59
    Make(soft, 30, 0);     // not solid: passed through by the solid test
    CInstance* m = Make(mover, 0, 0);
    Motion_MoveContact(m, 0, 0, 0);
    EXPECT_FLOAT_EQ(m->x, 40.0f);
    m->SetPosition(0, 0);
    Motion_MoveContact(m, 0, 0, 1);  // all instances: stops at the soft one
    EXPECT_FLOAT_EQ(m->x, 20.0f);
    m->SetPosition(0, 0);
    Motion_MoveContact(m, 0, 7, 0);  // at most 7 one-pixel steps
    EXPECT_FLOAT_EQ(m->x, 7.0f);
    m->SetPosition(45, 0);           // already in the wall: stays
    Motion_MoveContact(m, 0, 0, 0);
    EXPECT_FLOAT_EQ(m->x, 45.0f);
    m->SetPosition(100, 0);          // nothing ahead: 1000 steps at most
    Motion_MoveContact(m, 180, 0, 0);
    EXPECT_FLOAT_EQ(m->x, 60.0f);    // meets the wall's far side first
    m->SetPosition(100, 0);
    Motion_MoveContact(m, 0, -1, 0);
    EXPECT_FLOAT_EQ(m->x, 1100.0f);
}

TEST_F(MotionOperationsTest, OutsideMovesUntilFree) {
    Make(wall, 50, -100);
    CInstance* m = Make(mover, 20, 0);
    EXPECT_TRUE(Motion_MoveOutside(m, 180, 0, 1));  // free already: no move
    EXPECT_FLOAT_EQ(m->x, 20.0f);
    m->SetPosition(45, 0);
    EXPECT_FALSE(Motion_MoveOutside(m, 180, 2, 0));  // two steps are not enough
    EXPECT_FLOAT_EQ(m->x, 43.0f);
    EXPECT_TRUE(Motion_MoveOutside(m, 180, 0, 0));
    EXPECT_FLOAT_EQ(m->x, 40.0f);
}

TEST_F(MotionOperationsTest, SimpleBounce) {
    Make(wall, 50, -100);
    CInstance* m = Make(mover, 38, 0);
    m->SetHSpeed(5);
    m->SetVSpeed(2);
    Motion_MoveBounce(m, 0, 0);  // vertical wall: only hspeed turns
    EXPECT_FLOAT_EQ(m->hspeed, -5.0f);
    EXPECT_FLOAT_EQ(m->vspeed, 2.0f);

    CInstance* corner = Make(wall, 112, 12);  // only the diagonal step meets it
    m->SetPosition(100, 0);
    m->SetHSpeed(5);
    m->SetVSpeed(5);
    Motion_MoveBounce(m, 0, 0);
    EXPECT_FLOAT_EQ(m->hspeed, -5.0f);
    EXPECT_FLOAT_EQ(m->vspeed, -5.0f);
    corner->solid = false;
    Motion_MoveBounce(m, 0, 0);  // nothing solid around any more
    EXPECT_FLOAT_EQ(m->hspeed, -5.0f);
    EXPECT_FLOAT_EQ(m->vspeed, -5.0f);
}

TEST_F(MotionOperationsTest, AdvancedBounce) {
    CInstance* m = Make(mover, 300, 300);
    m->SetDirection(33);
    m->SetSpeed(4);
    Motion_MoveBounce(m, 1, 0);  // nothing around: nothing changes
    EXPECT_FLOAT_EQ(m->direction, 33.0f);

    Make(wall, 50, -100);
    m->SetPosition(45, 0);  // inside the wall, having come from the left
    m->xprevious = 30;
    m->yprevious = 0;
    m->SetDirection(0);
    m->SetSpeed(2);
    Motion_MoveBounce(m, 1, 0);
    EXPECT_FLOAT_EQ(m->x, 30.0f);
    EXPECT_FLOAT_EQ(m->direction, 180.0f);  // both 10-degree probes free: straight back
}

TEST_F(MotionOperationsTest, DirectionsAndAngleDifferences) {
    struct Case {
        float x1, y1, x2, y2, direction;
    };
    for (const Case& c : {Case{0, 0, 1, 0, 0}, Case{0, 0, 0, -1, 90}, Case{0, 0, -1, 0, 180}, Case{0, 0, 0, 1, 270},
                          Case{0, 0, 0, 0, 0}, Case{0, 0, 1, -1, 45}, Case{0, 0, 1, 1, 315}}) {
        EXPECT_NEAR(Motion_PointDirection(c.x1, c.y1, c.x2, c.y2), c.direction, 1e-4) << c.x2 << "," << c.y2;
    }
    EXPECT_FLOAT_EQ(Motion_AngleDifference(10, 350), 20.0f);
    EXPECT_FLOAT_EQ(Motion_AngleDifference(-90, 90), 180.0f);
    EXPECT_FLOAT_EQ(Motion_AngleDifference(720, 0), 0.0f);
    EXPECT_FLOAT_EQ(Motion_AngleDifference(3600010.0f, 5), 5.0f);  // far values are reduced by whole turns
    const float huge = Motion_AngleDifference(1e30f, 5);           // and the reduction ends
    EXPECT_TRUE(huge >= 0.0f && huge <= 180.0f);
}

TEST_F(MotionOperationsTest, LinearStep) {
    CInstance* m = Make(mover, 0, 0);
    EXPECT_FALSE(Motion_LinearStep(m, 30, 40, 10, QUERY_ALL, 0));
    EXPECT_FLOAT_EQ(m->x, 6.0f);
    EXPECT_FLOAT_EQ(m->y, 8.0f);
    EXPECT_NEAR(m->direction, 306.8699f, 1e-3);
    EXPECT_TRUE(Motion_LinearStep(m, 10, 10, 100, QUERY_ALL, 0));  // within reach: onto the goal
    EXPECT_FLOAT_EQ(m->x, 10.0f);
    EXPECT_FLOAT_EQ(m->y, 10.0f);
    Make(soft, 40, 40);
    EXPECT_TRUE(Motion_LinearStep(m, 42, 42, 100, QUERY_ALL, 1));  // goal taken: true, no move
    EXPECT_FLOAT_EQ(m->x, 10.0f);
    EXPECT_TRUE(Motion_LinearStep(m, 42, 42, 100, soft, 1));        // the object form meets it too
    EXPECT_FLOAT_EQ(m->x, 10.0f);
    EXPECT_TRUE(Motion_LinearStep(m, 42, 42, 100, wall, 1));        // but not another object
    EXPECT_FLOAT_EQ(m->x, 42.0f);
}

TEST_F(MotionOperationsTest, SettingsAreRaisedToOne) {
    Motion_PotentialSettings(0, 0, 0, false);
    EXPECT_EQ(g_MotionPotential.maxRotation, 1.0f);
    EXPECT_EQ(g_MotionPotential.rotationStep, 1.0f);
    EXPECT_EQ(g_MotionPotential.lookAhead, 1.0f);
    EXPECT_FALSE(g_MotionPotential.onSpot);
}

TEST_F(MotionOperationsTest, PotentialStepsGoRoundAWallAndStopAtTheGoal) {
    Make(wall, 100, 0);  // covers x 100 to 109, y 0 to 199, between start and goal
    CInstance* m = Make(mover, 50, 100);
    m->SetDirection(0);
    int steps = 0;
    float before = m->direction;
    while (!Motion_PotentialStep(m, 160, 100, 4, QUERY_ALL, 0) && steps < 500) {
        EXPECT_LE(Motion_AngleDifference(before, m->direction), 30.0f + 1e-3f) << "step " << steps;
        before = m->direction;
        ++steps;
    }
    ASSERT_LT(steps, 500);
    EXPECT_FLOAT_EQ(m->x, 160.0f);
    EXPECT_FLOAT_EQ(m->y, 100.0f);
    EXPECT_TRUE(Motion_PotentialStep(m, 160, 100, 4, QUERY_ALL, 0));  // at the goal: stays
    EXPECT_FLOAT_EQ(m->x, 160.0f);
}

TEST_F(MotionOperationsTest, PotentialStepTurnsOnTheSpotWhenBoxedIn) {
    CInstance* m = Make(mover, 200, 200);
    BoxIn();
    m->SetDirection(0);
    EXPECT_FALSE(Motion_PotentialStep(m, 400, 200, 4, QUERY_ALL, 0));
    EXPECT_FLOAT_EQ(m->direction, 30.0f);
    EXPECT_FLOAT_EQ(m->x, 200.0f);
    g_MotionPotential.onSpot = false;
    EXPECT_FALSE(Motion_PotentialStep(m, 400, 200, 4, QUERY_ALL, 0));
    EXPECT_FLOAT_EQ(m->direction, 30.0f);
}

TEST_F(MotionOperationsTest, PathsLeaveTheInstanceWhereItWas) {
    CPath path;
    CInstance* m = Make(mover, 0, 0);
    m->SetDirection(90);
    m->SetSpeed(2);
    ASSERT_TRUE(Motion_LinearPath(m, &path, 30, 0, 10, QUERY_ALL, 0));
    ASSERT_EQ(path.points.size(), 4u);  // 0, 10, 20, then the goal reached by the last step
    EXPECT_FLOAT_EQ(path.points.front().x, 0.0f);
    EXPECT_FLOAT_EQ(path.points.back().x, 30.0f);
    EXPECT_FLOAT_EQ(m->x, 0.0f);
    EXPECT_FLOAT_EQ(m->direction, 90.0f);
    EXPECT_FLOAT_EQ(m->vspeed, -2.0f);

    Make(wall, 100, 0);
    ASSERT_TRUE(Motion_PotentialPath(m, &path, 160, 100, 4, 4, QUERY_ALL, 0));
    EXPECT_FLOAT_EQ(path.points.back().x, 160.0f);
    EXPECT_FLOAT_EQ(path.points.back().y, 100.0f);
    EXPECT_FLOAT_EQ(m->x, 0.0f);
    EXPECT_FLOAT_EQ(m->y, 0.0f);
    // A goal inside the wall is never reached: the path outgrows the limit.
    EXPECT_FALSE(Motion_PotentialPath(m, &path, 104, 100, 4, 2, QUERY_ALL, 0));
    EXPECT_FLOAT_EQ(m->x, 0.0f);
    EXPECT_FALSE(Motion_LinearPath(m, &path, 200, 5, 4, QUERY_ALL, 0));  // blocked by the wall
    EXPECT_FALSE(Motion_PotentialPath(m, &path, 160, 100, 4, 0.5f, QUERY_ALL, 0));  // factor below 1
}

TEST_F(MotionOperationsTest, PotentialPathGivesUpWhenStuck) {
    // Boxed in with on-spot turning off: the path stops growing.
    CInstance* m = Make(mover, 200, 200);
    BoxIn();
    g_MotionPotential.onSpot = false;
    CPath path;
    EXPECT_FALSE(Motion_PotentialPath(m, &path, 400, 200, 4, 1000, QUERY_ALL, 0));
    EXPECT_EQ(path.points.size(), 1u + 101u);  // the start, then one point per stuck step
}

}  // namespace
