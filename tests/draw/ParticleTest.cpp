// Particle types, systems and emitters: one update's passes with a fixed
// seed, spawning (chances, deaths, steps and the loops that must stop),
// emitter regions, the ready-made effects' speed factor, the built-ins'
// answers, and drawing on a real device (quad size, order, an explosion
// against its stored picture).
#include <cmath>

#include "DrawWorld.h"
#include "core/Common_Random.h"
#include "core/FrameTimer.h"
#include "core/Game_Header.h"
#include "draw/Function_Particle.h"
#include "draw/Particle_Draw.h"
#include "world/Particle_Effects.h"
#include "world/Particle_Main.h"
#include "gfx/Colour_Convert.h"
#include "gfx/GPUState.h"
#include "gfx/Image_Embedded.h"

namespace {

using drawworld::Picture;

class Particles : public DrawWorld {
protected:
    int32_t ps = -1;

    void SetUp() override {
        DrawWorld::SetUp();
        int32_t id;
        if (!Function_Find("part_type_create", &id)) InitParticleFunctions();
        Particle_Init();
        EmbeddedImage_RegisterTable(EmbeddedImage_BuiltinTable());
        Random_Seed(1234);
        ps = ParticleSystem_Create();
    }
    void TearDown() override {
        Particle_Shutdown();
        g_NewerLayout = false;
        DrawWorld::TearDown();
    }
    const std::vector<SParticle>& Live() { return ParticleSystem_Get(ps)->particles; }
    int32_t CountErrors(const std::string& text) {
        const std::string all = Errors();
        int32_t n = 0;
        for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
        return n;
    }
};

TEST_F(Particles, GravityDownwardsMovesOneTwoThreePixelsAndStreamsAgeFromTheNextUpdate) {
    const int32_t t = ParticleType_Create();
    ParticleType_Gravity(t, 1.0f, 270.0f);
    Particle_Create(ps, 10, 20, t, 1);
    float y = 20.0f;
    for (float step : {1.0f, 2.0f, 3.0f}) {
        ParticleSystem_Update(ps);
        ASSERT_EQ(Live().size(), 1u);
        EXPECT_NEAR(Live()[0].y - y, step, 1e-4);
        EXPECT_NEAR(Live()[0].x, 10.0f, 1e-4);
        y = Live()[0].y;
    }
    EXPECT_NEAR(Live()[0].direction, 270.0f, 1e-3);

    // A stream's particles appear at the end of an update, not yet aged.
    const int32_t e = Emitter_Create(ps);
    Emitter_Region(ps, e, 0, 10, 0, 10, kEmitterRectangle, kDistrLinear);
    Emitter_Stream(ps, e, t, 3);
    ParticleSystem_Update(ps);
    ASSERT_EQ(Live().size(), 4u);
    for (size_t i = 1; i < 4; ++i) EXPECT_EQ(Live()[i].age, 0);
    EXPECT_EQ(Live()[0].age, 4);
}

TEST_F(Particles, DeathsAndStepsSpawnByTheirChancesAndShortLivesDieBeforeMoving) {
    const int32_t spark = ParticleType_Create(), ember = ParticleType_Create();
    ParticleType_Life(spark, 1, 1);
    ParticleType_Speed(spark, 5, 5, 0, 0);
    ParticleType_Death(spark, -1, ember);  // -1: one, every time
    Particle_Create(ps, 7, 8, spark, 50);
    ParticleSystem_Update(ps);
    ASSERT_EQ(Live().size(), 50u);
    for (const SParticle& p : Live()) {
        EXPECT_EQ(p.type, ember);
        EXPECT_EQ(p.age, 1);  // spawned in the ageing pass, aged by it
        EXPECT_EQ(p.x, 7.0f);  // the spark died before the motion pass
    }

    // -4: one with a chance of one in four.
    Particle_ClearAll(ps);
    ParticleType_Death(spark, -4, ember);
    Particle_Create(ps, 0, 0, spark, 4000);
    ParticleSystem_Update(ps);
    EXPECT_GT(Live().size(), 850u);
    EXPECT_LT(Live().size(), 1150u);

    // A burst of -1 always emits one.
    Particle_ClearAll(ps);
    const int32_t e = Emitter_Create(ps);
    for (int i = 0; i < 20; ++i) Emitter_Burst(ps, e, ember, -1);
    EXPECT_EQ(Particle_Count(ps), 20);
}

TEST_F(Particles, SpawningOwnKindIsReportedOnceAndLoopsOfTypesStopWithoutHanging) {
    const int32_t a = ParticleType_Create();
    ParticleType_Life(a, 10, 10);
    ParticleType_Step(a, 1, a);
    Particle_Create(ps, 0, 0, a, 5);
    for (int i = 0; i < 3; ++i) ParticleSystem_Update(ps);
    EXPECT_EQ(Particle_Count(ps), 5);
    EXPECT_EQ(CountErrors("a particle cannot spawn another of the same type"), 1);

    // Dying into its own kind is allowed: one generation per update.
    const int32_t b = ParticleType_Create();
    ParticleType_Life(b, 2, 2);
    ParticleType_Death(b, 1, b);
    const int32_t other = ParticleSystem_Create();
    Particle_Create(other, 0, 0, b, 3);
    for (int i = 0; i < 6; ++i) ParticleSystem_Update(other);
    EXPECT_EQ(Particle_Count(other), 3);

    // Lives of one step and a death type leading back: without a bound one
    // update would never end. It stops, and says so once.
    const int32_t c = ParticleType_Create(), d = ParticleType_Create();
    ParticleType_Life(c, 1, 1);
    ParticleType_Life(d, 1, 1);
    ParticleType_Death(c, 2, d);
    ParticleType_Death(d, 2, c);
    const int32_t loop = ParticleSystem_Create();
    Particle_Create(loop, 0, 0, c, 10);
    ParticleSystem_Update(loop);
    ParticleSystem_Update(loop);
    EXPECT_LT(Particle_Count(loop), 100000);
    EXPECT_EQ(CountErrors("spawn one another without end"), 1);

    // Two types that step-spawn each other loop inside one update too.
    const int32_t e = ParticleType_Create(), f = ParticleType_Create();
    ParticleType_Step(e, 1, f);
    ParticleType_Step(f, 1, e);
    const int32_t steps = ParticleSystem_Create();
    Particle_Create(steps, 0, 0, e, 1);
    ParticleSystem_Update(steps);
    EXPECT_LT(Particle_Count(steps), 100);
    EXPECT_EQ(CountErrors("spawn one another without end"), 2);
}

TEST_F(Particles, AnEmptyRangeDrawsNoRandomNumberAndDistributionsStayInTheirRange) {
    Random_Seed(99);
    const uint32_t expected = Random_Next();
    Random_Seed(99);
    EXPECT_EQ(Particle_RandomValue(5.0f, 5.0f, kDistrLinear), 5.0f);
    EXPECT_EQ(Particle_RandomValue(5.0f, 2.0f, kDistrGaussian), 5.0f);
    EXPECT_EQ(Random_Next(), expected);

    // Gaussian crowds the middle, inverse gaussian both ends.
    int middle = 0, ends = 0;
    for (int i = 0; i < 4000; ++i) {
        const float g = Particle_RandomValue(10.0f, 20.0f, kDistrGaussian);
        const float v = Particle_RandomValue(10.0f, 20.0f, kDistrInvGaussian);
        ASSERT_GE(g, 10.0f);
        ASSERT_LE(g, 20.0f);
        ASSERT_GE(v, 10.0f);
        ASSERT_LE(v, 20.0f);
        middle += std::fabs(g - 15.0f) < 2.5f;
        ends += std::fabs(v - 15.0f) > 2.5f;
    }
    EXPECT_GT(middle, 3000);  // a uniform value would land there half the time
    EXPECT_GT(ends, 3000);
}

TEST_F(Particles, EmitterRegionsKeepEveryParticleInsideTheirShape) {
    const int32_t t = ParticleType_Create();
    struct Case {
        int32_t shape, distribution;
    };
    for (Case c : {Case{kEmitterRectangle, kDistrLinear}, Case{kEmitterEllipse, kDistrLinear},
                   Case{kEmitterEllipse, kDistrGaussian}, Case{kEmitterEllipse, kDistrInvGaussian},
                   Case{kEmitterDiamond, kDistrLinear}, Case{kEmitterLine, kDistrLinear}}) {
        SCOPED_TRACE(testing::Message() << "shape " << c.shape << " distribution " << c.distribution);
        Particle_ClearAll(ps);
        const int32_t e = Emitter_Create(ps);
        Emitter_Region(ps, e, 100, 300, 50, 150, c.shape, c.distribution);
        Emitter_Burst(ps, e, t, 500);
        ASSERT_EQ(Particle_Count(ps), 500);
        for (const SParticle& p : Live()) {
            const double u = (p.x - 100.0) / 200.0 - 0.5, v = (p.y - 50.0) / 100.0 - 0.5;
            ASSERT_LE(std::fabs(u), 0.5 + 1e-6);
            ASSERT_LE(std::fabs(v), 0.5 + 1e-6);
            if (c.shape == kEmitterEllipse) {
                ASSERT_LE(u * u + v * v, 0.25 + 1e-6);
            } else if (c.shape == kEmitterDiamond) {
                ASSERT_LE(std::fabs(u) + std::fabs(v), 0.5 + 1e-6);
            } else if (c.shape == kEmitterLine) {
                ASSERT_NEAR(u, v, 1e-5);  // on the diagonal
            }
        }
        Emitter_Destroy(ps, e);
    }
    // A destroyed emitter's slot is reused by the next create, cleared.
    EXPECT_EQ(Emitter_Create(ps), 0);
    EXPECT_EQ(ParticleSystem_Get(ps)->emitters.size(), 1u);
}

TEST_F(Particles, TypesKeepTheirRulesThroughClearsColoursAndDestruction) {
    const int32_t t = ParticleType_Create();
    ParticleType_Blend(t, true);
    ParticleType_Size(t, 3, 4, 1, 0);
    ParticleType_Clear(t);
    EXPECT_TRUE(ParticleType_Get(t)->additive);  // clearing keeps the blend
    EXPECT_EQ(ParticleType_Get(t)->sizeMax, 1.0f);

    // A given colour survives one-colour types and is replaced for two colours.
    ParticleType_Colour1(t, 0x0000FF);
    const int32_t two = ParticleType_Create();
    ParticleType_Colour2(two, 0x0000FF, 0xFF0000);
    ParticleType_Life(two, 10, 10);
    Particle_CreateColour(ps, 0, 0, t, 0x00FF00, 1);
    Particle_CreateColour(ps, 0, 0, two, 0x00FF00, 1);
    ParticleSystem_Update(ps);
    EXPECT_EQ(Live()[0].colour, 0x00FF00);
    EXPECT_EQ(Live()[1].colour, int32_t(Colour_Merge(0x0000FF, 0xFF0000, 0.1f)));

    // A destroyed type's particles age and die, unmoved.
    ParticleType_Speed(two, 5, 5, 0, 0);
    ParticleType_Destroy(two);
    const float x = Live()[1].x;
    for (int i = 0; i < 8; ++i) ParticleSystem_Update(ps);
    ASSERT_EQ(Particle_Count(ps), 2);
    EXPECT_EQ(Live()[1].x, x);
    ParticleSystem_Update(ps);
    EXPECT_EQ(Particle_Count(ps), 1);
}

TEST_F(Particles, BuiltinsAnswerOneOrZeroAndConvertTheirArguments) {
    const double t = Real("part_type_create", {});
    EXPECT_EQ(Real("part_type_exists", {t}), 1.0);
    EXPECT_EQ(Real("part_type_exists", {t + 1}), 0.0);
    EXPECT_EQ(Real("part_system_exists", {double(ps)}), 1.0);
    EXPECT_EQ(Real("part_system_exists", {-1.0}), 0.0);
    EXPECT_EQ(Real("part_emitter_create", {57.0}), -1.0);
    EXPECT_EQ(Real("part_particles_count", {57.0}), 0.0);
    EXPECT_EQ(Real("part_emitter_exists", {double(ps), 0.0}), 0.0);
    Do("part_type_life", {t, 10.7, 20.2});
    EXPECT_EQ(ParticleType_Get(int32_t(t))->lifeMin, 10);
    EXPECT_EQ(ParticleType_Get(int32_t(t))->lifeMax, 20);
    Do("part_type_blend", {t, 0.5});
    EXPECT_FALSE(ParticleType_Get(int32_t(t))->additive);
    Do("part_type_blend", {t, 0.51});
    EXPECT_TRUE(ParticleType_Get(int32_t(t))->additive);
    Do("part_type_alpha2", {t, 1.0, 0.0});
    EXPECT_EQ(ParticleType_Get(int32_t(t))->alpha2, 0.5f);
    Do("part_particles_create_colour", {double(ps), 5.0, 6.0, t, 255.0, 3.0});
    EXPECT_EQ(Real("part_particles_count", {double(ps)}), 3.0);
    Do("part_particles_create", {double(ps), 5.0, 6.0, t + 7, 3.0});  // no such type: a console line
    EXPECT_NE(std::string(debugText->text ? debugText->text : "").find("particle type does not exist"),
              std::string::npos);
    // The slot of a destroyed system is taken by the next one.
    Do("part_system_destroy", {double(ps)});
    EXPECT_EQ(Real("part_system_create", {}), double(ps));
}

TEST_F(Particles, EffectsScaleBySpeedFactorAndMakeTheirSystemsOnce) {
    EXPECT_EQ(Effect_BelowSystem(), -1);
    EffectClear();  // nothing to clear yet
    EXPECT_EQ(Effect_BelowSystem(), -1);
    struct Case {
        int32_t speed, fps;
        float factor;
    };
    for (Case c : {Case{60, 60, 0.5f}, Case{60, 40, 0.75f}, Case{30, 60, 1.0f}, Case{60, 30, 1.0f}}) {
        room->speed = c.speed;
        g_FramesPerSecond = c.fps;
        EXPECT_FLOAT_EQ(Effect_SpeedFactor(), c.factor) << c.speed << " " << c.fps;
    }
    room->speed = 60;
    g_FramesPerSecond = 60;
    EffectCreate(false, kEffectExplosion, 100, 100, 0, 0x0000FF);
    const int32_t above = Effect_AboveSystem();
    ASSERT_EQ(Particle_Count(above), 21);
    for (int i = 0; i < 20; ++i) {
        const SParticle& p = ParticleSystem_Get(above)->particles[size_t(i)];
        EXPECT_FLOAT_EQ(p.speed, 1.0f);  // small: 2 x 0.5
        EXPECT_GE(p.life, 20);           // round(10 / 0.5) to round(15 / 0.5)
        EXPECT_LE(p.life, 30);
        EXPECT_EQ(p.colour, 0x0000FF);
    }
    EXPECT_EQ(ParticleSystem_Get(above)->particles[20].colour, 0);  // the black core
    EXPECT_EQ(ParticleSystem_Get(Effect_BelowSystem())->depth, 100000.0f);
    EXPECT_EQ(ParticleSystem_Get(above)->depth, -100000.0f);
    // Sizes 1, 3 and -1 are the medium effect: one ring with the medium growth.
    for (int32_t size : {1, 3, -1}) {
        EffectCreate(true, kEffectRing, 0, 0, size, 0);
        EXPECT_FLOAT_EQ(ParticleType_Get(Effect_Type(7))->sizeIncrease, 0.25f * 0.5f);
    }
    EXPECT_EQ(Particle_Count(Effect_BelowSystem()), 3);
    EffectCreate(true, 12, 0, 0, 1, 0);  // no such kind
    EXPECT_EQ(Particle_Count(Effect_BelowSystem()), 3);
    EffectClear();
    EXPECT_EQ(Particle_Count(Effect_BelowSystem()), 0);
    EXPECT_EQ(Particle_Count(above), 0);
    // A game that destroys the types gets new ones at the next effect.
    ParticleType_DestroyAll();
    EffectCreate(true, kEffectSnow, 0, 0, 2, 0xFFFFFF);
    EXPECT_TRUE(ParticleType_Exists(Effect_Type(34)));
    EXPECT_EQ(Particle_Count(Effect_BelowSystem()), 7);
}

// ---- Drawing -------------------------------------------------------------------------------

TEST_F(Particles, AShapeParticleIsAQuadOfSixtyFourTimesItsSizeAndScale) {
    MakeDevice(width, height);
    Particle_CreateTextures();
    const int32_t t = ParticleType_Create();
    ParticleType_Shape(t, 2);  // square: opaque to its border
    ParticleType_Size(t, 0.5f, 0.5f, 0, 0);
    ParticleType_Scale(t, 1.0f, 2.0f);
    ParticleType_Colour1(t, 0x0000FF);  // red
    Particle_Create(ps, 100, 100, t, 1);
    room->colour = 0;
    const Picture p = Frame();
    int minX = width, maxX = -1, minY = height, maxY = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if ((p.At(x, y) & 0xFF0000u) > 0x800000u) {
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
    // The square shape covers the middle nine tenths of its image.
    EXPECT_NEAR(maxX - minX + 1, 32 * 0.9, 1.5);
    EXPECT_NEAR(maxY - minY + 1, 64 * 0.9, 1.5);
    EXPECT_NEAR((minX + maxX) / 2.0, 100, 1.5);
    EXPECT_NEAR((minY + maxY) / 2.0, 100, 1.5);
}

TEST_F(Particles, SystemsDrawByDepthAmongInstancesAndNewestOnTopUnlessReversed) {
    MakeDevice(width, height);
    Particle_CreateTextures();
    const int32_t plain = AddObject("obj_plain", {});
    Load();
    CInstance* front = Make(plain, 140, 140);
    front->SetSpriteIndex(MakeSprite(20, 20, 0xFF00FF00u, 0xFF00FF00u, 0xFF00FF00u, 0xFF00FF00u));
    front->depth = -10;
    const int32_t red = ParticleType_Create(), blue = ParticleType_Create();
    for (int32_t t : {red, blue}) {
        ParticleType_Shape(t, 2);
        ParticleType_Size(t, 0.5f, 0.5f, 0, 0);
    }
    ParticleType_Colour1(red, 0x0000FF);
    ParticleType_Colour1(blue, 0xFF0000);
    Particle_Create(ps, 150, 150, red, 1);
    Particle_Create(ps, 150, 150, blue, 1);  // newer: on top
    ParticleSystem_Depth(ps, 0);
    Picture p = Frame();
    EXPECT_EQ(p.At(145, 145), 0xFF00FF00u);  // the instance in front of the system
    EXPECT_EQ(p.At(162, 162), 0xFF0000FFu);
    ParticleSystem_DrawOrder(ps, false);
    p = Frame();
    EXPECT_EQ(p.At(162, 162), 0xFFFF0000u);
    ParticleSystem_Depth(ps, -20);  // now in front of the instance
    p = Frame();
    EXPECT_EQ(p.At(145, 145), 0xFFFF0000u);
    ParticleSystem_AutomaticDraw(ps, false);
    p = Frame();
    EXPECT_EQ(p.At(162, 162), 0xFF404040u);
}

TEST_F(Particles, ALifelessParticleEndsTheSystemsDrawingAndAdditiveOnesLeaveTheNormalBlend) {
    MakeDevice(width, height);
    Particle_CreateTextures();
    const int32_t glow = ParticleType_Create(), dead = ParticleType_Create();
    for (int32_t t : {glow, dead}) {
        ParticleType_Shape(t, 2);
        ParticleType_Size(t, 0.25f, 0.25f, 0, 0);
    }
    ParticleType_Blend(glow, true);
    ParticleType_Colour1(glow, 0x0000FF);
    ParticleType_Life(dead, 0, 0);
    Particle_Create(ps, 40, 40, glow, 1);
    Particle_Create(ps, 100, 40, dead, 1);  // life 0: drawing stops here
    Particle_Create(ps, 160, 40, glow, 1);
    room->colour = 0;
    const Picture p = Frame();
    EXPECT_EQ(p.At(40, 40) & 0xFFFFFFu, 0xFF0000u);
    EXPECT_EQ(p.At(160, 40) & 0xFFFFFFu, 0u);
    EXPECT_EQ(p.At(100, 40) & 0xFFFFFFu, 0u);
    // The blend is back to normal after additive particles.
    EXPECT_TRUE(Start_Frame());
    ParticleSystem_Draw(ps);
    EXPECT_EQ(GPUState_GetRenderState(RS_DestBlend), 6u);
    End_Frame(false);
}

TEST_F(Particles, AnExplosionMatchesItsPicture) {
    MakeDevice(width, height);
    Particle_CreateTextures();
    room->colour = 0x402010;
    room->speed = 30;
    g_FramesPerSecond = 30;
    Random_Seed(7);
    EffectCreate(false, kEffectExplosion, 100, 120, 2, 0x20A0FF);
    EffectCreate(false, kEffectRing, 230, 120, 1, 0xFFFFFF);
    EffectCreate(true, kEffectFirework, 160, 60, 0, 0x40FF40);
    for (int i = 0; i < 6; ++i) ParticleSystem_UpdateAll();
    // As the window shows it: blending leaves the back buffer's alpha below
    // one where particles fell, which a presented frame does not show.
    Picture p = Frame();
    for (uint32_t& pixel : p.pixels) pixel |= 0xFF000000u;
    drawworld::ExpectMatchesGolden(p, "particle_explosion");
}

}  // namespace
