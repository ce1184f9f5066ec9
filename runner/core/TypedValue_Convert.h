// Conversions of values to numbers, pointers and text, their hash as map
// keys, and their saved form in binary buffers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/TypedValue.h"

class IBuffer;

// ---- Numbers ---------------------------------------------------------------
// Forgiving: a string is read by its longest numeric prefix, an array gives its
// element 0 (read as it stands: an array with none gives 0, and nothing is
// copied or grown), undefined 0.
// An unset value or a kind without a numeric reading raises a runtime error and
// gives 0. Reals out of range (or NaN) give the type's smallest value.
double TypedValue_ToReal(const TypedValue& value);
int32_t TypedValue_ToInt32(const TypedValue& value);
int64_t TypedValue_ToInt64(const TypedValue& value);
// The whole 64-bit pointer (strings are read as base-16 numbers).
void* TypedValue_ToPtr(const TypedValue& value);

// The conversions of a double to the integer kinds used above.
int32_t Real_ToInt32(double d);
int64_t Real_ToInt64(double d);
// Single precision as IEEE rounding gives it, also for reals beyond the float
// range (infinity, or the largest float within half a unit of it); NaN stays NaN.
float Real_ToFloat(double d);

// ---- Text ------------------------------------------------------------------

// A growing memory-manager text block: start, write cursor (at the NUL) and capacity. `full` is
// set by the first append refused at the bound of every text: the text is then not the whole one,
// so every later append is refused without a word and the walks that write into the buffer stop.
struct TextBuffer {
    char* start;
    char* cursor;
    size_t capacity;
    bool full;
};
// A new buffer of the given capacity holding the empty text.
void TextBuffer_Init(TextBuffer& buffer, size_t capacity);
void TextBuffer_Free(TextBuffer& buffer);
void TextBuffer_Append(TextBuffer& buffer, const char* text);
// Appends length bytes (no terminator among them) and keeps the text terminated. The text never
// grows past the bound of every text (core/Text_Limit.h): an append that would is the runtime error
// (once: the buffer is full from then on) and appends nothing.
void TextBuffer_AppendBytes(TextBuffer& buffer, const char* bytes, size_t length);

// Collects message texts.
struct TextBuilder {
    char* text;
    size_t capacity;
    size_t length;
};
void TextBuilder_Free(TextBuilder& builder);
void TextBuffer_AppendValue(TextBuilder& builder, const TypedValue& value);

// Appends the text of a value. Arrays print as "{ { 1,2 },  }"; an array or
// object met again inside one outermost conversion prints as empty. Into a
// full buffer nothing is appended, and an array's walk stops at the piece
// that filled it.
void TypedValue_ToText(TextBuffer& buffer, const TypedValue& value);

// The conversion stamps: the counter rises on every entry to TypedValue_ToText;
// the top stamp is the counter at the entry of the outermost call. Records and
// objects stamped at or above the top stamp were printed in this conversion.
extern uint64_t g_ToTextCounter;
extern uint64_t g_ToTextTopStamp;
extern int32_t g_ToTextDepth;

// An object value's text is the object model's (g_CoreSeam.objectModel); without it objects print
// nothing.

// ---- Hash ------------------------------------------------------------------
int32_t TypedValue_Hash(const TypedValue& value);


// ---- Pixels ----------------------------------------------------------------
// Swap the first and third byte of each 4-byte pixel (BGRA <-> RGBA).
uint8_t* Pixels_SwapRedBlue(uint8_t* pixels, int32_t width, int32_t height);
// Set the fourth byte of each 4-byte pixel to 255.
uint8_t* Pixels_SetOpaque(uint8_t* pixels, int32_t width, int32_t height);
