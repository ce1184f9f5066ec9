// load_csv into grids and zip_unzip into the save area, with damaged input.
#include "FileBuiltinFixture.h"
#include "data/DS_Grid.h"
#include "data/Zip_Unzip.h"

#include <sys/resource.h>

#include <cstring>

namespace {

class CsvZipTest : public FileBuiltinTest {
protected:
    static std::string Cell(int32_t grid, int32_t x, int32_t y) {
        const TypedValue& v = g_DSGrids.Get(grid)->Cell(x, y);
        if (v.Kind() == VALUE_STRING) return TypedValue_GetText(v);
        return "real " + std::to_string(int(v.real));
    }
};

}  // namespace

TEST_F(CsvZipTest, CsvFillsAGridOfStringsWithShortRowsLeftZero) {
    WriteText(program / "t.csv", "a,b,c\r\n1,2\r\n");
    const int32_t g = int32_t(Real("load_csv", {Str("t.csv")}));
    ASSERT_GE(g, 0);
    EXPECT_EQ(g_DSGrids.Get(g)->m_width, 3);
    EXPECT_EQ(g_DSGrids.Get(g)->m_height, 2);
    const char* expected[2][3] = {{"a", "b", "c"}, {"1", "2", "real 0"}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(Cell(g, x, y), expected[y][x]) << x << "," << y;
}

TEST_F(CsvZipTest, CsvQuotingAndLineEnds) {
    struct Case {
        const char* text;
        int32_t width, height;
        std::vector<std::string> row0;
    } cases[] = {
        {"\"x, \"\"y\"\"\",z\n", 2, 1, {"x, \"y\"", "z"}},
        {"a,b\nlost", 2, 1, {"a", "b"}},               // the unended last line is dropped
        {"a,b,c\nd,e,f,g\n", 3, 2, {"a", "b", "c"}},   // extra fields are dropped
        {"a\rb\r\n", 1, 2, {"a"}},                     // a lone CR ends a line
        {"a\n\nb\n", 1, 3, {"a"}},                     // an empty line is an empty row
        {"\"open,quote\n", 1, 1, {"open,quote"}},
    };
    for (const Case& c : cases) {
        WriteText(save / "c.csv", c.text);
        const int32_t g = int32_t(Real("load_csv", {Str("c.csv")}));
        ASSERT_GE(g, 0) << c.text;
        EXPECT_EQ(g_DSGrids.Get(g)->m_width, c.width) << c.text;
        EXPECT_EQ(g_DSGrids.Get(g)->m_height, c.height) << c.text;
        for (size_t x = 0; x < c.row0.size(); ++x) EXPECT_EQ(Cell(g, int32_t(x), 0), c.row0[x]) << c.text;
    }
}

// A first line of 2,000 commas over 2,000 empty lines (6 KB) claims four million cells: refused, where
// a text of as many cells that holds its rows is read.
TEST_F(CsvZipTest, CsvGridBoundedByTheText) {
    WriteText(save / "wide.csv", std::string(2000, ',') + "\n" + std::string(2000, '\n'));
    EXPECT_EQ(Real("load_csv", {Str("wide.csv")}), -1);
    std::string full;
    for (int row = 0; row < 300; ++row) full += std::string(299, ',') + "\n";
    WriteText(save / "full.csv", full);
    const int32_t g = int32_t(Real("load_csv", {Str("full.csv")}));
    ASSERT_GE(g, 0);
    EXPECT_EQ(g_DSGrids.Get(g)->m_width, 300);
    EXPECT_EQ(g_DSGrids.Get(g)->m_height, 300);
}

TEST_F(CsvZipTest, CsvFailuresGiveMinusOne) {
    WriteText(save / "one.csv", "no line end");
    EXPECT_EQ(Real("load_csv", {Str("one.csv")}), -1);
    EXPECT_EQ(Real("load_csv", {Str("missing.csv")}), -1);
    EXPECT_EQ(Real("load_csv", {Num(3)}), -1);
    EXPECT_NE(TakeErrors().find("load_csv - parameter should be a filename"), std::string::npos);
    // A first line of many commas over many lines would make a huge grid: refused.
    WriteText(save / "wide.csv", std::string(100000, ',') + "\n" + std::string(1000, '\n'));
    EXPECT_EQ(Real("load_csv", {Str("wide.csv")}), -1);
    // A zero byte ends the text (here before any line end); binary junk is read without harm.
    WriteText(save / "zero.csv", std::string("a,\0b\n", 6));
    EXPECT_EQ(Real("load_csv", {Str("zero.csv")}), -1);
    WriteText(save / "junk.csv", "\xff\xfe,\"\n\"\"\"\n");
    const int32_t g = int32_t(Real("load_csv", {Str("junk.csv")}));
    ASSERT_GE(g, 0);
    EXPECT_EQ(Cell(g, 0, 0), "\xff\xfe");
}

TEST_F(CsvZipTest, UnzipWritesFilesIntoTheSaveFolderAndCountsEveryEntry) {
    MakeZip(program / "pack.zip", {{"one.txt", "1"}, {"sub/", ""}, {"sub/two.txt", "22"}, {"three.txt", "333"}});
    EXPECT_EQ(Real("zip_unzip", {Str("pack.zip"), Str("out")}), 4);
    EXPECT_EQ(ReadText(save / "out/one.txt"), "1");
    EXPECT_EQ(ReadText(save / "out/sub/two.txt"), "22");
    EXPECT_EQ(ReadText(save / "out/three.txt"), "333");
    EXPECT_EQ(Files(), "data/TestGame/out/one.txt;data/TestGame/out/sub/two.txt;data/TestGame/out/three.txt;program/pack.zip;");
}

// A small archive that unpacks past the limit writes what fits and says what it left out.
TEST_F(CsvZipTest, UnzipWritesNoMoreThanItsLimit) {
    struct Restore {
        int64_t limit = g_ZipMaxUnpackedBytes;
        ~Restore() { g_ZipMaxUnpackedBytes = limit; }
    } restore;
    g_ZipMaxUnpackedBytes = 1 << 20;
    const std::string zeros(600 << 10, '\0');  // compresses to almost nothing
    MakeZip(save / "bomb.zip", {{"a.bin", zeros}, {"b.bin", zeros}, {"c.bin", zeros}, {"d.txt", "d"}});
    EXPECT_LT(std::filesystem::file_size(save / "bomb.zip"), 16u << 10);
    EXPECT_EQ(Real("zip_unzip", {Str("bomb.zip"), Str("out")}), 4);
    EXPECT_EQ(Files(), "data/TestGame/bomb.zip;data/TestGame/out/a.bin;data/TestGame/out/d.txt;");
    EXPECT_EQ(std::filesystem::file_size(save / "out/a.bin"), zeros.size());
    EXPECT_NE(Log().find("unpacks to more than 1048576 bytes: b.bin was not written"), std::string::npos) << Log();
    EXPECT_NE(Log().find("2 entries of"), std::string::npos) << Log();
}

TEST_F(CsvZipTest, UnzipRefusesEntriesLeadingOutsideTheFolder) {
    MakeZip(save / "evil.zip", {{"../escape.txt", "x"}, {"a/../../up.txt", "x"}, {"/abs.txt", "x"}, {"ok.txt", "fine"}});
    EXPECT_EQ(Real("zip_unzip", {Str("evil.zip"), Str("dest")}), 4);
    EXPECT_EQ(Files(), "data/TestGame/dest/ok.txt;data/TestGame/evil.zip;");
    EXPECT_NE(Log().find("refusing entry"), std::string::npos);
}

TEST_F(CsvZipTest, DamagedArchivesGiveZeroOrSkipTheirBrokenEntries) {
    EXPECT_EQ(Real("zip_unzip", {Str("none.zip"), Str("x")}), 0);
    EXPECT_NE(Log().find("Unable to open"), std::string::npos);
    WriteText(save / "junk.zip", "PK\x03\x04 this is not an archive");
    EXPECT_EQ(Real("zip_unzip", {Str("junk.zip"), Str("x")}), 0);

    // Corrupt the stored bytes of an entry: its CRC no longer matches.
    const std::string content(2000, 'z');
    MakeZip(save / "bad.zip", {{"big.txt", content}});
    std::string bytes = ReadText(save / "bad.zip");
    const size_t at = bytes.find("big.txt") + 7;  // the entry's data follows its local header name
    bytes[at + 2] ^= 0x55;
    WriteText(save / "bad.zip", bytes);
    EXPECT_EQ(Real("zip_unzip", {Str("bad.zip"), Str("x")}), 1);
    EXPECT_FALSE(std::filesystem::exists(save / "x/big.txt"));
    EXPECT_NE(Log().find("entry :big.txt: the entry is damaged, so the write failed; it stays as it was"),
              std::string::npos)
        << Log();
}

TEST_F(CsvZipTest, AnEntrysAnnouncedSizeIsNotSetAsideInMemory) {
    // An entry of a few bytes that announces 2 GiB: nothing that size is ever
    // allocated; the entry is refused and no file is left.
    MakeZip(save / "liar.zip", {{"small.txt", std::string(3000, 'q')}, {"fine.txt", "ok"}});
    std::string bytes = ReadText(save / "liar.zip");
    const uint32_t huge = 0x7FFFFFF0u;
    const size_t local = bytes.find("PK\x03\x04");
    const size_t central = bytes.find("PK\x01\x02");
    ASSERT_NE(local, std::string::npos);
    ASSERT_NE(central, std::string::npos);
    std::memcpy(&bytes[local + 22], &huge, 4);
    std::memcpy(&bytes[central + 24], &huge, 4);
    WriteText(save / "liar.zip", bytes);
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    EXPECT_EQ(Real("zip_unzip", {Str("liar.zip"), Str("y")}), 2);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256 * 1024) << "kilobytes more at the peak";
    EXPECT_FALSE(std::filesystem::exists(save / "y/small.txt"));
    EXPECT_EQ(ReadText(save / "y/fine.txt"), "ok");
    for (const auto& e : std::filesystem::directory_iterator(save / "y"))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}
