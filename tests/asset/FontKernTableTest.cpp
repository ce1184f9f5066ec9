// The kerning table read from a face's 'kern' table answers every pair of
// glyphs as FreeType's FT_Get_Kerning does, in font units and in the pixels
// of the default mode at sizes below and above 25 pixels a em: on the
// system's DejaVu faces (one ordered subtable each) and on faces written here
// whose subtables are unordered, repeat pairs, add to and replace one
// another, are of kinds FreeType does not use, or are cut short.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <filesystem>
#include <string>
#include <vector>

#include "asset/Font_KernTable.h"
#include "support/FontFaces.h"

namespace {

using font_faces::KernSubtable;

// A FreeType face of a file or of bytes, freed with the test.
class KernTableFace {
public:
    explicit KernTableFace(const std::vector<uint8_t>& bytes) : bytes_(bytes) {
        if (FT_Init_FreeType(&library_) != 0) return;
        if (FT_New_Memory_Face(library_, bytes_.data(), FT_Long(bytes_.size()), 0, &face_) != 0) face_ = nullptr;
    }
    explicit KernTableFace(const std::string& path) {
        if (FT_Init_FreeType(&library_) != 0) return;
        if (FT_New_Face(library_, path.c_str(), 0, &face_) != 0) face_ = nullptr;
    }
    ~KernTableFace() {
        if (face_ != nullptr) FT_Done_Face(face_);
        if (library_ != nullptr) FT_Done_FreeType(library_);
    }
    FT_Face face() const { return face_; }

    // The face's 'kern' table read into our table; false when it has none or none usable.
    bool Read(FontKernTable& table) const {
        FT_ULong length = 0;
        if (FT_Load_Sfnt_Table(face_, TTAG_kern, 0, nullptr, &length) != 0) return false;
        std::vector<uint8_t> bytes(length);
        if (FT_Load_Sfnt_Table(face_, TTAG_kern, 0, bytes.data(), &length) != 0) return false;
        return FontKern_Read(bytes.data(), bytes.size(), table);
    }

private:
    std::vector<uint8_t> bytes_;
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

FT_Pos FreeTypeKerning(FT_Face face, FT_UInt left, FT_UInt right, FT_UInt mode) {
    FT_Vector delta{};
    EXPECT_EQ(FT_Get_Kerning(face, left, right, mode, &delta), 0);
    return delta.x;
}

// Our table's answer for each pair against FreeType's, in font units and at
// each size; how many pairs kern in font units.
size_t ExpectKerningOfFreeType(const KernTableFace& source, const FontKernTable& table,
                               const std::vector<std::pair<FT_UInt, FT_UInt>>& pairs) {
    FT_Face face = source.face();
    size_t kerning = 0;
    for (const auto& [left, right] : pairs) {
        const FT_Pos units = FreeTypeKerning(face, left, right, FT_KERNING_UNSCALED);
        if (FontKern_Find(table, left, right) != units) {
            ADD_FAILURE() << "(" << left << ", " << right << "): " << FontKern_Find(table, left, right)
                          << " units, FreeType " << units;
            return kerning;
        }
        kerning += units != 0;
    }
    for (int pixels : {9, 13, 24, 25, 40}) {
        SCOPED_TRACE(pixels);
        EXPECT_EQ(FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixels)), 0);
        const FT_Size_Metrics& metrics = face->size->metrics;
        for (const auto& [left, right] : pairs) {
            const int64_t ours = FontKern_ToPixels(FontKern_Find(table, left, right), metrics.x_scale, metrics.x_ppem);
            const FT_Pos theirs = FreeTypeKerning(face, left, right, FT_KERNING_DEFAULT);
            if (ours != theirs) {
                ADD_FAILURE() << "(" << left << ", " << right << ") at " << pixels << " pixels: " << ours
                              << ", FreeType " << theirs;
                return kerning;
            }
        }
    }
    return kerning;
}

std::vector<std::pair<FT_UInt, FT_UInt>> EveryPairBelow(FT_UInt glyphs) {
    std::vector<std::pair<FT_UInt, FT_UInt>> pairs;
    for (FT_UInt left = 0; left < glyphs; ++left)
        for (FT_UInt right = 0; right < glyphs; ++right) pairs.emplace_back(left, right);
    return pairs;
}

}  // namespace

// Every pair the face's table lists, and a grid of pairs it mostly does not.
TEST(FontKernTable, DejaVuFacesKernAsFreeTypeKernsThem) {
    const std::string folder = "/usr/share/fonts/truetype/dejavu/";
    int faces = 0;
    for (const char* name : {"DejaVuSans.ttf", "DejaVuSerif-Bold.ttf", "DejaVuSansMono.ttf"}) {
        if (!std::filesystem::exists(folder + name)) continue;
        SCOPED_TRACE(name);
        const KernTableFace source(folder + name);
        ASSERT_NE(source.face(), nullptr);
        FontKernTable table;
        if (!FT_HAS_KERNING(source.face())) {
            EXPECT_FALSE(source.Read(table));
            continue;
        }
        ASSERT_TRUE(source.Read(table));
        ++faces;
        std::vector<std::pair<FT_UInt, FT_UInt>> pairs;
        for (const auto& [key, entry] : table.pairs) pairs.emplace_back(key >> 16, key & 0xFFFF);
        const size_t listed = pairs.size();
        ASSERT_GT(listed, 100u);
        const FT_UInt glyphs = FT_UInt(source.face()->num_glyphs);
        for (FT_UInt left = 0; left < glyphs; left += 37)
            for (FT_UInt right = 0; right < glyphs; right += 41) pairs.emplace_back(left, right);
        EXPECT_GT(ExpectKerningOfFreeType(source, table, pairs), listed / 2);
    }
    EXPECT_GE(faces, 1) << "fonts-dejavu-core gives DejaVu Sans, which kerns";
}

// Faces whose tables take each of FreeType's ways of reading subtables; every
// pair of their glyphs is compared.
TEST(FontKernTable, WrittenSubtablesCombineAsFreeTypeCombinesThem) {
    struct Case {
        const char* what;
        std::vector<uint8_t> kern;
        bool usable;  // some subtable is read
    };
    // A subtable whose length ends inside its second pair: FreeType reads one
    // pair, then takes the pair's bytes (7, 7, 4) as the next subtable's
    // header, too short, and reads no further.
    KernSubtable cutShort{{{6, 6, 3}, {7, 7, 4}}};
    cutShort.length = 14 + 6;
    KernSubtable overCounted{{{4, 5, 11}, {5, 4, 12}}};
    overCounted.count = 40;
    std::vector<KernSubtable> many(33, KernSubtable{{{1, 1, 1}, {2, 3, -1}}});
    many[5].coverage = 0x0009;  // the sum so far replaced at the sixth
    const Case cases[] = {
        {"every kind",
         font_faces::KernTable({
             {{{1, 2, 10}, {1, 1, -20}, {1, 2, 99}}},                         // unordered, (1,2) twice
             {{{1, 1, 5}, {2, 2, 1}, {2, 2, 2}, {2, 2, 3}, {3, 4, -7}}},       // ordered, (2,2) three times
             {{{3, 4, 100}, {1, 1, -1}}, 0x0009},                             // replaces, unordered
             {{{1, 1, 500}}, 0x0005},                                         // cross-stream: read all the same
             {{{1, 1, 600}}, 0x0000},                                         // vertical: unused
             {{{2, 3, 50}}, 0x0201},                                          // format 2: unused
             {{{2, 3, 77}}, 0x0003},                                          // minimum values: unused
             {{{7, 6, 8}, {6, 7, 9}, {7, 6, 1}}},                             // unordered, (7,6) twice
             {{{2, 2, 2}, {2, 2, 3}, {4, 4, 6}, {4, 4, -6}, {5, 5, 1}}},      // ordered, repeats at each end
             overCounted,
             cutShort,
             {{{6, 7, 1000}}},                                                // after the cut: unread
         }),
         true},
        {"more than 32 subtables, 40 claimed", font_faces::KernTable(many, 40), true},
        {"none usable", font_faces::KernTable({{{{1, 1, 500}}, 0x0000}, {{{2, 3, 50}}, 0x0201}}), false},
        {"a subtable too short to hold its header first", font_faces::KernTable({[] {
             KernSubtable s{{{1, 1, 5}}};
             s.length = 14;
             return s;
         }()}),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const KernTableFace source(font_faces::Face(8, {{'A', 7, 1}}, c.kern, 12));
        ASSERT_NE(source.face(), nullptr);
        EXPECT_EQ(bool(FT_HAS_KERNING(source.face())), c.usable);
        FontKernTable table;
        ASSERT_EQ(source.Read(table), c.usable);
        const size_t kerning = ExpectKerningOfFreeType(source, table, EveryPairBelow(8));
        EXPECT_EQ(kerning > 0, c.usable);
    }
}
