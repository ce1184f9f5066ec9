// The high-score table: insertion order with ties, the exact bytes of
// hiscore.dat with its padding, reading it back, and damaged files ignored.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "data/File_Area.h"
#include "shell/Run_Score.h"

namespace {

class HighscoreTest : public testing::Test {
protected:
    void SetUp() override { HighscoreInit(); }
    void TearDown() override { HighscoreFree(); }
};

std::vector<int32_t> Values() {
    std::vector<int32_t> v;
    for (int32_t i = 1; i <= HIGHSCORE_ENTRIES; ++i) v.push_back(Highscore_Value(i));
    return v;
}

TEST_F(HighscoreTest, InsertKeepsOrderAndOlderEqualScoresAbove) {
    EXPECT_STREQ(Highscore_Name(1), "<nobody>");
    HighscoreInsert("zero", 0);  // not above any of ten zeros
    EXPECT_FALSE(g_HighscoreChanged);
    HighscoreInsert("one", 1);
    EXPECT_TRUE(g_HighscoreChanged);
    EXPECT_STREQ(Highscore_Name(1), "one");
    HighscoreClear();
    Highscore_Set(1, "a", 100);
    Highscore_Set(2, "b", 50);
    Highscore_Set(3, "c", 50);
    HighscoreInsert("new", 50);
    EXPECT_EQ(g_HighscoreLastInserted, 3);
    EXPECT_STREQ(Highscore_Name(4), "new");
    EXPECT_EQ(Values(), (std::vector<int32_t>{100, 50, 50, 50, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Highscore_Value(11), 0);
    EXPECT_EQ(Highscore_Name(0), nullptr);
}

TEST_F(HighscoreTest, FileBytesFollowTheLayoutWithPaddingAndReadBack) {
    Highscore_Set(1, "Alice", 500);  // 5 bytes: three bytes of padding
    Highscore_Set(2, "Bobo", 400);   // 4 bytes: none
    for (int32_t i = 3; i <= 10; ++i) Highscore_Set(i, nullptr, 0);
    HighscoreInsert(nullptr, -1);  // below all: nothing
    std::vector<uint8_t> bytes = HighscoreEncode();
    std::vector<uint8_t> expected = {'H', 'I', 'S', 'C', 0, 0, 0, 0,                          // size patched below
                                     5, 0, 0, 0, 'A', 'l', 'i', 'c', 'e', 0xF0, 0xF0, 0xF0, 0xF4, 1, 0, 0,
                                     4, 0, 0, 0, 'B', 'o', 'b', 'o', 0x90, 1, 0, 0};
    for (int i = 3; i <= 10; ++i) expected.insert(expected.end(), 8, 0);  // empty names: length 0 and value 0
    expected[4] = static_cast<uint8_t>(expected.size());
    EXPECT_EQ(bytes, expected);

    HighscoreClear();
    ASSERT_TRUE(HighscoreDecode(bytes.data(), bytes.size()));
    EXPECT_STREQ(Highscore_Name(1), "Alice");
    EXPECT_EQ(Highscore_Value(1), 500);
    EXPECT_STREQ(Highscore_Name(2), "Bobo");
    EXPECT_EQ(Highscore_Name(3), nullptr);  // the file's empty name stays empty
    EXPECT_EQ(HighscoreEncode(), bytes);
}

TEST_F(HighscoreTest, DamagedFilesLeaveTheTableAsItWas) {
    Highscore_Set(1, "Alice", 500);
    std::vector<uint8_t> good = HighscoreEncode();
    HighscoreClear();
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    std::vector<uint8_t> magic = good;
    magic[0] = 'X';
    cases.push_back({"foreign", magic});
    cases.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.end() - 4)});
    std::vector<uint8_t> longName = good;
    uint32_t huge = 0x7FFFFFFF;
    std::memcpy(longName.data() + 8, &huge, 4);
    cases.push_back({"name length past the end", longName});
    std::vector<uint8_t> smallTotal = good;
    smallTotal[4] = 20;  // claims fewer bytes than ten entries need
    cases.push_back({"total size too small", smallTotal});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(HighscoreDecode(c.bytes.data(), c.bytes.size()));
        EXPECT_STREQ(Highscore_Name(1), "<nobody>");
        EXPECT_EQ(Values(), std::vector<int32_t>(10, 0));
    }
}

TEST_F(HighscoreTest, SavedWhenChangedAndLoadedFromTheSaveArea) {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / ("rooms_hisc_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
    FileArea_SetGameName("hisc_test");
    HighscoreInsert("Carol", 77);
    HighscoreSave();
    std::filesystem::path file = folder / "hisc_test" / "hiscore.dat";
    ASSERT_TRUE(std::filesystem::exists(file));
    HighscoreClear();
    HighscoreLoad();
    EXPECT_STREQ(Highscore_Name(1), "Carol");
    EXPECT_EQ(Highscore_Value(1), 77);
    // A damaged file on disk is ignored at load.
    std::filesystem::resize_file(file, 10);
    HighscoreClear();
    HighscoreLoad();
    EXPECT_EQ(Highscore_Value(1), 0);
    std::filesystem::remove_all(folder);
}

}  // namespace
