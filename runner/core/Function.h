// The registry of built-in functions and the typed argument getters.
#pragma once

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/Error.h"
#include "core/Hook.h"
#include "core/TypedValue.h"

class CInstance;

// result, self, other, argument count, arguments
using TBuiltinFunction = void (*)(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args);

// Function ids as Function_Find answers them: registry indices below 100000,
// then game scripts, the interpreter's script_execute and extension functions.
// The definition head of a built-in whose body may leave some parameters unused.
#define BUILTIN_DEFINITION(name)                                                                      \
    void F_##name([[maybe_unused]] TypedValue& result, [[maybe_unused]] CInstance* self,               \
                  [[maybe_unused]] CInstance* other, [[maybe_unused]] int argc, [[maybe_unused]] TypedValue* args)

// A real answer: the result arrives holding nothing, so nothing is released.
inline void Builtin_SetReal(TypedValue& result, double d) {
    result.kind = VALUE_REAL;
    result.real = d;
}

constexpr int32_t FUNCTION_ID_SCRIPT_BASE = 100000;
constexpr int32_t FUNCTION_ID_SCRIPT_EXECUTE = 499999;
constexpr int32_t FUNCTION_ID_EXTENSION_BASE = 500000;

// How a built-in uses the calling instance (see BuiltinRow): not at all, or
// it acts on it and, called without one, answers 0 or noone.
constexpr uint8_t SELF_NOT_USED = 0;
constexpr uint8_t SELF_ANSWERS_ZERO = 1;
constexpr uint8_t SELF_ANSWERS_NOONE = 2;

// The most arguments of a row that takes any number.
constexpr uint16_t BUILTIN_ANY_COUNT = 0xFFFF;

// A row is 64 bytes, so that a call finds it with one shift; the longest
// registered name (43 bytes) fits with room to spare.
struct BuiltinFunctionEntry {
    char name[47];
    uint8_t actsOnSelf;  // see BuiltinRow (SELF_*)
    TBuiltinFunction function;
    int16_t argumentCount;    // the registered count; -1: any number
    uint16_t mostArguments;   // the counts the interpreter hands on run from fewest
    uint8_t fewestArguments;  // to most (BUILTIN_ANY_COUNT: no limit; see BuiltinRow)
    uint8_t flag;
    bool readsOnly;
    bool quietOnReals;  // see BuiltinRow
};
static_assert(sizeof(BuiltinFunctionEntry) == 64, "a registry row is 64 bytes");

// Whether a call of `n` arguments (0 or more) reaches the row's built-in: the
// interpreter refuses any other count before the call.
[[gnu::always_inline]] inline bool Builtin_TakesCount(const BuiltinFunctionEntry& entry, int32_t n) {
    return static_cast<uint32_t>(n - entry.fewestArguments) <=
           static_cast<uint32_t>(entry.mostArguments - entry.fewestArguments);
}

// One row of a family's registration table. A built-in marked READS_ONLY
// changes no state when it runs (no game, instance, data-structure, file,
// network, process, audio, graphics, random-generator or resource state, and
// it creates nothing) and reads nothing from outside the game but the clock:
// a debugger's watch expression may call it. Unmarked rows are not.
//
// A built-in marked QUIET_ON_REALS, called with reals only, reports no error,
// runs no script code, changes no instance, room or debugger state, takes no
// memory from the memory manager and never asks for its own name: its answer
// is all it leaves. The interpreter then calls it without the fixed work a
// call otherwise pays for those cases (the error line's position, the name
// in the run's record, the tests after the call). Any other argument kind
// takes the full call, so such a built-in may still report a wrong kind.
//
// The interpreter hands a built-in the registered count only, unless its row
// says otherwise: one registered with -1, and one marked CHECKS_ITS_COUNT
// (it reads the count it is given and reports a wrong one itself), get any
// count; one wrapped in TakesArguments(fewest, most, ...) gets each count
// from fewest to most (ds_map_create's optional bucket count, the legacy flag
// of the read built-ins) and reads the count it is given before it reads an
// optional argument. Any other count is the interpreter's "wrong number of
// arguments" error. Compiled code calls with the registered count, which
// always lies in the range.
//
// A built-in marked as acting on self (ActsOnSelf) reads or writes fields
// of the calling instance. Game code does not always run on an instance (a
// room's creation code and callbacks in script-object mode run on the
// global object or on a script object's `this`): every path that calls a
// built-in with a self that may be no instance tests the mark and the
// self's kind, and a marked built-in called without an instance does
// nothing and answers the result as the call gave it (docs/Lifetimes.md,
// "What game code runs as self"); one that answers an instance
// (ActsOnSelfAnsweringNoone: instance_place, instance_copy) answers noone
// (-4) there, so that the answer names no instance and no object.
struct BuiltinRow {
    const char* name;
    TBuiltinFunction function;
    int32_t argumentCount;  // -1: any number
    uint8_t flag;
    bool readsOnly = false;
    bool quietOnReals = false;
    bool checksOwnCount = false;
    uint8_t actsOnSelf = SELF_NOT_USED;
    int16_t fewestArguments = -1;  // -1: the registered count (see TakesArguments)
    int16_t mostArguments = -1;
};
constexpr bool READS_ONLY = true;
constexpr bool QUIET_ON_REALS = true;
constexpr bool CHECKS_ITS_COUNT = true;
// A row of a registration table, marked as acting on self.
constexpr BuiltinRow ActsOnSelf(BuiltinRow row) {
    row.actsOnSelf = SELF_ANSWERS_ZERO;
    return row;
}
// The same for a built-in whose answer is an instance.
constexpr BuiltinRow ActsOnSelfAnsweringNoone(BuiltinRow row) {
    row.actsOnSelf = SELF_ANSWERS_NOONE;
    return row;
}
// Not constexpr: a range that leaves out the registered count, or a row that
// takes any number anyway, stops the table's compilation here.
void Builtin_RangeMustHoldTheRegisteredCount();
// A row of a registration table whose built-in also takes other counts than
// the registered one: each count from `fewest` to `most`.
constexpr BuiltinRow TakesArguments(int fewest, int most, BuiltinRow row) {
    if (row.argumentCount < 0 || row.checksOwnCount || fewest < 0 || fewest > row.argumentCount ||
        most < row.argumentCount || most > 255)
        Builtin_RangeMustHoldTheRegisteredCount();
    row.fewestArguments = static_cast<int16_t>(fewest);
    row.mostArguments = static_cast<int16_t>(most);
    return row;
}

// A family registers as one table, each row in turn: its members' registry
// indices follow the table's order.
void Function_AddTable(std::span<const BuiltinRow> rows);
int32_t Function_AddRow(const BuiltinRow& row);
int32_t Function_Add(const char* name, TBuiltinFunction function, int32_t argumentCount, uint8_t flag,
                     bool readsOnly = false, bool quietOnReals = false, bool checksOwnCount = false,
                     uint8_t actsOnSelf = SELF_NOT_USED);
// A family whose members live in several layers keeps its registry order: the
// lowest layer's table holds every member in order, those it cannot run with
// this placeholder (it answers undefined), and the layer that owns them fills
// them in with Function_ReplaceTable when it registers.
void Builtin_Placeholder(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args);
struct BuiltinFill {
    const char* name;
    TBuiltinFunction function;
};
void Function_ReplaceTable(std::span<const BuiltinFill> fills);
void Function_Replace(const char* name, TBuiltinFunction function);
bool Function_Find(const char* name, int32_t* id);
void Function_GetInfo(int32_t index, const char** name, TBuiltinFunction* function, int32_t* argumentCount, uint8_t* flag);
// The counts the interpreter hands the built-in at a registry index (see
// BuiltinRow): fewest and most, most -1 for any number; false for an index
// outside the registry.
bool Function_GetCounts(int32_t index, int32_t* fewest, int32_t* most);
int32_t Function_Count();
// The registry's rows by index, read in place by the call paths. The
// generation changes whenever a row is added or replaced or the registry is
// cleared (never 0): what a caller keeps from a row (its function, its name)
// holds while the generation it was read in stands.
extern BuiltinFunctionEntry* g_BuiltinFunctions;
extern uint32_t g_BuiltinFunctionGeneration;
// Whether the built-in at a registry index only reads (see BuiltinRow); false
// for an index outside the registry.
bool Function_ReadsOnly(int32_t index);
// Whether the built-in at a registry index is quiet on reals (see BuiltinRow);
// false for an index outside the registry. A function put in by
// Function_Replace is not known to be quiet: replacing clears the mark.
bool Function_QuietOnReals(int32_t index);
// Whether the built-in at a registry index acts on self (see BuiltinRow);
// false for an index outside the registry. Replacing a row's function keeps
// the mark: the row still names the same built-in.
bool Function_ActsOnSelf(int32_t index);
void Function_Clear();

// Calls registry row `index` with the values the `argc` pointers name (plain
// bit copies: the built-in must not release them) and leaves its answer in
// `result`. A call with fewer arguments than the row is registered with gets
// undefined values up to that count. The result may be one of the arguments:
// what it held is released only after the call.
TypedValue* CallBuiltinByIndexAny(CInstance* self, CInstance* other, TypedValue* result, int argc, int32_t index,
                                  TypedValue** args);
// The same for a row already found (the inline call's general path: it keeps
// no copy of the index for it).
TypedValue* CallBuiltinRow(const BuiltinFunctionEntry& entry, CInstance* self, CInstance* other, TypedValue* result,
                           int argc, TypedValue** args);
// Copies one argument for a built-in field by field: payload, flags, kind.
// The caller has usually just written the value (its fields stored apart, or
// flags and kind as one word), and a single 16-byte read over those stores
// waits until they reach the cache instead of taking their data on the way
// (some twenty cycles a call on the processors we run on). Each of these reads lies
// within one store of any writer, and the built-in's reads of the copy
// (kind, then payload) each lie within one of these stores. The empty asm
// keeps the compiler from joining the three back into one wide copy.
[[gnu::always_inline]] inline void Builtin_CopyArgument(TypedValue& to, const TypedValue& from) {
    int64_t payload = from.i64;
    uint32_t flags = from.flags;
    uint32_t kind = from.kind;
    asm("" : "+r"(payload), "+r"(flags), "+r"(kind));
    to.i64 = payload;
    to.flags = flags;
    to.kind = kind;
}

// The same, the common call (one to four arguments, the registered count or
// a row that takes any count, into a result that holds nothing to release)
// inline: the arguments are copied before the result is reset, so a result
// passed as an argument is read as it was.
inline TypedValue* CallBuiltinByIndex(CInstance* self, CInstance* other, TypedValue* result, int argc, int32_t index,
                                      TypedValue** args) {
    constexpr int kFew = 4;
    const BuiltinFunctionEntry& entry = g_BuiltinFunctions[index];
    if ((argc != entry.argumentCount && entry.argumentCount >= 0) || static_cast<unsigned>(argc - 1) >= kFew ||
        TypedValue_IsOwningKind(*result))
        return CallBuiltinRow(entry, self, other, result, argc, args);
    TypedValue values[kFew];
    for (int i = 0; i < argc; ++i) Builtin_CopyArgument(values[i], *args[i]);
    TypedValue_Reset(*result);
    const char* const previousName = g_CurrentBuiltinName;
    g_CurrentBuiltinName = entry.name;
    entry.function(*result, self, other, argc, values);
    g_CurrentBuiltinName = previousName;
    return result;
}

// The number getters read a real in range inline (the common argument); every
// other kind, a real out of range, NaN and infinity take the full conversion
// (QBGet*_Any), which also reports the wrong kinds. Both give the same answer.
double QBGetReal_Any(TypedValue* args, int index);
float QBGetFloat_Any(TypedValue* args, int index);
int32_t QBGetInt32_Any(TypedValue* args, int index);
uint32_t QBGetUint32_Any(TypedValue* args, int index);
int64_t QBGetInt64_Any(TypedValue* args, int index);
bool QBGetBool_Any(TypedValue* args, int index);

// Reals that convert by a plain cast, as the full conversions answer them
// (NaN fails every test).
inline bool Real_FitsInt32(double d) { return d > -2147483649.0 && d < 2147483648.0; }
inline bool Real_FitsInt64(double d) { return d >= -9223372036854775808.0 && d < 9223372036854775808.0; }
inline bool Real_FitsFloat(double d) { return d >= -static_cast<double>(FLT_MAX) && d <= static_cast<double>(FLT_MAX); }

inline double QBGetReal(TypedValue* args, int index) {
    const TypedValue& v = args[index];
    return v.Kind() == VALUE_REAL ? v.real : QBGetReal_Any(args, index);
}

inline float QBGetFloat(TypedValue* args, int index) {
    const TypedValue& v = args[index];
    if (v.Kind() == VALUE_REAL && Real_FitsFloat(v.real)) return static_cast<float>(v.real);
    return QBGetFloat_Any(args, index);
}

inline int32_t QBGetInt32(TypedValue* args, int index) {
    const TypedValue& v = args[index];
    if (v.Kind() == VALUE_REAL && Real_FitsInt32(v.real)) return static_cast<int32_t>(v.real);
    return QBGetInt32_Any(args, index);
}

inline int64_t QBGetInt64(TypedValue* args, int index) {
    const TypedValue& v = args[index];
    if (v.Kind() == VALUE_REAL && Real_FitsInt64(v.real)) return static_cast<int64_t>(v.real);
    return QBGetInt64_Any(args, index);
}

// The low 32 bits of the 64-bit integer reading (so -1 gives 4294967295).
inline uint32_t QBGetUint32(TypedValue* args, int index) {
    const TypedValue& v = args[index];
    if (v.Kind() == VALUE_REAL && Real_FitsInt64(v.real))
        return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(v.real)));
    return QBGetUint32_Any(args, index);
}

inline bool QBGetBool(TypedValue* args, int index) {
    const TypedValue& v = args[index];
    return v.Kind() == VALUE_REAL ? v.real > 0.5 : QBGetBool_Any(args, index);
}
// A pointer argument is answered whole (64-bit target); numbers as 32-bit
// integers widened, so one answer carries either a handle number or an address.
intptr_t QBGetPtrOrInt(TypedValue* args, int index);
const char* QBGetString(TypedValue* args, int index);
