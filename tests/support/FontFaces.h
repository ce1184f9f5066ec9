// TrueType faces written byte by byte, for the font tests, the font reader's
// fuzz seeds and its benchmark: empty glyphs, a UCS-4 character map of
// ranges and a 'kern' table of any subtables (ordered or not, of any
// coverage, with lengths and counts that need not agree with their pairs).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace font_faces {

inline void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}
inline void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v >> 16);
    Put16(out, v & 0xFFFF);
}

struct KernPair {
    uint16_t left, right;
    int16_t value;
};

struct KernSubtable {
    KernSubtable(std::vector<KernPair> listed = {}, uint16_t coverageBits = 0x0001)
        : pairs(std::move(listed)), coverage(coverageBits) {}
    std::vector<KernPair> pairs;
    uint16_t coverage;               // 0x0001: format 0, horizontal, adding
    std::optional<uint16_t> length;  // the header's length; else 14 + 6 a pair
    std::optional<uint16_t> count;   // the header's pair count; else the pairs'
};

// A 'kern' table of version 0: the header claims `claimedSubtables` (else the
// number given) and the subtables follow one another.
inline std::vector<uint8_t> KernTable(const std::vector<KernSubtable>& subtables,
                                      std::optional<uint16_t> claimedSubtables = std::nullopt) {
    std::vector<uint8_t> t;
    Put16(t, 0), Put16(t, claimedSubtables.value_or(uint16_t(subtables.size())));
    for (const KernSubtable& s : subtables) {
        Put16(t, 0), Put16(t, s.length.value_or(uint16_t(14 + 6 * s.pairs.size()))), Put16(t, s.coverage);
        Put16(t, s.count.value_or(uint16_t(s.pairs.size()))), Put16(t, 0), Put16(t, 0), Put16(t, 0);
        for (const KernPair& p : s.pairs) Put16(t, p.left), Put16(t, p.right), Put16(t, uint16_t(p.value));
    }
    return t;
}

// A range of characters: format 13 maps each to `glyph`, format 12 maps them
// to consecutive glyphs from `glyph` on.
struct CharRange {
    uint32_t first, count;
    uint16_t glyph;
};

// A face of `glyphCount` empty glyphs 500 units wide (1,000 units a em)
// whose character map is one UCS-4 subtable of the given format (12 or 13)
// and whose 'kern' table is `kern` (none when empty).
inline std::vector<uint8_t> Face(uint16_t glyphCount, const std::vector<CharRange>& ranges,
                                 const std::vector<uint8_t>& kern, uint16_t cmapFormat = 13) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> tables;
    std::vector<uint8_t> t;
    // cmap: one subtable for platform 3, encoding 10.
    Put16(t, 0), Put16(t, 1), Put16(t, 3), Put16(t, 10), Put32(t, 12);
    Put16(t, cmapFormat), Put16(t, 0), Put32(t, uint32_t(16 + 12 * ranges.size())), Put32(t, 0),
        Put32(t, uint32_t(ranges.size()));
    for (const CharRange& r : ranges) Put32(t, r.first), Put32(t, r.first + r.count - 1), Put32(t, r.glyph);
    tables.emplace_back("cmap", t);
    tables.emplace_back("glyf", std::vector<uint8_t>(4, 0));
    t.clear();  // head
    Put32(t, 0x00010000), Put32(t, 0x00010000), Put32(t, 0), Put32(t, 0x5F0F3CF5), Put16(t, 0), Put16(t, 1000);
    t.resize(36, 0);
    Put16(t, 0), Put16(t, uint16_t(-200)), Put16(t, 500), Put16(t, 800);  // the box
    Put16(t, 0), Put16(t, 8), Put16(t, 2), Put16(t, 0), Put16(t, 0);     // style, smallest size, direction, short loca
    tables.emplace_back("head", t);
    t.clear();  // hhea
    Put32(t, 0x00010000), Put16(t, 800), Put16(t, uint16_t(-200)), Put16(t, 0), Put16(t, 500);
    t.resize(34, 0);
    Put16(t, glyphCount);
    tables.emplace_back("hhea", t);
    t.clear();  // hmtx: every glyph 500 units wide
    for (uint32_t g = 0; g < glyphCount; ++g) Put16(t, 500), Put16(t, 0);
    tables.emplace_back("hmtx", t);
    if (!kern.empty()) tables.emplace_back("kern", kern);
    tables.emplace_back("loca", std::vector<uint8_t>(2 * (size_t(glyphCount) + 1), 0));
    t.clear();  // maxp
    Put32(t, 0x00010000), Put16(t, glyphCount);
    t.resize(32, 0);
    t[15] = 2;  // zones
    tables.emplace_back("maxp", t);

    std::vector<uint8_t> font;
    Put32(font, 0x00010000), Put16(font, uint16_t(tables.size())), Put16(font, 128), Put16(font, 3), Put16(font, 0);
    uint32_t offset = uint32_t(12 + 16 * tables.size());
    for (auto& [tag, body] : tables) {
        for (char c : tag) font.push_back(uint8_t(c));
        Put32(font, 0), Put32(font, offset), Put32(font, uint32_t(body.size()));
        offset += uint32_t((body.size() + 3) & ~size_t(3));
    }
    for (auto& [tag, body] : tables) {
        font.insert(font.end(), body.begin(), body.end());
        font.resize((font.size() + 3) & ~size_t(3), 0);
    }
    return font;
}

}  // namespace font_faces
