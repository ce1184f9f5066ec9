// Type conversions and comparisons of the script object model over
// TypedValues. Numbers are reals; int32 and int64 count as numbers; bools are
// kind 13 with 1.0 or 0.0. Conversions answer the model's status (0 done, 1
// impossible: the caller throws, 2 an exception is pending). JS_ToNumber
// itself lives in core (core/NumberParse.h): the argument getters of every
// game use it.
#pragma once

#include <cstdint>
#include <string>

#include "core/NumberParse.h"
#include "core/TypedValue.h"

class CInstance;
class QBObjectBase;

// Hints of F_JS_ToPrimitive: a kind number; 1 (string) asks for String, 0/7/10 for Number, others none.
constexpr int JS_HINT_NUMBER = 0;
constexpr int JS_HINT_STRING = 1;
constexpr int JS_HINT_NONE = 5;

bool JS_ToBoolean(const TypedValue& value);
double JS_ToInteger(const TypedValue& value);
int JS_ToInt32(TypedValue& result, const TypedValue& value);
int JS_ToUint32(TypedValue& result, const TypedValue& value);
int JS_ToString(TypedValue& result, const TypedValue& value);
// JS_ToString into a std::string; the status as JS_ToString.
int JS_ToStdString(std::string& out, const TypedValue& value);
// The text of a finite or infinite number as the language writes it.
std::string JS_NumberToText(double d);
int F_JS_ToPrimitive(TypedValue& result, const TypedValue& value, int hint);
int JS_Object_DefaultValue(QBObjectBase* object, TypedValue& result, int hint);
// Number, String and Boolean values become wrapper objects through the
// [[Construct]] of the global "Number", "String" and "Boolean" constructors
// (status 1 while the library has none).
int F_JS_ToObject(TypedValue& result, const TypedValue& value);
int F_JS_ToObject_NoWrapper(TypedValue& result, const TypedValue& value);
int F_JS_ToObject_Call(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args);
bool JS_IsCallable(const TypedValue& value);
bool JS_IsPrimitive(const TypedValue& value);
bool Double_IsNaNOrInfinity(double d);
bool JS_StrictEquals(const TypedValue& x, const TypedValue& y);
int JS_AbstractEquals(double& result, const TypedValue& x, const TypedValue& y);
int JS_LessThan(TypedValue& result, const TypedValue& x, const TypedValue& y, bool leftFirst);
bool JS_IsWhiteSpace(uint32_t codePoint);
int JS_DigitValue(int character, int radix);
bool JS_IsRadixDigit(int character, int radix);
