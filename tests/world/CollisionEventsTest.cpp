// The collision pass on both roads of the spatial-index option: which pairs
// get their events, how often, and where solid instances end.
#include "CollisionWorld.h"

#include <algorithm>
#include <map>
#include <random>

using eventworld::g_Actions;
using eventworld::g_Ran;

namespace {

// Parameter: the spatial-index option.
class CollisionEventsTest : public CollisionWorld, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        CollisionWorld::SetUp();
        g_OptionInstanceSpatialIndex = GetParam();
    }
};

INSTANTIATE_TEST_SUITE_P(BothRoads, CollisionEventsTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Index" : "PairList"; });

TEST_P(CollisionEventsTest, SolidInstancesThatMeetGetEventsAndEndWhereTheyWere) {
    const int32_t box = Square(10);
    const int32_t a = AddShaped("oA", box, true, {});
    const int32_t b = AddShaped("oB", box, true, {{EV_COLLISION, a, 2}});
    game.objects[static_cast<size_t>(a)]->events[EV_COLLISION].push_back({b, 1});
    Load();
    CInstance* left = Make(a, 0, 0);
    CInstance* right = Make(b, 12, 0);
    CInstance* far = Make(a, 80, 80);  // meets nobody: keeps its move
    left->SetHSpeed(5);
    right->SetHSpeed(-5);
    far->SetHSpeed(3);
    MoveAndCollide();
    auto events = Collisions();
    std::sort(events.begin(), events.end());
    EXPECT_EQ(events, (std::vector<std::pair<int32_t, int32_t>>{{left->id, b}, {right->id, a}}));
    EXPECT_FLOAT_EQ(left->x, 0.0f);
    EXPECT_FLOAT_EQ(right->x, 12.0f);
    EXPECT_FLOAT_EQ(far->x, 83.0f);
}

TEST_P(CollisionEventsTest, NonSolidPartnerOfASolidIsPutBackToo) {
    const int32_t box = Square(10);
    const int32_t wall = AddShaped("oWall", box, true, {});
    const int32_t ball = AddShaped("oBall", box, false, {{EV_COLLISION, wall, 1}});
    Load();
    CInstance* w = Make(wall, 20, 0);
    CInstance* p = Make(ball, 5, 0);
    p->SetHSpeed(8);
    MoveAndCollide();
    EXPECT_EQ(Collisions(), (std::vector<std::pair<int32_t, int32_t>>{{p->id, wall}}));
    EXPECT_FLOAT_EQ(p->x, 5.0f);
    EXPECT_FLOAT_EQ(w->x, 20.0f);
}

TEST_P(CollisionEventsTest, HandlerThatClearsSolidStopsTheSecondStep) {
    const int32_t box = Square(10);
    const int32_t wall = AddShaped("oWall", box, false, {});
    const int32_t ball = AddShaped("oBall", box, true, {{EV_COLLISION, wall, 1}});
    Load();
    Make(wall, 20, 0);
    CInstance* p = Make(ball, 5, 0);
    p->SetHSpeed(8);
    // Turning back would take it clear of the wall if it were stepped again.
    g_Actions[1] = [](CInstance* self, CInstance*) {
        self->solid = false;
        self->SetHSpeed(-8);
    };
    MoveAndCollide();
    EXPECT_FLOAT_EQ(p->x, 5.0f);
    EXPECT_FLOAT_EQ(p->hspeed, -8.0f);
}

TEST_P(CollisionEventsTest, HandlerThatKeepsSolidSteppedAgain) {
    const int32_t box = Square(10);
    const int32_t wall = AddShaped("oWall", box, true, {});
    const int32_t ball = AddShaped("oBall", box, false, {{EV_COLLISION, wall, 1}});
    Load();
    Make(wall, 20, 0);
    CInstance* p = Make(ball, 5, 0);
    p->SetHSpeed(8);
    g_Actions[1] = [](CInstance* self, CInstance*) { self->SetHSpeed(-8); };
    MoveAndCollide();
    EXPECT_FLOAT_EQ(p->x, -3.0f);  // put back to 5, then stepped once more the new way
}

TEST_P(CollisionEventsTest, SelfCollidingTypeEventsPerStep) {
    const int32_t box = Square(10);
    const int32_t o = AddShaped("oSelf", box, false, {});
    game.objects[static_cast<size_t>(o)]->events[EV_COLLISION].push_back({o, 1});
    Load();
    CInstance* p = Make(o, 0, 0);
    CInstance* q = Make(o, 5, 0);
    MoveAndCollide();
    // The pair list handles (p, q) and again (q, p); the index records a
    // pair once, since the second query finds an instance already queried.
    const size_t each = GetParam() ? 1u : 2u;
    std::map<int32_t, size_t> count;
    for (const auto& c : Collisions()) ++count[c.first];
    EXPECT_EQ(count[p->id], each);
    EXPECT_EQ(count[q->id], each);
}

TEST_P(CollisionEventsTest, StillOverlappingInstancesCollideEveryStep) {
    const int32_t box = Square(10);
    const int32_t a = AddShaped("oA", box, false, {});
    const int32_t b = AddShaped("oB", box, false, {{EV_COLLISION, a, 1}});
    Load();
    Make(a, 0, 0);
    CInstance* still = Make(b, 5, 5);
    Make(a, 50, 50);  // near nobody
    // Nobody moves: on the index road only the re-queued partner keeps the
    // pair in view. Only oB has a handler, so one event a step.
    for (int s = 1; s <= 4; ++s) {
        MoveAndCollide();
        const std::vector<std::pair<int32_t, int32_t>> expected(static_cast<size_t>(s), {still->id, a});
        EXPECT_EQ(Collisions(), expected) << "step " << s;
    }
}

// The same moving crowd on both roads gives the same events in each step
// (the order within a step may differ: the roads meet the pairs in another order).
class CollisionRoadsTest : public CollisionWorld {
protected:
    // Runs the crowd from an empty world with the option given.
    std::vector<std::vector<std::pair<int32_t, int32_t>>> Run(bool option) {
        {
            SetUp();
            game.objects.clear();
            g_OptionInstanceSpatialIndex = option;
            const int32_t box = Square(10);
            const int32_t a = AddShaped("oA", box, false, {});
            const int32_t b = AddShaped("oB", box, false, {{EV_COLLISION, a, 1}});
            game.objects[static_cast<size_t>(a)]->events[EV_COLLISION].push_back({b, 2});
            Load();
            std::mt19937 rng(99);
            for (int k = 0; k < 40; ++k) {
                CInstance* i = Make(k % 2 ? a : b, static_cast<float>(rng() % 200), static_cast<float>(rng() % 200));
                i->SetHSpeed(static_cast<float>(static_cast<int>(rng() % 7) - 3));
                i->SetVSpeed(static_cast<float>(static_cast<int>(rng() % 7) - 3));
            }
            std::vector<std::vector<std::pair<int32_t, int32_t>>> trace;
            for (int s = 0; s < 25; ++s) {
                g_Ran.clear();
                MoveAndCollide();
                auto events = Collisions();
                std::sort(events.begin(), events.end());
                trace.push_back(events);
                // Keep the crowd inside: wrap around the 200 × 200 field.
                for (CInstance* i = room->active.first; i != nullptr; i = i->next) {
                    if (i->x < 0 || i->x > 200) i->SetHSpeed(-i->hspeed);
                    if (i->y < 0 || i->y > 200) i->SetVSpeed(-i->vspeed);
                }
            }
            TearDown();
            return trace;
        }
    }
};

TEST_F(CollisionRoadsTest, BothRoadsGiveTheSameEvents) {
    TearDown();
    const auto withList = Run(false);
    const auto withIndex = Run(true);
    SetUp();
    size_t total = 0;
    for (const auto& step : withList) total += step.size();
    EXPECT_GT(total, 20u);  // the crowd does meet
    EXPECT_EQ(withIndex, withList);
}

class CollisionIndexQueueTest : public CollisionWorld {
protected:
    void SetUp() override {
        CollisionWorld::SetUp();
        g_OptionInstanceSpatialIndex = true;
    }
};

TEST_F(CollisionIndexQueueTest, QueriedOnlyWhileQueuedOrAnimatedPrecise) {
    const int32_t box = Square(10);
    const int32_t animated = Square(10, 10, 3, true);
    const int32_t a = AddShaped("oA", box, false, {});
    const int32_t b = AddShaped("oB", box, false, {{EV_COLLISION, a, 1}});
    const int32_t c = AddShaped("oC", animated, false, {});
    Load();
    CInstance* apart1 = Make(a, 0, 0);
    CInstance* apart2 = Make(b, 50, 0);
    CInstance* spinner = Make(c, 100, 100);
    spinner->GetBoundingBox();
    HandleCollision();
    // Still and apart: nobody is queued again, except the precise animated one.
    EXPECT_EQ(InstanceQueue_Count(g_CheckQueue), 1);
    EXPECT_EQ(g_CheckQueue.head.next->instance, spinner);
    EXPECT_EQ(apart1->queryStamp, g_CollisionQueryStamp - 1);
    EXPECT_EQ(apart2->queryStamp, g_CollisionQueryStamp - 1);
    HandleCollision();
    EXPECT_EQ(apart1->queryStamp, g_CollisionQueryStamp - 2);  // not queried this time
    EXPECT_EQ(spinner->queryStamp, g_CollisionQueryStamp - 1);
}

TEST_F(CollisionIndexQueueTest, WithoutAnIndexThePassOnlyAdvancesTheStampAndEmptiesTheQueue) {
    // An instance made outside the room's create commands: queued, no index made.
    auto* loose = new CInstance(0, 0, 100500, -1, false);
    loose->SetPosition(5, 5);
    ASSERT_EQ(g_CollisionTree, nullptr);
    ASSERT_FALSE(g_CheckQueue.Empty());
    const int32_t stamp = g_CollisionQueryStamp;
    HandleCollision();
    EXPECT_EQ(g_CollisionQueryStamp, stamp + 1);
    EXPECT_TRUE(g_CheckQueue.Empty());
    EXPECT_EQ(loose->queryStamp, -1);
    delete loose;
}

}  // namespace
