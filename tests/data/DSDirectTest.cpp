// The direct forms other subsystems call, and the collector's walk over every container.
#include <string>
#include <vector>

#include "app/App_Seams.h"
#include "DSFixture.h"
#include "data/DS_Grid.h"
#include "data/DS_List.h"
#include "data/DS_Map.h"
#include "data/DS_Priority.h"
#include "data/DS_Queue.h"
#include "data/DS_Stack.h"
#include "data/Function_Data_Structures.h"
#include "world/Instance_Base.h"
#include "data/Data_Seams.h"

// Checks the direct forms, which take plain C++ values and indices instead of script arguments,
// and then the walk that DS_MarkAll makes over the tables. Containers are either built through
// those forms or created by hand and installed in a table, which holds them from then on. For the
// order of the walk, a recording function takes the place of the marking seam; another test uses
// the real marking and watches an array of reachable bytes.
TEST_F(DSTest, DirectFormsBuildMapsListsAndQueues) {
    const int32_t map = DsMapCreateDirect();
    DsMapAddIntDirect(map, "id", 7);
    DsMapAddRealDirect(map, "progress", 0.5);
    // Too large for 32 bits, so a narrowing on the way in would lose it; the kind checked below
    // must still be the 64-bit one.
    DsMapAddInt64Direct(map, "big", INT64_C(1) << 40);
    DsMapAddStringDirect(map, "status", "ok");
    DsMapAddStringDirect(map, "status", "ignored");  // as ds_map_add: the first value stays
    const int32_t list = DsListCreateDirect();
    DsMapAddListDirect(map, "items", list);
    DsListAddInt64Direct(list, 5);
    const int32_t inner = DsMapCreateDirect();
    DsListAddMapDirect(list, inner);

    CDS_Map* m = GetDsMapFromIndex(map);
    ASSERT_NE(m, nullptr);
    // Five keys, because the second "status" was not added. The nested list and map count as
    // entries of their own holders only.
    EXPECT_EQ(m->Size(), 5);
    EXPECT_EQ(m->Find(Val("id").v)->value.real, 7.0);
    EXPECT_EQ(m->Find(Val("big").v)->value.Kind(), VALUE_INT64);
    EXPECT_EQ(Val(m->Find(Val("status").v)->value).Text(), "ok");
    EXPECT_EQ(m->Find(Val("items").v)->value.kind, DS_MARK_LIST);
    EXPECT_EQ(DS_GetList(list)->GetValue(1)->kind, DS_MARK_MAP);

    DS_MapSetReal(map, "x", 1.0);
    DS_MapSetString(map, "y", "why");
    EXPECT_EQ(m->Size(), 7);

    // Destroying the outer map takes the nested list and, through it, the inner map.
    DsMapDestroyDirect(map);
    EXPECT_EQ(GetDsMapFromIndex(map), nullptr);
    EXPECT_EQ(DS_GetList(list), nullptr);
    EXPECT_EQ(GetDsMapFromIndex(inner), nullptr);
    EXPECT_EQ(Errors(), "");

    DsListAddInt64Direct(42, 1);
    EXPECT_NE(Errors().find("Data structure with index does not exist."), std::string::npos);

    const int32_t queue = DsQueueCreateDirect();
    int object = 0;
    // The 2 counts pairs of a real and a pointer. A null pointer means the real is the value, so
    // the first pair queues 3.5 and the second queues the address of object.
    DsQueueEnqueueDirect(queue, 2, 3.5, static_cast<void*>(nullptr), 0.0, static_cast<void*>(&object));
    EXPECT_EQ(DsQueueSizeDirect(queue), 2);
    EXPECT_EQ(DsQueueSizeDirect(-1), 0);
    TypedValue out = TypedValue_Undefined();
    DsQueueDequeueDirect(queue, out);
    EXPECT_EQ(out.real, 3.5);
    DsQueueDequeueDirect(queue, out);
    EXPECT_EQ(out.Kind(), VALUE_PTR);
    EXPECT_EQ(out.ptr, &object);
    DS_ReleaseValue(out);
    DsQueueDestroyDirect(queue);
    EXPECT_EQ(g_DSQueues.Get(queue), nullptr);
}

namespace {

// Global because the seam takes a plain function, which can't carry a vector of its own.
std::vector<double> g_Seen;

// Stores the item right after Alloc, since an index whose slot stays empty would be handed out
// again.
template <typename T>
void Install(DSIndexTable<T>& table, T* item) {
    const int32_t index = table.Alloc();
    table.slots[index] = item;
}

// Anything that is not a real is recorded as -1, a number the expected list does not contain.
void RecordValue(const TypedValue& value, uint8_t*, int32_t) {
    g_Seen.push_back(value.Kind() == VALUE_REAL ? value.real : -1.0);
}

}  // namespace

// Installs the kinds in the reverse of the order the walk should take, so the order of creation
// can't pass for it. The tens digit of a value tells its kind.
TEST_F(DSTest, MarkingVisitsTheSlotsOfEachKindInTableOrder) {
    const auto collector = g_DataSeam.markValue.Get();
    g_DataSeam.markValue.Set(RecordValue);
    CDS_Priority* pq = new CDS_Priority();
    pq->Add(Val(60).v, Val(61).v);
    Install(g_DSPriorities, pq);
    CDS_Grid* grid = new CDS_Grid(2, 1);
    grid->SetCell(0, 0, Val(50).v);
    grid->SetCell(1, 0, Val(51).v);
    Install(g_DSGrids, grid);
    CDS_Queue* queue = new CDS_Queue();
    queue->Enqueue(Val(40).v);
    // The removed 40 stays in its slot and is still expected in the walk.
    queue->Dequeue();
    Install(g_DSQueues, queue);
    CDS_Stack* stack = new CDS_Stack();
    stack->Push(Val(30).v);
    Install(g_DSStacks, stack);
    CDS_List* list = new CDS_List();
    list->Add(Val(20).v);
    DS_InstallList(DS_AllocListIndex(), list);
    CDS_Map* map = new CDS_Map();
    map->Add(Val(10).v, Val(11).v);
    DS_InstallMap(DS_AllocMapIndex(), map);

    g_Seen.clear();
    DS_MarkAll(nullptr, 0);
    // Put back before the comparison, so later marking does not end up in the recorder.
    g_DataSeam.markValue.Set(collector);

    std::vector<double> expected = {10, 11, 20, 30, 40};
    // The queue hands over every slot of its capacity, dead ones included.
    for (int i = 1; i < 16; ++i) expected.push_back(0);
    expected.push_back(50);
    expected.push_back(51);
    // Priority queues: the whole value array, then the whole priority array.
    expected.push_back(60);
    for (int i = 1; i < 16; ++i) expected.push_back(0);
    expected.push_back(61);
    for (int i = 1; i < 16; ++i) expected.push_back(0);
    EXPECT_EQ(g_Seen, expected);
}

TEST_F(DSTest, MarkingReachesScriptObjectsHeldInContainers) {
    App_InstallSeams();  // the collector's marking of script objects
    QBObjectBase* object = new QBObjectBase(0, SLOT_KIND_UNSET);
    object->liveIndex = 2;
    // One ahead of the object's own generation, so the object does not pass for already marked.
    g_ObjectMarkGeneration = object->markGeneration + 1;
    TypedValue held;
    held.obj = object;
    held.flags = 0;
    held.kind = VALUE_OBJECT;

    CDS_List* list = new CDS_List();
    list->Add(Val(1).v);
    list->Add(held);
    DS_InstallList(DS_AllocListIndex(), list);

    uint8_t reachable[4] = {0, 0, 0, 0};
    DS_MarkAll(reachable, 4);
    // The byte set is the one at the object's liveIndex, 2; the real in the same list marks
    // nothing.
    EXPECT_EQ(reachable[2], 1);
    EXPECT_EQ(reachable[0] + reachable[1] + reachable[3], 0);
    // The list still points at the object, so the containers go first and the object after them.
    DS_FreeAll();
    delete object;
}
