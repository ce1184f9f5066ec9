// The built-in function registry, the call by registry index and the typed
// argument getters.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/Argument_Read.h"
#include "core/Function_GameNames.h"
#include "core/Code_CompiledFlag.h"
#include "core/Common_Hash.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/Code_Unit.h"
#include "core/MemoryManager.h"
#include "core/NumberParse.h"
#include "core/TypedValue_Convert.h"

BuiltinFunctionEntry* g_BuiltinFunctions = nullptr;
uint32_t g_BuiltinFunctionGeneration = 1;

namespace {

constexpr int32_t kRegistryGrowth = 500;

// A row changed: what callers kept from the rows is read again.
void RegistryChanged() {
    if (++g_BuiltinFunctionGeneration == 0) g_BuiltinFunctionGeneration = 1;
}

int32_t g_FunctionCount = 0;
int32_t g_FunctionCapacity = 0;

// The registry's name index: open addressing from a name's hash to the first
// entry registered under that name (-1: empty), at most half full. Look-ups
// answer what a scan from the first entry would, in one probe or a few.
std::vector<int32_t> g_NameIndex;

uint32_t NameSlot(const char* name) { return MurmurHash3_String(name); }

// The first entry named `name`, or -1.
int32_t IndexFind(const char* name) {
    if (g_NameIndex.empty()) return -1;
    const size_t mask = g_NameIndex.size() - 1;
    for (size_t at = NameSlot(name) & mask; g_NameIndex[at] >= 0; at = (at + 1) & mask)
        if (std::strcmp(g_BuiltinFunctions[g_NameIndex[at]].name, name) == 0) return g_NameIndex[at];
    return -1;
}

void IndexPlace(int32_t entry) {
    const size_t mask = g_NameIndex.size() - 1;
    size_t at = NameSlot(g_BuiltinFunctions[entry].name) & mask;
    while (g_NameIndex[at] >= 0) at = (at + 1) & mask;
    g_NameIndex[at] = entry;
}

// Adds the newest entry unless an earlier one has its name (that one keeps answering).
void IndexAdd(int32_t entry) {
    if (static_cast<size_t>(g_FunctionCount) * 2 > g_NameIndex.size()) {
        size_t capacity = g_NameIndex.empty() ? 1024 : g_NameIndex.size() * 2;
        while (static_cast<size_t>(g_FunctionCount) * 2 > capacity) capacity *= 2;
        g_NameIndex.assign(capacity, -1);
        for (int32_t i = 0; i < entry; ++i)
            if (IndexFind(g_BuiltinFunctions[i].name) < 0) IndexPlace(i);
    }
    if (IndexFind(g_BuiltinFunctions[entry].name) < 0) IndexPlace(entry);
}

// Getter messages name the running built-in; outside a registry call there is none.
const char* BuiltinName() {
    const char* name = Builtin_CurrentName();
    return name != nullptr ? name : "(null)";
}

// The number reading of a string or object argument.
double ArgumentToNumber(const TypedValue& value) {
    TypedValue number;
    TypedValue_Reset(number);
    JS_ToNumber(number, value);
    double d = number.Kind() == VALUE_REAL || number.Kind() == VALUE_BOOL ? number.real : NAN;
    TypedValue_Free(number);
    return d;
}

}  // namespace

// ---- Registry ----------------------------------------------------------------

int32_t Function_AddRow(const BuiltinRow& row) {
    if (g_FunctionCount >= g_FunctionCapacity) {
        g_FunctionCapacity += kRegistryGrowth;
        MEMORY_SETLENGTH(&g_BuiltinFunctions, static_cast<size_t>(g_FunctionCapacity) * sizeof(BuiltinFunctionEntry));
    }
    BuiltinFunctionEntry& entry = g_BuiltinFunctions[g_FunctionCount];
    const char* name = row.name ? row.name : "";
    // Names longer than the field would be cut; every registered name is shorter.
    std::strncpy(entry.name, name, sizeof(entry.name) - 1);
    entry.name[sizeof(entry.name) - 1] = '\0';
    entry.function = row.function;
    entry.argumentCount = static_cast<int16_t>(row.argumentCount < 0 ? -1 : std::min(row.argumentCount, 255));
    entry.flag = row.flag;
    entry.readsOnly = row.readsOnly;
    entry.quietOnReals = row.quietOnReals;
    entry.actsOnSelf = row.actsOnSelf;
    // The counts the interpreter hands on. The operator built-ins of the
    // object model ("@@new@@", "@@NewArray@@", ...) read their arguments from
    // the count they are given, whatever count they are registered with.
    const bool anyCount = entry.argumentCount < 0 || row.checksOwnCount || (name[0] == '@' && name[1] == '@');
    if (anyCount) {
        entry.fewestArguments = 0;
        entry.mostArguments = BUILTIN_ANY_COUNT;
    } else if (row.fewestArguments >= 0 && row.fewestArguments <= entry.argumentCount &&
               row.mostArguments >= entry.argumentCount && row.mostArguments <= 255) {
        entry.fewestArguments = static_cast<uint8_t>(row.fewestArguments);
        entry.mostArguments = static_cast<uint16_t>(row.mostArguments);
    } else {
        entry.fewestArguments = static_cast<uint8_t>(entry.argumentCount);
        entry.mostArguments = static_cast<uint16_t>(entry.argumentCount);
    }
    ++g_FunctionCount;
    IndexAdd(g_FunctionCount - 1);
    RegistryChanged();
    return g_FunctionCount;
}

int32_t Function_Add(const char* name, TBuiltinFunction function, int32_t argumentCount, uint8_t flag,
                     bool readsOnly, bool quietOnReals, bool checksOwnCount, uint8_t actsOnSelf) {
    BuiltinRow row{name, function, argumentCount, flag, readsOnly, quietOnReals, checksOwnCount, actsOnSelf};
    return Function_AddRow(row);
}

void Function_AddTable(std::span<const BuiltinRow> rows) {
    for (const BuiltinRow& row : rows) Function_AddRow(row);
}

void Builtin_Placeholder(TypedValue&, CInstance*, CInstance*, int, TypedValue*) {}

void Function_ReplaceTable(std::span<const BuiltinFill> fills) {
    for (const BuiltinFill& fill : fills) Function_Replace(fill.name, fill.function);
}

void Function_Replace(const char* name, TBuiltinFunction function) {
    if (name == nullptr) return;
    const int32_t i = IndexFind(name);
    if (i >= 0) {
        g_BuiltinFunctions[i].function = function;
        g_BuiltinFunctions[i].quietOnReals = false;
    }
    RegistryChanged();
}


bool Function_Find(const char* name, int32_t* id) {
    *id = -1;
    if (name == nullptr || name[0] == '\0') return false;

    int32_t script = FunctionNames_FindScript(name);
    if (script >= 0) {
        *id = FUNCTION_ID_SCRIPT_BASE + script;
        return true;
    }
    int32_t extension = FunctionNames_FindExtension(name);
    if (extension >= 0) {
        *id = FUNCTION_ID_EXTENSION_BASE + extension;
        return true;
    }
    if (!g_CodeIsCompiled && std::strcmp(name, "script_execute") == 0) {
        *id = FUNCTION_ID_SCRIPT_EXECUTE;
        return true;
    }
    const int32_t i = IndexFind(name);
    if (i < 0) return false;
    *id = i;
    return true;
}

void Function_GetInfo(int32_t index, const char** name, TBuiltinFunction* function, int32_t* argumentCount,
                      uint8_t* flag) {
    if (index < 0 || index >= g_FunctionCount) return;
    const BuiltinFunctionEntry& entry = g_BuiltinFunctions[index];
    if (name) *name = entry.name;
    if (function) *function = entry.function;
    if (argumentCount) *argumentCount = entry.argumentCount;
    if (flag) *flag = entry.flag;
}

bool Function_GetCounts(int32_t index, int32_t* fewest, int32_t* most) {
    if (index < 0 || index >= g_FunctionCount) return false;
    const BuiltinFunctionEntry& entry = g_BuiltinFunctions[index];
    if (fewest) *fewest = entry.fewestArguments;
    if (most) *most = entry.mostArguments == BUILTIN_ANY_COUNT ? -1 : entry.mostArguments;
    return true;
}

int32_t Function_Count() { return g_FunctionCount; }

bool Function_ReadsOnly(int32_t index) {
    return index >= 0 && index < g_FunctionCount && g_BuiltinFunctions[index].readsOnly;
}

bool Function_QuietOnReals(int32_t index) {
    return index >= 0 && index < g_FunctionCount && g_BuiltinFunctions[index].quietOnReals;
}

bool Function_ActsOnSelf(int32_t index) {
    return index >= 0 && index < g_FunctionCount && g_BuiltinFunctions[index].actsOnSelf;
}

void Function_Clear() {
    MemoryManager::Free(g_BuiltinFunctions);
    g_BuiltinFunctions = nullptr;
    g_FunctionCount = 0;
    g_FunctionCapacity = 0;
    g_NameIndex.clear();
    RegistryChanged();
}

TypedValue* CallBuiltinByIndexAny(CInstance* self, CInstance* other, TypedValue* result, int argc, int32_t index,
                                  TypedValue** args) {
    return CallBuiltinRow(g_BuiltinFunctions[index], self, other, result, argc, args);
}

TypedValue* CallBuiltinRow(const BuiltinFunctionEntry& entry, CInstance* self, CInstance* other, TypedValue* result,
                           int argc, TypedValue** args) {

    // Plain bit copies: the callee sees the caller's strings and arrays and
    // must not release them. A call with fewer arguments than the built-in is
    // registered with gets undefined values up to that count, so a built-in
    // that reads its registered arguments never reads past the array.
    const int slots = argc > entry.argumentCount ? argc : entry.argumentCount;
    constexpr int kOnStack = 32;
    TypedValue onStack[kOnStack];
    TypedValue* values = onStack;
    if (slots > kOnStack) values = static_cast<TypedValue*>(MEMORY_ALLOC(sizeof(TypedValue) * slots));
    for (int i = 0; i < argc; ++i) Builtin_CopyArgument(values[i], *args[i]);
    for (int i = argc < 0 ? 0 : argc; i < slots; ++i) TypedValue_Reset(values[i]);

    // The built-in gets an empty result. What the result held is released
    // after the call, not before: the caller may have passed the result as an
    // argument too, and the copy above still points at what it holds.
    // An array the result owned stops being owned by it now, as a release
    // would have left it.
    TypedValue previous;
    Builtin_CopyArgument(previous, *result);
    if (previous.Kind() == VALUE_ARRAY && previous.arr != nullptr && previous.arr->owner == result)
        previous.arr->owner = nullptr;
    TypedValue_Reset(*result);

    const char* previousName = g_CurrentBuiltinName;
    g_CurrentBuiltinName = entry.name;
    entry.function(*result, self, other, argc, slots > 0 ? values : nullptr);
    g_CurrentBuiltinName = previousName;

    if (TypedValue_IsOwningKind(previous)) TypedValue_Release(previous);
    if (values != onStack) MemoryManager::Free(values);
    return result;
}

// ---- Argument getters --------------------------------------------------------

double QBGetReal_Any(TypedValue* args, int index) {
    const TypedValue& v = args[index];
    switch (v.Kind()) {
        case VALUE_REAL:
        case VALUE_BOOL: return v.real;
        case VALUE_INT32: return static_cast<double>(v.i32);
        case VALUE_INT64: return static_cast<double>(v.i64);
        case VALUE_STRING:
        case VALUE_OBJECT: return ArgumentToNumber(v);
        default: break;
    }
    Error_RuntimeError("%s argument %d incorrect type (%d) expecting a Number (QBGR)", BuiltinName(), index + 1,
                       static_cast<int>(v.Kind()));
    return 0.0;
}

float QBGetFloat_Any(TypedValue* args, int index) {
    const TypedValue& v = args[index];
    switch (v.Kind()) {
        case VALUE_REAL:
        case VALUE_BOOL: return std::isfinite(v.real) ? Real_ToFloat(v.real) : 0.0f;
        case VALUE_INT32: return static_cast<float>(v.i32);
        case VALUE_INT64: return static_cast<float>(v.i64);
        default: break;
    }
    Error_RuntimeError("%s argument %d incorrect type (%d) expecting a Number (QBGF)", BuiltinName(), index + 1,
                       static_cast<int>(v.Kind()));
    return 0.0f;
}

static int32_t RealToInt32(double d) { return Real_ArgumentInt32(d); }

int32_t QBGetInt32_Any(TypedValue* args, int index) {
    const TypedValue& v = args[index];
    switch (v.Kind()) {
        case VALUE_REAL:
        case VALUE_BOOL: return RealToInt32(v.real);
        case VALUE_INT32: return v.i32;
        case VALUE_INT64: return static_cast<int32_t>(static_cast<uint32_t>(v.i64));
        case VALUE_STRING:
        case VALUE_OBJECT: return RealToInt32(ArgumentToNumber(v));
        default: break;
    }
    Error_RuntimeError("%s argument %d incorrect type (%d) expecting a Number (QBGI32)", BuiltinName(), index + 1,
                       static_cast<int>(v.Kind()));
    return 0;
}

static uint32_t RealToUint32(double d) { return Real_ArgumentUint32(d); }

uint32_t QBGetUint32_Any(TypedValue* args, int index) {
    const TypedValue& v = args[index];
    switch (v.Kind()) {
        case VALUE_REAL:
        case VALUE_BOOL: return RealToUint32(v.real);
        case VALUE_INT32: return static_cast<uint32_t>(v.i32);
        case VALUE_INT64: return static_cast<uint32_t>(v.i64);
        case VALUE_STRING:
        case VALUE_OBJECT: return RealToUint32(ArgumentToNumber(v));
        default: break;
    }
    Error_RuntimeError("%s argument %d incorrect type (%d) expecting a Number (QBGU32)", BuiltinName(), index + 1,
                       static_cast<int>(v.Kind()));
    return 0;
}

static int64_t RealToInt64(double d) { return Real_ToInteger<int64_t>(d); }

int64_t QBGetInt64_Any(TypedValue* args, int index) {
    const TypedValue& v = args[index];
    switch (v.Kind()) {
        case VALUE_REAL:
        case VALUE_BOOL: return RealToInt64(v.real);
        case VALUE_INT32: return static_cast<int64_t>(v.i32);
        case VALUE_INT64: return v.i64;
        case VALUE_STRING:
        case VALUE_OBJECT: return RealToInt64(ArgumentToNumber(v));
        default: break;
    }
    Error_RuntimeError("%s argument %d incorrect type expecting a Number", BuiltinName(), index + 1);
    return 0;
}

bool QBGetBool_Any(TypedValue* args, int index) {
    const TypedValue& v = args[index];
    switch (v.Kind()) {
        case VALUE_REAL: return v.real > 0.5;
        case VALUE_BOOL: return v.real != 0.0;
        case VALUE_INT32: return v.i32 > 0;
        case VALUE_INT64: return v.i64 > 0;
        default: break;
    }
    Error_RuntimeError("%s argument %d incorrect type (%d) expecting a Number (QBGB)", BuiltinName(), index + 1,
                       static_cast<int>(v.Kind()));
    return false;
}

intptr_t QBGetPtrOrInt(TypedValue* args, int index) {
    const TypedValue& v = args[index];
    switch (v.Kind()) {
        case VALUE_REAL: return Real_ToInt32(v.real);
        case VALUE_INT32: return v.i32;
        // A 64-bit integer may carry an address on this target: kept whole.
        case VALUE_INT64: return static_cast<intptr_t>(v.i64);
        case VALUE_PTR: return reinterpret_cast<intptr_t>(v.ptr);
        default: break;
    }
    Error_RuntimeError("%s argument %d incorrect type (%d) expecting a Number or Pointer", BuiltinName(), index + 1,
                       static_cast<int>(v.Kind()));
    return -1;
}

const char* QBGetString(TypedValue* args, int index) {
    const TypedValue& v = args[index];
    switch (v.Kind()) {
        case VALUE_STRING: return TypedValue_GetText(v);
        case VALUE_OBJECT: return nullptr;
        default: break;
    }
    Error_RuntimeError("%s argument %d incorrect type (%d) expecting a String (QBGS)", BuiltinName(), index + 1,
                       static_cast<int>(v.Kind()));
    return nullptr;
}

const char* QBGetText(TypedValue* args, int index) {
    const char* text = QBGetString(args, index);
    return text != nullptr ? text : "";
}

// Reached only by a row built at run time with a range that leaves out its
// registered count; Function_AddRow then keeps the registered count alone.
void Builtin_RangeMustHoldTheRegisteredCount() {}
