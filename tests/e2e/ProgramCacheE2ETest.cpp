// The driver programs kept between runs, in real runs of the test game with a
// cache folder of the test's own: FIFOs put under the kept names neither hold the
// start up nor are read, and a folder open to everyone is neither read nor written.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "E2ESupport.h"

namespace {

std::vector<std::filesystem::path> KeptPrograms(const std::string& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) files.push_back(entry.path());
    return files;
}

TEST(ProgramCacheE2E, FifosUnderKeptNamesAndAFolderOpenToAllHoldNothingUp) {
    e2e::TempFolder folder;
    ASSERT_TRUE(e2e::Write(folder.File("t.win"), gamedata::WriteContainer(e2e::CounterGame())));
    const std::string cache = folder.File("cache"), programs = cache + "/testgame/programs";
    const std::string arguments = "-headless -game \"" + folder.File("t.win") + "\"";
    const std::string environment = "XDG_CACHE_HOME=\"" + cache + "\"";
    // Each run is waited for to its end, within the generous limit of every run (a start that hangs
    // on a FIFO shows as a run ended by it), not within a short time: a headless run of the test game
    // may take a minute and more on a loaded machine.
    auto run = [&] { return e2e::Execute("testgame", arguments, folder.File("log.txt"), environment); };
    e2e::Run first = run();
    ASSERT_EQ(first.status, 0) << first.out << first.log;
    const std::vector<std::filesystem::path> kept = KeptPrograms(programs);
    if (kept.empty()) GTEST_SKIP() << "the driver hands out no program binaries";

    for (const auto& file : kept) {
        std::filesystem::remove(file);
        ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    }
    e2e::Run fifos = run();
    EXPECT_EQ(fifos.status, 0) << "the start waited on a FIFO" << fifos.out;
    for (const auto& file : kept)
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(file))) << file;

    for (const auto& file : kept) std::filesystem::remove(file);
    ASSERT_EQ(chmod(programs.c_str(), 0777), 0);
    e2e::Run open = run();
    EXPECT_EQ(open.status, 0) << open.out << open.log;
    EXPECT_TRUE(KeptPrograms(programs).empty()) << "programs were kept in a folder open to all";
}

}  // namespace
