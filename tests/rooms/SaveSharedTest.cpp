// Saved games of globals whose arrays share their levels (node = [node, node]): the saved form
// writes each array in full where it is held, so a few hundred levels stand for more than any
// file holds. game_save learns the size first and fails at once, keeping the save already
// there; a value that fits is written and loaded back equal.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "RoomsFixture.h"
#include "core/TypedValue_Convert.h"
#include "data/Buffer_Manager.h"
#include "data/File_Area.h"
#include "data/IBuffer.h"
#include "world/Run_SaveGame.h"
#include "support/ConsoleCapture.h"
#include "support/SharedLevels.h"

namespace rooms {
namespace {

class SharedLevelsSaveTest : public RoomsTest {
protected:
    std::filesystem::path folder;
    ConsoleCapture consoles;

    void SetUp() override {
        RoomsTest::SetUp();
        folder = std::filesystem::temp_directory_path() / ("rooms_shared_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        setenv("XDG_DATA_HOME", folder.c_str(), 1);
        FileArea_SetGameName("rooms_shared_test");
        g_GlobalVariableCount = 2;
        GlobalObject_Create();
        Load(TwoRoomGame());
        Game_Start();
        consoles.Start();
    }
    void TearDown() override {
        consoles.Stop();
        FileArea_SetGameName(nullptr);
        std::filesystem::remove_all(folder);
        RoomsTest::TearDown();
        g_GlobalVariableCount = 0;
    }
    std::vector<uint8_t> FileBytes(const char* name) const {
        std::ifstream in(folder / "rooms_shared_test" / name, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    // Global 1 becomes node = [node, node] `levels` times from the real 0.
    static void ShareLevels(int32_t levels) {
        TypedValue node = SharedLevels(levels);
        TypedValue& slot = *g_pGlobal->GetVariableSlot(1);
        TypedValue_Free(slot);
        slot = node;
        if (node.Kind() == VALUE_ARRAY) node.arr->owner = &slot;
    }
};

// Whether every path below the value is `levels` arrays of one row of two items down to the real 0.
bool HasSharedShape(const TypedValue& top, int32_t levels) {
    std::vector<std::pair<const TypedValue*, int32_t>> pending{{&top, levels}};
    while (!pending.empty()) {
        const auto [at, left] = pending.back();
        pending.pop_back();
        if (left == 0) {
            if (at->Kind() != VALUE_REAL || at->real != 0.0) return false;
            continue;
        }
        if (at->Kind() != VALUE_ARRAY || !at->arr || at->arr->rowCount != 1 || at->arr->rows[0].length != 2)
            return false;
        for (int32_t i = 0; i < 2; ++i) pending.push_back({&at->arr->rows[0].items[i], left - 1});
    }
    return true;
}

// As found: 999 shared levels kept game_save walking 2^999 paths (2.3 GB after nine minutes).
// The save fails at once, the file already there stays whole and loads, and game_save_buffer
// fails the same way.
TEST_F(SharedLevelsSaveTest, ASaveOfAThousandSharedLevelsFailsAtOnceAndKeepsTheEarlierSave) {
    TypedValue_SetString(*g_pGlobal->GetVariableSlot(1), "earlier");
    ASSERT_TRUE(SaveGameToFile("walk.sav"));
    const std::vector<uint8_t> earlier = FileBytes("walk.sav");
    ASSERT_FALSE(earlier.empty());

    ShareLevels(999);
    EXPECT_FALSE(SaveGameToFile("walk.sav"));
    EXPECT_NE(consoles.DebugLog().find("WARNING: Game save failed, the saved game is larger than the "), std::string::npos)
        << consoles.DebugLog();
    EXPECT_EQ(FileBytes("walk.sav"), earlier);
    const int32_t index = CreateBuffer(1024, BUFFER_GROW, 1);
    EXPECT_FALSE(SaveGameToBuffer(index));
    FreeBuffer(index);

    ASSERT_TRUE(LoadGameFromFile("walk.sav"));
    ASSERT_TRUE(ExecuteQueuedGameLoad());
    EXPECT_EQ(std::string(g_pGlobal->GetVariableSlot(1)->str->text), "earlier");
}

// Sixteen shared levels fit: the file holds the form of 2^16 - 1 arrays and 2^16 reals beside the
// rest of the saved game, and loads back the same shape.
TEST_F(SharedLevelsSaveTest, SharedLevelsThatFitAreSavedAndLoadedBackEqual) {
    constexpr int32_t kLevels = 16;
    ShareLevels(0);
    ASSERT_TRUE(SaveGameToFile("none.sav"));
    const size_t rest = FileBytes("none.sav").size() - 12;  // global 1 there: the real 0
    ShareLevels(kLevels);
    ASSERT_TRUE(SaveGameToFile("walk.sav"));
    EXPECT_EQ(FileBytes("walk.sav").size(), rest + size_t((1 << kLevels) - 1) * 12 + size_t(1 << kLevels) * 12);

    TypedValue_SetString(*g_pGlobal->GetVariableSlot(1), "changed");
    ASSERT_TRUE(LoadGameFromFile("walk.sav"));
    ASSERT_TRUE(ExecuteQueuedGameLoad());
    EXPECT_TRUE(HasSharedShape(*g_pGlobal->GetVariableSlot(1), kLevels));
}

}  // namespace
}  // namespace rooms
