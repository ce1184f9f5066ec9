// The one Base64 codec of the runner: standard alphabet, '=' padding, no line breaks.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes the encoding of `length` bytes and a terminating zero. The destination
// must hold at least 4 * ceil(length / 3) + 1 bytes.
void Base64_Encode(const void* source, size_t length, char* destination);

// Decodes the zero-terminated text, writing at most destinationSize - 1 bytes.
// Decoding stops at the first '=' or the first character outside the alphabet.
// With `terminate`, a zero byte follows the output when there is room for it.
// Returns the number of decoded bytes written (the terminator not counted).
size_t Base64_Decode(const char* source, size_t destinationSize, void* destination, bool terminate);

// Bytes needed to encode `length` bytes, terminator included.
inline size_t Base64_EncodedSize(size_t length) { return (length + 2) / 3 * 4 + 1; }
