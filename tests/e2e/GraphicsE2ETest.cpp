// The graphics device in a real run: its creation lines in the run log between
// the start-up's own, and the command line's graphics options reaching it.
#include <gtest/gtest.h>

#include "E2ESupport.h"

namespace {

// Runs the same container twice, once per vertex processing mode, and checks each run's log
// separately; every expectation prints the whole log when it fails.
TEST(GraphicsE2E, DeviceCreationLinesAppearInTheRunLog) {
    e2e::TempFolder folder;
    ASSERT_TRUE(e2e::Write(folder.File("t.win"), gamedata::WriteContainer(e2e::CounterGame())));
    // The leading space in " -software" matters: the options are appended straight after
    // "-headless", so without it the two would fuse into one argument.
    struct Case {
        const char* options;
        const char* processing;
    } cases[] = {{"", "Hardware vertex processing"}, {" -software", "Software vertex processing"}};
    for (const Case& c : cases) {
        e2e::Run run = e2e::Execute("testgame", "-game \"" + folder.File("t.win") + "\" -headless" + c.options,
                                    folder.File("log.txt"));
        EXPECT_EQ(run.status, 0) << run.log;
        std::vector<std::string> log = e2e::Lines(run.log);
        // The resolution text after the prefix is not fixed here, so the line is taken from the
        // log itself and then used as an expected entry; if several match, the last one wins.
        std::string selected;
        for (const std::string& line : log)
            if (line.starts_with("Selected Resolution: ")) selected = line;
        EXPECT_FALSE(selected.empty()) << run.log;
        // For the second case the device line expected is "Creating D3D device - ARGB=32bit,
        // D24S8, SwapEffect=Copy, Software vertex processing".
        EXPECT_TRUE(e2e::InOrder(log, {"GR_D3D_Init()", "Create D3D9 interface", "Enumerate Adapters", selected,
                                       "Prepare to create device",
                                       std::string("Creating D3D device - ARGB=32bit, D24S8, SwapEffect=Copy, ") +
                                           c.processing,
                                       "Creating screen render target", "Get Device Caps",
                                       "Graphics initialisation end...", "IO Init"}))
            << run.log;
    }
}

}  // namespace
