/*
 * Checks how a runtime error behaves during a watch evaluation and in a child game, and how script
 * stack-trace records nest. The error tests set global mode flags, call Error_RuntimeError and
 * read back the globals, the captured stdout and the report sink. The trace test follows
 * g_StackTraceHead, which a StackTraceScope points at its own record and puts back when it is
 * destroyed.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "core/Error.h"
#include "core/TypedValue.h"
#include "core/Error_Report.h"
#include "world/RunState.h"

namespace {

class RuntimeError : public testing::Test {
protected:
    // These flags are process-wide, so one left set would change how the next test's error is
    // handled.
    void TearDown() override {
        g_ErrorWatchEvaluating = false;
        g_ErrorEvaluationFailed = false;
        g_ErrorChildGame = false;
        g_ErrorFatalLatch = false;
        g_PendingRoom = -1;
    }
};

TEST_F(RuntimeError, DuringAWatchOnlyMarksTheEvaluationFailed) {
    g_ErrorWatchEvaluating = true;
    // Cleared here because TearDown leaves this flag alone, and the check below needs a known
    // start.
    g_ErrorOccurred = false;
    testing::internal::CaptureStdout();
    Error_RuntimeError("not reported %d", 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(g_ErrorEvaluationFailed);
    EXPECT_FALSE(g_ErrorOccurred);
    EXPECT_FALSE(g_ErrorFatalLatch);
}

TEST_F(RuntimeError, InAChildGameReportsAndReturnsWithTheMessageCut) {
    g_ErrorChildGame = true;
    // The program's report sink sees the report exactly as it is logged, as fatal.
    static std::string shownText;
    static int shownFatal = 0;
    static int shown = 0;
    // Statics let the captureless lambda reach them, but they outlive a run, so a repeated test
    // must clear them.
    shownText.clear();
    shownFatal = shown = 0;
    g_CoreSeam.showReport.Set([](const char* text, bool fatal) {
        shownText = text;
        shownFatal += fatal ? 1 : 0;
        ++shown;
        return false;
    });
    std::string longText(3000, 'm');
    testing::internal::CaptureStdout();
    Error_RuntimeError("%s", longText.c_str());
    std::string out = testing::internal::GetCapturedStdout();
    // Still here: the child's game ends (the pending-room code of a game's end) instead of the process.
    EXPECT_TRUE(g_ErrorFatalLatch);
    EXPECT_EQ(g_PendingRoom, -100);
    ASSERT_NE(g_ErrorLast, nullptr);
    std::string report = g_ErrorLast->text;
    std::string cut(1023, 'm');
    EXPECT_NE(report.find(":\n\n\n" + cut + "\n"), std::string::npos);
    // Of the 3000 characters exactly 1023 survive: a run of 1024 must not appear.
    EXPECT_EQ(report.find(cut + "m"), std::string::npos);
    EXPECT_EQ(out, "ERROR!!! :: " + report + "\n");
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(shownFatal, 1);
    EXPECT_EQ(shownText, report);
    g_CoreSeam.showReport.Reset();
}

void ThrowingScript() {
    StackTraceScope trace("gml_Script_throws", 1);
    trace.Line(2);
    throw std::runtime_error("unwind");
}

TEST(StackTrace, ScopesNestAndUnwindingRestoresTheCallersRecord) {
    ASSERT_EQ(g_StackTraceHead, nullptr);
    StackTraceScope outer("gml_Script_outer", 5);
    EXPECT_EQ(g_StackTraceHead, &outer.record);
    try {
        // The throw skips the rest of ThrowingScript, so only its scope's destructor can take the
        // record off.
        ThrowingScript();
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(g_StackTraceHead, &outer.record);
    {
        StackTraceScope inner("gml_Script_inner");
        EXPECT_EQ(g_StackTraceHead->previous, &outer.record);
        // A scope given no line starts at -1.
        EXPECT_EQ(g_StackTraceHead->line, -1);
    }
    EXPECT_EQ(g_StackTraceHead, &outer.record);
}

}  // namespace
