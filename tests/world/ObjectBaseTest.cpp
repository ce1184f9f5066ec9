/*
 * Checks how script objects store variables in slots, either in a map filled on demand or in a
 * dense array, and how those objects are pooled, listed in the live table, given named properties
 * and marked. The object pool, cell pool and live table are shared by the whole process, so the
 * tests compare against counts read beforehand instead of fixed totals. Several also rely on the
 * object freed last being the next one handed out, so nothing may be allocated between such a free
 * and the following allocation.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "core/TypedValue.h"
#include "world/Instance_Base.h"
#include "world/Variable_List.h"

namespace {

TEST(ObjectBase, FirstSlotMakesAMapOfEightAndKeepsTheCell) {
    QBObjectBase* o = QBObjectBase_Alloc(400, SLOT_KIND_UNSET, false);
    ASSERT_EQ(o->slots, nullptr);
    TypedValue* cell = o->GetVariableSlot(300);
    ASSERT_NE(o->slotMap, nullptr);
    // The 400 passed to the allocation does not size the map, which starts at 8 and grows with the
    // slots really used.
    EXPECT_EQ(o->slotMap->capacity, 8);
    EXPECT_EQ(o->slotMap->count, 1);
    EXPECT_EQ(cell->Kind(), SLOT_KIND_UNSET);
    EXPECT_EQ(o->GetVariableSlot(300), cell);
    EXPECT_EQ(o->FindOrAllocSlot(300), cell);
    QBObjectBase_Free(o);
}

TEST(ObjectBase, MapGrowsAtTheEighthSlotAndCellsStayPut) {
    QBObjectBase* o = QBObjectBase_Alloc(0, SLOT_KIND_UNSET, false);
    std::vector<TypedValue*> cells;
    for (int i = 0; i < 7; ++i) cells.push_back(o->GetVariableSlot(i * 37));
    EXPECT_EQ(o->slotMap->capacity, 8);
    cells.push_back(o->GetVariableSlot(999));
    EXPECT_EQ(o->slotMap->capacity, 16);
    // The thresholds fit four fifths of the capacity rounded down: 16 gives 12 and 256 gives 204.
    // The 198 slots in use at the end are therefore within the last limit.
    EXPECT_EQ(o->slotMap->threshold, 12);
    // Many more slots: every earlier cell is found again at its address.
    for (int i = 0; i < 190; ++i) cells.push_back(o->GetVariableSlot(5000 + i * 3));
    EXPECT_EQ(o->slotMap->capacity, 256);
    EXPECT_EQ(o->slotMap->threshold, 204);
    // Growing rearranges the map but must not move the cells, because callers keep the pointers
    // they were given.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(o->GetVariableSlot(i * 37), cells[i]);
    EXPECT_EQ(o->GetVariableSlot(999), cells[7]);
    for (int i = 0; i < 190; ++i) EXPECT_EQ(o->GetVariableSlot(5000 + i * 3), cells[8 + i]);
    std::set<TypedValue*> distinct(cells.begin(), cells.end());
    EXPECT_EQ(distinct.size(), cells.size());
    QBObjectBase_Free(o);
}

TEST(ObjectBase, FreeReleasesValuesAndPoolsTheObject) {
    int64_t inUse = SlotCellPool_InUse();
    QBObjectBase* o = QBObjectBase_Alloc(4, SLOT_KIND_UNSET, false);
    TypedValue shared;
    TypedValue_Reset(shared);
    TypedValue_SetString(shared, "hello");
    o->GetVariableSlot(3)->Assign(shared);
    EXPECT_EQ(shared.str->refCount, 2);
    EXPECT_EQ(SlotCellPool_InUse(), inUse + 1);
    // The index is saved now because freeing the object sets its liveIndex to -1.
    int32_t index = o->liveIndex;
    ASSERT_GE(index, 0);
    int32_t liveCount = g_LiveObjects.count;
    QBObjectBase_Free(o);
    EXPECT_EQ(shared.str->refCount, 1);
    EXPECT_EQ(SlotCellPool_InUse(), inUse);
    // Reading o after the free works only because the object goes to a pool instead of being
    // deleted.
    EXPECT_EQ(o->liveIndex, -1);
    // The entry is emptied in place, so other objects keep their indexes.
    EXPECT_EQ(g_LiveObjects.items[index], nullptr);
    EXPECT_EQ(g_LiveObjects.count, liveCount - 1);
    EXPECT_EQ(o->slotMap, nullptr);
    // The pooled object comes back first, entered again at the freed index.
    QBObjectBase* again = QBObjectBase_Alloc(2, SLOT_KIND_UNSET, false);
    EXPECT_EQ(again, o);
    EXPECT_EQ(again->liveIndex, index);
    // Slot 3 held the string before; the reused object must not show its former value.
    EXPECT_EQ(again->GetVariableSlot(3)->Kind(), SLOT_KIND_UNSET);
    QBObjectBase_Free(again);
    TypedValue_Free(shared);
}

TEST(ObjectBase, DenseArraysAndReuse) {
    QBObjectBase* args = QBObjectBase_Alloc(3, VALUE_UNDEFINED, true);
    ASSERT_NE(args->slots, nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(args->GetVariableSlot(i)->Kind(), VALUE_UNDEFINED);
    *args->GetVariableSlot(2) = TypedValue_FromReal(7);
    // With a dense array the accessor returns the array element itself, not a cell from the map.
    EXPECT_EQ(args->GetVariableSlot(2), &args->slots[2]);
    QBObjectBase_Free(args);
    // Reused with more slots and a dense array: grown, new slots set.
    QBObjectBase* frame = QBObjectBase_Alloc(6, SLOT_KIND_UNSET, true);
    ASSERT_EQ(frame, args);
    EXPECT_EQ(frame->capacity, 6u);
    // Slots 0 to 2 held undefined and 7 in the previous use, so old slots must be reset as well as
    // new ones set.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(frame->GetVariableSlot(i)->Kind(), SLOT_KIND_UNSET) << i;
    QBObjectBase_Free(frame);
    // Reused with more slots and no dense array: slots beyond the old array
    // must not be read from it.
    QBObjectBase* plain = QBObjectBase_Alloc(50, SLOT_KIND_UNSET, false);
    ASSERT_EQ(plain, args);
    *plain->GetVariableSlot(40) = TypedValue_FromReal(4);
    EXPECT_DOUBLE_EQ(plain->GetVariableSlot(40)->real, 4.0);
    QBObjectBase_Free(plain);
}

TEST(ObjectBase, LiveTableGrowsByHalfWhenFull) {
    std::vector<QBObjectBase*> made;
    auto enter = [&] {
        // Made with new and entered by hand, so the object pool plays no part and the test
        // controls every entry.
        auto* o = new QBObjectBase(0, SLOT_KIND_UNSET);
        o->liveIndex = ObjectTable_Add(o);
        made.push_back(o);
        return o;
    };
    // When this test runs alone the table may not exist yet; the first entry creates it, so that
    // there is a capacity to fill.
    if (g_LiveObjects.capacity == 0) enter();
    int32_t capacity = g_LiveObjects.capacity;
    EXPECT_GE(capacity, 128);
    while (g_LiveObjects.count < capacity) enter();
    EXPECT_EQ(g_LiveObjects.capacity, capacity);
    QBObjectBase* one = enter();
    // Filling the last entry does not grow the table; the next one does, for example from 128 to
    // 192.
    EXPECT_EQ(g_LiveObjects.capacity, capacity * 3 / 2);
    EXPECT_EQ(g_LiveObjects.items[one->liveIndex], one);
    for (QBObjectBase* o : made) {
        // Removal comes before the delete, so the shared table is not left with a pointer to a
        // dead object.
        ObjectTable_Remove(o);
        delete o;
    }
}

TEST(ObjectBase, PropertyWritersStopWhenNotExtensible) {
    QBObjectBase o(0, SLOT_KIND_UNSET);
    EXPECT_TRUE(o.IsExtensible());
    o.AddInt("count", 3, 1);
    o.AddString("label", "abc", 0);
    o.AddNull("nothing", 0);
    ASSERT_NE(o.properties, nullptr);
    SVariableNode* count = VarList_FindByName(o.properties, "count");
    ASSERT_NE(count, nullptr);
    EXPECT_DOUBLE_EQ(count->value.real, 3.0);
    EXPECT_EQ(count->value.flags, 1u);
    EXPECT_STREQ(TypedValue_GetText(VarList_FindByName(o.properties, "label")->value), "abc");
    EXPECT_EQ(VarList_FindByName(o.properties, "nothing")->value.Kind(), VALUE_NULL);
    // Extensibility is itself stored as a property under this name. Once it is false, the writers
    // neither change an existing value nor add a new name.
    o.AddBool("[[Extensible]]", false, 0);
    EXPECT_FALSE(o.IsExtensible());
    o.AddInt("count", 99, 0);
    o.AddDouble("fresh", 1.0, 0);
    EXPECT_DOUBLE_EQ(count->value.real, 3.0);
    EXPECT_EQ(VarList_FindByName(o.properties, "fresh"), nullptr);
}

TEST(ObjectBase, MarkVisitsOncePerGeneration) {
    QBObjectBase* a = QBObjectBase_Alloc(2, SLOT_KIND_UNSET, false);
    QBObjectBase* b = QBObjectBase_Alloc(2, SLOT_KIND_UNSET, false);
    // a and b refer to each other: marking must end.
    TypedValue* ab = a->GetVariableSlot(0);
    ab->obj = b;
    ab->kind = VALUE_OBJECT;
    TypedValue* ba = b->GetVariableSlot(1);
    ba->obj = a;
    ba->kind = VALUE_OBJECT;
    // A new generation makes both objects count as unvisited, whatever marking was done earlier.
    ++g_ObjectMarkGeneration;
    // One byte for each table entry, indexed by liveIndex.
    std::vector<uint8_t> map(static_cast<size_t>(g_LiveObjects.capacity), 0);
    a->Mark(map.data(), static_cast<int32_t>(map.size()));
    EXPECT_EQ(map[a->liveIndex], 1);
    EXPECT_EQ(map[b->liveIndex], 1);
    // Clearing the byte by hand shows whether the second call visits b again: it would be set back
    // to 1.
    map[b->liveIndex] = 0;
    a->Mark(map.data(), static_cast<int32_t>(map.size()));
    EXPECT_EQ(map[b->liveIndex], 0);  // already marked in this generation
    // The cycle is undone first, so that neither cell still refers to an object that has gone back
    // to the pool.
    TypedValue_Reset(*ab);
    TypedValue_Reset(*ba);
    QBObjectBase_Free(a);
    QBObjectBase_Free(b);
}

}  // namespace
