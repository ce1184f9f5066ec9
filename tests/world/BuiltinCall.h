// Calls registered built-ins by name with numbers and texts, as compiled
// code does through the registry, and keeps the result value.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <variant>
#include <vector>

#include "core/Function.h"
#include "core/TypedValue.h"

namespace builtincall {

using Arg = std::variant<double, std::string>;

// Calls the built-in; the result value is left in `result` (released first).
inline void Call(TypedValue& result, const char* name, CInstance* self, CInstance* other, std::vector<Arg> args) {
    int32_t id = -1;
    ASSERT_TRUE(Function_Find(name, &id)) << name;
    std::vector<TypedValue> values;
    for (const Arg& a : args) {
        TypedValue v = TypedValue_Undefined();
        if (const double* d = std::get_if<double>(&a)) {
            v = TypedValue_FromReal(*d);
        } else {
            TypedValue_SetString(v, std::get<std::string>(a).c_str());
        }
        values.push_back(v);
    }
    std::vector<TypedValue*> pointers;
    for (auto& v : values) pointers.push_back(&v);
    TypedValue_Free(result);
    CallBuiltinByIndex(self, other, &result, static_cast<int>(values.size()), id, pointers.data());
    for (auto& v : values) TypedValue_Free(v);
}

// The real answer of a built-in; NaN when it answered something else.
inline double Real(const char* name, CInstance* self, CInstance* other, std::vector<Arg> args) {
    TypedValue result = TypedValue_Undefined();
    Call(result, name, self, other, std::move(args));
    const double d = result.Kind() == VALUE_REAL ? result.real : std::nan("");
    TypedValue_Free(result);
    return d;
}

// Calls the built-in with values the caller made (they are released here); the result value is left
// in `result` (released first).
inline void CallWithValues(TypedValue& result, const char* name, std::vector<TypedValue> args) {
    int32_t id = -1;
    EXPECT_TRUE(Function_Find(name, &id)) << name;
    std::vector<TypedValue*> pointers;
    for (auto& a : args) pointers.push_back(&a);
    TypedValue_Free(result);
    CallBuiltinByIndex(nullptr, nullptr, &result, int(args.size()), id, pointers.data());
    for (auto& a : args) TypedValue_Free(a);
}

// Its real answer; -999 when it answered something else.
inline double Real(const char* name, std::vector<TypedValue> args) {
    TypedValue result = TypedValue_Undefined();
    CallWithValues(result, name, std::move(args));
    const double d = result.Kind() == VALUE_REAL ? result.real : -999;
    TypedValue_Free(result);
    return d;
}

inline std::string Text(const char* name, std::vector<Arg> args) {
    TypedValue result = TypedValue_Undefined();
    Call(result, name, nullptr, nullptr, std::move(args));
    std::string text = result.Kind() == VALUE_STRING && TypedValue_GetText(result) ? TypedValue_GetText(result) : "?";
    TypedValue_Free(result);
    return text;
}

}  // namespace builtincall
