// A run of index-named placeholders a list stands for without nodes: when
// they are made, the list is the one that linking them at once would have
// given (same nodes, same walk order), whatever was linked or removed since.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/TypedValue.h"
#include "world/Variable_List.h"

namespace {

void LinkName(CVariableList& list, const std::string& name, uint32_t flags = 0) {
    SVariableNode* node = CVariableList_NewNameNode(name.c_str());
    node->value.flags = flags;
    list.Link(node);
}

void RemoveName(CVariableList& list, const std::string& name) {
    SVariableNode* node = VarList_FindByName(&list, name.c_str());
    ASSERT_NE(node, nullptr) << name;
    list.Remove(node);
}

// The walk: each node's name, value kind and flags, bucket by bucket.
std::string WalkOf(const CVariableList& list) {
    std::string walk;
    for (const SVariableNode* head : list.buckets)
        for (const SVariableNode* node = head; node != nullptr; node = node->next)
            walk += std::string(TypedValue_GetText(node->key)) + ":" + std::to_string(node->value.Kind()) + "/" +
                    std::to_string(node->value.flags) + " ";
    return walk;
}

// Bit b set exactly when bucket b holds a node.
uint64_t UsedOf(const CVariableList& list) {
    uint64_t used = 0;
    for (int b = 0; b < VARIABLE_LIST_BUCKETS; ++b)
        if (list.buckets[b] != nullptr) used |= uint64_t{1} << b;
    return used;
}

// The walks that read only the used buckets (the collector's marking,
// freeing) meet the placeholders once made, in a list of few names whose
// buckets were empty before, and nothing once all are gone.
TEST(DeferredIndicesFew, TheUsedBucketsFollowWhenTheyAreMade) {
    CVariableList list;
    LinkName(list, "x");
    list.DeferIndexNames(3, 0);
    const uint64_t before = list.usedBuckets;
    EXPECT_EQ(before, UsedOf(list));
    list.MakeDeferred();
    EXPECT_EQ(list.usedBuckets, UsedOf(list));
    EXPECT_NE(list.usedBuckets, before) << "the three names fall in buckets the list did not use";
    for (const char* name : {"0", "1", "2", "x"}) RemoveName(list, name);
    EXPECT_EQ(list.usedBuckets, 0u);
    EXPECT_EQ(UsedOf(list), 0u);
}

class DeferredIndices : public ::testing::Test {
protected:
    static constexpr int32_t kPlaceholders = 300;
    CVariableList eager, deferred;

    // Both lists: older names, the placeholders (linked or deferred), then a
    // mix of links and removals that leaves out several of the nodes the
    // deferred run stands ahead of.
    void SetUp() override {
        for (CVariableList* list : {&eager, &deferred})
            for (int i = 0; i < 200; ++i) LinkName(*list, "old" + std::to_string(i), 0);
        for (int32_t i = 0; i < kPlaceholders; ++i) {
            SVariableNode* node = CVariableList_NewNameNode(std::to_string(i).c_str());
            node->value = TypedValue_Undefined();
            node->value.flags = 7;
            eager.Link(node);
        }
        deferred.DeferIndexNames(kPlaceholders, 7);
        for (CVariableList* list : {&eager, &deferred}) {
            for (int i = 0; i < 200; i += 3) RemoveName(*list, "old" + std::to_string(i));
            for (int i = 0; i < 30; ++i) LinkName(*list, "new" + std::to_string(i), 5);
            RemoveName(*list, "new7");
        }
    }
    void TearDown() override {
        eager.Clear();
        deferred.Clear();
    }
};

TEST_F(DeferredIndices, OtherNamesLeaveThemDeferred) {
    EXPECT_NE(VarList_FindByName(&deferred, "new3"), nullptr);
    EXPECT_EQ(VarList_FindByName(&deferred, "new7"), nullptr);
    EXPECT_NE(VarList_FindByName(&deferred, "old1"), nullptr);
    for (const char* name : {"00", "300", "-1", "1e2", ""}) EXPECT_EQ(VarList_FindByName(&deferred, name), nullptr) << name;
    ASSERT_NE(deferred.deferred, nullptr);
    EXPECT_EQ(deferred.count, eager.count - kPlaceholders);
    EXPECT_TRUE(deferred.IsDeferredName("0"));
    EXPECT_TRUE(deferred.IsDeferredName("299"));
    EXPECT_FALSE(deferred.IsDeferredName("300"));
    EXPECT_FALSE(deferred.IsDeferredName("07"));
}

// Each way in makes them, and the list then walks and finds as the eager one.
TEST_F(DeferredIndices, MadeWhereTheyWouldHaveBeenLinked) {
    const std::vector<std::string> ways = {"lookup", "link", "value lookup", "walk", "copy"};
    for (const std::string& way : ways) {
        TearDown();
        SetUp();
        CVariableList copy;
        if (way == "lookup") {
            EXPECT_NE(VarList_FindByName(&deferred, "299"), nullptr);
        } else if (way == "link") {
            LinkName(eager, "17", 1);
            LinkName(deferred, "17", 1);
        } else if (way == "value lookup") {
            EXPECT_EQ(deferred.FindByValue(TypedValue_FromReal(1234.0)), nullptr);
        } else if (way == "walk") {
            deferred.MakeDeferred();
        } else {
            copy.Assign(deferred);
            CVariableList eagerCopy;
            eagerCopy.Assign(eager);
            EXPECT_EQ(WalkOf(copy), WalkOf(eagerCopy)) << way;
            copy.Clear();
            eagerCopy.Clear();
        }
        EXPECT_EQ(deferred.deferred, nullptr) << way;
        EXPECT_EQ(WalkOf(deferred), WalkOf(eager)) << way;
        EXPECT_EQ(deferred.count, eager.count) << way;
        EXPECT_NE(deferred.index, nullptr) << way << ": a long list is indexed once they are made";
        for (int32_t i = 0; i < kPlaceholders; ++i) {
            const std::string name = std::to_string(i);
            SVariableNode* found = VarList_FindByName(&deferred, name.c_str());
            ASSERT_NE(found, nullptr) << way << " " << name;
            EXPECT_EQ(found->value.flags, VarList_FindByName(&eager, name.c_str())->value.flags) << way << " " << name;
        }
    }
}

}  // namespace
