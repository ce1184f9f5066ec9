// A pool of particles in a tank with a light box floating on it, stepped until it settles and drawn on a
// real device: the bodies through the physics debug drawing, the particles with a sprite through the
// particle drawing built-in; compared with the stored picture.
#include "draw/DrawWorld.h"

#include "physics/Function_Physics.h"
#include "physics/Physics_Main.h"
#include "physics/Physics_World.h"
#include "world/Run_Motion.h"

#include "app/App_Seams.h"

namespace {

class PhysicsParticlesPicture : public DrawWorld {
protected:
    int32_t thing = -1;
    void SetUp() override {
        DrawWorld::SetUp();
        App_InstallSeams();  // the world reaches the bodies through its seam
        int32_t id = -1;
        if (!Function_Find("physics_world_create", &id)) InitPhysicsFunctions();
        thing = AddObject("thing", {{EV_COLLISION, 0, 1}});  // its bodies collide with each other
        Load();
        room->speed = 60;
    }
    void TearDown() override {
        DrawWorld::TearDown();
        Physics_FreeAll();
    }

    // A box body (pixels) of the given density at (x, y).
    CInstance* Box(float x, float y, double halfWidth, double halfHeight, double density) {
        const double fixture = Real("physics_fixture_create", {});
        Do("physics_fixture_set_box_shape", {fixture, halfWidth, halfHeight});
        Do("physics_fixture_set_density", {fixture, density});
        CInstance* instance = Make(thing, x, y);
        Do("physics_fixture_bind", {fixture, -1.0}, instance);
        return instance;
    }
};

TEST_F(PhysicsParticlesPicture, APoolWithAFloatingBox) {
    MakeDevice(width, height);
    Do("physics_world_create", {0.1});
    Do("physics_particle_set_radius", {2.0});
    Box(160, 230, 120, 8, 0);  // the floor, its top at y = 222
    Box(36, 170, 4, 60, 0);    // the walls
    Box(284, 170, 4, 60, 0);
    // Water, light blue.
    Do("physics_particle_group_begin", {0.0, 0.0, 160.0, 190.0, 0.0, 0.0, 0.0, 0.0, double(0xFF8000), 1.0, 1.0, 0.0});
    Do("physics_particle_group_box", {119.0, 30.0});
    Do("physics_particle_group_end", {});
    CInstance* floating = Box(200, 120, 16, 12, 0.3);
    for (int i = 0; i < 240; ++i) {
        UpdateActiveLists();
        HandleInstanceMovement(false);
    }
    EXPECT_LT(floating->y, 175.0f);  // afloat: the liquid's surface is near y = 165
    const int32_t dot = MakeSprite(4, 4, kWhite, kWhite, kWhite, kWhite);
    ASSERT_TRUE(Start_Frame());
    DrawRoom();
    Do("physics_particle_draw", {1.0, 0.0, double(dot), 0.0});
    Do("physics_world_draw_debug", {1.0});
    GraphicsFlush();
    const drawworld::Picture picture = BackBuffer();
    End_Frame(false);
    drawworld::ExpectMatchesGolden(picture, "physics_particle_pool");
}

}  // namespace
