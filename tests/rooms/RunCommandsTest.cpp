// Run commands on the current room: wrapping an instance that left the room
// around to the other side, and the names a screen save refuses (the save
// itself, on a real device, is in the drawing tests).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "asset/Sprite_Main.h"
#include "core/MemoryManager.h"
#include "core/TypedValue.h"
#include "data/File_Area.h"
#include "gfx/Image_Decode.h"
#include "world/Instance_Class.h"
#include "core/Error_Report.h"
#include "core/RunSettings.h"
#include "world/Room_Class.h"
#include "world/RunState.h"
#include "world/Run_Commands.h"

namespace {

TEST(MoveWrap, LeavingOneSideComesBackOnTheOtherPastTheSpritesSize) {
    CRoom room;
    room.width = 640;
    room.height = 480;
    g_RunRoom = &room;
    auto* sprite = new CSprite;
    sprite->width = 32;
    sprite->height = 16;
    int32_t index = Sprite_Add(sprite);
    struct Case {
        float x, y, hspeed, vspeed;
        bool h, v;
        int32_t sprite;
        float xscale;
        float wantX, wantY;
    };
    const Case cases[] = {
        {-3, 10, -2, 0, true, true, index, 1, 669, 10},       // the example: 32-pixel sprite
        {-3, 10, -2, 0, true, true, index, 2, 701, 10},       // scaled sprite
        {-3, 10, -2, 0, true, true, -1, 1, 637, 10},          // no sprite
        {-3, 10, 2, 0, true, true, index, 1, -3, 10},         // moving right: only the right side wraps
        {640, 10, 2, 0, true, true, index, 1, -32, 10},
        {640, 10, 2, 0, false, true, index, 1, 640, 10},      // horizontal not asked
        {10, 500, 0, 3, true, true, index, 1, 10, 4},         // height 16
        {10, -1, 0, -3, true, true, index, 1, 10, 495},
        {10, -1, 0, 0, true, true, index, 1, 10, -1},          // not moving: stays
    };
    for (const Case& c : cases) {
        CInstance instance(c.x, c.y, 1, 0, false);
        instance.hspeed = c.hspeed;
        instance.vspeed = c.vspeed;
        instance.spriteIndex = c.sprite;
        instance.imageXScale = c.xscale;
        Command_MoveWrap(&instance, c.h, c.v);
        EXPECT_EQ(instance.x, c.wantX) << c.x << " " << c.hspeed << " " << c.xscale;
        EXPECT_EQ(instance.y, c.wantY) << c.y << " " << c.vspeed;
    }
    Sprite_Delete(index);
    g_RunRoom = nullptr;
}

class SaveScreen : public testing::Test {
protected:
    std::filesystem::path data;
    void SetUp() override {
        char pattern[] = "/tmp/swapem_screen_XXXXXX";
        data = mkdtemp(pattern);
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        FileArea_SetGameName("screens");
        g_ErrorFatalLatch = false;  // reports of earlier tests must not silence this one
        g_Headless = false;
    }
    void TearDown() override {
        FileArea_SetGameName(nullptr);
        unsetenv("XDG_DATA_HOME");
        std::filesystem::remove_all(data);
    }
};

TEST_F(SaveScreen, EmptyNameIsReportedAndNamesOutsideTheSaveAreaWriteNothing) {
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Command_SaveScreen(""));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Trying to save screen to empty image file name."), std::string::npos) << out;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Command_SaveScreen("../escape.png"));
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(std::filesystem::exists(data / "escape.png"));
}

}  // namespace
