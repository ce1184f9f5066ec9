// The readings of an argument for a built-in that needs one whole: a text
// that is never none, and integers from a real converted as the number
// getters convert them. A getter answers none for an object (no error) and,
// where a runtime error returns (a child game, a debugger watch), none or
// NaN-derived values after it; a built-in that goes on with such an answer
// takes it through these.
#pragma once

#include <cstdint>

#include "core/Number_Checked.h"
#include "core/TypedValue.h"

// QBGetString's reading, the empty text where that answers none.
const char* QBGetText(TypedValue* args, int index);

// A real as an integer the way QBGetInt32 and QBGetUint32 read one: NaN and
// the infinities give 0, else truncated toward zero (the 32-bit reading out
// of range gives -2147483648; the unsigned one keeps the low 32 bits of the
// 64-bit reading). Both are Real_ToInteger's readings (core/Number_Checked.h).
inline int32_t Real_ArgumentInt32(double d) { return Real_ToInteger<int32_t>(d); }
inline uint32_t Real_ArgumentUint32(double d) { return Real_ToInteger<uint32_t>(d); }
