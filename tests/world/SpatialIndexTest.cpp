// Upkeep of the instance spatial index through the instances' own life:
// creation, moves, destruction, deactivation, mass deletion, and the option
// switched off.
#include "CollisionWorld.h"

#include <random>
#include <set>

#include "world/Collision_Query.h"

namespace {

class SpatialIndexTest : public CollisionWorld {
protected:
    // The instances whose index entries meet a rectangle.
    static std::set<CInstance*> InIndex(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        std::set<CInstance*> out;
        if (g_CollisionTree == nullptr) return out;
        const int32_t lo[2] = {x1, y1}, hi[2] = {x2, y2};
        g_CollisionTree->Search(
            lo, hi, [](CInstance* i, void* c) { return static_cast<std::set<CInstance*>*>(c)->insert(i), true; }, &out);
        return out;
    }
};

TEST_F(SpatialIndexTest, OptionOffMakesNoIndexAndLeavesTheQueuesEmpty) {
    const int32_t o = AddShaped("oBox", Square(10), false, {});
    Load();
    CInstance* a = Make(o, 10, 10);
    a->SetPosition(50, 50);
    a->SetImageXScale(2.0f);
    a->GetBoundingBox();
    HandleCollision();
    a->markedDeleted = true;
    room->RemoveDeleted();
    EXPECT_EQ(g_CollisionTree, nullptr);
    EXPECT_TRUE(g_MovedQueue.Empty());
    EXPECT_TRUE(g_CheckQueue.Empty());
}

TEST_F(SpatialIndexTest, EntriesFollowCreationMovesAndDestruction) {
    g_OptionInstanceSpatialIndex = true;
    const int32_t o = AddShaped("oBox", Square(10), false, {});
    const int32_t ghost = AddShaped("oGhost", Square(10), false, {});
    Load();
    Object_Lookup(ghost)->flags &= ~OBJECT_FLAG_COLLISIONS;  // as object_set_collisions(ghost, false)
    CInstance* a = Make(o, 10, 10);
    CInstance* g = Make(ghost, 10, 10);
    ASSERT_NE(g_CollisionTree, nullptr);
    EXPECT_EQ(InIndex(10, 10, 19, 19), std::set<CInstance*>{a});  // the ghost's type keeps out of the index
    EXPECT_EQ(InstanceQueue_Count(g_CheckQueue), 2);             // both wait for their first check

    CollisionTreeUpdateMoved();  // creation itself queued them as moved
    a->SetPosition(100, 100);
    EXPECT_EQ(InstanceQueue_Count(g_MovedQueue), 1);
    EXPECT_EQ(InIndex(10, 10, 19, 19), std::set<CInstance*>{a});  // not until the moved boxes are brought up to date
    CollisionTreeUpdateMoved();
    EXPECT_TRUE(g_MovedQueue.Empty());
    EXPECT_TRUE(InIndex(10, 10, 19, 19).empty());
    EXPECT_EQ(InIndex(109, 109, 109, 109), std::set<CInstance*>{a});

    g->markedDeleted = true;  // its destruction takes it out of both queues
    room->RemoveDeleted();
    EXPECT_EQ(InstanceQueue_Count(g_CheckQueue), 1);

    a->markedDeleted = true;
    room->RemoveDeleted();
    EXPECT_TRUE(InIndex(-1000, -1000, 1000, 1000).empty());
    EXPECT_TRUE(g_CheckQueue.Empty());
    EXPECT_EQ(g_CollisionTree->Root()->count, 0);
}

TEST_F(SpatialIndexTest, RandomMovesKeepTheIndexEqualToTheBoxes) {
    g_OptionInstanceSpatialIndex = true;
    const int32_t small = AddShaped("oSmall", Square(8), false, {});
    const int32_t big = AddShaped("oBig", Square(24, 12), false, {});
    Load();
    std::mt19937 rng(4242);
    std::uniform_real_distribution<float> pos(-100.0f, 900.0f);
    std::vector<CInstance*> all;
    for (int k = 0; k < 300; ++k) all.push_back(Make(k % 3 == 0 ? big : small, pos(rng), pos(rng)));
    for (int round = 0; round < 30; ++round) {
        for (int k = 0; k < 40; ++k) {
            CInstance* i = all[rng() % all.size()];
            if (i->markedDeleted) continue;
            switch (rng() % 4) {
                case 0: i->SetPosition(pos(rng), pos(rng)); break;
                case 1: i->SetImageXScale(static_cast<float>(rng() % 3) + 0.5f); break;
                case 2: i->SetImageAngle(static_cast<float>(rng() % 360)); break;
                default: i->markedDeleted = true; ++g_DeletedInstanceCount; break;
            }
        }
        room->RemoveDeleted();
        all.clear();
        for (CInstance* i = room->active.first; i != nullptr; i = i->next) all.push_back(i);
        CollisionTreeUpdateMoved();
        for (int q = 0; q < 20; ++q) {
            const int32_t x = static_cast<int32_t>(pos(rng)), y = static_cast<int32_t>(pos(rng));
            std::set<CInstance*> expected;
            for (CInstance* i : all) {
                const int32_t* b = i->GetBoundingBox();
                if (b[2] >= x && x + 60 >= b[0] && b[3] >= y && y + 60 >= b[1]) expected.insert(i);
            }
            ASSERT_EQ(InIndex(x, y, x + 60, y + 60), expected) << "round " << round;
        }
    }
}

TEST_F(SpatialIndexTest, MassDeletionRebuildsTheIndex) {
    g_OptionInstanceSpatialIndex = true;
    const int32_t o = AddShaped("oBox", Square(4), false, {});
    Load();
    std::vector<CInstance*> made;
    for (int k = 0; k < 400; ++k) made.push_back(Make(o, static_cast<float>(k % 20) * 10, static_cast<float>(k / 20) * 10));
    for (int k = 0; k < 300; ++k) {
        made[static_cast<size_t>(k)]->markedDeleted = true;
        ++g_DeletedInstanceCount;
    }
    CollisionTreeUpdateMoved();
    // A dirty box is entered where the instance now is: only a rebuild does
    // that without the moved boxes being brought up to date.
    made[399]->SetPosition(1000, 1000);
    room->RemoveDeleted();
    EXPECT_EQ(g_DeletedInstanceCount, 0);
    EXPECT_EQ(InIndex(-10, -10, 2000, 2000).size(), 100u);
    EXPECT_EQ(InIndex(1000, 1000, 1000, 1000), std::set<CInstance*>{made[399]});
    // A deactivated instance is left out of a rebuild.
    made[398]->deactivated = true;
    CollisionTreeBuild();
    EXPECT_EQ(InIndex(-10, -10, 2000, 2000).size(), 99u);
}

}  // namespace

namespace {

TEST_F(SpatialIndexTest, DirtyBoxFoundDuringASearchLeavesTheIndexAlone) {
    g_OptionInstanceSpatialIndex = true;
    const int32_t o = AddShaped("oBox", Square(10), false, {});
    Load();
    std::vector<CInstance*> made;
    for (int k = 0; k < 60; ++k) made.push_back(Make(o, static_cast<float>(k % 10) * 20, static_cast<float>(k / 10) * 20));
    CollisionTreeUpdateMoved();
    // Moved while deactivated: the update of moved boxes passes it over, so it
    // is live again with a dirty box that no queue holds.
    CInstance* wanderer = made[0];
    wanderer->deactivated = true;
    wanderer->SetPosition(500, 500);
    CollisionTreeUpdateMoved();
    wanderer->deactivated = false;
    ASSERT_TRUE(wanderer->bboxDirty);
    const int32_t levels = CollisionTreeRootLevel();
    EXPECT_EQ(Collision_Rectangle(nullptr, 0, 0, 5, 5, o, false, false), nullptr);  // no longer there
    EXPECT_EQ(CollisionTreeRootLevel(), levels);
    EXPECT_EQ(InIndex(0, 0, 5, 5), std::set<CInstance*>{wanderer});  // the entry waits for the next update
    EXPECT_EQ(Collision_Rectangle(nullptr, 495, 495, 505, 505, o, false, false), wanderer);
    EXPECT_TRUE(InIndex(0, 0, 5, 5).empty());
}

}  // namespace
