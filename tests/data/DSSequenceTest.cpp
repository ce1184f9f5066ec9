// Stacks, queues, lists and priority queues.
#include <string>
#include <vector>

#include "DSFixture.h"
#include "data/DS_List.h"
#include "data/DS_Map.h"
#include "data/DS_Priority.h"
#include "data/DS_Queue.h"
#include "data/DS_Stack.h"

namespace {

// The list's values as text: reals as integers, strings quoted.
std::string Contents(CDS_List& list) {
    // Any value that is not a string is read through its real field, so this suits only lists of
    // reals and strings. Fractions are cut off: 2.9 would show as 2.
    std::string out;
    for (int32_t i = 0; i < list.Size(); ++i) {
        const TypedValue& v = *list.GetValue(i);
        // Each value adds at least one character, even an empty string with its quotes, so an
        // empty result can only mean the first position.
        if (!out.empty()) out += ",";
        if (v.Kind() == VALUE_STRING)
            out += std::string("\"") + TypedValue_GetText(v) + "\"";
        else
            out += std::to_string(static_cast<long long>(v.real));
    }
    return out;
}

}  // namespace

TEST_F(DSTest, StackPopsToEmptyAndPushesAgain) {
    CDS_Stack stack;
    for (int i = 1; i <= 3; ++i) stack.Push(Val(i).v);
    // Top leaves the value in place, so the loop below still pops 3, 2, 1.
    EXPECT_EQ(stack.Top()->real, 3.0);
    for (int i = 3; i >= 1; --i) EXPECT_EQ(stack.Pop()->real, i);
    EXPECT_EQ(stack.Pop(), nullptr);
    EXPECT_EQ(stack.Top(), nullptr);
    stack.Push(Val("again").v);
    EXPECT_EQ(stack.Size(), 1);
    EXPECT_EQ(Val(*stack.Top()).Text(), "again");
}

TEST_F(DSTest, ListInsertAndSetEdges) {
    CDS_List list;
    list.Insert(0, Val(1).v);
    list.Insert(1, Val(2).v);   // position = count appends
    list.Insert(3, Val(9).v);   // past the end: nothing
    list.Insert(-1, Val(9).v);  // negative: nothing
    list.Insert(0, Val(0).v);
    // The insert at 0 moved 1 and 2 up by one, and neither 9 got in.
    EXPECT_EQ(Contents(list), "0,1,2");
    list.Delete(1);
    EXPECT_EQ(Contents(list), "0,2");
    list.Delete(5);
    EXPECT_EQ(list.Size(), 2);

    CDS_List fresh;
    // Set past the end grows the list to position + 1, here 6, and fills the skipped positions 0
    // to 4 with real 0. A negative position changes nothing.
    fresh.Set(5, Val("x").v, nullptr);
    EXPECT_EQ(fresh.Size(), 6);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(fresh.GetValue(i)->kind, static_cast<uint32_t>(VALUE_REAL));
        EXPECT_EQ(fresh.GetValue(i)->real, 0.0);
    }
    fresh.Set(-1, Val(1).v, nullptr);
    EXPECT_EQ(fresh.Size(), 6);
    EXPECT_EQ(fresh.FindIndex(Val("x").v), 5);
    EXPECT_EQ(fresh.FindIndex(Val("y").v), -1);
}

TEST_F(DSTest, ListSortsMixedRealsAndStrings) {
    CDS_List list;
    for (const Val& v : {Val(3), Val("b"), Val(1), Val("a")}) list.Add(v.v);
    // True sorts ascending. Reals come before strings whatever their values, and each kind is
    // ordered within itself.
    list.Sort(true);
    EXPECT_EQ(Contents(list), "1,3,\"a\",\"b\"");
    list.Sort(false);
    EXPECT_EQ(Contents(list), "\"b\",\"a\",3,1");

    // Values equal within the epsilon: ascending keeps them, descending swaps them.
    CDS_List close;
    close.Add(Val(1.0).v);
    close.Add(Val(1.000000001).v);
    close.Sort(true);
    // The exact values are checked, since they are the only way to tell apart two entries that the
    // comparison calls equal.
    EXPECT_EQ(close.GetValue(0)->real, 1.0);
    close.Sort(false);
    EXPECT_EQ(close.GetValue(0)->real, 1.000000001);
}

TEST_F(DSTest, ListGrowsBySixteenThenByAnEighth) {
    CDS_List list;
    list.Add(Val(0).v);
    EXPECT_EQ(list.m_capacity, 16);
    while (list.Size() < 144) list.Add(Val(1).v);
    // The list is now exactly full, so the next add must grow it. At this size an eighth is 18,
    // already more than sixteen.
    EXPECT_EQ(list.m_capacity, 144);
    list.Add(Val(2).v);
    EXPECT_EQ(list.m_capacity, 162);  // 144 + 144 / 8
}

TEST_F(DSTest, ListShuffleKeepsTheValues) {
    CDS_List one;
    one.Add(Val(7).v);
    one.Shuffle();
    EXPECT_EQ(Contents(one), "7");

    CDS_List many;
    for (int i = 0; i < 20; ++i) many.Add(Val(i).v);
    many.Shuffle();
    // The shuffled order cannot be predicted, so sorting makes the result comparable: a value lost
    // or doubled by the shuffle would show in the text.
    many.Sort(true);
    std::string expected;
    for (int i = 0; i < 20; ++i) expected += (i ? "," : "") + std::to_string(i);
    EXPECT_EQ(Contents(many), expected);
}

TEST_F(DSTest, QueueSlidesBackOncePastSixteen) {
    CDS_Queue queue;
    for (int i = 1; i <= 20; ++i) queue.Enqueue(Val(i).v);
    for (int i = 1; i <= 16; ++i) EXPECT_EQ(queue.Dequeue()->real, i);
    EXPECT_EQ(queue.m_head, 16);  // not yet past 16
    // This dequeue takes the head to 17, past the limit, so the three values left at positions 17
    // to 19 move down to 0 to 2. The tail is one past the newest value, hence 3.
    EXPECT_EQ(queue.Dequeue()->real, 17.0);
    EXPECT_EQ(queue.m_head, 0);
    EXPECT_EQ(queue.m_tail, 3);
    EXPECT_EQ(queue.Head()->real, 18.0);
    EXPECT_EQ(queue.Tail()->real, 20.0);
    EXPECT_EQ(queue.Size(), 3);

    // A queue whose tail equals its capacity copies its newest value too.
    CDS_Queue full;
    for (int i = 1; i <= 16; ++i) full.Enqueue(Val(i).v);
    // Guards the case itself: with spare capacity the copy below would not test a full queue.
    ASSERT_EQ(full.m_tail, full.m_capacity);
    CDS_Queue copy;
    copy.Copy(&full);
    EXPECT_EQ(copy.Tail()->real, 16.0);
    EXPECT_EQ(copy.Size(), 16);

    while (!queue.Empty()) queue.Dequeue();
    EXPECT_EQ(queue.Dequeue(), nullptr);
    EXPECT_EQ(queue.Head(), nullptr);
}

TEST_F(DSTest, PriorityQueueTiesGoToTheLowestPosition) {
    CDS_Priority pq;
    const int priorities[] = {5, 1, 1, 9};
    for (int i = 0; i < 4; ++i) pq.Add(Val(100 + i).v, Val(priorities[i]).v);
    // Values 101 and 102 share priority 1, and the earlier position wins.
    EXPECT_EQ(pq.FindMin()->real, 101.0);
    EXPECT_EQ(pq.FindMax()->real, 103.0);

    Val out;
    pq.DeleteMin(out.v);
    EXPECT_EQ(out.v.real, 101.0);
    // The last entry moved into the hole: priorities are now 5, 9, 1.
    EXPECT_EQ(pq.m_priorities[1].real, 9.0);
    // The values are now 100, 103, 102, so the remaining entry of priority 1 sits last and is the
    // next minimum.
    EXPECT_EQ(pq.m_priorities[2].real, 1.0);
    pq.DeleteMin(out.v);
    EXPECT_EQ(out.v.real, 102.0);

    // Entries are found by value, not by position. With 101 and 102 gone, only 100 and 103 are
    // left, and deleting 100 leaves one.
    pq.ChangePriority(Val(100).v, Val(50).v);
    EXPECT_EQ(pq.FindPriority(Val(100).v)->real, 50.0);
    EXPECT_EQ(pq.FindPriority(Val(555).v), nullptr);
    pq.DeleteValue(Val(100).v);
    EXPECT_EQ(pq.Size(), 1);

    CDS_Priority empty;
    // Starting from a string makes it visible that deleting from an empty queue overwrites the
    // output with real 0.
    Val none("keep?");
    empty.DeleteMax(none.v);
    EXPECT_EQ(none.Kind(), VALUE_REAL);
    EXPECT_EQ(none.v.real, 0.0);
    EXPECT_EQ(empty.FindMin(), nullptr);
}

TEST_F(DSTest, ListClearDestroysTheMapItsMarkNames) {
    const int32_t map = DS_AllocMapIndex();
    DS_InstallMap(map, new CDS_Map());
    const int32_t other = DS_AllocMapIndex();
    DS_InstallMap(other, new CDS_Map());

    CDS_List list;
    Val marked(static_cast<double>(map));
    // A nested structure is stored as its index in a real, and only the mark in the kind field
    // tells it from a plain number.
    marked.v.kind = DS_MARK_MAP;
    list.Add(marked.v);
    list.Add(Val(static_cast<double>(other)).v);  // the same kind of index without a mark

    CDS_List copy;
    copy.Copy(&list);  // shares the nested map
    // A copy takes over the mark, not a map of its own, so clearing either list destroys the map
    // for both.
    copy.Clear();
    EXPECT_EQ(DS_GetMap(map), nullptr);
    EXPECT_NE(DS_GetMap(other), nullptr);
    list.Clear();  // the mark now names an empty slot: simply released
    EXPECT_NE(DS_GetMap(other), nullptr);
}

TEST_F(DSTest, NestedMarksThatNameEachOtherAreDestroyedOnce) {
    const int32_t a = DS_AllocListIndex();
    DS_InstallList(a, new CDS_List());
    const int32_t b = DS_AllocListIndex();
    DS_InstallList(b, new CDS_List());
    Val toB(static_cast<double>(b));
    toB.v.kind = DS_MARK_LIST;
    Val toA(static_cast<double>(a));
    toA.v.kind = DS_MARK_LIST;
    DS_GetList(a)->Add(toB.v);
    DS_GetList(b)->Add(toA.v);
    // List a now holds b and itself, and b holds a, so following the marks without a stop would
    // never end.
    DS_GetList(a)->Add(toA.v);  // a list that names itself

    // The list being cleared must survive its own mark and the one inside b: b is destroyed, while
    // a stays installed and empty.
    DS_GetList(a)->Clear();
    EXPECT_EQ(DS_GetList(b), nullptr);
    EXPECT_NE(DS_GetList(a), nullptr);
    EXPECT_EQ(DS_GetList(a)->Size(), 0);
}
