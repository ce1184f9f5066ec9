/*
 * Runs compiled script functions through the script table and checks what reaches them and what
 * comes back. The fixture installs a three-row function table, each test builds a small container
 * in memory and loads it, and Script_Prepare must succeed before scripts are performed. The
 * scripts record what they saw in one shared global, which the tests read after the call. Calls go
 * in directly through Script_Perform, or through the built-in registry as script_execute and
 * action_execute_script, which needs the registry filled first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "asset/Function_Script.h"
#include "world/Function_Action.h"
#include "asset/Script_Main.h"
#include "core/Code_Unit.h"
#include "core/Error.h"
#include "core/Error_Report.h"
#include "core/Function.h"

namespace {

// What the scripts saw, for the checks after the call.
struct Seen {
    // -1 means no script ran; 0 means one ran without arguments.
    int32_t count = -1;
    double first = 0;
    bool stateMatches = false;
    int32_t countAfterNested = -1;
};
Seen g_Seen;

// Script 0: sums its arguments into the result and runs script 1 nested.
void SumScript(CInstance* self, CInstance* other, TypedValue* result, int32_t argumentCount, TypedValue** arguments) {
    g_Seen.count = argumentCount;
    g_Seen.first = argumentCount > 0 ? arguments[0]->real : 0;
    // The current arguments are a pointer to the first value, while the script gets a list of
    // pointers, so the comparison is with arguments[0], which must not be read when the count is
    // 0.
    g_Seen.stateMatches = Script_CurrentArgumentCount() == argumentCount &&
                          (argumentCount == 0 || Script_CurrentArguments() == arguments[0]);
    double sum = 0;
    for (int32_t i = 0; i < argumentCount; ++i) sum += arguments[i]->real;
    // Two arguments exactly trigger the nested call, so script index 1 must be echo in a container
    // that performs sum with two.
    if (argumentCount == 2) {
        TypedValue inner[1] = {TypedValue_FromReal(5)};
        TypedValue ignored;
        Script_Perform(1, self, other, 1, &ignored, inner);
        g_Seen.countAfterNested = Script_CurrentArgumentCount();
    }
    *result = TypedValue_FromReal(sum);
}

void EchoScript(CInstance*, CInstance*, TypedValue* result, int32_t argumentCount, TypedValue** arguments) {
    // The result may arrive never set, as a bare TypedValue does in the tests, so it is reset
    // before Assign.
    TypedValue_Reset(*result);
    if (argumentCount > 0) result->Assign(*arguments[0]);  // a counted copy: the argument itself is released
}

ScriptTable Row(const char* name, TCompiledScript function) {
    // The detour through void (*)() keeps GCC from warning about a cast between unlike function
    // types; the pointer must be cast back to its real type before it is called.
    return {name, reinterpret_cast<TCompiledCode>(reinterpret_cast<void (*)()>(function))};
}

// A container's code index picks a row here. The number of rows must agree with the count given in
// SetUp.
const ScriptTable kRows[] = {Row("sum", SumScript), Row("echo", EchoScript), Row("sum", SumScript)};

// An SCPT chunk of scripts {name, code index}; a null name leaves a slot empty.
struct Container {
    // Fixed layout, with no growth: texts from 8 to below 200, the count at 200, slot offsets from
    // 204 (24 slots at most), entries from 300.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(512, 0);
    size_t body = 0;
    void Put(size_t at, uint32_t v) { std::memcpy(&bytes[at], &v, 4); }
    Container(std::vector<std::pair<const char*, uint32_t>> scripts) {
        size_t text = 8;
        std::vector<uint32_t> names;
        for (auto& [name, code] : scripts) {
            if (name == nullptr) { names.push_back(0); continue; }
            const uint32_t len = static_cast<uint32_t>(std::strlen(name));
            Put(text, len);
            std::memcpy(&bytes[text + 4], name, len + 1);
            // The stored offset points at the characters, past the length word. The first name
            // gets 12, so 0 can never be a real name and is free to mark an empty slot.
            names.push_back(static_cast<uint32_t>(text + 4));
            text += 4 + len + 1 + 3;
        }
        body = 200;
        Put(body, static_cast<uint32_t>(scripts.size()));
        size_t entry = 300;
        for (size_t i = 0; i < scripts.size(); ++i) {
            if (names[i] == 0) continue;
            // Offsets count from the start of the container, not of the chunk, which is why Load
            // also hands over the whole buffer.
            Put(body + 4 + 4 * i, static_cast<uint32_t>(entry));
            Put(entry, names[i]);
            Put(entry + 4, scripts[i].second);
            entry += 8;
        }
    }
    bool Load() { return Script_Load(&bytes[body], static_cast<uint32_t>(bytes.size() - body), ChunkContext{bytes.data(), uint32_t(bytes.size()), false}); }
};

struct ScriptTableTest : ::testing::Test {
    void SetUp() override {
        g_ScriptTable = kRows;
        g_ScriptTableCount = 3;
        g_Seen = {};
        Script_Init();
    }
    void TearDown() override {
        // May be a second call, since a test can free the scripts itself.
        Script_Free();
        g_ScriptTable = nullptr;
        g_ScriptTableCount = 0;
        g_ErrorFatalLatch = false;
    }
};

}  // namespace

TEST_F(ScriptTableTest, LoadsNamesFindsHighestAndReportsMissing) {
    Container c({{"sum", 0}, {"echo", 1}, {nullptr, 0}, {"sum", 2}});
    ASSERT_TRUE(c.Load());
    EXPECT_EQ(Script_Count(), 4);
    EXPECT_EQ(Script_Find("sum"), 3);  // the highest index among equal names
    EXPECT_EQ(Script_Find("echo"), 1);
    EXPECT_EQ(Script_Find("Echo"), -1);
    EXPECT_STREQ(Script_Name(2), "<undefined>");
    EXPECT_STREQ(Script_Name(99), "<undefined>");
    EXPECT_EQ(Script_Data(-1), nullptr);
    EXPECT_FALSE(Script_Exists(2));
    EXPECT_TRUE(Script_Data(1)->GetText().empty());
    // The built-in lookup finds the scripts by the same names, until the table is freed.
    int32_t id = -1;
    ASSERT_TRUE(Function_Find("sum", &id));
    EXPECT_EQ(id, FUNCTION_ID_SCRIPT_BASE + 3);
    Script_Free();
    EXPECT_EQ(Script_Find("sum"), -1);
    // id still holds the script's id from the lookup above, so it counts only if the new lookup
    // succeeds. A built-in of that name below the script base would be accepted.
    EXPECT_FALSE(Function_Find("sum", &id) && id >= FUNCTION_ID_SCRIPT_BASE);
}

TEST_F(ScriptTableTest, PerformPassesArgumentsAndConsumesThem) {
    Container c({{"sum", 0}, {"echo", 1}, {nullptr, 0}});
    ASSERT_TRUE(c.Load());
    ASSERT_TRUE(Script_Prepare());

    TypedValue args[2] = {TypedValue_FromReal(3), TypedValue_FromReal(4)};
    TypedValue result;
    ASSERT_TRUE(Script_Perform(0, nullptr, nullptr, 2, &result, args));
    EXPECT_EQ(g_Seen.count, 2);
    EXPECT_EQ(g_Seen.first, 3.0);
    EXPECT_TRUE(g_Seen.stateMatches);
    EXPECT_EQ(g_Seen.countAfterNested, 2);  // the nested call restored its caller's arguments
    EXPECT_EQ(result.kind, VALUE_REAL);
    EXPECT_EQ(result.real, 7.0);
    for (const TypedValue& a : args) EXPECT_EQ(a.kind, VALUE_UNDEFINED);
    // Once the outermost call is over, no arguments are current.
    EXPECT_EQ(Script_CurrentArguments(), nullptr);
    EXPECT_EQ(Script_CurrentArgumentCount(), 0);

    // No arguments: an empty list, nothing touched.
    ASSERT_TRUE(Script_Perform(0, nullptr, nullptr, 0, &result, nullptr));
    // The record still held 2 from the call before, so 0 shows that the script ran again.
    EXPECT_EQ(g_Seen.count, 0);

    // A string argument the script keeps a copy of survives; the argument itself is released.
    TypedValue text[1];
    TypedValue_Reset(text[0]);
    TypedValue_SetString(text[0], "kept");
    TypedValue echoed;
    ASSERT_TRUE(Script_Perform(1, nullptr, nullptr, 1, &echoed, text));
    EXPECT_EQ(text[0].kind, VALUE_UNDEFINED);
    EXPECT_STREQ(TypedValue_GetText(echoed), "kept");
    TypedValue_Free(echoed);

    // Missing scripts run nothing and answer false.
    EXPECT_FALSE(Script_Perform(2, nullptr, nullptr, 0, &result, nullptr));
    EXPECT_FALSE(Script_Perform(-1, nullptr, nullptr, 0, &result, nullptr));
}

TEST_F(ScriptTableTest, PrepareFailsOnACodeIndexOutsideTheTable) {
    Container c({{"sum", 0}, {"broken", 40}});
    // Loading takes code index 40 as it stands; Script_Prepare is what refuses it, the table
    // having 3 rows.
    ASSERT_TRUE(c.Load());
    EXPECT_FALSE(Script_Prepare());
}

namespace {

// script_execute through the registry with a script index and numbers.
TypedValue ScriptExecute(std::vector<TypedValue> args) {
    int32_t id = -1;
    EXPECT_TRUE(Function_Find("script_execute", &id));
    std::vector<TypedValue*> pointers;
    // The pointers stay valid because args is not resized after this.
    for (TypedValue& a : args) pointers.push_back(&a);
    TypedValue result = TypedValue_Undefined();
    CallBuiltinByIndex(nullptr, nullptr, &result, static_cast<int>(args.size()), id, pointers.data());
    // Frees the values after the call, so a returned string must hold its own reference to outlive
    // them.
    for (TypedValue& a : args) TypedValue_Free(a);
    return result;
}

TEST_F(ScriptTableTest, ScriptExecutePassesAtMostFifteenArgumentsAndReportsMissingScripts) {
    Container c({{"sum", 0}, {"echo", 1}, {nullptr, 0}});
    ASSERT_TRUE(c.Load());
    ASSERT_TRUE(Script_Prepare());
    Function_Clear();
    InitScriptFunctions();
    std::string reports;
    g_ErrorReportsCollected = &reports;

    // 20 values: the script and 19 arguments, of which the first 15 arrive.
    std::vector<TypedValue> twenty{TypedValue_FromReal(0)};
    for (int i = 1; i < 20; ++i) twenty.push_back(TypedValue_FromReal(i));
    TypedValue result = ScriptExecute(twenty);
    EXPECT_EQ(g_Seen.count, 15);
    // All 19 arguments would have given 190.
    EXPECT_EQ(result.real, 120.0);  // 1 + ... + 15

    // The script's result is handed back by reference.
    TypedValue text = TypedValue_Undefined();
    TypedValue_SetString(text, "back");
    result = ScriptExecute({TypedValue_FromReal(1), text});
    EXPECT_STREQ(TypedValue_GetText(result), "back");
    TypedValue_Free(result);

    // Slot 2 is empty. The reports are compared whole, so the two calls before must have added
    // nothing.
    result = ScriptExecute({TypedValue_FromReal(2), TypedValue_FromReal(5)});
    EXPECT_EQ(result.kind, VALUE_UNDEFINED);
    EXPECT_EQ(reports, "Trying to execute non-existing script.\n");
    // The collector points at a local string and must be unhooked before that goes out of scope.
    // An ASSERT in between could return early and leave it dangling.
    g_ErrorReportsCollected = nullptr;
    Function_Clear();
}

TEST_F(ScriptTableTest, ActionExecuteScriptPassesExactlyFiveArguments) {
    Container c({{"sum", 0}, {"echo", 1}});
    ASSERT_TRUE(c.Load());
    ASSERT_TRUE(Script_Prepare());
    Function_Clear();
    InitActionFunctions();
    int32_t id = -1;
    ASSERT_TRUE(Function_Find("action_execute_script", &id));
    std::vector<TypedValue> values{TypedValue_FromReal(0), TypedValue_FromReal(2), TypedValue_FromReal(3)};
    for (int i = 0; i < 3; ++i) values.push_back(TypedValue_Undefined());  // the action's six values
    std::vector<TypedValue*> pointers;
    for (TypedValue& v : values) pointers.push_back(&v);
    TypedValue result = TypedValue_Undefined();
    CallBuiltinByIndex(nullptr, nullptr, &result, 6, id, pointers.data());
    EXPECT_EQ(g_Seen.count, 5);
    // 2 + 3, with the three undefined values adding 0 each.
    EXPECT_EQ(result.real, 5.0);
    // A script index that names no script runs nothing and sets no result.
    g_Seen = {};
    values[0] = TypedValue_FromReal(7);
    // A value set beforehand shows that the call itself makes the result undefined.
    result = TypedValue_FromReal(-3);
    CallBuiltinByIndex(nullptr, nullptr, &result, 6, id, pointers.data());
    EXPECT_EQ(g_Seen.count, -1);
    EXPECT_EQ(result.kind, VALUE_UNDEFINED);
    Function_Clear();
}

}  // namespace
