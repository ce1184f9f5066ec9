// The high-score table: insertion order with ties, the exact bytes of
// hiscore.dat with its padding, reading it back, and damaged files ignored.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <string>
#include <vector>

#include "core/Function.h"
#include "core/TypedValue.h"
#include "data/File_Area.h"
#include "world/RunState.h"
#include "world/Run_Score.h"
#include "support/ConsoleCapture.h"

namespace {

// Checks the one high-score table the process holds, from its ordering in memory to its bytes, its
// file in the save area and the built-ins game code calls. The fixture starts the table before
// each test and frees it afterwards, so entries do not pass from one test to the next. Tests that
// write and read back clear the table in between, so that what they then find can only come from
// the bytes or the file. The environment variable, the game name and g_Score are not touched by
// the fixture; a test that changes them has to think of the tests after it.
class HighscoreTest : public testing::Test {
protected:
    void SetUp() override { HighscoreInit(); }
    void TearDown() override { HighscoreFree(); }
};

// Places count from 1, so the first element is place 1; comparing the whole column also shows
// which entry was pushed off the end.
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
    // The new 50 goes below the two 50s already at places 2 and 3, so it lands at place 4 and one
    // of the zeros drops out.
    HighscoreInsert("new", 50);
    // This index counts from 0 while Highscore_Name counts from 1: 3 here and 4 in the next check
    // are the same row.
    EXPECT_EQ(g_HighscoreLastInserted, 3);
    EXPECT_STREQ(Highscore_Name(4), "new");
    EXPECT_EQ(Values(), (std::vector<int32_t>{100, 50, 50, 50, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Highscore_Value(11), 0);
    EXPECT_EQ(Highscore_Name(0), nullptr);
}

TEST_F(HighscoreTest, FileBytesFollowTheLayoutWithPaddingAndReadBack) {
    Highscore_Set(1, "Alice", 500);  // 5 bytes: three bytes of padding
    Highscore_Set(2, "Bobo", 400);   // 4 bytes: none
    // Null names are set because a fresh table holds "<nobody>", which would otherwise be encoded
    // as text in these rows.
    for (int32_t i = 3; i <= 10; ++i) Highscore_Set(i, nullptr, 0);
    HighscoreInsert(nullptr, -1);  // below all: nothing
    std::vector<uint8_t> bytes = HighscoreEncode();
    // After the tag and the total size, each entry is a name length, the name filled up with 0xF0
    // to a multiple of four, and the score, all numbers low byte first. 500 is 0x1F4, hence F4 01
    // 00 00, and 400 is 0x190, hence 90 01 00 00.
    std::vector<uint8_t> expected = {'H', 'I', 'S', 'C', 0, 0, 0, 0,                          // size patched below
                                     5, 0, 0, 0, 'A', 'l', 'i', 'c', 'e', 0xF0, 0xF0, 0xF0, 0xF4, 1, 0, 0,
                                     4, 0, 0, 0, 'B', 'o', 'b', 'o', 0x90, 1, 0, 0};
    for (int i = 3; i <= 10; ++i) expected.insert(expected.end(), 8, 0);  // empty names: length 0 and value 0
    // The total counts its own header: 8 + 16 for Alice + 12 for Bobo + 8 x 8 for the empty rows =
    // 100, which fits in the one low byte written here.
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
    // With Alice gone from memory, a decoder that stored rows before it had checked the whole
    // input would show her again in the truncated case, whose first entry is intact.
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
    // Cuts off the last entry's score while the header still states the full size.
    cases.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.end() - 4)});
    std::vector<uint8_t> longName = good;
    uint32_t huge = 0x7FFFFFFF;
    // Offset 8 is the first entry's name length. The largest signed 32-bit number is used because
    // adding an offset to it, or rounding it up to four, would overflow a 32-bit int.
    std::memcpy(longName.data() + 8, &huge, 4);
    cases.push_back({"name length past the end", longName});
    std::vector<uint8_t> smallTotal = good;
    // Ten entries take at least 8 bytes each, 80 in all, even with empty names.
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
    // The process id keeps test processes running side by side out of each other's folders.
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
    // Without this, Carol's 77 would still be in memory and the check could not tell an ignored
    // file from a loaded one.
    HighscoreClear();
    HighscoreLoad();
    EXPECT_EQ(Highscore_Value(1), 0);
    std::filesystem::remove_all(folder);
}

// A hiscore.dat that is there but cannot be read (past what the runner holds of a file) is not
// taken for a missing one: the table played afterwards is not written over it.
TEST_F(HighscoreTest, AFileTooLargeToReadIsNeverWrittenOver) {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / ("rooms_hisc_big_" + std::to_string(getpid()));
    std::filesystem::path file = folder / "hisc_test" / "hiscore.dat";
    std::filesystem::create_directories(file.parent_path());
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
    FileArea_SetGameName("hisc_test");
    std::ofstream(file).close();
    // 3 GiB is past what a signed 32-bit size can hold. The cast comes before the shift because 3
    // << 30 does not fit in an int.
    std::filesystem::resize_file(file, uintmax_t(3) << 30);
    ConsoleCapture consoles;
    consoles.Start();
    HighscoreLoad();
    // The insertion gives the save something to write, so only the failed load can hold it back.
    HighscoreInsert("Dave", 12);
    HighscoreSave();
    const std::string log = consoles.DebugLog();
    consoles.Stop();
    EXPECT_EQ(std::filesystem::file_size(file), uintmax_t(3) << 30);
    EXPECT_NE(log.find("hiscore.dat could not be read, so it is not written over"), std::string::npos) << log;
    // Once the table is started afresh (a new run), a missing file is written again.
    HighscoreFree();
    std::filesystem::remove(file);
    HighscoreInit();
    HighscoreLoad();
    HighscoreInsert("Erin", 5);
    HighscoreSave();
    EXPECT_TRUE(std::filesystem::exists(file));
    FileArea_SetGameName(nullptr);
    std::filesystem::remove_all(folder);
}

// Calls a high-score built-in by name with real or string arguments.
struct Arg {
    // Selects which of the two other fields counts; str is only borrowed and must outlive the
    // call.
    bool text;
    double real;
    const char* str;
};
Arg R(double d) { return {false, d, nullptr}; }
Arg S(const char* t) { return {true, 0, t}; }

// Looks the built-in up in the function table, turns the arguments into TypedValues and calls it
// directly. Returns the result's text, or "" when it is not a string; a number goes to *real,
// which stays as it was for any other kind of result.
std::string CallBuiltin(const char* name, std::vector<Arg> arguments, double* real = nullptr) {
    int32_t id = -1;
    if (!Function_Find(name, &id)) return "missing " + std::string(name);
    TBuiltinFunction f = nullptr;
    const char* found = nullptr;
    int32_t count = 0;
    uint8_t flag = 0;
    Function_GetInfo(id, &found, &f, &count, &flag);
    std::vector<TypedValue> args;
    for (const Arg& a : arguments) {
        TypedValue v;
        TypedValue_Reset(v);
        if (a.text) {
            TypedValue_MakeString(v, a.str);
        } else {
            v = TypedValue_FromReal(a.real);
        }
        args.push_back(v);
    }
    TypedValue result;
    TypedValue_Reset(result);
    f(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
    // The text is copied out here because the result is freed before returning.
    std::string text = result.Kind() == VALUE_STRING && result.str != nullptr ? result.str->text : "";
    if (real != nullptr && result.Kind() == VALUE_REAL) *real = result.real;
    TypedValue_Free(result);
    for (TypedValue& v : args) TypedValue_Free(v);
    return text;
}

TEST_F(HighscoreTest, BuiltinsKeepTheDisplaySettingsAndReachTheTable) {
    // The table of functions is emptied first so that the names found below are those
    // InitHighscoreFunctions adds.
    Function_Clear();
    InitHighscoreFunctions();
    EXPECT_EQ(g_HighscoreDisplay.caption, "Top Ten Players");
    EXPECT_EQ(g_HighscoreDisplay.backColour, 15793151);
    EXPECT_EQ(g_HighscoreDisplay.newColour, 255);

    CallBuiltin("highscore_set_strings", {S("Best"), S("(empty)"), S("any key")});
    EXPECT_EQ(g_HighscoreDisplay.caption, "Best");
    EXPECT_EQ(g_HighscoreDisplay.closeHint, "any key");
    CallBuiltin("highscore_clear", {});
    EXPECT_STREQ(Highscore_Name(10), "(empty)");  // the new empty-entry name
    CallBuiltin("highscore_set_font", {R(3), R(20), R(0)});  // a name that is no string changes nothing
    EXPECT_EQ(g_HighscoreDisplay.fontName, "Times New Roman");
    CallBuiltin("highscore_set_font", {S("DejaVu Sans"), R(20), R(1)});
    EXPECT_EQ(g_HighscoreDisplay.fontName, "DejaVu Sans");
    EXPECT_EQ(g_HighscoreDisplay.fontSize, 20);
    CallBuiltin("highscore_set_colors", {R(1), R(2), R(3)});
    CallBuiltin("highscore_show_ext", {R(0), R(4), R(0), R(5), R(6), S("Mono"), R(9)});
    EXPECT_EQ(g_HighscoreDisplay.background, 4);
    EXPECT_FALSE(g_HighscoreDisplay.border);
    // Still the 1 from highscore_set_colors: highscore_show_ext changes the other two colours but
    // not this one.
    EXPECT_EQ(g_HighscoreDisplay.backColour, 1);
    EXPECT_EQ(g_HighscoreDisplay.newColour, 5);
    EXPECT_EQ(g_HighscoreDisplay.otherColour, 6);
    EXPECT_EQ(g_HighscoreDisplay.fontName, "Mono");

    // highscore_add_current takes its value from g_Score and is given no name, so the row reads
    // "DEFAULT"; Zed's 70 then moves it to place 2.
    g_Score = 40;
    CallBuiltin("highscore_add_current", {});
    CallBuiltin("highscore_add", {S("Zed"), R(70)});
    double value = 0;
    EXPECT_EQ(CallBuiltin("highscore_name", {R(1)}), "Zed");
    EXPECT_EQ(CallBuiltin("highscore_name", {R(2)}), "DEFAULT");
    CallBuiltin("highscore_value", {R(2)}, &value);
    EXPECT_EQ(value, 40);
    EXPECT_EQ(CallBuiltin("highscore_name", {R(11)}), "");
    g_Score = 0;

    // Laid out in a box 105 high: y steps by 10, names at x1, values right-aligned at x2.
    const HighscoreLayout layout = Highscore_Layout(0, 0, 100, 105);
    // A tenth of 105 is 10.5, but the step is the whole number 10, so the last row stands at 90
    // and not at 94.5.
    EXPECT_EQ(layout.nameX, 0.0f);
    EXPECT_EQ(layout.valueRight, 100.0f);
    EXPECT_STREQ(layout.rows[0].name, "Zed");
    EXPECT_STREQ(layout.rows[0].value, "70");
    EXPECT_EQ(layout.rows[0].y, 0.0f);
    EXPECT_STREQ(layout.rows[1].value, "40");
    EXPECT_EQ(layout.rows[1].y, 10.0f);
    EXPECT_STREQ(layout.rows[9].name, "(empty)");
    EXPECT_STREQ(layout.rows[9].value, "0");
    EXPECT_EQ(layout.rows[9].y, 90.0f);
    Function_Clear();

    // TearDown frees the table once more after this, so HighscoreFree has to bear a second call.
    HighscoreFree();  // the settings go back to their defaults with the table
    EXPECT_EQ(g_HighscoreDisplay.caption, "Top Ten Players");
}

}  // namespace
