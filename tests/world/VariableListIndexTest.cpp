// A long named list: its index finds every name, follows removals and
// growth, answers a name linked twice with the newer node, and leaves the
// walking order (bucket by bucket, newest first) as the buckets give it.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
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

TEST(VariableListIndex, RemovingTheNewerOfANameLinkedTwiceBringsBackTheOlder) {
    // Twice before the index is made (it is then made from the buckets) and twice after it.
    CVariableList list;
    SVariableNode* early = Add(list, "early", 1);
    SVariableNode* earlyNewer = Add(list, "early", 2);
    for (int i = 0; i < 100; ++i) Add(list, "n" + std::to_string(i), i);
    ASSERT_NE(list.index, nullptr);
    SVariableNode* late = Add(list, "late", 1);
    SVariableNode* lateNewer = Add(list, "late", 2);
    for (int i = 100; i < 300; ++i) Add(list, "n" + std::to_string(i), i);  // the index grows with both inside
    EXPECT_EQ(VarList_FindByName(&list, "early"), earlyNewer);
    EXPECT_EQ(VarList_FindByName(&list, "late"), lateNewer);
    list.Remove(earlyNewer);
    list.Remove(lateNewer);
    EXPECT_EQ(VarList_FindByName(&list, "early"), early);
    EXPECT_EQ(VarList_FindByName(&list, "late"), late);
    list.Remove(early);
    list.Remove(late);
    EXPECT_EQ(VarList_FindByName(&list, "early"), nullptr);
    EXPECT_EQ(VarList_FindByName(&list, "late"), nullptr);
    // The older one removed first: the newer stays the answer.
    SVariableNode* older = Add(list, "pair", 1);
    SVariableNode* newer = Add(list, "pair", 2);
    list.Remove(older);
    EXPECT_EQ(VarList_FindByName(&list, "pair"), newer);
    list.Remove(newer);
    EXPECT_EQ(VarList_FindByName(&list, "pair"), nullptr);
}

// Adds, removals and names linked twice, the list growing past the index's
// threshold and shrinking below it again, against a plain model: every name
// answers the newest node linked under it, and the walk stays bucket by
// bucket, newest first.
TEST(VariableListIndex, FindsAndWalkFollowAModelThroughAddsRemovalsAndRepeats) {
    struct Linked {
        std::string name;
        SVariableNode* node;
        int sequence;
    };
    CVariableList list;
    std::vector<Linked> model;
    std::mt19937 random(7);
    int sequence = 0;
    auto check = [&](int step) {
        for (int k = 0; k < 120; ++k) {
            const std::string name = "p" + std::to_string(k);
            const Linked* newest = nullptr;
            for (const Linked& l : model)
                if (l.name == name && (newest == nullptr || l.sequence > newest->sequence)) newest = &l;
            ASSERT_EQ(VarList_FindByName(&list, name.c_str()), newest != nullptr ? newest->node : nullptr)
                << "step " << step << " name " << name;
        }
        std::vector<Linked> expected = model;
        std::sort(expected.begin(), expected.end(), [](const Linked& a, const Linked& b) {
            const int ba = a.node->hash & 63, bb = b.node->hash & 63;
            return ba != bb ? ba < bb : a.sequence > b.sequence;
        });
        std::vector<const SVariableNode*> walked;
        for (SVariableNode* head : list.buckets)
            for (SVariableNode* node = head; node != nullptr; node = node->next) walked.push_back(node);
        ASSERT_EQ(walked.size(), expected.size()) << "step " << step;
        for (size_t i = 0; i < walked.size(); ++i) ASSERT_EQ(walked[i], expected[i].node) << "step " << step << " at " << i;
        ASSERT_EQ(list.count, static_cast<int32_t>(model.size()));
        // The walks that read only the used buckets (the collector's, freeing) meet every node.
        uint64_t used = 0;
        for (int b = 0; b < VARIABLE_LIST_BUCKETS; ++b)
            if (list.buckets[b] != nullptr) used |= uint64_t{1} << b;
        ASSERT_EQ(list.usedBuckets, used) << "step " << step;
    };
    for (int step = 0; step < 3000; ++step) {
        // Grow for a while, then shrink, then grow again: the count crosses 32 both ways.
        const int phase = (step / 500) % 2;
        const bool add = model.empty() || static_cast<int>(random() % 100) < (phase == 0 ? 70 : 30);
        if (add) {
            const std::string name = "p" + std::to_string(random() % 120);  // repeats link a name twice
            model.push_back(Linked{name, Add(list, name, step), sequence++});
        } else {
            const size_t at = random() % model.size();
            list.Remove(model[at].node);
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
        }
        if (step % 50 == 0) check(step);
    }
    check(3000);
}

}  // namespace

// A name that owns a memo place answers like a plain lookup through links and
// removals of its name, short list and long.
TEST(VariableListIndex, AMemoNameFollowsTheNodesOfItsName) {
    for (int others : {3, 100}) {
        CVariableList list;
        const SVariableName name = VarList_MemoName("[[Class]]", 4);
        for (int i = 0; i < others; ++i) Add(list, "n" + std::to_string(i), i);
        EXPECT_EQ(VarList_Find(&list, name), nullptr);
        SVariableNode* first = Add(list, "[[Class]]", 1);
        EXPECT_EQ(VarList_Find(&list, name), first) << others;
        EXPECT_EQ(VarList_Find(&list, name), first) << others;  // from the memo
        SVariableNode* newer = Add(list, "[[Class]]", 2);
        EXPECT_EQ(VarList_Find(&list, name), newer) << others;
        Add(list, "[[Clas]]", 3);
        EXPECT_EQ(VarList_Find(&list, name), newer) << others;
        list.Remove(newer);
        EXPECT_EQ(VarList_Find(&list, name), first) << others;
        list.Remove(first);
        EXPECT_EQ(VarList_Find(&list, name), nullptr) << others;
        SVariableNode* again = Add(list, "[[Class]]", 4);
        EXPECT_EQ(VarList_Find(&list, name), again) << others;
        EXPECT_EQ(VarList_FindByName(&list, "[[Class]]"), again) << others;
        list.Clear();
        EXPECT_EQ(VarList_Find(&list, name), nullptr) << others;
    }
}
