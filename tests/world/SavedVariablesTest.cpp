#include "InstanceFixture.h"

#include "core/Code_Variable.h"
#include "core/Error.h"
#include "core/TypedValue.h"
#include "data/IBuffer.h"
#include "world/Variable_List.h"
#include "data/TypedValue_Save.h"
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
    EXPECT_TRUE(loaded.Load(&buffer, CVariableList::SavedNames::Variables));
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
    EXPECT_FALSE(loaded.Load(&cut, CVariableList::SavedNames::Variables));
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
    EXPECT_TRUE(loaded.Load(&buffer, CVariableList::SavedNames::Variables));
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

// The named properties of an object (script-object mode): each is saved under its own text, whatever
// the game's variables are, and comes back as the property of that name, writable as a script's. What
// the list held when loaded that holds an object (an instance's accessor) stays; a node keyed by a
// number has no name to be found by and is left out.
TEST(SavedVariables, PropertiesAreSavedUnderTheirTextAndLoadBackAsProperties) {
    Variable_FreeNames();
    Variable_GlobalId("greeting_other");  // a variable of the game: no property may land on it
    CVariableList list;
    SVariableNode* greeting = CVariableList_NewNameNode("greeting");
    TypedValue_SetString(greeting->value, "hello");
    list.Link(greeting);
    SVariableNode* wide = CVariableList_NewNameNode("\xD0\xBC\xD0\xB8\xD1\x80");  // a name beyond ASCII
    wide->value = TypedValue_FromReal(3);
    list.Link(wide);
    list.Link(CVariableList_NewValueNode(TypedValue_FromReal(4)));
    IBuffer buffer(16, BUFFER_GROW, 1);
    list.Save(&buffer);
    const std::string bytes(reinterpret_cast<const char*>(buffer.data), static_cast<size_t>(buffer.cursor));
    EXPECT_NE(bytes.find(std::string("greeting\0", 9)), std::string::npos);
    EXPECT_NE(bytes.find("\xD0\xBC\xD0\xB8\xD1\x80"), std::string::npos);
    EXPECT_EQ(bytes.find("<unknown"), std::string::npos);
    buffer.Seek(0, 0);
    TypedValue count = TypedValue_Undefined();
    buffer.Read(BUFFER_S32, &count);
    EXPECT_DOUBLE_EQ(count.real, 2.0);  // the number-keyed node is left out

    // Loaded into a list that holds an object under "greeting" and a stale property.
    CVariableList loaded;
    SVariableNode* accessor = CVariableList_NewNameNode("greeting");
    accessor->value.kind = VALUE_OBJECT;
    accessor->value.obj = reinterpret_cast<QBObjectBase*>(&loaded);  // stands for a record; never read
    loaded.Link(accessor);
    SVariableNode* stale = CVariableList_NewNameNode("stale");
    loaded.Link(stale);
    buffer.Seek(0, 0);
    EXPECT_TRUE(loaded.Load(&buffer, CVariableList::SavedNames::Properties));
    EXPECT_EQ(loaded.count, 2);
    EXPECT_EQ(VarList_FindByName(&loaded, "greeting"), accessor);
    EXPECT_EQ(VarList_FindByName(&loaded, "stale"), nullptr);
    SVariableNode* back = VarList_FindByName(&loaded, "\xD0\xBC\xD0\xB8\xD1\x80");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->value.real, 3);
    EXPECT_EQ(back->value.flags, 7u);

    // A save of an earlier build named such entries "<unknown variable>": none becomes a property.
    IBuffer older(16, BUFFER_GROW, 1);
    TypedValue two = TypedValue_FromReal(2);
    older.Write(BUFFER_S32, &two);
    for (const char* name : {"<unknown variable>", "<unknown built-in variable>"}) {
        Buffer_WriteString(&older, name);
        TypedValue_Save(TypedValue_FromReal(5), &older);
    }
    older.Seek(0, 0);
    EXPECT_TRUE(loaded.Load(&older, CVariableList::SavedNames::Properties));
    EXPECT_EQ(loaded.count, 1);  // the object it was made with
    accessor->value.kind = VALUE_UNDEFINED;  // not a real object: nothing to release
    accessor->value.obj = nullptr;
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
