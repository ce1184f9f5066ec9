// A long named list: its index finds every name, follows removals and
// growth, answers a name linked twice with the newer node, and leaves the
// walking order (bucket by bucket, newest first) as the buckets give it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/TypedValue.h"
#include "world/Variable_List.h"

namespace {

SVariableNode* Add(CVariableList& list, const std::string& name, double value) {
    SVariableNode* node = CVariableList_NewNameNode(name.c_str());
    node->value = TypedValue_FromReal(value);
    list.Link(node);
    return node;
}

TEST(VariableListIndex, LongListsFindEveryNameThroughGrowthAndRemoval) {
    CVariableList list;
    std::vector<SVariableNode*> nodes;
    for (int i = 0; i < 5000; ++i) nodes.push_back(Add(list, "name" + std::to_string(i), i));
    ASSERT_NE(list.index, nullptr);
    for (int i = 0; i < 5000; ++i) {
        const SVariableNode* found = VarList_FindByName(&list, ("name" + std::to_string(i)).c_str());
        ASSERT_EQ(found, nodes[static_cast<size_t>(i)]) << i;
    }
    EXPECT_EQ(VarList_FindByName(&list, "name5000"), nullptr);
    // Every other one removed: the rest still found, the removed ones not, and room made again.
    for (int i = 0; i < 5000; i += 2) list.Remove(nodes[static_cast<size_t>(i)]);
    for (int i = 0; i < 5000; ++i) {
        const SVariableNode* found = VarList_FindByName(&list, ("name" + std::to_string(i)).c_str());
        EXPECT_EQ(found, i % 2 == 0 ? nullptr : nodes[static_cast<size_t>(i)]) << i;
    }
    for (int i = 0; i < 5000; i += 2) nodes[static_cast<size_t>(i)] = Add(list, "name" + std::to_string(i), -i);
    EXPECT_EQ(VarList_FindByName(&list, "name42"), nodes[42]);
    EXPECT_EQ(list.count, 5000);
}

TEST(VariableListIndex, ANameLinkedTwiceAnswersTheNewerNodeAndTheWalkIsTheBuckets) {
    CVariableList list;
    for (int i = 0; i < 100; ++i) Add(list, "n" + std::to_string(i), i);
    Add(list, "twice", 1);
    SVariableNode* newer = Add(list, "twice", 2);
    EXPECT_EQ(VarList_FindByName(&list, "twice"), newer);
    // The walk: bucket 0 to 63, each newest first; the index changes nothing of it.
    std::vector<const SVariableNode*> walked;
    for (SVariableNode* head : list.buckets)
        for (SVariableNode* node = head; node != nullptr; node = node->next) walked.push_back(node);
    ASSERT_EQ(walked.size(), 102u);
    for (size_t i = 1; i < walked.size(); ++i)
        EXPECT_LE(walked[i - 1]->hash & 63, walked[i]->hash & 63) << i;
    list.Clear();
    EXPECT_EQ(list.index, nullptr);
    EXPECT_EQ(VarList_FindByName(&list, "twice"), nullptr);
}

}  // namespace
