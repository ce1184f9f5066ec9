/*
 * Walks with-blocks through WithBegin, WithNext and WithEnd over a small object table in which
 * oBall descends from oPiece. Visit makes the three calls in the order they need: WithBegin sets
 * the first self, WithNext moves on until it returns false, and WithEnd puts self and other back.
 * Most tests compare the ids Visit gathered, in order, with those expected for a target. The last
 * one makes the calls itself to look at other inside the block.
 */
#include "InstanceFixture.h"

#include "core/Code_Variable.h"
#include "vm/With.h"

namespace {

class WithTest : public InstanceWorld {
protected:
    // 0 oPiece, 1 oBall (parent 0), 2 oOther
    void SetUp() override {
        InstanceWorld::SetUp();
        std::vector<ObjtObject> o(3);
        o[0].name = "oPiece";
        o[1].name = "oBall";
        o[1].parent = 0;
        o[2].name = "oOther";
        data = new ObjtContainer(o, 15);
        ASSERT_TRUE(data->Load());
        // Both are oOther, so object targets 0 and 1 must leave them out, while TARGET_ALL must
        // include them.
        runner = room->CreateInstanceDepth(0, 0, 2, 100);
        partner = room->CreateInstanceDepth(0, 0, 2, 200);
    }
    void TearDown() override {
        // The world is torn down first, while the object table it was built on still exists.
        InstanceWorld::TearDown();
        delete data;
    }

    // Runs a with-statement as compiled code does; answers the ids of the
    // block's selves and checks that other was the runner throughout.
    std::vector<int32_t> Visit(int32_t target, int32_t* answer = nullptr) {
        CInstance* self = runner;
        CInstance* other = partner;
        std::vector<int32_t> seen;
        WithIterator it;
        int32_t count = WithBegin(&it, &self, &other, target);
        if (answer != nullptr) *answer = count;
        if (count > 0) {
            // WithBegin has already set self to the first instance, so the body comes before the
            // first WithNext.
            do {
                seen.push_back(self->id);
                if (target != TARGET_OTHER) {
                    EXPECT_EQ(other, runner);
                }
            } while (WithNext(&it, &self));
        }
        // Runs for counts of 0 and -1 too, since self, other and the list count must be right
        // after an empty or refused target as well.
        WithEnd(&it, &self, &other);
        EXPECT_EQ(self, runner);
        EXPECT_EQ(other, partner);
        EXPECT_EQ(WithList_Count(), 0);
        return seen;
    }

    ObjtContainer* data = nullptr;
    CInstance* runner = nullptr;
    CInstance* partner = nullptr;
};

TEST_F(WithTest, AllRunsFromTheLastInstanceBackward) {
    CInstance* a = room->CreateInstanceDepth(0, 0, 0, -3);
    CInstance* b = room->CreateInstanceDepth(0, 0, 1, -2);
    CInstance* c = room->CreateInstanceDepth(0, 0, 1, -1);
    int32_t answer = 0;
    // Depth decides, not creation: runner and partner were made first, yet their depths 100 and
    // 200 bring them out before -1, -2 and -3.
    EXPECT_EQ(Visit(TARGET_ALL, &answer), (std::vector<int32_t>{partner->id, runner->id, c->id, b->id, a->id}));
    EXPECT_EQ(answer, 5);
}

TEST_F(WithTest, ObjectTargetsIncludeDescendantsAndSkipTheDeactivated) {
    CInstance* p = room->CreateInstance(0, 0, 0);
    CInstance* b1 = room->CreateInstance(0, 0, 1);
    CInstance* b2 = room->CreateInstance(0, 0, 1);
    CInstance* off = room->CreateInstance(0, 0, 1);
    off->deactivated = true;
    // The parent list holds p, b1, b2 (and the deactivated one) in join order.
    EXPECT_EQ(Visit(0), (std::vector<int32_t>{b2->id, b1->id, p->id}));
    EXPECT_EQ(Visit(1), (std::vector<int32_t>{b2->id, b1->id}));
    EXPECT_TRUE(Visit(77).empty());
}

TEST_F(WithTest, AnInstanceChangedThisStageIsIncluded) {
    CInstance* b = room->CreateInstance(0, 0, 1);
    CInstance* changed = room->CreateInstance(0, 0, 2);
    changed->ChangeObject(1);
    // Not yet in oBall's lists, but gathered from the object change set.
    EXPECT_EQ(Visit(1), (std::vector<int32_t>{changed->id, b->id}));
    // Met twice (already in the list and changed again): gathered once, at
    // its last place.
    b->ChangeObject(1);
    // The candidates are b, changed, b; keeping the last b leaves changed, b, which is walked
    // backward as b, changed.
    EXPECT_EQ(Visit(1), (std::vector<int32_t>{b->id, changed->id}));
}

TEST_F(WithTest, SingleTargetsAndRefusedTargets) {
    CInstance* x = room->CreateInstance(0, 0, 2);
    EXPECT_EQ(Visit(x->id), (std::vector<int32_t>{x->id}));
    EXPECT_EQ(Visit(TARGET_SELF), (std::vector<int32_t>{runner->id}));
    EXPECT_EQ(Visit(TARGET_OTHER), (std::vector<int32_t>{partner->id}));
    // A refused target answers -1, unlike the 0 below for a target that merely matches no live
    // instance.
    for (int32_t refused : {TARGET_NOONE, TARGET_GLOBAL, TARGET_LOCAL}) {
        int32_t answer = 0;
        EXPECT_TRUE(Visit(refused, &answer).empty());
        EXPECT_EQ(answer, -1);
    }
    int32_t answer = 1;
    x->markedDeleted = true;
    EXPECT_TRUE(Visit(x->id, &answer).empty());
    EXPECT_EQ(answer, 0);
    EXPECT_TRUE(Visit(-8, &answer).empty());
    EXPECT_EQ(answer, 0);
}

TEST_F(WithTest, OtherInsideTheBlockIsTheRunnerForOther) {
    CInstance* self = runner;
    CInstance* other = partner;
    WithIterator it;
    ASSERT_EQ(WithBegin(&it, &self, &other, TARGET_OTHER), 1);
    EXPECT_EQ(self, partner);
    EXPECT_EQ(other, runner);
    EXPECT_FALSE(WithNext(&it, &self));
    WithEnd(&it, &self, &other);
    EXPECT_EQ(self, runner);
    EXPECT_EQ(other, partner);
}

}  // namespace
