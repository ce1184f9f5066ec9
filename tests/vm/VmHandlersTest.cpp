// Typed results of the arithmetic, conversion, comparison and bitwise
// instructions, and their errors.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "VmTestSupport.h"
#include "core/Core_Seams.h"
#include "core/Error.h"
#include "core/Error_Report.h"
#include "core/Function.h"
#include "core/MathEpsilon.h"
#include "vm/VM_CodeUnits.h"
#include "vm/VM_Debug.h"

using namespace vmtest;

namespace {

struct Case {
    const char* program;
    uint32_t kind;
    double value;  // for reals and bools; ints compare exactly through it too
};

class VmHandlers : public VmFixture {};

// While it stands, an error's report is made and the run asked to stop, but
// the process stays (a child game's reports) and no watch is being evaluated.
struct ReportsWithoutEnding {
    const bool savedWatch = g_ErrorWatchEvaluating;
    ReportsWithoutEnding() {
        g_ErrorWatchEvaluating = false;
        g_ErrorChildGame = true;
    }
    ~ReportsWithoutEnding() {
        g_ErrorChildGame = false;
        g_ErrorFatalLatch = false;
        g_PendingRoom = -1;
        g_ErrorWatchEvaluating = savedWatch;
    }
};

TEST_F(VmHandlers, TypedResultsFollowTheOperandTypes) {
    const Case cases[] = {
        {"pushi 7\npushi 2\nadd.i.i\nconv.i.v\nret.v", VALUE_REAL, 9},          // int32 + int32, moved into a value
        {"pushi 7\npushi 2\ndiv.i.i\nexit", VALUE_INT32, 3},  // truncated quotient stays int32
        {"pushi -7\npushi 2\ndiv.i.i\nexit", VALUE_INT32, -3},
        {"pushi -7\npushi 2\nmod.i.i\nexit", VALUE_INT32, -1},  // sign of the left
        {"push.d 7\npushi 2\ndiv.i.d\nconv.d.v\nret.v", VALUE_REAL, 3.5},       // a double makes it real
        {"push.d 7.9\npush.d 2\nrem.d.d\nconv.d.v\nret.v", VALUE_REAL, 3},        // integer quotient as a real
        {"push.d -7.5\npush.d 2\nmod.d.d\nconv.d.v\nret.v", VALUE_REAL, -1.5},
        {"push.l 5\npushi 3\nsub.i.l\nexit", VALUE_INT64, 2},
        {"push.i 2147483647\npushi 1\nadd.i.i\nexit", VALUE_INT32, -2147483648.0},  // wraps
        {"pushi 6\npushi 3\nand.i.i\nexit", VALUE_INT32, 2},
        {"push.l 1\npushi 40\nshl.i.l\nexit", VALUE_INT64, 1099511627776.0},
        {"push.d 6.9\npushi 3\nxor.i.d\nexit", VALUE_REAL, 5},   // a real is truncated, the result real
        {"pushi 5\nneg.i\nexit", VALUE_INT32, -5},
        {"pushi 5\nnot.i\nexit", VALUE_INT32, -6},
        {"push.b 0\nnot.b\nconv.b.v\nret.v", VALUE_BOOL, 1},
        {"pushi 3\nconv.i.v\npushi 4\nconv.i.v\nmul.v.v\nret.v", VALUE_REAL, 12},   // values as reals
        {"push.d 2.7\nconv.d.i\nexit", VALUE_INT32, 2},
        {"push.d 1\npush.d 1.00000000001\nset.d.d eq\nconv.b.v\nret.v", VALUE_BOOL, 1},  // within epsilon
        {"push.d 1\npush.d 1.001\nset.d.d lt\nconv.b.v\nret.v", VALUE_BOOL, 1},
        {"pushi 3\npushi 3\nset.i.i ne\nconv.b.v\nret.v", VALUE_BOOL, 0},
        {"push.s 1\npush.s 2\nset.s.s lt\nconv.b.v\nret.v", VALUE_BOOL, 1},
        {"pushi 0x8000\nconv.i.v\nret.v", VALUE_REAL, -32768},  // sign-extended immediate
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Run(c.program)) << c.program << ": " << error;
        EXPECT_EQ(result.Kind(), c.kind) << c.program;
        const double got = result.Kind() == VALUE_INT32 ? result.i32
                           : result.Kind() == VALUE_INT64 ? static_cast<double>(result.i64)
                                                          : result.real;
        EXPECT_EQ(got, c.value) << c.program;
    }
}

TEST_F(VmHandlers, StringsConcatenateAndRepeat) {
    ASSERT_TRUE(Run("push.s 1\npush.s 2\nadd.s.s\nconv.s.v\nret.v")) << error;
    ASSERT_EQ(result.Kind(), VALUE_STRING);
    EXPECT_STREQ(TypedValue_GetText(result), "abcxyz");
    ASSERT_TRUE(Run("pushi 3\npush.s 1\nmul.s.i\nconv.s.v\nret.v")) << error;
    EXPECT_STREQ(TypedValue_GetText(result), "abcabcabc");
    ASSERT_TRUE(Run("pushi -2\npush.s 1\nmul.s.i\nconv.s.v\nret.v")) << error;
    EXPECT_STREQ(TypedValue_GetText(result), "");
    // A string held in a value joins with a string item; the result is a value.
    ASSERT_TRUE(Run("push.s 3\nconv.s.v\npop.v.v 1\npush.v 1\npush.s 1\nadd.s.v\nret.v")) << error;
    EXPECT_STREQ(TypedValue_GetText(result), "helloabc");
}

TEST_F(VmHandlers, ErrorsCarryTheirTexts) {
    const std::pair<const char*, const char*> cases[] = {
        {"pushi 1\npushi 0\ndiv.i.i\nconv.i.v\nret.v", "DoDiv :: Divide by zero"},
        {"pushi 1\npushi 0\nmod.i.i\nconv.i.v\nret.v", "DoMod :: Divide by zero"},
        {"push.s 1\npushi 2\nadd.i.s\npopz.i\nexit", "DoAdd :: Execution Error"},
        {"push.s 1\npushi 2\nmul.i.s\npopz.i\nexit", "DoMul :: Execution Error"},
        {"push.s 1\nconv.s.v\npushi 1\nsub.i.v\nret.v", "DoSub :: Execution Engine - Cannot operate on string type"},
        {"call vmt_echo 0\npushi 1\nconv.i.v\nadd.v.v\nret.v", ""},  // arity error of the call comes first
        {"pushi 1\nconv.i.v\npush.v 3\nadd.v.v\nret.v", "not set before reading it."},
        {"pushi 32000\nbreak ffff\npopz.i\nexit", "Array index must be < 32000"},
        {"pushi -1\nbreak ffff\npopz.i\nexit", "Array index must be +'ve"},
    };
    for (const auto& [program, message] : cases) {
        EXPECT_FALSE(Run(program)) << program;
        EXPECT_NE(error.find(message), std::string::npos) << program << " gave " << error;
    }
}

// A unit "gml_Script_bad" whose source holds one group of instructions (";" between them) a line,
// and, when asked, the line table that maps each group to its line ("#line" directives hold no code).
struct LinedUnit {
    std::string source;
    std::unique_ptr<VMBuffer> buffer, lines;
    CCode unit{-1, 0};

    LinedUnit(const std::string& text, bool withLines) {
        std::vector<uint8_t> bytes;
        std::vector<uint32_t> table;
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(start, end - start);
            start = end + 1;
            const size_t lineStart = source.size();
            source += line + "\n";
            if (line.rfind("#line", 0) == 0) continue;
            table.push_back(static_cast<uint32_t>(bytes.size()) + 4);  // looked up just past its first word
            table.push_back(static_cast<uint32_t>(lineStart));
            for (char& ch : line)
                if (ch == ';') ch = '\n';
            const std::vector<uint8_t> code = vmtest::Assemble(line);
            bytes.insert(bytes.end(), code.begin(), code.end());
        }
        buffer = std::make_unique<VMBuffer>(bytes.data(), static_cast<uint32_t>(bytes.size()), 1, 0);
        lines = std::make_unique<VMBuffer>(reinterpret_cast<const uint8_t*>(table.data()),
                                           static_cast<uint32_t>(table.size() * 4), 0, 0);
        unit.name = "gml_Script_bad";
        unit.sourceText = source.c_str();
        unit.lineTable = withLines ? lines.get() : nullptr;
    }
};

// An error raised in a code unit with a line table names the unit, the line and its text; a "#line"
// directive in the source gives the file and the count from it; a unit without a table only its name.
TEST_F(VmHandlers, ErrorReportsNameTheLineOfTheFailingInstruction) {
    struct Case {
        const char* source;   // one line per instruction group, as the line table maps them
        const char* at;       // the report's code line
    };
    const Case cases[] = {
        {"pushi 1;pushi 2;add.i.i;popz.i\npushi 1;pushi 0;div.i.i;popz.i\nexit",
         " at gml_Script_bad (line 2) - pushi 1;pushi 0;div.i.i;popz.i\n"},
        {"pushi 0;popz.i\n#line scr_file 40\npushi 1;pushi 0;div.i.i;popz.i\nexit",
         " at scr_file (line 40) - pushi 1;pushi 0;div.i.i;popz.i\n"},
        {nullptr, "at gml_Script_bad\n"},
    };
    const ReportsWithoutEnding reporting;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        LinedUnit code(c.source != nullptr ? c.source : "pushi 1;pushi 0;div.i.i;popz.i\nexit", c.source != nullptr);
        g_ErrorFatalLatch = false;
        testing::internal::CaptureStdout();
        TypedValue_Free(result);
        EXPECT_FALSE(vm::VM_ExecUnit(code.buffer.get(), &code.unit, nullptr, nullptr, &result, 0, nullptr));
        testing::internal::GetCapturedStdout();
        ASSERT_NE(g_ErrorLast, nullptr);
        const std::string report = g_ErrorLast->text;
        EXPECT_NE(report.find("DoDiv :: Divide by zero\n" + std::string(c.at)), std::string::npos) << report;
        EXPECT_EQ(g_ErrorCodePosition, nullptr);  // published only while the report is made
    }
}

// Refuses: fatally when its argument is not 0.
void F_HandlersRefuses(TypedValue&, CInstance*, CInstance*, int, TypedValue* args) {
    if (QBGetReal(args, 0) != 0)
        Error_RuntimeError("vmh_refuses: fatal refusal");
    else
        Error_Report("vmh_refuses: refused", false);
}

// A built-in's own report, fatal or not, names the code that called it as the interpreter's errors
// do: the line and its text with a line table, the unit's name alone without; error_last and the
// console line carry the same text. Once the run is over a report names no code.
TEST_F(VmHandlers, ABuiltinsReportNamesTheRunningUnit) {
    int32_t id;
    if (!Function_Find("vmh_refuses", &id)) Function_Add("vmh_refuses", F_HandlersRefuses, 1, 0);
    const ReportsWithoutEnding reporting;
    // The report asks the interpreter, as the runner's start-up wires it.
    IBytecodeUnits* const saved = g_CoreSeam.bytecode;
    g_CoreSeam.bytecode = &VM_BytecodeUnits();
    for (const bool fatal : {false, true}) {
        for (const bool withLines : {true, false}) {
            SCOPED_TRACE(std::string(fatal ? "fatal" : "not fatal") + (withLines ? ", lines" : ", no lines"));
            const std::string call = std::string(fatal ? "pushi 1" : "pushi 0") + ";conv.i.v;call vmh_refuses 1;popz.v";
            LinedUnit code("pushi 0;popz.i\n" + call + "\nexit", withLines);
            g_ErrorFatalLatch = false;
            g_ErrorLast = RefString_Release(g_ErrorLast);
            testing::internal::CaptureStdout();
            TypedValue_Free(result);
            vm::VM_ExecUnit(code.buffer.get(), &code.unit, nullptr, nullptr, &result, 0, nullptr);
            const std::string console = testing::internal::GetCapturedStdout();
            ASSERT_NE(g_ErrorLast, nullptr);
            const std::string report = g_ErrorLast->text;
            const std::string at = withLines ? " at gml_Script_bad (line 2) - " + call + "\n" : "at gml_Script_bad\n";
            const std::string message = fatal ? "vmh_refuses: fatal refusal" : "vmh_refuses: refused";
            EXPECT_NE(report.find("\n\n\n" + message + "\n" + at + std::string(92, '#') + "\n"), std::string::npos)
                << report;
            EXPECT_EQ(report.find("\nFATAL ERROR in\n") != std::string::npos, fatal) << report;
            EXPECT_NE(console.find("ERROR!!! :: " + report), std::string::npos) << console;
        }
    }
    g_ErrorFatalLatch = false;
    testing::internal::CaptureStdout();
    Error_Report("after the run", false);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(g_ErrorLast, nullptr);
    EXPECT_EQ(std::string(g_ErrorLast->text).find("gml_Script_bad"), std::string::npos) << g_ErrorLast->text;
    g_CoreSeam.bytecode = saved;
}

// Quiet on reals (its registry row says so): half its argument, which the
// getter reads (and reports when it cannot).
void F_HandlersQuietHalf(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) {
    Builtin_SetReal(result, QBGetReal(args, 0) / 2);
}

// A built-in quiet on reals answers reals at once and, given a kind its
// getter cannot read, reports under its own name alone (the quiet calls
// before it leave no name behind), on the loop's path and the debugger's.
TEST_F(VmHandlers, AQuietBuiltinGivenAnotherKindReportsUnderItsName) {
    int32_t id;
    if (!Function_Find("vmh_quiet", &id))
        Function_Add("vmh_quiet", F_HandlersQuietHalf, 1, 0, READS_ONLY, QUIET_ON_REALS);
    const char* const program =
        "push.d 3\nconv.d.v\npop.v.v 1\npush.v 1\ncall vmh_quiet 1\npush.v 1\ncall vmh_quiet 1\nadd.v.v\n"
        "pop.v.v 1\npush.v 1\nret.v";
    const char* const wrong = "pushi 5\nconv.i.v\npushi 1\npop.v.v local 0 idx\npush.d 3\nconv.d.v\n"
                              "call vmh_quiet 1\npopz.v\npush.v 0\ncall vmh_quiet 1\npopz.v\nexit";
    const ReportsWithoutEnding reporting;
    for (const bool connected : {false, true}) {
        SCOPED_TRACE(connected ? "handler path" : "loop path");
        vm::g_VMDebug.connected = connected;
        ASSERT_TRUE(Run(program)) << error;
        EXPECT_EQ(result.real, 3);  // 3 / 2 + 3 / 2
        g_ErrorFatalLatch = false;
        g_ErrorLast = RefString_Release(g_ErrorLast);
        // (A built-in's report asks the game to end; the run itself goes on.)
        testing::internal::CaptureStdout();
        Run(wrong);
        testing::internal::GetCapturedStdout();
        vm::g_VMDebug.connected = false;
        ASSERT_NE(g_ErrorLast, nullptr);
        const std::string report = g_ErrorLast->text;
        EXPECT_NE(report.find("vmh_quiet argument 1 incorrect type (2) expecting a Number (QBGR)\n"), std::string::npos)
            << report;
        const size_t named = report.find("called from - ");
        ASSERT_NE(named, std::string::npos) << report;
        EXPECT_EQ(report.substr(named), "called from - vmh_quiet\n") << report;
        EXPECT_EQ(Builtin_CurrentName(), nullptr);
    }
}

TEST_F(VmHandlers, UndefinedAndArrayValuesAreRejectedByName) {
    // An undefined value comes back from a built-in that sets nothing.
    ASSERT_TRUE(Run("pushi 9\nconv.i.v\ncall vmt_arg 1\nret.v")) << error;
    EXPECT_EQ(result.Kind(), VALUE_REAL);  // the built-in's result starts as a real 0
    EXPECT_FALSE(Run("push.s 0\nconv.s.v\ncall vmt_echo 1\npushi 1\nconv.i.v\nmul.v.v\nret.v"));
    EXPECT_NE(error.find("DoMul"), std::string::npos) << error;
}

}  // namespace
