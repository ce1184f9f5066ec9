// Room changes, game ending, saving and loading, transitions and sleeping,
// of the "Game.." group. The room and saved-game commands belong to the rooms
// layer, reached through its hooks (shell/Run_Commands.h).
#include "core/Timing.h"
#include "world/Function_Game.h"
#include "world/RunState.h"
#include "world/Run_Commands.h"

BUILTIN_DEFINITION(room_goto) { g_HookCommand_GotoRoom(QBGetInt32(args, 0)); }
BUILTIN_DEFINITION(room_goto_previous) { g_HookCommand_GotoPreviousRoom(); }
BUILTIN_DEFINITION(room_goto_next) { g_HookCommand_GotoNextRoom(); }
BUILTIN_DEFINITION(room_restart) { g_HookCommand_RestartRoom(); }
BUILTIN_DEFINITION(room_previous) { Builtin_SetReal(result, g_HookRoom_Previous(QBGetInt32(args, 0))); }
BUILTIN_DEFINITION(room_next) { Builtin_SetReal(result, g_HookRoom_Next(QBGetInt32(args, 0))); }

void GameEndDirect() { g_PendingRoom = -100; }

BUILTIN_DEFINITION(game_end) { GameEndDirect(); }
BUILTIN_DEFINITION(game_restart) { g_PendingRoom = -200; }
BUILTIN_DEFINITION(game_save) { g_HookSaveGameToFile(QBGetString(args, 0)); }
BUILTIN_DEFINITION(game_load) { g_HookLoadGameFromFile(QBGetString(args, 0)); }
BUILTIN_DEFINITION(game_save_buffer) { g_HookSaveGameToBuffer(QBGetInt32(args, 0)); }
BUILTIN_DEFINITION(game_load_buffer) { g_HookQueueGameLoad(QBGetInt32(args, 0)); }

// Transitions are no longer drawn: both answer -1.
BUILTIN_DEFINITION(transition_define) { Builtin_SetReal(result, -1.0); }
BUILTIN_DEFINITION(transition_exists) { Builtin_SetReal(result, -1.0); }

BUILTIN_DEFINITION(sleep) {
    // The product is formed in 32 bits, as the clock's callers expect.
    const uint32_t micro = static_cast<uint32_t>(QBGetInt32(args, 0)) * 1000u;
    Timing_Sleep(static_cast<int32_t>(micro));
}
