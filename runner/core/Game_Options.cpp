/*
 * Defines the shared options and language tables, holding defaults until filled.
 */
#include "core/Game_Options.h"

GameOptions g_GameOptions;
std::vector<const char*> g_LanguageEntries;
std::vector<GameLanguage> g_Languages;
int32_t g_CurrentLanguage = -1;
