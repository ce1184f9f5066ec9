// The MD5 and SHA-1 built-ins of texts (bytes and 16-bit forms) and files.
#include <fstream>

#include "ServicesFixture.h"

namespace {

// Drives each digest built-in by its registered name and compares the hexadecimal text it returns.
// SetUp has to register after the base class has made the save and program folders, and the file
// test then writes into both to show which one is read.
class DigestBuiltins : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        Register();
    }
};

TEST_F(DigestBuiltins, TextDigestsGiveThePublishedVectorsAndTheUtf16FormsCoverTwoBytesACharacter) {
    EXPECT_EQ(Text("md5_string_utf8", {SvcStr("abc")}), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Text("sha1_string_utf8", {SvcStr("abc")}), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(Text("md5_string_utf8", {SvcStr("")}), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Text("sha1_string_utf8", {SvcStr("")}), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    // 61 00 62 00 63 00, and E9 00 61 00 for "\u00e9a".
    EXPECT_EQ(Text("md5_string_unicode", {SvcStr("abc")}), "ce1473cf80c6b3fda8e3dfc006adc315");
    EXPECT_EQ(Text("sha1_string_unicode", {SvcStr("abc")}), "9f04f41a848514162050e3d68c1a7abb441dc2b5");
    // The literal is split because a hexadecimal escape takes every hex digit after it: "\xa9a"
    // would be read as one escape.
    EXPECT_EQ(Text("md5_string_unicode", {SvcStr("\xc3\xa9" "a")}), "0412bb16356f34eb9254c300a39839a7");
}

TEST_F(DigestBuiltins, FileDigestsPreferTheSaveAreaReadLargeFilesInPiecesAndGiveEmptyForNoFile) {
    std::filesystem::create_directories(save);
    { std::ofstream(program / "f.txt") << "abc"; }
    // The save folder exists but holds no f.txt yet, so the lookup falls back to the program
    // folder. The inner braces closed the stream, which flushed the text before this read.
    EXPECT_EQ(Text("md5_file", {SvcStr("f.txt")}), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Text("sha1_file", {SvcStr("f.txt")}), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // A file of the game's own shadows the program's; 5000 bytes take three pieces.
    { std::ofstream(save / "f.txt") << std::string(5000, 'a'); }
    EXPECT_EQ(Text("md5_file", {SvcStr("f.txt")}), Text("md5_string_utf8", {SvcStr(std::string(5000, 'a').c_str())}));
    EXPECT_EQ(Text("sha1_file", {SvcStr("f.txt")}), Text("sha1_string_utf8", {SvcStr(std::string(5000, 'a').c_str())}));
    // Text() answers "<not a string>" for other kinds, so "" proves that a string came back.
    EXPECT_EQ(Call("md5_file", {SvcStr("nowhere.txt")}).Text(), "");
    EXPECT_EQ(Call("sha1_file", {SvcStr("nowhere.txt")}).Text(), "");
    EXPECT_TRUE(Reports().empty());
}

}  // namespace
