/*
 * Checks how variables are named, read and written by id, by slot and through targets. Built-in
 * variables use their table index as id and go through a getter and setter, while user variables
 * have ids from 100000 up, where the id less 100000 is the slot. The fixture supplies three
 * objects, two built-ins and the global object, and the tests then create instances to be reached
 * by instance id, by object index or as "all". Name tables, error state and the missing-target
 * flag are globals, so tests reset them before relying on them.
 */
#include "InstanceFixture.h"

#include "core/Code_Variable.h"
#include "core/Error.h"
#include "core/TypedValue.h"
#include "data/IBuffer.h"
#include "world/Variable_Access.h"

namespace {


// A built-in variable over the instance's x, for the id tests.
bool GetX(CInstance* self, int32_t, TypedValue* result) {
    *result = TypedValue_FromReal(self->x);
    return true;
}
bool SetX(CInstance* self, int32_t, TypedValue* value) {
    // The value is narrowed to float and y is passed back unchanged, because SetPosition takes
    // both coordinates.
    self->SetPosition(static_cast<float>(value->real), self->y);
    return true;
}
bool GetFixed(CInstance*, int32_t, TypedValue* result) {
    *result = TypedValue_FromReal(42);
    return true;
}

// Any kind other than a real gives -999, a number no test expects, so a wrong kind shows up as a
// failed comparison and the real field is not read for it.
double Real(const TypedValue& v) { return v.Kind() == VALUE_REAL ? v.real : -999.0; }

// The objects are loaded before any instance is created from them, and TearDown deletes them last,
// after the base class has cleaned up its world.
class VariableAccessTest : public InstanceWorld {
protected:
    // 0 oParent, 1 oChild (parent 0), 2 oOther
    void SetUp() override {
        InstanceWorld::SetUp();
        std::vector<ObjtObject> o(3);
        o[0].name = "oParent";
        o[1].name = "oChild";
        o[1].parent = 0;
        o[2].name = "oOther";
        data = new ObjtContainer(o, 15);
        ASSERT_TRUE(data->Load());
        BuiltinVariable_Clear();
        VariableFlags_Init();
        // The order of these two calls fixes the ids the tests write as plain numbers: 0 for x and
        // 1 for fps. fps gets no setter, which makes it read-only.
        BuiltinVariable_Add("x", GetX, SetX);
        BuiltinVariable_Add("fps", GetFixed, nullptr);
        GlobalObject_Create();
    }
    void TearDown() override {
        GlobalObject_Free();
        BuiltinVariable_Clear();
        Variable_FreeNames();
        InstanceWorld::TearDown();
        delete data;
        // One test turns this on. It is reset here so that a fatal error ends the process again in
        // the next test, which the exit test depends on.
        g_ErrorChildGame = false;
    }
    ObjtContainer* data = nullptr;
};

TEST_F(VariableAccessTest, IdsForBuiltinAndUserNames) {
    EXPECT_EQ(Variable_Id("fps"), 1);
    // The first user name takes slot 0 and so id 100000, and the next new name takes 100001.
    // Asking again for a known name gives the same id and uses no new slot.
    int32_t score = Variable_Id("score");
    EXPECT_EQ(score, 100000);
    EXPECT_EQ(Variable_Id("lives"), 100001);
    EXPECT_EQ(Variable_Id("score"), score);
    // Looking a name up answers -1 for an unknown one, whereas Variable_Id would add it.
    EXPECT_EQ(Variable_FindGlobalId("nope"), -1);
    EXPECT_STREQ(Variable_Name(nullptr, -1, 100001), "lives");
    EXPECT_STREQ(Variable_Name(nullptr, -1, 1), "fps");
    EXPECT_STREQ(Variable_Name(nullptr, -1, 100050), "<unknown variable>");
    EXPECT_STREQ(BuiltinVariable_Name(-1), "<unknown built-in variable>");
    EXPECT_STREQ(BuiltinVariable_Name(2), "<unknown built-in variable>");
}

TEST_F(VariableAccessTest, BuiltinTableHoldsFiveHundred) {
    // Removes the fixture's two entries so that the number in each name equals its index in the
    // table.
    BuiltinVariable_Clear();
    for (int i = 0; i < 501; ++i) BuiltinVariable_Add(("v" + std::to_string(i)).c_str(), GetFixed, nullptr);
    // The 501st entry, v500, is dropped and the 500 before it stay usable.
    EXPECT_EQ(g_BuiltinVariableCount, 500);
    EXPECT_EQ(BuiltinVariable_Find("v499"), 499);
    EXPECT_EQ(BuiltinVariable_Find("v500"), -1);
}

TEST_F(VariableAccessTest, GlobalsBySlotAndById) {
    int32_t id = Variable_Id("best");  // slot 0
    TypedValue v = TypedValue_FromReal(17);
    ASSERT_TRUE(Variable_GlobalSet(id, WHOLE, &v));
    EXPECT_EQ(g_pGlobal->GetVariableSlot(0)->flags, 7u);  // first write of an unset slot
    EXPECT_DOUBLE_EQ(Real(*g_pGlobal->GetVariableSlot(0)), 17.0);
    // Compiled code writes slot 3 directly; the id of slot 3 reads it.
    *g_pGlobal->GetVariableSlot(3) = TypedValue_FromReal(-2);
    TypedValue out = TypedValue_Undefined();
    // No name was ever given to slot 3. The id still works, because reading by id needs only the
    // slot number and not a name.
    EXPECT_TRUE(Variable_GlobalGet(100003, WHOLE, &out));
    EXPECT_DOUBLE_EQ(Real(out), -2.0);
    // Elements of a global array.
    TypedValue e = TypedValue_FromReal(5);
    // The slot is still unset, so writing element 3 has to create the array. WHOLE in the same
    // place means the variable itself, not one of its elements.
    Variable_GlobalSet(100004, 3, &e);
    TypedValue el = TypedValue_Undefined();
    EXPECT_TRUE(Variable_GlobalGet(100004, 3, &el));
    EXPECT_DOUBLE_EQ(Real(el), 5.0);
    TypedValue_Free(el);
}

TEST_F(VariableAccessTest, InstanceVariablesBySlotAndById) {
    CInstance* a = room->CreateInstance(4, 0, 1);
    TypedValue v = TypedValue_FromReal(3);
    // Id 100002 is slot 2, so the value can be checked in the slot directly.
    EXPECT_TRUE(Variable_SetById(a, 100002, WHOLE, &v));
    EXPECT_DOUBLE_EQ(Real(*a->GetVariableSlot(2)), 3.0);
    TypedValue out = TypedValue_Undefined();
    EXPECT_TRUE(Variable_GetById(a, 100002, WHOLE, &out));
    EXPECT_DOUBLE_EQ(Real(out), 3.0);
    // Built-in ids reach the getter and the setter; read-only ones refuse.
    EXPECT_TRUE(Variable_GetById(a, 0, WHOLE, &out));
    EXPECT_DOUBLE_EQ(Real(out), 4.0);
    TypedValue nine = TypedValue_FromReal(9);
    EXPECT_TRUE(Variable_SetById(a, 0, WHOLE, &nine));
    EXPECT_FLOAT_EQ(a->x, 9.0f);
    // Id 1 is fps, which has no setter, so the write answers false.
    EXPECT_FALSE(Variable_SetById(a, 1, WHOLE, &nine));
    // Through targets: the instance id and the parent object.
    EXPECT_TRUE(GetTargetVariable(a->id, 100002, WHOLE, &out));
    EXPECT_DOUBLE_EQ(Real(out), 3.0);
    // Target 0 is oParent, which has no instance of its own here. The oChild instance answers for
    // it because its object descends from oParent.
    EXPECT_TRUE(GetTargetVariable(0, 100002, WHOLE, &out));
    // ReadTargetVariable and SetTargetVariable take a bare slot number in this position, while
    // GetTargetVariable takes the id: 2 here is the same variable as 100002 above.
    EXPECT_TRUE(ReadTargetVariable(a->id, 2, WHOLE, &out));
    EXPECT_DOUBLE_EQ(Real(out), 3.0);
    EXPECT_TRUE(SetTargetVariable(1, 5, WHOLE, &nine));
    EXPECT_DOUBLE_EQ(Real(*a->GetVariableSlot(5)), 9.0);
    EXPECT_STREQ(Target_ObjectName(a->id), "oChild");
    EXPECT_STREQ(Target_ObjectName(-3), "oChild");
}

TEST_F(VariableAccessTest, SetByIdOnEveryTargetOfAnObjectOrAll) {
    CInstance* a = room->CreateInstance(0, 0, 0);
    CInstance* b = room->CreateInstance(0, 0, 1);
    CInstance* c = room->CreateInstance(0, 0, 2);
    CInstance* off = room->CreateInstance(0, 0, 1);
    off->deactivated = true;
    TypedValue v = TypedValue_FromReal(8);
    EXPECT_TRUE(SetTargetVariableById(0, 100001, WHOLE, &v));  // the parent reaches a and b
    EXPECT_DOUBLE_EQ(Real(*a->GetVariableSlot(1)), 8.0);
    EXPECT_DOUBLE_EQ(Real(*b->GetVariableSlot(1)), 8.0);
    // An unset slot proves that no write took place, which comparing with a default number could
    // not.
    EXPECT_EQ(c->GetVariableSlot(1)->Kind(), SLOT_KIND_UNSET);
    EXPECT_EQ(off->GetVariableSlot(1)->Kind(), SLOT_KIND_UNSET);
    TypedValue w = TypedValue_FromReal(1);
    EXPECT_TRUE(SetTargetVariableById(TARGET_ALL, 100007, WHOLE, &w));
    EXPECT_DOUBLE_EQ(Real(*c->GetVariableSlot(7)), 1.0);
    EXPECT_EQ(off->GetVariableSlot(7)->Kind(), SLOT_KIND_UNSET);
    // A deactivated instance is read by id but skipped by "all".
    *off->GetVariableSlot(9) = TypedValue_FromReal(6);
    TypedValue out = TypedValue_Undefined();
    EXPECT_TRUE(Variable_GetOnInstanceId(off->id, 100009, WHOLE, &out));
    EXPECT_DOUBLE_EQ(Real(out), 6.0);
}

TEST_F(VariableAccessTest, AnInstanceChangedThisStageIsReachedById) {
    // oParent's only instance was an oOther changed into oChild this stage.
    CInstance* i = room->CreateInstance(0, 0, 2);
    // From here on the instance is an oChild, whose parent is object 0, yet the slot and id forms
    // disagree on whether target 0 includes it.
    i->ChangeObject(1);
    TypedValue v = TypedValue_FromReal(5);
    // The answer is true although no slot was written, so the result of the slot form does not
    // tell whether an instance was reached.
    EXPECT_TRUE(SetTargetVariable(0, 4, WHOLE, &v));  // slot form: own index only
    EXPECT_EQ(i->GetVariableSlot(4)->Kind(), SLOT_KIND_UNSET);
    EXPECT_TRUE(SetTargetVariableById(0, 100004, WHOLE, &v));
    EXPECT_DOUBLE_EQ(Real(*i->GetVariableSlot(4)), 5.0);
    TypedValue out = TypedValue_Undefined();
    EXPECT_TRUE(GetTargetVariable(0, 100004, WHOLE, &out));
    // Reading by slot does report the miss that writing by slot hides: the same target and slot
    // answer false.
    EXPECT_FALSE(ReadTargetVariable(0, 4, WHOLE, &out));
}

TEST_F(VariableAccessTest, MissingTargetsReadFalseWithTheFlag) {
    CInstance* a = room->CreateInstance(0, 0, 2);
    TypedValue out = TypedValue_Undefined();
    // Cleared before the call so that finding it set afterwards is the work of this call and not
    // of an earlier one.
    g_VariableMissingTarget = false;
    EXPECT_FALSE(GetTargetVariable(0, 100001, WHOLE, &out));
    EXPECT_TRUE(g_VariableMissingTarget);
    EXPECT_FALSE(GetTargetVariable(TARGET_NOONE, 100001, WHOLE, &out));
    // Deactivating the only instance leaves "all" with nothing to reach, even though the room
    // still holds it.
    a->deactivated = true;
    g_VariableMissingTarget = false;
    EXPECT_FALSE(GetTargetVariable(TARGET_ALL, 100001, WHOLE, &out));
    EXPECT_TRUE(g_VariableMissingTarget);
    // Activated again, so that the two checks below depend on the deletion mark alone. An instance
    // marked as deleted is not found even by its own id, unlike a deactivated one.
    a->deactivated = false;
    a->markedDeleted = true;
    EXPECT_STREQ(Target_ObjectName(a->id), "<unknown_object>");
    EXPECT_FALSE(Variable_GetOnInstanceId(a->id, 100001, WHOLE, &out));
}

TEST_F(VariableAccessTest, SettingOnAMissingTargetIsARuntimeError) {
    // An oOther keeps the room from being empty, so the errors below come from the targets
    // themselves.
    room->CreateInstance(0, 0, 2);
    TypedValue v = TypedValue_FromReal(1);
    // A child game returns from the error instead of ending the process, so
    // the report can be read back.
    g_ErrorChildGame = true;
    // The text depends on the target: 100099 lies in the range of instance ids and gets no name, 0
    // is a known object and gets its name, and 77 is no object and is shown as '<undefined>'.
    struct Case {
        int32_t target;
        const char* text;
    } cases[] = {
        {100099, "Unable to find any instance for object index '100099'"},
        {0, "Unable to find any instance for object index '0' name 'oParent'"},
        {77, "Unable to find any instance for object index '77' name '<undefined>'"},
    };
    for (const Case& c : cases) {
        // Each case starts with the latch down, so one fatal error does not carry over into the
        // next case.
        g_ErrorFatalLatch = false;
        EXPECT_FALSE(SetTargetVariableById(c.target, 100001, WHOLE, &v));
        ASSERT_NE(g_ErrorLast, nullptr);
        EXPECT_NE(std::strstr(g_ErrorLast->text, c.text), nullptr) << g_ErrorLast->text;
    }
    g_ErrorFatalLatch = false;
    EXPECT_FALSE(SetTargetVariableById(-9, 100001, WHOLE, &v));  // other negatives: no message
    EXPECT_FALSE(g_ErrorFatalLatch);
    // "all" in an empty room.
    room->DeleteInstances();
    EXPECT_FALSE(SetTargetVariableById(TARGET_ALL, 100001, WHOLE, &v));
    EXPECT_NE(std::strstr(g_ErrorLast->text, "Unable to find any instance for object index '-3'"), nullptr);
}

TEST_F(VariableAccessTest, MissingTargetEndsTheProcess) {
    TypedValue v = TypedValue_FromReal(1);
    // The call runs in a child process, so its exit does not end the test run. The child-game flag
    // is off here; with it on, the error would return and no exit would be seen.
    EXPECT_EXIT(SetTargetVariableById(100099, 100001, WHOLE, &v), ::testing::ExitedWithCode(1), "");
}

}  // namespace


namespace {

// Appends {u32 length, bytes, 0} and answers the offset of the bytes.
uint32_t PutText(std::vector<uint8_t>& bytes, const char* text) {
    uint32_t length = static_cast<uint32_t>(std::strlen(text));
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(length >> (8 * i)));
    uint32_t at = static_cast<uint32_t>(bytes.size());
    // The extra byte is the terminator, which the stored length leaves out. "dx" becomes 2, 0, 0,
    // 0, 'd', 'x', 0, and the offset returned is that of the 'd'.
    bytes.insert(bytes.end(), text, text + length + 1);
    return at;
}

void PutU32(std::vector<uint8_t>& bytes, uint32_t v) {
    // Writes the lowest byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

TEST_F(VariableAccessTest, ScopedAndLocalNames) {
    g_ScopedVariableNames = true;
    // Makes room for four global and three instance names, which sets the limits the cases below
    // run into: instance id 100003 is slot 3, one past the end.
    Variable_AllocNames(4, 3, 0);
    EXPECT_EQ(Variable_SetName("gscore", TARGET_GLOBAL, 2), 100002);
    EXPECT_EQ(Variable_SetName("speedx", TARGET_SELF, 1), 100001);
    // A built-in name keeps its table index as id, and the scope and slot passed with it have no
    // effect on the answer.
    EXPECT_EQ(Variable_SetName("fps", -6, 0), 1);
    EXPECT_EQ(Variable_FindGlobalSlot("gscore"), 2);
    EXPECT_EQ(Variable_FindInstanceSlot("speedx"), 1);
    // Globals and instance variables have separate name lists, so a name from one is not found in
    // the other.
    EXPECT_EQ(Variable_FindInstanceSlot("gscore"), -1);
    EXPECT_EQ(Variable_FindSlotFor(g_pGlobal, "gscore"), 2);

    std::vector<uint8_t> bytes(8, 0);  // stands for the container's start
    uint32_t unit = PutText(bytes, "gml_Script_move");
    uint32_t l0 = PutText(bytes, "dx");
    uint32_t l1 = PutText(bytes, "dy");
    uint32_t body = static_cast<uint32_t>(bytes.size());
    // The body holds the number of code units, then for the unit its number of locals and the
    // offset of its name, then a slot and a name offset for each local.
    PutU32(bytes, 1);
    PutU32(bytes, 2);
    PutU32(bytes, unit);
    PutU32(bytes, 0);
    PutU32(bytes, l0);
    PutU32(bytes, 1);
    PutU32(bytes, l1);
    // The name offsets count from this base. It is taken only after the last append, since growing
    // the vector may move its bytes.
    g_GameDataBase = bytes.data();
    g_GameDataSize = bytes.size();
    ASSERT_TRUE(Variable_LoadLocalNames(bytes.data() + body, static_cast<uint32_t>(bytes.size() - body)));
    // The scope picks the list. -1, -9, -11 and numbers above 100000, which are instance ids, read
    // the instance names whether or not a code unit is given. TARGET_LOCAL and -12 read the locals
    // of the named unit, so they find nothing when the unit is absent or unknown.
    struct Case {
        const char* code;
        int32_t scope;
        int32_t id;
        const char* name;
    } cases[] = {
        {nullptr, TARGET_GLOBAL, 100002, "gscore"},
        {nullptr, -1, 100001, "speedx"},
        {nullptr, 100005, 100001, "speedx"},
        {"gml_Script_move", TARGET_LOCAL, 100001, "dy"},
        {"gml_Script_move", -12, 100000, "dx"},
        {"gml_Script_other", TARGET_LOCAL, 100000, "<unknown variable>"},
        {nullptr, TARGET_GLOBAL, 100009, "<unknown variable>"},
        {nullptr, -3, 100001, "<unknown variable>"},
        {nullptr, -9, 100001, "speedx"},
        {nullptr, -11, 100001, "speedx"},
        {"gml_Script_move", -9, 100001, "speedx"},
        {nullptr, 0, 100001, "<unknown variable>"},        // an object index
        {nullptr, 100000, 100001, "<unknown variable>"},   // not above 100000
        {nullptr, -1, 100003, "<unknown variable>"},       // past the instance list
        {nullptr, -1, 99999, "<unknown variable>"},
        {nullptr, -12, 100000, "<unknown variable>"},      // no code unit
    };
    for (const Case& c : cases) EXPECT_STREQ(Variable_NameById(c.code, c.scope, c.id), c.name) << c.scope << " " << c.id;
    // Slot 0 is within the four global slots, so it is not treated as unknown, and the caller gets
    // a null pointer. Variable_ShownName exists for callers that need text in every case.
    EXPECT_EQ(Variable_NameById(nullptr, TARGET_GLOBAL, 100000), nullptr);  // a slot given no name
    // Messages and property keys never take a null name.
    EXPECT_STREQ(Variable_ShownName(nullptr, TARGET_GLOBAL, 100000), "<unknown variable>");
    EXPECT_STREQ(Variable_ShownName(nullptr, TARGET_GLOBAL, 100002), "gscore");
    // A body whose counts run past its end is refused.
    bytes[body] = 9;
    EXPECT_FALSE(Variable_LoadLocalNames(bytes.data() + body, static_cast<uint32_t>(bytes.size() - body)));
    // Freed between games: the next game read decides again.
    Variable_FreeNames();
    EXPECT_FALSE(g_ScopedVariableNames);
}

}  // namespace
