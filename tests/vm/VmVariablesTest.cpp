// Variables of every scope from bytecode, built-in variables through their
// rows, the stack-shuffling forms, with-statements, and the collector of
// script objects, in a room with real instances.
#include <functional>

#include "VmTestSupport.h"
#include "core/Core_Seams.h"
#include "data/DS_List.h"
#include "data/DS_Tables.h"
#include "data/Data_Seams.h"
#include "net/Debug_Link.h"
#include "net/Debug_Values.h"
#include "world/Instance_Base.h"
#include "world/InstanceFixture.h"
#include "core/Code_Variable.h"
#include "vm/JS_Object.h"
#include "vm/ObjectGC.h"
#include "world/Instance_Class.h"
#include "world/Variable_List.h"

using namespace vmtest;

namespace {

std::vector<int32_t> g_Visited;
double g_BuiltinValue = 0;

void F_Visit(TypedValue&, CInstance* self, CInstance* other, int, TypedValue*) {
    g_Visited.push_back(self != nullptr ? self->id : -1);
    g_Visited.push_back(other != nullptr ? other->id : -1);
}

bool GetValue(CInstance*, int32_t, TypedValue* result) {
    TypedValue_SetReal(result, g_BuiltinValue);
    return true;
}
bool SetValue(CInstance*, int32_t, TypedValue* value) {
    g_BuiltinValue = value->real * 2;
    return true;
}
bool GetReadOnly(CInstance*, int32_t, TypedValue* result) {
    TypedValue_SetReal(result, 3);
    return true;
}

class VmWorld : public InstanceWorld {
protected:
    void SetUp() override {
        InstanceWorld::SetUp();
        RegisterTestBuiltins();
        UseTestStrings();
        int32_t id;
        if (!Function_Find("vmt_visit", &id)) Function_Add("vmt_visit", F_Visit, 0, 0);
        if (BuiltinVariable_Find("vmt_value") < 0) BuiltinVariable_Add("vmt_value", GetValue, SetValue);
        if (BuiltinVariable_Find("vmt_readonly") < 0) BuiltinVariable_Add("vmt_readonly", GetReadOnly, nullptr);
        std::vector<ObjtObject> o(3);
        o[0].name = "oPiece";
        o[1].name = "oBall";
        o[1].parent = 0;
        o[2].name = "oRunner";
        data = new ObjtContainer(o, 15);
        ASSERT_TRUE(data->Load());
        GlobalObject_Create();
        runner = room->CreateInstanceDepth(0, 0, 2, 100);
        partner = room->CreateInstanceDepth(0, 0, 2, 200);
        savedWatch = g_ErrorWatchEvaluating;
        g_ErrorWatchEvaluating = true;
        TypedValue_Reset(result);
        g_Visited.clear();
    }
    void TearDown() override {
        TypedValue_Free(result);
        g_ErrorWatchEvaluating = savedWatch;
        g_ErrorEvaluationFailed = false;
        GlobalObject_Free();
        InstanceWorld::TearDown();
        delete data;
    }

    bool Run(const std::string& text, int32_t locals = 4) {
        std::vector<uint8_t> code = Assemble(text);
        VMBuffer buffer(code.data(), static_cast<uint32_t>(code.size()), locals, 0);
        TypedValue_Free(result);
        const bool ok = vm::VM_ExecBuffer(&buffer, runner, partner, &result, 0, nullptr);
        error = ok ? "" : vm::VM_LastError();
        return ok;
    }
    double Real() const { return result.real; }
    double Slot(CInstance* instance, int32_t slot) { return instance->GetVariableSlot(slot)->real; }

    ObjtContainer* data = nullptr;
    CInstance* runner = nullptr;
    CInstance* partner = nullptr;
    TypedValue result{};
    std::string error;
    bool savedWatch = false;
};

TEST_F(VmWorld, VariablesOfEveryScopeAreReadAndWritten) {
    const std::string id = std::to_string(partner->id);
    // self, other, global, an instance id and an object index.
    ASSERT_TRUE(Run("push.d 5\nconv.d.v\npop.v.v self 3\npush.d 6\nconv.d.v\npop.v.v other 3\n"
                    "push.d 7\nconv.d.v\npop.v.v global 1\n"
                    "push.v self 3\npush.v other 3\nadd.v.v\npushg 1\nadd.v.v\n"
                    "push.v " + id + " 3\nadd.v.v\npush.v 2 3\nadd.v.v\nret.v")) << error;
    EXPECT_EQ(Slot(runner, 3), 5);
    EXPECT_EQ(Slot(partner, 3), 6);
    EXPECT_EQ(g_pGlobal->GetVariableSlot(1)->real, 7);
    EXPECT_EQ(Real(), 5 + 6 + 7 + 6 + 5);  // the object's first instance is the runner
    // An instance id written in the instruction (bit 30) and a scope from the stack.
    ASSERT_TRUE(Run("push.d 9\nconv.d.v\npushi -2\npop.v.v stack 4\npush.v " + id + " 4\nret.v")) << error;
    EXPECT_EQ(Real(), 9);
    // Array elements by an index on the stack.
    ASSERT_TRUE(Run("push.d 8\nconv.d.v\npushi 2\npop.v.v self 5 idx\npushi 2\npush.v self 5 idx\nret.v")) << error;
    EXPECT_EQ(Real(), 8);
    // Built-in variables through their row's getter and setter.
    ASSERT_TRUE(Run("push.d 21\nconv.d.v\npop.v.v self b:vmt_value\npushb b:vmt_value\nret.v")) << error;
    EXPECT_EQ(Real(), 42);
    // A typed pop stores a real; a value pop keeps the int64.
    ASSERT_TRUE(Run("push.l 5\npop.i.l self 6\npush.v self 6\nret.v")) << error;
    EXPECT_EQ(result.Kind(), VALUE_REAL);
    ASSERT_TRUE(Run("push.l 5\npop.v.l self 6\npush.v self 6\nret.v")) << error;
    EXPECT_EQ(result.Kind(), VALUE_INT64);
}

TEST_F(VmWorld, FailedReadsAndWritesCarryTheirTexts) {
    const std::pair<std::string, std::string> cases[] = {
        {"push.v noone 1\nret.v", "Unable to find any instance for object index '-4' name '<undefined>'"},
        {"push.v 1 1\nret.v", "Unable to find any instance for object index '1' name 'oBall'"},
        {"push.d 1\nconv.d.v\npop.v.v all 1\nexit", "Pop :: Execution Error - Variable references invalid object (-3)."},
        {"pushg 5\nret.v", "(100005, -2147483648) not set before reading it."},
        {"push.v self 7\nret.v", "(100007, -2147483648) not set before reading it."},
        {"push.d 1\nconv.d.v\npop.v.v self b:vmt_readonly\nexit", "Variable set failed vmt_readonly - read only variable?"},
        {"push.d 1\nconv.d.v\npushi 0\npop.v.v self 5 idx\npushi 40\npush.v self 5 idx\nret.v",
         "Push :: Execution Error - Variable Index [0,40] out of range [1,1]"},
        {"pushi -5\npushenv end\nend:\npopenv end\nexit", "Cannot use global in with statement"},
    };
    for (const auto& [program, message] : cases) {
        EXPECT_FALSE(Run(program)) << program;
        EXPECT_NE(error.find(message), std::string::npos) << program << " gave " << error;
    }
    // Ids outside their tables are refused before the unit runs.
    const std::pair<std::string, std::string> refused[] = {
        {"pushb id:" + std::to_string(g_BuiltinVariableCount) + "\nret.v", "DoPushBuiltin :: variable index is out of range"},
        {"push.v self id:50000\nret.v", "variable outside the table"},
        {"push.v self 9999\nret.v", "variable outside the table"},
        {"pushl 4\nret.v", "variable outside the locals"},
        {"push.v stack 3\nret.v", "variable scope missing"},
    };
    for (const auto& [program, message] : refused) {
        EXPECT_FALSE(Run(program)) << program;
        EXPECT_NE(error.find(message), std::string::npos) << program << " gave " << error;
    }
    // The last row of the table is read.
    ASSERT_TRUE(Run("pushb id:" + std::to_string(g_BuiltinVariableCount - 1) + "\nret.v")) << error;
    EXPECT_EQ(Real(), 3);
}

TEST_F(VmWorld, SelfAndGlobalVariablesKeepEveryKindOfValue) {
    // Each value stored into self and global, over an earlier text, read back
    // through push.v self, push.v global and pushg.
    const std::pair<std::string, uint32_t> values[] = {
        {"push.d 2.5\nconv.d.v", VALUE_REAL}, {"push.s 3\nconv.s.v", VALUE_STRING},
        {"push.l 7\nconv.l.v", VALUE_INT64}, {"push.i 4\nconv.i.v", VALUE_REAL},
    };
    for (const auto& [value, kind] : values) {
        const std::string store = "push.s 1\nconv.s.v\npop.v.v self 3\npush.s 2\nconv.s.v\npop.v.v global 2\n" +
                                  value + "\npop.v.v self 3\n" + value + "\npop.v.v global 2\n";
        for (const char* read : {"push.v self 3", "push.v global 2", "pushg 2"}) {
            ASSERT_TRUE(Run(store + read + "\nret.v")) << value << " / " << read << ": " << error;
            ASSERT_EQ(result.Kind(), kind) << value << " / " << read;
            if (kind == VALUE_STRING) {
                EXPECT_STREQ(TypedValue_StringText(result), "hello");
                // The variable and the result share the text: two references.
                EXPECT_EQ(result.str->refCount, 2);
            } else {
                EXPECT_EQ(kind == VALUE_INT64 ? static_cast<double>(result.i64) : result.real,
                          kind == VALUE_INT64 ? 7.0 : value[5] == 'd' ? 2.5 : 4.0);
            }
        }
    }
    // A global written once takes all its flags.
    EXPECT_EQ(g_pGlobal->GetVariableSlot(2)->flags, 7u);
}

TEST_F(VmWorld, VariableReadsFollowTheRunningInstanceAndTheGlobalObject) {
    const std::vector<uint8_t> readSelf = Assemble("push.v self 3\nret.v");
    const std::vector<uint8_t> readGlobal = Assemble("pushg 1\nret.v");
    VMBuffer selfReader(readSelf.data(), static_cast<uint32_t>(readSelf.size()), 0, 0);
    VMBuffer globalReader(readGlobal.data(), static_cast<uint32_t>(readGlobal.size()), 0, 0);
    auto read = [&](VMBuffer& buffer, CInstance* self) {
        TypedValue_Free(result);
        const bool ok = vm::VM_ExecBuffer(&buffer, self, self, &result, 0, nullptr);
        error = ok ? "" : vm::VM_LastError();
        return ok ? result.real : -1.0;
    };
    ASSERT_TRUE(Run("push.d 5\nconv.d.v\npop.v.v self 3\npush.d 6\nconv.d.v\npop.v.v other 3\n"
                    "push.d 7\nconv.d.v\npop.v.v global 1\nexit")) << error;
    // One instruction read for one instance, then another, then the first again.
    EXPECT_EQ(read(selfReader, runner), 5);
    EXPECT_EQ(read(selfReader, partner), 6);
    EXPECT_EQ(read(selfReader, runner), 5);
    // An instance gone, and a new one (perhaps at the same address): its variable is its own.
    auto* gone = new CInstance(0, 0, 100900, -1, false);
    gone->GetVariableSlot(3)->real = 8;
    gone->GetVariableSlot(3)->kind = VALUE_REAL;
    EXPECT_EQ(read(selfReader, gone), 8);
    delete gone;
    auto* fresh = new CInstance(0, 0, 100901, -1, false);
    EXPECT_EQ(read(selfReader, fresh), -1);
    EXPECT_NE(error.find("not set before reading it"), std::string::npos) << error;
    delete fresh;
    // A global object made again holds none of the old one's values.
    EXPECT_EQ(read(globalReader, runner), 7);
    GlobalObject_Create();
    EXPECT_EQ(read(globalReader, runner), -1);
    EXPECT_NE(error.find("not set before reading it"), std::string::npos) << error;
}

TEST_F(VmWorld, ShuffleDupAndSwapMoveItemsWithTheirReferences) {
    // The shuffle of one value under another swaps the top two.
    ASSERT_TRUE(Run("push.s 1\nconv.s.v\npush.s 2\nconv.s.v\npop.e.v 4 0\nret.v")) << error;
    EXPECT_STREQ(TypedValue_StringText(result), "abc");
    // dup 0x8002 copies the third item from the top.
    ASSERT_TRUE(Run("push.s 3\nconv.s.v\npushi 2\nconv.i.v\npushi 3\nconv.i.v\ndup.v 0x8002\nret.v")) << error;
    EXPECT_STREQ(TypedValue_StringText(result), "hello");
    // The swap form puts the item under the top on top.
    ASSERT_TRUE(Run("push.s 1\nconv.s.v\npush.s 2\nconv.s.v\ndup.v 0x0111\nret.v")) << error;
    EXPECT_STREQ(TypedValue_StringText(result), "abc");
}

// pushenv TARGET; the block records self and other; popenv back to it.
std::string WithProgram(const std::string& target) {
    return "push.i " + target + "\npushenv end\ntop:\ncall vmt_visit 0\npopz.v\nend:\npopenv top\n"
           "call vmt_visit 0\npopz.v\nexit\n";
}

TEST_F(VmWorld, WithStatementsVisitTheirTargetsInOrderAndRestoreSelf) {
    const int32_t r = runner->id, p = partner->id;
    // Two instances run in the order found; self and other come back after.
    ASSERT_TRUE(Run(WithProgram("-3"))) << error;
    EXPECT_EQ(g_Visited, (std::vector<int32_t>{r, r, p, r, r, p}));
    // Three or more run from the last backward.
    CInstance* ball = room->CreateInstanceDepth(0, 0, 1, 300);
    g_Visited.clear();
    ASSERT_TRUE(Run(WithProgram("-3"))) << error;
    EXPECT_EQ(g_Visited, (std::vector<int32_t>{ball->id, r, p, r, r, r, r, p}));
    // An object with its descendants, an instance id, and noone (skipped).
    g_Visited.clear();
    ASSERT_TRUE(Run(WithProgram("0"))) << error;
    EXPECT_EQ(g_Visited, (std::vector<int32_t>{ball->id, r, r, p}));
    g_Visited.clear();
    ASSERT_TRUE(Run(WithProgram(std::to_string(p)))) << error;
    EXPECT_EQ(g_Visited, (std::vector<int32_t>{p, r, r, p}));
    g_Visited.clear();
    ASSERT_TRUE(Run(WithProgram("-4"))) << error;
    EXPECT_EQ(g_Visited, (std::vector<int32_t>{r, p}));
    // Leaving early frees the target list and restores self and other.
    g_Visited.clear();
    ASSERT_TRUE(Run("pushi -3\npushenv end\ntop:\ncall vmt_visit 0\npopz.v\npopenv.exit\nb after\n"
                    "end:\npopenv top\nafter:\ncall vmt_visit 0\npopz.v\nexit\n")) << error;
    EXPECT_EQ(g_Visited, (std::vector<int32_t>{ball->id, r, r, p}));
    // An error inside the block releases the frame (the sanitizer build checks).
    EXPECT_FALSE(Run("pushi -3\npushenv end\ntop:\npush.v noone 1\npopz.v\nend:\npopenv top\nexit\n"));
}

TEST_F(VmWorld, CollectorFreesUnreachableCyclesAndKeepsWhatRootsHold) {
    const bool savedMode = g_ScriptObjectMode;
    g_ScriptObjectMode = true;
    QBObjectBase* a = QBObjectBase_Alloc(2, VALUE_UNSET, false);
    QBObjectBase* b = QBObjectBase_Alloc(2, VALUE_UNSET, false);
    QBObjectBase* held = QBObjectBase_Alloc(2, VALUE_UNSET, false);
    QBObjectBase* inner = QBObjectBase_Alloc(2, VALUE_UNSET, false);
    *a->GetVariableSlot(0) = JS_ObjectValue(b);
    *b->GetVariableSlot(0) = JS_ObjectValue(a);
    *held->GetVariableSlot(1) = JS_ObjectValue(inner);
    *g_pGlobal->GetVariableSlot(0) = JS_ObjectValue(held);
    // Off: nothing happens.
    g_ScriptObjectMode = false;
    EXPECT_FALSE(ObjectGC_Collect(nullptr));
    EXPECT_GE(a->liveIndex, 0);
    g_ScriptObjectMode = true;
    // Asking about one object frees nothing.
    EXPECT_FALSE(ObjectGC_Collect(held));
    EXPECT_TRUE(ObjectGC_Collect(a));
    EXPECT_GE(a->liveIndex, 0);
    // One collection frees the cycle; what a global holds survives, and so
    // do the room's instances.
    EXPECT_FALSE(ObjectGC_Collect(nullptr));
    EXPECT_EQ(a->liveIndex, -1);
    EXPECT_EQ(b->liveIndex, -1);
    EXPECT_GE(held->liveIndex, 0);
    EXPECT_GE(inner->liveIndex, 0);
    EXPECT_GE(runner->liveIndex, 0);
    // Once the global lets go, the next collection frees both.
    TypedValue_Reset(*g_pGlobal->GetVariableSlot(0));
    ObjectGC_Collect(nullptr);
    EXPECT_EQ(held->liveIndex, -1);
    EXPECT_EQ(inner->liveIndex, -1);
    g_ScriptObjectMode = savedMode;
}

// True while the object's record is in the live-object table as itself.
bool CollectorKeeps(const QBObjectBase* object) {
    return object->liveIndex >= 0 && g_LiveObjects.items[object->liveIndex] == object;
}

// The struct keeps its record and the number in its slot 0 through 100 collections, while new
// objects are made between them (a freed record would go to one of them).
void ExpectKeptThroughCollections(QBObjectBase* kept, double number) {
    for (int collection = 0; collection < 100; ++collection) {
        ObjectGC_Collect(nullptr);
        const TypedValue* value = kept->GetVariableSlot(0);
        if (!CollectorKeeps(kept) || value->Kind() != VALUE_REAL || value->real != number) {
            ADD_FAILURE() << "lost at collection " << collection;
            return;
        }
        for (int i = 0; i < 3; ++i) *QBObjectBase_Alloc(2, VALUE_UNSET, false)->GetVariableSlot(0) = TypedValue_FromReal(-1);
    }
}

// A new array value holding `element` at `index` (the elements before it read 0).
TypedValue CollectorArrayOf(const TypedValue& element, int32_t index = 0) {
    TypedValue array = TypedValue_Undefined();
    TypedValue_SetIndexed(array, element, index);
    return array;
}

// Each holder keeps a struct (an object whose slot 0 holds its number) only through what it is
// handed: in an array, an array of arrays, an array that holds itself, a ds_list of arrays, an array
// only the debugger's link holds, and (directly) an instance in no list, as the one a debugger's watch
// runs on. The struct keeps its record and its number through 100 collections while new objects are
// made between them (a freed record would go to one of them); once the holder lets go of it, the next
// collection frees it.
TEST_F(VmWorld, CollectorKeepsWhatArraysAndEveryOtherHolderKeepAndFreesWhatTheyDrop) {
    const bool savedMode = g_ScriptObjectMode;
    g_ScriptObjectMode = true;
    // The containers' values and the debugger's link reach the collector through their seams.
    const bool markingInstalled = g_DataSeam.markValue.IsSet();
    if (!markingInstalled) g_DataSeam.markValue.Set(GC_MarkValue);
    IRemoteDebugger* const savedDebugger = g_CoreSeam.debugger;
    g_CoreSeam.debugger = &Debug_Remote();
    TypedValue* const cell = g_pGlobal->GetVariableSlot(0);
    RefArray* selfHolding = nullptr;
    int32_t list = -1;
    CInstance* loose = nullptr;
    struct Holder {
        const char* name;
        std::function<void(const TypedValue& object)> keep;
        std::function<void()> drop;
    };
    const Holder holders[] = {
        {"an array", [&](const TypedValue& o) { TypedValue_SetIndexed(*cell, o, 2); },
         [&] { TypedValue_Free(*cell); }},
        {"an array of arrays",
         [&](const TypedValue& o) {
             TypedValue inner = CollectorArrayOf(o);
             TypedValue middle = CollectorArrayOf(inner, 1);
             TypedValue_SetIndexed(*cell, middle, 0);
             TypedValue_Free(middle);
             TypedValue_Free(inner);
         },
         [&] { TypedValue_Free(*cell); }},
        {"an array that holds itself",
         [&](const TypedValue& o) {
             TypedValue_SetIndexed(*cell, o, 0);
             TypedValue_SetIndexed(*cell, *cell, 1);
             selfHolding = cell->arr;
             ASSERT_EQ(selfHolding->rows[0].items[1].arr, selfHolding);
         },
         // The global lets go; the record, which still holds itself, holds the struct.
         [&] { TypedValue_Free(*cell); }},
        {"a ds_list of arrays",
         [&](const TypedValue& o) {
             list = DS_AllocListIndex();
             DS_InstallList(list, new CDS_List());
             TypedValue array = CollectorArrayOf(o);
             DS_GetList(list)->Add(TypedValue_FromReal(1));
             DS_GetList(list)->Add(array);
             TypedValue_Free(array);
         },
         [&] { DS_GetList(list)->Delete(1); }},
        {"an array the debugger's link holds",
         [&](const TypedValue& o) {
             TypedValue array = CollectorArrayOf(o);
             EXPECT_NE(Debug_ArrayHandle(array.arr), 0u);
             TypedValue_Free(array);
         },
         [&] { Debug_ForgetHandles(); }},
        {"an instance in no list",
         [&](const TypedValue& o) {
             loose = new CInstance(0.0f, 0.0f, 0, -1, false);
             loose->GetVariableSlot(1)->Assign(o);
         },
         [&] { Instance_Free(loose); }},
    };
    double number = 0;
    for (const Holder& holder : holders) {
        SCOPED_TRACE(holder.name);
        QBObjectBase* kept = QBObjectBase_Alloc(2, VALUE_UNSET, false);
        *kept->GetVariableSlot(0) = TypedValue_FromReal(++number);
        holder.keep(JS_ObjectValue(kept));
        ExpectKeptThroughCollections(kept, number);
        holder.drop();
        ObjectGC_Collect(nullptr);
        EXPECT_EQ(kept->liveIndex, -1);
    }
    // The record that held itself goes once the cycle is broken (the struct's value in it is no share).
    TypedValue self = selfHolding->rows[0].items[1];
    TypedValue_Reset(selfHolding->rows[0].items[1]);
    TypedValue_Free(self);
    DS_DestroyList(list);
    g_CoreSeam.debugger = savedDebugger;
    if (!markingInstalled) g_DataSeam.markValue.Reset();
    g_ScriptObjectMode = savedMode;
}

// The collector skips the arrays it found holding no array, object or accessor, and those whose
// arrays lead only to such (a game's tables of numbers cost nothing per step). A struct stored
// afterwards, by each way an element is written, is found all the same: kept through 100
// collections, freed once dropped.
TEST_F(VmWorld, CollectorFindsWhatIsStoredInArraysItFoundHoldingNoObject) {
    const bool savedMode = g_ScriptObjectMode;
    g_ScriptObjectMode = true;
    TypedValue* const cell = g_pGlobal->GetVariableSlot(0);
    auto numbers = [](int count) {
        TypedValue array = TypedValue_Undefined();
        for (int i = count - 1; i >= 0; --i) TypedValue_SetIndexed(array, TypedValue_FromReal(i), i);
        return array;
    };
    // The record `depth` levels down the first elements of the global's array.
    auto recordAt = [&](int depth) {
        RefArray* record = cell->arr;
        for (int i = 0; i < depth; ++i) record = record->rows[0].items[0].arr;
        return record;
    };
    // array_set's way: the write goes to the record a share of the element refers to.
    auto setInPlace = [&](int depth, const TypedValue& o) {
        TypedValue share = TypedValue_Undefined();
        TypedValue_GetIndexed(share, *cell, 0);
        for (int i = 1; i < depth; ++i) {
            TypedValue next = TypedValue_Undefined();
            TypedValue_GetIndexed(next, share, 0);
            TypedValue_Free(share);
            share = next;
        }
        TypedValue_SetArrayElement(share, o, 1);
        TypedValue_Free(share);
    };
    struct Way {
        const char* name;
        int depth;  // levels of arrays of arrays above the numbers
        std::function<void(const TypedValue& o)> store;
    };
    const Way ways[] = {
        {"over an element", 0, [&](const TypedValue& o) { TypedValue_SetIndexed(*cell, o, 1); }},
        {"appended in the row's room", 0, [&](const TypedValue& o) { TypedValue_SetIndexed(*cell, o, 3); }},
        {"in an array, over an element", 0,
         [&](const TypedValue& o) {
             TypedValue holder = CollectorArrayOf(o);
             TypedValue_SetIndexed(*cell, holder, 0);
             TypedValue_Free(holder);
         }},
        {"by array_set, into a row of a table", 1, [&](const TypedValue& o) { setInPlace(1, o); }},
        {"by array_set, three levels down", 3, [&](const TypedValue& o) { setInPlace(3, o); }},
        // The slot a write asks for, which the caller fills as it likes.
        {"through the slot a write asks for", 0,
         [&](const TypedValue& o) { TypedValue_ArrayElementForWrite(*cell, 1)->Assign(o); }},
        {"through the slot a write asks for in a row of a table", 1,
         [&](const TypedValue& o) { TypedValue_ArrayElementForWrite(cell->arr->rows[0].items[0], 1)->Assign(o); }},
    };
    double number = 0;
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        TypedValue table = numbers(3);
        for (int level = 0; level < way.depth; ++level) {
            TypedValue outer = TypedValue_Undefined();
            TypedValue row = numbers(2);
            TypedValue_SetIndexed(outer, table, 0);
            TypedValue_SetIndexed(outer, row, 1);
            TypedValue_Free(row);
            TypedValue_Free(table);
            table = outer;
        }
        cell->Assign(table);
        TypedValue_Free(table);
        for (int collection = 0; collection <= way.depth + 1; ++collection) ObjectGC_Collect(nullptr);
        ASSERT_EQ(recordAt(way.depth)->plainOnly, 1u) << "the numbers were found plain";
        if (way.depth > 0) {
            ASSERT_EQ(cell->arr->deepPlain, 1u) << "the table was found to lead to plain rows only";
        }
        QBObjectBase* kept = QBObjectBase_Alloc(2, VALUE_UNSET, false);
        *kept->GetVariableSlot(0) = TypedValue_FromReal(++number);
        way.store(JS_ObjectValue(kept));
        ExpectKeptThroughCollections(kept, number);
        TypedValue_Free(*cell);
        ObjectGC_Collect(nullptr);
        EXPECT_EQ(kept->liveIndex, -1);
    }
    g_ScriptObjectMode = savedMode;
}

// A table reached in a collection before another table that holds it is scanned: its mark from an
// older collection, when it led only to plain rows, must not count for the holder, which would then
// be skipped with the struct stored in the table since.
TEST_F(VmWorld, CollectorTrustsNoMarkOfATableNotYetWalkedInThisCollection) {
    const bool savedMode = g_ScriptObjectMode;
    g_ScriptObjectMode = true;
    TypedValue* const first = g_pGlobal->GetVariableSlot(0);
    TypedValue* const second = g_pGlobal->GetVariableSlot(1);
    TypedValue row = CollectorArrayOf(TypedValue_FromReal(1));
    TypedValue table = CollectorArrayOf(row);  // [[1]]
    first->Assign(table);
    for (int collection = 0; collection < 3; ++collection) ObjectGC_Collect(nullptr);
    ASSERT_EQ(table.arr->deepPlain, 1u);
    // A struct in the table, in place (array_set's way); then a holder of the table in a later slot,
    // whose walk comes first (the global's slots go on the stack in order).
    QBObjectBase* kept = QBObjectBase_Alloc(2, VALUE_UNSET, false);
    *kept->GetVariableSlot(0) = TypedValue_FromReal(42);
    TypedValue_SetArrayElement(table, JS_ObjectValue(kept), 1);
    TypedValue holder = CollectorArrayOf(table);
    second->Assign(holder);
    ObjectGC_Collect(nullptr);
    // The first slot lets go (a store into no array); the holder alone keeps the table.
    TypedValue_Free(*first);
    for (int collection = 0; collection < 3; ++collection) {
        ObjectGC_Collect(nullptr);
        ASSERT_TRUE(CollectorKeeps(kept)) << "collection " << collection;
        ASSERT_EQ(kept->GetVariableSlot(0)->real, 42);
    }
    TypedValue_Free(*second);
    TypedValue_Free(holder);
    TypedValue_Free(table);
    TypedValue_Free(row);
    ObjectGC_Collect(nullptr);
    EXPECT_EQ(kept->liveIndex, -1);
    g_ScriptObjectMode = savedMode;
}

// The collector does not read again the properties of a struct it found reaching no object but one
// (a plain struct's prototype) while nothing has touched them. A struct stored afterwards into such a
// struct, by each way game code writes a property, is found all the same: kept through 100
// collections, freed once its holder is dropped. And a struct the holder lets go of (its property
// removed with no look-up before, as by a walk that found the node) is freed while the holder stays.
TEST_F(VmWorld, CollectorFindsWhatIsStoredInStructsItFoundReachingOnlyTheirPrototype) {
    const bool savedMode = g_ScriptObjectMode;
    g_ScriptObjectMode = true;
    TypedValue* const cell = g_pGlobal->GetVariableSlot(0);
    // A value key, as the object literal and an array's own properties use.
    const TypedValue key = TypedValue_FromReal(7);
    struct Way {
        const char* name;
        int properties;  // a long struct's lookups go through its index
        std::function<void(QBObjectBase* holder)> prepare;  // before the collections
        std::function<void(QBObjectBase* holder, const TypedValue& o)> store;
        // When set: after the keeping collections, the holder lets go of the struct this way.
        std::function<void(QBObjectBase* holder, const TypedValue& o)> letGo = nullptr;
    };
    const auto none = [](QBObjectBase*) {};
    const Way ways[] = {
        {"a new property", 1, none, [](QBObjectBase* s, const TypedValue& o) { JS_Put(s, o, "fresh", false); }},
        {"over a property it has", 1, none, [](QBObjectBase* s, const TypedValue& o) { JS_Put(s, o, "p0", false); }},
        {"over a property of a long struct", 40, none,
         [](QBObjectBase* s, const TypedValue& o) { JS_Put(s, o, "p39", false); }},
        {"defined with a descriptor", 1, none,
         [](QBObjectBase* s, const TypedValue& o) {
             QBObjectBase* descriptor = JS_NewObject();
             JS_Put(descriptor, o, "value", false);
             JS_DefineOwnProperty(s, "defined", JS_ObjectValue(descriptor), false);
         }},
        {"through the slot its name gives", 1, none,
         [](QBObjectBase* s, const TypedValue& o) { s->FindOrAllocSlotByName("p0")->Assign(o); }},
        {"linked with no look-up", 1, none,
         [&](QBObjectBase* s, const TypedValue& o) {
             SVariableNode* node = CVariableList_NewValueNode(key);
             node->value.Assign(o);
             s->properties->Link(node);
         }},
        {"over a value-keyed one", 1,
         [&](QBObjectBase* s) { s->properties->Link(CVariableList_NewValueNode(key)); },
         [&](QBObjectBase* s, const TypedValue& o) { s->properties->FindByValue(key)->value.Assign(o); }},
        {"over a variable by id", 1,
         [](QBObjectBase* s) {
             const TypedValue number = TypedValue_FromReal(0);
             VarList_Set(s->properties, 100007, ARRAY_INDEX_NO_INDEX, &number);
         },
         [](QBObjectBase* s, const TypedValue& o) { VarList_Set(s->properties, 100007, ARRAY_INDEX_NO_INDEX, &o); }},
        // Without its prototype the holder reaches the struct alone: the walk's note names it.
        {"a property removed with no look-up", 1,
         [](QBObjectBase* s) { s->properties->Remove(VarList_FindByName(s->properties, "[[Prototype]]")); },
         [](QBObjectBase* s, const TypedValue& o) { JS_Put(s, o, "fresh", false); },
         [](QBObjectBase* s, const TypedValue& o) {
             CVariableList* list = s->properties;
             ASSERT_EQ(list->reachKnown, 1u);
             ASSERT_EQ(list->onlyReaching.obj, o.obj) << "the walk found the struct alone";
             SVariableNode* holding = nullptr;
             for (SVariableNode* bucket : list->buckets)
                 for (SVariableNode* node = bucket; node != nullptr; node = node->next)
                     if (node->value.Kind() == VALUE_OBJECT && node->value.obj == o.obj) holding = node;
             ASSERT_NE(holding, nullptr);
             list->Remove(holding);
         }},
    };
    double number = 0;
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        QBObjectBase* holder = JS_NewObject();
        for (int i = 0; i < way.properties; ++i) JS_Put(holder, TypedValue_FromReal(i), ("p" + std::to_string(i)).c_str(), false);
        way.prepare(holder);
        cell->Assign(JS_ObjectValue(holder));
        for (int collection = 0; collection < 2; ++collection) ObjectGC_Collect(nullptr);
        ASSERT_EQ(holder->properties->reachKnown, 1u) << "the struct's properties were found reaching its prototype alone";
        QBObjectBase* kept = QBObjectBase_Alloc(2, VALUE_UNSET, false);
        *kept->GetVariableSlot(0) = TypedValue_FromReal(++number);
        way.store(holder, JS_ObjectValue(kept));
        ExpectKeptThroughCollections(kept, number);
        if (way.letGo) {
            way.letGo(holder, JS_ObjectValue(kept));
            ObjectGC_Collect(nullptr);
            EXPECT_EQ(kept->liveIndex, -1) << "let go of, the struct goes";
            EXPECT_TRUE(CollectorKeeps(holder));
        }
        TypedValue_Free(*cell);
        ObjectGC_Collect(nullptr);
        EXPECT_EQ(kept->liveIndex, -1);
        EXPECT_EQ(holder->liveIndex, -1);
    }
    g_ScriptObjectMode = savedMode;
}

// A million levels of arrays in arrays, and of structs in structs and scope links, each with a
// struct at its bottom: marked while a global keeps them, without machine recursion per level, and
// collected once dropped (structs in arrays in structs a million levels deep: CollectorArraysE2E).
TEST_F(VmWorld, CollectorMarksChainsAMillionLevelsDeep) {
    const bool savedMode = g_ScriptObjectMode;
    g_ScriptObjectMode = true;
    constexpr int kDepth = 1000000;
    QBObjectBase* bottoms[2];
    for (QBObjectBase*& bottom : bottoms) bottom = QBObjectBase_Alloc(2, VALUE_UNSET, false);
    // Global 0: [[[... [bottom] ...]]].
    TypedValue node = CollectorArrayOf(JS_ObjectValue(bottoms[0]));
    for (int i = 0; i < kDepth; ++i) {
        TypedValue outer = CollectorArrayOf(node);
        TypedValue_Free(node);
        node = outer;
    }
    *g_pGlobal->GetVariableSlot(0) = node;
    // Global 1: an object that leads to the bottom a million links on, each link a struct held in
    // the slot of the one above or the scope link of a variable object, in turn.
    QBObjectBase* link = bottoms[1];
    for (int i = 0; i < kDepth; ++i) {
        QBObjectBase* inner = link;
        link = QBObjectBase_Alloc(1, VALUE_UNSET, false);
        if (i % 2 == 0) *link->GetVariableSlot(0) = JS_ObjectValue(inner);
        else link->scope = inner;
    }
    *g_pGlobal->GetVariableSlot(1) = JS_ObjectValue(link);
    for (int collection = 0; collection < 2; ++collection) {
        ObjectGC_Collect(nullptr);
        for (QBObjectBase* bottom : bottoms) EXPECT_TRUE(CollectorKeeps(bottom)) << "collection " << collection;
    }
    const int32_t before = g_LiveObjects.count;
    TypedValue_Reset(*g_pGlobal->GetVariableSlot(1));
    ObjectGC_Collect(nullptr);
    EXPECT_EQ(bottoms[1]->liveIndex, -1);
    EXPECT_EQ(g_LiveObjects.count, before - (kDepth + 1));
    // The arrays are let go one level at a time: each record is freed holding nothing counted.
    node = *g_pGlobal->GetVariableSlot(0);
    TypedValue_Reset(*g_pGlobal->GetVariableSlot(0));
    while (node.Kind() == VALUE_ARRAY) {
        TypedValue& element = node.arr->rows[0].items[0];
        const TypedValue inner = element;
        TypedValue_Reset(element);
        TypedValue_Free(node);
        node = inner;
    }
    ObjectGC_Collect(nullptr);
    EXPECT_EQ(bottoms[0]->liveIndex, -1);
    g_ScriptObjectMode = savedMode;
}

// In script-object mode a value may hold an instance itself. Given up by the removal stage, the
// instance stays as an empty record that names nothing (a with-statement over the value runs
// nothing, as over an id of a gone instance), whose variables the collector no longer follows, and
// which the collector frees once no value holds it.
TEST_F(VmWorld, AGoneInstanceNamesNothingAndIsFreedOnceNoValueHoldsIt) {
    const bool savedMode = g_ScriptObjectMode;
    g_ScriptObjectMode = true;
    CInstance* doomed = room->CreateInstanceDepth(7, 9, 1, 0);
    const int32_t index = doomed->liveIndex;
    ASSERT_GE(index, 0);
    QBObjectBase* held = QBObjectBase_Alloc(2, VALUE_UNSET, false);
    *doomed->GetVariableSlot(1) = JS_ObjectValue(held);
    *g_pGlobal->GetVariableSlot(0) = JS_ObjectValue(doomed);
    const std::string withValue =
        "push.v global 0\npushenv.v end\ntop:\ncall vmt_visit 0\npopz.v\nend:\npopenv top\nexit\n";
    ASSERT_TRUE(Run(withValue)) << error;
    EXPECT_EQ(g_Visited, (std::vector<int32_t>{doomed->id, runner->id}));
    // Destroyed (marked) and then given up: the with-statement runs nothing either way.
    doomed->markedDeleted = true;
    g_Visited.clear();
    ASSERT_TRUE(Run(withValue)) << error;
    EXPECT_TRUE(g_Visited.empty());
    room->RemoveDeleted();
    ASSERT_TRUE(doomed->gone);
    EXPECT_EQ(Instance_Named(doomed), nullptr);
    ASSERT_TRUE(Run(withValue)) << error;
    EXPECT_TRUE(g_Visited.empty());
    // The global still holds the record; what the instance held is not followed any more.
    ObjectGC_Collect(nullptr);
    EXPECT_EQ(g_LiveObjects.items[index], doomed);
    EXPECT_EQ(held->liveIndex, -1);
    // Once nothing holds it, the record goes too.
    TypedValue_Reset(*g_pGlobal->GetVariableSlot(0));
    const int32_t before = g_LiveObjects.count;
    ObjectGC_Collect(nullptr);
    EXPECT_EQ(g_LiveObjects.items[index], nullptr);
    EXPECT_EQ(g_LiveObjects.count, before - 1);
    g_ScriptObjectMode = savedMode;
}

// Seeded: instances made, kept in global values, copied between them, destroyed, given up by the
// removal stage and collected in any order. A with-statement over a value runs exactly when the value
// names a live instance, and nothing a global value holds is ever freed (the sanitizer build checks
// every read of a kept record).
TEST_F(VmWorld, KeptInstanceValuesSurviveAnyOrderOfDestroyRemoveAndCollect) {
    const bool savedMode = g_ScriptObjectMode;
    g_ScriptObjectMode = true;
    constexpr int32_t kSlots = 4;
    uint32_t seed = 2024;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    auto held = [](int32_t slot) -> CInstance* {
        const TypedValue* v = g_pGlobal->GetVariableSlot(slot);
        return v->Kind() == VALUE_OBJECT ? static_cast<CInstance*>(v->obj) : nullptr;
    };
    for (int step = 0; step < 600; ++step) {
        const int32_t slot = static_cast<int32_t>(next(kSlots));
        switch (next(7)) {
            case 0: {
                TypedValue v;
                v.i64 = 0;
                v.obj = room->CreateInstanceDepth(float(step), 0, 1, 0);
                v.flags = 0;
                v.kind = VALUE_OBJECT;
                *g_pGlobal->GetVariableSlot(slot) = v;
                break;
            }
            case 1:
                if (CInstance* i = held(slot); i != nullptr && Instance_Named(i) != nullptr) i->markedDeleted = true;
                break;
            case 2: room->RemoveDeleted(); break;
            case 3: ObjectGC_Collect(nullptr); break;
            case 4: TypedValue_Reset(*g_pGlobal->GetVariableSlot(slot)); break;
            case 5: *g_pGlobal->GetVariableSlot(static_cast<int32_t>(next(kSlots))) = *g_pGlobal->GetVariableSlot(slot); break;
            default: {
                CInstance* i = held(slot);
                if (i == nullptr) break;
                const bool names = Instance_Named(i) != nullptr;
                g_Visited.clear();
                ASSERT_TRUE(Run("push.v global " + std::to_string(slot) +
                                "\npushenv.v end\ntop:\ncall vmt_visit 0\npopz.v\nend:\npopenv top\nexit\n"))
                    << error;
                EXPECT_EQ(!g_Visited.empty(), names) << "step " << step;
                break;
            }
        }
        for (int32_t k = 0; k < kSlots; ++k)
            if (CInstance* i = held(k)) {
                ASSERT_GE(i->liveIndex, 0) << "step " << step;
                ASSERT_EQ(g_LiveObjects.items[i->liveIndex], i) << "step " << step;
            }
    }
    for (int32_t k = 0; k < kSlots; ++k) TypedValue_Reset(*g_pGlobal->GetVariableSlot(k));
    ObjectGC_Collect(nullptr);
    g_ScriptObjectMode = savedMode;
}

}  // namespace
