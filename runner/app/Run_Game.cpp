/*
 * Brings a game from loaded data to its first running room, and takes it down again. Both
 * functions stop early when the extensions' functions answer false: a start then enters no room,
 * and an end skips the cursor, audio, text and collection steps.
 */
#include "app/Run_Game.h"

#include <cstdio>

#include "core/Game_Options.h"
#include "core/MemoryLog.h"
#include "core/MemoryManager.h"
#include "draw/Graphics_Text.h"
#include "gfx/Graphics_Window.h"
#include "vm/ObjectGC.h"
#include "world/Extension_Main.h"
#include "world/Object_Lists.h"
#include "world/Room_Main.h"
#include "world/RunState.h"
#include "world/Run_Room.h"
#include "audio/Audio_Engine.h"

void Game_Start() {
    ObjectLists_Rebuild();
    g_Score = 0;
    g_Lives = -1;
    g_CursorSprite = -1;
    g_StepCounter = 0;
    g_TransitionKind = 0;
    if (!Extension_CallInitFunctions()) return;
    Window_SetCursor(g_GameOptions.showCursor ? 0 : -1);
    RunRoom_Reset(Room_Count());
    Run_DiscardCarried();
    g_PendingRoom = Room_First();
    Room_Start(Room_First(), true);
    // Zero or more here is taken as another room to enter at once. One such switch is followed,
    // and next keeps its number while Room_End runs.
    if (g_PendingRoom >= 0) {
        int32_t next = g_PendingRoom;
        char line[512];
        std::snprintf(line, sizeof line, "SwitchRoom to %s", Room_Name(next));
        MemoryLog_Event(line);
        Room_End(false);
        Room_Start(next, false);
    }
    MemoryManager::ReportTotal();
}

void Game_End() {
    Room_End(true);
    RunRoom_Reset(0);
    g_RunRoom = nullptr;
    if (!Extension_CallFinalFunctions()) return;
    Window_SetCursor(0);
    Audio_StopAll(true);
    Text_InitState();
    ObjectGC_Collect(nullptr);
}
