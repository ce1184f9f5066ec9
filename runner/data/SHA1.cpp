#include "data/SHA1.h"

#include <cstdio>
#include <cstring>

namespace {
constexpr uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
}  // namespace

void Sha1Init(Sha1Context* context) {
    context->lengthLow = context->lengthHigh = 0;
    context->blockIndex = 0;
    context->computed = 0;
    context->corrupted = 0;
    context->state[0] = 0x67452301;
    context->state[1] = 0xefcdab89;
    context->state[2] = 0x98badcfe;
    context->state[3] = 0x10325476;
    context->state[4] = 0xc3d2e1f0;
    std::memset(context->block, 0, sizeof context->block);
}

void Sha1ProcessBlock(Sha1Context* context) {
    static const uint32_t k[4] = {0x5a827999, 0x6ed9eba1, 0x8f1bbcdc, 0xca62c1d6};
    uint32_t w[80];
    for (int t = 0; t < 16; ++t) {
        w[t] = (uint32_t(context->block[t * 4]) << 24) | (uint32_t(context->block[t * 4 + 1]) << 16) |
               (uint32_t(context->block[t * 4 + 2]) << 8) | uint32_t(context->block[t * 4 + 3]);
    }
    for (int t = 16; t < 80; ++t) w[t] = Rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);

    uint32_t a = context->state[0], b = context->state[1], c = context->state[2], d = context->state[3],
             e = context->state[4];
    for (int t = 0; t < 80; ++t) {
        uint32_t f;
        if (t < 20) f = (b & c) | (~b & d);
        else if (t < 40) f = b ^ c ^ d;
        else if (t < 60) f = (b & c) | (b & d) | (c & d);
        else f = b ^ c ^ d;
        const uint32_t temp = Rotl(a, 5) + f + e + w[t] + k[t / 20];
        e = d;
        d = c;
        c = Rotl(b, 30);
        b = a;
        a = temp;
    }
    context->state[0] += a;
    context->state[1] += b;
    context->state[2] += c;
    context->state[3] += d;
    context->state[4] += e;
    context->blockIndex = 0;
}

void Sha1Input(Sha1Context* context, const void* bytes, size_t length) {
    if (length == 0) return;
    if (context->computed || context->corrupted) {
        context->corrupted = 1;
        return;
    }
    const uint8_t* input = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < length && !context->corrupted; ++i) {
        context->block[context->blockIndex++] = input[i];
        context->lengthLow += 8;
        if (context->lengthLow == 0) {
            if (++context->lengthHigh == 0) context->corrupted = 1;  // message longer than 2^64 bits
        }
        if (context->blockIndex == 64) Sha1ProcessBlock(context);
    }
}

void Sha1PadMessage(Sha1Context* context) {
    context->block[context->blockIndex++] = 0x80;
    if (context->blockIndex > 56) {
        while (context->blockIndex < 64) context->block[context->blockIndex++] = 0;
        Sha1ProcessBlock(context);
    }
    while (context->blockIndex < 56) context->block[context->blockIndex++] = 0;
    for (int i = 0; i < 4; ++i) {
        context->block[56 + i] = uint8_t(context->lengthHigh >> (24 - 8 * i));
        context->block[60 + i] = uint8_t(context->lengthLow >> (24 - 8 * i));
    }
    Sha1ProcessBlock(context);
}

int Sha1Result(Sha1Context* context) {
    if (context->corrupted) return 0;
    if (!context->computed) {
        Sha1PadMessage(context);
        std::memset(context->block, 0, sizeof context->block);
        context->lengthLow = context->lengthHigh = 0;
        context->computed = 1;
    }
    return 1;
}

void Sha1_HexText(const Sha1Context* context, char* out) {
    for (int i = 0; i < 5; ++i) std::snprintf(out + i * 8, 9, "%08x", context->state[i]);
    out[40] = '\0';
}
