// Room changes, game ending, saving and loading, transitions and sleeping,
// of the "Game.." group, over the world's room commands and saved games
// (world/Run_Commands.h, world/Run_SaveGame.h).
#include "core/Timing.h"
#include "world/Function_Game.h"
#include "world/RunState.h"
#include "world/Run_Commands.h"
#include "world/Room_Main.h"
#include "world/Run_SaveGame.h"

BUILTIN_DEFINITION(room_goto) { Command_GotoRoom(QBGetInt32(args, 0)); }
BUILTIN_DEFINITION(room_goto_previous) { Command_GotoPreviousRoom(); }
BUILTIN_DEFINITION(room_goto_next) { Command_GotoNextRoom(); }
BUILTIN_DEFINITION(room_restart) { Command_RestartRoom(); }
BUILTIN_DEFINITION(room_previous) { Builtin_SetReal(result, Room_Previous(QBGetInt32(args, 0))); }
BUILTIN_DEFINITION(room_next) { Builtin_SetReal(result, Room_Next(QBGetInt32(args, 0))); }

void GameEndDirect() { g_PendingRoom = -100; }

BUILTIN_DEFINITION(game_end) { GameEndDirect(); }
BUILTIN_DEFINITION(game_restart) { g_PendingRoom = -200; }
BUILTIN_DEFINITION(game_save) { SaveGameToFile(QBGetString(args, 0)); }
BUILTIN_DEFINITION(game_load) { LoadGameFromFile(QBGetString(args, 0)); }
BUILTIN_DEFINITION(game_save_buffer) { SaveGameToBuffer(QBGetInt32(args, 0)); }
BUILTIN_DEFINITION(game_load_buffer) { QueueGameLoad(QBGetInt32(args, 0)); }

// Transitions are no longer drawn: both answer -1.
BUILTIN_DEFINITION(transition_define) { Builtin_SetReal(result, -1.0); }
BUILTIN_DEFINITION(transition_exists) { Builtin_SetReal(result, -1.0); }

BUILTIN_DEFINITION(sleep) {
    // The product is formed in 32 bits, as the clock's callers expect.
    const uint32_t micro = static_cast<uint32_t>(QBGetInt32(args, 0)) * 1000u;
    Timing_Sleep(static_cast<int32_t>(micro));
}
