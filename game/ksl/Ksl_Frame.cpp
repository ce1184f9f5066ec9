/*
 * Carries calls and variable access between compiled functions and the runner. A frame links
 * itself into the stack trace, then each call lends the runner pointers to the caller's arguments
 * and has the answer written to the function's one result slot. Take copies that answer out and
 * empties the slot, so the next call starts from undefined. Built-in variable reads use the same
 * slot, while the game's own variables are reached by reference.
 */
#include "game/ksl/Ksl_Frame.h"

#include <set>
#include <string>
#include <vector>

#include "core/Code_Variable.h"
#include "core/Console.h"
#include "core/Function.h"
#include "world/Extension_Main.h"
#include "world/Function_Instance.h"
#include "world/Instance_Base.h"
#include "world/Instance_Class.h"
#include "world/Variable_Access.h"

namespace ksl {
namespace {

// Argument pointers for a call: the values stay owned by the caller's list.
// The usual few live on the stack, so a call the game makes allocates nothing.
class Pointers {
public:
    explicit Pointers(std::span<const Value> arguments) : count_(static_cast<int>(arguments.size())) {
        if (arguments.size() > kInline) heap_.resize(arguments.size());
        // Must follow the resize, since data() picks the array by whether heap_ is empty: 16
        // arguments stay inline, 17 go to the heap.
        TypedValue** out = data();
        // The cast drops const without copying, so a callee that writes to an argument changes the
        // caller's value.
        for (size_t i = 0; i < arguments.size(); ++i) out[i] = const_cast<TypedValue*>(&arguments[i].v);
    }
    TypedValue** data() { return heap_.empty() ? inline_ : heap_.data(); }
    int count() const { return count_; }

private:
    static constexpr size_t kInline = 16;
    TypedValue* inline_[kInline];
    std::vector<TypedValue*> heap_;
    int count_;
};

void ReportMissing(Fn function) {
    static std::set<int32_t> reported;
    // insert reports true only for a new id, which keeps a call repeated each step from flooding
    // the console.
    if (reported.insert(int32_t(function)).second)
        dbg_csol->Output("game: the built-in %s is not in this runner; the call does nothing\n", Name(function));
}

}  // namespace

Value ResultSlot::Take() {
    Value answer = Value::Of(value);
    // Freed only after the copy above has been made.
    TypedValue_Free(value);
    return answer;
}

Frame::Frame(const Code& code, CInstance* self_, CInstance* other_)
    : self(self_), other(other_), record_{g_StackTraceHead, code.name, 0}, slot_(code.slot) {
    // record_ has already saved the previous head, which the destructor needs to unlink this
    // frame.
    g_StackTraceHead = &record_;
    if (g_ProfilerActive) [[unlikely]] {
        if (code.codeIndex == -2) code.codeIndex = Profiler_CodeIndexOf(code.name);
        profiled_ = Profiler_OpenCode(code.codeIndex);
    }
}

Value Frame::Call(Fn function, std::initializer_list<Value> arguments) {
    return Call(function, std::span<const Value>(arguments.begin(), arguments.size()));
}

Value Frame::Call(Fn function, std::span<const Value> arguments) {
    const int32_t id = Id(function);
    Pointers pointers(arguments);
    const int count = pointers.count();
    // Extension ids are tested first; negative ids and those from the script base up to the
    // extension base count as missing. That branch leaves the slot untouched, so Take answers
    // undefined.
    if (id >= FUNCTION_ID_EXTENSION_BASE) {
        CallExtensionByIndex(self, other, &slot_.value, count, id, pointers.data());
    } else if (id >= 0 && id < FUNCTION_ID_SCRIPT_BASE) {
        ProfileScope profiled(PROFILE_KIND_BUILTIN, id);
        CallBuiltinByIndex(self, other, &slot_.value, count, id, pointers.data());
    } else {
        ReportMissing(function);
    }
    return slot_.Take();
}

Value Frame::Call(ScriptFn script, std::initializer_list<Value> arguments) {
    Pointers pointers(std::span<const Value>(arguments.begin(), arguments.size()));
    script(self, other, &slot_.value, pointers.count(), pointers.data());
    return slot_.Take();
}

Value Frame::Get(V variable, int32_t index) {
    Variable_GetById(self, Id(variable), index, &slot_.value);
    return slot_.Take();
}

void Frame::Set(V variable, const Value& value, int32_t index) {
    // The setter takes a mutable pointer, so it gets a local copy.
    Value copy = value;
    Variable_SetById(self, Id(variable), index, &copy.v);
}

TypedValue& Frame::Global(G slot) { return GlobalSlot(slot); }
TypedValue& Frame::Self(I slot) { return *self->GetVariableSlot(int32_t(slot)); }

TypedValue& GlobalSlot(G slot) { return *g_pGlobal->GetVariableSlot(int32_t(slot)); }

int32_t InstanceCreate(double x, double y, int32_t object) {
    // Narrowing to float loses whole numbers past 2^24: 16777217 becomes 16777216.
    return InstanceCreateDirect(static_cast<float>(x), static_cast<float>(y), object);
}

Value Argument(int32_t argumentCount, TypedValue** arguments, int32_t i) {
    // With two arguments, i = 2 is already out of range and yields undefined.
    if (i < 0 || i >= argumentCount || arguments == nullptr || arguments[i] == nullptr) return Value();
    return Value::Of(*arguments[i]);
}

}  // namespace ksl
