// The parts a map is made of, shared by the files that keep them (never
// included beside the map's users): how number keys compare and are grouped,
// the crowds a word's many keys move to, the reading of a number's index word
// from its hash, and the small steps every part takes when it stores a value
// or compares a key. Each file keeps one part: the map's blocks, chains and
// calls (DS_Map.cpp), its number index (DS_Map_NumberIndex.inc), its crowds
// (DS_Map_Crowd.inc), its index and its upkeep (DS_Map_Index.inc), its dense
// part (DS_Map_Dense.inc), its table of reals found before (DS_Map_Reals.inc)
// and its quick calls (DS_Map_Quick.inc), compiled
// as one unit by DS_Map.cpp. The helpers they share are inline here.
#pragma once

#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

#include "core/Common_Hash.h"
#include "core/MemoryManager.h"
#include "data/DS_Map.h"
#include "data/DS_Value.h"
#include "platform/system/Platform_Heap.h"

namespace ds_map_parts {

// ---- Number keys ----------------------------------------------------------------
//
// Number keys compare by three rules (ValueCompare): reals and bools within the
// epsilon; a real against an int32 in single precision; a bool against an
// integer and a real against an int64 by truncation; integers exactly. The
// index keeps number keys in three groups sorted by value (reals and bools,
// int32, int64), so the keys that may equal a number lie in one value range per
// group, whose reach follows the rule that pairs the two kinds. Every key found
// in a range is still checked with the comparison itself. A real or bool that
// truncation saturates (NaN to 0, past an integer type's range to its end) is
// also kept by what it truncates to, for the integers at those ends.

enum NumberGroup { GROUP_NONE = -1, GROUP_REAL = 0, GROUP_INT32 = 1, GROUP_INT64 = 2 };

constexpr double kExactLimit = 4503599627370496.0;  // 2^52: integers and their neighbours are exact
constexpr double kInt32Limit = 2147483648.0;

inline int GroupOf(const TypedValue& key) {
    switch (key.Kind()) {
        case VALUE_REAL:
        case VALUE_BOOL: return GROUP_REAL;
        case VALUE_INT32: return GROUP_INT32;
        case VALUE_INT64: return GROUP_INT64;
        default: return GROUP_NONE;
    }
}

inline double NumberOf(const TypedValue& key) {
    switch (key.Kind()) {
        case VALUE_INT32: return static_cast<double>(key.i32);
        case VALUE_INT64: return static_cast<double>(key.i64);
        default: return key.real;
    }
}

// True for a number key outside the ordered groups: a real or bool NaN or infinity.
inline bool IsApart(const TypedValue& key) { return !std::isfinite(NumberOf(key)); }

// How far from the value c of a query of kind `queryKind` the keys of a group
// that can equal it may lie, for the epsilon e (at least 0). Each reach covers
// its rule with room for the rounding of c - reach and c + reach.
inline double Reach(uint32_t queryKind, int group, double c, double e) {
    const double guard = std::fabs(c) * 1e-15 + 1e-300;
    // Single precision: |a - i| <= e (1 + 2^-23) + 2^-23 |c|; the 2 also covers truncation.
    const double single = e * (1 + 1e-6) + 2.5e-7 * std::fabs(c) + 2;
    // A real that truncates to an integer lies within 1 of it; past 2^53 every
    // double is whole, and only the integer's own double can be it.
    const double truncation = std::fabs(c) >= 2 * kExactLimit ? 0 : 1 + guard;
    switch (queryKind) {
        case VALUE_REAL:
            return group == GROUP_REAL ? e * (1 + 1e-9) + guard : group == GROUP_INT32 ? single : truncation;
        case VALUE_BOOL:
            return group == GROUP_REAL ? e * (1 + 1e-9) + guard : truncation;
        // Two integers are equal when they are one number, whose double is one.
        case VALUE_INT32:
            return group == GROUP_REAL ? single : 0;
        default:  // int64
            return group == GROUP_REAL ? truncation : 0;
    }
}

// A distance as a float no larger than the true distance between the two
// values whose difference was rounded to d.
inline float GapBelow(double d) {
    d *= 1 - 1e-15;
    float f = static_cast<float>(d);
    if (static_cast<double>(f) > d) f = std::nextafter(f, 0.0f);
    return f;
}

constexpr size_t kLargePageBytes = size_t{4} << 20;  // blocks from this size on are asked for with large pages

// Frees a run or an index table, with the large pages asked for it given up,
// so that the heap's reuse of its memory gets the system's usual pages.
inline void FreeLarge(void* memory, size_t bytes) {
    if (bytes >= kLargePageBytes) Platform_AdviseLargePages(memory, bytes, false);
    MemoryManager::Free(memory);
}

// The CRC-32 of a number key's eight bytes and its high word, both ways (see
// DS_Map_Index.inc, which makes the one table).
struct CrcHighWord {
    uint32_t zero = 0;                   // the CRC of eight zero bytes
    uint32_t inverse[4][256] = {};       // the high word from the CRC's bytes
    // What the low word's bytes add to the high word the CRC gives back, so
    // that a key's word can be had from its own bytes, beside its CRC.
    uint32_t fromLow[4][256] = {};
    // The CRC from the high word's bytes, when the low word is zero (the
    // CRC is affine in the bytes): the hash of a whole number without the
    // eight-byte step.
    uint32_t forward[4][256] = {};
    bool ok = false;                     // false: the map was not a bijection (never, for CRC-32)

    // The high word of the eight bytes whose CRC is the hash, when the low word is zero.
    uint32_t Invert(uint32_t hash) const {
        const uint32_t x = hash ^ zero;
        return inverse[0][x & 0xFFu] ^ inverse[1][(x >> 8) & 0xFFu] ^ inverse[2][(x >> 16) & 0xFFu] ^ inverse[3][x >> 24];
    }

    // The CRC of the eight bytes whose high word is `high` and low word zero.
    uint32_t HashOfHigh(uint32_t high) const {
        return zero ^ forward[0][high & 0xFFu] ^ forward[1][(high >> 8) & 0xFFu] ^ forward[2][(high >> 16) & 0xFFu] ^
               forward[3][high >> 24];
    }

    CrcHighWord() {
        auto crcOfHigh = [](uint32_t high) {
            uint8_t bytes[8] = {};
            std::memcpy(bytes + 4, &high, 4);  // the double's bytes as stored: low word first
            return CRC32_Bytes(bytes, 8);
        };
        zero = crcOfHigh(0);
        // Gauss-Jordan over GF(2): pairs (image, preimage) reduced until each
        // image is one bit, whose preimage is then that bit's inverse.
        uint32_t image[32], pre[32];
        for (int j = 0; j < 32; ++j) {
            image[j] = crcOfHigh(1u << j) ^ zero;
            pre[j] = 1u << j;
        }
        for (int bit = 0; bit < 32; ++bit) {
            int pivot = bit;
            while (pivot < 32 && !(image[pivot] >> bit & 1u)) ++pivot;
            if (pivot == 32) return;
            std::swap(image[bit], image[pivot]);
            std::swap(pre[bit], pre[pivot]);
            for (int row = 0; row < 32; ++row) {
                if (row != bit && (image[row] >> bit & 1u)) {
                    image[row] ^= image[bit];
                    pre[row] ^= pre[bit];
                }
            }
        }
        for (int b = 0; b < 4; ++b)
            for (uint32_t v = 0; v < 256; ++v) {
                uint32_t word = 0;
                for (int k = 0; k < 8; ++k)
                    if (v >> k & 1u) word ^= pre[b * 8 + k];
                inverse[b][v] = word;
            }
        for (int b = 0; b < 4; ++b)
            for (uint32_t v = 0; v < 256; ++v) {
                uint8_t bytes[8] = {};
                bytes[b] = static_cast<uint8_t>(v);
                fromLow[b][v] = Invert(CRC32_Bytes(bytes, 8));
            }
        for (int b = 0; b < 4; ++b)
            for (uint32_t v = 0; v < 256; ++v) forward[b][v] = crcOfHigh(v << (8 * b)) ^ zero;
        // Both directions checked on a spread of words.
        for (uint32_t i = 0, high = 0; i < 256; ++i, high = high * 2654435761u + 0x9E3779B9u)
            if (HashOfHigh(high) != crcOfHigh(high) || Invert(crcOfHigh(high)) != high) return;
        ok = true;
    }
};

extern const CrcHighWord g_crcHighWord;

// The word of a number whose double's low four bytes are zero, from its high
// four: the whole number when it is one below 2^31 in size, else those bytes.
inline uint32_t WordOfHigh(uint32_t high) {
    const uint64_t bits = static_cast<uint64_t>(high) << 32;
    double number;
    std::memcpy(&number, &bits, 8);
    if (std::fabs(number) < kInt32Limit) {
        const int32_t whole = static_cast<int32_t>(number);
        if (static_cast<double>(whole) == number) return static_cast<uint32_t>(whole);
    }
    return high;
}

// A real truncated toward zero as the comparison truncates it against an
// integer: NaN gives 0, values past the range its nearest end.
inline int64_t Truncated64(double d) {
    if (std::isnan(d)) return 0;
    if (d >= 9223372036854775807.0) return INT64_MAX;
    if (d <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(d);
}
inline int32_t Truncated32(double d) {
    if (std::isnan(d)) return 0;
    if (d >= 2147483647.0) return INT32_MAX;
    if (d <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(d);
}

inline bool IsNumberKind(uint32_t kind) {
    return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL;
}

// DS_CopyValue, with a number (the usual key and value) copied here.
inline void CopyInto(TypedValue& slot, const TypedValue& source) {
    if (source.Kind() == VALUE_REAL || source.Kind() == VALUE_BOOL) {
        // Field by field, as the interpreter writes a value it pushes: one
        // wide read of fields just written apart waits for those writes.
        slot.real = source.real;
        slot.flags = source.flags;
        slot.kind = source.kind;
        return;
    }
    DS_CopyValue(slot, source);
}

// CompareValues(stored, key, g_DSEpsilon) == 0, with the usual pairs done here:
// two texts are equal when they share a holder or their bytes agree (a value
// without holder equals no text); two reals when they lie within the epsilon.
inline bool KeysEqual(const TypedValue& stored, const TypedValue& key) {
    const uint32_t kinds = (stored.Kind() << 8) | key.Kind();
    if (kinds == ((VALUE_STRING << 8) | VALUE_STRING)) {
        if (stored.str == nullptr || key.str == nullptr) return false;
        if (stored.str == key.str) return true;
        const char* a = stored.str->text ? stored.str->text : "";
        const char* b = key.str->text ? key.str->text : "";
        return std::strcmp(a, b) == 0;
    }
    if (kinds == ((VALUE_REAL << 8) | VALUE_REAL)) return std::fabs(stored.real - key.real) <= g_DSEpsilon;
    if (kinds == ((VALUE_INT32 << 8) | VALUE_INT32)) return stored.i32 == key.i32;
    return CompareValues(stored, key, g_DSEpsilon) == 0;
}

}  // namespace ds_map_parts

// ---- Crowds -------------------------------------------------------------------
//
// A word's nodes past the first few in the index (see m_crowds).

struct CDS_Map::Crowd {
    // A member: its place in the order its word's nodes came in, and its block.
    struct Member {
        uint64_t place;
        uint32_t ref;
    };
    // Texts with a holder, open addressing by the keyed hash of their bytes
    // (its low 32 bits; the bytes themselves are read from the node), eight
    // bytes a slot as in the index; ref 0: an empty slot. Their places lie
    // apart, read only when two equal texts are kept (a text form or a copy
    // may bring them; the first is the one found).
    struct TextSlot {
        uint32_t hash;
        uint32_t ref;
    };
    // Every other key that can equal one is kept in ordered sets by its hash
    // and a value that tells which keys may equal it, then by place: the keys
    // that may equal a look-up's lie in one range, and of keys of one value
    // the first in chain order comes first. A tree rather than a hash keeps
    // that order, and no choice of keys makes its look-ups walk.
    struct Ranked {
        uint32_t hash;
        uint64_t value;  // see Crowd::OfReal, Crowd::OfInteger
        uint64_t place;
        uint32_t ref;
        bool operator<(const Ranked& o) const {
            if (hash != o.hash) return hash < o.hash;
            if (value != o.value) return value < o.value;
            if (place != o.place) return place < o.place;
            return ref < o.ref;
        }
    };
    using RankedSet = std::set<Ranked>;
    // A finite real's bits as a number that orders as the reals do (-0 as 0).
    static uint64_t OfReal(double d) {
        if (d == 0) d = 0;
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        return bits >> 63 ? ~bits : bits | (uint64_t{1} << 63);
    }
    static uint64_t OfInteger(int64_t i) { return static_cast<uint64_t>(i) ^ (uint64_t{1} << 63); }

    uint64_t next = 0;  // the next member's place
    size_t size = 0;
    std::vector<TextSlot> texts;  // a power of two in size, at most half full
    std::vector<uint64_t> textPlaces;
    size_t textCount = 0;
    bool textTwins = false;  // two equal texts came in (the places then decide)
    // Every member's block and place by its node but the texts' (found by
    // their bytes), so that a member leaves in a logarithm of the crowd's
    // size whatever its kind.
    std::unordered_map<const CDS_MapNode*, Member> members;
    // Finite reals and finite bools by value: the epsilon's rule, and the
    // single-precision rule of a real against an int32.
    RankedSet reals, bools;
    // int32 and int64 keys by value: equal integers, and a real or bool
    // truncated to one.
    RankedSet int32s, int64s;
    // Every real and bool (infinities and NaN too) by its value truncated
    // to 64 bits, and every bool by its value truncated to 32 bits, as the
    // comparison truncates it against an int64 or an int32: all of one such
    // value are equal to that integer, the first of them in place first.
    RankedSet truncated64, boolsTruncated32;
    // Pointers by address, and undefined keys (equal to one another).
    RankedSet pointers, undefineds;
    // Any other kind (arrays, objects, texts without a holder, ...) equals
    // no key: such a member is only in `members`.

    // The sets a key other than a text is kept in, and its value in each.
    struct Ranks {
        RankedSet* sets[3];
        uint64_t values[3];
        int count = 0;
        void Add(RankedSet& set, uint64_t value) {
            sets[count] = &set;
            values[count++] = value;
        }
    };
    Ranks RanksOf(const TypedValue& key);

    // The slot a new text of the hash goes to (room made first).
    size_t TextRoom(uint32_t hash) {
        if ((textCount + 1) * 2 > texts.size()) {
            std::vector<TextSlot> old(std::max<size_t>(16, texts.size() * 2));
            std::vector<uint64_t> oldPlaces(old.size());
            old.swap(texts);
            oldPlaces.swap(textPlaces);
            const size_t mask = texts.size() - 1;
            for (size_t i = 0; i < old.size(); ++i) {
                if (old[i].ref == 0) continue;
                size_t at = old[i].hash & mask;
                while (texts[at].ref) at = (at + 1) & mask;
                texts[at] = old[i];
                textPlaces[at] = oldPlaces[i];
            }
        }
        const size_t mask = texts.size() - 1;
        size_t at = hash & mask;
        while (texts[at].ref) at = (at + 1) & mask;
        return at;
    }
    // Takes the slot of the block out (backward shift keeps every probe run whole).
    bool TextTake(uint32_t hash, uint32_t ref, uint64_t* place) {
        if (texts.empty()) return false;
        const size_t mask = texts.size() - 1;
        size_t hole = hash & mask;
        while (texts[hole].ref != ref) {
            if (texts[hole].ref == 0) return false;
            hole = (hole + 1) & mask;
        }
        *place = textPlaces[hole];
        for (size_t next = (hole + 1) & mask; texts[next].ref; next = (next + 1) & mask) {
            const size_t home = texts[next].hash & mask;
            const bool homeBetween = hole <= next ? (home > hole && home <= next) : (home > hole || home <= next);
            if (homeBetween) continue;
            texts[hole] = texts[next];
            textPlaces[hole] = textPlaces[next];
            hole = next;
        }
        texts[hole] = {0, 0};
        --textCount;
        return true;
    }
};

struct CDS_Map::Crowds {
    struct WordHash {
        size_t operator()(uint32_t word) const { return static_cast<size_t>(KeyedHash_Bytes(&word, sizeof word)); }
    };
    std::unordered_map<uint32_t, Crowd, WordHash> byWord;
    // The crowd last asked for (one word's keys usually come together).
    uint32_t lastWord = 0;
    Crowd* last = nullptr;
};
