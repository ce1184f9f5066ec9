// Small text utilities used by drawing, the CSV reader, constants and dialogs.
#pragma once

#include <cstddef>
#include <cstdint>

// Rewrites text in place for drawing: '#' becomes a carriage return, and "\#"
// becomes a plain '#'. Answers the number of characters written.
int32_t String_HashToNewline(char* text);
// Line ends: each CR counts, and each LF that does not directly follow a CR.
int32_t String_CountLines(const char* text);
// Frees the held memory-manager text and holds a copy of text without leading
// and trailing bytes that read as 32 or less when taken as signed 8-bit
// numbers (so bytes 128-255 at either end go too). A null text holds null.
void String_SetTrimmed(char** held, const char* text);
// One byte per 16-bit character (the low byte) up to the 16-bit terminator;
// a new memory-manager text, nullptr for nullptr.
char* String_WideToNarrow(const uint16_t* text);
// A new memory-manager text holding the first length bytes of text and a
// terminating zero; the second form copies the whole zero-terminated text.
char* String_Copy(const char* text, size_t length);
char* String_Copy(const char* text);
