/*
 * Digests a message fed in pieces: input gathers in the context's block until 64 bytes are there,
 * each full block is folded into the state, and finishing sends padding and length through the
 * same update path. The bit count also gives the position in the block. A context must be
 * initialised again before it takes another message.
 */
#include "data/MD5.h"

#include <nettle/md5.h>

#include <cstdio>
#include <cstring>

// The compression of one block is nettle's; the context, padding and length stay ours.
void Md5Transform(uint32_t state[4], const uint8_t block[64]) { nettle_md5_compress(state, block); }

void Md5Init(Md5Context* context) {
    context->count[0] = context->count[1] = 0;
    context->state[0] = 0x67452301;
    context->state[1] = 0xefcdab89;
    context->state[2] = 0x98badcfe;
    context->state[3] = 0x10325476;
    std::memset(context->block, 0, sizeof context->block);
    std::memset(context->digest, 0, sizeof context->digest);
}

void Md5Update(Md5Context* context, const void* bytes, size_t length) {
    const uint8_t* input = static_cast<const uint8_t*>(bytes);
    size_t index = (context->count[0] >> 3) & 63;
    const uint64_t bits = (uint64_t(context->count[1]) << 32 | context->count[0]) + uint64_t(length) * 8;
    context->count[0] = uint32_t(bits);
    context->count[1] = uint32_t(bits >> 32);

    size_t i = 0;
    const size_t room = 64 - index;
    // With 60 bytes waiting and 70 new, 4 complete the block, 64 are compressed straight from the
    // input and 2 are left waiting.
    if (length >= room) {
        std::memcpy(context->block + index, input, room);
        Md5Transform(context->state, context->block);
        for (i = room; i + 63 < length; i += 64) Md5Transform(context->state, input + i);
        index = 0;
    }
    if (length > i) std::memcpy(context->block + index, input + i, length - i);
}

void Md5Final(Md5Context* context) {
    // Taken before the padding goes in, because Md5Update counts those bytes too.
    uint8_t lengthBytes[8];
    for (int i = 0; i < 4; ++i) {
        lengthBytes[i] = uint8_t(context->count[0] >> (8 * i));
        lengthBytes[i + 4] = uint8_t(context->count[1] >> (8 * i));
    }
    static const uint8_t padding[64] = {0x80};
    const size_t index = (context->count[0] >> 3) & 63;
    // At least one byte is padded: 55 waiting bytes take 1, 56 take 64, leaving 8 for the length.
    const size_t padLength = index < 56 ? 56 - index : 120 - index;
    Md5Update(context, padding, padLength);
    Md5Update(context, lengthBytes, 8);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) context->digest[i * 4 + j] = uint8_t(context->state[i] >> (8 * j));
    }
}

void Md5_HexText(const Md5Context* context, char* out) {
    for (int i = 0; i < 16; ++i) std::snprintf(out + i * 2, 3, "%02x", context->digest[i]);
    out[32] = '\0';
}
