// String built-ins of the "Math.." group (registered by InitMathFunctions).
// Positions count characters from 1; a null text reads as the empty text.
#pragma once

#include "core/Function.h"

#define STRING_BUILTIN(name) \
    void F_##name(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args)

STRING_BUILTIN(string_format);
STRING_BUILTIN(chr);
STRING_BUILTIN(ansi_char);
STRING_BUILTIN(ord);
STRING_BUILTIN(string_length);
STRING_BUILTIN(string_pos);
STRING_BUILTIN(string_copy);
STRING_BUILTIN(string_char_at);
STRING_BUILTIN(string_ord_at);
STRING_BUILTIN(string_byte_length);
STRING_BUILTIN(string_byte_at);
STRING_BUILTIN(string_set_byte_at);
STRING_BUILTIN(string_delete);
STRING_BUILTIN(string_insert);
STRING_BUILTIN(string_lower);
STRING_BUILTIN(string_upper);
STRING_BUILTIN(string_repeat);
STRING_BUILTIN(string_letters);
STRING_BUILTIN(string_digits);
STRING_BUILTIN(string_lettersdigits);
STRING_BUILTIN(string_replace);
STRING_BUILTIN(string_replace_all);
STRING_BUILTIN(string_count);

#undef STRING_BUILTIN
