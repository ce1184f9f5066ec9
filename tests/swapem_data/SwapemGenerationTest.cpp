// A second generation gives the same bytes as the build's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "SwapemFiles.h"

using namespace swapem_test;

// Runs the generator again as a separate process, into a temporary folder, and compares what it
// writes with the build's files byte by byte.
TEST(SwapemGeneration, SecondRunWritesTheSameBytes) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("swapem_gen_" + std::to_string(::getpid()));
    // Leftovers under the same process id would be counted below as written files.
    fs::remove_all(dir);
    std::string command = BuildFile("gamedata/swapem/swapem-datagen") + " " + dir.string() + " > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const char* files[] = {"swapem.win", "lang.data", "settings.default.ini", "stats.default.ini",
                           "snd_music_track_01.ogg", "snd_music_track_02.ogg", "snd_music_track_03.ogg",
                           "snd_music_track_04.ogg", "snd_music_track_05.ogg", "snd_music_menu.ogg"};
    size_t written = 0;
    for (const auto& entry : fs::directory_iterator(dir)) (void)entry, ++written;
    EXPECT_EQ(written, std::size(files));
    for (const char* name : files) {
        std::vector<uint8_t> again = ReadFile((dir / name).string());
        // ReadFile also returns nothing for a missing file, so without this check a file absent
        // from both folders would count as equal.
        ASSERT_FALSE(again.empty()) << name;
        EXPECT_TRUE(again == ReadFile(BuildFile(name))) << name << " differs between two generations";
    }
    fs::remove_all(dir);
}
