// Saved games: the bytes are loaded into a started game (the sample game's
// objects and rooms, its handlers doing nothing) as a queued load runs at the
// start of a step. A save the check takes loads, and then saving, loading
// and saving again gives the same bytes; every instance of the current room
// is in the instance-id map once. A refused save leaves the running game as
// it was.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "audio/Sound_Main.h"
#include "FuzzTargets.h"
#include "app/Game_Load.h"
#include "asset/Background_Main.h"
#include "asset/Font_Main.h"
#include "asset/Path_Main.h"
#include "asset/Script_Main.h"
#include "asset/Sprite_Main.h"
#include "core/Game_Header.h"
#include "gfx/TexturePage.h"
#include "world/Object_Main.h"
#include "world/Timeline_Main.h"
#include "app/Run_Game.h"
#include "world/Run_Room.h"
#include "core/Code_CompiledFlag.h"
#include "core/Code_Unit.h"
#include "core/Code_Variable.h"
#include "data/Buffer_Manager.h"
#include "data/IBuffer.h"
#include "gamedata/writer/ContainerWriter.h"
#include "gamedata/writer/SampleGame.h"
#include "world/Instance_Base.h"
#include "world/Instance_Class.h"
#include "world/Room_Class.h"
#include "world/Room_Main.h"
#include "world/RunState.h"
#include "world/Run_Room.h"
#include "world/Run_SaveGame.h"

namespace {

void Nothing(CInstance*, CInstance*) {}

// The save goes into a growing buffer, so 1024 is only its starting size. The cursor stands just
// past the last byte written, so the bytes before it are the whole save. They are copied out
// before FreeBuffer, because the result must outlive the buffer.
std::vector<uint8_t> Saved() {
    const int32_t index = CreateBuffer(1024, BUFFER_GROW, 1);
    SaveGameToBuffer(index);
    IBuffer* buffer = GetBufferFromIndex(index);
    std::vector<uint8_t> bytes(buffer->data, buffer->data + buffer->cursor);
    FreeBuffer(index);
    return bytes;
}

// Gives whether the load took the bytes. The extra byte in the buffer's size keeps the request
// above zero for an empty input, which skips the copy and is still queued as a save of no bytes.
bool Loaded(const uint8_t* data, size_t size) {
    const int32_t index = CreateBuffer(int32_t(size) + 1, BUFFER_GROW, 1);
    IBuffer* buffer = GetBufferFromIndex(index);
    if (size > 0) std::memcpy(buffer->data, data, size);
    // The bytes were copied in behind the buffer's back, so its used size and read position are
    // set by hand.
    buffer->usedSize = int32_t(size);
    buffer->cursor = 0;
    // Queued and run at once; the buffer is freed only after the load has run, since the queue was
    // given just its index.
    QueueGameLoad(index);
    const bool ok = ExecuteQueuedGameLoad();
    FreeBuffer(index);
    return ok;
}

// The lookups show that each listed instance is found under its own id, so two instances sharing
// an id fail for one of them. The count then rules out leftovers: 3 active and 1 deactivated need
// exactly 4 entries, and no current room needs an empty map.
void CheckInstanceMap() {
    int32_t instances = 0;
    if (g_RunRoom != nullptr) {
        for (CInstance* i = g_RunRoom->active.first; i != nullptr; i = i->next, ++instances)
            FuzzCheck(Instance_Lookup(i->id) == i, "an instance of the current room is not in the map");
        for (CInstance* i = g_RunRoom->deactivated.first; i != nullptr; i = i->next, ++instances)
            FuzzCheck(Instance_Lookup(i->id) == i, "a deactivated instance of the current room is not in the map");
    }
    FuzzCheck(InstanceMap_Count() == instances, "the instance map holds other entries than the current room's");
}

// Globals point into both vectors, so neither may be resized while the game runs. Members are
// destroyed after the destructor's body, which keeps the container and the table alive through the
// whole teardown.
struct StartedGame {
    std::vector<uint8_t> container = gamedata::WriteContainer(gamedata::SampleGame());
    std::vector<ScriptTable> table;
    StartedGame() {
        g_GameDataBase = container.data();
        g_GameDataSize = container.size();
        g_CodeIsCompiled = true;
        table.assign(256, ScriptTable{"nothing", Nothing});
        g_ScriptTable = table.data();
        g_ScriptTableCount = int32_t(table.size());
        g_CodeCount = int32_t(table.size());
        g_GlobalVariableCount = 3;
        Chunk_RegisterReader("ROOM", Room_Load);
        ProcessChunks(container.data(), container.size());
        Game_Start();
    }
    // Frees what the game and its run made, so that nothing outlives the input.
    ~StartedGame() {
        Run_FreeRooms();
        Run_FreeCarriedInstances();
        Room_Free();
        Object_Free();
        TimeLine_Free();
        Sprite_FreeAll();
        Background_Free();
        Path_FreeAll();
        Script_Free();
        Font_Free();
        Sound_Clear();
        GlobalObject_Free();
        Code_FreeTable();
        // The table's memory goes away with this object, so the global must not keep pointing at
        // it.
        g_ScriptTable = nullptr;
        g_ScriptTableCount = 0;
        g_CodeCount = 0;
        TexturePage_FreeAll();
        FreeGameData();
        Header_Reset();
        g_PendingRoom = -1;
    }
};

}  // namespace

// A negative room, or the one already current, saves the game just as it started.
std::vector<uint8_t> FuzzSaveGame_Seed(int32_t room) {
    StartedGame game;
    if (room >= 0 && room != g_RunRoomIndex) SwitchRoom(room);
    return Saved();
}

int Fuzz_SaveGame(const uint8_t* data, size_t size) {
    StartedGame game;
    const std::vector<uint8_t> before = Saved();
    if (!Loaded(data, size)) {
        FuzzCheck(Saved() == before, "a refused save changed the running game");
        return 0;
    }
    CheckInstanceMap();
    const std::vector<uint8_t> first = Saved();
    // The comparison starts from this save and not from the input, so an accepted input need not
    // match the writer's own bytes.
    FuzzCheck(Loaded(first.data(), first.size()), "a save written after a load is refused");
    CheckInstanceMap();
    const std::vector<uint8_t> second = Saved();
    if (second != first && std::getenv("FUZZ_SAVEGAME_DIFF") != nullptr) {
        size_t at = 0;
        while (at < first.size() && at < second.size() && first[at] == second[at]) ++at;
        std::fprintf(stderr, "first difference at %zu of %zu/%zu\n", at, first.size(), second.size());
        // Prints up to 32 bytes either side of the difference: at 40 it covers 8 to 71, at 10 it
        // covers 0 to 41. The test before subtracting keeps the unsigned index from wrapping.
        for (size_t i = at > 32 ? at - 32 : 0; i < at + 32 && i < first.size(); ++i) std::fprintf(stderr, "%02x", first[i]);
        std::fprintf(stderr, "\n");
        for (size_t i = at > 32 ? at - 32 : 0; i < at + 32 && i < second.size(); ++i) std::fprintf(stderr, "%02x", second[i]);
        std::fprintf(stderr, "\n");
    }
    FuzzCheck(second == first, "saving, loading and saving again gives other bytes");
    // Back to the game as it was for the next input.
    Loaded(before.data(), before.size());
    return 0;
}
