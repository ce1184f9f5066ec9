// Fused instructions: every fused run gives what the same code gives with
// fusion off (results, kinds, error texts), over operands of every kind; runs
// stop at branch targets and breakpoints; the in-place string append leaves
// a shared text alone.
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>

#include "VmTestSupport.h"
#include "core/Code_Variable.h"
#include "core/Core_Settings.h"
#include "core/Error_Report.h"
#include "core/MathEpsilon.h"
#include "core/Timing.h"
#include "data/DS_Map.h"
#include "data/DS_Tables.h"
#include "data/DS_Value.h"
#include "data/Function_Data_Structures.h"
#include "world/Instance_Base.h"
#include "world/Instance_Class.h"
#include "world/Variable_BuiltIn_Value.h"
#include "vm/VM_Debug.h"
#include "vm/VM_Fuse.h"
#include "vm/VM_Throw.h"

using namespace vmtest;

namespace {

void F_Undefined(TypedValue& result, CInstance*, CInstance*, int, TypedValue*) { TypedValue_Reset(result); }
void F_Int32(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) {
    result = TypedValue_FromInt32(QBGetInt32(args, 0));
}
void F_FuseThrow(TypedValue&, CInstance*, CInstance*, int, TypedValue* args) { vm::VM_Throw(args[0]); }
// The second of two arguments, as it is.
void F_FuseSecond(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) { result.Assign(args[1]); }
// Its argument as it is, after putting itself in its registry row again: the
// registry's generation changes at every call.
void F_FuseReplaced(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) {
    Function_Replace("vmf_replaced", F_FuseReplaced);
    result.Assign(args[0]);
}

// Quiet on reals (their registry rows say so): half the argument, and the
// first argument less twice the second; any other kind takes the getter's
// conversion, which reports the kinds it cannot read.
void F_QuietHalf(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) {
    Builtin_SetReal(result, QBGetReal(args, 0) / 2);
}
void F_QuietPair(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) {
    Builtin_SetReal(result, QBGetReal(args, 0) - 2 * QBGetReal(args, 1));
}

// What one run gave.
struct Outcome {
    bool ok = false;
    std::string error;
    uint32_t kind = 0;
    std::string text;  // the result as text (reals with every digit)
    std::string variables;  // in a world: self's variable 3 and global 2 (kind, value, flags)
};

std::string Describe(const TypedValue& v) {
    char buffer[64];
    switch (v.Kind()) {
        case VALUE_REAL: case VALUE_BOOL:
            if (std::isnan(v.real)) return "nan";
            std::snprintf(buffer, sizeof buffer, "%.17g", v.real);
            return buffer;
        case VALUE_INT32: return std::to_string(v.i32);
        case VALUE_INT64: return std::to_string(v.i64);
        case VALUE_STRING: return TypedValue_StringText(v) ? TypedValue_StringText(v) : "<null>";
        case VALUE_ARRAY: {
            // Every row's exact length and elements (with their kinds) and
            // how many values hold the record.
            if (v.arr == nullptr) return "[]";
            std::string text = "[refs " + std::to_string(v.arr->refCount);
            for (int32_t r = 0; r < v.arr->rowCount; ++r) {
                const RefArrayRow& row = v.arr->rows[r];
                text += " | " + std::to_string(row.length) + ":";
                for (int32_t c = 0; c < row.length; ++c) {
                    const TypedValue& item = row.items[c];
                    text += " " + std::to_string(item.Kind()) + "=" + Describe(item);
                    if (item.Kind() == VALUE_STRING && item.str) text += "(refs " + std::to_string(item.str->refCount) + ")";
                }
            }
            return text + "]";
        }
        default: return "";
    }
}

class VmFuse : public VmFixture {
protected:
    void SetUp() override {
        VmFixture::SetUp();
        int32_t id;
        if (!Function_Find("vmf_undefined", &id)) Function_Add("vmf_undefined", F_Undefined, 0, 0);
        if (!Function_Find("vmf_int32", &id)) Function_Add("vmf_int32", F_Int32, 1, 0);
        if (!Function_Find("vmf_throw", &id)) Function_Add("vmf_throw", F_FuseThrow, 1, 0);
        if (!Function_Find("vmf_second", &id)) Function_Add("vmf_second", F_FuseSecond, 2, 0);
        if (!Function_Find("vmf_replaced", &id)) Function_Add("vmf_replaced", F_FuseReplaced, 1, 0);
        if (!Function_Find("vmf_quiet_half", &id))
            Function_Add("vmf_quiet_half", F_QuietHalf, 1, 0, READS_ONLY, QUIET_ON_REALS);
        if (!Function_Find("vmf_quiet_pair", &id))
            Function_Add("vmf_quiet_pair", F_QuietPair, 2, 0, READS_ONLY, QUIET_ON_REALS);
    }

    // Runs the code again, fused, without counted loops and on the debugger's
    // path, and expects those runs and the fused one to agree with the plain run.
    void ExpectOtherRunsLikePlain(const std::vector<uint8_t>& code, const Outcome& plain, const Outcome& fused,
                                  const std::string& label) {
        loops_ = false;
        const Outcome unlooped = RunOnce(code, true);
        loops_ = true;
        vm::g_VMDebug.connected = true;
        const Outcome handlers = RunOnce(code, true);
        vm::g_VMDebug.connected = false;
        for (const Outcome* o : {&fused, &unlooped, &handlers}) {
            EXPECT_EQ(o->ok, plain.ok) << label << ": " << o->error << " / " << plain.error;
            EXPECT_EQ(o->error, plain.error) << label;
            EXPECT_EQ(o->kind, plain.kind) << label;
            EXPECT_EQ(o->text, plain.text) << label;
            EXPECT_EQ(o->variables, plain.variables) << label;
        }
    }

    // Runs the code once; `forms` receives what the loop runs at each byte
    // offset of `at` (the family of a shaped form).
    Outcome RunOnce(const std::vector<uint8_t>& code, bool fuse, const std::vector<uint32_t>& at = {},
                    std::vector<uint8_t>* forms = nullptr) {
        VMBuffer buffer(code.data(), static_cast<uint32_t>(code.size()), 6, 0);
        buffer.fuse = fuse;
        buffer.fuseLoops = loops_;
        TypedValue value;
        TypedValue_Reset(value);
        Outcome o;
        // A world of its own for each run: the global object and one instance (self and other).
        const int32_t instanceSlots = g_InstanceVariableCount, globalSlots = g_GlobalVariableCount;
        CInstance* self = nullptr;
        if (world_) {
            g_InstanceVariableCount = 8;
            g_GlobalVariableCount = 8;
            GlobalObject_Create();
            self = new CInstance(0, 0, 100700, -1, false);
            if (preset_) {
                // Values written by something other than this code, with flags of their own.
                for (TypedValue* cell : {self->GetVariableSlot(3), g_pGlobal->GetVariableSlot(2)}) {
                    *cell = TypedValue_FromReal(2.5);
                    cell->flags = 5;
                }
            }
        }
        o.ok = vm::VM_ExecBuffer(&buffer, self, self, &value, 0, nullptr);
        o.error = o.ok ? "" : vm::VM_LastError();
        o.kind = value.Kind();
        o.text = Describe(value);
        TypedValue_Free(value);
        if (world_) {
            for (const TypedValue* v : {self->GetVariableSlot(3), g_pGlobal->GetVariableSlot(2)})
                o.variables += std::to_string(v->Kind()) + "=" + Describe(*v) + " flags " + std::to_string(v->flags) + "; ";
            delete self;
            GlobalObject_Free();
            g_InstanceVariableCount = instanceSlots;
            g_GlobalVariableCount = globalSlots;
        }
        if (forms != nullptr)
            for (uint32_t offset : at) forms->push_back(offset / 4 < buffer.decoded.size() ? vm::VM_FormFamily(buffer.decoded[offset / 4].form) : 0);
        return o;
    }

    // Runs `prelude` then `body` fused and unfused: the two must agree, and
    // the fused run must have `expected` at the body's first instruction.
    Outcome Compare(const std::string& prelude, const std::string& body, uint8_t expected, const std::string& label) {
        return CompareAt(prelude + body, {{SizeOf(prelude), expected}}, label);
    }

    // Bytes of code before a point in a program (branches to labels defined
    // later count as words of the same size).
    static uint32_t SizeOf(std::string prefix) {
        for (const char* name : {" done", " other"})
            for (size_t at; (at = prefix.find(name)) != std::string::npos;) prefix.replace(at, std::strlen(name), " 0");
        return static_cast<uint32_t>(Assemble(prefix).size());
    }

    // The form itself (not its family) at byte `at` of the prepared program.
    uint8_t ExactFormAt(const std::string& text, uint32_t at) const {
        const std::vector<uint8_t> code = Assemble(text);
        VMBuffer buffer(code.data(), static_cast<uint32_t>(code.size()), 6, 0);
        buffer.fuseLoops = loops_;
        // The check measures variable slots against the world's counts.
        const int32_t instanceSlots = g_InstanceVariableCount, globalSlots = g_GlobalVariableCount;
        g_InstanceVariableCount = g_GlobalVariableCount = 8;
        const bool prepared = buffer.Prepare();
        g_InstanceVariableCount = instanceSlots;
        g_GlobalVariableCount = globalSlots;
        return prepared && at / 4 < buffer.decoded.size() ? buffer.decoded[at / 4].form : 0;
    }

    // As Compare, with the forms expected at byte offsets of the program.
    Outcome CompareAt(const std::string& text, const std::vector<std::pair<uint32_t, uint8_t>>& expected,
                      const std::string& label) {
        const std::vector<uint8_t> code = Assemble(text);
        std::vector<uint32_t> at;
        for (const auto& e : expected) at.push_back(e.first);
        std::vector<uint8_t> forms;
        const Outcome fused = RunOnce(code, true, at, &forms);
        const Outcome plain = RunOnce(code, false);
        for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(forms[i], expected[i].second) << label << " at " << at[i];
        EXPECT_EQ(fused.ok, plain.ok) << label << ": " << fused.error << " / " << plain.error;
        EXPECT_EQ(fused.error, plain.error) << label;
        EXPECT_EQ(fused.kind, plain.kind) << label;
        EXPECT_EQ(fused.text, plain.text) << label;
        EXPECT_EQ(fused.variables, plain.variables) << label;
        return fused;
    }

    bool loops_ = true;    // fused runs make counted loops
    bool world_ = false;   // runs have self and the global object (RunOnce)
    bool preset_ = false;  // and their variables start as a real with flags
};

// Operands of every kind, each as code that leaves the value in local N.
struct Kind {
    const char* name;
    const char* code;  // %N% is the local
};
const Kind kKinds[] = {
    {"real", "push.d 2.5\nconv.d.v\npop.v.v %N%\n"},
    {"negative real", "push.d -4\nconv.d.v\npop.v.v %N%\n"},
    {"near 2.5", "push.d 2.500000001\nconv.d.v\npop.v.v %N%\n"},
    {"zero", "pushi 0\nconv.i.v\npop.v.v %N%\n"},
    {"nan", "pushi 0\nconv.i.v\npushi 0\nconv.i.v\ndiv.v.v\npop.v.v %N%\n"},
    {"int32", "pushi 7\nconv.i.v\ncall vmf_int32 1\npop.v.v %N%\n"},
    {"int32 zero", "pushi 0\nconv.i.v\ncall vmf_int32 1\npop.v.v %N%\n"},
    {"int32 item", "pushi 7\npop.v.i %N%\n"},
    {"int64", "push.l 3\npop.v.l %N%\n"},
    {"string", "push.s 1\nconv.s.v\npop.v.v %N%\n"},
    {"bool", "push.b 1\nconv.b.v\npop.v.v %N%\n"},
    {"undefined", "call vmf_undefined 0\npop.v.v %N%\n"},
    {"array", "pushi 5\nconv.i.v\npushi 1\npop.v.v local %N% idx\n"},
    {"unset", ""},
};
// Indices into kKinds.
enum { K_REAL, K_NEGATIVE, K_NEAR, K_ZERO, K_NAN, K_INT32, K_INT32_ZERO, K_INT32_ITEM, K_INT64, K_STRING, K_BOOL,
       K_UNDEFINED, K_ARRAY, K_UNSET };

// Reals on either side of 2.5 and within epsilon of it, NaN and an int.
bool IsNumeric(const Kind& k) {
    for (int i : {K_REAL, K_NEGATIVE, K_NEAR, K_NAN, K_INT32})
        if (&k == &kKinds[i]) return true;
    return false;
}

// A few kinds that between them take every path out of a fused form.
bool IsFew(const Kind& k) {
    for (int i : {K_REAL, K_ZERO, K_INT32, K_STRING, K_UNSET})
        if (&k == &kKinds[i]) return true;
    return false;
}

std::string Put(const Kind& k, int n) {
    std::string text = k.code;
    for (size_t at; (at = text.find("%N%")) != std::string::npos;) text.replace(at, 3, std::to_string(n));
    return text;
}

// Whether code takes `mod` or `div`.
bool IntegerDivision(const char* body) { return std::strstr(body, "mod") != nullptr || std::strstr(body, "rem") != nullptr; }

TEST_F(VmFuse, ArithmeticRunsAgreeWithTheUnfusedCodeOverEveryKind) {
    const struct {
        const char* body;
        uint8_t form;
    } patterns[] = {
        {"push.v 0\npush.v 1\nadd.v.v\npop.v.v 2\npush.v 2\nret.v\n", vm::FUSED_ADD_STORE},
        {"push.v 0\npush.v 1\nsub.v.v\npop.v.v 0\npush.v 0\nret.v\n", vm::FUSED_SUB_STORE},
        {"push.v 0\npush.v 1\nmul.v.v\npop.v.v 1\npush.v 1\nret.v\n", vm::FUSED_MUL_STORE},
        {"push.v 0\npush.v 1\ndiv.v.v\npop.v.v 2\npush.v 2\nret.v\n", vm::FUSED_DIV_STORE},
        {"push.v 0\npushi 3\nconv.i.v\nsub.v.v\npop.v.v 2\npush.v 2\nret.v\n", vm::FUSED_SUB_STORE},
        {"push.d 0.25\nconv.d.v\npush.v 1\ndiv.v.v\npop.v.v 2\npush.v 2\nret.v\n", vm::FUSED_DIV_STORE},
        {"push.v 0\npush.v 1\nadd.v.v\nret.v\n", vm::FUSED_RETURN_ADD_LL},
        {"push.v 0\npush.i 70000\nconv.i.v\nmul.v.v\nret.v\n", vm::FUSED_RETURN_MUL_LK},
        {"push.v 0\npush.v 1\nadd.v.v\ncall vmf_int32 1\nret.v\n", vm::FUSED_ADD_PUSH},
        {"push.v 0\npush.v 1\nsub.v.v\npush.v 0\ndiv.v.v\nret.v\n", vm::FUSED_CHAIN_PUSH},
        {"push.v 0\npush.d 1.5\nconv.d.v\nmul.v.v\npush.v 1\nadd.v.v\npushi 2\nconv.i.v\ndiv.v.v\npop.v.v 2\n"
         "push.v 2\nret.v\n",
         vm::FUSED_CHAIN_STORE},
        {"push.v 1\npop.v.v 2\npush.v 2\nret.v\n", vm::FUSED_CHAIN_STORE},
        // mod: a form of its own (a divisor near zero is an error), a chain's step, and alone on the stack.
        {"push.v 0\npush.v 1\nmod.v.v\npop.v.v 2\npush.v 2\nret.v\n", vm::FUSED_MOD_STORE},
        {"push.d -7.5\nconv.d.v\npush.v 1\nmod.v.v\npop.v.v 2\npush.v 2\nret.v\n", vm::FUSED_MOD_STORE},
        {"push.v 0\npush.v 1\nmod.v.v\ncall vmf_int32 1\nret.v\n", vm::FUSED_MOD_PUSH},
        {"push.v 0\npush.d 1e-11\nconv.d.v\nmod.v.v\ncall vmf_int32 1\nret.v\n", vm::FUSED_MOD_PUSH},
        {"push.v 0\npush.d 7.5\nconv.d.v\nmod.v.v\npop.v.v 2\npush.v 2\nret.v\n", vm::FUSED_MOD_STORE_LK},
        {"push.v 1\npush.d -0.75\nconv.d.v\nmod.v.v\ncall vmf_int32 1\nret.v\n", vm::FUSED_MOD_PUSH_LK},
        // (x mod K1) op K2 into a local: a form of its own for the four operators; a divisor the handler
        // reports, a local second operand, another mod or a push stay chains.
        {"push.v 0\npush.i 1024\nconv.i.v\nmod.v.v\npush.i 4099\nconv.i.v\nmul.v.v\npop.v.v 2\npush.v 2\nret.v\n",
         vm::FUSED_MOD_OP_STORE_LKK},
        {"push.v 0\npush.d -2.5\nconv.d.v\nmod.v.v\npush.d 0.25\nconv.d.v\nadd.v.v\npop.v.v 0\npush.v 0\nret.v\n",
         vm::FUSED_MOD_OP_STORE_LKK},
        {"push.v 0\npushi 3\nconv.i.v\nmod.v.v\npushi 7\nconv.i.v\nsub.v.v\npop.v.v 2\npush.v 2\nret.v\n",
         vm::FUSED_MOD_OP_STORE_LKK},
        {"push.v 0\npush.d 7.5\nconv.d.v\nmod.v.v\npush.d 0\nconv.d.v\ndiv.v.v\npop.v.v 2\npush.v 2\nret.v\n",
         vm::FUSED_MOD_OP_STORE_LKK},
        {"push.v 0\npush.d 1e-11\nconv.d.v\nmod.v.v\npushi 3\nconv.i.v\nmul.v.v\npop.v.v 2\npush.v 2\nret.v\n",
         vm::FUSED_CHAIN_STORE},
        {"push.v 0\npushi 3\nconv.i.v\nmod.v.v\npush.v 1\nmul.v.v\npop.v.v 2\npush.v 2\nret.v\n", vm::FUSED_CHAIN_STORE},
        {"push.v 0\npushi 5\nconv.i.v\nmod.v.v\npushi 3\nconv.i.v\nmod.v.v\npop.v.v 2\npush.v 2\nret.v\n",
         vm::FUSED_CHAIN_STORE},
        {"push.v 0\npushi 5\nconv.i.v\nmod.v.v\npushi 3\nconv.i.v\nmul.v.v\ncall vmf_int32 1\nret.v\n",
         vm::FUSED_CHAIN_PUSH},
        // L = X op1 (Y op2 z): z a local or a constant, op2 any of the five; a constant divisor the handler
        // reports is left to the plain code.
        {"push.v 0\npush.v 1\npush.v 0\nmul.v.v\nadd.v.v\npop.v.v 2\npush.v 2\nret.v\n", vm::FUSED_NESTED_STORE_LLL},
        {"push.v 0\npush.v 0\npush.v 1\nmod.v.v\nsub.v.v\npop.v.v 0\npush.v 0\nret.v\n", vm::FUSED_NESTED_STORE_LLL},
        {"push.v 0\npush.v 1\npush.d 7.5\nconv.d.v\nmod.v.v\nadd.v.v\npop.v.v 2\npush.v 2\nret.v\n",
         vm::FUSED_NESTED_STORE_LLK},
        {"push.v 1\npush.v 0\npushi 3\nconv.i.v\nsub.v.v\ndiv.v.v\npop.v.v 2\npush.v 2\nret.v\n",
         vm::FUSED_NESTED_STORE_LLK},
        {"push.v 0\npush.v 1\npush.d -2\nconv.d.v\ndiv.v.v\nmul.v.v\npop.v.v 1\npush.v 1\nret.v\n",
         vm::FUSED_NESTED_STORE_LLK},
        {"push.v 0\npush.v 1\npush.d 0\nconv.d.v\nmod.v.v\nadd.v.v\npop.v.v 2\npush.v 2\nret.v\n", vm::LOOP_PUSH_LOCAL},
        // The shaped returns of the other operators.
        {"push.v 0\npush.v 1\nsub.v.v\nret.v\n", vm::FUSED_RETURN_SUB_LL},
        {"push.v 0\npush.v 1\ndiv.v.v\nret.v\n", vm::FUSED_RETURN_DIV_LL},
        {"push.v 0\npush.d 0.1\nconv.d.v\nadd.v.v\nret.v\n", vm::FUSED_RETURN_ADD_LK},
        {"push.v 0\npushi 3\nconv.i.v\nsub.v.v\nret.v\n", vm::FUSED_RETURN_SUB_LK},
        {"push.v 0\npush.d -0.5\nconv.d.v\ndiv.v.v\nret.v\n", vm::FUSED_RETURN_DIV_LK},
        {"push.v 0\npush.d 7.5\nconv.d.v\nmul.v.v\npush.v 1\nmod.v.v\npush.v 0\nsub.v.v\nret.v\n",
         vm::FUSED_CHAIN_PUSH},
        {"push.v 1\npush.v 0\ncall vmf_second 2\npush.v 1\nmod.v.v\nret.v\n", vm::FUSED_PUSH_CALL},
        // div (rem.v.v): alone (a chain of one step), a chain's step, inside `L = X op (Y op z)`; a
        // constant divisor below 1 in size is left to the plain code.
        {"push.v 0\npush.v 1\nrem.v.v\npop.v.v 2\npush.v 2\nret.v\n", vm::FUSED_CHAIN_STORE},
        {"push.v 0\npush.d -7.5\nconv.d.v\nmul.v.v\npush.v 1\nrem.v.v\ncall vmf_int32 1\nret.v\n", vm::FUSED_CHAIN_PUSH},
        {"push.v 0\npush.v 1\npush.v 0\nrem.v.v\nsub.v.v\npop.v.v 2\npush.v 2\nret.v\n", vm::FUSED_NESTED_STORE_LLL},
        {"push.v 0\npush.v 1\npush.d -1.5\nconv.d.v\nrem.v.v\nadd.v.v\npop.v.v 2\npush.v 2\nret.v\n",
         vm::FUSED_NESTED_STORE_LLK},
        {"push.v 0\npush.v 1\npush.d 0.5\nconv.d.v\nrem.v.v\nadd.v.v\npop.v.v 2\npush.v 2\nret.v\n", vm::LOOP_PUSH_LOCAL},
        {"push.v 0\npush.v 1\nrem.v.v\ncall vmf_int32 1\nret.v\n", vm::FUSED_CHAIN_PUSH},
    };
    // Every pair of kinds for the first; the others with a few second operands.
    for (size_t i = 0; i < std::size(patterns); ++i)
        for (const Kind& x : kKinds)
            for (const Kind& y : kKinds)
                if (i == 0 || IsFew(y) || (IntegerDivision(patterns[i].body) && IsNumeric(y))) {
                    const std::string label = std::string(patterns[i].body) + " x=" + x.name + " y=" + y.name;
                    const Outcome fused = Compare(Put(x, 0) + Put(y, 1), patterns[i].body, patterns[i].form, label);
                    // The plain run takes mod and div on reals in the loop too: the handlers' run is the reference.
                    if (IntegerDivision(patterns[i].body)) {
                        const std::vector<uint8_t> code = Assemble(Put(x, 0) + Put(y, 1) + patterns[i].body);
                        ExpectOtherRunsLikePlain(code, RunOnce(code, false), fused, label);
                    }
                }
    // The local stored into holds an owned value first (a string, an array).
    for (const Kind& holder : kKinds)
        for (const Kind& x : {kKinds[K_REAL], kKinds[K_STRING]}) {
            Compare(Put(holder, 2) + Put(x, 0) + Put(kKinds[K_REAL], 1), patterns[0].body, vm::FUSED_ADD_STORE,
                    std::string("holder=") + holder.name + " x=" + x.name);
            Compare(Put(holder, 2) + Put(x, 0) + Put(kKinds[K_REAL], 1),
                    "push.v 0\npush.v 1\npush.d 7.5\nconv.d.v\nmod.v.v\nadd.v.v\npop.v.v 2\npush.v 2\nret.v\n",
                    vm::FUSED_NESTED_STORE_LLK, std::string("nested, holder=") + holder.name + " x=" + x.name);
            Compare(Put(holder, 2) + Put(x, 0) + Put(kKinds[K_REAL], 1),
                    "push.v 0\npush.i 1024\nconv.i.v\nmod.v.v\npush.i 4099\nconv.i.v\nmul.v.v\npop.v.v 2\npush.v 2\nret.v\n",
                    vm::FUSED_MOD_OP_STORE_LKK, std::string("mod and op, holder=") + holder.name + " x=" + x.name);
        }
    // Spot checks of the fused results themselves.
    EXPECT_EQ(Compare(Put(kKinds[K_REAL], 0) + Put(kKinds[K_NEGATIVE], 1), patterns[0].body, vm::FUSED_ADD_STORE, "").text, "-1.5");
    EXPECT_EQ(Compare(Put(kKinds[K_REAL], 0) + Put(kKinds[K_NEGATIVE], 1),
                      "push.v 0\npush.v 1\npush.d 7.5\nconv.d.v\nmod.v.v\nadd.v.v\npop.v.v 2\npush.v 2\nret.v\n",
                      vm::FUSED_NESTED_STORE_LLK, "")
                  .text,
              "-1.5");
    EXPECT_EQ(Compare(Put(kKinds[K_REAL], 0) + Put(kKinds[K_NEGATIVE], 1), patterns[10].body, vm::FUSED_CHAIN_STORE, "").text,
              "-0.125");
    const Outcome ints = Compare(Put(kKinds[K_INT32], 0) + Put(kKinds[K_INT32], 1), patterns[0].body, vm::FUSED_ADD_STORE, "");
    EXPECT_EQ(ints.kind, VALUE_INT32);
    EXPECT_EQ(ints.text, "14");
    EXPECT_EQ(Compare(Put(kKinds[K_STRING], 0) + Put(kKinds[K_STRING], 1), patterns[0].body, vm::FUSED_ADD_STORE, "").text, "abcabc");
    EXPECT_EQ(Compare(Put(kKinds[K_INT32], 0) + Put(kKinds[K_INT32_ZERO], 1), patterns[3].body, vm::FUSED_DIV_STORE, "").error,
              "DoDiv :: Divide by zero");
    // x div y of reals at the edges of the 64-bit truncation: fused, in the loop's own form and on the
    // handlers' path alike.
    const char* const edges[] = {"7.9", "-7.9", "0.99", "-1", "-1.5", "1", "1e300", "-1e300", "9.2233720368547758e18",
                                 "-9.2233720368547758e18", "4503599627370497", "-0.0"};
    for (const char* xText : edges)
        for (const char* yText : edges) {
            const std::string prelude = std::string("push.d ") + xText + "\nconv.d.v\npop.v.v 0\npush.d " + yText +
                                        "\nconv.d.v\npop.v.v 1\n";
            const std::string label = std::string("div ") + xText + " by " + yText;
            const Outcome fused = Compare(prelude, "push.v 0\npush.v 1\nrem.v.v\npop.v.v 2\npush.v 2\nret.v\n",
                                          vm::FUSED_CHAIN_STORE, label);
            const std::vector<uint8_t> code = Assemble(prelude + "push.v 0\npush.v 1\nrem.v.v\nret.v\n");
            ExpectOtherRunsLikePlain(code, RunOnce(code, false), fused, label);
        }
    // (x mod K1) op K2 where K1 is a power of two (whole x take their low bits) and where it is not, over
    // whole x of either sign, signed zeros, fractions and the edges of the 64-bit truncation; the
    // operators keep a zero's sign, so a -0 lost on the way shows.
    const char* const dividends[] = {"0", "-0.0", "1", "-1", "1023", "1024", "-1024", "-2048", "1025", "-1025",
                                     "4197375", "2147483648", "9007199254740993", "9.2233720368547748e18",
                                     "-9.2233720368547748e18", "9.2233720368547758e18", "-9.2233720368547758e18",
                                     "1e300", "-7.25", "2.5"};
    const char* const divisors[] = {"1024", "-1024", "1", "2147483648", "4294967296", "3", "0.5"};
    for (const char* xText : dividends)
        for (const char* kText : divisors)
            for (const char* then : {"push.i 4099\nconv.i.v\nmul.v.v\n", "push.d 0\nconv.d.v\nsub.v.v\n"}) {
                const std::string prelude = std::string("push.d ") + xText + "\nconv.d.v\npop.v.v 0\n";
                const std::string body = std::string("push.v 0\npush.d ") + kText + "\nconv.d.v\nmod.v.v\n" + then;
                const std::string label = std::string("(") + xText + " mod " + kText + ") then " + then;
                const Outcome fused = Compare(prelude, body + "pop.v.v 2\npush.v 2\nret.v\n", vm::FUSED_MOD_OP_STORE_LKK, label);
                const std::vector<uint8_t> code = Assemble(prelude + body + "ret.v\n");
                ExpectOtherRunsLikePlain(code, RunOnce(code, false), fused, label);
            }
    EXPECT_EQ(Compare("push.d -2048\nconv.d.v\npop.v.v 0\n",
                      "push.v 0\npush.i 1024\nconv.i.v\nmod.v.v\npush.i 4099\nconv.i.v\nmul.v.v\npop.v.v 2\npush.v 2\nret.v\n",
                      vm::FUSED_MOD_OP_STORE_LKK, "")
                  .text,
              "-0");
    EXPECT_EQ(Compare("push.d 5000\nconv.d.v\npop.v.v 0\n",
                      "push.v 0\npush.i -1024\nconv.i.v\nmod.v.v\npush.i 4099\nconv.i.v\nmul.v.v\npop.v.v 2\npush.v 2\nret.v\n",
                      vm::FUSED_MOD_OP_STORE_LKK, "")
                  .text,
              "3705496");
    EXPECT_EQ(Compare("push.d -7.9\nconv.d.v\npop.v.v 0\npush.d 2.5\nconv.d.v\npop.v.v 1\n",
                      "push.v 0\npush.v 1\nrem.v.v\npop.v.v 2\npush.v 2\nret.v\n", vm::FUSED_CHAIN_STORE, "")
                  .text,
              "-3");
}

TEST_F(VmFuse, CompareAndBranchAgreesOverEveryKindAndCode) {
    const char* const codes[] = {"lt", "le", "eq", "ne", "ge", "gt"};
    for (const char* code : codes) {
        for (const char* branch : {"bf", "bt"}) {
            const std::string local = std::string("push.v 0\npush.v 1\nset.v.v ") + code + "\n" + branch +
                                      " other\npush.s 3\nconv.s.v\nret.v\nother:\npush.s 2\nconv.s.v\nret.v\n";
            const std::string constant = std::string("push.v 0\npush.d 2.5\nconv.d.v\nset.v.v ") + code + "\n" +
                                         branch + " other\npush.s 3\nconv.s.v\nret.v\nother:\npush.s 2\nconv.s.v\nret.v\n";
            // Every pair of kinds for lt/bf; the codes' own work over reals and ints.
            const bool all = std::strcmp(code, "lt") == 0 && std::strcmp(branch, "bf") == 0;
            for (const Kind& x : kKinds) {
                for (const Kind& y : kKinds) {
                    if (!all && !(IsNumeric(x) && IsNumeric(y))) continue;
                    const std::string label = std::string(code) + " " + branch + " x=" + x.name + " y=" + y.name;
                    Compare(Put(x, 0) + Put(y, 1), local, vm::FUSED_COMPARE_BRANCH, label);
                }
                if (all || IsFew(x))
                    Compare(Put(x, 0), constant, vm::FUSED_COMPARE_BRANCH, std::string(code) + " constant x=" + x.name);
            }
        }
    }
    // The comparison keeps the epsilon rule: with 1e-5, 2.5 and 2.500000001 are equal.
    const double savedEpsilon = g_MathEpsilon;
    g_MathEpsilon = 1e-5;
    const std::string eq = "push.v 0\npush.v 1\nset.v.v eq\nbf other\npush.s 3\nconv.s.v\nret.v\nother:\npush.s 2\nconv.s.v\nret.v\n";
    EXPECT_EQ(Compare(Put(kKinds[K_REAL], 0) + Put(kKinds[K_NEAR], 1), eq, vm::FUSED_COMPARE_BRANCH, "").text, "hello");
    // A NaN equals nothing, as the comparison handler has it.
    EXPECT_EQ(Compare(Put(kKinds[K_NAN], 0) + Put(kKinds[K_REAL], 1), eq, vm::FUSED_COMPARE_BRANCH, "").text, "xyz");
    g_MathEpsilon = 1e-10;
    EXPECT_EQ(Compare(Put(kKinds[K_REAL], 0) + Put(kKinds[K_NEAR], 1), eq, vm::FUSED_COMPARE_BRANCH, "").text, "xyz");
    // Differences of exactly -epsilon and +epsilon still count as equal, for every code.
    const std::string apart[] = {"push.d 0\nconv.d.v\npop.v.v 0\npush.d 1e-10\nconv.d.v\npop.v.v 1\n",
                                 "push.d 1e-10\nconv.d.v\npop.v.v 0\npush.d 0\nconv.d.v\npop.v.v 1\n"};
    for (const std::string& prelude : apart) {
        for (const char* code : codes) {
            const std::string test = std::string("push.v 0\npush.v 1\nset.v.v ") + code +
                                     "\nbf other\npush.s 3\nconv.s.v\nret.v\nother:\npush.s 2\nconv.s.v\nret.v\n";
            const bool holds = std::strcmp(code, "le") == 0 || std::strcmp(code, "eq") == 0 ||
                               std::strcmp(code, "ge") == 0;
            EXPECT_EQ(Compare(prelude, test, vm::FUSED_COMPARE_BRANCH, code).text, holds ? "hello" : "xyz") << code;
        }
    }
    g_MathEpsilon = savedEpsilon;
}

TEST_F(VmFuse, LoopsWithTheirTestAtTheBottomAgreeOverEveryKind) {
    // while (i < y) { s = s + x; i = i + 1 }: the `b` back to the test becomes the test itself.
    const std::string body =
        "pushi 0\nconv.i.v\npop.v.v 2\npushi 0\nconv.i.v\npop.v.v 3\n"
        "top:\npush.v 3\npush.v 1\nset.v.v lt\nbf done\n"
        "push.v 2\npush.v 0\nadd.v.v\npop.v.v 2\n"
        "push.v 3\npushi 1\nconv.i.v\nadd.v.v\npop.v.v 3\nb top\n"
        "done:\npush.v 2\nret.v\n";
    const uint32_t back = SizeOf(body.substr(0, body.find("b top")));
    const uint32_t step = SizeOf(body.substr(0, body.find("push.v 3\npushi 1")));
    for (const Kind& x : kKinds) {
        for (const Kind& y : kKinds) {
            if (!IsFew(y) && &y != &kKinds[K_NAN]) continue;
            const std::string prelude = Put(x, 0) + Put(y, 1);
            const uint32_t at = SizeOf(prelude);
            // The `b` runs the test itself.
            CompareAt(prelude + body,
                      {{at, vm::FUSED_CHAIN_STORE}, {at + back, vm::FUSED_COMPARE_BRANCH},
                       {at + step, vm::FUSED_ADD_STORE}},
                      std::string("x=") + x.name + " y=" + y.name);
        }
    }
    // 3 rounds of 2.5 (y = 2.5 lets i = 0, 1, 2 through).
    EXPECT_EQ(Compare(Put(kKinds[K_REAL], 0) + Put(kKinds[K_REAL], 1), body, vm::FUSED_CHAIN_STORE, "").text, "7.5");
}

TEST_F(VmFuse, ALoopStepRunsOnceWhenOnlyItsTestFallsBack) {
    // At i == 2 the bound becomes an int32 value: the fused test leaves it to
    // the plain path right after the step, which must not run again.
    const std::string up =
        "pushi 0\nconv.i.v\npop.v.v 3\npushi 5\nconv.i.v\npop.v.v 1\npushi 0\nconv.i.v\npop.v.v 2\n"
        "top:\npush.v 3\npush.v 1\nset.v.v lt\nbf done\n"
        "push.v 3\npushi 2\nconv.i.v\nset.v.v eq\nbf skip\n"
        "pushi 7\nconv.i.v\ncall vmf_int32 1\npop.v.v 1\n"
        "skip:\npush.v 2\npushi 1\nconv.i.v\nadd.v.v\npop.v.v 2\n"
        "push.v 3\npushi 1\nconv.i.v\nadd.v.v\npop.v.v 3\nb top\n"
        "done:\npush.v 2\npushi 100\nconv.i.v\nmul.v.v\npush.v 3\nadd.v.v\nret.v\n";
    // Counting down against a constant: i = 10; while (i > 0.5) i = i - 2.
    const std::string down =
        "pushi 10\nconv.i.v\npop.v.v 3\npushi 0\nconv.i.v\npop.v.v 2\n"
        "top:\npush.v 3\npush.d 0.5\nconv.d.v\nset.v.v gt\nbf done\n"
        "push.v 2\npushi 1\nconv.i.v\nadd.v.v\npop.v.v 2\n"
        "push.v 3\npushi 2\nconv.i.v\nsub.v.v\npop.v.v 3\nb top\n"
        "done:\npush.v 2\npushi 100\nconv.i.v\nmul.v.v\npush.v 3\nadd.v.v\nret.v\n";
    // With counted loops made, the second is one (its body is a fused store).
    const struct {
        const std::string& text;
        const char* step;
        bool loops;
        uint8_t form;
        const char* result;
    } cases[] = {
        {up, "push.v 3\npushi 1", false, vm::FUSED_STEP_COMPARE_LL, "707"},
        {down, "push.v 3\npushi 2", false, vm::FUSED_STEP_COMPARE_LK, "500"},
        {up, "push.v 3\npushi 1", true, vm::FUSED_STEP_COMPARE_LL, "707"},
        {down, "push.v 3\npushi 2", true, vm::FUSED_COUNTED_LOOP_LK, "500"},
    };
    for (const auto& c : cases) {
        loops_ = c.loops;
        const uint32_t step = SizeOf(c.text.substr(0, c.text.find(c.step)));
        EXPECT_EQ(ExactFormAt(c.text, step), c.form) << c.result;
        EXPECT_EQ(CompareAt(c.text, {{step, vm::FUSED_ADD_STORE}}, c.result).text, c.result);
    }
}

TEST_F(VmFuse, VariableUpdatesAgreeWithTheUnfusedCodeOverEveryKind) {
    // V = V op y for a variable of self or of the global object, y a local
    // or a constant: the variable (its kind, value and flags) and the result
    // are what the plain code leaves, whatever V and y hold.
    world_ = true;
    const struct {
        const char* push;
        const char* pop;
        uint8_t form;
    } scopes[] = {
        {"push.v self 3", "pop.v.v self 3", vm::FUSED_SELF_ADD},
        {"push.v global 2", "pop.v.v global 2", vm::FUSED_GLOBAL_ADD},
        {"pushg 2", "pop.v.v global 2", vm::FUSED_GLOBAL_ADD},
    };
    const char* const ops[] = {"add.v.v", "sub.v.v", "mul.v.v", "div.v.v"};
    const char* const operands[] = {"push.v 1", "pushi 3\nconv.i.v", "push.d 0.5\nconv.d.v"};
    for (const auto& scope : scopes) {
        for (size_t op = 0; op < std::size(ops); ++op) {
            for (const char* operand : operands) {
                const bool local = operand == operands[0];
                const std::string body = std::string(scope.push) + "\n" + operand + "\n" + ops[op] + "\n" + scope.pop +
                                         "\n" + scope.push + "\nret.v\n";
                const uint8_t form = static_cast<uint8_t>(scope.form + op);
                for (const Kind& x : kKinds) {
                    // V takes x through local 0 (an unset x leaves V unset).
                    const std::string setV = Put(x, 0) + (&x == &kKinds[K_UNSET] ? "" : std::string("push.v 0\n") + scope.pop + "\n");
                    for (const Kind& y : kKinds) {
                        if (!local && &y != &kKinds[K_REAL]) continue;
                        if (local && !IsFew(y) && op != 0) continue;
                        Compare(setV + Put(y, 1), body, form,
                                body + " V=" + x.name + " y=" + (local ? y.name : operand));
                    }
                }
                // V set elsewhere (a real with flags of its own).
                preset_ = true;
                Compare(Put(kKinds[K_REAL], 1), body, form, body + " preset");
                preset_ = false;
            }
        }
    }
    // Spot checks: the update's own result, and the flags each scope keeps.
    preset_ = true;
    EXPECT_EQ(Compare(Put(kKinds[K_NEGATIVE], 1), "push.v self 3\npush.v 1\nsub.v.v\npop.v.v self 3\npushg 2\nret.v\n",
                      vm::FUSED_SELF_SUB, "")
                  .variables,
              "0=6.5 flags 0; 0=2.5 flags 5; ");
    EXPECT_EQ(Compare("", "pushg 2\npushi 3\nconv.i.v\nmul.v.v\npop.v.v global 2\npushg 2\nret.v\n",
                      vm::FUSED_GLOBAL_MUL, "")
                  .variables,
              "0=2.5 flags 5; 0=7.5 flags 5; ");
    preset_ = false;
    // Another variable, or another scope, is no update.
    EXPECT_EQ(ExactFormAt("push.v self 3\npush.v 1\nadd.v.v\npop.v.v self 4\nexit\n", 0), vm::LOOP_PUSH_SELF);
    EXPECT_EQ(ExactFormAt("push.v self 3\npush.v 1\nadd.v.v\npop.v.v global 3\nexit\n", 0), vm::LOOP_PUSH_SELF);
}

TEST_F(VmFuse, VariableUpdatesByAnotherVariableAgreeOverEveryKind) {
    // V = V op W, W a whole variable of self or of the global object (the
    // same scope or the other, or V itself): V (kind, value, flags) and the
    // result are what the plain code leaves, whatever V and W hold, W unset
    // (never made: its read is the plain code's) included.
    world_ = true;
    const struct {
        const char* v;     // push of V
        const char* popV;  // pop into V
        const char* w;     // push of W
        const char* popW;  // pop into W
        const char* decoy; // the other scope's variable of W's number, set apart (a read of the wrong one shows)
        uint8_t form;
    } shapes[] = {
        {"push.v self 3", "pop.v.v self 3", "push.v global 2", "pop.v.v global 2", "pop.v.v self 2", vm::FUSED_SELF_ADD},
        {"push.v self 3", "pop.v.v self 3", "push.v self 4", "pop.v.v self 4", "pop.v.v global 4", vm::FUSED_SELF_ADD},
        {"pushg 2", "pop.v.v global 2", "push.v self 3", "pop.v.v self 3", "pop.v.v global 3", vm::FUSED_GLOBAL_ADD},
        {"push.v global 2", "pop.v.v global 2", "pushg 5", "pop.v.v global 5", "pop.v.v self 5", vm::FUSED_GLOBAL_ADD},
        {"push.v self 3", "pop.v.v self 3", "push.v self 3", "pop.v.v self 3", "pop.v.v global 3", vm::FUSED_SELF_ADD},
    };
    const char* const ops[] = {"add.v.v", "sub.v.v", "mul.v.v", "div.v.v"};
    for (const auto& shape : shapes) {
        for (size_t op = 0; op < std::size(ops); ++op) {
            const std::string body = std::string(shape.v) + "\n" + shape.w + "\n" + ops[op] + "\n" + shape.popV + "\n" +
                                     shape.v + "\nret.v\n";
            const uint8_t form = static_cast<uint8_t>(shape.form + op);
            for (const Kind& x : kKinds) {
                if (op != 0 && !IsFew(x)) continue;
                const std::string setV = Put(x, 0) + (&x == &kKinds[K_UNSET] ? "" : std::string("push.v 0\n") + shape.popV + "\n");
                for (const Kind& y : kKinds) {
                    if (!IsFew(y) && &y != &kKinds[K_NAN]) continue;
                    const std::string setW = Put(y, 1) + (&y == &kKinds[K_UNSET] ? "" : std::string("push.v 1\n") + shape.popW + "\n");
                    const std::string label = body + " V=" + x.name + " W=" + y.name;
                    // W set first, then V (when both name one variable, V's value stands).
                    const std::string prelude =
                        "push.d 100.25\nconv.d.v\n" + std::string(shape.decoy) + "\n" + setW + setV;
                    const Outcome fused = Compare(prelude, body, form, label);
                    const std::vector<uint8_t> code = Assemble(prelude + body);
                    ExpectOtherRunsLikePlain(code, RunOnce(code, false), fused, label);
                }
            }
            // Both set elsewhere (reals with flags of their own).
            preset_ = true;
            Compare("", body, form, body + " preset");
            preset_ = false;
        }
    }
    // The values themselves: self.3 = 1.5 + global.2 (2.5, flags 5 kept by the global only).
    preset_ = true;
    EXPECT_EQ(Compare("push.d 1.5\nconv.d.v\npop.v.v self 3\n",
                      "push.v self 3\npush.v global 2\nadd.v.v\npop.v.v self 3\npush.v self 3\nret.v\n",
                      vm::FUSED_SELF_ADD, "values").variables,
              "0=4 flags 0; 0=2.5 flags 5; ");
    preset_ = false;
    // A variable of another scope read as y, but V stored elsewhere, is no update.
    EXPECT_EQ(ExactFormAt("push.v self 3\npush.v global 3\nadd.v.v\npop.v.v self 4\nexit\n", 0), vm::LOOP_PUSH_SELF);
}

TEST_F(VmFuse, VariableUpdatesInALoopAgreeWhenTheVariableChangesKind) {
    // for (i = 0; i < 10; i++) { self.v += i; global.w -= 0.5; if (i == 5) self.v = int32 7 }:
    // after round 5 the self update meets an int32 and leaves it to the plain code.
    world_ = true;
    const std::string text =
        "pushi 0\nconv.i.v\npop.v.v self 3\npushi 1\nconv.i.v\npop.v.v global 2\npushi 0\nconv.i.v\npop.v.v 1\n"
        "top:\npush.v 1\npushi 10\nconv.i.v\nset.v.v lt\nbf done\n"
        "push.v self 3\npush.v 1\nadd.v.v\npop.v.v self 3\n"
        "pushg 2\npush.d 0.5\nconv.d.v\nsub.v.v\npop.v.v global 2\n"
        "push.v 1\npushi 5\nconv.i.v\nset.v.v eq\nbf step\n"
        "pushi 7\nconv.i.v\ncall vmf_int32 1\npop.v.v self 3\n"
        "step:\npush.v 1\npushi 1\nconv.i.v\nadd.v.v\npop.v.v 1\nb top\n"
        "done:\npush.v self 3\nret.v\n";
    const uint32_t selfAt = SizeOf(text.substr(0, text.find("push.v self 3\npush.v 1")));
    const uint32_t globalAt = SizeOf(text.substr(0, text.find("pushg 2\npush.d")));
    for (const bool loops : {false, true}) {
        loops_ = loops;
        const Outcome o = CompareAt(text, {{selfAt, vm::FUSED_SELF_ADD}, {globalAt, vm::FUSED_GLOBAL_SUB}}, "loop");
        // 0 + 1 + .. + 5, then int32 7 and 6 + 7 + 8 + 9 (a real again); 1 less ten halves.
        EXPECT_EQ(o.variables, "0=37 flags 0; 0=-4 flags 7; ");
    }
}

TEST_F(VmFuse, ElementStoresAgreeOverEveryKindAndIndex) {
    const char* const bodies[] = {
        "push.v 0\npush.v 1\nconv.v.i\npop.v.v local 2 idx\npush.v 1\nconv.v.i\npush.v local 2 idx\nret.v\n",
        "push.v 0\npushi 3\npop.v.v local 2 idx\npushi 3\npush.v local 2 idx\nret.v\n",
    };
    const Kind indices[] = {
        {"index 4", "pushi 4\nconv.i.v\npop.v.v %N%\n"},
        {"index 2.7", "push.d 2.7\nconv.d.v\npop.v.v %N%\n"},
        {"index -1", "pushi -1\nconv.i.v\npop.v.v %N%\n"},
        {"index -0.5", "push.d -0.5\nconv.d.v\npop.v.v %N%\n"},
        {"index 40000", "push.i 40000\nconv.i.v\npop.v.v %N%\n"},
    };
    for (const char* body : bodies) {
        auto check = [&](const Kind& x, const Kind& index, const Kind& holder) {
            Compare(Put(x, 0) + Put(index, 1) + Put(holder, 2), body, vm::FUSED_ELEMENT_STORE,
                    std::string(body) + " x=" + x.name + " index=" + index.name + " holder=" + holder.name);
        };
        for (const Kind& holder : {kKinds[K_UNSET], kKinds[K_ARRAY]}) {
            for (const Kind& index : indices) check(kKinds[K_REAL], index, holder);
            for (const Kind& index : kKinds) check(kKinds[K_REAL], index, holder);
        }
        for (const Kind& x : kKinds) check(x, indices[0], kKinds[K_ARRAY]);
        for (const Kind& holder : kKinds) check(kKinds[K_REAL], indices[0], holder);
    }
    EXPECT_EQ(Compare(Put(kKinds[K_REAL], 0) + Put(indices[1], 1), bodies[0], vm::FUSED_ELEMENT_STORE, "").text, "2.5");
}

TEST_F(VmFuse, ElementStoresLeaveTheArrayTheCoreStoreLeaves) {
    // Local 2 holds [5, 5] (room for four) unless the case makes it otherwise;
    // then local 2 (or its share, local 3) gets a[index] = x and is returned
    // whole: lengths, elements, kinds and sharing must match the plain store.
    const std::string two = "pushi 5\nconv.i.v\npushi 0\npop.v.v local 2 idx\n"
                            "pushi 5\nconv.i.v\npushi 1\npop.v.v local 2 idx\n";
    const std::string four = two + "pushi 5\nconv.i.v\npushi 2\npop.v.v local 2 idx\n"
                                   "pushi 5\nconv.i.v\npushi 3\npop.v.v local 2 idx\n";
    const std::string share = "push.v 2\npop.v.v 3\n";
    const struct {
        const char* name;
        std::string prelude;
        int index;
        int store;   // the local stored into
        int result;  // the local returned
        const char* expected;
    } cases[] = {
        {"overwrite", two, 1, 2, 2, "[refs 1 | 2: 0=5 0=2.5]"},
        {"overwrite the first", two, 0, 2, 2, "[refs 1 | 2: 0=2.5 0=5]"},
        {"append at the end", two, 2, 2, 2, "[refs 1 | 3: 0=5 0=5 0=2.5]"},
        {"append past the room", four, 4, 2, 2, "[refs 1 | 5: 0=5 0=5 0=5 0=5 0=2.5]"},
        {"gap inside the room", two, 3, 2, 2, "[refs 1 | 4: 0=5 0=5 0=0 0=2.5]"},
        {"gap past the room", two, 9, 2, 2, "[refs 1 | 10: 0=5 0=5 0=0 0=0 0=0 0=0 0=0 0=0 0=0 0=2.5]"},
        {"second row", two, 32001, 2, 2, "[refs 1 | 2: 0=5 0=5 | 2: 0=0 0=2.5]"},
        {"index 0 of an unset local", "", 0, 2, 2, "[refs 1 | 1: 0=2.5]"},
        {"overwrite an int32", two + "pushi 7\nconv.i.v\ncall vmf_int32 1\npushi 1\npop.v.v local 2 idx\n", 1, 2, 2,
         "[refs 1 | 2: 0=5 0=2.5]"},
        // a[0] and a[1] share one text: the overwrite drops a[1]'s share.
        {"overwrite a string",
         "push.s 1\nconv.s.v\npop.v.v 5\npush.v 5\npushi 0\npop.v.v local 2 idx\npush.v 5\npushi 1\npop.v.v local 2 idx\n"
         "pushi 0\nconv.i.v\npop.v.v 5\n",
         1, 2, 2, "[refs 1 | 2: 1=abc(refs 1) 0=2.5]"},
        {"overwrite an array", two + "push.v 2\npushi 1\npop.v.v local 4 idx\n", 1, 4, 4, "[refs 1 | 2: 0=0 0=2.5]"},
        {"shared, the share writes and copies", two + share, 1, 3, 3, "[refs 1 | 2: 0=5 0=2.5]"},
        {"shared, the share's source is left alone", two + share, 1, 3, 2, "[refs 1 | 2: 0=5 0=5]"},
        {"shared, the owner writes in place", two + share, 2, 2, 3, "[refs 1 | 3: 0=5 0=5 0=2.5]"},
        {"ownerless record", two + share + "pushi 0\nconv.i.v\npop.v.v 2\n", 2, 3, 3, "[refs 1 | 3: 0=5 0=5 0=2.5]"},
    };
    for (const auto& c : cases) {
        const std::string body = "push.v 0\npush.v 1\nconv.v.i\npop.v.v local " + std::to_string(c.store) +
                                 " idx\npush.v " + std::to_string(c.result) + "\nret.v\n";
        const std::string prelude = Put(kKinds[K_REAL], 0) + "push.i " + std::to_string(c.index) +
                                    "\nconv.i.v\npop.v.v 1\n" + c.prelude;
        const Outcome o = Compare(prelude, body, vm::FUSED_ELEMENT_STORE, c.name);
        EXPECT_TRUE(o.ok) << c.name << ": " << o.error;
        EXPECT_EQ(o.text, c.expected) << c.name;
    }
}

TEST_F(VmFuse, StringAppendAgreesAndLeavesASharedTextAlone) {
    const std::string append = "push.v 0\npush.s 2\nconv.s.v\nadd.v.v\npop.v.v 0\npush.v 0\nret.v\n";
    for (const Kind& x : kKinds) Compare(Put(x, 0), append, vm::FUSED_APPEND_STRING, std::string("x=") + x.name);
    EXPECT_EQ(Compare(Put(kKinds[K_STRING], 0), append, vm::FUSED_APPEND_STRING, "").text, "abcxyz");
    // b shares a's text: appending to a makes a new text, b keeps "abc".
    const std::string shared = "push.v 0\npop.v.v 1\n";
    const std::string both = "push.v 0\npush.s 2\nconv.s.v\nadd.v.v\npop.v.v 0\npush.v 1\npush.v 0\nadd.v.v\nret.v\n";
    EXPECT_EQ(Compare(Put(kKinds[K_STRING], 0) + shared, both, vm::FUSED_APPEND_STRING, "shared").text, "abcabcxyz");
    // s = s + t over two locals: in place unless s's text is shared; t may be s itself.
    const std::string join = "push.v 0\npush.v 1\nadd.v.v\npop.v.v 0\npush.v 2\npush.v 0\nadd.v.v\nret.v\n";
    for (const Kind& t : kKinds)
        Compare(Put(kKinds[K_STRING], 0) + Put(t, 1) + Put(kKinds[K_STRING], 2), join, vm::FUSED_ADD_STORE,
                std::string("t=") + t.name);
    EXPECT_EQ(Compare(Put(kKinds[K_STRING], 0) + "push.s 2\nconv.s.v\npop.v.v 1\npush.v 0\npop.v.v 2\n", join,
                      vm::FUSED_ADD_STORE, "shared")
                  .text,
              "abcabcxyz");
    EXPECT_EQ(Compare(Put(kKinds[K_STRING], 0) + "push.v 0\npop.v.v 1\npush.v 1\npop.v.v 2\n",
                      "push.v 0\npush.v 0\nadd.v.v\npop.v.v 0\npush.v 2\npush.v 0\nadd.v.v\nret.v\n",
                      vm::FUSED_ADD_STORE, "itself")
                  .text,
              "abcabcabc");
    EXPECT_EQ(Compare(Put(kKinds[K_STRING], 0), "push.v 0\npush.v 0\nadd.v.v\npop.v.v 0\npush.v 0\nret.v\n",
                      vm::FUSED_ADD_STORE, "itself alone")
                  .text,
              "abcabc");
    EXPECT_EQ(Compare(Put(kKinds[K_STRING], 0) + "push.s 2\nconv.s.v\npop.v.v 1\npush.s 0\nconv.s.v\npop.v.v 2\n",
                      join, vm::FUSED_ADD_STORE, "alone")
                  .text,
              "abcxyz");
    // Many appends in a loop.
    const std::string loop =
        "push.s 0\nconv.s.v\npop.v.v 0\npushi 0\nconv.i.v\npop.v.v 1\n"
        "top:\npush.v 1\npushi 1000\nconv.i.v\nset.v.v lt\nbf done\n"
        "push.v 0\npush.s 2\nconv.s.v\nadd.v.v\npop.v.v 0\n"
        "push.v 1\npushi 1\nconv.i.v\nadd.v.v\npop.v.v 1\nb top\n"
        "done:\npush.v 0\nret.v\n";
    const Outcome o = CompareAt(loop, {{SizeOf(loop.substr(0, loop.find("push.v 0\npush.s 2"))), vm::FUSED_APPEND_STRING}},
                                "loop");
    ASSERT_TRUE(o.ok) << o.error;
    ASSERT_EQ(o.text.size(), 3000u);
    EXPECT_EQ(o.text.substr(2994), "xyzxyz");
}

TEST_F(VmFuse, RunsStopAtBranchTargetsAndJumpsIntoThemRunTheRest) {
    // The first pass enters the run `push.v 0; push.v 1; add.v.v; pop.v.v 2`
    // at its second instruction with 100 on the stack; the second runs it whole.
    const std::string text =
        "pushi 1\nconv.i.v\npop.v.v 0\npushi 10\nconv.i.v\npop.v.v 1\npushi 0\nconv.i.v\npop.v.v 3\n"
        "again:\npush.v 3\npushi 0\nconv.i.v\nset.v.v eq\nbf second\n"
        "pushi 100\nconv.i.v\nb mid\n"
        "second:\npush.v 0\n"
        "mid:\npush.v 1\nadd.v.v\npop.v.v 2\n"
        "push.v 3\npushi 0\nconv.i.v\nset.v.v eq\nbf finish\n"
        "push.v 2\npop.v.v 4\npushi 1\nconv.i.v\npop.v.v 3\nb again\n"
        "finish:\npush.v 4\npushi 1000\nconv.i.v\nmul.v.v\npush.v 2\nadd.v.v\nret.v\n";
    std::string prefix = text.substr(0, text.find("second:\n"));
    prefix.replace(prefix.find("bf second"), 9, "bf 0");
    prefix.replace(prefix.find("b mid"), 5, "b 0");
    // No run spans `mid`: the push at `second` stays a single instruction.
    const Outcome o = CompareAt(text, {{static_cast<uint32_t>(Assemble(prefix).size()), vm::LOOP_PUSH_LOCAL}}, "");
    ASSERT_TRUE(o.ok) << o.error;
    EXPECT_EQ(o.text, "110011");
}

uint32_t g_BreakAt = 0;  // where the pump sets its breakpoint

TEST_F(VmFuse, ABreakpointInsideARunStillStops) {
    const std::string start = "pushi 2\nconv.i.v\npop.v.v 0\npushi 3\nconv.i.v\npop.v.v 1\n";
    const struct {
        std::string run;  // the fused run, from its first word
        uint32_t at;      // the breakpoint's byte offset in the run
        uint8_t form;
        double result;
    } cases[] = {
        // On add.v.v, the third instruction of the run.
        {"push.v 0\npush.v 1\nadd.v.v\npop.v.v 2\npush.v 2\nret.v\n", 16, vm::FUSED_ADD_STORE_LL, 5},
        // L = X + (Y mod 7.5): on mod.v.v, and on the store.
        {"push.v 0\npush.v 1\npush.d 7.5\nconv.d.v\nmod.v.v\nadd.v.v\npop.v.v 2\npush.v 2\nret.v\n", 32,
         vm::FUSED_NESTED_STORE_LLK, 5},
        {"push.v 0\npush.v 1\npush.d 7.5\nconv.d.v\nmod.v.v\nadd.v.v\npop.v.v 2\npush.v 2\nret.v\n", 40,
         vm::FUSED_NESTED_STORE_LLK, 5},
        // A return of two locals: on ret.v.
        {"push.v 0\npush.v 1\nmul.v.v\nret.v\n", 20, vm::FUSED_RETURN_MUL_LL, 6},
        // Y mod a constant stored: on the store.
    {"push.v 1\npush.d -2\nconv.d.v\nmod.v.v\npop.v.v 2\npush.v 2\nret.v\n", 28, vm::FUSED_MOD_STORE_LK, 1},
        // (Y mod a constant) times a constant stored: on the multiply, and on the store.
        {"push.v 1\npush.d -2\nconv.d.v\nmod.v.v\npush.i 5\nconv.i.v\nmul.v.v\npop.v.v 2\npush.v 2\nret.v\n", 40,
         vm::FUSED_MOD_OP_STORE_LKK, 5},
        {"push.v 1\npush.d -2\nconv.d.v\nmod.v.v\npush.i 5\nconv.i.v\nmul.v.v\npop.v.v 2\npush.v 2\nret.v\n", 44,
         vm::FUSED_MOD_OP_STORE_LKK, 5},
    };
    for (const auto& c : cases) {
        const std::string text = start + c.run;
        const uint32_t run = SizeOf(start);
        std::vector<uint8_t> code = Assemble(text);
        VMBuffer buffer(code.data(), static_cast<uint32_t>(code.size()), 4, 0);
        ASSERT_TRUE(buffer.Prepare());
        EXPECT_EQ(buffer.decoded[run / 4].form, c.form) << c.run;
        ASSERT_TRUE(vm::VM_AddBreakpoint(&buffer, run + c.at)) << c.run;
        EXPECT_NE(buffer.decoded[run / 4].form, c.form) << c.run;
        vm::g_VMDebug.breaks = 0;
        ASSERT_TRUE(vm::VM_ExecBuffer(&buffer, nullptr, nullptr, &result, 0, nullptr)) << vm::VM_LastError();
        EXPECT_EQ(result.real, c.result) << c.run;
        EXPECT_EQ(vm::g_VMDebug.breaks, 1u) << c.run;
        // Without the breakpoint the run is fused again.
        vm::VM_ClearBreakpoints();
        EXPECT_EQ(buffer.decoded[run / 4].form, c.form) << c.run;
        vm::g_VMDebug.breaks = 0;
        ASSERT_TRUE(vm::VM_ExecBuffer(&buffer, nullptr, nullptr, &result, 0, nullptr)) << vm::VM_LastError();
        EXPECT_EQ(result.real, c.result) << c.run;
        EXPECT_EQ(vm::g_VMDebug.breaks, 0u) << c.run;
    }
}

TEST_F(VmFuse, ABreakpointOnAVariableUpdatesStoreStillStops) {
    const std::string text = "pushi 2\nconv.i.v\npop.v.v global 2\npushg 2\npushi 3\nconv.i.v\nmul.v.v\npop.v.v global 2\n"
                             "pushg 2\nret.v\n";
    const uint32_t run = SizeOf(text.substr(0, text.find("pushg 2\npushi 3")));
    std::vector<uint8_t> code = Assemble(text);
    VMBuffer buffer(code.data(), static_cast<uint32_t>(code.size()), 4, 0);
    const int32_t globalSlots = g_GlobalVariableCount;
    g_GlobalVariableCount = 8;
    GlobalObject_Create();
    ASSERT_TRUE(buffer.Prepare());
    EXPECT_EQ(buffer.decoded[run / 4].form, vm::FUSED_GLOBAL_MUL);
    // On the store, the run's last instruction: the update is no longer one form.
    ASSERT_TRUE(vm::VM_AddBreakpoint(&buffer, run + 16));
    EXPECT_EQ(buffer.decoded[run / 4].form, vm::LOOP_PUSH_GLOBAL);
    for (const uint32_t breaks : {1u, 0u}) {
        vm::g_VMDebug.breaks = 0;
        TypedValue_Free(result);
        ASSERT_TRUE(vm::VM_ExecBuffer(&buffer, nullptr, nullptr, &result, 0, nullptr)) << vm::VM_LastError();
        EXPECT_EQ(result.real, 6);
        EXPECT_EQ(vm::g_VMDebug.breaks, breaks);
        // Without the breakpoint the update is fused again.
        vm::VM_ClearBreakpoints();
        EXPECT_EQ(buffer.decoded[run / 4].form, vm::FUSED_GLOBAL_MUL);
    }
    GlobalObject_Free();
    g_GlobalVariableCount = globalSlots;
}

// ---- counted loops run in registers ----

// Locals 2, 3 and 4 (and the loop's operands 0 and 1) as an array, so that a
// result shows every value the loop leaves and its kind.
const char* const kLoopLocals =
    "done:\npush.v 0\npushi 0\npop.v.v local 5 idx\npush.v 1\npushi 1\npop.v.v local 5 idx\n"
    "push.v 2\npushi 2\npop.v.v local 5 idx\npush.v 3\npushi 3\npop.v.v local 5 idx\n"
    "push.v 4\npushi 4\npop.v.v local 5 idx\npush.v 5\nret.v\n";

TEST_F(VmFuse, CountedLoopsAgreeWithTheUnfusedCodeOverEveryKind) {
    // x (local 0) and y (local 1) take each kind; s = 1.5 (2), i = 0 (3), t = 0 (4).
    const std::string start = "push.d 1.5\nconv.d.v\npop.v.v 2\npushi 0\nconv.i.v\npop.v.v 3\n"
                              "pushi 0\nconv.i.v\npop.v.v 4\n";
    // Twenty rounds: enough for the rounds to run in registers.
    const std::string test = "top:\npush.v 3\npushi 20\nconv.i.v\nset.v.v lt\nbf done\n";
    const std::string step = "push.v 3\npushi 1\nconv.i.v\nadd.v.v\npop.v.v 3\n";
    const struct {
        const char* name;
        std::string text;  // from the loop's test to its `b` back (or its bottom test)
        const char* stepText;
    } loops[] = {
        {"s = s + x", test + "push.v 2\npush.v 0\nadd.v.v\npop.v.v 2\n" + step + "b top\n", "push.v 3\npushi 1"},
        {"x = x * y", test + "push.v 0\npush.v 1\nmul.v.v\npop.v.v 0\n" + step + "b top\n", "push.v 3\npushi 1"},
        {"s = s * y - x", test + "push.v 2\npush.v 1\nmul.v.v\npush.v 0\nsub.v.v\npop.v.v 2\n" + step + "b top\n",
         "push.v 3\npushi 1"},
        // The chain reads its own local after its first operator (a scratch register).
        {"s = x / 2 + s", test + "push.v 0\npushi 2\nconv.i.v\ndiv.v.v\npush.v 2\nadd.v.v\npop.v.v 2\n" + step + "b top\n",
         "push.v 3\npushi 1"},
        {"t = s; s = t + i; s = y", test + "push.v 2\npop.v.v 4\npush.v 4\npush.v 3\nadd.v.v\npop.v.v 2\n"
                                           "push.v 1\npop.v.v 0\n" + step + "b top\n",
         "push.v 3\npushi 1"},
        // The body moves the counter: a NaN x makes the compare NaN (which
        // holds for no comparison, while equal holds for <=).
        {"i = x * x + i", "top:\npush.v 3\npushi 20\nconv.i.v\nset.v.v le\nbf done\n" "push.v 0\npush.v 0\nmul.v.v\npush.v 3\nadd.v.v\npop.v.v 3\n" + step + "b top\n",
         "push.v 3\npushi 1"},
        // s overflows after some 300 rounds: then s - s is NaN, and so is i.
        {"NaN midway", "top:\npush.v 3\npush.i 400\nconv.i.v\nset.v.v le\nbf done\n"
                       "push.v 2\npushi 10\nconv.i.v\nmul.v.v\npop.v.v 2\n"
                       "push.v 2\npush.v 2\nsub.v.v\npush.v 3\nadd.v.v\npop.v.v 3\n"
                       "push.v 4\npushi 1\nconv.i.v\nadd.v.v\npop.v.v 4\n" + step + "b top\n",
         "push.v 3\npushi 1"},
        // No body, the bound a local: while (i < y) i += 1.
        {"i < y", "top:\npush.v 3\npush.v 1\nset.v.v lt\nbf done\n" + step + "b top\n", "push.v 3\npushi 1"},
        // The test at the bottom: its branch goes back to the body.
        {"do-while", "top:\npush.v 2\npush.v 0\nsub.v.v\npop.v.v 2\n" + step +
                         "push.v 3\npushi 20\nconv.i.v\nset.v.v lt\nbt top\n",
         "push.v 3\npushi 1"},
        // Down by 2 against a constant bound with a fraction.
        {"count down", "push.i 40\nconv.i.v\npop.v.v 3\ntop:\npush.v 3\npush.d 0.5\nconv.d.v\nset.v.v gt\nbf done\n"
                       "push.v 2\npush.v 1\nadd.v.v\npop.v.v 2\npush.v 3\npushi 2\nconv.i.v\nsub.v.v\npop.v.v 3\nb top\n",
         "push.v 3\npushi 2"},
        // Fifty steps of 0.1 miss 5 by less than epsilon: i < 5 no longer holds.
        {"epsilon", "top:\npush.v 3\npushi 5\nconv.i.v\nset.v.v lt\nbf done\n"
                    "push.v 2\npush.v 0\nmul.v.v\npop.v.v 2\npush.v 3\npush.d 0.1\nconv.d.v\nadd.v.v\npop.v.v 3\nb top\n",
         "push.v 3\npush.d 0.1"},
        // mod: by a local the loop only reads (a zero or near-zero y is the
        // handler's error), by a negative constant inside `L = X op (Y op z)`,
        // stored alone, as a chain's last step, and by a local the loop
        // counts down through zero (the rounds stop at that statement).
        {"s = s + i mod y", test + "push.v 2\npush.v 3\npush.v 1\nmod.v.v\nadd.v.v\npop.v.v 2\n" + step + "b top\n",
         "push.v 3\npushi 1"},
        {"s = x - i mod -2.5", test + "push.v 0\npush.v 3\npush.d -2.5\nconv.d.v\nmod.v.v\nsub.v.v\npop.v.v 2\n" + step +
                                    "b top\n",
         "push.v 3\npushi 1"},
        {"t = x mod y; s = s * 0.5 + t",
         test + "push.v 0\npush.v 1\nmod.v.v\npop.v.v 4\npush.v 2\npush.d 0.5\nconv.d.v\nmul.v.v\npush.v 4\nadd.v.v\n"
                "pop.v.v 2\n" + step + "b top\n",
         "push.v 3\npushi 1"},
        {"s = (i * -3 + x) mod y",
         test + "push.v 3\npushi -3\nconv.i.v\nmul.v.v\npush.v 0\nadd.v.v\npush.v 1\nmod.v.v\npop.v.v 2\n" + step +
             "b top\n",
         "push.v 3\npushi 1"},
        {"t = t - 0.25; s = s + i mod t",
         "push.v 0\npop.v.v 4\n" + test + "push.v 4\npush.d 0.25\nconv.d.v\nsub.v.v\npop.v.v 4\n"
             "push.v 2\npush.v 3\npush.v 4\nmod.v.v\nadd.v.v\npop.v.v 2\n" + step + "b top\n",
         "push.v 3\npushi 1"},
        // Down by 0.5 from 7 to -7 (negative dividends), x mod the counter
        // (the divisor the register the loop steps: zero at the middle).
        {"x mod i, i down by 0.5",
         "push.i 7\nconv.i.v\npop.v.v 3\ntop:\npush.v 3\npush.i -7\nconv.i.v\nset.v.v gt\nbf done\n"
         "push.v 2\npush.v 3\npush.v 1\nmod.v.v\nadd.v.v\npop.v.v 2\npush.v 0\npush.v 3\nmod.v.v\npop.v.v 4\n"
         "push.v 3\npush.d 0.5\nconv.d.v\nsub.v.v\npop.v.v 3\nb top\n",
         "push.v 3\npush.d 0.5"},
        // Remainders only fmod gives (a huge quotient; NaN or infinite x):
        // the rounds stop at the statement, which runs as fused.
        {"t = i * 1e300 mod 7.5; s = s + x mod 7.5",
         test + "push.v 3\npush.d 1e300\nconv.d.v\nmul.v.v\npush.d 7.5\nconv.d.v\nmod.v.v\npop.v.v 4\n"
                "push.v 2\npush.v 0\npush.d 7.5\nconv.d.v\nmod.v.v\nadd.v.v\npop.v.v 2\n" + step + "b top\n",
         "push.v 3\npushi 1"},
        // div: by a local the loop only reads, by a constant at a chain's end,
        // and by the counter (below 1 in size from the middle on: the handler's error).
        {"s = s + i div y", test + "push.v 2\npush.v 3\npush.v 1\nrem.v.v\nadd.v.v\npop.v.v 2\n" + step + "b top\n",
         "push.v 3\npushi 1"},
        {"t = (i * 7 + x) div -3",
         test + "push.v 3\npushi 7\nconv.i.v\nmul.v.v\npush.v 0\nadd.v.v\npushi -3\nconv.i.v\nrem.v.v\npop.v.v 4\n" +
             step + "b top\n",
         "push.v 3\npushi 1"},
        {"x div i, i down by 0.5",
         "push.i 7\nconv.i.v\npop.v.v 3\ntop:\npush.v 3\npush.i -7\nconv.i.v\nset.v.v gt\nbf done\n"
         "push.v 0\npush.v 3\nrem.v.v\npop.v.v 4\npush.v 2\npush.v 4\nadd.v.v\npop.v.v 2\n"
         "push.v 3\npush.d 0.5\nconv.d.v\nsub.v.v\npop.v.v 3\nb top\n",
         "push.v 3\npush.d 0.5"},
    };
    for (const auto& loop : loops) {
        const std::string body = start + loop.text + kLoopLocals;
        for (const Kind& x : kKinds) {
            for (const Kind& y : kKinds) {
                if (!IsFew(y) && &y != &kKinds[K_NAN] && &y != &kKinds[K_NEAR]) continue;
                const std::string prelude = Put(x, 0) + Put(y, 1);
                const std::string text = prelude + body;
                const uint32_t at = SizeOf(text.substr(0, text.find(loop.stepText, prelude.size() + start.size())));
                ASSERT_TRUE(vm::VM_IsCountedLoop(ExactFormAt(text, at))) << loop.name;
                const uint64_t before = vm::VM_CountedLoopRounds();
                CompareAt(text, {{at, vm::FUSED_ADD_STORE}}, std::string(loop.name) + " x=" + x.name + " y=" + y.name);
                // With reals the rounds ran in registers (y = 2.5 is too near for "i < y").
                if (&x == &kKinds[K_REAL] && &y == &kKinds[K_REAL] && std::strcmp(loop.name, "i < y") != 0) {
                    EXPECT_GT(vm::VM_CountedLoopRounds(), before) << loop.name;
                }
            }
        }
    }
    // A body that moves the bound keeps the step-compare: while (i < y) y = y - 0.25.
    {
        const std::string text = Put(kKinds[K_NEGATIVE], 0) + Put(kKinds[K_REAL], 1) + start +
                                 "top:\npush.v 3\npush.v 1\nset.v.v lt\nbf done\npush.v 1\npush.d 0.25\nconv.d.v\nsub.v.v\npop.v.v 1\n" +
                                 step + "b top\n" + kLoopLocals;
        const uint32_t at = SizeOf(text.substr(0, text.find("push.v 3\npushi 1")));
        EXPECT_EQ(ExactFormAt(text, at), vm::FUSED_STEP_COMPARE_LL);
        EXPECT_EQ(CompareAt(text, {{at, vm::FUSED_ADD_STORE}}, "bound moved").text,
                  "[refs 1 | 5: 0=-4 0=2 0=1.5 0=2 0=0]");
    }
    // The values themselves: s = 1.5 - 2.5 * 20; s = 1.5 * 2.5^50 after fifty steps of 0.1.
    const auto value = [&](const char* name, const Kind& x, const Kind& y) {
        for (const auto& loop : loops)
            if (std::strcmp(loop.name, name) == 0)
                return CompareAt(Put(x, 0) + Put(y, 1) + start + loop.text + kLoopLocals, {}, name).text;
        return std::string();
    };
    EXPECT_EQ(value("do-while", kKinds[K_REAL], kKinds[K_REAL]), "[refs 1 | 5: 0=2.5 0=2.5 0=-48.5 0=20 0=0]");
    double product = 1.5;
    for (int i = 0; i < 50; ++i) product *= 2.5;
    EXPECT_EQ(value("epsilon", kKinds[K_REAL], kKinds[K_REAL]),
              "[refs 1 | 5: 0=2.5 0=2.5 0=" + Describe(TypedValue_FromReal(product)) + " 0=4.9999999999999982 0=0]");
    EXPECT_EQ(value("NaN midway", kKinds[K_REAL], kKinds[K_REAL]), "[refs 1 | 5: 0=2.5 0=2.5 0=inf 0=nan 0=309]");
    EXPECT_EQ(value("i < y", kKinds[K_REAL], kKinds[K_NEAR]), "[refs 1 | 5: 0=2.5 0=2.5000000010000001 0=1.5 0=3 0=0]");
}

// A pump that records the loop's locals as it sees them, and may change one.
struct PumpRecord {
    std::vector<std::string> seen;
    std::function<void(int)> change;  // called with the pump's number
};
PumpRecord* g_Pump = nullptr;

bool RecordPump() {
    vm::VMState* s = vm::g_VMCurrent;
    if (g_Pump == nullptr || s == nullptr) return true;
    std::string text;
    for (int i = 0; i < 4; ++i) text += Describe(s->locals[static_cast<size_t>(i)]) + "/" + std::to_string(s->locals[static_cast<size_t>(i)].Kind()) + " ";
    g_Pump->seen.push_back(text);
    if (g_Pump->change) g_Pump->change(static_cast<int>(g_Pump->seen.size()));
    return true;
}

TEST_F(VmFuse, CountedLoopsPumpAtTheSameRoundsWithTheirLocalsStored) {
    // s = x * i + s for 10000 rounds (the pump runs every 4096 branches);
    // s is local 0, the bound 1, x 2 and i 3.
    const std::string text =
        "push.d 0.5\nconv.d.v\npop.v.v 2\npush.i 10000\nconv.i.v\npop.v.v 1\n"
        "pushi 0\nconv.i.v\npop.v.v 0\npushi 0\nconv.i.v\npop.v.v 3\n"
        "top:\npush.v 3\npush.v 1\nset.v.v lt\nbf done\n"
        "push.v 2\npush.v 3\nmul.v.v\npush.v 0\nadd.v.v\npop.v.v 0\n"
        "push.v 3\npushi 1\nconv.i.v\nadd.v.v\npop.v.v 3\nb top\n" + std::string(kLoopLocals);
    const std::vector<uint8_t> code = Assemble(text);
    g_CoreSeam.pumpMessages.Set(RecordPump);
    // What the pump may do between rounds: nothing; make x an int32 (the
    // rounds go one at a time), then a real again (in registers again); move
    // the bound; make the counter a bool (the loop starts over from 2). With
    // at least so many rounds in registers.
    const struct {
        const char* name;
        std::function<void(int)> change;
        uint64_t rounds;
    } changes[] = {
        {"nothing", nullptr, 9900},
        {"x int32 then real",
         [](int n) {
             vm::g_VMCurrent->locals[2] = n == 1 ? TypedValue_FromInt32(3) : TypedValue_FromReal(0.25);
         },
         5800},
        {"bound moved", [](int n) { if (n == 1) vm::g_VMCurrent->locals[1] = TypedValue_FromReal(5000.5); }, 4900},
        {"counter bool", [](int n) { if (n == 1) vm::g_VMCurrent->locals[3] = TypedValue_FromBool(true); }, 14000},
    };
    for (const auto& change : changes) {
        std::vector<std::string> seen[2];
        Outcome outcome[2];
        uint64_t rounds[2];
        for (int loops = 0; loops < 2; ++loops) {
            loops_ = loops == 1;
            PumpRecord record{{}, change.change};
            g_Pump = &record;
            const uint64_t before = vm::VM_CountedLoopRounds();
            outcome[loops] = RunOnce(code, true);
            rounds[loops] = vm::VM_CountedLoopRounds() - before;
            seen[loops] = record.seen;
        }
        EXPECT_EQ(rounds[0], 0u) << change.name;
        EXPECT_GT(rounds[1], change.rounds) << change.name;
        ASSERT_GE(seen[1].size(), 1u) << change.name;
        EXPECT_EQ(seen[1], seen[0]) << change.name;
        EXPECT_EQ(outcome[1].ok, outcome[0].ok) << change.name;
        EXPECT_EQ(outcome[1].error, outcome[0].error) << change.name;
        EXPECT_EQ(outcome[1].text, outcome[0].text) << change.name;
    }
    // The first pump comes at the 4096th branch: after the loop's test on entry
    // and 4095 steps, with s = 0.5 * (0 + 1 + ... + 4094).
    EXPECT_EQ(loops_, true);
    PumpRecord record;
    g_Pump = &record;
    RunOnce(code, true);
    ASSERT_EQ(record.seen.size(), 2u);
    EXPECT_EQ(record.seen[0], "4191232.5/0 10000/0 0.5/0 4095/0 ");
    // Short inner loops under an outer one: the pump falls due at every kind
    // of branch, among them the one that would go into the rounds.
    for (const int inner : {5, 12, 13}) {
        const std::string nested =
            "pushi 0\nconv.i.v\npop.v.v 0\npushi 0\nconv.i.v\npop.v.v 1\npush.d 0.5\nconv.d.v\npop.v.v 2\n"
            "outer:\npush.v 1\npush.i 3000\nconv.i.v\nset.v.v lt\nbf done\n"
            "pushi 0\nconv.i.v\npop.v.v 3\n"
            "inner:\npush.v 3\npush.i " + std::to_string(inner) + "\nconv.i.v\nset.v.v lt\nbf other\n"
            "push.v 2\npush.v 3\nmul.v.v\npush.v 0\nadd.v.v\npop.v.v 0\n"
            "push.v 3\npushi 1\nconv.i.v\nadd.v.v\npop.v.v 3\nb inner\n"
            "other:\npush.v 1\npushi 1\nconv.i.v\nadd.v.v\npop.v.v 1\nb outer\n" + std::string(kLoopLocals);
        std::vector<std::string> seen[2];
        for (int loops = 0; loops < 2; ++loops) {
            loops_ = loops == 1;
            PumpRecord nestedRecord;
            g_Pump = &nestedRecord;
            RunOnce(Assemble(nested), true);
            seen[loops] = nestedRecord.seen;
        }
        EXPECT_GE(seen[1].size(), 4u) << inner;
        EXPECT_EQ(seen[1], seen[0]) << inner;
    }
    g_Pump = nullptr;
    g_CoreSeam.pumpMessages.Reset();
}

TEST_F(VmFuse, CountedLoopsStopAtBreakpointsInsideThem) {
    // s = s + i, and s = s + i mod 7.5 (a nested store), the breakpoint on the operator.
    const struct {
        const char* body;
        double result;
    } bodies[] = {
        {"push.v 2\npush.v 3\nadd.v.v\npop.v.v 2\n", 9000.0 * 8999 / 2},
        {"push.v 2\npush.v 3\npush.d 7.5\nconv.d.v\nmod.v.v\nadd.v.v\npop.v.v 2\n", 31500.0},
        // t = (i mod 7) * 3; s = s + t: the first store one form of its own.
        {"push.v 3\npush.i 7\nconv.i.v\nmod.v.v\npush.i 3\nconv.i.v\nmul.v.v\npop.v.v 0\n"
         "push.v 2\npush.v 0\nadd.v.v\npop.v.v 2\n",
         80985.0},
    };
    for (const auto& b : bodies) {
        SCOPED_TRACE(b.body);
        const std::string text =
            "pushi 0\nconv.i.v\npop.v.v 2\npushi 0\nconv.i.v\npop.v.v 3\npush.i 9000\nconv.i.v\npop.v.v 1\n"
            "top:\npush.v 3\npush.v 1\nset.v.v lt\nbf done\n" + std::string(b.body) +
            "push.v 3\npushi 1\nconv.i.v\nadd.v.v\npop.v.v 3\nb top\n"
            "done:\npush.v 2\nret.v\n";
        const uint32_t add = SizeOf(text.substr(0, text.find(std::strstr(b.body, "mod") ? "mod.v.v" : "add.v.v")));
        const uint32_t step = SizeOf(text.substr(0, text.find("push.v 3\npushi 1")));
        std::vector<uint8_t> code = Assemble(text);
        VMBuffer buffer(code.data(), static_cast<uint32_t>(code.size()), 4, 0);
        ASSERT_TRUE(buffer.Prepare());
        EXPECT_EQ(buffer.decoded[step / 4].form, vm::FUSED_COUNTED_LOOP_LL);
        // A breakpoint in the body: no loop form, a stop every round.
        ASSERT_TRUE(vm::VM_AddBreakpoint(&buffer, add));
        EXPECT_EQ(buffer.decoded[step / 4].form, vm::FUSED_STEP_COMPARE_LL);
        vm::g_VMDebug.breaks = 0;
        ASSERT_TRUE(vm::VM_ExecBuffer(&buffer, nullptr, nullptr, &result, 0, nullptr)) << vm::VM_LastError();
        EXPECT_EQ(result.real, b.result);
        EXPECT_EQ(vm::g_VMDebug.breaks, 9000u);
        vm::VM_ClearBreakpoints();
        EXPECT_EQ(buffer.decoded[step / 4].form, vm::FUSED_COUNTED_LOOP_LL);
        // A breakpoint set by the pump while the loop runs in registers: every
        // round after that pump stops (4095 rounds ran before it).
        g_CoreSeam.pumpMessages.Set([] {
            if (g_Pump == nullptr) return true;
            g_Pump = nullptr;
            vm::VM_AddBreakpoint(vm::g_VMCurrent->buffer, g_BreakAt);
            vm::g_VMDebug.breaks = 0;
            return true;
        });
        PumpRecord armed;
        g_Pump = &armed;
        g_BreakAt = add;
        ASSERT_TRUE(vm::VM_ExecBuffer(&buffer, nullptr, nullptr, &result, 0, nullptr)) << vm::VM_LastError();
        EXPECT_EQ(result.real, b.result);
        EXPECT_EQ(vm::g_VMDebug.breaks, 9000u - 4095);
        vm::VM_ClearBreakpoints();
        g_CoreSeam.pumpMessages.Reset();
    }
}

TEST_F(VmFuse, CountedLoopsWithVariableUpdatesAgreeOverEveryKind) {
    // for (i = 0; i < N; i++) { self.v += y; global.w *= 1.5; s = s + i }: the
    // variables stand in registers beside the locals. Over every kind self.v
    // holds and a few of y, variables set elsewhere with flags, no world at
    // all, and N past the message pump's 4096 branches.
    const auto program = [](int32_t n) {
        return "push.d 0.5\nconv.d.v\npop.v.v global 2\npushi 0\nconv.i.v\npop.v.v 3\npushi 0\nconv.i.v\npop.v.v 4\n"
               "top:\npush.v 3\npush.i " + std::to_string(n) + "\nconv.i.v\nset.v.v lt\nbf done\n"
               "push.v self 3\npush.v 1\nadd.v.v\npop.v.v self 3\n"
               "pushg 2\npush.d 1.5\nconv.d.v\nmul.v.v\npop.v.v global 2\n"
               "push.v 4\npush.v 3\nadd.v.v\npop.v.v 4\n"
               "push.v 3\npushi 1\nconv.i.v\nadd.v.v\npop.v.v 3\nb top\n"
               "done:\npush.v 4\nret.v\n";
    };
    const std::string text = program(20);
    const uint32_t step = SizeOf(text.substr(0, text.find("push.v 3\npushi 1")));
    EXPECT_EQ(ExactFormAt(text, step), vm::FUSED_COUNTED_LOOP_LK);
    world_ = true;
    for (const Kind& x : kKinds) {
        const std::string setV = Put(x, 0) + (&x == &kKinds[K_UNSET] ? "" : "push.v 0\npop.v.v self 3\n");
        for (const Kind& y : kKinds) {
            if (!IsFew(y) && &y != &kKinds[K_NAN]) continue;
            const std::string prelude = setV + Put(y, 1);
            CompareAt(prelude + text, {{SizeOf(prelude) + step, vm::FUSED_ADD_STORE}},
                      std::string("V=") + x.name + " y=" + y.name);
        }
    }
    preset_ = true;
    const std::string prelude = Put(kKinds[K_REAL], 1);
    const Outcome o = CompareAt(prelude + text, {{SizeOf(prelude) + step, vm::FUSED_ADD_STORE}}, "preset");
    // 2.5 + 20 * 2.5, with no flags; 0.5 (written over the preset) * 1.5^20, with the preset's flags.
    EXPECT_EQ(o.variables, "0=52.5 flags 0; 0=1662.6283650398254 flags 5; ");
    const uint64_t before = vm::VM_CountedLoopRounds();
    CompareAt(prelude + program(10000), {}, "past the pump");
    EXPECT_GT(vm::VM_CountedLoopRounds() - before, 9000u);
    preset_ = false;
    world_ = false;
    CompareAt(prelude + text, {}, "no self");
}

TEST_F(VmFuse, ACountedLoopWhoseLocalsChangeKindBetweenRunsAgrees) {
    // for j < 3 { for i < 12 { s = s + x * y }; x = <kind> }: the inner loop
    // runs in registers with reals, then meets x of each kind.
    for (const Kind& k : kKinds) {
        const std::string text =
            "push.d 1.5\nconv.d.v\npop.v.v 0\npush.d 0.5\nconv.d.v\npop.v.v 1\npushi 0\nconv.i.v\npop.v.v 2\n"
            "pushi 0\nconv.i.v\npop.v.v 4\n"
            "outer:\npush.v 4\npushi 3\nconv.i.v\nset.v.v lt\nbf done\n"
            "pushi 0\nconv.i.v\npop.v.v 3\n"
            "inner:\npush.v 3\npushi 12\nconv.i.v\nset.v.v lt\nbf other\n"
            "push.v 0\npush.v 1\nmul.v.v\npush.v 2\nadd.v.v\npop.v.v 2\n"
            "push.v 2\npush.v 0\nadd.v.v\npop.v.v 2\n"
            "push.v 3\npushi 1\nconv.i.v\nadd.v.v\npop.v.v 3\nb inner\n"
            "other:\n" + Put(k, 0) + "push.v 4\npushi 1\nconv.i.v\nadd.v.v\npop.v.v 4\nb outer\n" + kLoopLocals;
        const uint32_t step = SizeOf(text.substr(0, text.find("push.v 3\npushi 1\n")));
        EXPECT_TRUE(vm::VM_IsCountedLoop(ExactFormAt(text, step)));
        const uint64_t before = vm::VM_CountedLoopRounds();
        CompareAt(text, {{step, vm::FUSED_ADD_STORE}}, std::string("x becomes ") + k.name);
        EXPECT_GT(vm::VM_CountedLoopRounds(), before) << k.name;
    }
    // A jump straight to the step: the body has not run, so s (written by
    // the loop) still holds whatever kind it had.
    for (const Kind& k : kKinds) {
        const std::string text = Put(kKinds[K_REAL], 0) + Put(k, 2) + "pushi 0\nconv.i.v\npop.v.v 3\nb other\n"
                                 "top:\npush.v 3\npushi 20\nconv.i.v\nset.v.v lt\nbf done\n"
                                 "push.v 2\npush.v 0\nadd.v.v\npop.v.v 2\n"
                                 "other:\npush.v 3\npushi 1\nconv.i.v\nadd.v.v\npop.v.v 3\nb top\n" + kLoopLocals;
        const uint32_t step = SizeOf(text.substr(0, text.find("other:")));
        EXPECT_TRUE(vm::VM_IsCountedLoop(ExactFormAt(text, step)));
        CompareAt(text, {{step, vm::FUSED_ADD_STORE}}, std::string("jump in, s ") + k.name);
    }
}

// `mod` in counted loops: a divisor the handler reports stops the rounds in
// registers at the statement that holds it, with what the statements before
// it wrote stored and nothing after it; a constant one keeps the loop out of
// the registers. The error and the variables are the plain code's.
TEST_F(VmFuse, CountedLoopsWithModStopWhereThePlainCodeReports) {
    // while (i > -5) { global.2 *= 1.5; s = x mod i; self.3 += x; i -= 1 }
    // (x local 0 = 2.5, s local 1, i local 2: the divisor is the counter).
    const std::string body =
        "top:\npush.v 2\npush.i -5\nconv.i.v\nset.v.v gt\nbf done\n"
        "pushg 2\npush.d 1.5\nconv.d.v\nmul.v.v\npop.v.v global 2\n"
        "push.v 0\npush.v 2\nmod.v.v\npop.v.v 1\n"
        "push.v self 3\npush.v 0\nadd.v.v\npop.v.v self 3\n"
        "other:\npush.v 2\npushi 1\nconv.i.v\nsub.v.v\npop.v.v 2\nb top\n"
        "done:\npush.v 1\nret.v\n";
    const std::string x = "push.d 2.5\nconv.d.v\npop.v.v 0\npushi 0\nconv.i.v\npop.v.v 1\n";
    const struct {
        const char* name;
        std::string start;
        const char* variables;  // self.3 and global.2 after the run (set elsewhere to 2.5 with flags 5)
    } cases[] = {
        // Into the step first: the body's first round runs in registers and
        // stops at once (i = 0); self.3 keeps what it held, flags and all.
        {"stopped in the first round", x + "pushi 1\nconv.i.v\npop.v.v 2\nb other\n",
         "0=2.5 flags 5; 0=3.75 flags 5; "},
        // One round as fused, two in registers, then i = 0.
        {"stopped in a later round", x + "pushi 3\nconv.i.v\npop.v.v 2\n", "0=10 flags 0; 0=12.65625 flags 5; "},
        // A divisor that never reaches zero: the whole loop.
        {"never stopped", x + "push.d 3.5\nconv.d.v\npop.v.v 2\n", "0=25 flags 0; 0=96.1083984375 flags 5; "},
    };
    world_ = true;
    preset_ = true;
    for (const auto& c : cases) {
        const std::string text = c.start + body;
        const uint32_t at = SizeOf(text.substr(0, text.find("other:")));
        EXPECT_TRUE(vm::VM_IsCountedLoop(ExactFormAt(text, at))) << c.name;
        const uint64_t before = vm::VM_CountedLoopRounds();
        const Outcome o = CompareAt(text, {}, c.name);
        EXPECT_GT(vm::VM_CountedLoopRounds(), before) << c.name;
        EXPECT_EQ(o.variables, c.variables) << c.name;
        EXPECT_EQ(o.error, std::strcmp(c.name, "never stopped") == 0 ? "" : "DoMod :: Divide by zero") << c.name;
    }
    world_ = false;
    preset_ = false;
    // A constant divisor the handler reports: no loop in registers, the same error.
    const std::string zero = "push.d 2.5\nconv.d.v\npop.v.v 0\npushi 0\nconv.i.v\npop.v.v 1\npushi 0\nconv.i.v\npop.v.v 2\n"
                             "top:\npush.v 2\npushi 20\nconv.i.v\nset.v.v lt\nbf done\n"
                             "push.v 1\npush.v 0\npush.d 1e-11\nconv.d.v\nmod.v.v\nadd.v.v\npop.v.v 1\n"
                             "push.v 2\npushi 1\nconv.i.v\nadd.v.v\npop.v.v 2\nb top\ndone:\npush.v 1\nret.v\n";
    EXPECT_EQ(ExactFormAt(zero, SizeOf(zero.substr(0, zero.find("push.v 2\npushi 1")))), vm::FUSED_STEP_COMPARE_LK);
    EXPECT_EQ(CompareAt(zero, {}, "constant zero").error, "DoMod :: Divide by zero");
}

// A counted loop's test in registers under every compare and epsilon: the
// rounds stop where the plain compare stops (an epsilon of 0, a small one,
// one wider than a step; an infinite one, under which only the strict tests
// end, and never hold).
TEST_F(VmFuse, CountedLoopsStopWhereThePlainCompareStopsForEveryCodeAndEpsilon) {
    const struct {
        const char* code;
        const char* start;  // the counter's first value
        const char* step;   // added each round
        const char* bound;
    } loops[] = {
        {"lt", "0", "0.25", "20"}, {"le", "0", "0.25", "20"}, {"ne", "0", "0.25", "20"},
        {"gt", "20", "-0.25", "0"}, {"ge", "20", "-0.25", "0"}, {"ne", "20", "-0.25", "0"},
        {"lt", "0", "0.1", "20"},   {"ge", "20", "-0.1", "0"},
    };
    const double savedEpsilon = g_MathEpsilon;
    for (const double epsilon : {0.0, 1e-5, 0.3, std::numeric_limits<double>::infinity()})
        for (const auto& l : loops) {
            // An infinite epsilon makes every difference equal: only the strict tests end.
            if (std::isinf(epsilon) && std::strcmp(l.code, "lt") != 0 && std::strcmp(l.code, "gt") != 0) continue;
            g_MathEpsilon = epsilon;
            const std::string text =
                std::string("push.d ") + l.start + "\nconv.d.v\npop.v.v 3\npushi 0\nconv.i.v\npop.v.v 2\n"
                "top:\npush.v 3\npush.d " + l.bound + "\nconv.d.v\nset.v.v " + l.code + "\nbf done\n"
                "push.v 2\npush.v 3\npush.d 3.5\nconv.d.v\nmod.v.v\nadd.v.v\npop.v.v 2\n"
                "push.v 3\npush.d " + l.step + "\nconv.d.v\nadd.v.v\npop.v.v 3\nb top\n"
                "done:\npush.v 2\npushi 0\npop.v.v local 5 idx\npush.v 3\npushi 1\npop.v.v local 5 idx\n"
                "push.v 5\nret.v\n";
            const std::string label = std::string(l.code) + " from " + l.start + " by " + l.step + ", epsilon " +
                                      std::to_string(epsilon);
            const uint32_t at = SizeOf(text.substr(0, text.find("push.v 3\npush.d " + std::string(l.step))));
            EXPECT_TRUE(vm::VM_IsCountedLoop(ExactFormAt(text, at))) << label;
            const uint64_t before = vm::VM_CountedLoopRounds();
            EXPECT_TRUE(CompareAt(text, {}, label).ok) << label;
            if (!std::isinf(epsilon)) {
                EXPECT_GT(vm::VM_CountedLoopRounds(), before) << label;
            }
        }
    g_MathEpsilon = savedEpsilon;
}

// A counter that starts as an int32 (`i = 0` stored as an integer item) or
// an int64: the first round's step makes it a real, and the rounds after it
// run in registers, `mod` and `div` of the counter as the plain code has them.
TEST_F(VmFuse, ACountedLoopWhoseCounterStartsAsAnIntegerAgrees) {
    for (const char* start : {"pushi -40\npop.v.i 3\n", "push.l -40\npop.v.l 3\n", "push.d -40\nconv.d.v\npop.v.v 3\n"}) {
        const std::string text =
            std::string(start) + "pushi 0\nconv.i.v\npop.v.v 2\npushi 0\nconv.i.v\npop.v.v 4\n"
            "top:\npush.v 3\npush.i 40\nconv.i.v\nset.v.v lt\nbf done\n"
            "push.v 2\npush.v 3\npush.d 7.5\nconv.d.v\nmod.v.v\nadd.v.v\npop.v.v 2\n"
            "push.v 4\npush.v 3\npush.i 3\nconv.i.v\nrem.v.v\nsub.v.v\npop.v.v 4\n"
            "push.v 3\npush.d 0.5\nconv.d.v\nadd.v.v\npop.v.v 3\nb top\n"
            "done:\npush.v 2\npushi 0\npop.v.v local 5 idx\npush.v 3\npushi 1\npop.v.v local 5 idx\n"
            "push.v 4\npushi 2\npop.v.v local 5 idx\npush.v 5\nret.v\n";
        const uint32_t at = SizeOf(text.substr(0, text.find("push.v 3\npush.d 0.5")));
        EXPECT_TRUE(vm::VM_IsCountedLoop(ExactFormAt(text, at))) << start;
        const uint64_t before = vm::VM_CountedLoopRounds();
        const Outcome o = CompareAt(text, {}, start);
        EXPECT_GT(vm::VM_CountedLoopRounds() - before, 100u) << start;
        // Sums over i = -40, -39.5, ..., 39.5 of i mod 7.5 and of -(i div 3).
        double s = 0, t = 0;
        for (int k = -80; k < 80; ++k) {
            s += std::fmod(k * 0.5, 7.5);
            t -= static_cast<double>(static_cast<int64_t>(k * 0.5) / 3);
        }
        EXPECT_EQ(o.text, "[refs 1 | 3: 0=" + Describe(TypedValue_FromReal(s)) + " 0=40 0=" + Describe(TypedValue_FromReal(t)) + "]")
            << start;
    }
}

// The report of a `mod` by zero met in a counted loop's rounds names the
// statement's line, as the plain code's does.
TEST_F(VmFuse, AModByZeroInACountedLoopReportsItsOwnLine) {
    // One statement a line (the report shows its text).
    const std::vector<std::string> lines = {
        "pushi 6;conv.i.v;pop.v.v 0",                           // i = 6
        "push.d 7.5;conv.d.v;pop.v.v 2;pushi 0;conv.i.v;pop.v.v 3",  // x = 7.5; s = 0
        "top:;push.v 0;push.i -5;conv.i.v;set.v.v gt;bf done",  // while (i > -5)
        "push.v 3;push.v 2;add.v.v;pop.v.v 3",                  // s = s + x
        "push.v 2;push.v 0;mod.v.v;pop.v.v 1",                  // y = x mod i
        "push.v 0;pushi 1;conv.i.v;sub.v.v;pop.v.v 0;b top",   // i = i - 1
        "done:;push.v 3;ret.v",
    };
    std::string source, text;
    std::vector<uint32_t> table;
    for (const std::string& line : lines) {
        std::string code = line;
        for (char& ch : code)
            if (ch == ';') ch = '\n';
        code += "\n";
        // Looked up just past the line's first word (a label takes none).
        table.push_back(SizeOf(text) + 4);
        table.push_back(static_cast<uint32_t>(source.size()));
        source += line + "\n";
        text += code;
    }
    const std::vector<uint8_t> bytes = Assemble(text);
    VMBuffer lineTable(reinterpret_cast<const uint8_t*>(table.data()), static_cast<uint32_t>(table.size() * 4), 0, 0);
    std::string reports[3];
    uint64_t rounds[3];
    const bool savedWatch = g_ErrorWatchEvaluating;
    g_ErrorWatchEvaluating = false;
    g_ErrorChildGame = true;  // the report is made, the process stays
    for (int run = 0; run < 3; ++run) {
        VMBuffer buffer(bytes.data(), static_cast<uint32_t>(bytes.size()), 4, 0);
        buffer.fuse = run < 2;
        buffer.fuseLoops = run == 0;
        CCode unit(-1, 0);
        unit.name = "gml_Script_modloop";
        unit.sourceText = source.c_str();
        unit.lineTable = &lineTable;
        g_ErrorFatalLatch = false;
        g_ErrorLast = RefString_Release(g_ErrorLast);
        const uint64_t before = vm::VM_CountedLoopRounds();
        testing::internal::CaptureStdout();
        TypedValue_Free(result);
        EXPECT_FALSE(vm::VM_ExecUnit(&buffer, &unit, nullptr, nullptr, &result, 0, nullptr));
        testing::internal::GetCapturedStdout();
        rounds[run] = vm::VM_CountedLoopRounds() - before;
        ASSERT_NE(g_ErrorLast, nullptr);
        reports[run] = g_ErrorLast->text;
    }
    g_ErrorChildGame = false;
    g_ErrorFatalLatch = false;
    g_PendingRoom = -1;
    g_ErrorWatchEvaluating = savedWatch;
    EXPECT_GT(rounds[0], 3u);  // i = 5 .. 1 in registers
    EXPECT_EQ(rounds[1], 0u);
    EXPECT_NE(reports[0].find("DoMod :: Divide by zero\n at gml_Script_modloop (line 5) - push.v 2;push.v 0;mod.v.v;pop.v.v 1\n"),
              std::string::npos)
        << reports[0];
    EXPECT_EQ(reports[0], reports[2]);
    EXPECT_EQ(reports[1], reports[2]);
}

}  // namespace

namespace {

// Code that pushes one argument of each kind the fused returns tell apart.
const char* const kArgumentKinds[] = {
    "push.d 4\nconv.d.v\n", "push.d -0.5\nconv.d.v\n", "pushi 0\nconv.i.v\n", "push.s 1\nconv.s.v\n",
    "pushi 3\nconv.i.v\ncall vmf_int32 1\n", "push.b 1\nconv.b.v\n", "call vmf_undefined 0\n",
};

std::string Replaced(std::string text, const std::string& key, const std::string& with) {
    for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), with);
    return text;
}

}  // namespace

// Scripts that answer from their operands (`return argument0 + 1`, a
// variable of self or of the global object with an argument, an argument
// alone, op.v.v straight before ret.v) and calls answered without entering
// such a script: the same answer, kind, variables and error text as the
// plain code and as the handler path the debugger runs, for arguments of
// every kind, 0 to 3 of them, from a loop, inside `with`, in a recursion and
// in a recursion that passes the call-depth limit.
TEST_F(VmFuse, ReturnsAndCallsAnsweredAtTheCallAgreeWithThePlainCode) {
    UseTestStrings();
    if (BuiltinVariable_Find("argument0") < 0) builtinvar::RegisterArguments();
    world_ = true;
    struct Callee {
        const char* body;  // A0.. stand for argument rows, AC for argument_count
        uint8_t first;     // the form expected at its first word
    };
    const Callee callees[] = {
        {"pushb A0\npushi 1\nconv.i.v\nadd.v.v\nret.v", vm::FUSED_RETURN},
        {"pushb A1\npushb A0\nsub.v.v\nret.v", vm::FUSED_RETURN},
        {"push.d 2.5\nconv.d.v\npushb A2\nmul.v.v\nret.v", vm::FUSED_RETURN},
        {"pushb AC\npushb A0\ndiv.v.v\nret.v", vm::FUSED_RETURN},
        {"pushb A0\nret.v", vm::FUSED_RETURN},
        {"push.d 7.25\nconv.d.v\nret.v", vm::FUSED_RETURN},
        {"push.v self 3\npushb A0\nadd.v.v\nret.v", vm::FUSED_RETURN},
        {"push.v global 2\npushb A1\ndiv.v.v\nret.v", vm::FUSED_RETURN},
        {"pushg 2\nret.v", vm::FUSED_RETURN},
        {"push.v self 3\nret.v", vm::FUSED_RETURN},
        // A local not yet set: the plain code's error.
        {"push.v 0\npushb A0\nadd.v.v\nret.v", vm::FUSED_RETURN},
        // A fused return after a statement, and one with a text beneath it.
        {"pushb A0\npop.v.v 1\npush.v 1\npushb A1\nsub.v.v\nret.v", vm::FUSED_ARGUMENT_STORE},
        {"pushb A0\npop.v.v 1\npush.v 1\nret.v", vm::FUSED_ARGUMENT_STORE},
        // Statements first: arguments stored into locals, a local that held a text, a shaped return.
        {"pushb A1\npop.v.v 1\npushb A0\npop.v.v 0\npush.v 0\npush.v 1\nmul.v.v\nret.v", vm::FUSED_ARGUMENT_STORE},
        {"push.s 2\nconv.s.v\npop.v.v 1\npushb A0\npop.v.v 1\npush.v 1\npush.d 0.5\nconv.d.v\nsub.v.v\nret.v",
         vm::LOOP_HANDLER},
        {"pushb AC\npop.v.v 1\npush.v 1\nret.v", vm::LOOP_PUSH_ARGUMENT},
        {"push.v 1\nret.v", vm::FUSED_RETURN_LOCAL},
        {"push.s 2\nconv.s.v\npushb A0\npushb A1\nmul.v.v\nret.v", 0},
        // op.v.v; ret.v
        {"pushb A0\npushb A1\ncall vmt_echo 1\ndiv.v.v\nret.v", 0},
    };
    // Where the call is made from: CALL stands for the arguments and the call.
    const char* const contexts[] = {
        // Three times in a loop (the first call makes the entry ready).
        "pushi 0\nconv.i.v\npop.v.v 2\ntop:\npush.v 2\npushi 3\nconv.i.v\nset.v.v lt\nbf done\n"
        "CALL\npop.v.v 1\npush.v 2\npushi 1\nconv.i.v\nadd.v.v\npop.v.v 2\nb top\ndone:\npush.v 1\nret.v",
        // Inside `with` (self as the target), twice.
        "pushi -1\npushenv end\nbody:\nCALL\npop.v.v 1\nCALL\npop.v.v 1\nend:\npopenv body\npush.v 1\nret.v",
    };
    const std::string rows[] = {"id:" + std::to_string(BuiltinVariable_Find("argument0")),
                                "id:" + std::to_string(BuiltinVariable_Find("argument1")),
                                "id:" + std::to_string(BuiltinVariable_Find("argument2")),
                                "id:" + std::to_string(BuiltinVariable_Find("argument_count"))};
    // Every script's buffer fused or not, its entries made again.
    const auto fuseAll = [&](bool fuse) {
        for (auto& unit : scripts) {
            unit->bytecode->fuse = fuse;
            if (unit->bytecode->prepared) vm::VM_FuseBuffer(*unit->bytecode);
        }
        vm::VM_ForgetScripts();
    };
    for (const Callee& callee : callees) {
        std::string body = Replaced(Replaced(Replaced(callee.body, "A0", rows[0]), "A1", rows[1]), "A2", rows[2]);
        body = Replaced(body, "AC", rows[3]);
        const int32_t index = AddScript(body.c_str());
        for (int32_t count = 0; count <= 3; ++count)
            for (const char* kind : kArgumentKinds)
                for (const char* context : contexts)
                    for (const bool preset : {false, true}) {
                        preset_ = preset;
                        // The arguments: `kind` first, then reals.
                        std::string call;
                        for (int32_t i = count - 1; i >= 0; --i) call += i == 0 ? kind : "push.d 3\nconv.d.v\n";
                        call += "call script:" + std::to_string(index) + " " + std::to_string(count);
                        const std::string text = Replaced(context, "CALL", call);
                        const std::vector<uint8_t> code = Assemble(text);
                        const std::string label = std::string(callee.body) + " | " + kind + " x" +
                                                  std::to_string(count) + " | " + context;
                        fuseAll(false);
                        const Outcome plain = RunOnce(code, false);
                        fuseAll(true);
                        const Outcome fused = RunOnce(code, true);
                        fuseAll(true);
                        ExpectOtherRunsLikePlain(code, plain, fused, label);
                    }
        if (callee.first != 0) {
            EXPECT_EQ(scripts[static_cast<size_t>(index)]->bytecode->decoded[0].form, callee.first) << callee.body;
        }
    }
    // Spot checks: a call answered at the call, and its answer.
    const int32_t plus = 0;  // argument0 + 1
    preset_ = false;
    const std::string loop = Replaced(contexts[0], "CALL", "push.d 4\nconv.d.v\ncall script:" + std::to_string(plus) + " 1");
    const uint32_t callAt = SizeOf(loop.substr(0, loop.find("call script")));
    std::vector<uint8_t> forms;
    const Outcome o = RunOnce(Assemble(loop), true, {callAt}, &forms);
    EXPECT_EQ(o.text, "5");
    EXPECT_EQ(forms[0], vm::LOOP_CALL_LEAF);
    // Inside `with`, the variable of self plus the argument (2.5 + 4).
    preset_ = true;
    const int32_t method = 6;  // self.3 + argument0
    const Outcome with = RunOnce(
        Assemble(Replaced(contexts[1], "CALL", "push.d 4\nconv.d.v\ncall script:" + std::to_string(method) + " 1")), true);
    EXPECT_TRUE(with.ok) << with.error;
    EXPECT_EQ(with.text, "6.5");
}

// Recursion through fused returns (fib, whose `add.v.v; ret.v` is one form),
// and a recursion that calls a script answered at the call on every level
// until the call-depth limit stops it: the same answers and errors fused,
// plain and on the handler path.
TEST_F(VmFuse, RecursionThroughFusedReturnsAgreesUpToTheDepthLimit) {
    if (BuiltinVariable_Find("argument0") < 0) builtinvar::RegisterArguments();
    const std::string a0 = "pushb id:" + std::to_string(BuiltinVariable_Find("argument0"));
    // 0: fib; 1: argument0 * 2; 2: r(n) = leaf(n) then r(n + 1), without end.
    AddScript((a0 + "\npop.v.v 0\npush.v 0\npushi 2\nconv.i.v\nset.v.v lt\nbf recurse\npush.v 0\nret.v\n"
                    "recurse:\npush.v 0\npushi 1\nconv.i.v\nsub.v.v\ncall script:0 1\n"
                    "push.v 0\npushi 2\nconv.i.v\nsub.v.v\ncall script:0 1\nadd.v.v\nret.v").c_str());
    AddScript((a0 + "\npushi 2\nconv.i.v\nmul.v.v\nret.v").c_str());
    AddScript((a0 + "\ncall script:1 1\npopz.v\n" + a0 + "\npushi 1\nconv.i.v\nadd.v.v\ncall script:2 1\nret.v").c_str());
    EXPECT_EQ(scripts[0]->bytecode->Prepare(), true);
    for (const auto& [program, expected] :
         std::vector<std::pair<std::string, std::string>>{{"pushi 15\nconv.i.v\ncall script:0 1\nret.v", "610"},
                                                          {"pushi 0\nconv.i.v\ncall script:2 1\nret.v", ""}}) {
        Outcome outcomes[3];
        for (int32_t way = 0; way < 3; ++way) {
            for (auto& unit : scripts) {
                unit->bytecode->fuse = way != 1;
                if (unit->bytecode->prepared) vm::VM_FuseBuffer(*unit->bytecode);
            }
            vm::VM_ForgetScripts();
            vm::g_VMDebug.connected = way == 2;
            outcomes[way] = RunOnce(Assemble(program), way != 1);
            vm::g_VMDebug.connected = false;
        }
        EXPECT_EQ(outcomes[0].text, expected) << program;
        for (const Outcome& o : {outcomes[0], outcomes[2]}) {
            EXPECT_EQ(o.ok, outcomes[1].ok) << program;
            EXPECT_EQ(o.error, outcomes[1].error) << program;
            EXPECT_EQ(o.text, outcomes[1].text) << program;
        }
    }
    EXPECT_EQ(scripts[0]->bytecode->decoded[scripts[0]->bytecode->start[scripts[0]->bytecode->start.size() - 3] / 4].form,
              vm::FUSED_STACK_RETURN_ADD);
    EXPECT_NE(RunOnce(Assemble("pushi 0\nconv.i.v\ncall script:2 1\nret.v"), true).error.find("stack overflow"),
              std::string::npos);
}

// A breakpoint in a script whose calls are answered at the call (on its
// first word, or on its ret.v) stops every call; without it the calls are
// answered at the call again.
TEST_F(VmFuse, ABreakpointInAScriptAnsweredAtTheCallStopsEveryCall) {
    if (BuiltinVariable_Find("argument0") < 0) builtinvar::RegisterArguments();
    const std::string callee = "pushb id:" + std::to_string(BuiltinVariable_Find("argument0")) +
                               "\npushi 1\nconv.i.v\nadd.v.v\nret.v";
    AddScript(callee.c_str());
    const std::string text =
        "pushi 0\nconv.i.v\npop.v.v 1\npushi 0\nconv.i.v\npop.v.v 2\ntop:\npush.v 2\npushi 3\nconv.i.v\nset.v.v lt\n"
        "bf done\npush.v 2\ncall script:0 1\npush.v 1\nadd.v.v\npop.v.v 1\n"
        "push.v 2\npushi 1\nconv.i.v\nadd.v.v\npop.v.v 2\nb top\ndone:\npush.v 1\nret.v";
    const uint32_t callAt = SizeOf(text.substr(0, text.find("call script")));
    std::vector<uint8_t> code = Assemble(text);
    VMBuffer buffer(code.data(), static_cast<uint32_t>(code.size()), 4, 0);
    VMBuffer& script = *scripts[0]->bytecode;
    const uint32_t retAt = SizeOf(callee.substr(0, callee.find("ret.v")));
    for (const uint32_t at : {0u, retAt}) {
        for (const bool stop : {false, true, false}) {
            if (stop) {
                ASSERT_TRUE(vm::VM_AddBreakpoint(&script, at));
            }
            vm::g_VMDebug.breaks = 0;
            TypedValue_Free(result);
            ASSERT_TRUE(vm::VM_ExecBuffer(&buffer, nullptr, nullptr, &result, 0, nullptr)) << vm::VM_LastError();
            EXPECT_EQ(result.real, 6);  // 1 + 2 + 3
            EXPECT_EQ(vm::g_VMDebug.breaks, stop ? 3u : 0u) << at;
            const uint8_t first = !stop ? vm::FUSED_RETURN : at == 0 ? vm::LOOP_HANDLER : vm::LOOP_PUSH_ARGUMENT;
            EXPECT_EQ(script.decoded[0].form, first) << at;
            EXPECT_EQ(buffer.decoded[callAt / 4].form, vm::LOOP_CALL_LEAF);
            vm::VM_ClearBreakpoints();
        }
    }
}

// ---- built-in calls fed from locals, their answers stored in place ----

// `s = s op f(..., y)` in a loop and inside `with`: the local's push into the
// call (push.v L; call) and the operator and store over the call's answer
// (op.v.v; pop.v.v L) agree with the plain code, with counted loops and
// without, and on the handler path the debugger runs, for accumulators and
// arguments of every kind, built-ins that answer any kind, that throw, and
// a call with the wrong number of arguments.
TEST_F(VmFuse, BuiltinCallsFedFromLocalsAndTheirAnswersStoredAgree) {
    UseTestStrings();
    world_ = true;
    const char* const calls[] = {
        "push.v 1\ncall vmt_echo 1",
        "push.v 1\ncall vmf_int32 1",
        "push.v 0\npush.v 1\ncall vmf_second 2",
        "push.v 1\npush.v 0\ncall vmf_second 2",
        "push.v self 3\npush.v 1\ncall vmf_second 2",
        "push.v 1\ncall vmf_throw 1",
        "push.v 0\npush.v 1\ncall vmt_echo 2",  // one argument too many
        "push.v 1\ncall vmf_replaced 1",         // the registry changes at every call
        // Quiet on reals: the other kinds (and the debugger's run) take the full call.
        "push.v 1\ncall vmf_quiet_half 1",
        "push.v 0\npush.v 1\ncall vmf_quiet_pair 2",
    };
    const char* const operators[] = {"add.v.v", "sub.v.v", "mul.v.v", "div.v.v"};
    const char* const contexts[] = {
        // Four rounds of a counted loop: i in local 3.
        "pushi 0\nconv.i.v\npop.v.v 3\ntop:\npush.v 3\npushi 4\nconv.i.v\nset.v.v lt\nbf done\n"
        "push.v 2\nCALL\nOP\npop.v.v 2\npush.v 3\npushi 1\nconv.i.v\nadd.v.v\npop.v.v 3\nb top\n"
        "done:\npush.v 2\nret.v",
        // Inside `with` (self as the target), twice.
        "pushi -1\npushenv done\nbody:\npush.v 2\nCALL\nOP\npop.v.v 2\npush.v 2\nCALL\nOP\npop.v.v 2\n"
        "done:\npopenv body\npush.v 2\nret.v",
        // The answer kept, and the argument's local given back: a value it
        // owns shows the references it holds then.
        "CALL\npop.v.v 4\nCALL\npop.v.v 4\npush.v 1\nret.v",
    };
    for (const char* call : calls)
        for (size_t op = 0; op < std::size(operators); ++op)
            for (const char* context : contexts)
                for (const Kind& sum : kKinds)
                    for (const Kind& y : kKinds) {
                        if (op > 0 && (!IsFew(sum) || !IsFew(y))) continue;
                        const std::string round = Replaced(Replaced(context, "CALL", call), "OP", operators[op]);
                        const std::string text = Put(sum, 2) + Put(y, 1) + Put(kKinds[K_NEGATIVE], 0) + round;
                        const std::string label = std::string(call) + " | " + operators[op] + " | s=" + sum.name +
                                                  " y=" + y.name + " | " + context;
                        const std::vector<uint8_t> code = Assemble(text);
                        // Where the pushed local before the call and the operator lie.
                        // (`pushenv` takes a label: one just after it keeps its size.)
                        const std::string head =
                            Replaced(text.substr(0, text.find(call)), "pushenv done", "pushenv here\nhere:");
                        const uint32_t pushAt = SizeOf(head + std::string(call).substr(0, std::string(call).rfind("push.v")));
                        const uint32_t opAt = SizeOf(head + call + "\n");
                        // `push.v 2` before a call of one pushed local, then the
                        // operator and the store: the whole statement is one form.
                        const bool fromSelf = std::strncmp(call, "push.v self", 11) == 0;
                        const bool oneLocal = std::strstr(call, "\npush.v") == nullptr;
                        const bool statement = std::strstr(context, "push.v 2\nCALL\nOP\npop.v.v 2") != nullptr;
                        const uint32_t accumulatorAt = statement ? SizeOf(head) - 8 : pushAt;
                        preset_ = true;
                        const Outcome plain = RunOnce(code, false);
                        std::vector<uint8_t> forms;
                        const Outcome fused = RunOnce(code, true, {pushAt, opAt, accumulatorAt}, &forms);
                        EXPECT_EQ(forms[0], vm::FUSED_PUSH_CALL) << label;
                        if (std::strstr(context, "OP") != nullptr) {
                            EXPECT_EQ(forms[1], vm::FUSED_STACK_ADD_STORE + op) << label;
                        }
                        if (statement) {
                            const size_t expectedForm = oneLocal   ? vm::FUSED_CALL_ADD_STORE + op
                                                        : fromSelf ? size_t{vm::LOOP_PUSH_LOCAL}
                                                                   : size_t{vm::FUSED_PUSH_CALL};
                            EXPECT_EQ(forms[2], expectedForm) << label;
                        }
                        ExpectOtherRunsLikePlain(code, plain, fused, label);
                    }
    // Spot checks: reals summed in the loop, an int32 answer, the throw and the count.
    const auto run = [&](const char* call, const Kind& sum, const Kind& y) {
        return RunOnce(Assemble(Put(sum, 2) + Put(y, 1) + Put(kKinds[K_NEGATIVE], 0) +
                                Replaced(Replaced(contexts[0], "CALL", call), "OP", "add.v.v")),
                       true);
    };
    EXPECT_EQ(run(calls[0], kKinds[K_REAL], kKinds[K_NEGATIVE]).text, "-13.5");
    EXPECT_EQ(run(calls[1], kKinds[K_ZERO], kKinds[K_REAL]).text, "8");
    // The argument pushed first is the built-in's second (2.5 + 4 x -4, then 2.5 + 4 x 2.5).
    EXPECT_EQ(run(calls[2], kKinds[K_REAL], kKinds[K_REAL]).text, "-13.5");
    EXPECT_EQ(run(calls[3], kKinds[K_REAL], kKinds[K_REAL]).text, "12.5");
    const Outcome thrown = run(calls[5], kKinds[K_REAL], kKinds[K_REAL]);
    EXPECT_FALSE(thrown.ok);
    EXPECT_NE(thrown.error.find("2.5"), std::string::npos) << thrown.error;
    const Outcome count = run(calls[6], kKinds[K_REAL], kKinds[K_REAL]);
    EXPECT_FALSE(count.ok);
    EXPECT_NE(count.error.find("wrong number of arguments"), std::string::npos) << count.error;
    // 2.5 + 4 x 1.25; 2.5 + 4 x (2.5 - 2 x -4) (the argument pushed last is the first).
    EXPECT_EQ(run(calls[8], kKinds[K_REAL], kKinds[K_REAL]).text, "7.5");
    EXPECT_EQ(run(calls[9], kKinds[K_REAL], kKinds[K_REAL]).text, "44.5");
    // An argument a quiet built-in cannot read is still reported under its name.
    for (const int y : {K_UNDEFINED, K_ARRAY}) {
        const Outcome wrong = run(calls[8], kKinds[K_REAL], kKinds[y]);
        EXPECT_FALSE(wrong.ok);
        EXPECT_EQ(wrong.error, "error in built-in vmf_quiet_half");
    }
}

// The find built-in's row in turn: the map's own function and one that
// answers 42 (each call swaps them, so four rounds end with the map's).
TBuiltinFunction g_MapFind = nullptr;
void F_FortyTwo(TypedValue& result, CInstance*, CInstance*, int, TypedValue*) { Builtin_SetReal(result, 42); }
void F_SwapFind(TypedValue&, CInstance*, CInstance*, int, TypedValue*) {
    int32_t id;
    const char* name;
    TBuiltinFunction now;
    int32_t count;
    uint8_t flag;
    Function_Find("ds_map_find_value", &id);
    Function_GetInfo(id, &name, &now, &count, &flag);
    Function_Replace("ds_map_find_value", now == g_MapFind ? F_FortyTwo : g_MapFind);
}

// Its argument's real (0 for another kind) with flags of its own: a key the
// map keeps with its flags.
void F_Flagged(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) {
    result = TypedValue_FromReal(args[0].Kind() == VALUE_REAL ? args[0].real : 0.0);
    result.flags = 5;
}

// A map of one bucket: its keys' order is the order they came in.
void F_OneChainMap(TypedValue& result, CInstance*, CInstance*, int, TypedValue*) {
    const int32_t index = DS_AllocMapIndex();
    DS_InstallMap(index, new CDS_Map(1));
    Builtin_SetReal(result, index);
}

// The map at an index moved to the lowest free index (answered), and a new
// map made at the old one: the old map object lives on under another index.
void F_MoveMap(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) {
    const int32_t from = static_cast<int32_t>(args[0].real);
    CDS_Map* const moved = DS_GetMap(from);
    const int32_t to = DS_AllocMapIndex();
    DS_InstallMap(to, moved);
    DS_InstallMap(from, new CDS_Map());
    Builtin_SetReal(result, to);
}

// Map built-ins whose arguments the map itself may answer in the loop:
// every kind of map index, key and value, maps whose number keys lie in
// their dense part or not, the answer dropped, stored in `L = x op answer`,
// kept or pushed, from locals or computed, with a row replaced during the
// run, with the map destroyed, moved to another index or cleared between
// rounds (another map at its index, where the old one lay or elsewhere),
// and with an epsilon that is no distance. The plain, fused, unlooped
// and debugger's (the built-ins' own) runs give the same answers, errors and
// maps (written out after the loop).
TEST_F(VmFuse, MapBuiltinsAnsweredInTheLoopAgreeWithTheBuiltins) {
    int32_t id;
    if (!Function_Find("ds_map_create", &id)) InitDSFunctions();
    if (!Function_Find("vmf_swap_find", &id)) Function_Add("vmf_swap_find", F_SwapFind, 0, 0);
    if (!Function_Find("vmf_one_chain_map", &id)) Function_Add("vmf_one_chain_map", F_OneChainMap, 0, 0);
    if (!Function_Find("vmf_move_map", &id)) Function_Add("vmf_move_map", F_MoveMap, 1, 0);
    if (!Function_Find("vmf_flagged", &id)) Function_Add("vmf_flagged", F_Flagged, 1, 0);
    {
        const char* name;
        int32_t count;
        uint8_t flag;
        Function_Find("ds_map_find_value", &id);
        Function_GetInfo(id, &name, &g_MapFind, &count, &flag);
    }
    UseTestStrings();
    world_ = true;
    // Locals: 0 the map, 1 the key, 2 the sum, 3 the round, 4 the value, 5 another number.
    const char* const maps[] = {
        "call ds_map_create 0\npop.v.v 0\n",
        "call ds_map_create 0\npop.v.v 0\npush.v 0\ncall ds_map_destroy 1\npopz.v\n",  // no map there now
        "call ds_map_create 0\ncall vmf_int32 1\npop.v.v 0\n",     // the index as an int32
        // One chain, a text key in it first: the order keys came in shows in the write.
        "call vmf_one_chain_map 0\npop.v.v 0\n"
        "pushi 7\nconv.i.v\npush.s 2\nconv.s.v\npush.v 0\ncall ds_map_set 3\npopz.v\n",
    };
    const char* const fills[] = {
        "",
        // Keys ahead of the counter and a text value under 0 (a set there is the built-in's).
        "pushi 7\nconv.i.v\npushi 2\nconv.i.v\npush.v 0\ncall ds_map_set 3\npopz.v\n"
        "push.s 1\nconv.s.v\npushi 0\nconv.i.v\npush.v 0\ncall ds_map_set 3\npopz.v\n",
        // A key the dense part leaves to the chains: the part is off from then on.
        "pushi 7\nconv.i.v\npush.d 0.5\nconv.d.v\npush.v 0\ncall ds_map_add 3\npopz.v\n",
        // A list under key 1 (a marked value).
        "call ds_list_create 0\npushi 1\nconv.i.v\npush.v 0\ncall ds_map_add_list 3\npopz.v\n",
    };
    const char* const bodies[] = {
        "push.v 4\npush.v 1\npush.v 0\ncall ds_map_set 3\npopz.v\n"
        "push.v 2\npush.v 1\npush.v 0\ncall ds_map_find_value 2\nOP\npop.v.v 2\n",
        "push.v 4\npush.v 1\npush.v 0\ncall ds_map_add 3\npush.v 2\nadd.v.v\npop.v.v 2\n"
        "push.v 1\npush.v 0\ncall ds_map_exists 2\npush.v 2\nOP\npop.v.v 2\n",
        // Answers kept in a local, then summed by the plain operator.
        "push.v 4\npush.v 1\npush.v 0\ncall ds_map_set 3\npop.v.v 5\n"
        "push.v 1\npush.v 0\ncall ds_map_find_value 2\npop.v.v 5\npush.v 2\npush.v 5\nOP\npop.v.v 2\n",
        // Two locals under the arguments; a key computed on the stack.
        "push.v 2\npush.v 5\npush.v 1\npush.v 0\ncall ds_map_find_value 2\nadd.v.v\nOP\npop.v.v 2\n"
        "push.v 4\npush.v 1\npushi 3\nconv.i.v\nadd.v.v\npush.v 0\ncall ds_map_set 3\npopz.v\n",
        // Values made on the stack under the fed call: the answer goes on top of them.
        "push.v 5\npush.v 4\npush.v 1\npush.v 0\ncall ds_map_add 3\nadd.v.v\npop.v.v 5\n"
        "push.v 5\npush.v 2\npushi 1\nconv.i.v\nadd.v.v\npush.v 1\npush.v 0\ncall ds_map_find_value 2\nOP\nOP\n"
        "pop.v.v 2\n",
        // The find's row replaced every round.
        "push.v 4\npush.v 1\npush.v 0\ncall ds_map_set 3\npopz.v\ncall vmf_swap_find 0\npopz.v\n"
        "push.v 2\npush.v 1\npush.v 0\ncall ds_map_find_value 2\nOP\npop.v.v 2\n",
        // After each round the map is destroyed and another made at its index,
        // not where the old one lay (a map made after it and destroyed last
        // leaves its memory to the new one), and a third map, made last, at
        // another index where the old one lay, with a number under key 0, the
        // key of every round after the first. The map's size is summed: a set
        // that went to the third map shows.
        "push.v 4\npush.v 1\npush.v 0\ncall ds_map_set 3\npopz.v\n"
        "push.v 2\npush.v 1\npush.v 0\ncall ds_map_find_value 2\nOP\npop.v.v 2\n"
        "push.v 2\npush.v 0\ncall ds_map_size 1\nadd.v.v\npop.v.v 2\n"
        "call ds_map_create 0\npop.v.v 5\npush.v 0\ncall ds_map_destroy 1\npopz.v\n"
        "push.v 5\ncall ds_map_destroy 1\npopz.v\ncall ds_map_create 0\npop.v.v 0\n"
        "call ds_map_create 0\npop.v.v 5\npush.d 9\nconv.d.v\npush.d 0\nconv.d.v\npush.v 5\ncall ds_map_set 3\npopz.v\n"
        "pushi -1\nconv.i.v\npop.v.v 1\n",
        // The map cleared after each round.
        "push.v 4\npush.v 1\npush.v 0\ncall ds_map_set 3\npopz.v\n"
        "push.v 2\npush.v 1\npush.v 0\ncall ds_map_find_value 2\nOP\npop.v.v 2\n"
        "push.v 0\ncall ds_map_clear 1\npopz.v\n",
        // After each round the map moves to another index and a new one takes
        // its index: the old map stays whole where it lay.
        "push.v 4\npush.v 1\npush.v 0\ncall ds_map_set 3\npopz.v\n"
        "push.v 2\npush.v 1\npush.v 0\ncall ds_map_find_value 2\nOP\npop.v.v 2\n"
        "push.v 2\npush.v 0\ncall ds_map_size 1\nadd.v.v\npop.v.v 2\n"
        "push.v 0\ncall vmf_move_map 1\npop.v.v 5\n",
        // The map destroyed after the first round: its index names nothing after.
        "push.v 4\npush.v 1\npush.v 0\ncall ds_map_set 3\npopz.v\n"
        "push.v 2\npush.v 1\npush.v 0\ncall ds_map_find_value 2\nOP\npop.v.v 2\n"
        "push.v 0\ncall ds_map_destroy 1\npopz.v\n",
        // The key its own value; the found value taken with another local and
        // stored in a third, then the key's own local overwritten by a find.
        "push.v 1\npush.v 1\npush.v 0\ncall ds_map_set 3\npopz.v\n"
        "push.v 5\npush.v 1\npush.v 0\ncall ds_map_find_value 2\nOP\npop.v.v 4\n"
        "push.v 2\npush.v 4\nadd.v.v\npop.v.v 2\n"
        "push.v 1\npush.v 1\npush.v 0\ncall ds_map_find_value 2\nOP\npop.v.v 1\n",
        // The key a whole number with flags (a real key, kept in the chains).
        "push.v 1\ncall vmf_flagged 1\npop.v.v 1\n"
        "push.v 4\npush.v 1\npush.v 0\ncall ds_map_set 3\npopz.v\n"
        "push.v 2\npush.v 1\npush.v 0\ncall ds_map_find_value 2\nOP\npop.v.v 2\n",
        // The set and the find of one key (one form), the find's row replaced
        // after every round.
        "push.v 4\npush.v 1\npush.v 0\ncall ds_map_set 3\npopz.v\n"
        "push.v 2\npush.v 1\npush.v 0\ncall ds_map_find_value 2\nOP\npop.v.v 2\n"
        "call vmf_swap_find 0\npopz.v\n",
        // The find's answer with the value's own local, stored into it.
        "push.v 4\npush.v 1\npush.v 0\ncall ds_map_set 3\npopz.v\n"
        "push.v 4\npush.v 1\npush.v 0\ncall ds_map_find_value 2\nOP\npop.v.v 4\n"
        "push.v 2\npush.v 4\nadd.v.v\npop.v.v 2\n",
        // The find's answer stored into the key's local.
        "push.v 4\npush.v 1\npush.v 0\ncall ds_map_set 3\npopz.v\n"
        "push.v 2\npush.v 1\npush.v 0\ncall ds_map_find_value 2\nOP\npop.v.v 1\n"
        "push.v 2\npush.v 1\nadd.v.v\npop.v.v 2\n",
        // The key as its value, then a find of another key (local 5, 0).
        "push.v 1\npush.v 1\npush.v 0\ncall ds_map_set 3\npopz.v\n"
        "push.v 2\npush.v 5\npush.v 0\ncall ds_map_find_value 2\nOP\npop.v.v 2\n",
        // The find stored into a local holding a text, then with a text.
        "push.s 1\nconv.s.v\npop.v.v 5\n"
        "push.v 4\npush.v 1\npush.v 0\ncall ds_map_set 3\npopz.v\n"
        "push.v 2\npush.v 1\npush.v 0\ncall ds_map_find_value 2\nOP\npop.v.v 5\n"
        "push.v 2\npush.v 5\nadd.v.v\npop.v.v 2\n"
        "push.s 1\nconv.s.v\npop.v.v 5\n"
        "push.v 4\npush.v 1\npush.v 0\ncall ds_map_set 3\npopz.v\n"
        "push.v 5\npush.v 1\npush.v 0\ncall ds_map_find_value 2\nOP\npop.v.v 5\n"
        "pushi 0\nconv.i.v\npop.v.v 5\n",
    };
    const char* const operators[] = {"add.v.v", "sub.v.v", "mul.v.v", "div.v.v"};
    const std::string loop =
        "pushi 0\nconv.i.v\npop.v.v 3\ntop:\npush.v 3\npushi 4\nconv.i.v\nset.v.v lt\nbf done\nBODY"
        "push.v 1\npushi 1\nconv.i.v\nadd.v.v\npop.v.v 1\npush.v 3\npushi 1\nconv.i.v\nadd.v.v\npop.v.v 3\nb top\n"
        "done:\npush.v 2\npop.v.v self 3\npush.v 0\ncall ds_map_write 1\npop.v.v global 2\n"
        "push.v 0\ncall ds_map_destroy 1\npopz.v\npush.v 2\nret.v";
    // One run with the built-ins' reports (a missing map, a wrong index)
    // collected into its error.
    const auto runReporting = [&](const std::vector<uint8_t>& code, bool fuse, bool loops, bool debugger) {
        std::string reports;
        g_ErrorReportsCollected = &reports;
        loops_ = loops;
        vm::g_VMDebug.connected = debugger;
        // A run that failed between the swaps left the other find in the row:
        // every run starts from the map's own.
        Function_Replace("ds_map_find_value", g_MapFind);
        Outcome o = RunOnce(code, fuse);
        // Maps a failed run left are destroyed: every run finds the same indices free.
        int32_t slots = 0;
        CDS_Map** const made = DS_GetMaps(&slots);
        for (int32_t i = 0; i < slots; ++i)
            if (made[i] != nullptr) DsMapDestroyDirect(i);
        vm::g_VMDebug.connected = false;
        loops_ = true;
        g_ErrorReportsCollected = nullptr;
        o.error += " | reported: " + reports;
        return o;
    };
    const double epsilon = g_DSEpsilon;
    for (const bool noDistance : {false, true})
        for (size_t map = 0; map < std::size(maps); ++map)
            for (size_t fill = 0; fill < std::size(fills); ++fill)
                for (size_t body = 0; body < std::size(bodies); ++body)
                    for (size_t op = 0; op < std::size(operators); ++op)
                        for (const Kind& key : kKinds)
                            for (const Kind& value : kKinds) {
                                // The usual case everywhere, the rest where it leads somewhere new.
                                const bool usual = map == 0 && op == 0 && !noDistance;
                                if (!usual && (!IsFew(key) || !IsFew(value))) continue;
                                if ((map > 0 || noDistance) && (fill > 0 || op > 0)) continue;
                                const std::string text = std::string(maps[map]) + fills[fill] + Put(key, 1) + Put(value, 4) +
                                                         Put(kKinds[K_REAL], 2) + Put(kKinds[K_ZERO], 5) +
                                                         Replaced(Replaced(loop, "BODY", bodies[body]), "OP", operators[op]);
                                const std::string label = std::string("map ") + std::to_string(map) + " fill " +
                                                          std::to_string(fill) + " body " + std::to_string(body) + " " +
                                                          operators[op] + " key=" + key.name + " value=" + value.name +
                                                          (noDistance ? " epsilon NaN" : "");
                                g_DSEpsilon = noDistance ? std::nan("") : epsilon;
                                const std::vector<uint8_t> code = Assemble(text);
                                const Outcome plain = runReporting(code, false, true, false);
                                for (const Outcome& o : {runReporting(code, true, true, false), runReporting(code, true, false, false),
                                                         runReporting(code, true, true, true)}) {
                                    EXPECT_EQ(o.ok, plain.ok) << label;
                                    EXPECT_EQ(o.error, plain.error) << label;
                                    EXPECT_EQ(o.kind, plain.kind) << label;
                                    EXPECT_EQ(o.text, plain.text) << label;
                                    EXPECT_EQ(o.variables, plain.variables) << label;
                                }
                                g_DSEpsilon = epsilon;
                            }
    // The map's answers themselves, with reals from key 0: the value set in
    // each of the four rounds found again; the row swapped in answers 42 in
    // rounds 1 and 3; every add new, every key there after it.
    const auto run = [&](size_t map, size_t body) {
        return runReporting(Assemble(std::string(maps[map]) + Put(kKinds[K_ZERO], 1) + Put(kKinds[K_REAL], 4) +
                                     Put(kKinds[K_REAL], 2) + Put(kKinds[K_ZERO], 5) +
                                     Replaced(Replaced(loop, "BODY", bodies[body]), "OP", "add.v.v")),
                            true, true, false);
    };
    EXPECT_EQ(run(0, 0).text, "12.5");
    EXPECT_EQ(run(0, 5).text, "91.5");
    EXPECT_EQ(run(0, 1).text, "10.5");
    EXPECT_EQ(run(0, 4).text, "26.5");  // s = n + (s + 1 + 2.5) in round n (local 5 counts the adds)
    // Each round's value found in the map its round made (and its size, 1,
    // summed) or cleared.
    EXPECT_EQ(run(0, 6).text, "16.5");
    // While the rows are the map's own, the set and the find of the usual
    // round are one form, the find's own entry kept as its form (so the runs
    // above compared those forms).
    for (size_t op = 0; op < std::size(operators); ++op) {
        const std::string text = std::string(maps[0]) + Put(kKinds[K_ZERO], 1) + Put(kKinds[K_REAL], 4) +
                                 Put(kKinds[K_REAL], 2) + Put(kKinds[K_ZERO], 5) +
                                 Replaced(Replaced(loop, "BODY", bodies[0]), "OP", operators[op]);
        const uint32_t setAt = SizeOf(text.substr(0, text.find("push.v 4\npush.v 1\npush.v 0\ncall ds_map_set")));
        const uint32_t findAt = SizeOf(text.substr(0, text.find("push.v 2\npush.v 1\npush.v 0\ncall ds_map_find_value")));
        std::vector<uint8_t> forms;
        const Outcome fused = RunOnce(Assemble(text), true, {setAt, findAt}, &forms);
        EXPECT_TRUE(fused.ok) << fused.error;
        EXPECT_EQ(forms[0], vm::FUSED_MAP_SET_FIND_ADD_STORE + op) << operators[op];
        EXPECT_EQ(forms[1], vm::FUSED_MAP_FIND_ADD_STORE + op) << operators[op];
    }
    // A find of another key or in another map's local stays a form of its own.
    for (const char* find : {"push.v 2\npush.v 5\npush.v 0\ncall ds_map_find_value 2\nadd.v.v\npop.v.v 2\n",
                             "push.v 2\npush.v 1\npush.v 5\ncall ds_map_find_value 2\nadd.v.v\npop.v.v 2\n"}) {
        const std::string text = std::string(maps[0]) + Put(kKinds[K_ZERO], 1) + Put(kKinds[K_REAL], 4) +
                                 Put(kKinds[K_REAL], 2) + Put(kKinds[K_ZERO], 5) +
                                 Replaced(loop, "BODY", std::string("push.v 4\npush.v 1\npush.v 0\ncall ds_map_set 3\npopz.v\n") + find);
        const uint32_t setAt = SizeOf(text.substr(0, text.find("push.v 4\npush.v 1\npush.v 0\ncall ds_map_set")));
        std::vector<uint8_t> forms;
        const Outcome fused = RunOnce(Assemble(text), true, {setAt}, &forms);
        EXPECT_TRUE(fused.ok) << fused.error;
        EXPECT_EQ(forms[0], vm::FUSED_MAP_SET) << find;
    }
    // The row swapped after each round's find: 2.5 + 2.5, + 42, + 2.5, + 42.
    EXPECT_EQ(run(0, 12).text, "91.5");
    // The value doubled by its own find each round: 2.5 + 5 + 10 + 20 + 40.
    EXPECT_EQ(run(0, 13).text, "77.5");
    // Key 0 found each round: its value the key 0 set first.
    EXPECT_EQ(run(0, 15).text, "2.5");
    // Each round's key found and summed, the key then doubled by the last
    // find before the step: 2.5 + 0 + 1 + 3 + 7.
    EXPECT_EQ(run(0, 10).text, "13.5");
    EXPECT_EQ(run(0, 7).text, "12.5");
    EXPECT_EQ(run(0, 8).text, "16.5");
    const std::string written = run(0, 0).variables;
    EXPECT_NE(written.find("; 1="), std::string::npos) << written;  // the map written out
    EXPECT_EQ(written.find("; 1= flags"), std::string::npos) << written;
    // A map destroyed is reported by each call that names it; the run goes
    // on (the find's answer the real 0 it starts with).
    const Outcome missing = run(1, 0);
    EXPECT_TRUE(missing.ok);
    EXPECT_EQ(missing.text, "2.5");
    size_t reports = 0;
    for (size_t at = 0; (at = missing.error.find("Data structure with index does not exist", at)) != std::string::npos; ++at)
        ++reports;
    EXPECT_EQ(reports, 4 + 4 + 1u) << missing.error;  // four sets, four finds and the write
    // Destroyed in the first round: the three rounds after it find nothing
    // and report their set and find (a destroy of an empty slot is quiet),
    // then the write.
    const Outcome gone = run(0, 9);
    EXPECT_TRUE(gone.ok);
    EXPECT_EQ(gone.text, "5");
    reports = 0;
    for (size_t at = 0; (at = gone.error.find("Data structure with index does not exist", at)) != std::string::npos; ++at)
        ++reports;
    EXPECT_EQ(reports, 3 * 2 + 1u) << gone.error;
}

// A breakpoint on the call after a pushed local, on the operator or on the
// store after it, stops every round; without it the runs are fused again.
TEST_F(VmFuse, ABreakpointOnAFedCallOrAStoredAnswerStopsEveryRound) {
    const std::string text =
        "pushi 0\nconv.i.v\npop.v.v 1\npushi 0\nconv.i.v\npop.v.v 2\ntop:\npush.v 2\npushi 3\nconv.i.v\nset.v.v lt\n"
        "bf done\npush.v 1\npush.v 2\ncall vmt_echo 1\nadd.v.v\npop.v.v 1\n"
        "push.v 2\npushi 1\nconv.i.v\nadd.v.v\npop.v.v 2\nb top\ndone:\npush.v 1\nret.v";
    const uint32_t pushAt = SizeOf(text.substr(0, text.find("push.v 2\ncall"))), callAt = pushAt + 8;
    const uint32_t opAt = callAt + 8, storeAt = opAt + 4;
    std::vector<uint8_t> code = Assemble(text);
    VMBuffer buffer(code.data(), static_cast<uint32_t>(code.size()), 4, 0);
    ASSERT_TRUE(buffer.Prepare());
    const uint32_t firstAt = pushAt - 8;  // push.v 1: two locals pushed into the call
    // Without a breakpoint the whole statement `1 = 1 + echo(2)` is one form.
    for (const uint32_t at : {pushAt, callAt, opAt, storeAt}) {
        for (const bool stop : {false, true, false}) {
            if (stop) {
                ASSERT_TRUE(vm::VM_AddBreakpoint(&buffer, at));
            }
            const bool beforeCall = stop && (at == pushAt || at == callAt);
            EXPECT_EQ(buffer.decoded[firstAt / 4].form, !stop       ? vm::FUSED_CALL_ADD_STORE
                                                        : beforeCall ? vm::LOOP_PUSH_LOCAL
                                                                     : vm::FUSED_PUSH_CALL);
            EXPECT_EQ(buffer.decoded[firstAt / 4].steps, beforeCall ? 0 : 2);
            if (at != pushAt) {
                EXPECT_EQ(buffer.decoded[pushAt / 4].form, stop && at == callAt ? vm::LOOP_PUSH_LOCAL : vm::FUSED_PUSH_CALL);
            }
            if (at != opAt || !stop) {
                EXPECT_EQ(buffer.decoded[opAt / 4].form, stop && at == storeAt ? vm::LOOP_ADD_VV : vm::FUSED_STACK_ADD_STORE);
            }
            vm::g_VMDebug.breaks = 0;
            TypedValue_Free(result);
            ASSERT_TRUE(vm::VM_ExecBuffer(&buffer, nullptr, nullptr, &result, 0, nullptr)) << vm::VM_LastError();
            EXPECT_EQ(result.real, 3);  // 0 + 1 + 2
            EXPECT_EQ(vm::g_VMDebug.breaks, stop ? 3u : 0u) << at;
            vm::VM_ClearBreakpoints();
        }
    }
}

TEST_F(VmFuse, CopiesBetweenLocalsKeepTheSourcesFlagsInCountedLoops) {
    // A local read from a global carries the global's flags (5, preset); a
    // copy `L1 = L0` keeps them in the plain run. Every run must leave L1
    // (shown through self's variable 3, which takes a pushed value's flags)
    // as the plain run does, the counter stepping by 1.5 for 20 rounds.
    const struct {
        const char* name;
        const char* source;  // leaves local 0 with or without flags
        const char* body;
        const char* expected;
    } cases[] = {
        {"copy of a local read only", "pushg 2\npop.v.v 0\n", "push.v 0\npop.v.v 1\n",
         "0=2.5 flags 5; 0=2.5 flags 5; "},
        {"copy of a local the loop writes after", "pushg 2\npop.v.v 0\n",
         "push.v 0\npop.v.v 1\npush.v 0\npush.d 0.5\nconv.d.v\nadd.v.v\npop.v.v 0\n", "0=12 flags 0; 0=2.5 flags 5; "},
        {"copy of a local the loop writes before", "pushg 2\npop.v.v 0\n",
         "push.v 0\npush.d 0.5\nconv.d.v\nadd.v.v\npop.v.v 0\npush.v 0\npop.v.v 1\n", "0=12.5 flags 0; 0=2.5 flags 5; "},
        {"copy of a local without flags", "push.d 2.5\nconv.d.v\npop.v.v 0\n", "push.v 0\npop.v.v 1\n",
         "0=2.5 flags 0; 0=2.5 flags 5; "},
    };
    world_ = true;
    preset_ = true;
    for (const auto& c : cases) {
        const std::string text = std::string(c.source) + "pushi 0\nconv.i.v\npop.v.v 1\npushi 0\nconv.i.v\npop.v.v 3\n"
                                 "top:\npush.v 3\npushi 30\nconv.i.v\nset.v.v lt\nbf done\n" + c.body +
                                 "push.v 3\npush.d 1.5\nconv.d.v\nadd.v.v\npop.v.v 3\nb top\n"
                                 "done:\npush.v 1\npop.v.v self 3\npush.v 1\nret.v\n";
        const uint32_t step = SizeOf(text.substr(0, text.find("push.v 3\npush.d 1.5")));
        ASSERT_TRUE(vm::VM_IsCountedLoop(ExactFormAt(text, step))) << c.name;
        const uint64_t before = vm::VM_CountedLoopRounds();
        Outcome fused = CompareAt(text, {{step, vm::FUSED_ADD_STORE}}, c.name);
        ExpectOtherRunsLikePlain(Assemble(text), RunOnce(Assemble(text), false), fused, c.name);
        EXPECT_EQ(fused.variables, c.expected) << c.name;
        // Without flags to keep, the rounds still run in registers.
        if (std::strstr(c.name, "without") != nullptr) {
            EXPECT_GT(vm::VM_CountedLoopRounds(), before);
        }
    }
    preset_ = world_ = false;
}
