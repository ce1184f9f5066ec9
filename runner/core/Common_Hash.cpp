#include "core/Common_Hash.h"

#include <zlib.h>

#include <array>
#include <cstring>
#include <random>

namespace {

inline uint32_t Rotl32(uint32_t x, int r) { return (x << r) | (x >> (32 - r)); }

inline uint32_t ReadLE32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// zlib's CRC-32 (its tables and wide steps) with the final inversion undone:
// ours starts from all ones like the published algorithm but never inverts at
// the end, so it is the complement of zlib's answer.
//
// Map keys are mostly a few bytes (a number's eight, a short name), where
// zlib's set-up for its wide steps costs more than the bytes: those go eight
// bytes a step through tables of our own, which give the same answer.
constexpr auto kCrcTables = [] {
    std::array<std::array<uint32_t, 256>, 8> t{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][n] = c;
    }
    // Table k steps a byte that has k more bytes after it in the same word.
    for (int k = 1; k < 8; ++k)
        for (uint32_t n = 0; n < 256; ++n) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFFu];
    return t;
}();

inline uint32_t CRC32_Update(const uint8_t* bytes, size_t length) {
    if (length <= 64) {
        const auto& t = kCrcTables;
        uint32_t crc = 0xFFFFFFFFu;
        size_t i = 0;
        for (; i + 8 <= length; i += 8) {
            const uint32_t lo = ReadLE32(bytes + i) ^ crc;
            const uint32_t hi = ReadLE32(bytes + i + 4);
            crc = t[7][lo & 0xFFu] ^ t[6][(lo >> 8) & 0xFFu] ^ t[5][(lo >> 16) & 0xFFu] ^ t[4][lo >> 24] ^
                  t[3][hi & 0xFFu] ^ t[2][(hi >> 8) & 0xFFu] ^ t[1][(hi >> 16) & 0xFFu] ^ t[0][hi >> 24];
        }
        for (; i < length; ++i) crc = t[0][(crc ^ bytes[i]) & 0xFFu] ^ (crc >> 8);
        return crc;
    }
    return static_cast<uint32_t>(crc32_z(0, bytes, length)) ^ 0xFFFFFFFFu;
}

}  // namespace

void CRC32_InitTable() {
    // zlib keeps the table: have it made now rather than by the first hash.
    (void)get_crc_table();
}

uint32_t CRC32_String(const char* text) {
    if (text == nullptr) return 0xFFFFFFFFu;
    return CRC32_Update(reinterpret_cast<const uint8_t*>(text), std::strlen(text));
}

uint32_t CRC32_Bytes(const void* data, size_t length) {
    if (data == nullptr) return 0xFFFFFFFFu;
    return CRC32_Update(static_cast<const uint8_t*>(data), length);
}

uint32_t CRC32_Word64(uint64_t word) {
    const auto& t = kCrcTables;
    const uint32_t lo = static_cast<uint32_t>(word) ^ 0xFFFFFFFFu;
    const uint32_t hi = static_cast<uint32_t>(word >> 32);
    return t[7][lo & 0xFFu] ^ t[6][(lo >> 8) & 0xFFu] ^ t[5][(lo >> 16) & 0xFFu] ^ t[4][lo >> 24] ^ t[3][hi & 0xFFu] ^
           t[2][(hi >> 8) & 0xFFu] ^ t[1][(hi >> 16) & 0xFFu] ^ t[0][hi >> 24];
}

uint32_t MurmurHash3_x86_32(const void* data, size_t length, uint32_t seed) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    const uint32_t c1 = 0xcc9e2d51u;
    const uint32_t c2 = 0x1b873593u;
    uint32_t h = seed;

    const size_t blocks = length / 4;
    for (size_t i = 0; i < blocks; ++i) {
        uint32_t k = ReadLE32(bytes + i * 4);
        k *= c1;
        k = Rotl32(k, 15);
        k *= c2;
        h ^= k;
        h = Rotl32(h, 13);
        h = h * 5 + 0xe6546b64u;
    }

    const uint8_t* tail = bytes + blocks * 4;
    uint32_t k = 0;
    switch (length & 3) {
        case 3: k ^= static_cast<uint32_t>(tail[2]) << 16; [[fallthrough]];
        case 2: k ^= static_cast<uint32_t>(tail[1]) << 8; [[fallthrough]];
        case 1:
            k ^= tail[0];
            k *= c1;
            k = Rotl32(k, 15);
            k *= c2;
            h ^= k;
    }

    // Final mix: the length is folded in as 32 bits, as the published function does.
    h ^= static_cast<uint32_t>(length);
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;
    h ^= h >> 16;
    return h;
}

uint32_t MurmurHash3_String(const char* text) {
    if (text == nullptr) return MurmurHash3_x86_32("", 0, 0);
    return MurmurHash3_x86_32(text, std::strlen(text), 0);
}

namespace {

inline uint64_t Rotl64(uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

struct SipKey {
    uint64_t k0, k1;
    SipKey() {
        std::random_device device;
        k0 = (static_cast<uint64_t>(device()) << 32) ^ device();
        k1 = (static_cast<uint64_t>(device()) << 32) ^ device();
    }
};

const SipKey& ProcessSipKey() {
    static const SipKey key;
    return key;
}

inline void SipRound(uint64_t& v0, uint64_t& v1, uint64_t& v2, uint64_t& v3) {
    v0 += v1;
    v1 = Rotl64(v1, 13);
    v1 ^= v0;
    v0 = Rotl64(v0, 32);
    v2 += v3;
    v3 = Rotl64(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = Rotl64(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = Rotl64(v1, 17);
    v1 ^= v2;
    v2 = Rotl64(v2, 32);
}

}  // namespace

uint64_t KeyedHash_Bytes(const void* data, size_t length) {
    const SipKey& key = ProcessSipKey();
    uint64_t v0 = key.k0 ^ 0x736f6d6570736575ull;
    uint64_t v1 = key.k1 ^ 0x646f72616e646f6dull;
    uint64_t v2 = key.k0 ^ 0x6c7967656e657261ull;
    uint64_t v3 = key.k1 ^ 0x7465646279746573ull;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t m;
        std::memcpy(&m, bytes + i, 8);
        v3 ^= m;
        SipRound(v0, v1, v2, v3);
        v0 ^= m;
    }
    uint64_t last = static_cast<uint64_t>(length) << 56;
    for (size_t j = 0; i + j < length; ++j) last |= static_cast<uint64_t>(bytes[i + j]) << (8 * j);
    v3 ^= last;
    SipRound(v0, v1, v2, v3);
    v0 ^= last;
    v2 ^= 0xFF;
    SipRound(v0, v1, v2, v3);
    SipRound(v0, v1, v2, v3);
    SipRound(v0, v1, v2, v3);
    return v0 ^ v1 ^ v2 ^ v3;
}
