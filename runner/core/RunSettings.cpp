/*
 * Holds the run's settings as globals with their starting values, frees the strings among them,
 * and combines the conditions that turn external calls off.
 */
#include "core/RunSettings.h"

#include "core/Error.h"
#include "core/MemoryManager.h"
#include "core/Game_Header.h"

bool g_SleepMarginGiven = false;
bool g_FrameSleeping = true;


char* g_GameFile = nullptr;
char* g_ExitGameFile = nullptr;
char* g_DirOption = nullptr;
char* g_ProfileDumpFile = nullptr;
int32_t g_ProfileDumpInterval = 0;
char* g_LaunchArgs = nullptr;

bool g_DebugMode = false;
int32_t g_DebugOverlayFlags = 0;
bool g_ExtCallsOff = false;
bool g_NoAudio = false;
bool g_InAWindow = false;
bool g_SteamOff = false;
bool g_SoftwareVertexProcessing = false;
bool g_IntelWorkarounds = false;
bool g_NetworkDebug = false;
bool g_VanillaGFX = false;
bool g_CompressTextures = false;
bool g_AlternateSync = false;
bool g_AlternateSyncGiven = false;
int32_t g_VertexBufferMethod = 0;
bool g_VertexBufferMethodGiven = false;
bool g_NoVertexBuffers = false;

char* g_Arguments[COMMAND_LINE_MAX_ARGUMENTS];
int32_t g_ArgumentCount = 0;

namespace {
// Takes the pointer by reference to null it, so calling RunSettings_Free again frees nothing
// twice. The text must be a memory-manager block.
void FreeText(char*& text) {
    if (text != nullptr) MemoryManager::Free(text);
    text = nullptr;
}
}  // namespace

void RunSettings_Free() {
    FreeText(g_GameFile);
    FreeText(g_ExitGameFile);
    FreeText(g_DirOption);
    FreeText(g_ProfileDumpFile);
    FreeText(g_LaunchArgs);
    // Slots at or past the count are not visited, so the count must cover each filled slot.
    for (int32_t i = 0; i < g_ArgumentCount; ++i) FreeText(g_Arguments[i]);
    g_ArgumentCount = 0;
}

bool Run_ExternalCallsOff() {
    // Any one of the three is enough; g_ExtCallsOff is a separate switch and is not consulted.
    return (g_GameHeader.infoFlags & INFO_NO_EXTERNAL_CALLS) != 0 || g_ErrorChildGame || g_SteamOff;
}
