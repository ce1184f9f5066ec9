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
    static int gameEnds = 0;
    static int quits = 0;
    gameEnds = quits = 0;
    g_CoreSeam.gameEndDirect.Set([] { ++gameEnds; });
    g_CoreSeam.postQuitToMainWindow.Set([] { ++quits; });
    std::string longText(3000, 'm');
    testing::internal::CaptureStdout();
    Error_RuntimeError("%s", longText.c_str());
    std::string out = testing::internal::GetCapturedStdout();
    // Still here: the run is asked to stop instead of the process ending.
    EXPECT_TRUE(g_ErrorFatalLatch);
    EXPECT_EQ(g_PendingRoom, -400);
    ASSERT_NE(g_ErrorLast, nullptr);
    std::string report = g_ErrorLast->text;
    std::string cut(1023, 'm');
    EXPECT_NE(report.find(":\n\n\n" + cut + "\n"), std::string::npos);
    EXPECT_EQ(report.find(cut + "m"), std::string::npos);
    EXPECT_EQ(out, "ERROR!!! :: " + report + "\n");
    EXPECT_EQ(gameEnds, 1);  // the child game ends its game instead of the process
    EXPECT_EQ(quits, 1);
    g_CoreSeam.gameEndDirect.Reset();
    g_CoreSeam.postQuitToMainWindow.Reset();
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
        ThrowingScript();
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(g_StackTraceHead, &outer.record);
    {
        StackTraceScope inner("gml_Script_inner");
        EXPECT_EQ(g_StackTraceHead->previous, &outer.record);
        EXPECT_EQ(g_StackTraceHead->line, -1);
    }
    EXPECT_EQ(g_StackTraceHead, &outer.record);
}

}  // namespace
