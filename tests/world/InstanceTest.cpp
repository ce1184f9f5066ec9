/*
 * Tests how instances are created, numbered, sorted, changed, deactivated, copied and removed, and
 * that the tables holding them stay in agreement. An instance is reachable through the id table,
 * the room's active or deactivated list, its object's lists and the list of live objects. Changes
 * of depth, object or activation are not applied at once: the instance is put in a change set, and
 * UpdateActiveLists later moves it between the lists. Many tests therefore check the state before
 * and after that call, or queue several changes for one call.
 */
#include "InstanceFixture.h"

#include <algorithm>
#include <vector>

#include "core/TypedValue.h"

namespace {

// Three object types whose depths lie on both sides of each other: -10 for object 0, 50 for object
// 1 and -50 for object 2. Changing an instance's object therefore also changes where it belongs in
// the depth order.
class InstanceTest : public InstanceWorld {
protected:
    void SetUp() override {
        InstanceWorld::SetUp();
        std::vector<ObjtObject> o(3);
        o[0].name = "oBall";
        o[0].sprite = 3;
        o[0].depth = -10;
        o[0].solid = true;
        o[0].visible = true;
        o[0].mask = 2;
        o[1].name = "oDeep";
        o[1].depth = 50;
        o[2].name = "oShallow";
        o[2].depth = -50;
        data = new ObjtContainer(o, 15);
        ASSERT_TRUE(data->Load());
    }
    void TearDown() override {
        InstanceWorld::TearDown();
        delete data;
    }
    // Owned by the fixture: made in SetUp and deleted in TearDown after the base class has
    // finished with the world.
    ObjtContainer* data = nullptr;
};

TEST_F(InstanceTest, NewInstanceHasTheDefaults) {
    // Any number other than the usual start would do. It shows that a new instance copies the
    // current serial into its eventStamp.
    g_EventSerial = 41;
    CInstance* i = room->CreateInstance(12.5f, -4.0f, 0);
    EXPECT_EQ(i->id, 100001);
    EXPECT_EQ(i->objectIndex, 0);
    EXPECT_EQ(i->object, Object_Lookup(0));
    EXPECT_EQ(i->eventStamp, 41u);
    EXPECT_EQ(i->spriteIndex, 3);
    EXPECT_EQ(i->maskIndex, 2);
    EXPECT_FLOAT_EQ(i->depth, -10.0f);
    EXPECT_TRUE(i->solid);
    EXPECT_TRUE(i->visible);
    EXPECT_FALSE(i->persistent);
    EXPECT_FLOAT_EQ(i->imageIndex, 0.0f);
    EXPECT_FLOAT_EQ(i->imageSpeed, 1.0f);
    EXPECT_FLOAT_EQ(i->imageXScale, 1.0f);
    EXPECT_FLOAT_EQ(i->imageYScale, 1.0f);
    EXPECT_FLOAT_EQ(i->imageAlpha, 1.0f);
    EXPECT_EQ(i->imageBlend, 0xffffffu);
    EXPECT_FLOAT_EQ(i->gravityDirection, 270.0f);
    EXPECT_FLOAT_EQ(i->gravity, 0.0f);
    EXPECT_FLOAT_EQ(i->speed, 0.0f);
    for (int a = 0; a < 12; ++a) EXPECT_EQ(i->alarm[a], -1);
    EXPECT_EQ(i->pathIndex, -1);
    EXPECT_FLOAT_EQ(i->pathScale, 1.0f);
    EXPECT_EQ(i->timelineIndex, -1);
    EXPECT_FLOAT_EQ(i->timelineSpeed, 1.0f);
    EXPECT_EQ(i->mouseState, 2);
    EXPECT_EQ(i->layer, -1);
    EXPECT_EQ(i->queryStamp, -1);
    EXPECT_FLOAT_EQ(i->xstart, 12.5f);
    EXPECT_FLOAT_EQ(i->yprevious, -4.0f);
    EXPECT_FALSE(i->markedDeleted || i->deactivated || i->destroyDone || i->createDone);
    EXPECT_TRUE(i->bboxDirty);
    EXPECT_EQ(i->objectKind, OBJECT_KIND_INSTANCE);
    EXPECT_GE(i->liveIndex, 0);
    // Each live instance knows its own position in the list of live objects, so the entry at that
    // index must be the instance itself.
    EXPECT_EQ(g_LiveObjects.items[i->liveIndex], i);
    EXPECT_EQ(Instance_Lookup(100001), i);
    // A slot the game never wrote reads "never set".
    EXPECT_EQ(i->GetVariableSlot(5)->Kind(), SLOT_KIND_UNSET);
}

TEST_F(InstanceTest, IdsCountUpFromTheLastId) {
    // The given number counts as already used: the next instance gets 123457, and the stored last
    // id moves on with each one created.
    Room_SetLastInstanceId(123456);
    CInstance* a = room->CreateInstance(0, 0, 0);
    CInstance* b = room->CreateInstance(0, 0, 1);
    EXPECT_EQ(a->id, 123457);
    EXPECT_EQ(b->id, 123458);
    EXPECT_EQ(g_LastInstanceId, 123458);
    EXPECT_EQ(Instance_Lookup(123458), b);
    EXPECT_EQ(Instance_Lookup(-5), nullptr);
    EXPECT_EQ(Instance_Lookup(123459), nullptr);
}

TEST_F(InstanceTest, IdTableChainsSharedBucketsAndIteratesEveryEntry) {
    // 100000, 100512 and 101024 share a bucket; 100001 has its own.
    std::vector<CInstance*> made;
    // The first, second and fourth id leave the remainder 160 when divided by 512, and 100001
    // leaves 161. Putting 100001 in before 101024 makes the order of insertion differ from the
    // order of buckets checked below.
    for (int32_t id : {100000, 100512, 100001, 101024}) {
        made.push_back(new CInstance(0, 0, id, -1, false));
        InstanceMap_Insert(id, made.back());
    }
    EXPECT_EQ(InstanceMap_Count(), 4);
    // Takes out the middle entry of the shared chain, so the entries before and after it must
    // still be found. Removing the same id again reports false.
    EXPECT_TRUE(InstanceMap_Remove(100512));
    EXPECT_FALSE(InstanceMap_Remove(100512));
    EXPECT_EQ(Instance_Lookup(100000), made[0]);
    EXPECT_EQ(Instance_Lookup(101024), made[3]);
    EXPECT_EQ(Instance_Lookup(100512), nullptr);
    std::vector<int32_t> seen;
    SInstanceMapIterator it;
    while (CInstance* i = InstanceMap_Next(it)) seen.push_back(i->id);
    EXPECT_EQ(seen, (std::vector<int32_t>{100000, 101024, 100001}));  // bucket order, chain order
    // An iterator that has reached the end stays there and keeps returning null.
    EXPECT_EQ(InstanceMap_Next(it), nullptr);
    // Removing an id from the table does not delete the instance, so this one is still the test's
    // to delete. The others are deleted by the clear that follows.
    delete made[1];
    InstanceMap_Clear(1);  // deletes the three left
    EXPECT_EQ(InstanceMap_Count(), 0);
    EXPECT_EQ(Instance_Lookup(100000), nullptr);
}

TEST_F(InstanceTest, ActiveListIsInAscendingDepthEqualDepthsInArrivalOrder) {
    // Depths 5, 1, 5, 3 give 1, 3, the first 5, then the second 5.
    float depths[] = {5, 1, 5, 3};
    std::vector<int32_t> ids;
    for (float d : depths) ids.push_back(room->CreateInstanceDepth(0, 0, 0, d)->id);
    EXPECT_EQ(ActiveIds(), (std::vector<int32_t>{ids[1], ids[3], ids[0], ids[2]}));
    EXPECT_EQ(room->active.count, 4);
    EXPECT_EQ(room->active.last->id, ids[2]);
    EXPECT_EQ(room->active.first->previous, nullptr);
    // A later instance at the smallest depth goes in front, behind equals.
    int32_t front = room->CreateInstanceDepth(0, 0, 0, 1)->id;
    EXPECT_EQ(ActiveIds(), (std::vector<int32_t>{ids[1], front, ids[3], ids[0], ids[2]}));
    int32_t first = room->CreateInstanceDepth(0, 0, 0, -7)->id;
    EXPECT_EQ(ActiveIds().front(), first);
}

// Runs of one depth (a script making many of one object) go in without walking the list; the order
// must stay what the walk gives: ascending depth, equal depths in arrival order, whatever was
// removed, re-sorted, deactivated or activated in between, the last one made included.
TEST_F(InstanceTest, RunsOfOneDepthKeepTheActiveListInDepthAndArrivalOrder) {
    // One line of the model that the real list is checked against. Arrival decides between equal
    // depths and is renewed whenever the instance enters the active list again.
    struct Entry {
        CInstance* instance;
        float depth;
        int64_t arrival;
    };
    std::vector<Entry> model;
    int64_t arrivals = 0;
    // Works out the right order the slow way: drop the deactivated entries, sort the rest by depth
    // and then by arrival, and return their ids.
    auto expected = [&] {
        std::vector<Entry> live;
        for (const Entry& e : model)
            if (!e.instance->deactivated) live.push_back(e);
        std::stable_sort(live.begin(), live.end(), [](const Entry& a, const Entry& b) {
            return a.depth != b.depth ? a.depth < b.depth : a.arrival < b.arrival;
        });
        std::vector<int32_t> ids;
        for (const Entry& e : live) ids.push_back(e.instance->id);
        return ids;
    };
    // Finds the instance that entered the list last, which need not be the last in the model. The
    // model must not be empty, and the branch for an empty model below sees to that.
    auto newest = [&]() -> Entry& {
        return *std::max_element(model.begin(), model.end(),
                                 [](const Entry& a, const Entry& b) { return a.arrival < b.arrival; });
    };
    // Four of the seven entries are -99, so long runs at one depth are common, while 0 and 7 break
    // them up.
    const float depths[] = {-99, -99, -99, 0, 7, -99, 7};
    // The fixed seed gives the same sequence on each run, so a round number in a failure leads
    // back to the same state.
    uint32_t random = 12345;
    auto next = [&](uint32_t n) {
        // Unsigned arithmetic wraps around by definition. The upper half is used because the low
        // bits of such a generator repeat after short periods.
        random = random * 1103515245u + 12345u;
        return (random >> 16) % n;
    };
    for (int32_t round = 0; round < 400; ++round) {
        const uint32_t what = next(10);
        // Six draws in ten create an instance, so the list grows over the rounds. An empty model
        // always creates one, as the other branches need an entry to work on.
        if (what < 6 || model.empty()) {
            const float depth = depths[next(7)];
            model.push_back({room->CreateInstanceDepth(0, 0, 0, depth), depth, arrivals++});
        } else if (what == 6) {
            // The newest or any other goes.
            const size_t at = next(2) == 0 ? size_t(&newest() - model.data()) : next(uint32_t(model.size()));
            model[at].instance->markedDeleted = true;
            room->RemoveDeleted();
            // The entry goes right after the instance has left the room, because expected() reads
            // through the pointer of each entry in the model.
            model.erase(model.begin() + std::ptrdiff_t(at));
        } else if (what == 7) {
            Entry& e = model[next(uint32_t(model.size()))];
            e.instance->depth = e.depth = depths[next(7)];
            // A re-sort puts the instance behind others of the same depth, even when the depth
            // drawn is the one it already had. A deactivated one is not in the active list and
            // gets its new arrival when it is activated.
            if (!e.instance->deactivated) e.arrival = arrivals++;
            PointerSet_AddUnique(DepthChangeSet, e.instance);
            UpdateActiveLists();
        } else {
            // Deactivation appends to the other list; activation goes back by depth.
            Entry& e = model[next(uint32_t(model.size()))];
            e.instance->deactivated = !e.instance->deactivated;
            e.instance->depth = e.depth;
            if (!e.instance->deactivated) e.arrival = arrivals++;
            PointerSet_AddUnique(ActivationChangeSet, e.instance);
            UpdateActiveLists();
        }
        // Checked after each round, so the test stops at the first step where the list and the
        // model differ.
        ASSERT_EQ(ActiveIds(), expected()) << "round " << round;
        ASSERT_EQ(room->active.count, int32_t(expected().size()));
    }
}

TEST_F(InstanceTest, InstanceWithoutObjectType) {
    CInstance* i = room->CreateInstance(0, 0, -1);
    // The index reads 0 although the instance has no type, the same as for an instance of object
    // 0. The null object pointer is what tells the two apart.
    EXPECT_EQ(i->objectIndex, 0);
    EXPECT_EQ(i->object, nullptr);
    EXPECT_FALSE(Object_Lookup(0)->instancesRecursive.Contains(i));
}

TEST_F(InstanceTest, AlarmsOutsideTheTwelveAreIgnored) {
    CInstance* i = room->CreateInstance(0, 0, 0);
    // Valid indexes run from 0 to 11. Writing just outside on either side must do nothing, and
    // reading there gives -1, the value of an alarm that is not set.
    i->SetAlarm(12, 5);
    i->SetAlarm(-1, 5);
    EXPECT_EQ(i->GetAlarm(12), -1);
    i->SetAlarm(11, 5);
    EXPECT_EQ(i->GetAlarm(11), 5);
}

TEST_F(InstanceTest, SettersMarkTheBoxOnlyOnChange) {
    CInstance* i = room->CreateInstance(0, 0, 0);
    // A new instance starts with the flag set, so it is cleared before looking at what the setters
    // do. The three calls below pass values the instance already has, the mask 2 coming from
    // object 0.
    i->bboxDirty = false;
    i->SetImageXScale(1.0f);
    i->SetPosition(0, 0);
    i->SetMaskIndex(2);
    EXPECT_FALSE(i->bboxDirty);
    i->SetImageXScale(2.0f);
    EXPECT_TRUE(i->bboxDirty);
    i->bboxDirty = false;
    i->SetPosition(0, 1);
    EXPECT_TRUE(i->bboxDirty);
}

TEST_F(InstanceTest, SpeedAndDirectionFollowEachOther) {
    CInstance* i = room->CreateInstance(0, 0, 0);
    // The y axis points down while angles run counterclockwise, so moving down at 3 is direction
    // 270.
    i->SetVSpeed(3);
    EXPECT_FLOAT_EQ(i->direction, 270.0f);
    EXPECT_FLOAT_EQ(i->speed, 3.0f);
    i->SetHSpeed(3);
    // Now 3 to the right and 3 up: direction 45 and speed sqrt(9 + 9), about 4.2426.
    i->SetVSpeed(-3);
    EXPECT_FLOAT_EQ(i->direction, 45.0f);
    EXPECT_NEAR(i->speed, 4.2426405f, 1e-5);
    i->SetSpeed(2);
    // 810 wraps to 90, straight up, so speed 2 gives a vertical speed of -2. The negative angle
    // below wraps the other way, from -90 to 270.
    i->SetDirection(90 + 720);
    EXPECT_EQ(i->hspeed, 0.0f);  // snapped from about -8.7e-8
    EXPECT_FLOAT_EQ(i->vspeed, -2.0f);
    i->SetDirection(-90);
    EXPECT_FLOAT_EQ(i->direction, 270.0f);
}

TEST_F(InstanceTest, ChangeObjectIsAppliedWithTheListsLater) {
    CInstance* i = room->CreateInstance(0, 0, 0);
    CInstance* other = room->CreateInstance(0, 0, 0);
    CObjectType* ball = Object_Lookup(0);
    CObjectType* deep = Object_Lookup(1);
    CObjectType* shallow = Object_Lookup(2);
    i->ChangeObject(2);
    // A second change before the first was applied replaces it. The instance is queued once, and
    // object 2, the type in between, must not be left with it in its lists.
    i->ChangeObject(1);
    // Until the step applies it, only the index and the copied fields change.
    EXPECT_EQ(i->objectIndex, 1);
    EXPECT_FLOAT_EQ(i->depth, 50.0f);
    EXPECT_TRUE(ball->instances.Contains(i));
    EXPECT_EQ(ObjectChangeSet.count, 1);
    EXPECT_EQ(DepthChangeSet.count, 1);
    // The depth is already 50, but the order is still the old one until the lists are updated.
    // After that the instance stands behind the other, which kept -10.
    EXPECT_EQ(ActiveIds(), (std::vector<int32_t>{i->id, other->id}));
    UpdateActiveLists();
    EXPECT_FALSE(ball->instances.Contains(i));
    EXPECT_FALSE(ball->instancesRecursive.Contains(i));
    EXPECT_FALSE(shallow->instancesRecursive.Contains(i));
    EXPECT_TRUE(deep->instances.Contains(i));
    EXPECT_EQ(deep->instances.count, 1);
    EXPECT_EQ(ActiveIds(), (std::vector<int32_t>{other->id, i->id}));
    EXPECT_EQ(ObjectChangeSet.count + DepthChangeSet.count, 0);
    EXPECT_EQ(i->previousObject, nullptr);
}

TEST_F(InstanceTest, DeactivationMovesBetweenTheRoomLists) {
    CInstance* a = room->CreateInstanceDepth(0, 0, 0, 1);
    CInstance* b = room->CreateInstanceDepth(0, 0, 0, 2);
    CObjectType* ball = Object_Lookup(0);
    // The set says that the activation of this instance may have changed, and the flag says which
    // way. UpdateActiveLists reads the flag when it runs, so the entry can be added before the
    // flag is written.
    PointerSet_AddUnique(ActivationChangeSet, a);
    a->deactivated = true;
    UpdateActiveLists();
    EXPECT_EQ(ActiveIds(), (std::vector<int32_t>{b->id}));
    EXPECT_EQ(room->deactivated.first, a);
    EXPECT_FALSE(ball->instancesRecursive.Contains(a));
    PointerSet_AddUnique(ActivationChangeSet, a);
    a->deactivated = false;
    UpdateActiveLists();
    EXPECT_EQ(ActiveIds(), (std::vector<int32_t>{a->id, b->id}));
    EXPECT_EQ(room->deactivated.count, 0);
    EXPECT_TRUE(ball->instancesRecursive.Contains(a));
}

// An instance activated in this stage still sits in the deactivated list until
// the activations are applied; a depth or object change queued for it in the
// same stage must not unlink it from the active list it is not in.
TEST_F(InstanceTest, ReSortOfAnInstanceStillInTheDeactivatedList) {
    for (bool objectChange : {false, true}) {
        CInstance* a = room->CreateInstanceDepth(0, 0, 0, 1);
        CInstance* b = room->CreateInstanceDepth(0, 0, 0, 2);
        CInstance* c = room->CreateInstanceDepth(0, 0, 0, 3);
        for (CInstance* i : {a, b}) {
            PointerSet_AddUnique(ActivationChangeSet, i);
            i->deactivated = true;
        }
        UpdateActiveLists();
        ASSERT_EQ(room->deactivated.count, 2);
        // b is not first in the deactivated list, a is.
        for (CInstance* i : {a, b}) {
            PointerSet_AddUnique(ActivationChangeSet, i);
            i->deactivated = false;
            if (objectChange) i->ChangeObject(0);
            else PointerSet_AddUnique(DepthChangeSet, i);
            // Set after ChangeObject, which copies the depth of the object, here -10. Both
            // variants of the loop thus sort at depth 5, behind the instance at 3.
            i->depth = 5;
        }
        UpdateActiveLists();
        EXPECT_EQ(ActiveIds(), (std::vector<int32_t>{c->id, a->id, b->id})) << objectChange;
        EXPECT_EQ(room->active.count, 3);
        EXPECT_EQ(room->deactivated.count, 0);
        EXPECT_EQ(room->deactivated.first, nullptr);
        EXPECT_EQ(room->deactivated.last, nullptr);
        // Empties the room so that the second variant starts without the instances of the first.
        room->DeleteInstances();
    }
}

// Activated and changed to another object in the same stage: the change
// joins the new object's lists first, and the activation must not add it
// a second time.
TEST_F(InstanceTest, ActivatedAndChangedInOneStageJoinsTheListsOnce) {
    CInstance* a = room->CreateInstance(0, 0, 0);
    PointerSet_AddUnique(ActivationChangeSet, a);
    a->deactivated = true;
    UpdateActiveLists();
    PointerSet_AddUnique(ActivationChangeSet, a);
    a->deactivated = false;
    a->ChangeObject(1);
    UpdateActiveLists();
    CObjectType* deep = Object_Lookup(1);
    // The lists are counted as well as searched, since an instance added twice would still be
    // found by Contains.
    EXPECT_EQ(deep->instances.count, 1);
    EXPECT_EQ(deep->instancesRecursive.count, 1);
    EXPECT_EQ(Object_Lookup(0)->instancesRecursive.count, 0);
    EXPECT_EQ(ActiveIds(), (std::vector<int32_t>{a->id}));
    room->DeleteInstances();
    EXPECT_EQ(deep->instances.count, 0);
}

// Deleting an object type that still has instances leaves them without a
// type instead of pointing at freed memory; destroying them later is safe.
TEST_F(InstanceTest, DeletedObjectTypeIsForgottenByItsInstances) {
    // Object 0 becomes a child of object 1, whose recursive list then also holds the instances of
    // object 0. Deleting object 0 must clear them from there too.
    Object_Lookup(0)->parentIndex = 1;
    Object_LinkParents();
    CInstance* own = room->CreateInstance(0, 0, 0);
    CInstance* changing = room->CreateInstance(0, 0, 1);
    CInstance* leaving = room->CreateInstance(0, 0, 0);
    CInstance* asleep = room->CreateInstance(0, 0, 0);
    PointerSet_AddUnique(ActivationChangeSet, asleep);
    asleep->deactivated = true;
    UpdateActiveLists();  // out of object 0's lists
    changing->ChangeObject(0);  // not yet in object 0's lists
    leaving->ChangeObject(2);   // still in object 0's lists
    // The four instances stand in different relations to the deleted type: in its lists, about to
    // join them, about to leave them, and deactivated outside them. The type has to be forgotten
    // as the current object and as the previous one.
    EXPECT_TRUE(Object_Delete(0));
    EXPECT_EQ(own->object, nullptr);
    EXPECT_FALSE(Object_Lookup(1)->instancesRecursive.Contains(own));
    EXPECT_EQ(changing->object, nullptr);
    EXPECT_EQ(asleep->object, nullptr);
    EXPECT_EQ(leaving->previousObject, nullptr);
    EXPECT_EQ(leaving->object, Object_Lookup(2));
    // The change queued before the deletion must still work: the instance that was leaving arrives
    // at object 2, although its old type is gone.
    UpdateActiveLists();
    EXPECT_TRUE(Object_Lookup(2)->instances.Contains(leaving));
    room->DeleteInstances();
    EXPECT_EQ(Object_Lookup(1)->instances.count, 0);
    EXPECT_EQ(Object_Lookup(1)->instancesRecursive.count, 0);
    EXPECT_EQ(Object_Lookup(2)->instances.count, 0);
}

TEST_F(InstanceTest, RemovingDeletedInstancesLeavesEveryTable) {
    CInstance* a = room->CreateInstance(0, 0, 0);
    CInstance* b = room->CreateInstance(0, 0, 0);
    int32_t aId = a->id;
    int32_t live = g_LiveObjects.count;
    a->markedDeleted = true;
    // The instance is both marked for removal and waiting in the change sets. Removal has to clear
    // it from the sets too, or a later update would work on an instance that no longer exists.
    a->ChangeObject(1);  // also queued in the deferred sets
    room->RemoveDeleted();
    EXPECT_EQ(Instance_Lookup(aId), nullptr);
    EXPECT_EQ(ActiveIds(), (std::vector<int32_t>{b->id}));
    EXPECT_EQ(Object_Lookup(0)->instancesRecursive.count, 1);
    EXPECT_EQ(ObjectChangeSet.count, 0);
    EXPECT_EQ(g_LiveObjects.count, live - 1);
}

TEST_F(InstanceTest, CopyHasItsOwnVariables) {
    CInstance* source = room->CreateInstance(3, 4, 0);
    source->alarm[2] = 9;
    TypedValue_SetString(*source->GetVariableSlot(1), "kept");
    *source->GetVariableSlot(2) = TypedValue_FromReal(2.5);
    CInstance copy(0, 0, 0, -1, false);
    copy.CopyFrom(source, true);
    EXPECT_EQ(copy.id, source->id);
    EXPECT_FLOAT_EQ(copy.x, 3.0f);
    EXPECT_EQ(copy.alarm[2], 9);
    EXPECT_EQ(copy.object, source->object);
    EXPECT_TRUE(source->object->instances.Contains(&copy));
    EXPECT_STREQ(TypedValue_GetText(*copy.GetVariableSlot(1)), "kept");
    // The copy has its own slots but shares the string, which is counted twice: once for each
    // slot.
    EXPECT_EQ(source->GetVariableSlot(1)->str->refCount, 2);
    EXPECT_DOUBLE_EQ(copy.GetVariableSlot(2)->real, 2.5);
    EXPECT_NE(copy.GetVariableSlot(1), source->GetVariableSlot(1));
    // Writing the copy's string leaves the source's.
    TypedValue_Release(*copy.GetVariableSlot(1));
    TypedValue_SetString(*copy.GetVariableSlot(1), "changed");
    EXPECT_STREQ(TypedValue_GetText(*source->GetVariableSlot(1)), "kept");
    EXPECT_EQ(source->GetVariableSlot(1)->str->refCount, 1);
}

}  // namespace
