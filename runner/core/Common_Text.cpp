/*
 * Rewrites, counts, trims, narrows and copies zero-terminated texts. Only the '#' rewrite works in
 * place and decodes characters; the rest go unit by unit. New texts come from MEMORY_ALLOC with
 * one extra unit for the terminator, and whoever holds them frees them through MemoryManager.
 */
#include "core/Common_Text.h"

#include <cstring>

#include "core/Common_Utf8.h"
#include "core/MemoryManager.h"

int32_t String_HashToNewline(char* text) {
    if (text == nullptr) return 0;
    const char* read = text;
    char* write = text;
    int32_t written = 0;
    uint16_t previous = 0;
    while (*read) {
        uint16_t c = Utf8_DecodeNext(&read);
        if (c == '#') {
            // The backslash is already counted, so written stays: "a\#b" becomes "a#b" and answers
            // 3.
            if (previous == '\\') {
                // The backslash written last becomes the '#' itself.
                write[-1] = '#';
            } else {
                *write++ = '\r';
                ++written;
            }
        } else {
            // A character never encodes longer than it was read, so write cannot overtake read.
            Utf8_EncodeNext(&write, c);
            ++written;
        }
        previous = c;
    }
    *write = 0;
    return written;
}

int32_t String_CountLines(const char* text) {
    if (text == nullptr) return 0;
    int32_t lines = 0;
    char previous = 0;
    for (const char* p = text; *p; ++p) {
        if (*p == '\r' || (*p == '\n' && previous != '\r')) ++lines;
        previous = *p;
    }
    return lines;
}

void String_SetTrimmed(char** held, const char* text) {
    // The old block goes first, so text must not point into it.
    if (*held != nullptr) MemoryManager::Free(*held);
    *held = nullptr;
    if (text == nullptr) return;
    auto blank = [](char c) { return static_cast<int8_t>(c) <= 32; };
    const char* begin = text;
    const char* end = text + std::strlen(text);
    while (begin < end && blank(*begin)) ++begin;
    while (end > begin && blank(end[-1])) --end;
    // An all-blank text gives n = 0 and holds an empty text, not null.
    size_t n = static_cast<size_t>(end - begin);
    char* copy = static_cast<char*>(MEMORY_ALLOC(n + 1));
    if (n) std::memcpy(copy, begin, n);
    copy[n] = 0;
    *held = copy;
}

char* String_WideToNarrow(const uint16_t* text) {
    if (text == nullptr) return nullptr;
    size_t n = 0;
    while (text[n]) ++n;
    char* narrow = static_cast<char*>(MEMORY_ALLOC(n + 1));
    // 0x0141 becomes 0x41; 0x0100 becomes a zero that ends the text early.
    for (size_t i = 0; i < n; ++i) narrow[i] = static_cast<char>(text[i] & 0xFF);
    narrow[n] = 0;
    return narrow;
}

char* String_Copy(const char* text, size_t length) {
    char* copy = static_cast<char*>(MEMORY_ALLOC(length + 1));
    if (length != 0) std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

char* String_Copy(const char* text) { return String_Copy(text, std::strlen(text)); }
