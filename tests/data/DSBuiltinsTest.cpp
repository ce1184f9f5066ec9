// The ds_* built-ins: index tables, misuse texts and result rules.
#include <cmath>
#include <set>
#include <string>

#include "DSFixture.h"
#include "data/DS_List.h"
#include "data/DS_Map.h"
#include "core/Function.h"
#include "data/Function_Data_Structures.h"

namespace {

// Exercises the ds_* built-ins through the fixture's Call, which takes a built-in with its
// argument values and hands back the result, while Errors gives the text reported so far. A create
// returns an index into the table of its kind, and later calls pass that index back, so many
// checks lean on the order of creates and destroys within a test. Several tests count from index 0
// and therefore need tables that are empty when they start. Where the result alone can't show what
// was stored, the container is fetched through DS_GetList or DS_GetMap and its raw values are
// read. ClearText separates the reports of one phase from those of the next.
const char* const kMissing = "Data structure with index does not exist.";

}  // namespace

// Works on three kinds in turn: lists for the reuse of indices, grids for the exact points of
// growth, stacks for the number of moves over a long run. The closing ds_exists checks depend on
// what those earlier steps left behind.
TEST_F(DSTest, IndicesAreReusedLowestFirstAndTablesDouble) {
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Call(F_ds_list_create, {}).v.real, i);
    Call(F_ds_list_destroy, {Val(1)});
    // Lists 0, 1 and 2 exist and 1 was destroyed, so the next create fills the gap at 1 and the
    // one after it continues at 3.
    EXPECT_EQ(Call(F_ds_list_create, {}).v.real, 1.0);
    EXPECT_EQ(Call(F_ds_list_create, {}).v.real, 3.0);

    // The first structure of a kind makes a table of 16, the seventeenth one
    // of 32, and from there it doubles: a table of n structures has moved
    // about log2(n) times, never once every 16 structures.
    for (int i = 0; i < 16; ++i) Call(F_ds_grid_create, {Val(1), Val(1)});
    EXPECT_EQ(g_DSGrids.capacity, 16);
    // Indices 0 to 15 fill the table of 16, so index 16 is the first that needs the larger one.
    EXPECT_EQ(Call(F_ds_grid_create, {Val(1), Val(1)}).v.real, 16.0);
    EXPECT_EQ(g_DSGrids.capacity, 32);
    // Sixteen more grids make 33 in all, one more than a table of 32 holds, which forces the step
    // to 64.
    for (int i = 17; i < 33; ++i) Call(F_ds_grid_create, {Val(1), Val(1)});
    EXPECT_EQ(g_DSGrids.capacity, 64);
    int moves = 0;
    // The starting value 64 comes from the grid table and differs from the first stack capacity of
    // 16, so the first allocation counts as a move too. The run then goes through 16, 32, 64 and
    // on to 8192, the first doubling that holds 5000 stacks: ten moves, which is exactly the bound
    // below.
    for (int i = 0, capacity = g_DSGrids.capacity; i < 5000; ++i) {
        Call(F_ds_stack_create, {});
        if (g_DSStacks.capacity != capacity) ++moves, capacity = g_DSStacks.capacity;
    }
    EXPECT_EQ(g_DSStacks.slotCount, 5000);
    EXPECT_LE(moves, 10);

    // Kinds are independent: list 0 and map 0 coexist.
    EXPECT_EQ(Call(F_ds_map_create, {}).v.real, 0.0);
    EXPECT_EQ(Call(F_ds_exists, {Val(0), Val(ds_type_map)}).v.real, 1.0);
    EXPECT_EQ(Call(F_ds_exists, {Val(0), Val(ds_type_list)}).v.real, 1.0);
    // Stack 0 is there because of the loop of 5000 creates. No queue was made, so the same index
    // answers 0 for that kind, and so does the type number 7; none of these questions may write an
    // error.
    EXPECT_EQ(Call(F_ds_exists, {Val(0), Val(ds_type_stack)}).v.real, 1.0);
    EXPECT_EQ(Call(F_ds_exists, {Val(0), Val(ds_type_queue)}).v.real, 0.0);
    EXPECT_EQ(Call(F_ds_exists, {Val(0), Val(7)}).v.real, 0.0);
    EXPECT_EQ(Errors(), "");
}

// Structures destroyed in a shuffled order, between creates, by every road
// that empties a slot: each create takes the lowest index free at that moment
// (checked against the set of free indices kept beside it), and only once
// none is free does the table grow.
TEST_F(DSTest, EveryCreateTakesTheLowestIndexFreeAtThatMoment) {
    // One row per kind, so that the same sequence of steps runs against four separate tables. An
    // initializer_list does not own its elements: the arrays behind createArgs live as long as the
    // kinds array because that array is brace-initialised in place. A Kind copied out to a
    // longer-lived object would be left pointing at dead values.
    struct Kind {
        const char* name;
        int type;
        Builtin create, destroy;
        std::initializer_list<Val> createArgs;
    };
    const Kind kinds[] = {
        {"list", ds_type_list, F_ds_list_create, F_ds_list_destroy, {}},
        {"map", ds_type_map, F_ds_map_create, F_ds_map_destroy, {}},
        {"grid", ds_type_grid, F_ds_grid_create, F_ds_grid_destroy, {Val(1), Val(1)}},
        {"queue", ds_type_queue, F_ds_queue_create, F_ds_queue_destroy, {}},
    };
    for (const Kind& k : kinds) {
        // The model of the table: free holds the indices below end that are destroyed at the
        // moment, and an index below end that is not in free must be live. It starts afresh for
        // each kind.
        std::set<int> free;
        int end = 0;  // one past the highest index handed out
        uint32_t seed = 99;
        // A small fixed generator, so a failing round can be repeated exactly, and with the same
        // seed for each kind. The arithmetic wraps at 32 bits by design, and the shift drops the
        // low bits, which repeat after short periods in a generator of this form.
        auto next = [&seed](uint32_t n) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 8) % n;
        };
        // Predicts the index before calling: the smallest free one, as a std::set is ordered, or
        // else end, which then moves up by one. Erasing an index that was not in the set does
        // nothing, so both cases share that line.
        auto create = [&] {
            const int expected = free.empty() ? end++ : *free.begin();
            free.erase(expected);
            return Call(k.create, k.createArgs).v.real == expected;
        };
        // Six hundred creates with nothing free must give 0 to 599 in order, which fills the table
        // well past its first size before any holes are made.
        for (int i = 0; i < 600; ++i) ASSERT_TRUE(create()) << k.name;
        for (int round = 0; round < 40; ++round) {
            for (int d = int(next(30)); d > 0; --d) {
                const int index = int(next(uint32_t(end)));
                // The random index may already be free. It must not be destroyed again then, since
                // a second destroy of a grid is reported and would break the check for empty error
                // text at the end. The insert after it is harmless for a duplicate.
                if (free.count(index) == 0) Call(k.destroy, {Val(index)});
                free.insert(index);
            }
            for (int c = int(next(30)); c > 0; --c) ASSERT_TRUE(create()) << k.name << " round " << round;
        }
        while (!free.empty()) ASSERT_TRUE(create()) << k.name;
        // All holes are filled by now, so this create has to return end; a table that still had a
        // forgotten hole would answer a lower index.
        ASSERT_TRUE(create()) << k.name;
        // Confirms that the model and the table agree: the indices below end are all live, and end
        // itself was never handed out.
        for (int i = 0; i < end; ++i) ASSERT_EQ(Call(F_ds_exists, {Val(i), Val(k.type)}).v.real, 1.0) << k.name << i;
        EXPECT_EQ(Call(F_ds_exists, {Val(end), Val(k.type)}).v.real, 0.0) << k.name;
    }
    EXPECT_EQ(Errors(), "");

    // An index handed out whose slot was never filled is handed out again.
    const int32_t index = g_DSPriorities.Alloc();
    EXPECT_EQ(g_DSPriorities.Alloc(), index);
    EXPECT_EQ(Call(F_ds_priority_create, {}).v.real, index);
    EXPECT_EQ(Call(F_ds_priority_create, {}).v.real, index + 1);
}

// Counts the reports step by step, so the expected numbers are running totals since the last
// ClearText. Adding a call in the middle shifts the later ones.
TEST_F(DSTest, MissingStructuresReportByTheirRules) {
    Call(F_ds_list_create, {});
    Call(F_ds_list_destroy, {Val(0)});
    Call(F_ds_list_destroy, {Val(0)});  // already destroyed: silent
    Call(F_ds_map_create, {});
    Call(F_ds_map_destroy, {Val(0)});
    Call(F_ds_map_destroy, {Val(0)});
    EXPECT_EQ(Count(Errors(), kMissing), 0);

    Call(F_ds_grid_create, {Val(2), Val(2)});
    Call(F_ds_grid_destroy, {Val(0)});
    Call(F_ds_grid_destroy, {Val(0)});
    // The second destroy of a grid is reported, unlike that of a list or map. Index 99 then adds
    // one more, because a list index that was never in use is not treated as already destroyed.
    EXPECT_EQ(Count(Errors(), kMissing), 1);
    Call(F_ds_list_destroy, {Val(99)});  // never handed out: reported for every kind
    EXPECT_EQ(Count(Errors(), kMissing), 2);

    ClearText();
    Call(F_ds_list_create, {});
    Call(F_ds_list_add, {Val(0)});  // only the list: reported although it exists
    EXPECT_EQ(Count(Errors(), kMissing), 1);
    Call(F_ds_queue_create, {});
    Call(F_ds_queue_enqueue, {Val(0)});  // only the queue: nothing at all
    EXPECT_EQ(Count(Errors(), kMissing), 1);
    // Counts the error heading as well, to make sure the enqueue without values did not write some
    // other message.
    EXPECT_EQ(Count(Errors(), "ERROR!!! :: "), 1);

    // Results keep their presets, except the ones that start as real 0.
    ClearText();
    Val size = Call(F_ds_stack_size, {Val(5)});
    // Four missing structures, four different results: undefined for the stack size, real 0 for
    // ds_map_add and the grid width, and the value passed in for ds_map_set_pre, which is its
    // answer whether or not the map exists.
    EXPECT_EQ(size.Kind(), VALUE_UNDEFINED);
    Val added = Call(F_ds_map_add, {Val(5), Val("k"), Val(1)});
    EXPECT_EQ(added.Kind(), VALUE_REAL);
    EXPECT_EQ(added.v.real, 0.0);
    Val width = Call(F_ds_grid_width, {Val(5)});
    EXPECT_EQ(width.v.real, 0.0);
    Val pre = Call(F_ds_map_set_pre, {Val(5), Val("k"), Val("v")});
    EXPECT_EQ(pre.Text(), "v");
    Call(F_ds_list_copy, {Val(0), Val(9)});
    // The stack, the map twice, the grid, and the copy make five reports. In the copy, list 0 is
    // live and 9 is the missing one.
    EXPECT_EQ(Count(Errors(), kMissing), 5);
}

// Takes the three sequential kinds through their ordinary calls and their ends: an empty queue,
// list positions past the end, and a negative position. The list keeps growing through the test,
// so later positions depend on earlier steps.
TEST_F(DSTest, StackQueueAndListBuiltinsReturnCopies) {
    const Val stack = Call(F_ds_stack_create, {});
    Call(F_ds_stack_push, {stack, Val(1), Val(2), Val(3)});
    EXPECT_EQ(Call(F_ds_stack_pop, {stack}).v.real, 3.0);
    EXPECT_EQ(Call(F_ds_stack_size, {stack}).v.real, 2.0);

    const Val queue = Call(F_ds_queue_create, {});
    Call(F_ds_queue_enqueue, {queue, Val("a"), Val("b")});
    EXPECT_EQ(Call(F_ds_queue_tail, {queue}).Text(), "b");
    EXPECT_EQ(Call(F_ds_queue_dequeue, {queue}).Text(), "a");
    EXPECT_EQ(Call(F_ds_queue_dequeue, {queue}).Text(), "b");
    EXPECT_EQ(Call(F_ds_queue_dequeue, {queue}).Kind(), VALUE_UNDEFINED);

    const Val list = Call(F_ds_list_create, {});
    Call(F_ds_list_add, {list, Val(1), Val(2), Val(3)});
    // Writing at position 10 of a list of three stretches it to eleven entries, while a negative
    // position is ignored without changing the size.
    Call(F_ds_list_set, {list, Val(10), Val("far")});
    EXPECT_EQ(Call(F_ds_list_size, {list}).v.real, 11.0);
    Call(F_ds_list_set, {list, Val(-1), Val("no")});
    EXPECT_EQ(Call(F_ds_list_size, {list}).v.real, 11.0);
    // The post form answers the value that was there before, 1, and the pre form the value just
    // stored, 8.
    EXPECT_EQ(Call(F_ds_list_set_post, {list, Val(0), Val(9)}).v.real, 1.0);
    EXPECT_EQ(Call(F_ds_list_set_pre, {list, Val(1), Val(8)}).v.real, 8.0);
    EXPECT_EQ(Call(F_ds_list_find_index, {list, Val("far")}).v.real, 10.0);
    EXPECT_EQ(Call(F_ds_list_find_value, {list, Val(11)}).Kind(), VALUE_UNDEFINED);
    // Marking a position that does not exist answers undefined and must not stretch the list the
    // way a set does.
    EXPECT_EQ(Call(F_ds_list_mark_as_list, {list, Val(99)}).Kind(), VALUE_UNDEFINED);

    // Marking sets the bit in the list and hands back the plain value.
    const Val nested = Call(F_ds_map_create, {});
    // The list holds eleven entries here, so the map index lands at position 11, the one that gets
    // marked next.
    Call(F_ds_list_add, {list, nested});
    const Val back = Call(F_ds_list_mark_as_map, {list, Val(11)});
    // Compares the whole kind word, so a mark bit left in the returned value would fail here,
    // while the next line shows that the stored entry does carry it.
    EXPECT_EQ(back.v.kind, static_cast<uint32_t>(VALUE_REAL));
    EXPECT_EQ(DS_GetList(0)->GetValue(11)->kind, DS_MARK_MAP);
    Call(F_ds_list_destroy, {list});
    // The mark is what makes the list the owner of the map: destroying the list destroys the map
    // with it.
    EXPECT_EQ(Call(F_ds_exists, {nested, Val(ds_type_map)}).v.real, 0.0);
}

// The list built-ins answer their common call (a real index and position)
// on a short path: any real reads as the general argument reading reads it
// (truncated toward zero; NaN and the infinities as 0), whichever path it takes.
TEST_F(DSTest, ListPositionsReadAsTheArgumentReadingGivesThem) {
    const Val list = Call(F_ds_list_create, {});
    // Half a unit above the index truncates back to it. The size of 3 below proves that both
    // spellings reached the same list, and the lookups go on using the fractional one.
    const Val sameList(list.v.real + 0.5);  // names the same list
    Call(F_ds_list_add, {sameList, Val(10)});
    Call(F_ds_list_add, {list, Val(20), Val(30)});
    ASSERT_EQ(Call(F_ds_list_size, {list}).v.real, 3.0);
    // Expected answers for a list of 10, 20, 30. For instance 2.9 truncates to position 2 and
    // gives 30, and -0.5 truncates to 0 and gives 10, whereas -1 stays negative and 3 is one past
    // the end, so both are undefined. The text "1" is read as a number and gives 20.
    const struct {
        Val position;
        double answer;  // NaN: undefined
    } cases[] = {
        {Val(0), 10}, {Val(2.9), 30}, {Val(-0.5), 10}, {Val(-1), NAN}, {Val(3), NAN}, {Val(NAN), 10},
        {Val(INFINITY), 10}, {Val(-INFINITY), 10}, {Val("1"), 20},
    };
    for (const auto& c : cases) {
        const Val got = Call(F_ds_list_find_value, {sameList, c.position});
        // NaN never compares equal, not even to itself, so the undefined cases have to be picked
        // out with isnan.
        if (std::isnan(c.answer)) {
            EXPECT_EQ(got.Kind(), VALUE_UNDEFINED) << c.position.v.real;
        } else {
            ASSERT_EQ(got.Kind(), VALUE_REAL) << c.position.v.real;
            EXPECT_EQ(got.v.real, c.answer) << c.position.v.real;
        }
    }
    Call(F_ds_list_destroy, {list});
}

// A read answers the stored value with its marks removed, on the short path
// (a plain real) and the general one (a marked real, a bool, the rest) alike:
// the kind word holds the kind alone, the flags and the payload come along.
TEST_F(DSTest, ListReadsAnswerEveryStoredKindWithoutItsMarks) {
    const Val list = Call(F_ds_list_create, {});
    const Val nested = Call(F_ds_map_create, {});
    Call(F_ds_list_add, {list, Val(1.5), Val(2.5), nested, Bool(true), Val("text"), I64(7)});
    Call(F_ds_list_mark_as_map, {list, Val(2)});
    // Sets the flags straight on the stored entry, giving the read a value other than zero to
    // carry along. Position 1 is used because it stays an unmarked real.
    DS_GetList(static_cast<int32_t>(list.v.real))->GetValue(1)->flags = 3;
    // Position 2 holds the marked map index and is expected as a plain real; the bool at 3 keeps
    // its own kind and is compared through its real payload of 1.0.
    const struct {
        int position;
        uint32_t kind;
        uint32_t flags;
        double real;  // for the reals and the bool
    } cases[] = {
        {0, VALUE_REAL, 0, 1.5}, {1, VALUE_REAL, 3, 2.5}, {2, VALUE_REAL, 0, nested.v.real}, {3, VALUE_BOOL, 0, 1.0},
    };
    for (const auto& c : cases) {
        const Val got = Call(F_ds_list_find_value, {list, Val(c.position)});
        EXPECT_EQ(got.v.kind, c.kind) << c.position;
        EXPECT_EQ(got.v.flags, c.flags) << c.position;
        EXPECT_EQ(got.v.real, c.real) << c.position;
    }
    // The mark is removed from the answer only. If a read cleared it in the list, the nested map
    // would no longer be destroyed with it.
    EXPECT_EQ(DS_GetList(static_cast<int32_t>(list.v.real))->GetValue(2)->kind, DS_MARK_MAP);
    EXPECT_EQ(Call(F_ds_list_find_value, {list, Val(4)}).Text(), "text");
    const Val wide = Call(F_ds_list_find_value, {list, Val(5)});
    EXPECT_EQ(wide.v.kind, static_cast<uint32_t>(VALUE_INT64));
    EXPECT_EQ(wide.v.i64, 7);
    Call(F_ds_list_destroy, {list});
}

// Follows a nested list from being refused, to being stored with a mark, to being destroyed by a
// clear of the map that holds it. The second half checks the result values of the other writing
// calls and the optional size argument.
TEST_F(DSTest, MapBuiltinsMarkNestedStructuresAndClearThem) {
    const Val map = Call(F_ds_map_create, {});
    // No list 5 exists, so nothing is stored and the result is 0. The same key can then be added
    // properly below, which would fail if this call had left an entry.
    Val refused = Call(F_ds_map_add_list, {map, Val("list"), Val(5)});
    EXPECT_EQ(refused.v.real, 0.0);
    EXPECT_NE(Errors().find("Invalid list index for value"), std::string::npos);
    // Map 0 is live, yet the index given as the text "0" is turned down.
    EXPECT_EQ(Call(F_ds_map_add_map, {map, Val("m"), Val("0")}).v.real, 0.0);
    EXPECT_NE(Errors().find("Invalid map index for value"), std::string::npos);

    const Val list = Call(F_ds_list_create, {});
    EXPECT_EQ(Call(F_ds_map_add_list, {map, Val("list"), list}).v.real, 1.0);
    const Val found = Call(F_ds_map_find_value, {map, Val("list")});
    EXPECT_EQ(found.v.kind, static_cast<uint32_t>(VALUE_REAL));
    EXPECT_EQ(found.v.real, list.v.real);
    EXPECT_EQ(DS_GetMap(0)->Find(Val("list").v)->value.kind, DS_MARK_LIST);

    // Adding under a key in use answers 0 and leaves the old value, here the marked list. The
    // clear below relies on that, since it finds the list through this entry.
    EXPECT_EQ(Call(F_ds_map_add, {map, Val("list"), Val(7)}).v.real, 0.0);
    // The result says whether the key was there before, not whether the value was stored: the
    // first call answers 0 but stores 1, which is why the second answers 1. The post form then
    // answers the 2 it replaces.
    EXPECT_EQ(Call(F_ds_map_replace, {map, Val("x"), Val(1)}).v.real, 0.0);
    EXPECT_EQ(Call(F_ds_map_replace, {map, Val("x"), Val(2)}).v.real, 1.0);
    EXPECT_EQ(Call(F_ds_map_set_post, {map, Val("x"), Val(3)}).v.real, 2.0);
    EXPECT_EQ(Call(F_ds_map_find_value, {map, Val("nope")}).Kind(), VALUE_UNDEFINED);

    Call(F_ds_map_clear, {map});
    EXPECT_EQ(Call(F_ds_exists, {list, Val(ds_type_list)}).v.real, 0.0);
    EXPECT_EQ(Call(F_ds_map_size, {map}).v.real, 0.0);

    const Val small = Call(F_ds_map_create, {Val(16)});
    // The optional argument of the create sets the number of buckets.
    EXPECT_EQ(DS_GetMap(static_cast<int32_t>(small.v.real))->BucketCount(), 16);
    Call(F_ds_map_add, {small, Val("a"), Val(1)});
    EXPECT_EQ(Call(F_ds_map_find_first, {small}).Text(), "a");
    EXPECT_EQ(Call(F_ds_map_find_next, {small, Val("a")}).Kind(), VALUE_UNDEFINED);
}

TEST_F(DSTest, CheckedGridAccessorsWriteTheBoundsLine) {
    const Val grid = Call(F_ds_grid_create, {Val(5), Val(2)});
    Call(F_ds_grid_set, {grid, Val(4), Val(0), Val("last")});
    EXPECT_EQ(Call(F_ds_grid_get, {grid, Val(4), Val(0)}).Text(), "last");
    // A grid of width 5 has columns 0 to 4, so column 5 is the first one outside. The read shares
    // the wording of the write, hence "writing" in both expected lines.
    const Val outside = Call(F_ds_grid_get, {grid, Val(5), Val(0)});
    EXPECT_EQ(outside.Kind(), VALUE_UNDEFINED);
    Call(F_ds_grid_set, {grid, Val(0), Val(-1), Val(1)});
    EXPECT_EQ(Errors(),
              "Grid 0, index out of bounds writing [5,0] - size is [5,2]\n"
              "Grid 0, index out of bounds writing [0,-1] - size is [5,2]\n");

    ClearText();
    // One cell changes from "last" to 2, then to 3, and the add brings it to 7. The post form
    // answers the old text and the pre form the new number.
    EXPECT_EQ(Call(F_ds_grid_set_post, {grid, Val(4), Val(0), Val(2)}).Text(), "last");
    EXPECT_EQ(Call(F_ds_grid_set_pre, {grid, Val(4), Val(0), Val(3)}).v.real, 3.0);
    Call(F_ds_grid_add, {grid, Val(4), Val(0), Val(4)});
    EXPECT_EQ(Call(F_ds_grid_get, {grid, Val(4), Val(0)}).v.real, 7.0);

    // The unchecked forms skip both reports and still touch nothing outside.
    Call(F_ds_grid_set_unchecked, {grid, Val(9), Val(9), Val(1)});
    // Grid 8 does not exist and the cell (9, 9) above lies outside the 5 by 2 grid, yet neither
    // may leave any error text, and the good cell must still hold 7.
    EXPECT_EQ(Call(F_ds_grid_get_unchecked, {Val(8), Val(0), Val(0)}).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Call(F_ds_grid_get_unchecked, {grid, Val(4), Val(0)}).v.real, 7.0);
    EXPECT_EQ(Errors(), "");

    Call(F_ds_grid_resize, {grid, Val(0), Val(3)});
    EXPECT_NE(Errors().find("FATAL "), std::string::npos);
    EXPECT_NE(Errors().find("Error: Can not resize a grid with a dimension of <=0"), std::string::npos);
    // The refused resize keeps the old size, although the requested height of 3 was valid by
    // itself.
    EXPECT_EQ(Call(F_ds_grid_width, {grid}).v.real, 5.0);

    // A search that finds no match answers -1, which can't be mistaken for a column.
    EXPECT_EQ(Call(F_ds_grid_value_x, {grid, Val(0), Val(0), Val(4), Val(1), Val(99)}).v.real, -1.0);
}

TEST_F(DSTest, ReadBuiltinsTakeTheLegacyFlagOnlyAsAThirdArgument) {
    const Val list = Call(F_ds_list_create, {});
    // One legacy value (kind 0, real 3, empty string).
    const char* legacyText = "2E010000010000000000000000000000000008400000000000";
    Call(F_ds_list_read, {list, Val(legacyText), Val(1)});
    EXPECT_EQ(Call(F_ds_list_find_value, {list, Val(0)}).v.real, 3.0);
    // Read without the flag the same text is a current-form real 3 and trailing bytes.
    Call(F_ds_list_read, {list, Val(legacyText)});
    EXPECT_EQ(Call(F_ds_list_find_value, {list, Val(0)}).v.real, 3.0);
    // Still one entry after two reads, so a read replaces the contents and does not append to
    // them.
    EXPECT_EQ(Call(F_ds_list_size, {list}).v.real, 1.0);

    const Val written = Call(F_ds_list_write, {list});
    const Val copy = Call(F_ds_list_create, {});
    Call(F_ds_list_read, {copy, written});
    // Writing the copy must give the same text, which compares the two lists without looking into
    // them.
    EXPECT_EQ(Call(F_ds_list_write, {copy}).Text(), written.Text());
}

// Rebuilds the global function table from nothing, so that ids start at 0 and the count covers the
// data structure functions alone. It is cleared again at the end, leaving none of these entries to
// a later test.
TEST_F(DSTest, RegistrationOrderAndTheAccessorSwitch) {
    Function_Clear();
    InitDSFunctions();
    EXPECT_EQ(Function_Count(), 130);
    const char* name = nullptr;
    TBuiltinFunction function = nullptr;
    int32_t count = 0;
    uint8_t flag = 0;
    Function_GetInfo(0, &name, &function, &count, &flag);
    EXPECT_STREQ(name, "ds_set_precision");
    // With 130 functions the last id is 129, so checking both ends along with the count catches an
    // entry added, dropped or moved at either end.
    Function_GetInfo(129, &name, &function, &count, &flag);
    EXPECT_STREQ(name, "ds_grid_sort");
    EXPECT_EQ(count, 3);

    int32_t id = -1;
    ASSERT_TRUE(Function_Find("ds_list_add", &id));
    Function_GetInfo(id, &name, &function, &count, &flag);
    // The count -1 stands for a variable number of arguments; ds_list_add is called with one value
    // or several.
    EXPECT_EQ(count, -1);
    ASSERT_TRUE(Function_Find("ds_grid_get", &id));
    Function_GetInfo(id, &name, &function, &count, &flag);
    EXPECT_EQ(function, &F_ds_grid_get);

    // The switch replaces the function behind an id that is already in use. The id found earlier
    // is deliberately not looked up again, because anything that kept it must reach the new
    // function.
    InitDSAccessorFunctions(false);
    Function_GetInfo(id, &name, &function, &count, &flag);
    EXPECT_EQ(function, &F_ds_grid_get_unchecked);
    EXPECT_TRUE(g_DSReleaseMode);  // unchecked accessors mean release mode
    InitDSAccessorFunctions(true);
    Function_GetInfo(id, &name, &function, &count, &flag);
    EXPECT_EQ(function, &F_ds_grid_get);
    EXPECT_FALSE(g_DSReleaseMode);
    Function_Clear();
}

// Uses different values for the arguments of a call where it can, so that two of them swapped on
// the way to the container would change the answer.
TEST_F(DSTest, PriorityAndGridBuiltinsPassTheirArgumentsThrough) {
    const Val pq = Call(F_ds_priority_create, {});
    Call(F_ds_priority_add, {pq, Val("low"), Val(1)});
    Call(F_ds_priority_add, {pq, Val("high"), Val(9)});
    EXPECT_EQ(Call(F_ds_priority_find_max, {pq}).Text(), "high");
    EXPECT_EQ(Call(F_ds_priority_find_priority, {pq, Val("low")}).v.real, 1.0);
    EXPECT_EQ(Call(F_ds_priority_find_priority, {pq, Val("none")}).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Call(F_ds_priority_delete_min, {pq}).Text(), "low");
    EXPECT_EQ(Call(F_ds_priority_delete_max, {pq}).Text(), "high");
    const Val empty = Call(F_ds_priority_delete_max, {pq});
    // On an empty priority queue the deleting call answers real 0, but the finding call below
    // answers undefined.
    EXPECT_EQ(empty.Kind(), VALUE_REAL);
    EXPECT_EQ(empty.v.real, 0.0);
    EXPECT_EQ(Call(F_ds_priority_find_min, {pq}).Kind(), VALUE_UNDEFINED);

    const Val grid = Call(F_ds_grid_create, {Val(3), Val(3)});
    // The corners come in reverse order and still cover all nine cells with 1. The disk of radius
    // 1 then adds 2 to the centre and its four neighbours, so the sum is 9 + 10 = 19.
    Call(F_ds_grid_set_region, {grid, Val(2), Val(2), Val(0), Val(0), Val(1)});
    Call(F_ds_grid_add_disk, {grid, Val(1), Val(1), Val(1), Val(2)});
    EXPECT_EQ(Call(F_ds_grid_get_sum, {grid, Val(0), Val(0), Val(2), Val(2)}).v.real, 19.0);
    EXPECT_EQ(Call(F_ds_grid_get_disk_max, {grid, Val(1), Val(1), Val(1.5)}).v.real, 3.0);
    // Row 0 reads 1, 3, 1 after the disk, a sum of 5 over three cells.
    EXPECT_EQ(Call(F_ds_grid_get_mean, {grid, Val(0), Val(0), Val(2), Val(0)}).v.real, 5.0 / 3.0);
    // Column 0 comes first: its disk cell (0, 1) is the first 3.
    EXPECT_EQ(Call(F_ds_grid_value_disk_y, {grid, Val(1), Val(1), Val(1), Val(3)}).v.real, 1.0);

    const Val other = Call(F_ds_grid_create, {Val(2), Val(2)});
    Call(F_ds_grid_clear, {other, Val(10)});
    // Multiplies the four cells from (1, 1) to (2, 2) by the 10s of the smaller grid: the corner
    // (2, 2) goes from 1 to 10 and the centre from 3 to 30.
    Call(F_ds_grid_multiply_grid_region, {grid, other, Val(0), Val(0), Val(1), Val(1), Val(1), Val(1)});
    EXPECT_EQ(Call(F_ds_grid_get, {grid, Val(2), Val(2)}).v.real, 10.0);
    EXPECT_EQ(Call(F_ds_grid_get, {grid, Val(1), Val(1)}).v.real, 30.0);
    Call(F_ds_grid_set_grid_region, {grid, Val(7), Val(0), Val(0), Val(1), Val(1), Val(0), Val(0)});
    EXPECT_NE(Errors().find("Data structure with index does not exist."), std::string::npos);

    Call(F_ds_grid_sort, {grid, Val(1), Val(0)});  // descending by column 1
    // Column 1 held 3, 30, 30 from top to bottom, so only a descending sort brings a 30 to row 0.
    EXPECT_EQ(Call(F_ds_grid_get, {grid, Val(1), Val(0)}).v.real, 30.0);
}

TEST_F(DSTest, EveryKindRoundTripsThroughTheWriteAndReadBuiltins) {
    const Val list = Call(F_ds_list_create, {});
    Call(F_ds_list_add, {list, Val(1), Val("two")});
    const Val map = Call(F_ds_map_create, {});
    Call(F_ds_map_add, {map, Val("k"), Val("v")});
    const Val stack = Call(F_ds_stack_create, {});
    Call(F_ds_stack_push, {stack, Val(3), Val("s")});
    const Val queue = Call(F_ds_queue_create, {});
    Call(F_ds_queue_enqueue, {queue, Val(4), Val("q")});
    const Val pq = Call(F_ds_priority_create, {});
    Call(F_ds_priority_add, {pq, Val("p"), Val(5)});
    const Val grid = Call(F_ds_grid_create, {Val(2), Val(1)});
    Call(F_ds_grid_set, {grid, Val(1), Val(0), Val("g")});

    // Pairs each filled structure with the calls of its kind. The index is a reference to a local
    // above, which outlives the table.
    const struct {
        const char* name;
        Builtin create, write, read;
        const Val& index;
        std::initializer_list<Val> createArgs;
    } kinds[] = {
        {"list", F_ds_list_create, F_ds_list_write, F_ds_list_read, list, {}},
        {"map", F_ds_map_create, F_ds_map_write, F_ds_map_read, map, {}},
        {"stack", F_ds_stack_create, F_ds_stack_write, F_ds_stack_read, stack, {}},
        {"queue", F_ds_queue_create, F_ds_queue_write, F_ds_queue_read, queue, {}},
        {"priority", F_ds_priority_create, F_ds_priority_write, F_ds_priority_read, pq, {}},
        {"grid", F_ds_grid_create, F_ds_grid_write, F_ds_grid_read, grid, {Val(1), Val(1)}},
    };
    for (const auto& k : kinds) {
        const Val text = Call(k.write, {k.index});
        ASSERT_EQ(text.Kind(), VALUE_STRING) << k.name;
        // The grid copy starts at 1 by 1 while the source is 2 by 1, so the read must take the
        // size from the text as well.
        const Val copy = Call(k.create, k.createArgs);
        Call(k.read, {copy, text});
        // Equal texts stand in for a comparison of the contents, which works the same way for all
        // six kinds.
        EXPECT_EQ(Call(k.write, {copy}).Text(), text.Text()) << k.name;
    }
    EXPECT_EQ(Errors(), "");
}

TEST_F(DSTest, RefusedReadsLeaveTheStructureAndSaySo) {
    const Val list = Call(F_ds_list_create, {});
    Call(F_ds_list_add, {list, Val(7)});
    const Val grid = Call(F_ds_grid_create, {Val(2), Val(1)});
    Call(F_ds_grid_set, {grid, Val(1), Val(0), Val(9)});

    // Arrays nested deeper than any reader follows: refused after values were read.
    std::string deep = std::string("2E010000") + "02000000" + "00000000" + "0000000000000000";
    // Adds 300 further levels, so the refusal comes only after the reader has gone deep into the
    // text.
    for (int i = 0; i < 300; ++i) deep += "020000000100000001000000";
    Call(F_ds_list_read, {list, Val(deep.c_str())});
    // The old entry 7 must survive, so values read before the refusal may not show up in the list.
    EXPECT_EQ(Call(F_ds_list_size, {list}).v.real, 1.0);
    EXPECT_EQ(Call(F_ds_list_find_value, {list, Val(0)}).v.real, 7.0);
    EXPECT_NE(Errors().find("ds_list_read: the text is not a valid encoding"), std::string::npos);

    // A grid text of width 2^31-1 and height 0 is refused at once, not looped over.
    ClearText();
    Call(F_ds_grid_read, {grid, Val("5A020000FFFFFF7F00000000")});
    EXPECT_EQ(Call(F_ds_grid_width, {grid}).v.real, 2.0);
    EXPECT_EQ(Call(F_ds_grid_get, {grid, Val(1), Val(0)}).v.real, 9.0);
    EXPECT_NE(Errors().find("ds_grid_read: the text is not a valid encoding"), std::string::npos);

    // A good read says nothing.
    ClearText();
    // The same list takes a valid text afterwards, and its 7 gives way to 1.
    Call(F_ds_list_read, {list, Val("2E0100000100000000000000000000000000F03F")});
    EXPECT_EQ(Errors(), "");
    EXPECT_EQ(Call(F_ds_list_find_value, {list, Val(0)}).v.real, 1.0);
}

TEST_F(DSTest, GridSizesBeyondTheCellLimitStopTheRun) {
    const Val grid = Call(F_ds_grid_create, {Val(3), Val(3)});
    // Sizes that pass the limit in different ways: 8192 by 4096 is twice the limit, the second is
    // a single cell over, and the third has a product that wraps to 1 in 32 bits and would look
    // tiny if it were multiplied there.
    const struct {
        double w, h;
    } sizes[] = {{1 << 13, 1 << 12}, {DS_MAX_CELLS + 1.0, 1}, {2147483647.0, 2147483647.0}};
    for (const auto& size : sizes) {
        ClearText();
        // Cleared ahead of each call that is expected to be fatal, so that the latch from one
        // fatal error has no effect on the next.
        g_ErrorFatalLatch = false;
        Call(F_ds_grid_resize, {grid, Val(size.w), Val(size.h)});
        EXPECT_NE(Errors().find("exceeds the limit of 16777216 cells"), std::string::npos) << size.w;
        EXPECT_EQ(Call(F_ds_grid_width, {grid}).v.real, 3.0);
        ClearText();
        g_ErrorFatalLatch = false;
        // A refused create answers -1, which is not an index of any grid.
        EXPECT_EQ(Call(F_ds_grid_create, {Val(size.w), Val(size.h)}).v.real, -1.0);
        EXPECT_NE(Errors().find("FATAL "), std::string::npos);
    }
    // An empty grid may not carry a side beyond the limit either.
    EXPECT_EQ(Call(F_ds_grid_create, {Val(2147483647.0), Val(0)}).v.real, -1.0);
    // The limit itself is allowed, on either side or as the product.
    EXPECT_TRUE(DS_GridSizeAllowed(1 << 12, 1 << 12));
    EXPECT_TRUE(DS_GridSizeAllowed(DS_MAX_CELLS, 1));
    EXPECT_TRUE(DS_GridSizeAllowed(DS_MAX_CELLS, 0));
    // The product is 0 here, so the side has to be checked by itself. In the line below each side
    // is small but 4096 times 4097 goes over the limit.
    EXPECT_FALSE(DS_GridSizeAllowed(DS_MAX_CELLS + 1, 0));
    EXPECT_FALSE(DS_GridSizeAllowed(1 << 12, (1 << 12) + 1));
}
