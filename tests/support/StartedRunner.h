// The registries as the runner fills them: the subsystems started, then the header of a container
// read (which registers the function groups and the constants). Layer mode decides which of the 3D
// and layer groups register.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "app/App_Seams.h"
#include "app/Game_Load.h"
#include "app/Runner_StartUp.h"
#include "core/Code_Constant.h"
#include "core/Code_Variable.h"
#include "core/Core_Settings.h"
#include "core/Function.h"
#include "core/Game_Header.h"
#include "gamedata/writer/ContainerWriter.h"

class StartedRunner : public ::testing::Test {
protected:
    void Start(bool layers) {
        App_InstallSeams();
        Function_Clear();
        ASSERT_TRUE(Runner_InitSubsystems());
        gamedata::GameData game;
        game.header.majorVersion = layers ? 2 : 1;
        bytes_ = gamedata::WriteContainer(game);
        g_GameDataBase = bytes_.data();
        g_GameDataSize = bytes_.size();
        ScanHeaderChunks(bytes_.data(), bytes_.size());
        ASSERT_EQ(g_NewerLayout, layers);
    }
    void TearDown() override {
        g_GameDataBase = nullptr;
        g_GameDataSize = 0;
        Function_Clear();
        Constants_Free();
        BuiltinVariable_Clear();
        Header_Reset();
    }
    std::vector<uint8_t> bytes_;
};
