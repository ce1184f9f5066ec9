/*
 * Turns the name lists into string arrays and into null-terminated tables of name and id records,
 * built once on first use. The tables hand out pointers to the records, so an id stored through
 * one is what Id reads later; until then Id gives 0. Array positions equal enum values, so lookups
 * by enum are plain indexing.
 */
#include "game/ksl/Ksl_Names.h"

#include <array>
#include <cstring>
#include <vector>

namespace ksl {
namespace {

#define KSL_TEXT(name) #name,
constexpr const char* kBuiltinVariableNames[] = {KSL_BUILTIN_VARIABLES(KSL_TEXT)};
constexpr const char* kGlobalNames[] = {KSL_GLOBALS(KSL_TEXT)};
constexpr const char* kInstanceNames[] = {KSL_INSTANCE_VARIABLES(KSL_TEXT)};
constexpr const char* kFunctionNames[] = {KSL_FUNCTIONS(KSL_TEXT)};
#undef KSL_TEXT

static_assert(std::size(kBuiltinVariableNames) == 34, "34 built-in variables");
static_assert(std::size(kFunctionNames) >= size_t(kCommonFunctionCount), "the common function list");

// The records the runner writes the ids into. The variable table holds the built-in variables,
// then every global and instance variable name once.
struct Tables {
    std::vector<VariableRef> variables;
    std::vector<VariableRef*> variablePointers;
    std::vector<FunctionRef> functions;
    std::vector<FunctionRef*> functionPointers;

    Tables() {
        // Built-ins go first so that a V value is also its row: they fill rows 0 to 33, and delta,
        // the first global, gets row 34.
        for (const char* name : kBuiltinVariableNames) variables.push_back({name, 0});
        for (const char* name : kGlobalNames) variables.push_back({name, 0});
        // score_green is in both lists; GlobalSlot finds it, so the row added for the global
        // serves both.
        for (const char* name : kInstanceNames)
            if (GlobalSlot(name) < 0) variables.push_back({name, 0});
        // Addresses are taken only after the last push_back, because a growing vector moves its
        // records and would leave these pointers dangling.
        for (VariableRef& ref : variables) variablePointers.push_back(&ref);
        variablePointers.push_back(nullptr);
        for (const char* name : kFunctionNames) functions.push_back({name, 0});
        for (FunctionRef& ref : functions) functionPointers.push_back(&ref);
        functionPointers.push_back(nullptr);
    }
};

Tables& TheTables() {
    static Tables tables;
    return tables;
}

template <size_t N>
int32_t IndexOf(const char* const (&names)[N], const char* name) {
    if (name == nullptr) return -1;
    for (size_t i = 0; i < N; ++i)
        if (std::strcmp(names[i], name) == 0) return int32_t(i);
    return -1;
}

}  // namespace

VariableRef** VariableTable() { return TheTables().variablePointers.data(); }
FunctionRef** FunctionTable() { return TheTables().functionPointers.data(); }

// The index is not range-checked: Count is one past the last row and must not be passed.
int32_t Id(V variable) { return TheTables().variables[size_t(variable)].id; }
int32_t Id(Fn function) { return TheTables().functions[size_t(function)].id; }
const char* Name(V variable) { return kBuiltinVariableNames[size_t(variable)]; }
const char* Name(Fn function) { return kFunctionNames[size_t(function)]; }
const char* Name(G global) { return kGlobalNames[size_t(global)]; }
const char* Name(I variable) { return kInstanceNames[size_t(variable)]; }

// The match is exact and case-sensitive: "RSM", second in the list, gives 1.
int32_t GlobalSlot(const char* name) { return IndexOf(kGlobalNames, name); }
int32_t InstanceSlot(const char* name) { return IndexOf(kInstanceNames, name); }

}  // namespace ksl
