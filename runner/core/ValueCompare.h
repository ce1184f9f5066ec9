// The comparisons of compiled game code, all with the math epsilon
// (g_MathEpsilon): reals are equal when they differ by at most the epsilon,
// less or greater only when the difference passes it; strings compare by
// their bytes; a value that is not a string equals no string.
#pragma once

#include "core/TypedValue.h"

// Three-way comparison of two values with an epsilon for reals: -1, 0 or 1
// (0 means equal). The one comparison of every data-structure search, sort
// and key lookup and of the operators below.
int CompareValues(const TypedValue& a, const TypedValue& b, double epsilon);

// -1, 0 or 1.
int TypedValue_Compare(const TypedValue& a, const TypedValue& b);
inline bool TypedValue_Equal(const TypedValue& a, const TypedValue& b) { return TypedValue_Compare(a, b) == 0; }
inline bool TypedValue_NotEqual(const TypedValue& a, const TypedValue& b) { return TypedValue_Compare(a, b) != 0; }
inline bool TypedValue_Less(const TypedValue& a, const TypedValue& b) { return TypedValue_Compare(a, b) < 0; }
inline bool TypedValue_LessEqual(const TypedValue& a, const TypedValue& b) { return TypedValue_Compare(a, b) <= 0; }
inline bool TypedValue_Greater(const TypedValue& a, const TypedValue& b) { return TypedValue_Compare(a, b) > 0; }
inline bool TypedValue_GreaterEqual(const TypedValue& a, const TypedValue& b) { return TypedValue_Compare(a, b) >= 0; }

// A value against a plain number (the number made a real first).
int TypedValue_CompareReal(const TypedValue& a, double b);

// Two plain reals.
int Real_Compare(double a, double b);
inline bool Real_Equal(double a, double b) { return Real_Compare(a, b) == 0; }
inline bool Real_Less(double a, double b) { return Real_Compare(a, b) < 0; }
inline bool Real_LessEqual(double a, double b) { return Real_Compare(a, b) <= 0; }
inline bool Real_Greater(double a, double b) { return Real_Compare(a, b) > 0; }
inline bool Real_GreaterEqual(double a, double b) { return Real_Compare(a, b) >= 0; }

// A value against a string literal: equal only for a string with the same bytes.
bool TypedValue_EqualsText(const TypedValue& value, const char* text);

