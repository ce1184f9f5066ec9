/*
 * Checks how code units are added, looked up and run. Code_Add takes a code id and returns a table
 * position; the id picks the script row the unit runs, and Code_Get finds the unit by position.
 * Scripts leave their traces in shared globals, which the tests read after executing. Each test
 * sets g_CodeCount before its first Code_Add, because the table is sized from it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/Code_Unit.h"
#include "core/RunSettings.h"
#include "world/RunState.h"

namespace {

std::vector<int> g_RanUnits;
CInstance* g_SeenSelf = nullptr;
CInstance* g_SeenOther = nullptr;

void Script0(CInstance* self, CInstance* other) {
    g_RanUnits.push_back(0);
    g_SeenSelf = self;
    g_SeenOther = other;
}
void Script1(CInstance*, CInstance*) { g_RanUnits.push_back(1); }

const ScriptTable kTable[] = {{"scr_first", Script0}, {"scr_second", Script1}};

class CodeUnitTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_ScriptTable = kTable;
        g_ScriptTableCount = 2;
        g_CodeIsCompiled = true;
        g_CodeRunFlag = true;
        g_RanUnits.clear();
        Code_FreeTable();
    }
    void TearDown() override {
        Code_FreeTable();
        g_ScriptTable = nullptr;
        g_ScriptTableCount = 0;
        g_CodeRunFlag = true;
    }
};

TEST_F(CodeUnitTest, UnitsBindToScriptRowsAndRun) {
    g_CodeCount = 2;
    int32_t before = g_CodeListCount;
    // Ids are added in reverse, so position 0 holds row 1 and a mix-up of id and position would
    // show.
    int32_t p0 = Code_Add(1, 0);
    int32_t p1 = Code_Add(0, 0);
    EXPECT_EQ(p0, 0);
    EXPECT_EQ(p1, 1);
    CCode* second = Code_Get(0);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second->name, "scr_second");
    EXPECT_EQ(second->index, 1);
    EXPECT_EQ(g_CodeListCount, before + 2);
    EXPECT_EQ(g_CodeList, Code_Get(1));  // pushed at the head
    // Made-up addresses are enough, since the scripts only store or ignore these pointers and
    // never dereference them.
    auto* self = reinterpret_cast<CInstance*>(0x10);
    auto* other = reinterpret_cast<CInstance*>(0x20);
    EXPECT_TRUE(Code_Execute(self, other, Code_Get(1), nullptr, nullptr));
    EXPECT_TRUE(Code_ExecuteReport(self, other, second, nullptr, nullptr));
    EXPECT_EQ(g_RanUnits, (std::vector<int>{0, 1}));
    EXPECT_EQ(g_SeenSelf, self);
    EXPECT_EQ(g_SeenOther, other);
    // "-oldexec": nothing runs, success is reported.
    g_CodeRunFlag = false;
    EXPECT_TRUE(Code_Execute(self, other, second, nullptr, nullptr));
    EXPECT_EQ(g_RanUnits.size(), 2u);
}

TEST_F(CodeUnitTest, TableSizingAndEmptyPositions) {
    g_CodeCount = 592;
    EXPECT_EQ(Code_Add(-1, 0), 0);  // no unit, the position still counts
    EXPECT_EQ(Code_Get(0), nullptr);
    EXPECT_EQ(g_CodeTable.capacity, 592);
    while (g_CodeTable.count < 592) Code_Add(-1, 0);
    Code_Add(1, 0);
    // The 593rd add finds all 592 places taken, and capacity grows by half: 592 + 296 = 888.
    EXPECT_EQ(g_CodeTable.capacity, 888);
    EXPECT_NE(Code_Get(592), nullptr);
    EXPECT_EQ(Code_Get(593), nullptr);  // equal to the count
    EXPECT_EQ(Code_Get(-1), nullptr);
    // A code id outside the script table makes a unit that runs nothing.
    Code_Add(5, 0);
    EXPECT_EQ(Code_Get(593)->scriptRow, nullptr);
    EXPECT_TRUE(Code_Execute(nullptr, nullptr, Code_Get(593), nullptr, nullptr));
    EXPECT_TRUE(g_RanUnits.empty());
}

TEST_F(CodeUnitTest, AGameWithoutCodeKeepsAnEmptyTable) {
    g_CodeCount = 0;
    // The 0 returned here is no usable position, as the count stays 0 and Code_Get(0) gives null.
    EXPECT_EQ(Code_Add(3, 0), 0);
    EXPECT_EQ(g_CodeTable.count, 0);
    EXPECT_EQ(Code_Get(0), nullptr);
}

}  // namespace
