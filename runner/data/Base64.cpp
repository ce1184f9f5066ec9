#include "data/Base64.h"

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The alphabet index of a character, or -1. A linear search keeps the codec table-free.
int AlphabetIndex(char c) {
    for (int i = 0; i < 64; ++i) {
        if (kAlphabet[i] == c) return i;
    }
    return -1;
}

}  // namespace

void Base64_Encode(const void* source, size_t length, char* destination) {
    const uint8_t* in = static_cast<const uint8_t*>(source);
    char* out = destination;
    size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        const uint8_t b0 = in[i], b1 = in[i + 1], b2 = in[i + 2];
        *out++ = kAlphabet[b0 >> 2];
        *out++ = kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
        *out++ = kAlphabet[((b1 & 15) << 2) | (b2 >> 6)];
        *out++ = kAlphabet[b2 & 63];
    }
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
    auto put = [&](uint8_t byte) {
        if (written < limit) out[written++] = byte;
    };

    int group[4];
    int count = 0;
    for (const char* p = source; p && *p; ++p) {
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
        for (int k = 0; k < count - 1; ++k) put(bytes[k]);
    }
    if (terminate && written < limit) out[written] = 0;
    return written;
}
