// The runner's character model on NUL-terminated UTF-8 text.
//
// A character is a 16-bit code point in one to three bytes; the first byte
// alone decides the length (below 0x80: one byte; bit 0x20 clear: two bytes;
// otherwise three). Continuation bytes are taken as they come. No routine
// reads past the terminator: a sequence cut short by it decodes as '?'.
#pragma once

#include <cstddef>
#include <cstdint>

uint16_t Utf8_DecodeAt(const char* p);
uint16_t Utf8_DecodeNext(const char** cursor);
inline uint16_t Utf8_DecodeNext(char** cursor) { return Utf8_DecodeNext(const_cast<const char**>(cursor)); }
// Writes one to three bytes of the low 16 bits of the code point; no terminator.
void Utf8_EncodeNext(char** cursor, uint32_t codePoint);
int Utf8_EncodedLength(uint32_t codePoint);
// Number of characters; 0 for a null text.
int32_t Utf8_Length(const char* text);
// Equality without regard to the case of A-Z; answers the difference of the
// code points (as found) where the walk stopped.
int Utf8_CompareNoCase(const char* a, const char* b);
// Compares at most n characters by code point; the terminator reads as 0.
int Utf8_CompareN(const char* a, const char* b, int32_t n);
// First character start of text where needle begins, or nullptr.
const char* Utf8_Find(const char* text, const char* needle);
// 0-based character index of needle in text; -1 when absent or either is null or empty.
int32_t Utf8_Pos(const char* needle, const char* text);
// Matches of needle in text, a match starting at every character start where
// the needle's characters follow (so matches may overlap); an empty needle
// matches at every character; 0 for a null or empty text.
int32_t Utf8_Count(const char* text, const char* needle);
// Removes count characters from character index in place (decoding and
// re-encoding what follows); an index outside the text or a count <= 0 changes nothing.
void Utf8_Delete(char* text, int32_t index, int32_t count);
// Replaces the memory-manager text held in *output with at most count
// characters of text from character index start (empty past the end).
void Utf8_Copy(char** output, const char* text, int32_t start, int32_t count);
// Replaces the held memory-manager text (possibly null) by old + text.
void String_AppendTo(char** held, const char* text);
// Replaces the held output text by text with the first (or every, when all)
// occurrence of needle replaced; a replacement is never searched again.
// Answers the output's byte length. The work is linear in the text's length.
size_t String_ReplaceCore(char** output, const char* text, const char* needle, const char* replacement, bool all);

// Memory-manager copy of a text (nullptr for nullptr).
char* String_Duplicate(const char* text);
