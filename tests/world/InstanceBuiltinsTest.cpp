// The instance built-ins: creation runs Create before answering, counts and
// existence see changes and activations made in the current stage, lookups
// skip what is not live, copies, destruction and activation by region.
#include "BuiltinCall.h"
#include "CollisionWorld.h"

#include <set>

#include "world/Collision_RTree.h"
#include "world/Collision_Tree.h"
#include "world/Function_Event.h"
#include "world/Function_Game.h"
#include "world/Function_Instance.h"
#include "world/Run_Commands.h"
#include "world/Room_Layers.h"

using builtincall::Real;
using eventworld::g_Actions;

namespace {

// What the find, id-get, place and position lookups answer when nothing matches. A failed creation
// answers -1 instead, so the two must not be mixed up in the checks.
constexpr double kNoone = -4;

class InstanceBuiltinsTest : public CollisionWorld {
protected:
    // The base world is set up first, then the function table is emptied before it is filled, so
    // nothing registered by an earlier test remains when Real looks a built-in up by name.
    void SetUp() override {
        CollisionWorld::SetUp();
        Function_Clear();
        InitGameFunctions();
        InitMiscFunctions();
    }
    // Undoes SetUp with the base world last. g_ScriptObjectMode is a global that one test turns
    // on; left on, it would turn the numeric answers of later tests into object values.
    void TearDown() override {
        Instance_FreeCollection();
        Function_Clear();
        g_ScriptObjectMode = false;
        CollisionWorld::TearDown();
    }

    // Widened to double because the built-ins take and answer numbers as doubles, so ids can go
    // straight into argument lists and comparisons.
    static double Id(CInstance* i) { return i->id; }
    // Tests membership of the list itself, not the deactivated flag. The two disagree between a
    // deactivation or activation and the next UpdateActiveLists, and several checks depend on that
    // gap.
    static bool InActiveList(CRoom* room, CInstance* i) { return InstanceList_Contains(room->active, i); }
};

TEST_F(InstanceBuiltinsTest, CreateRunsCreateBeforeItReturnsAndMissingObjectsMakeNothing) {
    const int32_t a = AddObject("oA", {{EV_CREATE, 0, 1}});
    Load();
    // Starts at a value the handler can't produce here, so a create event that never ran fails the
    // check for 12.
    int32_t seenX = -1;
    // The last number of the event entry above, 1, is the key into g_Actions, so this lambda is
    // what the create event runs. With no caller given, the new instance is expected as both self
    // and other.
    g_Actions[1] = [&](CInstance* self, CInstance* other) {
        EXPECT_EQ(self, other);
        seenX = static_cast<int32_t>(self->x);
    };
    const double id = Real("instance_create", nullptr, nullptr, {12.0, 34.0, double(a)});
    ASSERT_GE(id, 100001);
    EXPECT_EQ(seenX, 12);  // the handler ran before the built-in answered
    CInstance* made = Instance_Lookup(static_cast<int32_t>(id));
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->createDone);
    EXPECT_EQ(made->y, 34.0f);

    // The depth comes before the object in the arguments. At -7 the new instance must stand ahead
    // of the first one, and at once: no UpdateActiveLists runs between the call and the look at
    // the list head.
    const double deep = Real("instance_create_depth", nullptr, nullptr, {0.0, 0.0, -7.0, double(a)});
    EXPECT_EQ(Instance_Lookup(static_cast<int32_t>(deep))->depth, -7.0f);
    EXPECT_EQ(room->active.first->id, static_cast<int32_t>(deep));  // re-sorted by its depth

    // Taken before four creations that must fail: an object index that is not in the table, a
    // negative one, a layer name and a layer id. An equal count afterwards shows that none of them
    // left a half-made instance in the room.
    const int32_t before = room->active.count;
    EXPECT_EQ(Real("instance_create", nullptr, nullptr, {0.0, 0.0, 99.0}), -1);
    EXPECT_EQ(Real("instance_create_depth", nullptr, nullptr, {0.0, 0.0, 0.0, -1.0}), -1);
    // The room has no layers: every layer is missing.
    EXPECT_EQ(Real("instance_create_layer", nullptr, nullptr, {0.0, 0.0, std::string("Instances"), double(a)}), -1);
    EXPECT_EQ(Real("instance_create_layer", nullptr, nullptr, {0.0, 0.0, 3.0, double(a)}), -1);
    EXPECT_EQ(room->active.count, before);
}

TEST_F(InstanceBuiltinsTest, CreateOnLayerByNameAndByIdTakesTheLayersDepth) {
    const int32_t a = AddObject("oA", {});
    Load();
    // Depth 40 is unlike the default depth of the test's objects, so an instance that reads 40 can
    // only have taken it from the layer.
    CLayer* layer = Layer_CreateNamed(g_RunRoom, 40, "Instances");
    ASSERT_NE(layer, nullptr);
    const double byName = Real("instance_create_layer", nullptr, nullptr, {1.0, 2.0, std::string("Instances"), double(a)});
    const double byId = Real("instance_create_layer", nullptr, nullptr, {1.0, 2.0, double(layer->id), double(a)});
    const double missing = Real("instance_create_layer", nullptr, nullptr, {1.0, 2.0, std::string("Nope"), double(a)});
    ASSERT_GT(byName, 0);
    ASSERT_GT(byId, 0);
    EXPECT_EQ(missing, -1);
    // A layer given by name and one given by id must lead to the same state: the layer's id, the
    // onLayer flag and the layer's depth.
    for (double id : {byName, byId}) {
        CInstance* i = Instance_Lookup(static_cast<int32_t>(id));
        EXPECT_EQ(i->layer, layer->id);
        EXPECT_TRUE(i->onLayer);
        EXPECT_EQ(i->depth, 40.0f);
        EXPECT_EQ(i->objectIndex, a);
    }
    // Two, not three: the attempt on the missing layer must not be counted on this one.
    EXPECT_EQ(layer->count, 2);
}

TEST_F(InstanceBuiltinsTest, ScriptObjectModeAnswersTheInstanceAsAnObjectValue) {
    const int32_t a = AddObject("oA", {});
    Load();
    g_ScriptObjectMode = true;
    // The raw value is kept here instead of using Real, because the checks need its kind and
    // pointer and not a number.
    TypedValue result = TypedValue_Undefined();
    builtincall::Call(result, "instance_create", nullptr, nullptr, {1.0, 1.0, double(a)});
    ASSERT_EQ(result.Kind(), VALUE_OBJECT);
    CInstance* made = static_cast<CInstance*>(result.ptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->objectIndex, a);
    builtincall::Call(result, "instance_find", nullptr, nullptr, {double(a), 0.0});
    EXPECT_EQ(result.Kind(), VALUE_OBJECT);
    EXPECT_EQ(result.ptr, made);
    // Object 77 doesn't exist. In this mode the failure is still an object value, but with a null
    // pointer in place of -1. The result still held the earlier instance, so the null also proves
    // that it was overwritten.
    builtincall::Call(result, "instance_create", nullptr, nullptr, {1.0, 1.0, 77.0});
    EXPECT_EQ(result.Kind(), VALUE_OBJECT);
    EXPECT_EQ(result.ptr, nullptr);
}

TEST_F(InstanceBuiltinsTest, NumberCountsAnInstanceChangedIntoTheObjectInTheSameStage) {
    const int32_t a = AddObject("oA", {});
    const int32_t b = AddObject("oB", {});
    Load();
    CInstance* i = Make(a);
    Make(b);
    // Turns the instance of oA into an oB while the per-object lists are not yet brought up to
    // date.
    Real("instance_change", i, i, {double(b), 0.0});
    EXPECT_EQ(i->objectIndex, b);
    // The changed instance plus the one made as oB. The same answer is wanted before and after
    // UpdateActiveLists, so the pending change may be neither missed nor counted twice.
    EXPECT_EQ(Real("instance_number", i, i, {double(b)}), 2);
    UpdateActiveLists();
    EXPECT_EQ(Real("instance_number", i, i, {double(b)}), 2);
    EXPECT_EQ(Real("instance_number", i, i, {double(a)}), 0);
    // Negative targets are resolved against the caller: -1 is self, -2 is other and -3 is every
    // instance. Other is null in these calls, so -2 counts 0.
    EXPECT_EQ(Real("instance_number", i, nullptr, {-1.0}), 1);  // self
    EXPECT_EQ(Real("instance_number", i, nullptr, {-2.0}), 0);  // no other
    EXPECT_EQ(Real("instance_number", i, nullptr, {-3.0}), 2);
    EXPECT_EQ(Real("instance_number", i, nullptr, {double(i->id)}), 1);
}

TEST_F(InstanceBuiltinsTest, DeactivationAndActivationAnswerAtOnceBeforeTheStepAppliesThem) {
    const int32_t parent = AddObject("oParent", {});
    // The child is the only instance, so each question about the parent can be answered only
    // through inheritance.
    const int32_t a = AddObject("oA", {}, parent);
    Load();
    CInstance* i = Make(a);
    EXPECT_EQ(Real("instance_exists", nullptr, nullptr, {double(parent)}), 1);
    // Only marks the instance. All four kinds of target, by object, parent, id and -3, must stop
    // seeing it right away although it is still listed.
    Real("instance_deactivate_object", nullptr, nullptr, {double(a)});
    EXPECT_EQ(Real("instance_exists", nullptr, nullptr, {double(a)}), 0);
    EXPECT_EQ(Real("instance_exists", nullptr, nullptr, {double(parent)}), 0);
    EXPECT_EQ(Real("instance_exists", nullptr, nullptr, {double(i->id)}), 0);
    EXPECT_EQ(Real("instance_exists", nullptr, nullptr, {-3.0}), 0);
    EXPECT_TRUE(InActiveList(room, i));  // still where it was until the step applies it
    UpdateActiveLists();
    EXPECT_FALSE(InActiveList(room, i));

    // Activated again in a later stage: not yet back in its object's lists,
    // but found through the activation set.
    Real("instance_activate_object", nullptr, nullptr, {double(parent)});
    EXPECT_FALSE(InActiveList(room, i));
    EXPECT_EQ(Real("instance_exists", nullptr, nullptr, {double(a)}), 1);
    EXPECT_EQ(Real("instance_exists", nullptr, nullptr, {double(parent)}), 1);
    UpdateActiveLists();
    EXPECT_TRUE(InActiveList(room, i));

    EXPECT_EQ(Real("instance_exists", nullptr, nullptr, {kNoone}), 0);
    EXPECT_EQ(Real("instance_exists", nullptr, nullptr, {55.0}), 0);  // no such object
    EXPECT_EQ(Real("instance_exists", i, nullptr, {-1.0}), 1);
    EXPECT_EQ(Real("instance_exists", i, nullptr, {-2.0}), 0);
}

TEST_F(InstanceBuiltinsTest, FindSkipsWhatIsNotLiveAndIdGetCountsEverything) {
    const int32_t a = AddObject("oA", {});
    const int32_t b = AddObject("oB", {});
    Load();
    // The order of creation is the order of the active list here: dead, first, asleep, second. The
    // expected positions below rest on it.
    CInstance* dead = Make(a);
    CInstance* first = Make(a);
    CInstance* asleep = Make(b);
    CInstance* second = Make(a);
    // Set by hand instead of through instance_destroy, so no event runs and the instance stays
    // listed as deleted.
    dead->markedDeleted = true;
    // No UpdateActiveLists follows, so the sleeping instance keeps its place in the active list.
    // That is why instance_id_get still reports it below while instance_find doesn't.
    Real("instance_deactivate_object", nullptr, nullptr, {double(asleep->id)});

    struct Case {
        double target, n, expected;
    };
    // The position counts live matches only. For oA the list holds dead, first and second, so 0
    // gives first, 1 gives second and 2 is already past the end. An instance id as target has a
    // single match, at position 0.
    const Case cases[] = {
        {double(a), 0, Id(first)},       {double(a), 1, Id(second)},     {double(a), 2, kNoone},
        {double(a), 3, kNoone},          {-3.0, 0, Id(first)},           {-3.0, 1, Id(second)},
        {-3.0, 2, kNoone},               {Id(first), 0, Id(first)},      {Id(first), 1, kNoone},
        {Id(asleep), 0, kNoone},         {double(b), 0, kNoone},         {42.0, 0, kNoone},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Real("instance_find", nullptr, nullptr, {c.target, c.n}), c.expected) << c.target << " " << c.n;
    }
    EXPECT_EQ(Real("instance_number", nullptr, nullptr, {double(a)}), 2);
    EXPECT_EQ(Real("instance_number", nullptr, nullptr, {-3.0}), 2);

    // instance_id_get walks the active list whatever the state.
    std::vector<double> ids;
    // Runs from one before the start to one past the four listed instances, which makes six
    // answers with kNoone at both ends.
    for (int n = -1; n <= 4; ++n) ids.push_back(Real("instance_id_get", nullptr, nullptr, {double(n)}));
    EXPECT_EQ(ids, (std::vector<double>{kNoone, Id(dead), Id(first), Id(asleep), Id(second), kNoone}));
}

// Positional reads come from a table kept beside the room lists; after every
// kind of list change they must give what a walk of the list gives.
TEST_F(InstanceBuiltinsTest, PositionalReadsMatchTheListWalkThroughChanges) {
    const int32_t a = AddObject("oA", {});
    Load();
    // The reference answer: follows the next links and adds kNoone at each end, to line up with
    // positional reads from -1 up to and including the count.
    auto walk = [](const InstanceList& list) {
        std::vector<double> ids{kNoone};  // position -1
        for (CInstance* i = list.first; i != nullptr; i = i->next) ids.push_back(i->id);
        ids.push_back(kNoone);  // one past the end
        return ids;
    };
    // Compares the built-in, InstanceList_At and the walk for the active list, then
    // InstanceList_At and the walk for the deactivated one. The step number only labels a failure.
    auto positional = [&](int step) {
        const int32_t count = room->active.count;
        std::vector<double> ids, direct;
        for (int32_t n = -1; n <= count; ++n) {
            ids.push_back(Real("instance_id_get", nullptr, nullptr, {double(n)}));
            CInstance* at = InstanceList_At(room->active, n);
            direct.push_back(at != nullptr ? at->id : kNoone);
        }
        EXPECT_EQ(ids, walk(room->active)) << "step " << step;
        EXPECT_EQ(direct, ids) << "step " << step;
        std::vector<double> asleep{kNoone};
        for (int32_t n = 0; n <= room->deactivated.count; ++n) {
            CInstance* at = InstanceList_At(room->deactivated, n);
            asleep.push_back(at != nullptr ? at->id : kNoone);
        }
        EXPECT_EQ(asleep, walk(room->deactivated)) << "step " << step;
    };
    std::vector<CInstance*> made;
    for (int k = 0; k < 30; ++k) {
        // Spreads 30 instances over the depths 0 to 10 out of order: k = 0, 1, 2, 3 give 0, 7, 3,
        // 10, and k = 11 gives 0 again. Insertions therefore fall in different places of the list
        // and many depths are shared.
        const double id = Real("instance_create_depth", nullptr, nullptr, {0.0, 0.0, double((k * 7) % 11), double(a)});
        made.push_back(Instance_Lookup(int32_t(id)));
    }
    positional(1);
    Real("instance_create_depth", nullptr, nullptr, {0.0, 0.0, 5.0, double(a)});  // lands mid-list
    positional(2);
    for (int k : {0, 7, 29}) Command_DestroyInstance(made[size_t(k)]);
    positional(3);  // marked, still listed until removed
    room->RemoveDeleted();
    positional(4);
    // Moves three instances to the deactivated list at the update, so both lists change before the
    // next comparison.
    for (int k : {3, 4, 12}) Real("instance_deactivate_object", nullptr, nullptr, {double(made[size_t(k)]->id)});
    UpdateActiveLists();
    positional(5);
    Real("instance_activate_object", nullptr, nullptr, {double(made[4]->id)});
    // The field is written directly, so the instance must be put in DepthChangeSet by hand for
    // UpdateActiveLists to move it. At -50 it lies below the depths 0 to 10 in use and has to end
    // up first.
    made[20]->depth = -50;  // same count, new order
    PointerSet_AddUnique(DepthChangeSet, made[20]);
    UpdateActiveLists();
    positional(6);
    EXPECT_EQ(InstanceList_At(room->active, 0), made[20]);
}

TEST_F(InstanceBuiltinsTest, CopyTakesStateAndVariablesUnderANewIdAndRunsCreateOnlyWhenAsked) {
    const int32_t a = AddObject("oA", {{EV_CREATE, 0, 1}});
    Load();
    std::vector<std::pair<int32_t, int32_t>> creates;
    // Records who was self and who was other on each create event, so both the number of runs and
    // their subject can be checked.
    g_Actions[1] = [&](CInstance* self, CInstance* other) { creates.emplace_back(self->id, other->id); };
    CInstance* source = Make(a, 30, 40);
    source->SetHSpeed(3.0f);
    *source->GetVariableSlot(2) = TypedValue_FromReal(9.0);

    // Argument 0 asks for no create event. The list being empty afterwards shows that neither Make
    // nor this copy ran one.
    const double quiet = Real("instance_copy", source, source, {0.0});
    ASSERT_GT(quiet, Id(source));
    CInstance* copy = Instance_Lookup(static_cast<int32_t>(quiet));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, source);
    EXPECT_EQ(copy->id, static_cast<int32_t>(quiet));
    EXPECT_EQ(copy->x, 30.0f);
    EXPECT_EQ(copy->y, 40.0f);
    EXPECT_EQ(copy->hspeed, 3.0f);
    EXPECT_EQ(copy->GetVariableSlot(2)->real, 9.0);
    EXPECT_TRUE(creates.empty());
    // The copy must not take over the source's entry in the id lookup.
    EXPECT_EQ(Instance_Lookup(source->id), source);

    // Argument 1 runs the event once, with the copy and not the source as both self and other. The
    // count of 3 at the end is the source and its two copies.
    const double loud = Real("instance_copy", source, source, {1.0});
    ASSERT_EQ(creates.size(), 1u);
    EXPECT_EQ(creates[0], std::make_pair(int32_t(loud), int32_t(loud)));
    EXPECT_EQ(Real("instance_number", nullptr, nullptr, {double(a)}), 3);
}

TEST_F(InstanceBuiltinsTest, DestroyRunsDestroyOnceAndMarksForRemoval) {
    const int32_t a = AddObject("oA", {{EV_DESTROY, 0, 1}});
    Load();
    CInstance* i = Make(a);
    int destroys = 0;
    g_Actions[1] = [&](CInstance*, CInstance*) { ++destroys; };
    // The counter is a global that other tests may have moved, so only the difference is checked.
    const int32_t deletedBefore = g_DeletedInstanceCount;
    Real("instance_destroy", i, i, {});
    // The instance is already marked, so this second call must neither run the event again nor
    // raise the deleted count again.
    Real("instance_destroy", i, i, {});
    EXPECT_EQ(destroys, 1);
    EXPECT_TRUE(i->markedDeleted);
    EXPECT_EQ(Real("instance_exists", nullptr, nullptr, {Id(i)}), 0);
    EXPECT_EQ(g_DeletedInstanceCount, deletedBefore + 1);
    // Destruction only marks; the instance leaves the active list here.
    room->RemoveDeleted();
    EXPECT_EQ(room->active.count, 0);
}

TEST_F(InstanceBuiltinsTest, DeactivateAllAndRegionsKeepTheCallerWhenAsked) {
    const int32_t box = Square(10);
    const int32_t a = AddShaped("oA", box, false, {});
    const int32_t dot = AddObject("oDot", {});  // no sprite: tested by its position
    Load();
    // Lies inside the region and would be deactivated with the others, so it shows that the
    // keep-caller flag works.
    CInstance* caller = Make(a, 5, 5);
    CInstance* inside = Make(a, 20, 20);
    CInstance* touching = Make(a, 100, 50);  // box 100..109 touches the right edge
    CInstance* outside = Make(a, 101, 50);
    CInstance* point = Make(dot, 100, 100);

    // The region is left, top, width and height, so it ends at 100. A box from 100 to 109 still
    // touches it, one from 101 doesn't, and the dot at (100, 100) sits on the corner and counts.
    // The last two flags ask for what is inside and for the caller to be kept.
    Real("instance_deactivate_region", caller, caller, {0.0, 0.0, 100.0, 100.0, 1.0, 1.0});
    EXPECT_FALSE(caller->deactivated);
    EXPECT_TRUE(inside->deactivated);
    EXPECT_TRUE(touching->deactivated);
    EXPECT_FALSE(outside->deactivated);
    EXPECT_TRUE(point->deactivated);
    UpdateActiveLists();

    // Covers 15 to 25 on both axes. The box at 20..29 overlaps it, while the one starting at x =
    // 100 is clear of it and has to stay asleep until the inverted call below.
    Real("instance_activate_region", caller, caller, {15.0, 15.0, 10.0, 10.0, 1.0});
    EXPECT_FALSE(inside->deactivated);
    EXPECT_TRUE(touching->deactivated);
    Real("instance_activate_region", caller, caller, {15.0, 15.0, 10.0, 10.0, 0.0});  // everything outside it
    EXPECT_FALSE(touching->deactivated);
    EXPECT_FALSE(point->deactivated);
    UpdateActiveLists();

    // With 1 the caller is spared; the same call with 0 then takes the caller too, which leaves
    // the active list empty after the update.
    Real("instance_deactivate_all", caller, caller, {1.0});
    for (CInstance* i : {inside, touching, outside, point}) EXPECT_TRUE(i->deactivated);
    EXPECT_FALSE(caller->deactivated);
    Real("instance_deactivate_all", caller, caller, {0.0});
    EXPECT_TRUE(caller->deactivated);
    UpdateActiveLists();
    EXPECT_EQ(room->active.count, 0);
    Real("instance_activate_all", nullptr, nullptr, {});
    UpdateActiveLists();
    EXPECT_EQ(room->active.count, 5);
    // Five instances are back, but one of them is the dot, which is of another object.
    EXPECT_EQ(Real("instance_number", nullptr, nullptr, {double(a)}), 4);
}

TEST_F(InstanceBuiltinsTest, PlaceNearestAndPositionAnswerIdsOrNoone) {
    const int32_t box = Square(10);
    const int32_t a = AddShaped("oA", box, false, {});
    Load();
    CInstance* near = Make(a, 0, 0);
    CInstance* far = Make(a, 200, 0);
    EXPECT_EQ(Real("instance_nearest", nullptr, nullptr, {10.0, 0.0, double(a)}), Id(near));
    EXPECT_EQ(Real("instance_furthest", nullptr, nullptr, {10.0, 0.0, double(a)}), Id(far));
    // The point lies in the far box, 200..209 by 0..9; x = 100 in the next check lies between the
    // two boxes.
    EXPECT_EQ(Real("instance_position", nullptr, nullptr, {205.0, 5.0, double(a)}), Id(far));
    EXPECT_EQ(Real("instance_position", nullptr, nullptr, {100.0, 5.0, double(a)}), kNoone);
    // Tests the near instance as if it stood at x = 195: its box would span 195..204 and overlap
    // the far one at 200..209. At 100 it would span 100..109 and meet nothing.
    EXPECT_EQ(Real("instance_place", near, near, {195.0, 0.0, double(a)}), Id(far));
    EXPECT_EQ(Real("instance_place", near, near, {100.0, 0.0, double(a)}), kNoone);
}

}  // namespace

namespace {

// With the spatial index on, an instance moved while deactivated has its
// index entry brought up to date once it is activated again.
TEST_F(InstanceBuiltinsTest, ActivationRefreshesTheIndexEntryOfAnInstanceMovedWhileAsleep) {
    g_OptionInstanceSpatialIndex = true;
    const int32_t o = AddShaped("oBox", Square(10), false, {});
    Load();
    CInstance* i = Make(o, 10, 10);
    // Brings the index up to date with the instance at (10, 10), so there is an old entry that the
    // later refresh has to replace.
    CollisionTreeUpdateMoved();
    Real("instance_deactivate_object", nullptr, nullptr, {double(o)});
    UpdateActiveLists();
    // The new box, 200..209 on both axes, contains the searched point (205, 205); the old one,
    // 10..19, doesn't. A stale entry would therefore leave the search empty.
    i->SetPosition(200, 200);
    CollisionTreeUpdateMoved();  // skips the sleeping instance
    Real("instance_activate_object", nullptr, nullptr, {double(o)});
    UpdateActiveLists();
    CollisionTreeUpdateMoved();
    std::set<CInstance*> found;
    // Equal corners make the search area a single point.
    const int32_t lo[2] = {205, 205}, hi[2] = {205, 205};
    // The lambda captures nothing, so the set travels through the void pointer. The comma drops
    // the result of insert and answers true for each hit.
    g_CollisionTree->Search(
        lo, hi, [](CInstance* c, void* out) { return static_cast<std::set<CInstance*>*>(out)->insert(c), true; },
        &found);
    EXPECT_EQ(found, std::set<CInstance*>{i});
}

}  // namespace
