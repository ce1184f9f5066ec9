// Script mode of the value handlers, properties of script objects through
// their prototype chain, and the debugger's side: line tables, breakpoints
// and pausing.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "VmTestSupport.h"
#include "core/Code_Variable.h"
#include "world/Instance_Base.h"
#include "vm/VM_Debug.h"
#include "core/Core_Seams.h"

using namespace vmtest;

namespace {

class VmScript : public VmFixture {};

// The expected answer of one program. The value is compared with the result's real field even when
// the kind is VALUE_BOOL, so true is 1 and false is 0; a NaN here accepts any NaN.
struct ScriptCase {
    const char* program;
    uint32_t kind;
    double value;
};

// The two shifts of -8 differ only in the unsigned mark: taken as 32 unsigned bits, -8 is
// 4294967288, and one shift right gives 2147483644, while the signed shift gives -4. Shifting 1
// left by 31 lands on the sign bit, hence -2147483648.
TEST_F(VmScript, OperatorsFollowTheLanguageRulesInScriptMode) {
    const ScriptCase cases[] = {
        {"push.s 4\nconv.s.v\npushi 2\nconv.i.v\nadd.v.v m2\nret.v", VALUE_REAL, 3},      // numbers only
        {"pushi 1\nconv.i.v\npushi 2\nconv.i.v\nadd.v.v m1\nret.v", VALUE_REAL, 3},
        {"pushi 7\npush.s 4\nsub.s.i m1\nret.v", VALUE_REAL, 6},                          // "1" as a number
        {"pushi 5\nconv.i.v\npushi 0\nconv.i.v\nmod.v.v m1\nret.v", VALUE_REAL, NAN},
        {"push.d -8\npushi 1\nshr.i.d m1 unsigned\nret.v", VALUE_REAL, 2147483644},
        {"push.d -8\npushi 1\nshr.i.d m1\nret.v", VALUE_REAL, -4},
        {"pushi 1\npushi 31\nshl.i.i m1\nret.v", VALUE_REAL, -2147483648.0},
        {"push.s 0\nnot.s m1\nconv.b.v\nret.v", VALUE_BOOL, 1},                            // "" is false
        {"pushi 5\nnot.i m2\nret.v", VALUE_REAL, -6},
        {"push.s 7\nconv.s.v m2\nret.v", VALUE_REAL, 16},
        {"push.s 5\nconv.s.v m1\nconv.b.v\nret.v", VALUE_BOOL, 1},
        {"push.s 1\nconv.s.v m2\npushi 1\nset.i.v m9\nconv.b.v\nret.v", VALUE_BOOL, 0},  // NaN <= 1
        {"push.s 5\npush.s 6\nset.s.s m10\nconv.b.v\nret.v", VALUE_BOOL, 0},               // "10" >= "9" as text
        {"push.s 4\npushi 1\nset.i.s m12\nconv.b.v\nret.v", VALUE_BOOL, 1},                // "1" == 1
        {"push.s 4\npushi 1\nset.i.s m14\nconv.b.v\nret.v", VALUE_BOOL, 0},                // "1" === 1
        {"push.s 4\npushi 1\nset.i.s m15\nconv.b.v\nret.v", VALUE_BOOL, 1},
    };
    for (const ScriptCase& c : cases) {
        ASSERT_TRUE(Run(c.program)) << c.program << ": " << error;
        EXPECT_EQ(result.Kind(), c.kind) << c.program;
        // NaN is unequal even to itself, so the answer of 5 mod 0 cannot go through EXPECT_EQ.
        if (std::isnan(c.value)) EXPECT_TRUE(std::isnan(result.real)) << c.program;
        else EXPECT_EQ(result.real, c.value) << c.program;
    }
    // A string on either side of + concatenates.
    ASSERT_TRUE(Run("push.s 4\nconv.s.v\npushi 2\nconv.i.v\nadd.v.v m1\nret.v")) << error;
    // The mark on add.v.v decides: the same operands under m2, in the first case of the table, add
    // up to the number 3.
    EXPECT_STREQ(TypedValue_StringText(result), "12");
    // -0 % 3 keeps its sign.
    ASSERT_TRUE(Run("push.d -0.0\npushi 3\nmod.i.d m1\nret.v")) << error;
    // -0.0 == 0 holds, so only signbit can tell the two zeros apart.
    EXPECT_TRUE(result.real == 0 && std::signbit(result.real));
    // Thrown errors carry their texts (no script object model is registered here).
    const std::pair<const char*, const char*> errors[] = {
        {"push.v -14 0\npushi 2\nconv.i.v\nadd.v.v m1\nret.v", "could not find variable before '+' operator"},
        {"pushi 2\nconv.i.v\npush.v -14 0\nsub.v.v m1\nret.v", "could not find variable after '-'"},
        {"push.s 4\npushi 1\nconv.i.v\nset.v.s m11\nconv.b.v\nret.v", "right-hand side of in operator must be an object"},
        {"push.v -14 0\nneg.v m1\nret.v", "could not find lhs variable in unary-"},
    };
    for (const auto& [program, message] : errors) {
        EXPECT_FALSE(Run(program)) << program;
        EXPECT_NE(error.find(message), std::string::npos) << program << " gave " << error;
    }
}

// The child starts without a vmt_speed of its own, so the first read finds the prototype's 4. That
// 4 stays on the stack while 9 is stored, and the second read then finds the child's new property,
// which makes 4 + 9 = 13. Had the store gone to the prototype, the sum would be the same, so the
// prototype's slot is checked separately.
TEST_F(VmScript, PropertiesOfScriptObjectsFollowThePrototypeChain) {
    const bool savedMode = g_ScriptObjectMode;
    g_ScriptObjectMode = true;
    // The program names the property by this id while AddDouble names it by text; both must mean
    // the same variable for the lookup to succeed.
    const int32_t speed = Variable_GlobalId("vmt_speed");
    QBObjectBase* proto = QBObjectBase_Alloc(0, VALUE_UNSET, false);
    QBObjectBase* child = QBObjectBase_Alloc(0, VALUE_UNSET, false);
    proto->AddDouble("vmt_speed", 4, 7);
    child->AddObject("[[Prototype]]", proto, 0);
    TypedValue holder;
    holder.i64 = 0;
    holder.obj = child;
    holder.flags = 0;
    holder.kind = VALUE_OBJECT;
    const std::string id = "id:" + std::to_string(speed);
    // Read through the prototype; a store makes the child's own property.
    const std::vector<uint8_t> code = Assemble("pushi 0\nconv.i.v\ncall vmt_arg 1\npop.v.v 0\npush.v 0\npush.v object " + id + "\n"
                    "push.d 9\nconv.d.v\npush.v 0\npop.v.v object " + id + "\n"
                    "push.v 0\npush.v object " + id + "\nadd.v.v\nret.v");
    VMBuffer buffer(code.data(), static_cast<uint32_t>(code.size()), 1, 0);
    // The object reaches the program as argument 0, which vmt_arg fetches into local 0, the single
    // local this buffer has.
    ASSERT_TRUE(vm::VM_ExecBuffer(&buffer, nullptr, nullptr, &result, 1, &holder)) << vm::VM_LastError();
    EXPECT_EQ(result.real, 4 + 9);
    EXPECT_EQ(proto->FindOrAllocSlotByName("vmt_speed")->real, 4);  // the prototype is unchanged
    // An undefined object cannot be resolved.
    EXPECT_FALSE(Run("push.v -14 0\npop.v.v 0\npush.v 0\npush.v object " + id + "\nret.v"));
    EXPECT_NE(error.find("cannot be resolved."), std::string::npos) << error;
    // The holder is never passed to TypedValue_Free, so both objects are freed by hand, the child
    // before the prototype it refers to.
    QBObjectBase_Free(child);
    QBObjectBase_Free(proto);
    g_ScriptObjectMode = savedMode;
}

TEST(VmDebugInfo, LinesComeFromTheTableAndTheSource) {
    // The lines of this text begin at offsets 0, 7, 14 (the directive), 33 and 40. The table's
    // text offsets 8, 34 and 41 therefore fall one character inside their lines, and the lookups
    // must still answer for the whole line.
    const char* source = "a = 1;\nb = 2;\n#line other.gml 40\nc = 3;\nd = 4;\r\n";
    // {code offset, text offset}: offsets 0, 8 and 16 start lines 1, 2 and the line after the directive.
    const uint32_t words[] = {0, 0, 8, 8, 16, 34, 24, 41};
    VMBuffer table(reinterpret_cast<const uint8_t*>(words), sizeof words, 0, 0);
    const uint32_t* entries = reinterpret_cast<const uint32_t*>(table.code.data());
    // The answer is the last entry whose code offset is not above the one asked for: 4 lies
    // between 0 and 8 and gives the first entry, and 100 gives the last. An entry is two words, so
    // the second one is entries + 2. The pointers are compared with the table's own bytes, not
    // with the words array.
    EXPECT_EQ(vm::DebugInfo_FindEntry(&table, 4), entries);
    EXPECT_EQ(vm::DebugInfo_FindEntry(&table, 8), entries + 2);
    EXPECT_EQ(vm::DebugInfo_FindEntry(&table, 100), entries + 6);
    EXPECT_EQ(vm::DebugInfo_FindEntry(nullptr, 4), nullptr);
    EXPECT_EQ(vm::DebugInfo_LineNumber(words, source, nullptr), 1);
    EXPECT_EQ(vm::DebugInfo_LineNumber(words + 2, source, nullptr), 2);
    char* file = nullptr;
    // The directive's number belongs to the line after it, so "c = 3;" is 40 and "d = 4;" is 41.
    // The file name is handed over to the caller, who releases it with std::free.
    EXPECT_EQ(vm::DebugInfo_LineNumber(words + 4, source, &file), 40);
    ASSERT_NE(file, nullptr);
    EXPECT_STREQ(file, "other.gml");
    std::free(file);
    EXPECT_EQ(vm::DebugInfo_LineNumber(words + 6, source, nullptr), 41);
    EXPECT_EQ(vm::DebugInfo_LineNumber(nullptr, source, nullptr), -1);
    // The text comes back from the start of its line and without the closing \r\n.
    EXPECT_STREQ(vm::DebugInfo_SourceLine(words + 6, source), "d = 4;");
    EXPECT_STREQ(vm::DebugInfo_SourceLine(nullptr, source), "<unknown source line>");
    // A directive on the text's very first line counts as well, file name included.
    const char* first = "#line top.gml 7\nc = 3;\n";
    // The directive and its line break take 16 characters, so offset 16 is the start of "c = 3;".
    const uint32_t top[] = {0, 16};
    EXPECT_EQ(vm::DebugInfo_LineNumber(top, first, &file), 7);
    ASSERT_NE(file, nullptr);
    EXPECT_STREQ(file, "top.gml");
    std::free(file);
}

int g_PausedCalls = 0;
// A debugger that only counts the pause loops it is asked to run.
struct CountingDebugger final : IRemoteDebugger {
    void Poll() override {}
    // Returning at once lets the stopped program go on, so each stop adds one to the count.
    void PausedLoop() override { ++g_PausedCalls; }
    void ServeFromThread(bool) override {}
    void CaptureConsole(const char*) override {}
};

TEST_F(VmScript, BreakpointsAndPauseHoldTheGameInTheDebugger) {
    CountingDebugger debugger;
    IRemoteDebugger* const installed = g_CoreSeam.debugger;
    g_CoreSeam.debugger = &debugger;
    vm::g_VMDebug.connected = true;
    g_PausedCalls = 0;
    std::vector<uint8_t> code = Assemble("pushi 2\nconv.i.v\npushi 3\nconv.i.v\nadd.v.v\nret.v");
    VMBuffer buffer(code.data(), static_cast<uint32_t>(code.size()), 0, 0);
    // Each instruction here is one 4-byte word, so the starts are 0, 4, 8 and so on. The
    // breakpoint is set before the buffer has run for the first time.
    ASSERT_TRUE(vm::VM_AddBreakpoint(&buffer, 8));   // on the second pushi
    EXPECT_FALSE(vm::VM_AddBreakpoint(&buffer, 2));  // not an instruction start
    ASSERT_TRUE(vm::VM_ExecBuffer(&buffer, nullptr, nullptr, &result, 0, nullptr)) << vm::VM_LastError();
    EXPECT_EQ(result.real, 5);
    EXPECT_EQ(g_PausedCalls, 1);
    // The breakpoint stays for the next run; a pause request stops once more.
    vm::g_VMDebug.pauseRequested = true;
    ASSERT_TRUE(vm::VM_ExecBuffer(&buffer, nullptr, nullptr, &result, 0, nullptr)) << vm::VM_LastError();
    EXPECT_EQ(result.real, 5);
    // One stop for the request and one for the breakpoint take the count from 1 to 3.
    EXPECT_EQ(g_PausedCalls, 3);
    // Clearing must come while the buffer is still alive, because it puts the original instruction
    // word back into the buffer's code, as the check below confirms.
    vm::VM_ClearBreakpoints();
    uint32_t word;
    std::memcpy(&word, buffer.code.data() + 8, 4);
    EXPECT_EQ(word >> 24, 0x84u);  // the instruction is back
    vm::g_VMDebug.connected = false;
    g_CoreSeam.debugger = installed;
}

}  // namespace
