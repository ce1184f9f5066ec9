// Reading numbers from text and values.
#pragma once

#include <cstdint>

#include "core/TypedValue.h"

// The whole text read by the numeric-literal grammar of the script object
// model: white space (including the Unicode spaces and line ends) around it
// is ignored; an optional sign, then "Infinity" or a decimal literal (digits,
// a fraction, an exponent), or a hexadecimal integer after "0x"/"0X" with no
// sign; an empty or blank text gives 0; anything else gives NaN.
double JS_StringToNumber(const char* text);

// Converts a value to a real as the script object model does: writes the real
// into result (which holds nothing yet) and returns 0; a real or bool gives
// its number, a string its numeric-literal reading, undefined NaN, int32 and
// int64 their number, null 0. An object goes through the object model's
// primitive conversion (g_CoreSeam.objectModel, installed with that model);
// without it, and for every other kind, the result is NaN and 1 is returned
// (no conversion). 2 means an exception was thrown during the conversion.
int JS_ToNumber(TypedValue& result, const TypedValue& value);


// The longest prefix readers of the value conversions. Leading white space
// is skipped, then an optional sign and the longest valid prefix: digits with
// an optional fraction and exponent for a real, base-10 or base-16 digits for
// the integers. No valid prefix gives 0; integers saturate at the limits.
double Text_ReadReal(const char* text);
int32_t Text_ReadInt32(const char* text);
int64_t Text_ReadInt64(const char* text);
int64_t Text_ReadHex64(const char* text);
