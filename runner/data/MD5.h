// MD5 message digest (RFC 1321) with an incremental interface:
// Md5Init, any number of Md5Update calls, then Md5Final.
#pragma once

#include <cstddef>
#include <cstdint>

struct Md5Context {
    uint32_t count[2];    // bit count, low word then high word
    uint32_t state[4];
    uint8_t block[64];    // input not yet processed
    uint8_t digest[16];   // the result after Md5Final
};

void Md5Init(Md5Context* context);
void Md5Update(Md5Context* context, const void* bytes, size_t length);
void Md5Final(Md5Context* context);
void Md5Transform(uint32_t state[4], const uint8_t block[64]);

// The digest as 32 lower-case hexadecimal digits and a terminator (33 bytes).
void Md5_HexText(const Md5Context* context, char* out);
