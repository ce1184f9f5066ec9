// The text search of well-formed UTF-8 in one pass: the byte search, the
// check that makes its answer the character walk's, and the count of the
// characters before the match, all from the same look at each block of bytes.
#pragma once

#include <cstddef>
#include <cstdint>

// What Utf8_ScanPos answers when it cannot tell: a byte of the text up to the
// match's end (or up to the text's end when there is none), or of the needle,
// is not "plain" (see Common_Utf8.cpp); the character walk then answers. So
// does a needle of more than TEXT_FILTER_MOST_BYTES bytes (core/Text_Search.h):
// each candidate of the scans costs its needle's bytes, and the walk's two-way
// search keeps every needle's cost linear.
constexpr int64_t UTF8_SCAN_IRREGULAR = -2;

// The 0-based character index of the first occurrence of the needle's
// needleBytes bytes (at least one) in the text's textBytes bytes, -1 when
// there is none; the answer of Utf8_Pos. A byte of 0 inside either counts as
// not plain.
int64_t Utf8_ScanPos(const char* text, size_t textBytes, const char* needle, size_t needleBytes);

// The answer of Utf8_Count for a needle of at least one byte: the matches at
// every character start, overlapping ones included, or UTF8_SCAN_IRREGULAR
// when a byte of the text or the needle is not plain.
int64_t Utf8_ScanCount(const char* text, size_t textBytes, const char* needle, size_t needleBytes);

// The scan behind Utf8_ScanPos for texts of at most 32 bytes that suits
// this processor (the same answers; the needle of at least one byte), for a
// caller that takes short texts apart and calls it with no choice made a
// call; null where there is none (the walk answers there).
using Utf8ShortScan = int64_t (*)(const char* text, size_t textBytes, const char* needle, size_t needleBytes);
Utf8ShortScan Utf8_ShortScan();
// The same for Utf8_ScanCount.
Utf8ShortScan Utf8_ShortCount();

// For tests, which run every scan the processor has, not only the one the
// searches take: the widest it has (0 none, 1 blocks of 16 bytes, 2 of 32,
// 3 also masked reads of short texts), and the answers of the scans of a
// width from 1 up to that (UTF8_SCAN_IRREGULAR for a width it lacks).
int Utf8_ScanWidest();
int64_t Utf8_ScanPosOfWidth(int width, const char* text, size_t textBytes, const char* needle, size_t needleBytes);
int64_t Utf8_ScanCountOfWidth(int width, const char* text, size_t textBytes, const char* needle, size_t needleBytes);
