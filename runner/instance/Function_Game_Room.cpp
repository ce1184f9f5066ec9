// Room changes, game ending, saving and loading, transitions and sleeping,
// of the "Game.." group. The room and saved-game commands belong to the rooms
// layer, reached through g_RoomCommandHooks.
#include "core/Timing.h"
#include "instance/Function_Game.h"
#include "shell/RunState.h"
#include "shell/Run_Commands.h"

BUILTIN_DEFINITION(room_goto) {
    if (g_RoomCommandHooks.gotoRoom == nullptr) return Command_ReportMissing("room_goto");
    g_RoomCommandHooks.gotoRoom(QBGetInt32(args, 0));
}

BUILTIN_DEFINITION(room_goto_previous) {
    if (g_RoomCommandHooks.gotoPrevious == nullptr) return Command_ReportMissing("room_goto_previous");
    g_RoomCommandHooks.gotoPrevious();
}

BUILTIN_DEFINITION(room_goto_next) {
    if (g_RoomCommandHooks.gotoNext == nullptr) return Command_ReportMissing("room_goto_next");
    g_RoomCommandHooks.gotoNext();
}

BUILTIN_DEFINITION(room_restart) {
    if (g_RoomCommandHooks.restart == nullptr) return Command_ReportMissing("room_restart");
    g_RoomCommandHooks.restart();
}

// The neighbour hooks answer -1 at either end of the room order and for a
// missing room.
BUILTIN_DEFINITION(room_previous) {
    const int32_t room = QBGetInt32(args, 0);
    if (g_RoomCommandHooks.previous == nullptr) {
        Command_ReportMissing("room_previous");
        return Builtin_SetReal(result, -1.0);
    }
    Builtin_SetReal(result, g_RoomCommandHooks.previous(room));
}

BUILTIN_DEFINITION(room_next) {
    const int32_t room = QBGetInt32(args, 0);
    if (g_RoomCommandHooks.next == nullptr) {
        Command_ReportMissing("room_next");
        return Builtin_SetReal(result, -1.0);
    }
    Builtin_SetReal(result, g_RoomCommandHooks.next(room));
}

BUILTIN_DEFINITION(game_end) { g_PendingRoom = -100; }
BUILTIN_DEFINITION(game_restart) { g_PendingRoom = -200; }

BUILTIN_DEFINITION(game_save) {
    if (g_RoomCommandHooks.saveToFile == nullptr) return Command_ReportMissing("game_save");
    g_RoomCommandHooks.saveToFile(QBGetString(args, 0));
}

BUILTIN_DEFINITION(game_load) {
    if (g_RoomCommandHooks.loadFromFile == nullptr) return Command_ReportMissing("game_load");
    g_RoomCommandHooks.loadFromFile(QBGetString(args, 0));
}

BUILTIN_DEFINITION(game_save_buffer) {
    if (g_RoomCommandHooks.saveToBuffer == nullptr) return Command_ReportMissing("game_save_buffer");
    g_RoomCommandHooks.saveToBuffer(QBGetInt32(args, 0));
}

BUILTIN_DEFINITION(game_load_buffer) {
    if (g_RoomCommandHooks.queueLoad == nullptr) return Command_ReportMissing("game_load_buffer");
    g_RoomCommandHooks.queueLoad(QBGetInt32(args, 0));
}

// Transitions are no longer drawn: both answer -1.
BUILTIN_DEFINITION(transition_define) { Builtin_SetReal(result, -1.0); }
BUILTIN_DEFINITION(transition_exists) { Builtin_SetReal(result, -1.0); }

BUILTIN_DEFINITION(sleep) {
    // The product is formed in 32 bits, as the clock's callers expect.
    const uint32_t micro = static_cast<uint32_t>(QBGetInt32(args, 0)) * 1000u;
    Timing_Sleep(static_cast<int32_t>(micro));
}
