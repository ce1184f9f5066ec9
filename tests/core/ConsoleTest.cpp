/*
 * Checks where console text ends up: on standard output, in a file per console, or in a growing
 * buffer in memory. The fixture points process-wide names and flags at temporary files, the two
 * shared consoles follow those settings as they print, and the tests compare captured standard
 * output and the files' contents with what was sent. Because the settings outlive a test, they are
 * cleared after each one. The stream console tests need no fixture, since they look only at the
 * object's own text and capacity.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/Console.h"
#include "core/RunSettings.h"
#include "support/ProcessTempFile.h"
#include "support/TextFile.h"

namespace {

using test_text::ReadFile;

// Points both console files at fresh temporary files and restores the settings afterwards.
class ConsoleFiles : public testing::Test {
protected:
    // Must stay the first member: members are initialised in declaration order, and both file
    // names below are built from it.
    const std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
    const ProcessTempFile outputFile{"console_" + test + "_output.txt"};
    const ProcessTempFile debugFile{"console_" + test + "_debugoutput.txt"};
    const std::string& outputPath = outputFile.path;
    const std::string& debugPath = debugFile.path;
    void SetUp() override {
        std::snprintf(g_OutputFileName, sizeof g_OutputFileName, "%s", outputPath.c_str());
        std::snprintf(g_DebugOutputFileName, sizeof g_DebugOutputFileName, "%s", debugPath.c_str());
        g_OutputFileGiven = true;
        g_DebugOutputFileGiven = true;
    }
    void TearDown() override {
        // Only the flags are cleared; the names stay in their buffers. Clearing g_Headless here
        // covers tests that set it, even when an ASSERT returns from the body early.
        g_OutputFileGiven = false;
        g_DebugOutputFileGiven = false;
        g_Headless = false;
    }
};

TEST_F(ConsoleFiles, EachConsoleAppendsToItsOwnFile) {
    testing::internal::CaptureStdout();
    dbg_csol->Output("debug %d\n", 1);
    rel_csol->Output("error %s\n", "two");
    dbg_csol->Output("debug %d\n", 3);
    // A null format adds nothing to standard output or to the file.
    dbg_csol->Output(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "debug 1\nerror two\ndebug 3\n");
    // The pairing is crosswise: dbg_csol writes to g_OutputFileName, rel_csol to
    // g_DebugOutputFileName.
    EXPECT_EQ(ReadFile(outputPath), "debug 1\ndebug 3\n");
    EXPECT_EQ(ReadFile(debugPath), "error two\n");
}

TEST_F(ConsoleFiles, LongTextIsWholeOnStandardOutputAndCutInTheFile) {
    std::string text(5000, 'a');
    // Marks both sides of the cut: index 4094 is the last character the file keeps, index 4095 the
    // first it loses.
    text[4094] = 'b';
    text[4095] = 'c';
    testing::internal::CaptureStdout();
    rel_csol->Output("%s", text.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), text);
    std::string file = ReadFile(debugPath);
    EXPECT_EQ(file.size(), 4095u);
    EXPECT_EQ(file.back(), 'b');
}

TEST_F(ConsoleFiles, HeadlessPrintsNothingButStillWritesTheFiles) {
    g_Headless = true;
    testing::internal::CaptureStdout();
    dbg_csol->Output("quiet %d\n", 7);
    rel_csol->Output("hush\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(ReadFile(outputPath), "quiet 7\n");
    EXPECT_EQ(ReadFile(debugPath), "hush\n");
}

// The file stays open between lines: a new name must send the next lines to the new file, the old
// name again to the old file, after what it already holds.
TEST_F(ConsoleFiles, LinesFollowTheFileNameAsItChanges) {
    const ProcessTempFile other{"console_" + test + "_other.txt"};
    testing::internal::CaptureStdout();
    dbg_csol->Output("one\n");
    std::snprintf(g_OutputFileName, sizeof g_OutputFileName, "%s", other.path.c_str());
    dbg_csol->Output("two\n");
    // Read back between two calls, so a line must have reached the file by the time Output
    // returns.
    EXPECT_EQ(ReadFile(other.path), "two\n");
    std::snprintf(g_OutputFileName, sizeof g_OutputFileName, "%s", outputPath.c_str());
    dbg_csol->Output("three\n");
    g_OutputFileGiven = false;
    dbg_csol->Output("not in a file\n");
    // Ends the capture and drops its text; googletest allows only one standard output capture at a
    // time.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(ReadFile(outputPath), "one\nthree\n");
    EXPECT_EQ(ReadFile(other.path), "two\n");
}

// Worker threads log too: every line reaches the file whole.
TEST_F(ConsoleFiles, LinesFromSeveralThreadsAreEachWhole) {
    g_Headless = true;
    constexpr int kThreads = 4, kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            // One digit for the thread and three for the line give all lines the same length, so a
            // torn or merged line shows up by its size. More than 10 threads or 1000 lines would
            // break that.
            for (int i = 0; i < kLines; ++i) rel_csol->Output("thread %d line %03d of a longer text\n", t, i);
        });
    for (std::thread& thread : threads) thread.join();
    std::istringstream lines(ReadFile(debugPath));
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count)
        ASSERT_EQ(line.size(), std::string("thread 0 line 000 of a longer text").size()) << line;
    EXPECT_EQ(count, kThreads * kLines);
}

TEST_F(ConsoleFiles, UnopenableFileIsSkipped) {
    std::snprintf(g_DebugOutputFileName, sizeof g_DebugOutputFileName, "%s", "/nonexistent-dir/x/out.txt");
    testing::internal::CaptureStdout();
    rel_csol->Output("still printed\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "still printed\n");
}

TEST(ErrStreamConsole, CollectsAndGrowsPastItsFirstCapacity) {
    TErrStreamConsole stream;
    EXPECT_EQ(stream.capacity, 102400);
    EXPECT_STREQ(stream.text, "");
    stream.Output("%s-%d", "a", 1);
    stream.Output("|%s", "b");
    EXPECT_STREQ(stream.text, "a-1|b");

    // Fill to 100 bytes short of the capacity, then append 200 bytes.
    std::string filler(102300 - 5, 'x');
    // Sent in pieces of 10000 because a single Output call keeps at most 16383 characters.
    for (size_t at = 0; at < filler.size(); at += 10000)
        stream.Output("%s", filler.substr(at, 10000).c_str());
    ASSERT_EQ(std::string(stream.text).size(), 102300u);
    EXPECT_EQ(stream.capacity, 102400);
    std::string tail(200, 'y');
    stream.Output("%s", tail.c_str());
    // 102300 + 200 does not fit in 102400, so the capacity grows by the piece's length plus 1024,
    // to 103624.
    EXPECT_EQ(stream.capacity, 102400 + 200 + 1024);
    std::string all = stream.text;
    EXPECT_EQ(all.size(), 102500u);
    EXPECT_EQ(all.substr(0, 5), "a-1|b");
    EXPECT_EQ(all.substr(102300), tail);
}

TEST(ErrStreamConsole, OnePieceIsCutAtTheScratchSize) {
    TErrStreamConsole stream;
    std::string big(20000, 'z');
    stream.Output("%s", big.c_str());
    EXPECT_EQ(std::string(stream.text).size(), 16383u);
}

}  // namespace
