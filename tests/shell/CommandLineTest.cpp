/*
 * Checks how a command line is split into tokens and how its options land in global settings. The
 * first tests use ReadCommandLineToken, which fills a buffer with one token and returns where the
 * next read starts. The ParseSettings tests run ParseCommandLine on whole lines and then read the
 * globals, which the fixture puts back after each test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Timing.h"
#include "shell/RunSettings.h"

namespace {

std::vector<std::string> Tokens(const char* text) {
    std::vector<std::string> out;
    char token[4096];
    const char* pos = text;
    while (*pos != '\0') {
        pos = ReadCommandLineToken(pos, token, sizeof token);
        // Blanks with no token after them, as in "   ", leave the buffer empty and add nothing.
        if (token[0] != '\0') out.emplace_back(token);
    }
    return out;
}

TEST(CommandLine, TokensSplitOnBlanksAndControlsButNotInsideQuotes) {
    EXPECT_EQ(Tokens("runner -game \"my games/level one.win\" -x"),
              (std::vector<std::string>{"runner", "-game", "my games/level one.win", "-x"}));
    // The bytes of é are negative where char is signed, yet must not count as controls.
    EXPECT_EQ(Tokens("\t-game  /home/jos\xc3\xa9/sp\xc3\xa9l.win\r\n"),
              (std::vector<std::string>{"-game", "/home/jos\xc3\xa9/sp\xc3\xa9l.win"}));
    EXPECT_EQ(Tokens("a\"b c\"d"), (std::vector<std::string>{"ab cd"}));
    EXPECT_TRUE(Tokens("   ").empty());
}

TEST(CommandLine, LongTokenIsCutToTheBuffer) {
    std::string longToken(5000, 'q');
    char token[16];
    const char* end = ReadCommandLineToken(longToken.c_str(), token, sizeof token);
    // 15 characters and the terminator fill the 16 bytes.
    EXPECT_EQ(std::string(token), std::string(15, 'q'));
    EXPECT_EQ(*end, '\0');  // the rest of the token is consumed, not read as another one
}

class ParseSettings : public testing::Test {
protected:
    // The file names keep their last text; only the flags saying they were given are cleared.
    void TearDown() override {
        g_Headless = false;
        g_Trace = false;
        g_ShowErrors = true;
        g_CodeRunFlag = true;
        g_OutputFileGiven = false;
        g_DebugOutputFileGiven = false;
        g_SleepMargin = 10;
        g_SleepMarginGiven = false;
    }
};

TEST_F(ParseSettings, OptionsSetTheRunSettings) {
    ParseCommandLine("runner -game x.win -trace -headless -noerrors -output \"out file.txt\" -debugoutput dbg.txt "
                     "-sleepmargin 3 -oldexec");
    EXPECT_TRUE(g_Trace);
    EXPECT_TRUE(g_Headless);
    EXPECT_FALSE(g_ShowErrors);
    EXPECT_FALSE(g_CodeRunFlag);
    EXPECT_TRUE(g_OutputFileGiven);
    EXPECT_STREQ(g_OutputFileName, "out file.txt");
    EXPECT_TRUE(g_DebugOutputFileGiven);
    EXPECT_STREQ(g_DebugOutputFileName, "dbg.txt");
    EXPECT_EQ(g_SleepMargin, 3);
    EXPECT_TRUE(g_SleepMarginGiven);

    // A later parse sets the run flag again; other settings keep their values.
    ParseCommandLine("runner -game y.win -exit x.win");
    EXPECT_TRUE(g_CodeRunFlag);
    EXPECT_TRUE(g_Headless);
}

TEST_F(ParseSettings, SleepMarginReadsLeadingDigitsOrZero) {
    const struct {
        const char* line;
        int margin;
    } cases[] = {
        {"-sleepmargin 0", 0}, {"-sleepmargin abc", 0}, {"-sleepmargin 25ms", 25}, {"-sleepmargin 99999999999", 2147483647},
        {"-sleepmargin", 0},
    };
    for (const auto& c : cases) {
        // Without this, "abc" would pass on the 0 left by the case before it.
        g_SleepMargin = 10;
        // These lines have no program name, so an option counts even as the first token.
        ParseCommandLine(c.line);
        EXPECT_EQ(g_SleepMargin, c.margin) << c.line;
    }
}

TEST_F(ParseSettings, OptionValuesAreNotReadAsOptions) {
    // -game takes the next token as its value, whatever it looks like.
    ParseCommandLine("runner -game -headless");
    EXPECT_FALSE(g_Headless);
    ParseCommandLine("runner -output");  // a value at the end is empty
    EXPECT_TRUE(g_OutputFileGiven);
    EXPECT_STREQ(g_OutputFileName, "");
}

}  // namespace
