// What every getter and setter of the built-in variables shares: answers as
// reals or strings, and the three ways a setter stores a real (rounded,
// single, flag). Used by the Variable_BuiltIn*.cpp files only.
#pragma once

#include <cstdint>

#include "core/TypedValue.h"
#include "core/TypedValue_Convert.h"

namespace builtinvar {

// The result becomes the real d (what it held is released); true.
inline bool Answer(TypedValue* result, double d) {
    TypedValue_SetReal(result, d);
    return true;
}
// The result becomes a string holding a copy of the text (empty for none); true.
bool AnswerText(TypedValue* result, const char* text);
// The result becomes a string sharing the holder's text (empty for none); true.
bool AnswerHolder(TypedValue* result, RefString* holder);

// The assigned value read as a real, with the conversions and reports of
// TypedValue_ToReal.
inline double Real(const TypedValue* value) { return TypedValue_ToReal(*value); }
// The number a real (or bool) value holds, taken as it is, without the
// conversion's reports; other kinds are converted as Real does.
double Payload(const TypedValue* value);

// The nearest 32-bit integer, ties to the even neighbour (2.5 -> 2, 3.5 -> 4,
// -0.5 -> 0); a real outside the range (or NaN) gives -2147483648.
int32_t Rounded(double d);
// Narrowed to a 32-bit float, rounding to nearest.
inline float Single(double d) { return Real_ToFloat(d); }
// True when the rounded real is above 0.5, that is when the real is.
inline bool Flag(double d) { return Rounded(d) > 0; }

// The record an array index selects among `count`: the index itself, or 0
// for an index outside 0 .. count - 1 and for no index.
inline int32_t Record(int32_t arrayIndex, int32_t count) {
    return (arrayIndex >= 0 && arrayIndex < count) ? arrayIndex : 0;
}

// Registration helpers of the group files.
void RegisterArguments();
void RegisterRoom();
void RegisterPhysics();

}  // namespace builtinvar
