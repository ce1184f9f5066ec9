#include "InstanceFixture.h"

#include <algorithm>
#include <random>
#include <vector>

#include "core/Code_Unit.h"
#include "world/Event_Class.h"

namespace {

// Objects used by most tests:
//   0 oBase     (no parent)           step 0 -> code 10, collision with 3 (oWallBase) -> code 11
//   1 oChild    parent 0, solid       keyboard 90 -> code 12
//   2 (no entry)
//   3 oWallBase (no parent)
//   4 oWall     parent 3
//   5 oLate     parent 6 (named before its parent), depth -10, persistent, invisible
//   6 oParent6  (no parent)           destroy -> code 13
std::vector<ObjtObject> SampleObjects() {
    std::vector<ObjtObject> o(7);
    o[0].name = "oBase";
    o[0].events = {{3, 0, 10}, {4, 3, 11}};
    o[1].name = "oChild";
    o[1].parent = 0;
    o[1].solid = true;
    o[1].sprite = 7;
    o[1].events = {{5, 90, 12}};
    o[2].present = false;
    o[3].name = "oWallBase";
    o[4].name = "oWall";
    o[4].parent = 3;
    o[5].name = "oLate";
    o[5].parent = 6;
    o[5].depth = -10;
    o[5].persistent = true;
    o[5].visible = false;
    o[6].name = "oParent6";
    o[6].events = {{1, 0, 13}};
    return o;
}

class ObjectTypeTest : public InstanceWorld {};

TEST_F(ObjectTypeTest, LoadsFlagsParentsAndEventTables) {
    ObjtContainer data(SampleObjects(), 15);
    ASSERT_TRUE(data.Load());
    EXPECT_EQ(g_ObjectCount, 7);
    EXPECT_FALSE(Object_Exists(2));
    EXPECT_EQ(Object_Lookup(2), nullptr);

    CObjectType* base = Object_Lookup(0);
    CObjectType* child = Object_Lookup(1);
    CObjectType* late = Object_Lookup(5);
    ASSERT_NE(base, nullptr);
    ASSERT_NE(child, nullptr);
    ASSERT_NE(late, nullptr);
    EXPECT_STREQ(child->name, "oChild");
    EXPECT_EQ(base->parent, nullptr);  // -100: no parent
    EXPECT_EQ(child->parent, base);
    EXPECT_EQ(late->parent, Object_Lookup(6));  // parent entry comes later in the chunk
    EXPECT_EQ(child->flags, OBJECT_FLAG_SOLID | OBJECT_FLAG_VISIBLE | OBJECT_FLAG_COLLISIONS);
    EXPECT_EQ(late->flags, OBJECT_FLAG_PERSISTENT | OBJECT_FLAG_COLLISIONS);
    EXPECT_EQ(late->depth, -10);
    EXPECT_EQ(child->sprite, 7);
    EXPECT_EQ(base->sprite, -1);  // bits 28..30 set: the top bit is not a marker
    // Physics block of data version 15.
    EXPECT_EQ(child->pointCount, 2);
    EXPECT_FLOAT_EQ(child->friction, 0.5f);
    EXPECT_TRUE(child->awake);
    EXPECT_FLOAT_EQ(child->points[1].y, 4.0f);

    // A keyboard handler for key 90 only: 91 entries, 90 of them empty.
    EXPECT_EQ(child->events[5].count, 91);
    for (int i = 0; i < 90; ++i) EXPECT_EQ(child->events[5].events[i], nullptr);
    CEvent* key = child->GetOwnEvent(5, 90);
    ASSERT_NE(key, nullptr);
    ASSERT_NE(key->code, nullptr);
    EXPECT_EQ(key->code->index, 12);
    EXPECT_EQ(child->GetOwnEvent(5, 91), nullptr);
}

TEST_F(ObjectTypeTest, FindEventWalksTheParentChain) {
    ObjtContainer data(SampleObjects(), 15);
    ASSERT_TRUE(data.Load());
    CObjectType* child = Object_Lookup(1);
    // Step handler inherited from oBase.
    EXPECT_EQ(child->GetOwnEvent(3, 0), nullptr);
    CEvent* step = child->FindEvent(3, 0);
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step, Object_Lookup(0)->GetOwnEvent(3, 0));
    EXPECT_EQ(step->code->index, 10);
    EXPECT_TRUE(child->HasEvent(3, 0));
    EXPECT_FALSE(child->HasEvent(3, 1));
    EXPECT_EQ(Object_Lookup(5)->FindEvent(1, 0)->code->index, 13);
    EXPECT_EQ(Object_Lookup(5)->FindEvent(3, 0), nullptr);

    // Collision with oWall (4): nobody handles 4 itself, but oBase (the
    // child's parent) handles oWall's parent 3.
    CEvent* hit = child->FindEvent(4, 4);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->code->index, 11);
    EXPECT_EQ(child->FindEvent(4, 6), nullptr);
}

TEST_F(ObjectTypeTest, CollisionHandlerForTheOtherObjectWinsOverItsAncestors) {
    // 0 A: handler for Q (2); 1 P: handler for B (3); 2 Q; 3 B parent Q; A's parent is P.
    std::vector<ObjtObject> o(4);
    o[0].name = "A";
    o[0].parent = 1;
    o[0].events = {{4, 2, 20}};
    o[1].name = "P";
    o[1].events = {{4, 3, 21}};
    o[2].name = "Q";
    o[3].name = "B";
    o[3].parent = 2;
    ObjtContainer data(o, 15);
    ASSERT_TRUE(data.Load());
    // P's handler for B itself beats A's own handler for B's parent.
    EXPECT_EQ(Object_Lookup(0)->FindEvent(4, 3)->code->index, 21);
    EXPECT_EQ(Object_Lookup(0)->FindEvent(4, 2)->code->index, 20);
}

TEST_F(ObjectTypeTest, InvalidEventArgumentsRaiseAFatalError) {
    ObjtContainer data(SampleObjects(), 15);
    ASSERT_TRUE(data.Load());
    struct Case {
        int type;
        int number;
        bool find;
    } cases[] = {{12, 0, false}, {3, -1, true}, {-1, 0, true}};
    for (const Case& c : cases) {
        g_ErrorFatalLatch = false;
        g_PendingRoom = -1;
        CObjectType* base = Object_Lookup(0);
        CEvent* event = c.find ? base->FindEvent(c.type, c.number) : base->GetOwnEvent(c.type, c.number);
        EXPECT_EQ(event, nullptr);
        ASSERT_NE(g_ErrorLast, nullptr);
        EXPECT_NE(std::strstr(g_ErrorLast->text, "FATAL ERROR in"), nullptr);
        EXPECT_NE(std::strstr(g_ErrorLast->text, "Invalid event argument"), nullptr);
        EXPECT_EQ(g_PendingRoom, -400);
    }
}

TEST_F(ObjectTypeTest, TableOperations) {
    ObjtContainer data(SampleObjects(), 15);
    ASSERT_TRUE(data.Load());
    EXPECT_STREQ(Object_Name(500), "<undefined>");
    EXPECT_STREQ(Object_Name(4), "oWall");
    EXPECT_EQ(Object_Find("oParent6"), 6);
    EXPECT_EQ(Object_Find("nothing"), -1);
    int32_t added = Object_Add();
    EXPECT_EQ(added, 7);
    EXPECT_STREQ(Object_Name(7), "__newobject7");
    EXPECT_EQ(g_ObjectCount, 8);
    CObjectType* fresh = Object_Lookup(7);
    EXPECT_EQ(fresh->flags, 0x12);
    EXPECT_EQ(fresh->parentIndex, -1);
    EXPECT_TRUE(Object_Delete(6));
    EXPECT_FALSE(Object_Exists(6));
    EXPECT_EQ(Object_Lookup(5)->parent, nullptr);  // no dangling parent pointer
    EXPECT_EQ(g_ObjectCount, 8);
    // Table order is ascending index order below 512 objects.
    std::vector<int32_t> order;
    SObjectIterator it;
    while (CObjectType* t = Object_Next(it)) order.push_back(t->index);
    EXPECT_EQ(order, (std::vector<int32_t>{0, 1, 3, 4, 5, 7}));
}

TEST_F(ObjectTypeTest, OlderDataVersionsReadNoPhysicsBlock) {
    auto objects = SampleObjects();
    for (int version : {5, 8}) {
        Object_Free();
        Object_Init();
        g_GameDataVersion = version;
        ObjtContainer data(objects, version);
        ASSERT_TRUE(data.Load()) << version;
        CObjectType* child = Object_Lookup(1);
        EXPECT_EQ(child->parent, Object_Lookup(0));
        EXPECT_EQ(child->FindEvent(5, 90)->code->index, 12) << version;
        if (version == 8) {
            EXPECT_FLOAT_EQ(child->friction, 0.2f);
            EXPECT_TRUE(child->awake);
            EXPECT_EQ(child->pointCount, 2);
        } else {
            EXPECT_EQ(child->pointCount, 0);
        }
    }
}

TEST_F(ObjectTypeTest, TruncatedChunksAreRefused) {
    ObjtContainer data(SampleObjects(), 15);
    // Cut the container inside the last object's event lists.
    std::vector<uint8_t> cut(data.bytes.begin(), data.bytes.begin() + data.bodyOffset + data.bodyLength / 2);
    g_GameDataBase = cut.data();
    g_GameDataSize = cut.size();
    EXPECT_FALSE(Object_Load(cut.data() + data.bodyOffset, static_cast<uint32_t>(cut.size() - data.bodyOffset),
                             ChunkContext{cut.data(), uint32_t(cut.size()), false}));
    // The objects read before the damage did not enter the table.
    EXPECT_EQ(Object_Lookup(0), nullptr);
    EXPECT_EQ(g_ObjectCount, 0);
}

TEST_F(ObjectTypeTest, InstancesJoinTheListsOfEveryAncestor) {
    // C (0) -> B (1) -> A (2)
    std::vector<ObjtObject> o(3);
    o[0].name = "C";
    o[0].parent = 1;
    o[1].name = "B";
    o[1].parent = 2;
    o[2].name = "A";
    ObjtContainer data(o, 15);
    ASSERT_TRUE(data.Load());
    CInstance* c = room->CreateInstance(0, 0, 0);
    CObjectType* C = Object_Lookup(0);
    CObjectType* B = Object_Lookup(1);
    CObjectType* A = Object_Lookup(2);
    EXPECT_TRUE(C->instances.Contains(c));
    EXPECT_FALSE(B->instances.Contains(c));
    EXPECT_TRUE(C->instancesRecursive.Contains(c));
    EXPECT_TRUE(B->instancesRecursive.Contains(c));
    EXPECT_TRUE(A->instancesRecursive.Contains(c));
    EXPECT_TRUE(C->IsDescendantOf(2));
    EXPECT_FALSE(C->IsDescendantOf(0));
    C->RemoveInstance(c);
    EXPECT_EQ(C->instances.count + C->instancesRecursive.count + B->instancesRecursive.count +
                  A->instancesRecursive.count,
              0);
}

// A type's list keeps its order through removals in any order, and an item listed twice (a fault the
// lists survive) leaves its first node first. Items are only compared, never read.
TEST(ObjectTypeLists, RemovalsInAnyOrderKeepTheRestInOrder) {
    std::vector<CInstance*> items;
    for (uintptr_t i = 1; i <= 200; ++i) items.push_back(reinterpret_cast<CInstance*>(i * 64));
    SLinkedList list;
    for (CInstance* item : items) list.Append(item);
    list.Append(items[3]);  // listed twice: at 3 and at the end
    std::vector<CInstance*> expected(items);
    expected.push_back(items[3]);
    auto order = [&list] {
        std::vector<CInstance*> seen;
        for (SLinkedListNode* n = list.first; n != nullptr; n = n->next) seen.push_back(n->item);
        return seen;
    };
    // The item listed twice: its first node goes first, then its last.
    ASSERT_TRUE(list.Remove(items[3]));
    expected.erase(expected.begin() + 3);
    EXPECT_EQ(order(), expected);
    EXPECT_TRUE(list.Contains(items[3]));
    ASSERT_TRUE(list.Remove(items[3]));
    expected.pop_back();
    EXPECT_EQ(order(), expected);
    EXPECT_FALSE(list.Contains(items[3]));
    std::mt19937 random(2124);
    std::vector<CInstance*> removals(expected);
    std::shuffle(removals.begin(), removals.end(), random);
    for (size_t k = 0; k < removals.size(); k += 3) {
        ASSERT_TRUE(list.Remove(removals[k]));
        expected.erase(std::find(expected.begin(), expected.end(), removals[k]));
        ASSERT_EQ(order(), expected);
        ASSERT_EQ(list.count, int32_t(expected.size()));
        ASSERT_FALSE(list.Contains(removals[k]));
        ASSERT_TRUE(expected.empty() || list.Contains(expected.front()));
    }
    EXPECT_FALSE(list.Remove(reinterpret_cast<CInstance*>(uintptr_t(1))));
    list.Clear();
    EXPECT_FALSE(list.Contains(items[0]));
    EXPECT_EQ(list.first, nullptr);
}

}  // namespace
