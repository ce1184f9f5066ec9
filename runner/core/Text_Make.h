// Texts made straight into string values, their size known before a block is
// made: the bound of core/Text_Limit.h is asked first (a text past it is the
// runtime error "<maker> :: ...", maker the running built-in's name when
// null, and the value the empty text), then one block of exactly the text's
// size is made and written, so that making a text holds no more memory than
// the text itself beside what it is made of.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string_view>

#include "core/TypedValue.h"

// The text of `length` bytes (up to the first byte of 0 among them, where a
// C text would end). False after the runtime error past the bound.
bool Text_MakeFromBytes(TypedValue& value, const char* bytes, size_t length, const char* maker = nullptr);

// The pieces one after another, their sizes summed saturating (the text
// ends at a byte of 0 among them, as a C text would).
bool Text_MakeFromPieces(TypedValue& value, const std::string_view* pieces, size_t count, const char* maker = nullptr);
inline bool Text_MakeFromPieces(TypedValue& value, std::initializer_list<std::string_view> pieces,
                                const char* maker = nullptr) {
    return Text_MakeFromPieces(value, pieces.begin(), pieces.size(), maker);
}

// A block for a text of `bytes` bytes held by the value, for the caller to
// write (its terminator written already); nullptr after the runtime error
// past the bound. A caller that may write a byte of 0 inside calls
// Text_EndAtZero after writing.
char* Text_MakeBlock(TypedValue& value, size_t bytes, const char* maker = nullptr);
// Makes the length the value's holder records end at the first byte of 0.
void Text_EndAtZero(TypedValue& value);

// The value takes over a memory-manager text of `length` bytes (no byte of
// 0 among them) without a copy; the block may be larger than the text.
void Text_Adopt(TypedValue& value, char* text, size_t length);
