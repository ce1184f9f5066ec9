/*
 * Drives Error_Report through the globals that describe the running event, the code position and
 * the call stack, then checks the exact text printed and the state left behind. The fixture
 * captures standard output around each report and puts those globals back to neutral values before
 * and after every test. That matters because a fatal error sets a latch that silences later
 * reports, so one test could otherwise mute the next.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/App_Seams.h"
#include "core/Error.h"
#include "core/TypedValue.h"
#include "world/Event_Dispatch.h"
#include "world/Object_Main.h"
#include "core/Error_Report.h"
#include "core/RunSettings.h"
#include "world/RunState.h"


namespace {

const std::string kHashes(92, '#');
const std::string kDashes(92, '-');

class ErrorReport : public testing::Test {
protected:
    void SetUp() override {
        App_InstallSeams();
        Reset();
    }
    void TearDown() override { Reset(); }
    // Also called in the middle of a test to lift the fatal latch. The shader globals are not
    // covered here, so a test that sets them clears them itself.
    static void Reset() {
        g_ErrorFatalLatch = false;
        g_PendingRoom = -1;
        g_EventType = 0;
        g_EventNumber = 0;
        g_EventObject = -1;
        g_EventAction = 0;
        g_ErrorCodePosition = nullptr;
        g_AllErrorsFatal = false;
        g_ErrorOccurred = false;
        g_ErrorWatchEvaluating = false;
        g_StackTraceHead = nullptr;
    }
    // Reports and answers what reached the error console.
    static std::string Report(const char* message, bool fatal) {
        testing::internal::CaptureStdout();
        Error_Report(message, fatal);
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(ErrorReport, ObjectEventReportListsTheRunningFunctionsInnermostFirst) {
    g_EventType = 3;
    g_EventNumber = 0;
    g_EventObject = 500;
    // The action is counted from 0 and printed from 1, so 4 appears as "action number 5".
    g_EventAction = 4;
    // Compiled functions: the innermost is the code running, named without a line (compiled code
    // has no line table).
    StackTraceScope outer("gml_Object_obj_Step_0", 9);
    StackTraceScope inner("gml_Script_scr_text");  // no line
    std::string out = Report("bad argument", false);

    // Both names come from the functions that supply them, so the test checks where they stand in
    // the report and not how they are worded.
    std::string event = EventDescription(3, 0);
    std::string object = Object_Name(500);
    std::string expected = kHashes + "\nERROR in\naction number 5\nof " + event + "\nfor object " + object +
                           ":\n\n\nbad argument\nat gml_Script_scr_text\n" + kHashes + "\n" + kDashes +
                           "\ncalled from - gml_Script_scr_text\ncalled from - gml_Object_obj_Step_0 (line 9)\n";
    EXPECT_EQ(out, "ERROR!!! :: " + expected + "\n");
    EXPECT_EQ(std::string(g_ErrorLast->text), expected);
    EXPECT_TRUE(g_ErrorOccurred);
    EXPECT_FALSE(g_ErrorFatalLatch);  // not fatal: the run goes on
    EXPECT_EQ(g_PendingRoom, -1);
}

TEST_F(ErrorReport, TimelineAndShaderHeaders) {
    // Type 100000 selects the time line header: the event number 30 becomes the time step, and
    // with object -7 the time line prints as <undefined>.
    g_EventType = 100000;
    g_EventNumber = 30;
    g_EventObject = -7;
    std::string out = Report("m", false);
    EXPECT_NE(out.find("\nERROR in\naction number 1\nat time step30\nof time line <undefined>:\n\n\nm\n" + kHashes),
              std::string::npos)
        << out;

    // The shader header replaces the action and event lines altogether, and a blank line follows
    // the message before the closing rule.
    g_EventType = -1;
    g_ErrorShaderName = "sh_glow";
    g_ErrorShaderIsFragment = true;
    out = Report("syntax", true);
    EXPECT_NE(out.find(kHashes + "\nFATAL ERROR in Fragment Shader compilation\n\nShaderName: sh_glow\n\n\nsyntax\n\n" +
                       kHashes + "\n"),
              std::string::npos)
        << out;
    g_ErrorShaderName = nullptr;
    g_ErrorShaderIsFragment = false;
}

struct CodePosition {
    const char* name;
    bool hasDebugInfo;
    const char* expectedLine;
    int expectedAction;
};

// With debug information, a name starting "ksl_Object_" gives its trailing number as the action,
// so "..._Create_0_12" prints 12. In the other cases the event's action 2 is printed as 3.
TEST_F(ErrorReport, RunningCodeUnitIsNamedAndObjectCodeGivesTheActionNumber) {
    const CodePosition cases[] = {
        {"gml_Script_scr_move", true, " at gml_Script_scr_move (line 17) - x = 1 / y;\n", 3},
        {"ksl_Object_obj_player_Create_0_12", true, " at ksl_Object_obj_player_Create_0_12 (line 17) - x = 1 / y;\n",
         12},
        // Without debug information the name is the unit's own: the action number stays the event's.
        {"ksl_Object_obj_player_Create_0_12", false, "at ksl_Object_obj_player_Create_0_12\n", 3},
        {"ksl_ObjectX_7", true, " at ksl_ObjectX_7 (line 17) - x = 1 / y;\n", 3},  // not an object event name
    };
    g_EventAction = 2;
    for (const CodePosition& c : cases) {
        // The global keeps only a pointer to this local, so the report has to be made within the
        // same pass of the loop.
        const ErrorCodePosition running{c.name, 17, "x = 1 / y;", c.hasDebugInfo};
        g_ErrorCodePosition = &running;
        g_ErrorFatalLatch = false;
        std::string out = Report("oops", false);
        EXPECT_NE(out.find("action number " + std::to_string(c.expectedAction) + "\n"), std::string::npos) << out;
        EXPECT_NE(out.find("\n\n\noops\n" + std::string(c.expectedLine) + kHashes + "\n"), std::string::npos) << out;
    }
}

TEST_F(ErrorReport, FatalErrorLatchesAndSilencesLaterReports) {
    std::string first = Report("first", true);
    EXPECT_NE(first.find("FATAL ERROR in"), std::string::npos);
    EXPECT_TRUE(g_ErrorFatalLatch);
    // -400 is a pending-room code on which the frame driver stops the run.
    EXPECT_EQ(g_PendingRoom, -400);
    EXPECT_EQ(Report("second", true), "");
    testing::internal::CaptureStdout();
    // Error_Show is called directly to show that the latch silences it as well, not just
    // Error_Report.
    Error_Show("direct", false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(ErrorReport, EveryErrorFatalOptionAndWatchEvaluation) {
    g_AllErrorsFatal = true;
    Report("made fatal", false);
    EXPECT_TRUE(g_ErrorFatalLatch);

    // Without this the latch set above would silence the next report, and its empty output would
    // prove nothing about watches.
    Reset();
    g_ErrorWatchEvaluating = true;
    EXPECT_EQ(Report("during a watch", false), "");  // no console line
    EXPECT_TRUE(g_ErrorOccurred);
}

TEST_F(ErrorReport, OverlongReportIsCut) {
    std::string huge(40000, 'h');
    testing::internal::CaptureStdout();
    Error_Report(huge.c_str(), false);
    testing::internal::GetCapturedStdout();
    // 32767 characters and the terminator make 32768 bytes. The header comes before the message,
    // so the cut falls among the h's and the closing rule is lost.
    EXPECT_EQ(std::string(g_ErrorLast->text).size(), 32767u);
}

}  // namespace
