// Particles as a game sees them: what each kind and group flag does to places and velocities over
// steps, what deletion leaves in the same step and after it, rigid groups moving as one, and two-way
// contact with bodies.
#include "PhysicsWorld.h"

#include <algorithm>
#include <cmath>

#include "data/Buffer_Manager.h"
#include "data/IBuffer.h"
#include "physics/Physics_Particles.h"

namespace {

class PhysicsParticlesTest : public PhysicsWorld {
protected:
    int32_t thing = -1;
    void SetUp() override {
        PhysicsWorld::SetUp();
        thing = AddObject("thing", {{EV_COLLISION, 0, 1}});  // its bodies collide with each other
        Load();
    }

    // A group from the pending definition with a box shape (pixels, degrees); its index.
    static double BoxGroup(uint32_t flags, uint32_t groupFlags, double x, double y, double halfWidth, double halfHeight,
                           double strength = 1.0, double vx = 0.0, double vy = 0.0, double angularVelocity = 0.0,
                           int32_t colour = 0xFFFFFF) {
        Call("physics_particle_group_begin", nullptr,
             {double(flags), double(groupFlags), x, y, 0, vx, vy, angularVelocity, double(colour), 1, strength, 0});
        Call("physics_particle_group_box", nullptr, {halfWidth, halfHeight});
        return Call("physics_particle_group_end", nullptr, {});
    }

    // A static box (pixels) standing in the room.
    void StaticBox(float x, float y, double halfWidth, double halfHeight) {
        Bind(BoxFixture(halfWidth, halfHeight, 0), Make(thing, x, y));
    }

    // The box around a group's particles, in pixels.
    struct Extent {
        float left = 1e30f, right = -1e30f, top = 1e30f, bottom = -1e30f;
        float Width() const { return right - left; }
        float Height() const { return bottom - top; }
    };
    Extent GroupExtent(double group) const {
        const PhysicsParticleSystem& ps = *room->physicsWorld->particles;
        const PhysicsParticleGroup* g = ps.table[size_t(group)];
        Extent e;
        for (int32_t i = g->first; i < g->first + g->count; ++i) {
            const b2Vec2 p = 10.0f * ps.position[size_t(i)];
            e.left = std::min(e.left, p.x), e.right = std::max(e.right, p.x);
            e.top = std::min(e.top, p.y), e.bottom = std::max(e.bottom, p.y);
        }
        return e;
    }

    void Steps(int n) {
        for (int i = 0; i < n; ++i) PhysicsStep();
    }
};

// Deleted particles stay, counted and readable with the zombie flag, until the next step; then they
// are gone and the later ones have moved down. Deleted groups give up their index at once.
TEST_F(PhysicsParticlesTest, DeletionTakesEffectAtTheNextStep) {
    MakeWorld(0.1);
    Call("physics_world_gravity", nullptr, {0, 0});
    Call("physics_particle_set_radius", nullptr, {2.0});
    for (int k = 0; k < 6; ++k) Call("physics_particle_create", nullptr, {0, 20.0 * k, 0, 0, 0, 0, 1, double(k + 1)});
    Call("physics_particle_delete", nullptr, {1});
    Call("physics_particle_delete_region_circle", nullptr, {80, 0, 5});  // particle 4
    EXPECT_EQ(Call("physics_particle_count", nullptr, {}), 6.0);
    const int32_t buffer = CreateBuffer(64, 1, 1);
    IBuffer* b = GetBufferFromIndex(buffer);
    TypedValue v = TypedValue_Undefined();
    Call("physics_particle_get_data_particle", nullptr, {1, double(buffer), 1 + 16});
    b->Peek(0, BUFFER_U32, &v);
    EXPECT_EQ(v.real, 2.0);  // the zombie flag
    b->Peek(4, BUFFER_S32, &v);
    EXPECT_EQ(v.real, 2.0);  // still the second particle
    PhysicsStep();
    EXPECT_EQ(Call("physics_particle_count", nullptr, {}), 4.0);
    Call("physics_particle_get_data", nullptr, {double(buffer), 16});
    for (int k = 0; k < 4; ++k) {
        b->Peek(4 * k, BUFFER_S32, &v);
        EXPECT_EQ(v.real, std::vector<double>({1, 3, 4, 6})[size_t(k)]) << k;
    }
    // Setting the zombie flag is a deletion too.
    Call("physics_particle_set_flags", nullptr, {0, PARTICLE_FLAG_ZOMBIE});
    PhysicsStep();
    EXPECT_EQ(Call("physics_particle_count", nullptr, {}), 3.0);
    Call("physics_particle_get_data_particle", nullptr, {0, double(buffer), 16});
    b->Peek(0, BUFFER_S32, &v);
    EXPECT_EQ(v.real, 3.0);
    Call("physics_particle_create", nullptr, {0, 0, 0, 0, 0, 0, 1, 7});  // back to four
    FreeBuffer(buffer);

    const double first = BoxGroup(0, 0, 300, 0, 10, 10);
    const double second = BoxGroup(0, 0, 400, 0, 10, 10);
    const double inGroup = Call("physics_particle_group_count", nullptr, {first});
    ASSERT_GT(inGroup, 4.0);
    Call("physics_particle_group_delete", nullptr, {first});
    EXPECT_EQ(Call("physics_particle_group_count", nullptr, {first}), 0.0);  // the entry is empty at once
    EXPECT_EQ(Call("physics_particle_count", nullptr, {}), 4.0 + 2 * inGroup);
    EXPECT_EQ(BoxGroup(0, 0, 500, 0, 10, 10), first);  // and taken by the next group
    PhysicsStep();
    EXPECT_EQ(Call("physics_particle_count", nullptr, {}), 4.0 + 2 * inGroup);
    EXPECT_EQ(Call("physics_particle_group_count", nullptr, {second}), inGroup);
    // A join moves the particles at once: the second group's follow the first's.
    Call("physics_particle_group_join", nullptr, {second, first});
    EXPECT_EQ(Call("physics_particle_group_count", nullptr, {second}), 2 * inGroup);
    EXPECT_EQ(Call("physics_particle_group_count", nullptr, {first}), 0.0);
    EXPECT_NEAR(Call("physics_particle_group_get_centre_x", nullptr, {second}), 450.0, 2.0);
}

// Each kind in a column of the same size dropped on a long floor, far enough apart not to meet: how
// wide it has spread (as a share of water's spread) and how tall it still stands after two seconds.
TEST_F(PhysicsParticlesTest, EachKindKeepsItsColumnAsItShould) {
    MakeWorld(0.1);
    StaticBox(1500, 410, 1500, 10);
    Call("physics_particle_set_radius", nullptr, {2.0});  // spacing 3 pixels
    struct Row {
        const char* kind;
        uint32_t flags, groupFlags;
        double strength;
        float minWidthShare, maxWidthShare;  // of water's width
        float minHeight;                     // pixels (the column stands 60 tall)
    };
    const Row rows[] = {
        {"water", PARTICLE_FLAG_WATER, 0, 1, 1.0f, 1.0f, 0},
        {"viscous", PARTICLE_FLAG_VISCOUS, 0, 1, 0.0f, 0.9f, 0},
        {"powder", PARTICLE_FLAG_POWDER, 0, 1, 0.0f, 0.8f, 0},
        {"tensile", PARTICLE_FLAG_TENSILE, 0, 1, 0.0f, 0.9f, 0},
        {"elastic", PARTICLE_FLAG_ELASTIC, 0, 1, 0.0f, 0.4f, 40},
        {"spring", PARTICLE_FLAG_SPRING, 0, 1, 0.0f, 0.5f, 30},
        {"rigid group", PARTICLE_FLAG_WATER, PARTICLE_GROUP_RIGID, 1, 0.0f, 0.3f, 56},
        {"wall", PARTICLE_FLAG_WALL, 0, 1, 0.0f, 0.3f, 56},
    };
    std::vector<double> groups;
    for (size_t k = 0; k < std::size(rows); ++k)
        groups.push_back(BoxGroup(rows[k].flags, rows[k].groupFlags, 150.0 + 350.0 * double(k), 360, 10, 30, rows[k].strength));
    const Extent wallBefore = GroupExtent(groups.back());
    Steps(120);
    const float water = GroupExtent(groups[0]).Width();
    EXPECT_GT(water, 60.0f) << "water spreads out";
    for (size_t k = 0; k < std::size(rows); ++k) {
        const Extent e = GroupExtent(groups[k]);
        SCOPED_TRACE(rows[k].kind);
        EXPECT_GE(e.Width(), rows[k].minWidthShare * water);
        EXPECT_LE(e.Width(), rows[k].maxWidthShare * water);
        EXPECT_GE(e.Height(), rows[k].minHeight);
        EXPECT_LE(e.bottom, 401.0f) << "nothing goes through the floor";
    }
    const Extent wall = GroupExtent(groups.back());
    EXPECT_EQ(wall.top, wallBefore.top);  // wall particles do not fall
    EXPECT_EQ(wall.left, wallBefore.left);
}

// The group's strength scales how hard elastic particles and springs hold their shape.
TEST_F(PhysicsParticlesTest, AStrongerGroupSagsLess) {
    MakeWorld(0.1);
    StaticBox(600, 410, 600, 10);
    Call("physics_particle_set_radius", nullptr, {2.0});
    for (uint32_t kind : {PARTICLE_FLAG_ELASTIC, PARTICLE_FLAG_SPRING}) {
        SCOPED_TRACE(kind);
        const double x = kind == PARTICLE_FLAG_ELASTIC ? 100 : 500;
        const double weak = BoxGroup(kind, 0, x, 340, 10, 30, 0.2);
        const double strong = BoxGroup(kind, 0, x + 200, 340, 10, 30, 2.0);
        Steps(100);
        float weakHeight = 0.0f, strongHeight = 0.0f;  // over a third of a second: they may still sway
        for (int i = 0; i < 20; ++i, Steps(1)) weakHeight += GroupExtent(weak).Height(), strongHeight += GroupExtent(strong).Height();
        EXPECT_GT(strongHeight / 20.0f, weakHeight / 20.0f + 5.0f);
        EXPECT_LT(weakHeight / 20.0f, 58.0f);
    }
}

// Touching colour-mixing particles take on each other's colour; others keep theirs.
TEST_F(PhysicsParticlesTest, ColourMixingParticlesBlend) {
    MakeWorld(0.1);
    Call("physics_world_gravity", nullptr, {0, 0});
    Call("physics_particle_set_radius", nullptr, {2.0});
    for (uint32_t f : {PARTICLE_FLAG_COLOUR_MIXING, PARTICLE_FLAG_WATER}) {
        const double x = f == PARTICLE_FLAG_WATER ? 100 : 0;
        Call("physics_particle_create", nullptr, {double(f), x, 0, 0, 0, 0x0000FF, 1, 0});
        Call("physics_particle_create", nullptr, {double(f), x + 2.5, 0, 0, 0, 0xFF0000, 1, 0});
    }
    Steps(30);
    const PhysicsParticleSystem& ps = *room->physicsWorld->particles;
    const uint32_t red = ps.colour[0] & 0xFF, blue = (ps.colour[0] >> 16) & 0xFF;
    EXPECT_GT(blue, 60u);  // the red one has taken much of the blue
    EXPECT_LT(red, 200u);
    EXPECT_EQ(ps.colour[0] >> 24, 255u);  // alpha is the same in both: unchanged
    EXPECT_EQ(ps.colour[2] & 0xFFFFFFu, 0x0000FFu);
    EXPECT_EQ(ps.colour[3] & 0xFFFFFFu, 0xFF0000u);
}

// A rigid group thrown and spun in empty space keeps its shape and reports where it is, how it has
// turned and how fast; a solid group is not entered by other particles, a plain one is.
TEST_F(PhysicsParticlesTest, RigidGroupsMoveAsOneAndSolidGroupsKeepOthersOut) {
    MakeWorld(0.1);
    Call("physics_world_gravity", nullptr, {0, 0});
    Call("physics_particle_set_radius", nullptr, {2.0});
    const double rigid = BoxGroup(0, PARTICLE_GROUP_RIGID, 100, 100, 15, 6, 1, 60, -30, 90);
    const PhysicsParticleSystem& ps = *room->physicsWorld->particles;
    const PhysicsParticleGroup* g = ps.table[size_t(rigid)];
    const float across = b2Distance(ps.position[size_t(g->first)], ps.position[size_t(g->first + g->count - 1)]);
    Steps(60);  // one second
    EXPECT_NEAR(Call("physics_particle_group_get_x", nullptr, {rigid}), 160.0, 1.0);
    EXPECT_NEAR(Call("physics_particle_group_get_y", nullptr, {rigid}), 70.0, 1.0);
    EXPECT_NEAR(Call("physics_particle_group_get_angle", nullptr, {rigid}), 90.0, 2.0);
    EXPECT_NEAR(Call("physics_particle_group_get_vel_x", nullptr, {rigid}), 60.0, 1.0);
    EXPECT_NEAR(Call("physics_particle_group_get_vel_y", nullptr, {rigid}), -30.0, 1.0);
    EXPECT_NEAR(Call("physics_particle_group_get_ang_vel", nullptr, {rigid}), 90.0, 2.0);
    EXPECT_NEAR(b2Distance(ps.position[size_t(g->first)], ps.position[size_t(g->first + g->count - 1)]), across, 1e-3f);
    // A plain group turns its frame with nothing: its place and angle stay where it was made.
    const double plain = BoxGroup(0, 0, 300, 300, 5, 5, 1, 0, 0, 90);
    Steps(30);
    EXPECT_EQ(Call("physics_particle_group_get_x", nullptr, {plain}), 300.0);
    EXPECT_EQ(Call("physics_particle_group_get_angle", nullptr, {plain}), 0.0);

    // A block of particles thrown at a group held against a wall: how many end up inside the group?
    auto inside = [&](uint32_t groupFlags, float y) {
        StaticBox(621, y, 10, 20);
        const double target = BoxGroup(0, groupFlags, 600, y, 10, 10);
        const Extent t = GroupExtent(target);
        const double thrown = BoxGroup(0, 0, 560, y, 6, 6, 1, 150, 0);
        Steps(30);
        const PhysicsParticleGroup* s = ps.table[size_t(thrown)];
        int32_t n = 0;
        for (int32_t i = s->first; i < s->first + s->count; ++i) {
            const b2Vec2 p = 10.0f * ps.position[size_t(i)];
            n += p.x > t.left + 2.0f && p.x < t.right - 2.0f && p.y > t.top + 2.0f && p.y < t.bottom - 2.0f ? 1 : 0;
        }
        return n;
    };
    const int32_t intoPlain = inside(0, 500), intoSolid = inside(PARTICLE_GROUP_SOLID, 700);
    EXPECT_GE(intoPlain, 3);
    EXPECT_EQ(intoSolid, 0);
}

// Particles and bodies push each other, each by its mass: a box lighter than the liquid floats on a
// pool, a heavier one goes to the floor; particles under a floating box hold it up and particles
// near a kinematic box moving through the pool are pushed along.
TEST_F(PhysicsParticlesTest, BodiesFloatOrSinkByTheirDensity) {
    MakeWorld(0.1);
    Call("physics_particle_set_radius", nullptr, {2.0});
    // A tank 120 pixels wide: floor at y = 300, walls either side.
    StaticBox(160, 310, 80, 10);
    StaticBox(90, 220, 10, 90);
    StaticBox(230, 220, 10, 90);
    BoxGroup(0, 0, 160, 260, 59, 39);  // 80 pixels of liquid once settled (the surface near y = 220)
    Steps(60);
    const PhysicsParticleSystem& ps = *room->physicsWorld->particles;
    float surface = 1e30f;
    for (int32_t i = 0; i < ps.Count(); ++i) surface = std::min(surface, ps.position[size_t(i)].y * 10.0f);
    EXPECT_GT(surface, 215.0f);
    EXPECT_LT(surface, 235.0f);
    CInstance* light = Make(thing, 130, 190);
    Bind(BoxFixture(8, 8, 0.3), light);
    CInstance* heavy = Make(thing, 190, 190);
    Bind(BoxFixture(8, 8, 6.0), heavy);
    Steps(240);
    EXPECT_LT(light->y, surface + 8.0f) << "the light box floats, its top above the surface";
    EXPECT_GT(light->y, surface - 8.0f);
    EXPECT_GT(heavy->y, 280.0) << "the heavy box is at the floor";
    EXPECT_LT(heavy->y, 293.0);
    // A kinematic paddle swept through the liquid drags it along.
    CInstance* paddle = Make(thing, 110, 270);
    const int32_t kinematic = BoxFixture(4, 10, 0);
    Call("physics_fixture_set_kinematic", nullptr, {double(kinematic)});
    Bind(kinematic, paddle);
    paddle->physicsBody->SetLinearVelocity(6.0f, 0.0f);  // 60 pixels per second
    Steps(10);
    float pushed = 0.0f;
    for (int32_t i = 0; i < ps.Count(); ++i) {
        const b2Vec2 p = 10.0f * ps.position[size_t(i)];
        if (std::fabs(p.y - 270.0f) < 8.0f && p.x > paddle->x + 4.0f && p.x < paddle->x + 8.0f)
            pushed = std::max(pushed, ps.velocity[size_t(i)].x * 10.0f);
    }
    EXPECT_GT(pushed, 40.0f);
}

// In empty space a block of particles thrown at a free box gives it the momentum it loses: the
// particles' mass is the system's density times the spacing squared, the box's its own.
TEST_F(PhysicsParticlesTest, ParticlesHandTheirMomentumToABody) {
    MakeWorld(0.1);
    Call("physics_world_gravity", nullptr, {0, 0});
    Call("physics_particle_set_radius", nullptr, {2.0});
    Call("physics_particle_set_density", nullptr, {2.0});
    CInstance* box = Make(thing, 200, 100);
    Bind(BoxFixture(10, 10, 1.0), box);
    const double block = BoxGroup(0, 0, 150, 100, 9, 9, 1, 100, 0);
    const PhysicsParticleSystem& ps = *room->physicsWorld->particles;
    const float particleMass = 2.0f * 0.3f * 0.3f;  // density x spacing (0.3 m) squared
    EXPECT_NEAR(Call("physics_particle_group_get_mass", nullptr, {block}), particleMass * ps.Count(), 1e-3);
    const b2Body* body = box->physicsBody->body;
    const float before = particleMass * ps.Count() * 10.0f;  // metres per second
    Steps(60);
    float particles = 0.0f;
    for (int32_t i = 0; i < ps.Count(); ++i) particles += particleMass * ps.velocity[size_t(i)].x;
    const float boxMomentum = body->GetMass() * body->GetLinearVelocity().x;
    // As a block and a box that end up moving together: 8.8 kg at 10 m/s and 4 kg share 6.9 m/s.
    EXPECT_GT(boxMomentum, 0.25f * before) << "the box was pushed along";
    EXPECT_NEAR(particles + boxMomentum, before, 0.1f * before);
    EXPECT_GT(box->x, 210.0f);
}

}  // namespace
