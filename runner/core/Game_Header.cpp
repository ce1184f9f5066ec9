#include "core/Game_Header.h"

GameHeader g_GameHeader;
bool g_NewerLayout = false;
int32_t g_HeaderGeneration = 800;

void Header_Reset() {
    g_GameHeader = GameHeader{};
    g_NewerLayout = false;
    g_HeaderGeneration = 800;
}
