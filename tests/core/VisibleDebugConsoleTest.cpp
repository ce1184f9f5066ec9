// A captured debug console keeps its text for the test and, with
// SWAPEM_TEST_CONSOLE set, also shows it on standard error.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/ConsoleCapture.h"

namespace {

// The setting is in the environment before the capture is built and started, so the same value
// holds whenever the console looks it up. The debug text is copied into kept before Stop.
std::string VisibleDebugConsole_Write(const char* setting, std::string* kept) {
    if (setting != nullptr) setenv("SWAPEM_TEST_CONSOLE", setting, 1);
    else unsetenv("SWAPEM_TEST_CONSOLE");
    ConsoleCapture consoles;
    consoles.Start();
    testing::internal::CaptureStderr();
    dbg_csol->Output("trace %s %d\n", "room_step", 42);
    // This line goes to the other console. The callers compare whole texts, so it would show at
    // once if error output leaked into the debug log or onto standard error.
    rel_csol->Output("an error line\n");
    const std::string shown = testing::internal::GetCapturedStderr();
    *kept = consoles.DebugLog();
    consoles.Stop();
    // Later tests share this process, so the variable must not outlive the call.
    unsetenv("SWAPEM_TEST_CONSOLE");
    return shown;
}

}  // namespace

TEST(VisibleDebugConsole, TheDebugConsoleShowsOnStandardErrorOnlyWhenAsked) {
    struct Case {
        const char* setting;
        bool shown;
    };
    // Unset, empty and "0" all mean off; "1" and "yes" both turn the echo on.
    for (const Case& c : {Case{nullptr, false}, Case{"", false}, Case{"0", false}, Case{"1", true}, Case{"yes", true}}) {
        SCOPED_TRACE(c.setting == nullptr ? "(unset)" : c.setting);
        std::string kept;
        const std::string shown = VisibleDebugConsole_Write(c.setting, &kept);
        // The test reads the same text either way.
        EXPECT_EQ(kept, "trace room_step 42\n");
        EXPECT_EQ(shown, c.shown ? "trace room_step 42\n" : "");
    }
}

TEST(VisibleDebugConsole, LongLinesAreKeptWhole) {
    setenv("SWAPEM_TEST_CONSOLE", "1", 1);
    ConsoleCapture consoles;
    consoles.Start();
    const std::string line(6000, 'x');
    testing::internal::CaptureStderr();
    // The trailing bar is lost if formatting cuts the 6000 characters short.
    dbg_csol->Output("%s|", line.c_str());
    const std::string shown = testing::internal::GetCapturedStderr();
    const std::string kept = consoles.DebugLog();
    consoles.Stop();
    unsetenv("SWAPEM_TEST_CONSOLE");
    EXPECT_EQ(shown, line + "|");
    EXPECT_EQ(kept, line + "|");
}
