// The ds_* built-ins reached the way the runner reaches them: through the
// registry, by name, in the probe tool.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ProbeRun.h"

// The calls run in order within one run, and $n stands for the result of the n-th call, so the
// answer to $n is checked below as lines[n - 1]. Inserting or removing a call shifts the $ numbers
// and the indices after it.
TEST(DSProbe, MapIsCreatedFilledAndReadBackInOneRun) {
    const ProbeRun run = RunProbe({
        "ds_map_create()",                      // $1
        "ds_map_add($1, \"lang\", \"en\")",     // $2
        "ds_map_add($1, \"lang\", \"ru\")",     // $3: the key exists
        "ds_map_replace($1, \"score\", 40)",    // $4: added
        "ds_map_find_value($1, \"lang\")",      // $5
        "ds_map_find_value($1, \"score\")",     // $6
        "ds_map_size($1)",                      // $7
        "ds_map_write($1)",                     // $8
        "ds_map_create()",                      // $9
        "ds_map_read($9, $8)",                  // $10
        "ds_map_find_value($9, \"lang\")",      // $11
        "ds_exists($9, 1)",                     // $12
        "ds_map_destroy($1)",                   // $13
        "ds_exists($1, 1)",                     // $14
    });
    ASSERT_EQ(run.status, 0) << run.output;
    const std::vector<std::string> lines = ResultLines(run.output);
    // A wrong count has to stop the test here, because the checks below index the vector directly.
    ASSERT_EQ(lines.size(), 14u) << run.output;
    EXPECT_EQ(lines[0], "= real 0");
    EXPECT_EQ(lines[1], "= real 1");
    // Adding a present key answers 0 and leaves its value alone, which is why $5 still reads "en"
    // and not "ru".
    EXPECT_EQ(lines[2], "= real 0");
    // Replace answers 0 for a key that was absent, yet it stores the pair: the size in lines[6] is
    // 2.
    EXPECT_EQ(lines[3], "= real 0");
    EXPECT_EQ(lines[4], "= string \"en\"");
    EXPECT_EQ(lines[5], "= real 40");
    EXPECT_EQ(lines[6], "= real 2");
    EXPECT_EQ(lines[8], "= real 1");
    // Only the text from $8 links the two maps, so finding "en" in the second one proves both the
    // writing and the reading.
    EXPECT_EQ(lines[10], "= string \"en\"");
    EXPECT_EQ(lines[11], "= real 1");
    EXPECT_EQ(lines[13], "= real 0");
    EXPECT_EQ(run.output.find("ERROR"), std::string::npos);
}

TEST(DSProbe, MissingStructureIsReportedAndTheRunGoesOn) {
    // No list has index 3, and x = 2 lies just outside a grid whose columns are 0 and 1. The last
    // call uses the same grid to show that it survived the failed read.
    const ProbeRun run = RunProbe({"ds_list_size(3)", "ds_grid_create(2, 2)", "ds_grid_get($2, 2, 0)", "ds_grid_width($2)"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Data structure with index does not exist."), std::string::npos);
    EXPECT_NE(run.output.find("Grid 0, index out of bounds writing [2,0] - size is [2,2]"), std::string::npos);
    const std::vector<std::string> lines = ResultLines(run.output);
    // Four result lines for four calls: a call that reports an error still gives a result, so the
    // $ numbering holds.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3], "= real 2");
}

// Keys no integer holds, into a map of a counter's keys and out again: each
// is its own key (the infinities equal nothing, not even themselves), and
// the small keys keep their values.
TEST(DSProbe, MapKeysBeyondTheIntegerRanges) {
    // 4294967296 is 2^32 and would become 0 if cut to 32 bits; -2147483649 is one below the int32
    // range. Looking up the first before it is added shows that it does not land on key 0.
    const ProbeRun run = RunProbe({
        "ds_map_create()",                          // $1
        "ds_map_set($1, 0, 10)",                    // $2
        "ds_map_set($1, 1, 11)",                    // $3
        "ds_map_find_value($1, 4294967296)",        // $4: missing
        "ds_map_add($1, 4294967296, 3)",            // $5
        "ds_map_add($1, -2147483649, 4)",           // $6
        "ds_map_add($1, 1e308, 5)",                 // $7
        "ds_map_add($1, 1e999, 6)",                 // $8: +infinity
        "ds_map_find_value($1, 4294967296)",        // $9
        "ds_map_find_value($1, -2147483649)",       // $10
        "ds_map_find_value($1, 1e308)",             // $11
        "ds_map_exists($1, 1e999)",                 // $12
        "ds_map_exists($1, -1e999)",                // $13
        "ds_map_find_value($1, 0)",                 // $14
        "ds_map_find_value($1, 1)",                 // $15
        "ds_map_size($1)",                          // $16
        "ds_map_find_value(9223372036854775808, 0)",  // $17: no such map
    });
    ASSERT_EQ(run.status, 0) << run.output;
    const std::vector<std::string> lines = ResultLines(run.output);
    ASSERT_EQ(lines.size(), 17u) << run.output;
    EXPECT_EQ(lines[3], "= undefined undefined");
    // These are the four adds, $5 to $8; an answer of 1 means that no earlier key was taken for
    // the new one.
    for (int i : {4, 5, 6, 7}) EXPECT_EQ(lines[i], "= real 1") << i;
    EXPECT_EQ(lines[8], "= real 3");
    EXPECT_EQ(lines[9], "= real 4");
    EXPECT_EQ(lines[10], "= real 5");
    EXPECT_EQ(lines[11], "= real 0");
    EXPECT_EQ(lines[12], "= real 0");
    EXPECT_EQ(lines[13], "= real 10");
    EXPECT_EQ(lines[14], "= real 11");
    // Six entries: 0, 1, 4294967296, -2147483649, 1e308 and the infinity, which counts although no
    // lookup finds it.
    EXPECT_EQ(lines[15], "= real 6");
    EXPECT_EQ(lines[16], "= undefined undefined");
    EXPECT_NE(run.output.find("Data structure with index does not exist."), std::string::npos);
}
