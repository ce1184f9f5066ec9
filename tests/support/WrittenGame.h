// A small game written with the container writer and read back through the
// real chunk readers as the loaded container, its compiled handlers taken from
// a code table of the test. The fixtures of several test binaries build their
// games on it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "asset/Background_Main.h"
#include "asset/Path_Main.h"
#include "asset/Script_Main.h"
#include "asset/Sprite_Main.h"
#include "core/Code_CompiledFlag.h"
#include "core/Code_Unit.h"
#include "core/Core_Settings.h"
#include "gamedata/writer/ContainerWriter.h"
#include "world/Instance_Base.h"
#include "world/Object_Main.h"
#include "world/Timeline_Main.h"
#include "core/Game_Header.h"
#include "app/Game_Load.h"
#include "world/RunState.h"
#include "world/Room_Main.h"
#include "world/Run_Room.h"

namespace written_game {

struct Reader {
    const char* tag;
    ChunkTableReader read;
};

class WrittenGameTest : public testing::Test {
protected:
    std::vector<uint8_t> bytes;  // the loaded container, kept while the game runs

    // Writes `game`, makes it the loaded container whose compiled code is
    // `table`, and reads its chunks: rooms always, and those of `readers`.
    void LoadWritten(const gamedata::GameData& game, const ScriptTable* table, int32_t codeCount,
                     std::initializer_list<Reader> readers = {}) {
        bytes = gamedata::WriteContainer(game);
        g_GameDataBase = bytes.data();
        g_GameDataSize = bytes.size();
        g_CodeIsCompiled = true;
        g_ScriptTable = table;
        g_ScriptTableCount = codeCount;
        g_CodeCount = codeCount;
        Chunk_RegisterReader("ROOM", Room_Load);
        for (const Reader& reader : readers) Chunk_RegisterReader(reader.tag, reader.read);
        ASSERT_TRUE(ProcessChunks(bytes.data(), bytes.size()));
        ASSERT_EQ(Room_Count(), static_cast<int32_t>(game.rooms.size()));
    }

    // Frees what the game and its run made and forgets the container and its
    // code, so that the next test of the process starts from nothing.
    void TearDown() override {
        Run_FreeRooms();
        Run_FreeCarriedInstances();
        Room_Free();
        Chunk_ClearReaders();
        Object_Free();
        TimeLine_Free();
        Sprite_Init();
        Background_Free();
        Path_FreeAll();
        Script_Init();
        GlobalObject_Free();
        Code_FreeTable();
        g_ScriptTable = nullptr;
        g_ScriptTableCount = 0;
        g_CodeCount = 0;
        g_GameDataBase = nullptr;
        g_GameDataSize = 0;
        Header_Reset();
        g_PendingRoom = -1;
    }
};

}  // namespace written_game
