/*
 * Digests a message fed in pieces, keeping a partial block and a 64-bit length in bits between
 * calls. Whole blocks are folded into the state as they arrive, and asking for the result pads the
 * remainder once and leaves the digest in the state words. Misuse or a length overflow sets a flag
 * that stays until the context is initialised again and makes the result fail.
 */
#include "data/SHA1.h"

#include <nettle/sha1.h>

#include <algorithm>
#include <cstdio>
#include <cstring>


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

// The compression of one block is nettle's (which uses the processor's SHA
// instructions where it has them); the context, padding and length stay ours.
void Sha1ProcessBlock(Sha1Context* context) {
    nettle_sha1_compress(context->state, context->block);
    // Sha1PadMessage relies on this reset when the padding runs into a second block.
    context->blockIndex = 0;
}

void Sha1Input(Sha1Context* context, const void* bytes, size_t length) {
    // An empty piece is harmless even after the result was taken.
    if (length == 0) return;
    if (context->computed || context->corrupted) {
        context->corrupted = 1;
        return;
    }
    // The length in bits may not pass 2^64: a longer message corrupts the context.
    const uint64_t bits = (uint64_t(context->lengthHigh) << 32) | context->lengthLow;
    // The first test keeps length * 8 itself from wrapping; the second catches a wrap of the sum.
    if (length > (UINT64_MAX >> 3) || bits + uint64_t(length) * 8 < bits) {
        context->corrupted = 1;
        return;
    }
    const uint64_t total = bits + uint64_t(length) * 8;
    context->lengthLow = uint32_t(total);
    context->lengthHigh = uint32_t(total >> 32);
    const uint8_t* input = static_cast<const uint8_t*>(bytes);
    if (context->blockIndex > 0) {
        const size_t take = std::min<size_t>(length, size_t(64 - context->blockIndex));
        std::memcpy(context->block + context->blockIndex, input, take);
        context->blockIndex += int32_t(take);
        input += take;
        length -= take;
        if (context->blockIndex < 64) return;
        Sha1ProcessBlock(context);
    }
    // The block is empty here, so whole blocks are compressed directly from the input without a
    // copy.
    for (; length >= 64; input += 64, length -= 64) nettle_sha1_compress(context->state, input);
    std::memcpy(context->block, input, length);
    // Always below 64 between calls, which leaves the padding room for its first byte.
    context->blockIndex = int32_t(length);
}

void Sha1PadMessage(Sha1Context* context) {
    context->block[context->blockIndex++] = 0x80;
    // With 55 bytes waiting the marker makes 56 and the length still fits; with 56 it makes 57, so
    // this block is zero-filled and the length goes into another.
    if (context->blockIndex > 56) {
        while (context->blockIndex < 64) context->block[context->blockIndex++] = 0;
        Sha1ProcessBlock(context);
    }
    while (context->blockIndex < 56) context->block[context->blockIndex++] = 0;
    // Big-endian with the high word first, the reverse of the MD5 order.
    for (int i = 0; i < 4; ++i) {
        context->block[56 + i] = uint8_t(context->lengthHigh >> (24 - 8 * i));
        context->block[60 + i] = uint8_t(context->lengthLow >> (24 - 8 * i));
    }
    Sha1ProcessBlock(context);
}

int Sha1Result(Sha1Context* context) {
    if (context->corrupted) return 0;
    // Padding alters the state, so a repeated call skips it and finds the same digest.
    if (!context->computed) {
        Sha1PadMessage(context);
        std::memset(context->block, 0, sizeof context->block);
        context->lengthLow = context->lengthHigh = 0;
        context->computed = 1;
    }
    return 1;
}

void Sha1_HexText(const Sha1Context* context, char* out) {
    // Each terminator is overwritten by the next word's first digit.
    for (int i = 0; i < 5; ++i) std::snprintf(out + i * 8, 9, "%08x", context->state[i]);
    out[40] = '\0';
}
