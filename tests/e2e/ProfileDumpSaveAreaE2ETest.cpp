// "-profiledump NAME SECONDS" with a bare name writes into the game's save area, also on the game's
// first run, when that folder does not exist yet. Played by `testgame` (three steps, then the end).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "E2ESupport.h"

namespace {

TEST(ProfileDumpSaveAreaE2E, ABareNameIsDumpedIntoASaveAreaNotMadeYetAtTheEnd) {
    e2e::TempFolder folder;
    ASSERT_TRUE(e2e::Write(folder.File("t.win"), gamedata::WriteContainer(e2e::CounterGame())));
    const std::string data = folder.File("data");  // not there: neither it nor the game's folder in it
    const std::string dump = data + "/e2e/prof.txt";
    const e2e::Run run = e2e::Execute("testgame", "-game \"" + folder.File("t.win") + "\" -profiledump prof.txt 0",
                                      folder.File("log.txt"), "XDG_DATA_HOME=\"" + data + "\"");
    ASSERT_EQ(run.status, 0) << run.out << run.log;
    EXPECT_NE(run.log.find("testgame: game end after 3 steps"), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("Dumping profile data to " + dump + "\n"), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("FAILED to open file"), std::string::npos) << run.log;
    const std::vector<std::string> lines = e2e::Lines(e2e::ReadFile(dump));
    ASSERT_GE(lines.size(), 8u) << dump;
    EXPECT_TRUE(lines[2].starts_with("Frame Count:")) << lines[2];
    EXPECT_GE(std::stoi(lines[2].substr(31)), 3) << lines[2];
}

}  // namespace
