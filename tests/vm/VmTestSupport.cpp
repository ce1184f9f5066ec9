/*
 * Runs small assembled programs for the tests and keeps what they answer. SetUp prepares the
 * built-ins, the strings and the error mode; Run and RunWith then build a temporary buffer,
 * execute it and leave the answer in result or the message in error. Scripts a program calls must
 * be added before it runs, and TearDown takes them away again.
 */
#include "VmTestSupport.h"
#include "vm/VM_CodeUnits.h"

namespace vmtest {

namespace {

std::vector<uint8_t> g_TestStringBlock;

// An index outside the running script's arguments leaves the result as it was passed in.
void F_Arg(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) {
    const int32_t i = QBGetInt32(args, 0);
    if (i >= 0 && i < vm::VM_ArgumentCount()) result.Assign(vm::VM_Arguments()[i]);
}

void F_Echo(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) { result.Assign(args[0]); }

}  // namespace

void UseTestStrings() { UseStrings(g_TestStringBlock, {"", "abc", "xyz", "hello", "1", "10", "9", "0x10"}); }

// SetUp calls this for each test, so a name already registered is skipped.
void RegisterTestBuiltins() {
    int32_t id;
    if (!Function_Find("vmt_arg", &id)) Function_Add("vmt_arg", F_Arg, 1, 0);
    if (!Function_Find("vmt_echo", &id)) Function_Add("vmt_echo", F_Echo, 1, 0);
}

void VmFixture::SetUp() {
    RegisterTestBuiltins();
    TypedValue_Reset(result);
    savedWatch = g_ErrorWatchEvaluating;
    g_ErrorWatchEvaluating = true;
    vm::VM_ForgetScripts();
    UseTestStrings();
}

// The script places are emptied before the units behind them are destroyed. A script added with
// nullptr has no bytecode, and deleting null does nothing.
void VmFixture::TearDown() {
    TypedValue_Free(result);
    for (size_t i = 0; i < scripts.size(); ++i) vm::VM_PlaceScript(static_cast<int32_t>(i), nullptr);
    for (auto& s : scripts) delete s->bytecode;
    scripts.clear();
    g_ErrorWatchEvaluating = savedWatch;
    g_ErrorEvaluationFailed = false;
}

bool VmFixture::Run(const std::string& text, int32_t locals) {
    std::vector<uint8_t> code = Assemble(text);
    VMBuffer buffer(code.data(), static_cast<uint32_t>(code.size()), locals, 0);
    // Frees the previous run's answer, so one test can call Run repeatedly without leaking
    // strings.
    TypedValue_Free(result);
    const bool ok = vm::VM_ExecBuffer(&buffer, nullptr, nullptr, &result, 0, nullptr);
    error = ok ? "" : vm::VM_LastError();
    return ok;
}

bool VmFixture::RunWith(const std::string& text, int32_t argc, TypedValue* args) {
    std::vector<uint8_t> code = Assemble(text);
    VMBuffer buffer(code.data(), static_cast<uint32_t>(code.size()), 4, 0);
    TypedValue_Free(result);
    const bool ok = vm::VM_ExecBuffer(&buffer, nullptr, nullptr, &result, argc, args);
    error = ok ? "" : vm::VM_LastError();
    return ok;
}

TypedValue RawValue(uint32_t kind, int64_t payload) {
    TypedValue v;
    v.i64 = payload;
    v.flags = 0;
    v.kind = kind;
    return v;
}

TypedValue ObjectValue(QBObjectBase* object) {
    TypedValue v = RawValue(VALUE_OBJECT, 0);
    v.obj = object;
    return v;
}

// The index is the number of scripts added so far, so a test can read scripts.size() beforehand
// and write a script that calls itself. The VM gets a plain pointer, which stays valid when the
// vector grows because only the unique_ptr moves.
int32_t VmFixture::AddScript(const char* text, int32_t locals) {
    auto unit = std::make_unique<CCode>(-1, 0);
    if (text != nullptr) {
        std::vector<uint8_t> code = Assemble(text);
        unit->bytecode = new VMBuffer(code.data(), static_cast<uint32_t>(code.size()), locals, 0);
    }
    vm::VM_PlaceScript(static_cast<int32_t>(scripts.size()), unit.get());
    scripts.push_back(std::move(unit));
    return static_cast<int32_t>(scripts.size()) - 1;
}

}  // namespace vmtest
