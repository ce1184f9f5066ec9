// The text encoding of the containers: a little-endian byte stream of a header,
// the container's fields and its values, written as upper-case hexadecimal.
#pragma once

#include <cstdint>

#include "core/TypedValue.h"

class ByteStream;

enum DSValueForm : int32_t {
    DS_FORM_CURRENT = 0,  // headers ending in 2
    DS_FORM_LEGACY = 1,   // kind word, real and string for every value
    DS_FORM_OLDER = 2,    // headers ending in 1
};

void WriteValue(ByteStream* stream, const TypedValue& value);
// Releases the value and reads one value in the given form. False when the
// bytes cannot hold what they announce (a count or length past the end, or
// nesting too deep); the value is then undefined.
bool ReadValue(TypedValue& value, ByteStream* stream, int32_t form);

// The decoders of the colon form of map text. Each reads from *cursor and
// leaves it as described at the definitions.
char* HexTextToString(const char** cursor);
double HexTextToReal(const char** cursor);
