// Writes the inputs of the Font target's corpus with the tests' face writer.
// Disabled: run it on purpose to make them again,
//   tests_fuzz --gtest_also_run_disabled_tests --gtest_filter='*WriteSeeds*'
// (with the other targets' seeds; '*FuzzFontSeeds*' alone)
// Each input is the size byte, then the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/FontFaces.h"

namespace {

void PutFontSeed(const std::string& name, uint8_t pointSize, const std::vector<uint8_t>& file) {
    const std::filesystem::path folder = std::filesystem::path(SWAPEM_SOURCE_DIR) / "tests/fuzz/corpus/Font";
    std::filesystem::create_directories(folder);
    std::ofstream out(folder / ("seed-" + name), std::ios::binary | std::ios::trunc);
    out.put(static_cast<char>(pointSize));
    out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
}

}  // namespace

TEST(FuzzFontSeeds, DISABLED_WriteSeeds) {
    using font_faces::KernSubtable;
    // A face of a few characters and glyphs, one ordered subtable.
    PutFontSeed("kerning-face", 24,
                font_faces::Face(6, {{'A', 5, 1}},
                                 font_faces::KernTable({{{{1, 2, -80}, {1, 3, 40}, {2, 1, -60}, {4, 5, 30}}}}), 12));
    // Unordered subtables that repeat pairs, add, replace, and one FreeType does not use.
    std::vector<KernSubtable> subtables;
    for (uint16_t t = 0; t < 6; ++t) {
        KernSubtable s;
        for (uint16_t i = 0; i < 40; ++i)
            s.pairs.push_back({uint16_t(1 + (i * 7 + t) % 9), uint16_t(1 + (i * 5 + 3 * t) % 9), int16_t(i * 13 - 200)});
        s.coverage = t == 3 ? 0x0009 : (t == 4 ? 0x0005 : 0x0001);
        subtables.push_back(s);
    }
    PutFontSeed("unordered-subtables", 11, font_faces::Face(10, {{'a', 9, 1}, {0x100, 9, 1}}, font_faces::KernTable(subtables), 12));
    // One character map range from U+10000 to code 2^32 - 1: twelve bytes naming four billion characters.
    PutFontSeed("every-code", 16, font_faces::Face(2, {{0x10000, 0xFFFF0000u, 1}}, font_faces::KernTable({{{{1, 1, -50}}}})));
    // Not a face.
    PutFontSeed("not-a-face", 12, std::vector<uint8_t>{'O', 'T', 'T', 'O', 0, 1, 0, 0});
}
