// The one bound on the length of every text the runner makes.
//
// A string's holder records its byte length in 32 bits, so no text may hold
// more than 2,147,483,646 bytes (its terminator still fits a signed length).
// While the remote debugger evaluates a watch, a text may hold no more than
// the watch's reply can carry, nor more than its request may still make
// (core/Watch_Output.h): the watch fails, the game keeps its memory.
//
// Makers compute the size they need in size_t (with the saturating sums below
// where parts are added or repeated, so nothing wraps) and ask Text_Fits
// before they allocate; a size past the bound is the script's runtime error,
// reported as every other one is.
#pragma once

#include <cstddef>

constexpr size_t kTextMostBytes = 0x7FFFFFFEu;
constexpr size_t kTextMostBytesInWatch = size_t(64) << 20;
// Texts this short are within every bound without asking which holds (a
// watch's request counts them once they are made).
constexpr size_t kTextSureBytes = 65536;

// The bound that holds now: the watch's while one is evaluated.
size_t Text_Limit();

// Whether a text of `bytes` bytes is within the bound that holds now.
inline bool Text_Within(size_t bytes) { return bytes <= kTextSureBytes || bytes <= Text_Limit(); }

// Text_Fits for a text past the smaller bound.
bool Text_FitsLarge(size_t bytes, const char* maker);

// True when a text of `bytes` bytes may be made now. Otherwise reports the
// runtime error "<maker> :: ..." (maker: the running built-in's name when
// null) and answers false; the caller then makes the empty text instead.
inline bool Text_Fits(size_t bytes, const char* maker = nullptr) {
    return bytes <= kTextSureBytes || Text_FitsLarge(bytes, maker);
}

// The report of a text of `bytes` bytes past the bound, for makers that report through their own
// error path (the interpreter names the code and line): "<maker> :: ...".
void Text_Describe(char* out, size_t size, size_t bytes, const char* maker);

// Copies `length` bytes of piece after one another into out until it holds `total` bytes (a whole
// number of pieces), in a few large copies: the piece once, then what is made so far after itself.
void Text_FillRepeated(char* out, const char* piece, size_t length, size_t total);

// Sizes that stop at the largest size_t instead of wrapping: always past the bound.
inline size_t Text_AddBytes(size_t a, size_t b) { return a + b < a ? ~size_t(0) : a + b; }
inline size_t Text_MulBytes(size_t a, size_t count) {
    size_t product;
    return __builtin_mul_overflow(a, count, &product) ? ~size_t(0) : product;
}
