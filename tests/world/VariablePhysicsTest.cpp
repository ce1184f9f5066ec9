// The physics rows reach the physics layer only for an instance with a body
// (and, for the rows measured in pixels and the collision rows, a room with
// a physics world); setters hand it the single, or 1/0 for the switches.
#include <gtest/gtest.h>

#include <vector>

#include "VariableGame.h"
#include "world/World_Seams.h"
#include "world/Variable_Access.h"

namespace {

using vargame::VariableTest;

// One call as the recorder saw it. Reads store 0 as the value and writes store 0 as the index, so
// the defaulted comparison can check whole call lists, order included.
struct Call {
    PhysicsVariable row;
    int32_t index;
    double value;
    bool operator==(const Call&) const = default;
};
std::vector<Call> g_Gets, g_Sets;

// Puts a recorder in place of the installed physics layer once the base class has the game
// running, and gives the old layer back afterwards. The tests therefore see exactly which reads
// and writes pass the checks made in front of that layer.
class VariablePhysicsTest : public vargame::RunningGameTest {
protected:
    // Records the variables' reads (each answers 2.5) and writes.
    struct Recorder final : IRigidBodies {
        void CreateBody(CInstance*, CRoom*) override {}
        void DestroyBody(CInstance*) override {}
        void CopyWorld(CRoom*, const CRoom*) override {}
        void DeleteWorld(CRoom*) override {}
        bool Step(CRoom*, bool) override { return false; }
        bool GetVariable(CInstance*, PhysicsVariable row, int32_t index, double* value) override {
            g_Gets.push_back({row, index, 0});
            *value = 2.5;
            return true;
        }
        bool SetVariable(CInstance*, PhysicsVariable row, double value) override {
            g_Sets.push_back({row, 0, value});
            return true;
        }
    } recorder;
    IRigidBodies* installed = nullptr;
    void SetUp() override {
        RunningGameTest::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it has to be
        // asked for here before the set-up goes on.
        if (HasFatalFailure()) return;
        g_Gets.clear();
        g_Sets.clear();
        installed = g_WorldSeam.physics;
        g_WorldSeam.physics = &recorder;
    }
    void TearDown() override {
        // The body and world may point at plain byte arrays. They are cleared while the recorder
        // is still installed and before the base class takes the game down, so no other code meets
        // them as real objects.
        ball->physicsBody = nullptr;
        g_RunRoom->physicsWorld = nullptr;
        g_WorldSeam.physics = installed;
        RunningGameTest::TearDown();
    }
    bool Reads(const char* name, int32_t index = ARRAY_INDEX_NO_INDEX) {
        // Starts at -1 so that a 2.5 can have come from the recorder alone.
        TypedValue v = TypedValue_FromReal(-1);
        const bool answered = Variable_GetById(ball, Id(name), index, &v);
        if (answered) {
            EXPECT_EQ(v.real, 2.5) << name;
        }
        return answered;
    }
};

// Stand-ins for the body and the world: only their presence is looked at here.
alignas(16) unsigned char g_Body[16], g_World[16];

TEST_F(VariablePhysicsTest, RowsNeedABodyAndPixelRowsAWorld) {
    EXPECT_FALSE(Reads("phy_rotation"));
    EXPECT_FALSE(Set("phy_rotation", 10, ball));
    EXPECT_FALSE(Reads("phy_collision_points"));
    EXPECT_TRUE(g_Gets.empty() && g_Sets.empty());

    ball->physicsBody = reinterpret_cast<CPhysicsBody*>(g_Body);
    EXPECT_TRUE(Reads("phy_rotation"));
    EXPECT_TRUE(Reads("phy_mass"));
    EXPECT_FALSE(Reads("phy_speed_x"));  // pixels: no world in this room
    EXPECT_FALSE(Reads("phy_collision_x", 1));
    g_RunRoom->physicsWorld = reinterpret_cast<CPhysicsWorld*>(g_World);
    EXPECT_TRUE(Reads("phy_speed_x"));
    EXPECT_TRUE(Reads("phy_collision_x", 1));
    // Six reads were tried with a body set, but the two refused for want of a world left no
    // record. The index arrives as the caller gave it, including the no-index marker.
    EXPECT_EQ(g_Gets, (std::vector<Call>{{PHY_ROTATION, ARRAY_INDEX_NO_INDEX, 0},
                                         {PHY_MASS, ARRAY_INDEX_NO_INDEX, 0},
                                         {PHY_SPEED_X, ARRAY_INDEX_NO_INDEX, 0},
                                         {PHY_COLLISION_X, 1, 0}}));
}

// Numbers are narrowed to a float on the way, so 0.1 arrives as the double nearest to 0.1f.
// Switches become 1 or 0: 0.6 gives 1 while exactly 0.5 gives 0. The refused phy_mass leaves no
// fifth record.
TEST_F(VariablePhysicsTest, SettersPassTheSingleOrTheSwitch) {
    ball->physicsBody = reinterpret_cast<CPhysicsBody*>(g_Body);
    g_RunRoom->physicsWorld = reinterpret_cast<CPhysicsWorld*>(g_World);
    EXPECT_TRUE(Set("phy_rotation", 0.1, ball));
    EXPECT_TRUE(Set("phy_bullet", 0.6, ball));
    EXPECT_TRUE(Set("phy_active", 0.5, ball));
    EXPECT_TRUE(Set("phy_position_x", 3.3, ball));
    EXPECT_FALSE(Set("phy_mass", 4, ball));  // read-only
    EXPECT_EQ(g_Sets, (std::vector<Call>{{PHY_ROTATION, 0, static_cast<double>(0.1f)},
                                         {PHY_BULLET, 0, 1},
                                         {PHY_ACTIVE, 0, 0},
                                         {PHY_POSITION_X, 0, static_cast<double>(3.3f)}}));
}

}  // namespace
