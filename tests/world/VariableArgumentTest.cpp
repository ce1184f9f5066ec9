// The script-argument rows read and written from inside a running script:
// the arguments given, undefined past them, the fatal error of the indexed
// form, element access of array arguments with copy on write, and writes
// past the given arguments refused.
#include <gtest/gtest.h>

#include <string>

#include "VariableGame.h"
#include "asset/Script_Main.h"
#include "world/Event_Class.h"
#include "core/Error_Report.h"
#include "world/Variable_Access.h"

namespace {

using vargame::VariableTest;

class VariableArgumentTest : public VariableTest {
protected:
    void SetUp() override {
        VariableTest::SetUp();
        Load(vargame::SmallGame());
        ASSERT_TRUE(Script_Prepare());
    }
    void TearDown() override {
        g_ErrorFatalLatch = false;
        g_PendingRoom = -1;
        VariableTest::TearDown();
    }
    // Runs scr_move with the values as its arguments (they are consumed).
    void Run(std::vector<TypedValue> arguments, std::function<void()> body) {
        vargame::g_ScriptBody = std::move(body);
        TypedValue result = TypedValue_Undefined();
        ASSERT_TRUE(Script_Perform(0, nullptr, nullptr, static_cast<int32_t>(arguments.size()), &result,
                                   arguments.data()));
        TypedValue_Free(result);
    }
    static TypedValue Text(const char* text) {
        TypedValue v = TypedValue_Undefined();
        TypedValue_SetString(v, text);
        return v;
    }
};

TEST_F(VariableArgumentTest, AScriptReadsTheArgumentsItWasGiven) {
    bool ran = false;
    Run({TypedValue_FromReal(7), Text("two")}, [&] {
        ran = true;
        EXPECT_EQ(Get("argument_count"), 2.0);
        EXPECT_EQ(Get("argument0"), 7.0);
        EXPECT_EQ(GetText("argument1"), "two");
        EXPECT_EQ(Read("argument2").Kind(), VALUE_UNDEFINED);
        EXPECT_EQ(Read("argument15").Kind(), VALUE_UNDEFINED);
        EXPECT_EQ(Get("argument", nullptr, 0), 7.0);
        TypedValue second = Read("argument", nullptr, 1);
        EXPECT_STREQ(TypedValue_StringText(second), "two");
        TypedValue_Free(second);
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(Get("argument_count"), 0.0);  // the caller's pair is back
    g_ArgumentRelative = true;
    EXPECT_EQ(Get("argument_relative"), 1.0);
    g_ArgumentRelative = false;
    EXPECT_EQ(Get("argument_relative"), 0.0);
}

TEST_F(VariableArgumentTest, TheIndexedFormPastTheArgumentsIsAFatalError) {
    for (int32_t index : {2, -1, ARRAY_INDEX_NO_INDEX}) {
        g_ErrorFatalLatch = false;
        RefString_Release(g_ErrorLast);
        g_ErrorLast = nullptr;
        Run({TypedValue_FromReal(1), TypedValue_FromReal(2)}, [&] {
            TypedValue v = TypedValue_FromReal(5);
            EXPECT_FALSE(Variable_GetById(nullptr, Id("argument"), index, &v)) << index;
            TypedValue_Free(v);
        });
        ASSERT_NE(g_ErrorLast, nullptr) << index;
        EXPECT_NE(std::string(g_ErrorLast->text).find("illegal access of argument, argument is not provided to script"),
                  std::string::npos);
        EXPECT_NE(std::string(g_ErrorLast->text).find("FATAL"), std::string::npos);
        EXPECT_EQ(g_PendingRoom, -400);  // the run stops
    }
}

TEST_F(VariableArgumentTest, AssignmentsReplaceAnArgumentOrOneElement) {
    Run({TypedValue_FromReal(1), TypedValue_FromReal(2)}, [&] {
        EXPECT_TRUE(Set("argument", 5));  // no index: argument 0
        EXPECT_EQ(Get("argument0"), 5.0);
        EXPECT_TRUE(Set("argument", 6, nullptr, 20));  // outside 0..15: argument 0
        EXPECT_EQ(Get("argument0"), 6.0);
        EXPECT_TRUE(Set("argument", 8, nullptr, 1));
        EXPECT_EQ(Get("argument1"), 8.0);
        // Past the given arguments there is nothing to write into.
        EXPECT_FALSE(Set("argument5", 3));
        EXPECT_FALSE(Set("argument", 3, nullptr, 4));
        EXPECT_EQ(Get("argument_count"), 2.0);
    });
}

TEST_F(VariableArgumentTest, ArrayArgumentsAreReadAndWrittenByElement) {
    TypedValue caller = TypedValue_Undefined();
    for (int32_t i = 0; i < 5; ++i) {
        TypedValue element = TypedValue_FromReal(i * 10);
        TypedValue_SetIndexed(caller, element, i);
    }
    TypedValue shared = TypedValue_Undefined();
    shared.Assign(caller);  // the script's argument shares the caller's array
    Run({shared}, [&] {
        EXPECT_EQ(Get("argument0", nullptr, 3), 30.0);
        EXPECT_TRUE(Set("argument0", 99, nullptr, 3));
        EXPECT_EQ(Get("argument0", nullptr, 3), 99.0);
        EXPECT_EQ(Get("argument0", nullptr, 2), 20.0);
    });
    // The write took a private copy: the caller's array is unchanged.
    TypedValue element = TypedValue_Undefined();
    ASSERT_TRUE(TypedValue_GetIndexed(element, caller, 3));
    EXPECT_EQ(element.real, 30.0);
    TypedValue_Free(caller);
}

}  // namespace
