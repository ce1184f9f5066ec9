/*
 * Checks the open-file layer that the runner's file functions can use: a file is opened by full
 * path and a C-like mode, read or written at a position, and its changes reach the disk at the
 * close. Each test puts files into the save or program folder, drives one handle through to its
 * close, then compares what the disk holds. Handles are closed before the disk is read back, since
 * a written file shows its new bytes only then.
 */
#include "FileAreaFixture.h"

#include "data/File_Runner.h"
#include "data/IBuffer.h"

using FileRunnerTest = FileAreaTest;

namespace {
// Returns by value, so a c_str() taken inside a call lasts for that call only; tests that use the
// name again keep the string.
std::string SaveName(const std::filesystem::path& save, const char* name) { return (save / name).string(); }
}  // namespace

TEST_F(FileRunnerTest, WriteModesAndCloseWritesBack) {
    WriteText(save / "notes.txt", "old text");
    const std::string name = SaveName(save, "notes.txt");

    RunnerFile* w = RunnerFileOpen(name.c_str(), "w");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(ReadText(save / "notes.txt"), "old text");  // nothing reaches the disk before the close
    RunnerFileClose(w);
    EXPECT_EQ(ReadText(save / "notes.txt"), "");

    WriteText(save / "notes.txt", "abc");
    RunnerFile* a = RunnerFileOpen(name.c_str(), "a");
    ASSERT_NE(a, nullptr);
    // Append mode starts at the end, so "abc" gives position 3 and the "d" follows it.
    EXPECT_EQ(RunnerFileTell(a), 3);
    EXPECT_EQ(RunnerFileWrite("d", 1, 1, a), 1);
    RunnerFileClose(a);
    EXPECT_EQ(ReadText(save / "notes.txt"), "abcd");

    RunnerFile* rw = RunnerFileOpen(name.c_str(), "r+");
    ASSERT_NE(rw, nullptr);
    EXPECT_EQ(RunnerFileTell(rw), 0);
    // Starting at 0, this replaces one byte and keeps the rest: "abcd" becomes "Xbcd".
    RunnerFileWrite("X", 1, 1, rw);
    RunnerFileClose(rw);
    EXPECT_EQ(ReadText(save / "notes.txt"), "Xbcd");

    EXPECT_EQ(RunnerFileOpen(SaveName(save, "missing.txt").c_str(), "r"), nullptr);
    EXPECT_EQ(RunnerFileOpen(name.c_str(), "t"), nullptr);  // neither readable nor writable
}

TEST_F(FileRunnerTest, ProgramAreaFileIsReadAndWrittenToTheSaveArea) {
    WriteText(program / "level.txt", "shipped");
    const std::string name = (program / "level.txt").string();
    RunnerFile* f = RunnerFileOpen(name.c_str(), "r+");
    ASSERT_NE(f, nullptr);
    // Origin 2 counts from the end, as SEEK_END does, so "!" lands after the seven bytes of
    // "shipped".
    RunnerFileSeek(f, 0, 2);
    RunnerFileWrite("!", 1, 1, f);
    RunnerFileClose(f);
    EXPECT_EQ(ReadText(program / "level.txt"), "shipped");
    EXPECT_EQ(ReadText(save / "level.txt"), "shipped!");
}

TEST_F(FileRunnerTest, TextLineEnds) {
    const std::string name = SaveName(save, "lines.txt");
    RunnerFile* f = RunnerFileOpen(name.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // The result counts bytes written, not given: a lone \n grows to \r\n (3 become 4), while an
    // existing \r\n is not doubled. The four add up to the 10 bytes checked below.
    const std::pair<const char*, int> cases[] = {{"a\nb", 4}, {"c\r\nd", 4}, {"\n", 2}, {"", 0}};
    for (const auto& [text, length] : cases) EXPECT_EQ(RunnerFileWriteText(f, text), length) << text;
    RunnerFileClose(f);
    EXPECT_EQ(ReadText(save / "lines.txt"), "a\r\nbc\r\nd\r\n");
}

TEST_F(FileRunnerTest, ByteOrderMarkAndReading) {
    // The literal is split because a hex escape would swallow the digits after it.
    WriteText(save / "bom.txt", "\xEF\xBB\xBF" "12.5e1 -3\nx");
    const std::string name = SaveName(save, "bom.txt");
    RunnerFile* t = RunnerFileOpen(name.c_str(), "rt");
    ASSERT_NE(t, nullptr);
    // Mode "rt" steps over the three mark bytes; plain "r" below returns them as data.
    EXPECT_EQ(RunnerFileTell(t), 3);
    double value = 0;
    EXPECT_EQ(RunnerFileReadReal(t, &value), 6);
    EXPECT_EQ(value, 125);
    // The blank before "-3" is passed over but not counted: 2, not 3.
    EXPECT_EQ(RunnerFileReadReal(t, &value), 2);
    EXPECT_EQ(value, -3);
    EXPECT_TRUE(RunnerFileEoln(t));
    EXPECT_EQ(RunnerFileGetChar(t), '\n');
    EXPECT_EQ(RunnerFileReadReal(t, &value), 0);  // "x" is no number: no move
    EXPECT_EQ(RunnerFileGetChar(t), 'x');
    EXPECT_TRUE(RunnerFileEof(t));
    // 255 is also a valid byte, so only RunnerFileEof tells the end from data.
    EXPECT_EQ(RunnerFileGetChar(t), 255);
    RunnerFileClose(t);

    RunnerFile* b = RunnerFileOpen(name.c_str(), "r");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(RunnerFileGetChar(b), 0xEF);
    char rest[4] = {0};
    EXPECT_EQ(RunnerFileRead(rest, 1, 3, b), 3);
    EXPECT_EQ(std::string(rest, 3), "\xBB\xBF" "1");
    RunnerFileClose(b);

    // A number that runs to the very end of the data is read without going past it.
    WriteText(save / "n.txt", "  42");
    RunnerFile* n = RunnerFileOpen(SaveName(save, "n.txt").c_str(), "r");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(RunnerFileReadReal(n, &value), 2);
    EXPECT_EQ(value, 42);
    RunnerFileClose(n);

    WriteText(save / "empty.txt", "");
    RunnerFile* e = RunnerFileOpen(SaveName(save, "empty.txt").c_str(), "r");
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(RunnerFileEof(e));
    EXPECT_TRUE(RunnerFileEoln(e));
    EXPECT_EQ(RunnerFileGetChar(e), 255);
    RunnerFileClose(e);

    // Past the end each read moves one further, but never beyond the largest int.
    RunnerFile* far = RunnerFileOpen(name.c_str(), "r");
    ASSERT_NE(far, nullptr);
    RunnerFileSeek(far, INT32_MAX, 0);
    EXPECT_EQ(RunnerFileGetChar(far), 255);
    // One more step from INT32_MAX would overflow, so the position must stay put.
    EXPECT_EQ(RunnerFileGetChar(far), 255);
    EXPECT_EQ(RunnerFileTell(far), INT32_MAX);
    RunnerFileClose(far);
    EXPECT_EQ(ReadText(save / "empty.txt"), "");
}
