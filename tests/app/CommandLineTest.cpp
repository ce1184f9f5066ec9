/*
 * Checks how a command line is cut into tokens and how those tokens set the runner's global
 * settings. The tokenizer cases call ReadCommandLineToken directly; the others run a whole parse
 * and then read the globals it wrote. Those globals outlive a test, so the fixture frees the run
 * settings before and after each case and puts many switches back by hand. Several cases parse
 * more than once, to show which settings a new parse resets and which it keeps.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Timing.h"
#include "input/IO_Record.h"
#include "input/Joystick_Events.h"
#include "core/RunSettings.h"
#include "app/CommandLine.h"

namespace {

// The loop ends only at the text's terminator, so it relies on the reader moving forward on each
// call. Blanks at the end of the text can leave a last call with no token to give, which is why
// empty results are dropped; an empty quoted argument would not show up here either.
std::vector<std::string> Tokens(const char* text) {
    std::vector<std::string> out;
    char token[4096];
    const char* pos = text;
    while (*pos != '\0') {
        pos = ReadCommandLineToken(pos, token, sizeof token);
        if (token[0] != '\0') out.emplace_back(token);
    }
    return out;
}

TEST(CommandLine, TokensSplitOnBlanksAndControlsButNotInsideQuotes) {
    EXPECT_EQ(Tokens("runner -game \"my games/level one.win\" -x"),
              (std::vector<std::string>{"runner", "-game", "my games/level one.win", "-x"}));
    // The accented letter is two bytes above 0x7F, negative where char is signed: a signed
    // comparison against the blank would take them for control characters and split the path. The
    // tab, carriage return and newline do separate.
    EXPECT_EQ(Tokens("\t-game  /home/jos\xc3\xa9/sp\xc3\xa9l.win\r\n"),
              (std::vector<std::string>{"-game", "/home/jos\xc3\xa9/sp\xc3\xa9l.win"}));
    // Quotes only switch splitting off and on, so text touching them on either side joins the same
    // token.
    EXPECT_EQ(Tokens("a\"b c\"d"), (std::vector<std::string>{"ab cd"}));
    EXPECT_TRUE(Tokens("   ").empty());
}

TEST(CommandLine, LongTokenIsCutToTheBuffer) {
    std::string longToken(5000, 'q');
    char token[16];
    // Sixteen bytes hold 15 characters and the terminator.
    const char* end = ReadCommandLineToken(longToken.c_str(), token, sizeof token);
    EXPECT_EQ(std::string(token), std::string(15, 'q'));
    EXPECT_EQ(*end, '\0');  // the rest of the token is consumed, not read as another one
}

class ParseSettings : public testing::Test {
protected:
    // A game file an earlier test named (in this process) would change what the options mean.
    void SetUp() override { RunSettings_Free(); }
    // Options such as -headless and -noaudio stay on when a later parse does not name them, so
    // without these resets they would leak into the next test.
    void TearDown() override {
        g_Headless = false;
        g_Trace = false;
        g_ShowErrors = true;
        g_CodeRunFlag = true;
        g_OutputFileGiven = false;
        g_DebugOutputFileGiven = false;
        g_SleepMargin = 10;
        g_SleepMarginGiven = false;
        g_NoAudio = g_SteamOff = g_SoftwareVertexProcessing = g_IntelWorkarounds = g_NetworkDebug = false;
        g_VanillaGFX = g_CompressTextures = g_NoDirectInput = g_AlternateSync = g_AlternateSyncGiven = false;
        g_VertexBufferMethod = 0;
        g_VertexBufferMethodGiven = g_NoVertexBuffers = false;
        g_ProfileDumpInterval = 0;
        RunSettings_Free();
    }
};

TEST_F(ParseSettings, OptionsSetTheRunSettings) {
    ParseCommandLine("runner -game x.win -trace -headless -noerrors -output \"out file.txt\" -debugoutput dbg.txt "
                     "-sleepmargin 3 -oldexec");
    EXPECT_TRUE(g_Trace);
    EXPECT_TRUE(g_Headless);
    EXPECT_FALSE(g_ShowErrors);
    // Cleared by -oldexec.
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
    // Only leading digits count, so "25ms" gives 25 and "abc" gives 0. A number too large for an
    // int stops at its maximum, 2147483647, and does not wrap.
    const struct {
        const char* line;
        int margin;
    } cases[] = {
        {"-sleepmargin 0", 0}, {"-sleepmargin abc", 0}, {"-sleepmargin 25ms", 25}, {"-sleepmargin 99999999999", 2147483647},
        {"-sleepmargin", 0},
    };
    for (const auto& c : cases) {
        // Starting from 10 makes an expected 0 prove that the option wrote the margin.
        g_SleepMargin = 10;
        ParseCommandLine(c.line);
        EXPECT_EQ(g_SleepMargin, c.margin) << c.line;
    }
}

TEST_F(ParseSettings, OptionValuesAreNotReadAsOptions) {
    // The token after -game is taken as its value whatever it looks like, so "-headless" becomes
    // the file name here.
    ParseCommandLine("runner -game -headless");
    EXPECT_FALSE(g_Headless);
    ParseCommandLine("runner -output");  // a value at the end is empty
    EXPECT_TRUE(g_OutputFileGiven);
    EXPECT_STREQ(g_OutputFileName, "");
}

TEST_F(ParseSettings, EveryOptionSetsItsSetting) {
    ParseCommandLine("runner -ext -noaudio -inawindow -dir \"a b\" -steam -software -intel -audiodebug -networkdebug "
                     "-vanillaGFX -compresstextures -manualvsync -nodirectinput -multivb -profiledump prof.txt 250 "
                     "-exit \"back.win\" -record rec.bin -playback play.bin");
    EXPECT_TRUE(g_ExtCallsOff && g_NoAudio && g_InAWindow && g_SteamOff && g_SoftwareVertexProcessing);
    EXPECT_TRUE(g_IntelWorkarounds && g_NetworkDebug && g_VanillaGFX && g_CompressTextures && g_NoDirectInput);
    EXPECT_TRUE(g_AlternateSync && g_AlternateSyncGiven);
    EXPECT_EQ(g_DebugOverlayFlags, 0x10);
    EXPECT_STREQ(g_DirOption, "a b");
    EXPECT_EQ(g_VertexBufferMethod, 1);
    EXPECT_TRUE(g_VertexBufferMethodGiven);
    // -profiledump takes two values, the file and then the interval.
    EXPECT_STREQ(g_ProfileDumpFile, "prof.txt");
    EXPECT_EQ(g_ProfileDumpInterval, 250);
    EXPECT_STREQ(g_ExitGameFile, "back.win");
    // "-record" and "-playback" share one file name: the later one wins.
    EXPECT_TRUE(g_IORecordFlag && g_IOPlaybackFlag);
    EXPECT_STREQ(g_IORecordFileName, "play.bin");
    // The next parse clears the switches it owns and keeps the others.
    ParseCommandLine("runner -novb");
    EXPECT_FALSE(g_ExtCallsOff || g_InAWindow || g_IORecordFlag || g_IOPlaybackFlag);
    EXPECT_TRUE(g_NoAudio && g_SteamOff);
    EXPECT_TRUE(g_NoVertexBuffers);
    EXPECT_EQ(g_VertexBufferMethod, 1);  // "-novb" leaves the method alone
    EXPECT_EQ(g_DebugOverlayFlags, 0);
}

TEST_F(ParseSettings, DebugCountsOnlyBeforeAGameFileIsKnown) {
    ParseCommandLine("runner -debug -game x.win");
    EXPECT_TRUE(g_DebugMode);
    EXPECT_EQ(g_DebugOverlayFlags, 2);
    // Forgets x.win. Otherwise the next parse would ignore -debug because of the file already
    // known, and would pass without testing the order within one line.
    RunSettings_Free();
    ParseCommandLine("runner -game x.win -debug");
    EXPECT_FALSE(g_DebugMode);
    EXPECT_EQ(g_DebugOverlayFlags, 0);
    // A game file known before the parse (data.win beside the program) counts too.
    ParseCommandLine("runner -debug");
    EXPECT_FALSE(g_DebugMode);
}

TEST_F(ParseSettings, LaunchUrlLosesItsSchemeAndOneTrailingSlash) {
    const struct {
        const char* line;
        const char* args;
    } cases[] = {
        {"runner ksplayer://level5/", "level5"},
        {"runner ksplayer:level5", "level5"},
        {"runner ksplayer://a/b//", "a/b/"},
        {"runner ksplayer:", ""},
    };
    for (const auto& c : cases) {
        ParseCommandLine(c.line);
        ASSERT_NE(g_LaunchArgs, nullptr) << c.line;
        EXPECT_STREQ(g_LaunchArgs, c.args) << c.line;
    }
}

// The process's arguments are taken as they were given, each whole: no
// grammar of quotes is applied to them again.
TEST_F(ParseSettings, ArgumentsGivenAsTokensKeepTheirQuotesBlanksAndEmptiness) {
    ParseCommandArguments({"/opt/my \"games\"/runner", "-game", "a \"b\" c.win", "", "-output", "o\"ut.txt",
                           "say \"hi\"", "\"", "-headless"});
    // Nine counts the program path, the option values and the empty token as well as the options.
    // It is asserted because the list is indexed below.
    ASSERT_EQ(g_ArgumentCount, 9);
    EXPECT_STREQ(g_Arguments[0], "/opt/my \"games\"/runner");
    EXPECT_STREQ(g_GameFile, "a \"b\" c.win");
    EXPECT_STREQ(g_Arguments[3], "");
    EXPECT_STREQ(g_OutputFileName, "o\"ut.txt");
    EXPECT_STREQ(g_Arguments[6], "say \"hi\"");
    EXPECT_STREQ(g_Arguments[7], "\"");
    EXPECT_TRUE(g_Headless);  // an empty token ends nothing
    // A value missing at the end is empty and joins no list.
    ParseCommandArguments({"-game"});
    EXPECT_EQ(g_ArgumentCount, 1);
    EXPECT_STREQ(g_GameFile, "");
    ParseCommandArguments({});
    EXPECT_EQ(g_ArgumentCount, 0);
}

TEST_F(ParseSettings, EveryTokenJoinsTheArgumentListOfTheLastParse) {
    ParseCommandLine("/usr/bin/runner -game \"my game.win\" -unknown --x");
    // Options the parser does not know are listed like the others, and the quotes around the file
    // name are gone.
    ASSERT_EQ(g_ArgumentCount, 5);
    EXPECT_STREQ(g_Arguments[0], "/usr/bin/runner");
    EXPECT_STREQ(g_Arguments[2], "my game.win");
    EXPECT_STREQ(g_Arguments[4], "--x");
    EXPECT_STREQ(g_GameFile, "my game.win");
    ParseCommandLine("-game \"b.win\"");  // a game switch's command line
    // The list is replaced, not extended: two tokens now, not seven.
    EXPECT_EQ(g_ArgumentCount, 2);
    std::string many;
    // The 150 tokens must outnumber COMMAND_LINE_MAX_ARGUMENTS for the cut to show; if that limit
    // is raised past 150, the check below fails until this count grows too.
    for (int i = 0; i < 150; ++i) many += "t ";
    ParseCommandLine(many.c_str());
    EXPECT_EQ(g_ArgumentCount, COMMAND_LINE_MAX_ARGUMENTS);  // the extra tokens are dropped
}

}  // namespace
