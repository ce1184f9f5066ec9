// Collision and instance queries: candidates and exclusions, nearest and
// furthest, counting with pending object changes, destroying and changing at
// a point, the place tests, and the index road against the list walk.
#include "CollisionWorld.h"

#include <cstring>
#include <random>

#include "core/TypedValue.h"
#include "world/Collision_Query.h"

using eventworld::g_Actions;

namespace {

class CollisionQueryTest : public CollisionWorld {};

TEST_F(CollisionQueryTest, PointQueryCandidatesAndNotMe) {
    const int32_t box = Square(10);
    const int32_t o = AddShaped("oBox", box, false, {});
    const int32_t child = AddShaped("oChild", box, false, {}, o);
    Load();
    CInstance* me = Make(o, 0, 0);
    CInstance* other = Make(o, 5, 5);
    CInstance* kid = Make(child, 100, 100);
    EXPECT_EQ(Collision_Point(me, 6, 6, o, false, true), other);      // not me: the other of my type
    EXPECT_EQ(Collision_Point(me, 6, 6, o, false, false), me);        // else the first candidate
    EXPECT_EQ(Collision_Point(me, 1, 1, me->id, false, true), nullptr);  // my own id under not-me
    EXPECT_EQ(Collision_Point(me, 1, 1, me->id, false, false), me);
    EXPECT_EQ(Collision_Point(me, 101, 101, o, false, false), kid);   // descendants count
    EXPECT_EQ(Collision_Point(me, 101, 101, QUERY_ALL, false, false), kid);
    EXPECT_EQ(Collision_Point(me, 1, 1, -1, false, false), nullptr);  // self is no object
    EXPECT_EQ(Collision_Point(me, 1, 1, 999, false, false), nullptr);
    other->deactivated = true;
    EXPECT_EQ(Collision_Point(me, 6, 6, o, false, true), nullptr);    // not live
    EXPECT_EQ(Collision_Rectangle(me, 90, 90, 100, 120, QUERY_ALL, false, false), kid);
    EXPECT_EQ(Collision_Rectangle(me, 90, 90, 99.5f, 120, QUERY_ALL, false, false), nullptr);
    EXPECT_EQ(Collision_Line(me, 90, 95, 120, 105, child, false, false), kid);
    EXPECT_EQ(Collision_Ellipse(me, 95, 95, 115, 115, o, false, false), kid);
    EXPECT_EQ(Collision_Ellipse(me, 109, 109, 130, 130, o, false, false), nullptr);  // only the box corner is inside the square
    EXPECT_EQ(Collision_Ellipse(me, 120, 120, 140, 140, o, false, false), nullptr);
    EXPECT_EQ(Instance_Position(6, 6, o), me);
    EXPECT_TRUE(Collision_PositionMeeting(101, 101, kid->id));
    EXPECT_FALSE(Collision_PositionMeeting(6, 6, other->id));
}

TEST_F(CollisionQueryTest, NearestAndFurthest) {
    const int32_t o = AddShaped("oBox", Square(4), false, {});
    const int32_t p = AddShaped("oOther", Square(4), false, {});
    Load();
    CInstance* first = Make(o, 10, 0);
    CInstance* tie = Make(o, -10, 0);  // as near as first, but later
    CInstance* far = Make(o, 0, 50);
    CInstance* otherType = Make(p, 1, 1);
    EXPECT_EQ(Instance_Nearest(0, 0, o), first);
    EXPECT_EQ(Instance_Furthest(0, 0, o), far);
    EXPECT_EQ(Instance_Nearest(0, 0, QUERY_ALL), otherType);
    EXPECT_EQ(Instance_Nearest(10, 0, o), first);          // may be the caller itself
    EXPECT_EQ(Instance_Nearest(0, 0, first->id), nullptr);  // ids give none
    EXPECT_EQ(Instance_Nearest(0, 0, 77), nullptr);
    first->markedDeleted = true;
    EXPECT_EQ(Instance_Nearest(0, 0, o), tie);
}

TEST_F(CollisionQueryTest, CountSeesPendingObjectChanges) {
    const int32_t a = AddShaped("oA", Square(4), false, {});
    const int32_t b = AddShaped("oB", Square(4), false, {});
    const int32_t c = AddShaped("oC", Square(4), false, {}, b);
    Load();
    CInstance* x = Make(a);
    Make(b);
    Make(c);
    EXPECT_EQ(Instance_Count(b), 2);  // with its descendant
    x->ChangeObject(b);
    EXPECT_EQ(Instance_Count(b), 3);  // changed, not yet in oB's lists
    x->ChangeObject(a);               // and back in the same stage: counted once in oA
    EXPECT_EQ(Instance_Count(a), 1);
    EXPECT_EQ(Instance_Count(b), 2);
    UpdateActiveLists();
    EXPECT_EQ(Instance_Count(a), 1);
    EXPECT_EQ(Instance_Count(QUERY_ALL), 3);
    EXPECT_EQ(Instance_Count(x->id), 1);
    x->deactivated = true;
    EXPECT_EQ(Instance_Count(x->id), 0);
    EXPECT_EQ(Instance_Count(QUERY_ALL), 2);
    EXPECT_EQ(Instance_Count(55), 0);
}

TEST_F(CollisionQueryTest, DestroyAtPositionRunsEachDestroyOnce) {
    const int32_t o = AddShaped("oBox", Square(10), false, {{EV_DESTROY, 0, 1}});
    Load();
    CInstance* p = Make(o, 0, 0);
    CInstance* q = Make(o, 5, 5);
    CInstance* away = Make(o, 50, 50);
    // A destroy handler destroying at the same point again finds nothing new.
    g_Actions[1] = [](CInstance*, CInstance*) { Instance_DestroyAtPosition(7, 7); };
    // Counted from here: instances an earlier test marked and no step swept are still in the count.
    const int32_t deletedBefore = g_DeletedInstanceCount;
    Instance_DestroyAtPosition(7, 7);
    EXPECT_EQ(CountOf(EV_DESTROY, 0), 2u);
    EXPECT_TRUE(p->markedDeleted && q->markedDeleted);
    EXPECT_FALSE(away->markedDeleted);
    EXPECT_EQ(g_DeletedInstanceCount - deletedBefore, 2);
}

TEST_F(CollisionQueryTest, ChangeAtPosition) {
    const int32_t a = AddShaped("oA", Square(10), false, {{EV_CREATE, 0, 1}, {EV_DESTROY, 0, 2}});
    const int32_t b = AddShaped("oB", Square(10), false, {{EV_CREATE, 0, 3}});
    Load();
    CInstance* hit = Make(a, 0, 0);
    CInstance* miss = Make(a, 50, 50);
    Instance_ChangeAtPosition(5, 5, 77, true);
    ASSERT_NE(g_ErrorLast, nullptr);
    EXPECT_NE(std::strstr(g_ErrorLast->text, "Asking to change into non-existing object: 77"), nullptr);
    EXPECT_EQ(hit->objectIndex, a);
    Instance_ChangeAtPosition(5, 5, b, true);
    EXPECT_EQ(hit->objectIndex, b);
    EXPECT_EQ(miss->objectIndex, a);
    EXPECT_EQ(CountOf(EV_DESTROY, 0), 1u);  // destroy of the old type, then create of the new
    EXPECT_EQ(eventworld::g_Ran.back().object, b);
}

TEST_F(CollisionQueryTest, PlaceTestsLeaveThePositionAndCountSolidity) {
    const int32_t box = Square(10);
    const int32_t me = AddShaped("oMe", box, false, {});
    const int32_t soft = AddShaped("oSoft", box, false, {});
    const int32_t hard = AddShaped("oHard", box, true, {});
    Load();
    CInstance* self = Make(me, 0.3f, 0.7f);
    CInstance* s = Make(soft, 20, 0);
    Make(hard, 40, 0);
    EXPECT_TRUE(Collision_PlaceFree(self, 15, 0));    // only a non-solid there
    EXPECT_FALSE(Collision_PlaceEmpty(self, 15, 0));
    EXPECT_FALSE(Collision_PlaceFree(self, 35, 0));
    EXPECT_TRUE(Collision_PlaceEmpty(self, 0.5f, 0));  // itself does not count
    EXPECT_TRUE(Collision_PlaceMeeting(self, soft, 15, 0));
    EXPECT_TRUE(Collision_PlaceMeeting(self, s->id, 15, 0));
    EXPECT_FALSE(Collision_PlaceMeeting(self, hard, 15, 0));
    EXPECT_EQ(Collision_InstancePlace(self, 35, 0, QUERY_ALL)->objectIndex, hard);
    EXPECT_EQ(self->x, 0.3f);
    EXPECT_EQ(self->y, 0.7f);
}

// With the option on, the rectangle, line and place queries take the index
// (a type with at least as many instances as the index has levels); their
// answers must agree with the list walk over the same instances.
TEST_F(CollisionQueryTest, IndexRoadAgreesWithTheListWalk) {
    g_OptionInstanceSpatialIndex = true;
    const int32_t small = AddShaped("oSmall", Square(6), false, {});
    const int32_t big = AddShaped("oBig", Square(20, 8), true, {}, small);
    const int32_t me = AddShaped("oMe", Square(10), false, {});
    Load();
    std::mt19937 rng(31337);
    for (int k = 0; k < 400; ++k) {
        Make(k % 4 == 0 ? big : small, static_cast<float>(rng() % 600), static_cast<float>(rng() % 600));
    }
    CInstance* self = Make(me, 300, 300);
    CObjectType* type = nullptr;
    ASSERT_EQ(Collision_UseTree(small, &type), 1);
    ASSERT_GE(CollisionTreeRootLevel(), 2);
    EXPECT_EQ(Collision_UseTree(self->id, &type), 2);
    EXPECT_EQ(Collision_UseTree(QUERY_ALL, &type), 2);
    EXPECT_EQ(Collision_UseTree(99, &type), -1);
    auto listWalk = [](auto query) {
        g_OptionInstanceSpatialIndex = false;
        auto answer = query();
        g_OptionInstanceSpatialIndex = true;
        return answer;
    };
    for (int q = 0; q < 200; ++q) {
        const float x1 = static_cast<float>(rng() % 620), y1 = static_cast<float>(rng() % 620);
        const float x2 = x1 + static_cast<float>(rng() % 40), y2 = y1 + static_cast<float>(rng() % 40);
        const int32_t object = (q % 2) ? small : big;
        CInstance* r = Collision_Rectangle(self, x1, y1, x2, y2, object, false, false);
        CInstance* rList = listWalk([&] { return Collision_Rectangle(self, x1, y1, x2, y2, object, false, false); });
        ASSERT_EQ(r != nullptr, rList != nullptr) << "rectangle " << q;
        if (r != nullptr) {
            EXPECT_TRUE(r->CollisionRectangle(x1, y1, x2, y2, false));
            EXPECT_TRUE(r->objectIndex == object || r->object->IsDescendantOf(object));
        }
        const float lx = static_cast<float>(rng() % 620), ly = static_cast<float>(rng() % 620);
        CInstance* l = Collision_Line(self, x1, y1, lx, ly, object, false, false);
        CInstance* lList = listWalk([&] { return Collision_Line(self, x1, y1, lx, ly, object, false, false); });
        ASSERT_EQ(l != nullptr, lList != nullptr) << "line " << q;
        const bool meets = Collision_PlaceMeeting(self, object, x1, y1);
        ASSERT_EQ(meets, listWalk([&] { return Collision_PlaceMeeting(self, object, x1, y1); })) << "place " << q;
        ASSERT_EQ(Collision_PlaceFree(self, x1, y1), listWalk([&] { return Collision_PlaceFree(self, x1, y1); }));
        ASSERT_EQ(PositionMeetingDirect(x1, y1, object), listWalk([&] { return PositionMeetingDirect(x1, y1, object); }));
    }
    EXPECT_EQ(self->x, 300.0f);
}

}  // namespace
