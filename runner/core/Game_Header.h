// The game header (GEN8) as read: format version, names, ids, window size and
// flags, the room order and, in newer containers, the game speed. Its reader is
// app/Game_HeaderRead.h.
#pragma once

#include <cstdint>
#include <vector>

struct GameHeader {
    uint8_t debug = 0;
    uint8_t formatVersion = 0;
    const char* fileName = nullptr;    // texts point into the loaded container
    const char* configName = nullptr;
    int32_t lastInstanceId = 0;
    int32_t lastTileId = 0;
    int32_t gameId = 0;
    uint8_t guid[16] = {};
    const char* gameName = nullptr;
    uint32_t majorVersion = 0;
    uint32_t windowWidth = 640;
    uint32_t windowHeight = 480;
    uint32_t infoFlags = 0;
    const char* displayName = nullptr;
    uint64_t activeTargets = 0;
    uint64_t functionClasses = ~0ull;
    int32_t steamAppId = 0;
    uint32_t debuggerPort = 0;
    std::vector<int32_t> roomOrder;  // room indices in play order; the first is the first room
    float gameSpeed = 0.0f;          // 0: none given
};

// Info flag bits.
constexpr uint32_t INFO_FULLSCREEN = 0x1;
constexpr uint32_t INFO_NO_EXTERNAL_CALLS = 0x1000;
constexpr uint32_t INFO_ROAMING_SAVE_FOLDER = 0x2000;
constexpr uint32_t INFO_SCRIPT_OBJECTS = 0x8000;

extern GameHeader g_GameHeader;
// The header's major version is above 1: newer chunk layouts and game-speed timing.
extern bool g_NewerLayout;
// 800 for GEN8, 700 for GEN7 and GENL.
extern int32_t g_HeaderGeneration;

// Back to the state before any header was read.
void Header_Reset();
