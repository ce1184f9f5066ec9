// Saving the screen on a real device: the back buffer of the frame being drawn becomes a PNG file of
// the save area with the same pixels.
#include "DrawWorld.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "data/File_Area.h"
#include "gfx/Image_Decode.h"
#include "world/Run_Commands.h"

namespace {

class SaveScreen : public DrawWorld {
protected:
    std::filesystem::path data;
    void SetUp() override {
        DrawWorld::SetUp();
        char pattern[] = "/tmp/swapem_screen_XXXXXX";
        data = mkdtemp(pattern);
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        FileArea_SetGameName("screens");
    }
    void TearDown() override {
        FileArea_SetGameName(nullptr);
        unsetenv("XDG_DATA_HOME");
        std::filesystem::remove_all(data);
        DrawWorld::TearDown();
    }
};

TEST_F(SaveScreen, TheBackBufferBecomesAPngOfTheSamePixelsInTheSaveArea) {
    MakeDevice(width, height);
    room->colour = 0x3080F0;  // red, green and blue all differ: a swapped channel shows
    ASSERT_TRUE(Start_Frame());
    DrawRoom();
    const drawworld::Picture shown = BackBuffer();
    const bool saved = Command_SaveScreen("shots/one.png");
    End_Frame(false);
    ASSERT_TRUE(saved);
    ASSERT_EQ(shown.width, width);

    std::ifstream in(data / "screens/shots/one.png", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    drawworld::Picture file;
    uint8_t* pixels = Image_DecodeAny(bytes.data(), static_cast<uint32_t>(bytes.size()), &file.width, &file.height);
    ASSERT_NE(pixels, nullptr);
    const auto* words = reinterpret_cast<const uint32_t*>(pixels);
    file.pixels.assign(words, words + size_t(file.width) * size_t(file.height));
    MemoryManager::Free(pixels);
    ASSERT_EQ(file.width, shown.width);
    ASSERT_EQ(file.height, shown.height);
    EXPECT_EQ(file.pixels, shown.pixels);
    EXPECT_NE(shown.pixels[0] & 0xFFu, (shown.pixels[0] >> 16) & 0xFFu);  // the colour is not symmetric
}

// A link planted in the save area to a folder outside it never takes the picture there.
TEST_F(SaveScreen, ALinkInTheSaveAreaNeverLeadsThePictureOutOfIt) {
    MakeDevice(width, height);
    const std::filesystem::path outside = data / "outside";
    std::filesystem::create_directories(outside);
    std::filesystem::create_directories(data / "screens");
    std::filesystem::create_directory_symlink(outside, data / "screens/shots");
    ASSERT_TRUE(Start_Frame());
    DrawRoom();
    const bool saved = Command_SaveScreen("shots/one.png");
    End_Frame(false);
    EXPECT_FALSE(saved);
    EXPECT_TRUE(std::filesystem::is_empty(outside));
}

}  // namespace
