// SHA-1 message digest (FIPS 180-1) with an incremental interface:
// Sha1Init, any number of Sha1Input calls, then Sha1Result.
#pragma once

#include <cstddef>
#include <cstdint>

struct Sha1Context {
    uint32_t state[5];      // the digest once the result is computed
    uint32_t lengthLow;     // message length in bits
    uint32_t lengthHigh;
    uint8_t block[64];
    int32_t blockIndex;     // bytes now in the block
    int32_t computed;
    int32_t corrupted;
};

void Sha1Init(Sha1Context* context);
void Sha1Input(Sha1Context* context, const void* bytes, size_t length);
// 1 on success; 0 when the context was corrupted (input after the result, or a length overflow).
int Sha1Result(Sha1Context* context);
void Sha1ProcessBlock(Sha1Context* context);
void Sha1PadMessage(Sha1Context* context);

// The digest as 40 lower-case hexadecimal digits and a terminator (41 bytes).
void Sha1_HexText(const Sha1Context* context, char* out);
