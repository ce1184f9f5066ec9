#include "InstanceFixture.h"

#include "core/Code_Variable.h"
#include "core/Error.h"
#include "core/TypedValue.h"
#include "data/IBuffer.h"
#include "world/Variable_List.h"
#include "world/Code_Variable_Save.h"

namespace {


TEST(SavedVariables, ListsMatchVariablesByName) {
    Variable_FreeNames();
    int32_t hp = Variable_GlobalId("hp");
    int32_t tag = Variable_GlobalId("tag");
    int32_t gone = Variable_GlobalId("gone");
    CVariableList list;
    TypedValue v = TypedValue_FromReal(12);
    VarList_Set(&list, hp, WHOLE, &v);
    TypedValue t = TypedValue_Undefined();
    TypedValue_SetString(t, "red");
    VarList_Set(&list, tag, WHOLE, &t);
    VarList_Set(&list, gone, WHOLE, &v);
    list.Remove(list.FindById(gone));

    IBuffer buffer(16, BUFFER_GROW, 1);
    list.Save(&buffer);
    buffer.Seek(0, 0);
    TypedValue count = TypedValue_Undefined();
    buffer.Read(BUFFER_S32, &count);
    EXPECT_DOUBLE_EQ(count.real, 2.0);

    // Load into a game whose ids were numbered differently and lacks "hp".
    Variable_FreeNames();
    Variable_GlobalId("other");
    int32_t newTag = Variable_GlobalId("tag");
    CVariableList loaded;
    TypedValue stale = TypedValue_FromReal(1);
    VarList_Set(&loaded, 100040, WHOLE, &stale);
    buffer.Seek(0, 0);
    EXPECT_TRUE(loaded.Load(&buffer));
    EXPECT_EQ(loaded.count, 1);
    EXPECT_FALSE(loaded.Contains(100040));
    SVariableNode* node = loaded.FindById(newTag);
    ASSERT_NE(node, nullptr);
    EXPECT_STREQ(TypedValue_GetText(node->value), "red");
    // A buffer cut inside the entries loads what it holds and reports the damage.
    IBuffer cut(8, BUFFER_GROW, 1);
    TypedValue three = TypedValue_FromReal(3);
    cut.Write(BUFFER_S32, &three);
    Buffer_WriteString(&cut, "tag");
    cut.Seek(0, 0);
    EXPECT_FALSE(loaded.Load(&cut));
    TypedValue_Free(t);
    Variable_FreeNames();
}

// A game that names its variables by scope: an object's properties are saved by their instance-list
// names (or the names given at run time) and found again by them, wherever the loading game placed them.
TEST(SavedVariables, ListsOfAGameNamedByScopeMatchByTheirOwnNames) {
    Variable_FreeNames();
    g_ScopedVariableNames = true;
    Variable_AllocNames(0, 3, 0);
    Variable_SetName("hp", TARGET_SELF, 0);
    Variable_SetName("tag", TARGET_SELF, 1);
    CVariableList list;
    TypedValue v = TypedValue_FromReal(12);
    VarList_Set(&list, 100000, WHOLE, &v);
    TypedValue t = TypedValue_Undefined();
    TypedValue_SetString(t, "red");
    VarList_Set(&list, 100001, WHOLE, &t);
    // A name the instance list lacks, given its id at run time (by a by-name built-in).
    TypedValue c = TypedValue_FromReal(5);
    VarList_Set(&list, Variable_IdInScope("combo", TARGET_SELF), WHOLE, &c);
    IBuffer buffer(16, BUFFER_GROW, 1);
    list.Save(&buffer);

    Variable_FreeNames();
    g_ScopedVariableNames = true;
    Variable_AllocNames(1, 3, 0);
    Variable_SetName("other", TARGET_SELF, 0);
    Variable_SetName("tag", TARGET_SELF, 2);
    Variable_SetName("combo", TARGET_GLOBAL, 0);  // a global's name is no instance variable's
    const int32_t combo = Variable_IdInScope("combo", TARGET_SELF);
    EXPECT_GT(combo, 100002);
    CVariableList loaded;
    buffer.Seek(0, 0);
    EXPECT_TRUE(loaded.Load(&buffer));
    EXPECT_EQ(loaded.count, 2);  // "hp" is not a name of this game
    SVariableNode* node = loaded.FindById(100002);
    ASSERT_NE(node, nullptr);
    EXPECT_STREQ(TypedValue_GetText(node->value), "red");
    node = loaded.FindById(combo);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->value.real, 5);
    TypedValue_Free(t);
    Variable_FreeNames();
}

class SavedGlobalsTest : public InstanceWorld {
protected:
    void SetUp() override {
        InstanceWorld::SetUp();
        VariableFlags_Init();
        GlobalObject_Create();
    }
    void TearDown() override {
        GlobalObject_Free();
        BuiltinVariable_Clear();
        InstanceWorld::TearDown();
        g_ErrorChildGame = false;
    }
};

TEST_F(SavedGlobalsTest, GlobalsSurviveASaveAndALoad) {
    *g_pGlobal->GetVariableSlot(0) = TypedValue_FromReal(3);
    TypedValue_SetString(*g_pGlobal->GetVariableSlot(5), "saved");
    g_VariableFlags[2] = 1;
    IBuffer buffer(64, BUFFER_GROW, 1);
    Variable_SaveGlobals(&buffer);
    TypedValue_SetString(*g_pGlobal->GetVariableSlot(5), "changed");
    *g_pGlobal->GetVariableSlot(0) = TypedValue_FromReal(-1);
    g_VariableFlags[2] = 0;
    buffer.Seek(0, 0);
    EXPECT_TRUE(Variable_LoadGlobals(&buffer));
    EXPECT_DOUBLE_EQ(g_pGlobal->GetVariableSlot(0)->real, 3.0);
    EXPECT_STREQ(TypedValue_GetText(*g_pGlobal->GetVariableSlot(5)), "saved");
    EXPECT_EQ(VariableFlags_Get(100002), 1);
    EXPECT_EQ(VariableFlags_Get(100003), 0);
    EXPECT_EQ(g_VariableFlagsLength, 10000);

    // A game with another number of global slots refuses the save.
    g_GlobalVariableCount = 30;
    GlobalObject_Create();
    g_ErrorChildGame = true;
    buffer.Seek(0, 0);
    EXPECT_FALSE(Variable_LoadGlobals(&buffer));
    ASSERT_NE(g_ErrorLast, nullptr);
    EXPECT_NE(std::strstr(g_ErrorLast->text, "Save game format has changed"), nullptr);
}

}  // namespace
