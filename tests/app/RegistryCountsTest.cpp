// The argument counts the interpreter hands each built-in, as a started runner registers them, against
// the table of every built-in that takes more than one count (RegistryCounts.txt): each listed count
// reaches the built-in, a row marked as taking any number takes any, and no row takes a range of counts
// or any count beside its registered one unless the table lists it so, its range ending where the
// listed counts do.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/Function.h"
#include "support/StartedRunner.h"

namespace {

struct ListedCounts {
    std::vector<int32_t> listed;  // ascending
    bool any = false;
};

std::map<std::string, ListedCounts> ReadListedCounts() {
    std::map<std::string, ListedCounts> table;
    std::ifstream in(std::string(SWAPEM_SOURCE_DIR) + "/tests/app/RegistryCounts.txt");
    EXPECT_TRUE(in.good()) << "RegistryCounts.txt cannot be read";
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.empty() || line[0] == '#') continue;
        SCOPED_TRACE("RegistryCounts.txt line " + std::to_string(number) + ": " + line);
        std::istringstream words(line);
        std::string name, word;
        words >> name;
        ListedCounts counts;
        while (words >> word) {
            if (word == "any") {
                counts.any = true;
            } else {
                const int32_t n = std::stoi(word);
                EXPECT_TRUE(n >= 0 && (counts.listed.empty() || n > counts.listed.back())) << "counts ascend from 0";
                counts.listed.push_back(n);
            }
        }
        EXPECT_TRUE(counts.any || counts.listed.size() > 1) << "lists a single count";
        EXPECT_TRUE(table.emplace(name, counts).second) << "twice";
    }
    return table;
}

TEST_F(StartedRunner, EveryCountABuiltinTakesReachesIt) {
    const std::map<std::string, ListedCounts> table = ReadListedCounts();
    ASSERT_GT(table.size(), 20u);
    std::map<std::string, int> found;
    for (const bool layers : {false, true}) {
        SCOPED_TRACE(layers ? "data with layers" : "data without layers");
        Start(layers);
        for (int32_t i = 0; i < Function_Count(); ++i) {
            const char* name = nullptr;
            int32_t registered = 0, fewest = 0, most = 0;
            Function_GetInfo(i, &name, nullptr, &registered, nullptr);
            ASSERT_TRUE(Function_GetCounts(i, &fewest, &most));
            const auto row = table.find(name);
            if (row == table.end()) {
                // Not listed: the registered count alone (or any, registered so).
                if (registered >= 0 && name[0] != '@') {
                    EXPECT_TRUE(fewest == registered && most == registered)
                        << name << " takes " << fewest << " to " << most << " arguments; the table does not list it";
                }
                continue;
            }
            ++found[name];
            const ListedCounts& c = row->second;
            for (const int32_t n : c.listed)
                EXPECT_TRUE(Builtin_TakesCount(g_BuiltinFunctions[i], n)) << name << " refuses " << n << " arguments";
            if (c.any) {
                EXPECT_EQ(most, -1) << name << " takes only " << fewest << " to " << most << " arguments";
                EXPECT_EQ(fewest, 0) << name;
            } else {
                EXPECT_EQ(fewest, c.listed.front()) << name;
                EXPECT_EQ(most, c.listed.back()) << name;
                EXPECT_TRUE(registered >= fewest && registered <= most) << name << " is registered with " << registered;
            }
        }
        TearDown();
    }
    for (const auto& [name, counts] : table) EXPECT_GT(found[name], 0) << "no built-in " << name;
}

}  // namespace
