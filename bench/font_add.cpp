// font_add of hostile faces, ours beside the old way, in one run:
//
//     bench_font_add [CAP_SECONDS]        (default 5: the most the old way runs for an item)
//
// - Faces of 2,000 glyphs whose 'kern' tables hold 5, 17 and 34 full subtables (65,534 bytes,
//   10,920 pairs each, FreeType reads 32) of pairs in shuffled order: 327 KB, 1.1 MB and 2.2 MB.
//   Ours is the whole font_add (at a size that changes between rounds). The old way asked
//   FT_Get_Kerning about each listed pair, which walks every unordered subtable: it runs here
//   until the cap, and the whole is projected from the pairs it answered (each costs about the
//   same, the pairs being shuffled).
// - A face whose character map is one range from U+10000 to code 2^32 - 1. Ours is the whole
//   font_add; the old walk took every code of the range from FreeType: it runs until the cap,
//   and the whole (4,294,901,760 steps) is projected.
//
// Recorded (18 December, 13:27, two runs, load 11 on 8 cores shared with other builds; caps 5
// and 3 s). Ours is the whole font_add, the old figure the kerning questions or the walk alone:
//
//   face                                     file bytes   ours s          old s (projected)   old/ours
//   5 unordered kern subtables                   340012   0.0090-0.0105   0.82-0.88 (whole)   79-98
//   17 unordered kern subtables                 1126420   0.0285-0.0306   10.4-12.2           364-398
//   34 unordered kern subtables                 2240496   0.094-0.129     36.8-63.7           392-495
//   a range from U+10000 to code 2^32 - 1           348   0.0035-0.0053   25.3-43.8           7157-8316
//
// The old code's own font_add on commit 2497cbb5, measured on an idle core: 0.7 / 2.5 / 10.4 /
// 42.8 s for 327 KB / 589 KB / 1.1 MB / 2.2 MB of unordered kern table, 26 s for a 1,220-byte face
// of the one character map range (25 s for a 4,508-byte one found by fuzzing).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include "asset/Font_Class.h"
#include "asset/Font_Main.h"
#include "data/File_Area.h"
#include "support/FontFaces.h"

namespace {

constexpr uint16_t kGlyphs = 2000;
constexpr size_t kPairsASubtable = (65534 - 14) / 6;  // 10,920: a subtable's length is 16 bits

double Seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A face of kGlyphs glyphs (U+0100 on, then Cyrillic and CJK ranges) whose kern table holds
// `subtables` full subtables of distinct pairs in shuffled order.
std::vector<uint8_t> UnorderedKernFace(int subtables, std::mt19937& random) {
    std::uniform_int_distribution<int> glyph(1, kGlyphs - 1), amount(-300, 300);
    std::unordered_set<uint32_t> taken;
    std::vector<font_faces::KernSubtable> list(static_cast<size_t>(subtables));
    for (font_faces::KernSubtable& subtable : list) {
        while (subtable.pairs.size() < kPairsASubtable) {
            const uint16_t left = uint16_t(glyph(random)), right = uint16_t(glyph(random));
            if (!taken.insert(uint32_t(left) << 16 | right).second) continue;
            subtable.pairs.push_back({left, right, int16_t(amount(random) | 1)});
        }
    }
    return font_faces::Face(kGlyphs, {{0x100, 700, 1}, {0x400, 300, 701}, {0x4E00, 999, 1001}},
                            font_faces::KernTable(list), 12);
}

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Our font_add, best of three at changing sizes.
double OursSeconds(const char* name) {
    double best = 1e300;
    for (int size : {24, 13, 40}) {
        const double start = Seconds();
        const int32_t index = Font_Add(name, size, false, false, 32, 127);
        best = std::min(best, Seconds() - start);
        if (Font_Data(index) == nullptr || Font_Data(index)->glyphs.size() < 2)
            std::printf("  (font_add of %s made no glyphs)\n", name);
        Font_Delete(index);
    }
    return best;
}

struct Projection {
    double seconds;  // the whole, projected
    double share;    // the part done within the cap
};

// The old way: FT_Get_Kerning asked about each pair the table lists, until the cap.
Projection OldKerningSeconds(const std::vector<uint8_t>& bytes, double cap) {
    FT_Library library;
    FT_Face face;
    FT_Init_FreeType(&library);
    FT_New_Memory_Face(library, bytes.data(), FT_Long(bytes.size()), 0, &face);
    FT_Set_Char_Size(face, 0, 24 * 64, 0, 0);
    FT_ULong length = 0;
    FT_Load_Sfnt_Table(face, TTAG_kern, 0, nullptr, &length);
    std::vector<uint8_t> table(length);
    FT_Load_Sfnt_Table(face, TTAG_kern, 0, table.data(), &length);
    std::vector<std::pair<FT_UInt, FT_UInt>> pairs;
    const auto u16 = [](const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); };
    const uint8_t* at = table.data() + 4;
    const uint8_t* end = table.data() + length;
    for (uint32_t t = 0; t < std::min<uint32_t>(u16(table.data() + 2), 32) && end - at >= 14; ++t) {
        const size_t count = std::min<size_t>(u16(at + 6), size_t(end - at - 14) / 6);
        for (size_t i = 0; i < count; ++i) pairs.emplace_back(u16(at + 14 + 6 * i), u16(at + 16 + 6 * i));
        at += std::min<size_t>(u16(at + 2), size_t(end - at));
    }
    const double start = Seconds();
    size_t asked = 0;
    long sum = 0;
    for (; asked < pairs.size() && (asked % 256 != 0 || Seconds() - start < cap); ++asked) {
        FT_Vector delta;
        if (FT_Get_Kerning(face, pairs[asked].first, pairs[asked].second, FT_KERNING_DEFAULT, &delta) == 0)
            sum += delta.x;
    }
    const double elapsed = Seconds() - start;
    if (sum == 0) std::printf("  (no pair kerned)\n");
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return {elapsed * double(pairs.size()) / double(std::max<size_t>(asked, 1)), double(asked) / double(pairs.size())};
}

// The old walk: every code of the character map from FreeType, until the cap.
Projection OldWalkSeconds(const std::vector<uint8_t>& bytes, double cap) {
    FT_Library library;
    FT_Face face;
    FT_Init_FreeType(&library);
    FT_New_Memory_Face(library, bytes.data(), FT_Long(bytes.size()), 0, &face);
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    const double start = Seconds();
    FT_UInt glyph = 0;
    double steps = 0;
    FT_ULong code = FT_Get_First_Char(face, &glyph);
    for (; glyph != 0 && (uint64_t(steps) % 65536 != 0 || Seconds() - start < cap); ++steps)
        code = FT_Get_Next_Char(face, code, &glyph);
    const double elapsed = Seconds() - start;
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    const double whole = double(0xFFFFFFFFu) - 0x10000 + 1;
    return {glyph == 0 ? elapsed : elapsed * whole / steps, glyph == 0 ? 1.0 : steps / whole};
}

void Line(const char* what, size_t bytes, double ours, const Projection& old) {
    std::printf("%-40s %10zu %12.4f %12.2f %10.1f%% %10.0f\n", what, bytes, ours, old.seconds, old.share * 100,
                old.seconds / ours);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const double cap = argc > 1 ? std::atof(argv[1]) : 5.0;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("bench_font_add_" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(folder);
    FileArea_SetProgramFolder((folder.string() + "/").c_str());
    FileArea_SetSaveFolder((folder.string() + "/save/").c_str());
    Font_Init();
    std::mt19937 random(20261218);

    std::printf("%-40s %10s %12s %12s %11s %10s\n", "face", "file bytes", "ours s", "old s", "old done",
                "old/ours");
    for (int subtables : {5, 17, 34}) {
        const std::vector<uint8_t> bytes = UnorderedKernFace(subtables, random);
        const std::string name = "kern" + std::to_string(subtables) + ".ttf";
        WriteFile(folder / name, bytes);
        const double ours = OursSeconds(name.c_str());
        const std::string what = std::to_string(subtables) + " unordered kern subtables";
        Line(what.c_str(), bytes.size(), ours, OldKerningSeconds(bytes, cap));
    }
    {
        std::vector<uint8_t> bytes =
            font_faces::Face(2, {{0x10000, 0xFFFF0000u, 1}}, font_faces::KernTable({{{{1, 1, -50}}}}));
        WriteFile(folder / "every-code.ttf", bytes);
        const double ours = OursSeconds("every-code.ttf");
        Line("a range from U+10000 to code 2^32 - 1", bytes.size(), ours, OldWalkSeconds(bytes, cap));
    }
    Font_Free();
    std::filesystem::remove_all(folder);
    return 0;
}
