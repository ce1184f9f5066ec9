// The error dialog: how a report is laid out for it, which buttons it offers,
// what Abort, Ignore, Copy and Clear do, and when no dialog appears at all
// (headless, errors not shown, a remote debugger connected).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/App_Seams.h"
#include "core/Core_Settings.h"
#include "core/Timing.h"
#include "core/TypedValue.h"
#include "app/Error_Dialog.h"
#include "core/Error_Report.h"
#include "app/Run_Frame.h"
#include "app/Window_Main.h"
#include "input/IO_Main.h"
#include "net/Debug_Link.h"
#include "world/RunState.h"
#include "gfx/Graphics_Frame.h"
#include "platform/window/Platform_Window.h"

namespace {

const std::string kRule = "\r\n" + std::string(43, '_') + "\r\n";

struct Box {
    std::string caption;
    std::string text;
    std::vector<std::string> buttons;
};

std::vector<Box> g_Boxes;
std::vector<std::string> g_Choices;  // button names to press, in order
int64_t g_Slept = 0;

int32_t FakeBox(const char* caption, const char* text, const char* const* buttons, int32_t count) {
    Box box{caption, text, {}};
    for (int32_t i = 0; i < count; ++i) box.buttons.push_back(buttons[i]);
    g_Boxes.push_back(box);
    if (g_Choices.empty()) return -1;
    std::string choice = g_Choices.front();
    g_Choices.erase(g_Choices.begin());
    for (int32_t i = 0; i < count; ++i)
        if (choice == buttons[i]) return i;
    return -1;
}

class ErrorDialog : public testing::Test {
protected:
    void SetUp() override {
        App_InstallSeams();
        g_Boxes.clear();
        g_Choices.clear();
        g_Slept = 0;
        g_RunClock.sleep = [](int64_t us) -> uint32_t {
            g_Slept += us;
            return 0;
        };
        g_CoreSeam.pumpMessages.Set([] { return true; });
        g_CoreSeam.showReport.Set([](const char* text, bool fatal) { return Error_ShowReport(text, fatal, FakeBox); });
        // The device's first frame is not this test's: the dialog's pending reset leaves it alone.
        firstFrame_ = g_Frame.firstFrame;
        g_Frame.firstFrame = false;
        g_DebugLink.connected = false;
        g_DebugLink.pendingMessage.clear();
        g_Headless = false;
        g_ShowErrors = true;
        g_ErrorFatalLatch = false;
        g_PendingRoom = -1;
        g_WindowQuitRequested = false;
    }
    void TearDown() override {
        RunClock_UseReal();
        g_Frame.firstFrame = firstFrame_;
        g_CoreSeam.pumpMessages.Reset();
        g_CoreSeam.showReport.Reset();
        g_WindowQuitRequested = false;
        g_DebugLink.connected = false;
        g_DebugLink.pendingMessage.clear();
        g_ErrorFatalLatch = false;
        g_PendingRoom = -1;
    }
    bool firstFrame_ = false;
    // Shows an error; the error console's line is dropped.
    static void Show(const char* text, bool fatal) {
        testing::internal::CaptureStdout();
        Error_Show(text, fatal);
        testing::internal::GetCapturedStdout();
    }
};

TEST_F(ErrorDialog, LayoutJoinsLineEndsAndWidensTabs) {
    struct Case {
        const char* text;
        std::string laidOut;
    };
    const Case cases[] = {
        {"a\r\nb\tc", kRule + "a\r\nb       c"},
        {"a\n\nb", kRule + "a\r\nb"},       // two equal line ends make one break
        {"a\n\r\nb", kRule + "a\r\n\r\nb"},  // LF CR is one break, the LF after it another
        {"a\rb\n", kRule + "a\r\nb\r\n"},
        {"", kRule},
    };
    for (const Case& c : cases) EXPECT_EQ(Error_LayoutDialogText(c.text), c.laidOut) << c.text;
    // Tabs widen the text past its buffer of 2 x length + 256 bytes: the rest is cut.
    std::string tabs(100, '\t');
    EXPECT_EQ(Error_LayoutDialogText(tabs.c_str()).size(), 2u * 100 + 255);
}

TEST_F(ErrorDialog, IgnoreGoesOnAndAbortMakesTheErrorFatal) {
    g_Choices = {"Ignore"};
    Show("first\tproblem", false);
    ASSERT_EQ(g_Boxes.size(), 1u);
    EXPECT_EQ(g_Boxes[0].caption, "Code Error");
    EXPECT_EQ(g_Boxes[0].text, kRule + "first       problem");
    EXPECT_EQ(g_Boxes[0].buttons, (std::vector<std::string>{"Abort", "Ignore", "Copy", "Clear"}));
    EXPECT_FALSE(g_ErrorFatalLatch);
    EXPECT_EQ(g_PendingRoom, -1);
    EXPECT_TRUE(g_ErrorOccurred);
    EXPECT_EQ(g_Slept, 200000);  // the dialog waits twice 100 ms with the window served

    g_Choices = {"Abort"};
    Show("second", false);
    EXPECT_TRUE(g_ErrorFatalLatch);
    EXPECT_EQ(g_PendingRoom, -400);
    EXPECT_STREQ(g_ErrorLast->text, "second");  // the report itself, not its layout
}

TEST_F(ErrorDialog, FatalErrorOffersNoIgnoreAndCopyAndClearKeepTheDialogOpen) {
    // Copy goes to the real clipboard (SDL's, through the offscreen video driver).
    ASSERT_TRUE(PlatformWindow_InitVideo());
    PlatformWindow_SetClipboardText("");
    g_Choices = {"Copy", "Clear", "Copy", "Abort"};
    Show("broken", true);
    ASSERT_EQ(g_Boxes.size(), 4u);
    EXPECT_EQ(g_Boxes[0].buttons, (std::vector<std::string>{"Abort", "Copy", "Clear"}));
    EXPECT_EQ(g_Boxes[1].text, kRule + "broken");
    EXPECT_EQ(g_Boxes[2].text, " ");                                // cleared
    std::string copied;
    EXPECT_TRUE(PlatformWindow_GetClipboardText(&copied));
    EXPECT_EQ(copied, kRule + "broken");  // the laid-out text; nothing copied once cleared
    EXPECT_TRUE(g_ErrorFatalLatch);
}

TEST_F(ErrorDialog, NoDialogHeadlessWithErrorsHiddenOrForADebugger) {
    g_Headless = true;
    Show("a", false);
    g_Headless = false;
    g_ShowErrors = false;
    Show("b", false);
    EXPECT_TRUE(g_Boxes.empty());
    EXPECT_FALSE(g_ErrorFatalLatch);

    g_ShowErrors = true;
    // A connected debugger without a listening link: its pause loop ends at once.
    g_DebugLink.connected = true;
    g_Choices = {"Abort"};
    Show("c\td", false);
    EXPECT_TRUE(g_Boxes.empty());
    EXPECT_EQ(g_DebugLink.pendingMessage, kRule + "c       d");
    EXPECT_FALSE(g_ErrorFatalLatch);  // the debugger decides; the game goes on
}

// Whatever the dialog answers, the keys held when the error appeared are let go; the main window is
// asked to close once the error is fatal (given so, or aborted), and only then.
TEST_F(ErrorDialog, ShownReportLetsTheKeysGoAndAFatalOneClosesTheWindow) {
    struct Case {
        const char* choice;  // "" shows no box (errors hidden)
        bool fatal;
        bool closes;
    };
    const Case cases[] = {{"Ignore", false, false}, {"Abort", false, true}, {"Abort", true, true}, {"", false, false},
                          {"", true, true}};
    IO_ResetKeyMap();  // every key reads as itself
    for (const Case& c : cases) {
        g_ShowErrors = *c.choice != '\0';
        g_Choices = {c.choice};
        g_ErrorFatalLatch = false;
        g_WindowQuitRequested = false;
        IO_TakeWindowInput();  // the window side starts from the step's state once
        IO_WindowKeyDown('A', false);
        IO_TakeWindowInput();  // the step sees the key held
        ASSERT_TRUE(IO_KeyDown('A')) << c.choice;
        Show("held", c.fatal);
        EXPECT_FALSE(IO_KeyDown('A')) << c.choice << c.fatal;
        EXPECT_EQ(g_WindowQuitRequested, c.closes) << c.choice << c.fatal;
        EXPECT_EQ(g_ErrorFatalLatch, c.closes) << c.choice << c.fatal;
    }
}

TEST_F(ErrorDialog, ABoxThatCannotBeShownCountsAsIgnore) {
    Show("nobody sees this", false);
    EXPECT_EQ(g_Boxes.size(), 1u);
    EXPECT_FALSE(g_ErrorFatalLatch);
}

}  // namespace
