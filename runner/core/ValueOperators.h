// The operators that compiled game code applies to values.
//
// Results are written into values that hold nothing yet. The operators keep
// the kind of the left operand: int32 and int64 arithmetic stays integer with
// wrap-around, reals and bools use doubles, strings join on addition (a
// number added to a string is the error "unable to add a number to string",
// a part without text counts as empty); a kind that does not fit raises a
// runtime error that prints both operands.
#pragma once

#include <cstdint>

#include "core/TypedValue.h"

// ---- Arithmetic --------------------------------------------------------------
void TypedValue_Add(TypedValue& result, const TypedValue& left, const TypedValue& right);
void TypedValue_Sub(TypedValue& result, const TypedValue& left, const TypedValue& right);
void TypedValue_Mul(TypedValue& result, const TypedValue& left, const TypedValue& right);
void TypedValue_Div(TypedValue& result, const TypedValue& left, const TypedValue& right);

void TypedValue_AddInt(TypedValue& result, const TypedValue& left, int32_t right);
void TypedValue_AddDouble(TypedValue& result, const TypedValue& left, double right);
void TypedValue_AddFloat(TypedValue& result, const TypedValue& left, float right);
void TypedValue_SubInt(TypedValue& result, const TypedValue& left, int32_t right);
void TypedValue_SubDouble(TypedValue& result, const TypedValue& left, double right);
void TypedValue_SubFloat(TypedValue& result, const TypedValue& left, float right);
void TypedValue_MulInt(TypedValue& result, const TypedValue& left, int32_t right);
void TypedValue_MulDouble(TypedValue& result, const TypedValue& left, double right);
void TypedValue_DivDouble(TypedValue& result, const TypedValue& left, double right);
// s += text done in place when s is a string whose holder nobody else shares
// (the text grows in its own block); false, with nothing changed, otherwise.
bool TypedValue_AppendText(TypedValue& value, const char* text);

// Number-first forms: the result is a real.
void Int_AddTypedValue(TypedValue& result, int32_t left, const TypedValue& right);
void Int_SubTypedValue(TypedValue& result, int32_t left, const TypedValue& right);
void Int_MulTypedValue(TypedValue& result, int32_t left, const TypedValue& right);
void Double_SubTypedValue(TypedValue& result, double left, const TypedValue& right);
void Double_DivTypedValue(TypedValue& result, double left, const TypedValue& right);
void Double_MulTypedValue(TypedValue& result, double left, const TypedValue& right);

// `div`: both operands truncated to 64-bit integers, the quotient truncated
// toward zero and stored as a real.
void TypedValue_IntDiv(TypedValue& result, const TypedValue& left, const TypedValue& right);

// Raises "invalid type for %s lhs=%s (type=%d), rhs=%s (type=%d)".
void TypedValue_RaiseTypeError(const char* op, const TypedValue& left, const TypedValue& right);

// TypedValue::ArrayRead answers this value (undefined) after a bounds error
// that the error routine returned from, so callers may always copy from it.
extern TypedValue g_ArrayReadMissing;
