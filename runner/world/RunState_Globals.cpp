// The game-wide run state: its defaults before a run and its release after.
#include "core/MemoryManager.h"
#include "core/TypedValue.h"
#include "world/Variable_BuiltIn.h"
#include "core/RunSettings.h"
#include "world/RunState.h"

// Keeps the game-wide run values, giving them defaults at program start and again before each run,
// and lets go of the captions and the game file after one. The plain defaults stand both in these
// initialisers and in Run_InitGlobals, so a changed default must be changed in both places.
bool g_Running = false;
bool g_DebuggerPaused = false;
int32_t g_StepCounter = 0;
int32_t g_FramesPerSecond = 0;
bool g_DrawEnabled = true;
int32_t g_TransitionKind = 0;
int32_t g_Score = 0;
int32_t g_Lives = -1;
double g_Health = 100.0;
bool g_ShowScore = true, g_ShowLives = false, g_ShowHealth = false;
RefString* g_CaptionScore = nullptr;
RefString* g_CaptionLives = nullptr;
RefString* g_CaptionHealth = nullptr;
int32_t g_CursorSprite = -1;
int32_t g_ViewCurrent = 0;
int32_t g_GameId = 0;

namespace {
void SetCaption(RefString*& caption, const char* text) {
    RefString_Release(caption);
    caption = new RefString;
    caption->Init(text);
}
// Nulling the pointer makes a second call do nothing.
void FreeCaption(RefString*& caption) {
    if (caption != nullptr) RefString_Release(caption);
    caption = nullptr;
}
}  // namespace

// Drops the pointer to the current room without deleting it; the room's owner must do that.
// Captions are replaced, not reused, so text changed during a run does not carry over.
void Run_InitGlobals() {
    g_Running = false;
    g_DebuggerPaused = false;
    g_PendingRoom = -1;
    g_RunRoom = nullptr;
    g_RunRoomIndex = -1;
    g_StepCounter = 0;
    g_FramesPerSecond = 0;
    g_DrawEnabled = true;
    g_TransitionKind = 0;
    g_Score = 0;
    g_Lives = -1;
    g_Health = 100.0;
    g_ShowScore = true;
    g_ShowLives = false;
    g_ShowHealth = false;
    g_ScoreDisplaySet = false;
    SetCaption(g_CaptionScore, "Score: '");
    SetCaption(g_CaptionLives, "Lives: ");
    SetCaption(g_CaptionHealth, "Health: ");
    g_CursorSprite = -1;
    g_ViewCurrent = 0;
    g_GameId = 0;
}

void Run_FreeGlobals() {
    FreeCaption(g_CaptionScore);
    FreeCaption(g_CaptionLives);
    FreeCaption(g_CaptionHealth);
    if (g_GameFile != nullptr) MemoryManager::Free(g_GameFile);
    g_GameFile = nullptr;
    g_GameId = 0;
}
