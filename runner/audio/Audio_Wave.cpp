/*
 * Finds the sample data of an in-memory RIFF WAVE image by walking its chunks once, from byte 12
 * up to the first data chunk. The format chunk has to come first, because its block size is needed
 * to trim the data. Nothing is copied: the result points into the caller's image, which must
 * outlive it.
 */
#include "audio/Audio_Wave.h"

#include <cstring>

namespace {

uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace

// On failure `samples` stays null, but the format fields may already hold values from the image,
// so callers must go by the return value.
bool Wave_Parse(const uint8_t* data, uint32_t size, WaveData* out, const char** why) {
    *out = WaveData{};
    if (data == nullptr || size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) {
        *why = "not a RIFF WAVE image";
        return false;
    }
    bool haveFormat = false;
    uint32_t blockAlign = 0;
    // 64 bits wide, so adding a chunk length near 4 GiB cannot wrap.
    uint64_t at = 12;
    while (at + 8 <= size) {
        const uint8_t* chunk = data + at;
        const uint32_t length = U32(chunk + 4);
        // The loop condition keeps this subtraction from going below zero.
        if (length > size - at - 8) {
            *why = "a chunk runs past the end of the image";
            return false;
        }
        const uint8_t* body = chunk + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (length < 16) {
                *why = "the format chunk is too short";
                return false;
            }
            if (U16(body) != 1) {
                *why = "the samples are not PCM";
                return false;
            }
            out->channels = U16(body + 2);
            out->rate = static_cast<int32_t>(U32(body + 4));
            blockAlign = U16(body + 12);
            out->bits = U16(body + 14);
            // Leaves a block size of 1, 2 or 4, so the modulo below never divides by zero.
            if ((out->channels != 1 && out->channels != 2) || (out->bits != 8 && out->bits != 16) ||
                out->rate < 1 || out->rate > 384000 ||
                blockAlign != static_cast<uint32_t>(out->channels * out->bits / 8)) {
                *why = "unsupported sample format";
                return false;
            }
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) {
                *why = "the data chunk comes before the format chunk";
                return false;
            }
            out->samples = body;
            // Drops a trailing partial frame: 1023 bytes of 16-bit stereo give 1020.
            out->bytes = length - length % blockAlign;
            return true;
        }
        // Chunks are padded to even length: a 5-byte body advances 14 bytes.
        at += 8 + uint64_t(length) + (length & 1);
    }
    *why = haveFormat ? "no data chunk" : "no format chunk";
    return false;
}
