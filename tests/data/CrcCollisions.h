// Texts that all share one CRC-32 (the map keys' hash), made as a hostile
// peer or file would make them. For texts of one length the CRC is affine in
// the bits, so bits set aside in each text (the low nibbles of sixteen
// letters) can be solved for over GF(2) to give any CRC: every text is a
// prefix, a counter and those letters. Also texts of the same shape with
// the letters left as they come (ordinary keys), and reals of one CRC.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/Common_Hash.h"

namespace crc_collisions {

// The prefix (may be non-ASCII), then the counter as `digits` letters, then
// sixteen letters whose low nibbles are free (64 bits, of which 32 are solved for).
inline std::string Shape(const std::string& prefix, uint64_t counter, int digits, uint64_t nibbles) {
    std::string text = prefix;
    for (int d = 0; d < digits; ++d) {
        text += static_cast<char>('a' + counter % 26);
        counter /= 26;
    }
    for (int b = 0; b < 16; ++b) text += static_cast<char>(0x40 | ((nibbles >> (4 * b)) & 0xFu));  // '@'..'O'
    return text;
}

// A basis over GF(2) of what free bits do to a CRC: each entry an image with
// its own top bit, and the free bits that make it.
struct CrcBasis {
    uint32_t image[32] = {};
    uint64_t pre[32] = {};
    void Add(uint32_t img, uint64_t bits) {
        for (int b = 31; b >= 0 && img; --b) {
            if (!(img >> b & 1u)) continue;
            if (image[b] == 0) {
                image[b] = img;
                pre[b] = bits;
                return;
            }
            img ^= image[b];
            bits ^= pre[b];
        }
    }
    bool Full() const {
        for (uint32_t i : image)
            if (i == 0) return false;
        return true;
    }
    // The free bits whose change turns the CRC by `off`.
    uint64_t Solve(uint32_t off) const {
        uint64_t bits = 0;
        for (int b = 31; b >= 0; --b)
            if (off >> b & 1u) {
                off ^= image[b];
                bits ^= pre[b];
            }
        return bits;
    }
};

// `count` distinct texts whose CRC32_String is one value (the first text's).
// Empty when the free bits do not reach every CRC (never for these shapes).
inline std::vector<std::string> SameCrc(size_t count, const std::string& prefix = "key_", int digits = 5) {
    const uint32_t crc0 = CRC32_String(Shape(prefix, 0, digits, 0).c_str());
    // What flipping each free bit does to the CRC (one length, so the start value cancels).
    CrcBasis basis;
    for (int j = 0; j < 64; ++j) basis.Add(CRC32_String(Shape(prefix, 0, digits, uint64_t{1} << j).c_str()) ^ crc0, uint64_t{1} << j);
    if (!basis.Full()) return {};
    std::vector<std::string> texts;
    texts.reserve(count);
    for (uint64_t i = 0; texts.size() < count; ++i)
        texts.push_back(Shape(prefix, i, digits, basis.Solve(CRC32_String(Shape(prefix, i, digits, 0).c_str()) ^ crc0)));
    return texts;
}

// `count` distinct texts whose CRC32_String is `crc` (any value).
inline std::vector<std::string> TextsOfCrc(size_t count, uint32_t crc, const std::string& prefix = "key_", int digits = 5) {
    const uint32_t crc0 = CRC32_String(Shape(prefix, 0, digits, 0).c_str());
    CrcBasis basis;
    for (int j = 0; j < 64; ++j) basis.Add(CRC32_String(Shape(prefix, 0, digits, uint64_t{1} << j).c_str()) ^ crc0, uint64_t{1} << j);
    if (!basis.Full()) return {};
    std::vector<std::string> texts;
    for (uint64_t i = 0; texts.size() < count; ++i)
        texts.push_back(Shape(prefix, i, digits, basis.Solve(CRC32_String(Shape(prefix, i, digits, 0).c_str()) ^ crc)));
    return texts;
}

// `count` distinct 64-bit words whose eight bytes (low byte first: a number
// key's double, a pointer's payload) have the CRC `crc`: the high words
// count from `high` by `step`, each low word solved for.
inline std::vector<uint64_t> WordsOfCrc(size_t count, uint32_t crc, uint32_t high, uint32_t step = 1) {
    CrcBasis basis;
    const uint32_t zero = CRC32_Word64(0);
    for (int j = 0; j < 32; ++j) basis.Add(CRC32_Word64(uint64_t{1} << j) ^ zero, uint64_t{1} << j);
    if (!basis.Full()) return {};
    std::vector<uint64_t> words;
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t top = static_cast<uint64_t>(high + static_cast<uint32_t>(i) * step) << 32;
        words.push_back(top | basis.Solve(CRC32_Word64(top) ^ crc));
    }
    return words;
}

// `count` texts of the same shape with the letters from a mixing of the
// counter: ordinary keys, of spread CRCs, to set beside the colliding ones.
inline std::vector<std::string> SameShape(size_t count, const std::string& prefix = "key_", int digits = 5) {
    std::vector<std::string> texts;
    texts.reserve(count);
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t x = (i + 1) * 0x9E3779B97F4A7C15ull;
        x ^= x >> 31;
        texts.push_back(Shape(prefix, i, digits, x));
    }
    return texts;
}

// `count` distinct reals in [1, 2) whose eight bytes (a number key's hash)
// share one CRC: the high word counts, the low word is solved for (its 32
// bits reach every CRC), so two of them lie at least 2^-20 apart.
inline std::vector<double> SameCrcReals(size_t count) {
    auto crcOf = [](uint64_t bits) { return CRC32_Word64(bits); };
    const uint64_t base = uint64_t{0x3FF00000} << 32;
    const uint32_t crc0 = crcOf(base);
    CrcBasis basis;
    for (int j = 0; j < 32; ++j) basis.Add(crcOf(base | (uint64_t{1} << j)) ^ crc0, uint64_t{1} << j);
    if (!basis.Full()) return {};
    std::vector<double> reals;
    for (uint64_t i = 0; reals.size() < count && i < (uint64_t{1} << 20); ++i) {
        const uint64_t high = base | (i << 32);
        const uint64_t bits = high | basis.Solve(crcOf(high) ^ crc0);
        double real;
        __builtin_memcpy(&real, &bits, 8);
        reals.push_back(real);
    }
    return reals;
}

}  // namespace crc_collisions
