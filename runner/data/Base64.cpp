/*
 * Converts bytes to Base64 text and back. Both directions depend on one alphabet string, from
 * which the decoding table is computed at compile time. The decoder first takes whole groups of
 * four characters in a quick loop, then hands the rest of the text to a slower loop that checks
 * the space for each byte and deals with an incomplete last group.
 */
#include "data/Base64.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The alphabet index of every byte, -1 for bytes outside the alphabet ('=' and
// the terminator among them), made once from the alphabet.
struct DecodeTable {
    int8_t index[256];
    constexpr DecodeTable() : index{} {
        // Filled with -1 first, since zero is the valid index of 'A'.
        for (int c = 0; c < 256; ++c) index[c] = -1;
        for (int i = 0; i < 64; ++i) index[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
    }
};
constexpr DecodeTable kDecode;

inline int AlphabetIndex(char c) { return kDecode.index[static_cast<uint8_t>(c)]; }

}  // namespace

void Base64_Encode(const void* source, size_t length, char* destination) {
    const uint8_t* in = static_cast<const uint8_t*>(source);
    char* out = destination;
    size_t i = 0;
    // Three bytes become four 6-bit indices: "Man" (77, 97, 110) gives 19, 22, 5 and 46, written
    // "TWFu".
    for (; i + 3 <= length; i += 3) {
        const uint8_t b0 = in[i], b1 = in[i + 1], b2 = in[i + 2];
        *out++ = kAlphabet[b0 >> 2];
        *out++ = kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
        *out++ = kAlphabet[((b1 & 15) << 2) | (b2 >> 6)];
        *out++ = kAlphabet[b2 & 63];
    }
    // One or two bytes are left over here. The missing bits count as zero and '=' fills the group:
    // "M" gives "TQ==" and "Ma" gives "TWE=".
    const size_t rest = length - i;
    if (rest > 0) {
        const uint8_t b0 = in[i];
        const uint8_t b1 = rest > 1 ? in[i + 1] : 0;
        *out++ = kAlphabet[b0 >> 2];
        *out++ = kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
        *out++ = rest > 1 ? kAlphabet[(b1 & 15) << 2] : '=';
        *out++ = '=';
    }
    *out = '\0';
}

size_t Base64_Decode(const char* source, size_t destinationSize, void* destination, bool terminate) {
    uint8_t* out = static_cast<uint8_t*>(destination);
    if (destinationSize == 0 || out == nullptr) return 0;
    const size_t limit = destinationSize - 1;
    size_t written = 0;
    // Bytes past the limit are dropped silently, so the return value counts what was stored, not
    // what the text holds.
    auto put = [&](uint8_t byte) {
        if (written < limit) out[written++] = byte;
    };

    int group[4];
    int count = 0;
    const char* p = source;
    // Whole groups of four while they fit: one table look-up per character.
    if (p) {
        const uint8_t* q = reinterpret_cast<const uint8_t*>(p);
        while (written + 3 <= limit) {
            // Each character is tested before the next is read. The terminator maps to -1, so the
            // loop cannot run past the end of the text, and q still points at the start of the
            // broken group for the slower loop to read again.
            const int a = kDecode.index[q[0]];
            if (a < 0) break;
            const int b = kDecode.index[q[1]];
            if (b < 0) break;
            const int c = kDecode.index[q[2]];
            if (c < 0) break;
            const int d = kDecode.index[q[3]];
            if (d < 0) break;
            out[written] = uint8_t((a << 2) | (b >> 4));
            out[written + 1] = uint8_t((b << 4) | (c >> 2));
            out[written + 2] = uint8_t((c << 6) | d);
            written += 3;
            q += 4;
        }
        p = reinterpret_cast<const char*>(q);
    }
    for (; p && *p; ++p) {
        const int value = AlphabetIndex(*p);
        if (value < 0) break;  // '=' and anything outside the alphabet end the text
        group[count++] = value;
        if (count == 4) {
            put(uint8_t((group[0] << 2) | (group[1] >> 4)));
            put(uint8_t((group[1] << 4) | (group[2] >> 2)));
            put(uint8_t((group[2] << 6) | group[3]));
            count = 0;
        }
    }
    if (count > 0) {
        for (int k = count; k < 4; ++k) group[k] = 0;
        const uint8_t bytes[3] = {uint8_t((group[0] << 2) | (group[1] >> 4)), uint8_t((group[1] << 4) | (group[2] >> 2)),
                                  uint8_t((group[2] << 6) | group[3])};
        // A partial group of n characters carries n - 1 whole bytes: two characters give one byte,
        // three give two, and a single one gives none because six bits do not fill a byte.
        for (int k = 0; k < count - 1; ++k) put(bytes[k]);
    }
    if (terminate && written < limit) out[written] = 0;
    return written;
}
