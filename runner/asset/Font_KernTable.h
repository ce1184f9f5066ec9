// The kerning a TrueType face's 'kern' table gives each pair of glyphs, read
// once into a table of our own. FreeType answers a pair by walking every
// subtable whose pairs are not sorted, so asking it about each pair a table
// lists costs the table squared; this table answers each pair at once with
// the amount FreeType would give.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

struct FontKernTable {
    struct Entry {
        int32_t amount;     // combined across the subtables, in font units
        uint32_t subtable;  // 1 + the last subtable that listed the pair (the reading's own mark)
    };
    // By (left glyph << 16 | right glyph): every pair some usable subtable
    // lists, zero amounts included.
    std::unordered_map<uint32_t, Entry> pairs;
};

// Reads the 'kern' table's bytes as FreeType's TrueType loader reads them:
// the version skipped, at most 32 subtables, the walk ending at a subtable
// shorter than its own header or at the table's end; only subtables of
// format 0 and horizontal kerning (coverage bits 0-1 = 1; the cross-stream
// bit is not looked at) are used, each
// pair count cut to the subtable's bytes. A pair listed twice in one
// subtable counts once, as FreeType finds it: the first listed in a subtable
// it walks, the one its binary search meets in a subtable it judged sorted.
// Subtables combine in order: one whose coverage has bit 3 replaces the
// amount so far, any other adds to it. False when no subtable is usable
// (FreeType then gives the face no kerning from this table).
bool FontKern_Read(const uint8_t* bytes, size_t length, FontKernTable& table);

// The amount of a pair of glyphs in font units, 0 when no subtable lists it.
int32_t FontKern_Find(const FontKernTable& table, uint32_t left, uint32_t right);

// An amount in font units as FreeType's default kerning mode gives it, in
// 26.6 pixels: scaled by the face's 16.16 horizontal scale, shrunk by
// ppem / 25 below 25 pixels a em, rounded to whole pixels.
int64_t FontKern_ToPixels(int32_t units, int64_t xScale, uint32_t xPpem);
