/*
 * Checks small variable lists through nodes keyed by id, by name and by value. Ids and names
 * choose one of 64 buckets by their low six bits, so several tests pick keys that collide on
 * purpose. A node is made and then linked, or VarList_Set does both in one step; a removed node
 * goes to a pool that the next new node is drawn from. Strings held by nodes are counted
 * references, which the tests follow through setting, copying and clearing.
 */
#include <gtest/gtest.h>

#include <string>

#include "InstanceFixture.h"
#include "core/Code_Variable.h"
#include "core/Common_Hash.h"
#include "core/TypedValue.h"
#include "data/IBuffer.h"
#include "world/Variable_List.h"

namespace {


TEST(VariableList, UnsetIdReadsByTheGameOption) {
    CVariableList list;
    TypedValue out = TypedValue_Undefined();
    g_OptionUnsetVariable = false;
    EXPECT_TRUE(VarList_Get(&list, 100004, WHOLE, &out));
    EXPECT_EQ(out.Kind(), VALUE_REAL);
    EXPECT_DOUBLE_EQ(out.real, 0.0);
    // The read before left 0 in out, so finding 12345678.9 after the refusal shows that a failed
    // read still writes to its output.
    g_OptionUnsetVariable = true;
    EXPECT_FALSE(VarList_Get(&list, 100004, WHOLE, &out));
    EXPECT_DOUBLE_EQ(out.real, 12345678.9);
    g_OptionUnsetVariable = false;

    TypedValue v = TypedValue_FromReal(6.5);
    VarList_Set(&list, 100004, WHOLE, &v);
    EXPECT_TRUE(list.Contains(100004));
    EXPECT_FALSE(list.Contains(100068));  // same bucket, other id
    EXPECT_TRUE(VarList_Get(&list, 100004, WHOLE, &out));
    EXPECT_DOUBLE_EQ(out.real, 6.5);
    // Of the three reads and one write, just the write made a node: reading an unset id adds
    // nothing to the list.
    EXPECT_EQ(list.count, 1);
}

// Two names whose CRC values share the low six bits.
std::pair<std::string, std::string> SameBucketNames() {
    std::string first = "name0";
    uint32_t bucket = CRC32_String(first.c_str()) & 63;
    // Starting at 1 keeps the candidate different from name0. With 64 possible buckets a match
    // turns up after a few dozen tries on average, so the loop has no upper bound.
    for (int i = 1;; ++i) {
        std::string candidate = "name" + std::to_string(i);
        if ((CRC32_String(candidate.c_str()) & 63) == bucket) return {first, candidate};
    }
}

TEST(VariableList, NamesSharingABucketAreBothFound) {
    auto [a, b] = SameBucketNames();
    CVariableList list;
    SVariableNode* na = CVariableList_NewNameNode(a.c_str());
    SVariableNode* nb = CVariableList_NewNameNode(b.c_str());
    list.Link(na);
    list.Link(nb);
    EXPECT_EQ(VarList_FindByName(&list, a.c_str()), na);
    EXPECT_EQ(VarList_FindByName(&list, b.c_str()), nb);
    EXPECT_EQ(VarList_FindByName(&list, "absent"), nullptr);
    // An id node whose hash equals a name's CRC is never a name match.
    SVariableNode* id = CVariableList_NewIdNode(&list, 100000);
    id->hash = static_cast<int32_t>(CRC32_String("ghost"));
    EXPECT_EQ(VarList_FindByName(&list, "ghost"), nullptr);
}

TEST(VariableList, RemovedNodeGoesBackToThePool) {
    // Ids 100000, 100064 and 100128 share bucket 32: one chain of three.
    CVariableList list;
    TypedValue v = TypedValue_FromReal(1);
    for (int32_t id : {100000, 100064, 100128}) VarList_Set(&list, id, WHOLE, &v);
    ASSERT_EQ(list.count, 3);
    SVariableNode* middle = list.FindById(100064);
    ASSERT_NE(middle, nullptr);
    list.Remove(middle);
    EXPECT_EQ(list.count, 2);
    EXPECT_NE(list.FindById(100000), nullptr);
    EXPECT_NE(list.FindById(100128), nullptr);
    EXPECT_EQ(list.FindById(100064), nullptr);
    // Taken after the removal, so the count already includes the removed node. Id 100007 belongs
    // to bucket 39, not 32, which shows that a pooled node is reused whatever bucket it came from.
    int32_t pooled = CVariableList_PoolCount();
    SVariableNode* next = CVariableList_NewIdNode(&list, 7 + 100000);
    EXPECT_EQ(next, middle);
    EXPECT_EQ(CVariableList_PoolCount(), pooled - 1);
}

TEST(VariableList, AssignCopiesKeysValuesAndReferences) {
    CVariableList source;
    TypedValue text = TypedValue_Undefined();
    TypedValue_SetString(text, "shared");
    for (int32_t id : {100001, 100002, 100003}) VarList_Set(&source, id, WHOLE, &text);
    // One reference is held by the local value and one by each of the three nodes.
    EXPECT_EQ(text.str->refCount, 4);
    CVariableList copy;
    copy.Assign(source);
    EXPECT_EQ(copy.count, 3);
    // The copy shares the string instead of duplicating it: 4 references plus 3 new nodes make 7.
    // Each Clear below gives back 3, so the count goes 7, 4, 1.
    EXPECT_EQ(text.str->refCount, 7);
    for (int32_t id : {100001, 100002, 100003}) {
        SVariableNode* a = source.FindById(id);
        SVariableNode* b = copy.FindById(id);
        ASSERT_NE(b, nullptr);
        EXPECT_NE(a, b);
        EXPECT_EQ(a->hash, b->hash);
        EXPECT_EQ(b->value.str, text.str);
    }
    copy.Clear();
    source.Clear();
    EXPECT_EQ(text.str->refCount, 1);
    EXPECT_EQ(source.count, 0);
    TypedValue_Free(text);
}

}  // namespace

namespace {

TEST(VariableList, ValueKeysMatchWithinTheEpsilon) {
    CVariableList list;
    TypedValue name = TypedValue_Undefined();
    TypedValue_SetString(name, "key");
    SVariableNode* text = CVariableList_NewValueNode(name);
    list.Link(text);
    TypedValue half = TypedValue_FromReal(0.5);
    TypedValue one = TypedValue_FromReal(1.0);
    SVariableNode* number = CVariableList_NewValueNode(half);
    CVariableList_SetNodeKeyValue(number, half, one);
    list.Link(number);
    TypedValue probe = TypedValue_Undefined();
    TypedValue_SetString(probe, "key");
    EXPECT_EQ(list.FindByValue(probe), text);
    EXPECT_EQ(list.FindByValue(TypedValue_FromReal(0.5)), number);
    EXPECT_DOUBLE_EQ(number->value.real, 1.0);
    EXPECT_EQ(list.FindByValue(TypedValue_FromReal(0.75)), nullptr);
    // The local value and the node's key hold one reference each. The probe is a separate string
    // with the same text, so the match above was made by content and not by pointer.
    EXPECT_EQ(name.str->refCount, 2);
    TypedValue_Free(probe);
    list.Clear();
    EXPECT_EQ(name.str->refCount, 1);
    TypedValue_Free(name);
}

}  // namespace
