// The particle actions and action_effect: the actions' own system and slots
// made on first use, bursts from emitter slots, the report for an emitter slot
// never created, and effects placed from the instance only while relative.
#include <cmath>

#include "core/Error_Report.h"
#include "DrawWorld.h"

#include "core/Common_Random.h"
#include "core/Error.h"
#include "draw/Particle_Draw.h"
#include "world/Particle_Effects.h"
#include "world/Particle_Main.h"
#include "world/Event_Class.h"
#include "world/Function_Action.h"

namespace {

// Reports land here through g_ErrorReportsCollected, which points at it from SetUp until TearDown
// clears the pointer.
std::string g_Reports;

class ActionParticles : public DrawWorld {
protected:
    void SetUp() override {
        DrawWorld::SetUp();
        int32_t id;
        // The action built-ins are registered only if a lookup fails, so a later test does not
        // register them again.
        if (!Function_Find("action_partsyst_create", &id)) InitActionFunctions();
        Particle_Init();
        // A fixed seed gives the random lives and positions the same starting point in each test.
        Random_Seed(99);
        g_Reports.clear();
        g_ErrorReportsCollected = &g_Reports;
    }
    void TearDown() override {
        g_ErrorReportsCollected = nullptr;
        // The switch is global and the effects test leaves it on; without this the next test would
        // start relative.
        g_ArgumentRelative = false;
        Particle_Shutdown();
        DrawWorld::TearDown();
    }
    static void Act(const char* name, std::vector<builtincall::Arg> args, CInstance* self = nullptr) {
        builtincall::Real(name, self, self, std::move(args));
    }
    // The one system that exists (the actions'), or -1.
    static int32_t OnlySystem() {
        int32_t found = -1;
        for (int32_t ps = 0; ps < ParticleSystem_SlotCount(); ++ps)
            if (ParticleSystem_Exists(ps)) {
                // Two or more systems give -2, so a caller's check for at least 0 fails for
                // several systems as it does for none.
                if (found >= 0) return -2;
                found = ps;
            }
        return found;
    }
};

TEST_F(ActionParticles, ALifeActionAloneMakesTheSystemAndTheTypeAndBurstsUseTheSlots) {
    // Type slot 3 gets a life of 10 to 20 with no create action before it, which is what has to
    // bring the system into being.
    Act("action_parttype_life", {3.0, 10.0, 20.0});
    const int32_t ps = OnlySystem();
    ASSERT_GE(ps, 0) << "the action made its system";
    // Emitter slot 0 covers x from 100 to 110 and y from 50 to 60, the bounds checked for each
    // particle below.
    Act("action_partemit_create", {0.0, 0.0, 100.0, 110.0, 50.0, 60.0});  // a rectangle
    // Emitter slot 0 bursts seven particles of type slot 3.
    Act("action_partemit_burst", {0.0, 3.0, 7.0});
    const CParticleSystem* system = ParticleSystem_Get(ps);
    ASSERT_NE(system, nullptr);
    ASSERT_EQ(system->particles.size(), 7u);
    for (const SParticle& p : system->particles) {
        EXPECT_GE(p.life, 10);
        EXPECT_LE(p.life, 20);
        EXPECT_TRUE(p.x >= 100 && p.x <= 110 && p.y >= 50 && p.y <= 60) << p.x << "," << p.y;
    }
    EXPECT_EQ(g_Reports, "");
    // A fresh system start empties the slots: slot 0 holds no emitter any more.
    Act("action_partsyst_create", {5.0});
    // The same burst that worked above; only the new system start lies between, so the report
    // shows that slot 0 was emptied.
    Act("action_partemit_burst", {0.0, 3.0, 7.0});
    EXPECT_EQ(g_Reports, "The particle emitter must first be created.\n");
}

TEST_F(ActionParticles, ABurstFromAnEmitterSlotNeverCreatedIsReportedButStillMakesTheSystem) {
    Act("action_partemit_burst", {4.0, 0.0, 10.0});
    EXPECT_EQ(g_Reports, "The particle emitter must first be created.\n");
    const int32_t ps = OnlySystem();
    ASSERT_GE(ps, 0);
    // The system exists, but the refused burst put no particle in it.
    EXPECT_EQ(Particle_Count(ps), 0);
}

TEST_F(ActionParticles, EffectsCountFromTheInstanceOnlyWhileRelative) {
    CInstance* self = Make(0, 300, 200);
    // The last argument picks the system: 0 puts the effect in the one above, 1 in the one below.
    // The instance stands at (300, 200), but the switch is off, so the effect belongs at (10, 20)
    // itself.
    Act("action_effect", {double(kEffectExplosion), 10.0, 20.0, 1.0, 255.0, 0.0}, self);
    const CParticleSystem* above = ParticleSystem_Get(Effect_AboveSystem());
    ASSERT_NE(above, nullptr);
    ASSERT_FALSE(above->particles.empty());
    // The x and y distances are summed; an effect wrongly counted from the instance would be about
    // 300 + 200 = 500 away, far past the 40 allowed for spread.
    for (const SParticle& p : above->particles) EXPECT_LT(std::fabs(p.x - 10) + std::fabs(p.y - 20), 40) << p.x;
    EffectClear();
    g_ArgumentRelative = true;
    // Now relative: 300 + 10 and 200 + 20 put the effect at (310, 220).
    Act("action_effect", {double(kEffectExplosion), 10.0, 20.0, 1.0, 255.0, 1.0}, self);
    const CParticleSystem* below = ParticleSystem_Get(Effect_BelowSystem());
    ASSERT_NE(below, nullptr);
    ASSERT_FALSE(below->particles.empty());
    for (const SParticle& p : below->particles) EXPECT_LT(std::fabs(p.x - 310) + std::fabs(p.y - 220), 40) << p.x;
}

}  // namespace
