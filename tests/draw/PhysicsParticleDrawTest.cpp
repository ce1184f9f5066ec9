// Physics particles drawn with a sprite frame through the vertex batch on a real device: each
// particle a quad of the frame at its position in pixels, tinted with its colour, and only the
// particles that pass the type-flag and category filter.
#include "draw/DrawWorld.h"

#include "app/App_Seams.h"
#include "gfx/VertexBatch.h"
#include "physics/Function_Physics.h"
#include "physics/Physics_Main.h"

namespace {

class PhysicsParticleDraw : public DrawWorld {
protected:
    void SetUp() override {
        DrawWorld::SetUp();
        App_InstallSeams();  // the world reaches the bodies through its seam
        int32_t id;
        if (!Function_Find("physics_particle_draw", &id)) InitPhysicsFunctions();
    }
    void TearDown() override {
        Physics_FreeAll();
        DrawWorld::TearDown();
    }

    // The room cleared, then the particle built-in called, read before the frame ends.
    drawworld::Picture Draw(const char* name, std::vector<builtincall::Arg> args) {
        EXPECT_TRUE(Start_Frame());
        DrawRoom();
        Do(name, std::move(args));
        GraphicsFlush();
        drawworld::Picture p = BackBuffer();
        End_Frame(false);
        return p;
    }
};

TEST_F(PhysicsParticleDraw, ParticlesDrawAsTintedFramesFilteredByFlagsAndCategory) {
    MakeDevice(width, height);
    Load();
    Do("physics_world_create", {0.1});
    const double sprite = MakeSprite(4, 4, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu);
    // A red water particle (flags 0) at (50, 50) and a blue wall particle (flags 4, category 2) at (100, 50).
    Do("physics_particle_create", {0.0, 50.0, 50.0, 0.0, 0.0, 255.0, 1.0, 0.0});
    Do("physics_particle_create", {4.0, 100.0, 50.0, 0.0, 0.0, double(0xFF0000), 1.0, 2.0});
    const uint32_t background = 0xFF404040u, red = 0xFFFF0000u, blue = 0xFF0000FFu;  // pictures are 0xAARRGGBB

    drawworld::Picture p = Draw("physics_particle_draw", {0.0, 0.0, sprite, 0.0});
    EXPECT_EQ(p.At(51, 51), red);  // flags 0: drawn whatever the type flags
    EXPECT_EQ(p.At(54, 51), background);  // the frame is 4 pixels wide
    EXPECT_EQ(p.At(101, 51), background);  // the wall particle is not of type 0
    p = Draw("physics_particle_draw", {4.0, 0.0, sprite, 0.0});
    EXPECT_EQ(p.At(101, 51), blue);
    p = Draw("physics_particle_draw", {4.0, 3.0, sprite, 0.0});
    EXPECT_EQ(p.At(101, 51), background);  // category 3 only
    EXPECT_EQ(p.At(51, 51), background);

    // The extended form: scaled twice as wide, one colour (green) for all.
    p = Draw("physics_particle_draw_ext", {4.0, 0.0, sprite, 0.0, 2.0, 1.0, 0.0, double(0x00FF00), 1.0});
    EXPECT_EQ(p.At(56, 51), 0xFF00FF00u);
    EXPECT_EQ(p.At(106, 51), 0xFF00FF00u);
    EXPECT_EQ(p.At(59, 51), background);
    EXPECT_TRUE(Errors().empty()) << Errors();
}

}  // namespace
