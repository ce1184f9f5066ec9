// The 'kern' table read once into a table of our own (Font_KernTable.h).
#include "asset/Font_KernTable.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

namespace {

constexpr uint32_t kMostSubtables = 32;  // FreeType reads no more
constexpr size_t kSubtableHeader = 14;   // version, length, coverage, count, three search fields
constexpr size_t kPairBytes = 6;

uint16_t KernU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t KernKey(const uint8_t* pair) { return uint32_t(KernU16(pair)) << 16 | KernU16(pair + 2); }
int16_t KernValue(const uint8_t* pair) { return static_cast<int16_t>(KernU16(pair + 4)); }

// A usable subtable: its pairs, and how FreeType looks a pair up in it.
struct KernSubtable {
    const uint8_t* pairs;
    size_t count;
    bool replaces;  // coverage bit 3: the amount found replaces the sum so far
    bool sorted;    // FreeType searches it by halves, else walks it
};

// The usable subtables, walked as FreeType's loader walks them.
std::vector<KernSubtable> KernSubtables(const uint8_t* bytes, size_t length) {
    std::vector<KernSubtable> out;
    if (bytes == nullptr || length < 4) return out;
    const uint8_t* end = bytes + length;
    const uint8_t* at = bytes + 4;
    const uint32_t subtables = std::min<uint32_t>(KernU16(bytes + 2), kMostSubtables);
    for (uint32_t t = 0; t < subtables && end - at >= 6; ++t) {
        const size_t subtableLength = KernU16(at + 2);
        const uint16_t coverage = KernU16(at + 4);
        if (subtableLength <= kSubtableHeader) break;
        const uint8_t* next = at + std::min<size_t>(subtableLength, static_cast<size_t>(end - at));
        const bool formatZero = coverage >> 8 == 0;
        const bool horizontal = (coverage & 3) == 1;
        if (formatZero && horizontal && next - at >= static_cast<ptrdiff_t>(kSubtableHeader)) {
            const uint8_t* pairs = at + kSubtableHeader;
            const size_t count = std::min<size_t>(KernU16(at + 6), static_cast<size_t>(next - pairs) / kPairBytes);
            bool sorted = true;
            for (size_t i = 1; i < count && sorted; ++i)
                sorted = KernKey(pairs + kPairBytes * i) >= KernKey(pairs + kPairBytes * (i - 1));
            out.push_back({pairs, count, (coverage & 8) != 0, sorted});
        }
        at = next;
    }
    return out;
}

// The entry of a sorted subtable FreeType's search by halves stops at for a
// key the subtable lists (several entries may share it).
const uint8_t* SearchByHalves(const KernSubtable& subtable, uint32_t key) {
    size_t low = 0, high = subtable.count;
    while (low < high) {
        const size_t middle = (low + high) >> 1;
        const uint8_t* pair = subtable.pairs + kPairBytes * middle;
        const uint32_t found = KernKey(pair);
        if (found == key) return pair;
        if (found < key) low = middle + 1;
        else high = middle;
    }
    return nullptr;
}

}  // namespace

bool FontKern_Read(const uint8_t* bytes, size_t length, FontKernTable& table) {
    table.pairs.clear();
    const std::vector<KernSubtable> subtables = KernSubtables(bytes, length);
    if (subtables.empty()) return false;
    size_t listed = 0;
    for (const KernSubtable& subtable : subtables) listed += subtable.count;
    table.pairs.reserve(listed);  // each entry is backed by six bytes of the table
    for (uint32_t t = 0; t < subtables.size(); ++t) {
        const KernSubtable& subtable = subtables[t];
        for (size_t i = 0; i < subtable.count; ++i) {
            const uint8_t* pair = subtable.pairs + kPairBytes * i;
            const uint32_t key = KernKey(pair);
            const auto entry = table.pairs.try_emplace(key, FontKernTable::Entry{0, 0}).first;
            if (entry->second.subtable == t + 1) continue;  // this subtable answered the pair already
            entry->second.subtable = t + 1;
            // Walked, the first entry of a key is found; searched by halves,
            // the first of a run of equal keys may not be the one met (a
            // sorted subtable's keys only repeat side by side).
            const bool repeated = subtable.sorted && i + 1 < subtable.count &&
                                  KernKey(pair + kPairBytes) == key;
            const int16_t value = KernValue(repeated ? SearchByHalves(subtable, key) : pair);
            entry->second.amount = subtable.replaces ? value : entry->second.amount + value;
        }
    }
    return true;
}

int32_t FontKern_Find(const FontKernTable& table, uint32_t left, uint32_t right) {
    // FreeType forms the key as (left << 16 | right) in a long, so a pair whose
    // key passes 32 bits matches no entry.
    const uint64_t key = uint64_t(left) << 16 | right;
    if (key > UINT32_MAX) return 0;
    const auto found = table.pairs.find(static_cast<uint32_t>(key));
    return found == table.pairs.end() ? 0 : found->second.amount;
}

int64_t FontKern_ToPixels(int32_t units, int64_t xScale, uint32_t xPpem) {
    FT_Pos x = FT_MulFix(units, static_cast<FT_Long>(xScale));
    // FreeType shrinks small sizes' kerning so that rounding does not make it too large.
    if (xPpem < 25) x = FT_MulDiv(x, static_cast<FT_Long>(xPpem), 25);
    return (x + 32) & ~FT_Pos(63);
}
