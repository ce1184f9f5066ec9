// The hashes the whole runner shares.
//
// CRC-32 here deliberately omits the final inversion of the published
// algorithm: names, keys and datagrams were always hashed this way, so the
// value is the bitwise complement of the usual CRC-32.
#pragma once

#include <cstddef>
#include <cstdint>

// Makes the CRC table; called once at start-up before anything hashes. The
// table is also made on first use, so an early caller never sees it empty.
void CRC32_InitTable();
// CRC of the bytes of a NUL-terminated text; a null text hashes like the empty one.
uint32_t CRC32_String(const char* text);
uint32_t CRC32_Bytes(const void* data, size_t length);
// CRC32_Bytes of the word's eight bytes, low byte first (a map's number key).
uint32_t CRC32_Word64(uint64_t word);

// MurmurHash3, x86 32-bit variant, blocks read little-endian.
uint32_t MurmurHash3_x86_32(const void* data, size_t length, uint32_t seed);
// The text's bytes without the terminator, seed 0. Text-keyed maps clear the top bit themselves.
uint32_t MurmurHash3_String(const char* text);

// SipHash-1-3 of the bytes under a 128-bit key drawn once per process, for
// tables whose keys come from outside: with a hash anyone can work out (a
// CRC, a fixed multiply), a sender could choose keys that all meet.
uint64_t KeyedHash_Bytes(const void* data, size_t length);

// A quick hash of a text's bytes for tables that live in memory only: nothing
// stored, sent or walked in order depends on its values (CRC-32 is the hash of
// names that fix an order). Eight bytes a step; the last word of a text of
// eight bytes or more overlaps the one before it.
inline uint32_t TextHash_Bytes(const char* text, size_t length) {
    constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;
    auto word = [](const char* p) {
        uint64_t w;
        __builtin_memcpy(&w, p, 8);
        return w;
    };
    uint64_t h = static_cast<uint64_t>(length) * kMul;
    if (length >= 8) {
        for (size_t i = 0; i + 8 < length; i += 8) h = (h ^ word(text + i)) * kMul, h ^= h >> 29;
        h ^= word(text + length - 8);
    } else if (length >= 4) {
        uint32_t lo, hi;
        __builtin_memcpy(&lo, text, 4);
        __builtin_memcpy(&hi, text + length - 4, 4);
        h ^= (static_cast<uint64_t>(hi) << 32) | lo;
    } else if (length > 0) {
        h ^= static_cast<uint64_t>(static_cast<uint8_t>(text[0])) |
             (static_cast<uint64_t>(static_cast<uint8_t>(text[length / 2])) << 8) |
             (static_cast<uint64_t>(static_cast<uint8_t>(text[length - 1])) << 16);
    }
    h *= kMul;
    h ^= h >> 32;
    h *= kMul;
    return static_cast<uint32_t>(h >> 32);
}
