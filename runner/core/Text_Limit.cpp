/*
 * Answers how long a text may be now, reports longer ones as runtime errors, and fills repeated
 * text. During a watch the bound can shrink as the request's allowance is used, so it is asked
 * anew at each check.
 */
#include "core/Text_Limit.h"

#include <cstdio>
#include <cstring>

#include "core/Error.h"
#include "core/Watch_Output.h"

static_assert(kTextMostBytes + 1 <= 0x7FFFFFFFu, "a text and its terminator fit a signed 32-bit length");

size_t Text_Limit() {
    if (!g_ErrorWatchEvaluating) return kTextMostBytes;
    const uint64_t left = Watch_BytesLeft();
    // Compared in 64 bits before the cast, so a large allowance is not cut short.
    return left < kTextMostBytesInWatch ? static_cast<size_t>(left) : kTextMostBytesInWatch;
}

void Text_Describe(char* out, size_t size, size_t bytes, const char* maker) {
    if (maker == nullptr) maker = "string";
    // In a watch whose request has made most of what it may, that is the bound that stopped the text.
    const bool request = g_ErrorWatchEvaluating && Text_Limit() < kTextMostBytesInWatch;
    const char* bound = request ? "the watches of this request may still make" : "a string may hold";
    // This is where the saturating sums stop, so there is no true size to print.
    if (bytes == ~size_t(0))
        std::snprintf(out, size, "%s :: the text made would be longer than the %zu bytes %s", maker, Text_Limit(),
                      bound);
    else
        std::snprintf(out, size, "%s :: a text of %zu bytes is longer than the %zu bytes %s", maker, bytes,
                      Text_Limit(), bound);
}

bool Text_FitsLarge(size_t bytes, const char* maker) {
    if (bytes <= Text_Limit()) return true;
    char message[256];
    Text_Describe(message, sizeof message, bytes, maker != nullptr ? maker : Builtin_CurrentName());
    // Passed as an argument, so a percent sign in the maker's name is not read as a format.
    Error_RuntimeError("%s", message);
    return false;
}

// What is made doubles each round: a 3-byte piece with total 12 grows 3, 6, 12. When total is
// above 0, length must be too, or the loop would not advance.
void Text_FillRepeated(char* out, const char* piece, size_t length, size_t total) {
    size_t made = total > 0 ? length : 0;
    if (made > 0) std::memcpy(out, piece, length);
    while (made < total) {
        const size_t step = made < total - made ? made : total - made;
        std::memcpy(out + made, out, step);
        made += step;
    }
}
