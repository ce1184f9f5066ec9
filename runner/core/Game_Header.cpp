#include "core/Game_Header.h"

#include "core/Code_Variable.h"

GameHeader g_GameHeader;
bool g_NewerLayout = false;
int32_t g_HeaderGeneration = 800;

void Header_Reset() {
    g_GameHeader = GameHeader{};
    g_NewerLayout = false;
    g_HeaderGeneration = 800;
    // The header read chose how variables are named.
    g_ScopedVariableNames = false;
}
