// The high-score table: the ten best scores with a player name each, kept in
// "hiscore.dat" in the save area.
//
// File: "HISC", u32 total size, then ten entries {u32 name length L, L name
// bytes, 0xF0 padding up to a multiple of 4, i32 value} (little-endian).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int32_t HIGHSCORE_ENTRIES = 10;

struct HighscoreEntry {
    char* name = nullptr;  // owned; null for no name
    int32_t value = 0;
};

extern HighscoreEntry g_Highscores[HIGHSCORE_ENTRIES];
extern bool g_HighscoreChanged;
extern int32_t g_HighscoreLastInserted;  // 0-based position of the last insertion

// Ten entries of (the empty-entry name, 0).
void HighscoreInit();
void HighscoreClear();
// Reads "hiscore.dat" from the save area; a missing, foreign or damaged file
// leaves the table as it was.
void HighscoreLoad();
// Writes "hiscore.dat" when the table changed since it was read or written.
void HighscoreSave();
void HighscoreInsert(const char* name, int32_t value);
// Entries are numbered 1 to 10; others are ignored (value 0, no name).
void Highscore_Set(int32_t entry, const char* name, int32_t value);
int32_t Highscore_Value(int32_t entry);
const char* Highscore_Name(int32_t entry);
// The name given to empty entries ("<nobody>" unless the game sets another).
void Highscore_SetEmptyName(const char* name);

// The file's bytes for the current table, and the table from bytes (false,
// and nothing changed, when they are not a whole high-score file). Both
// clear the changed flag.
std::vector<uint8_t> HighscoreEncode();
bool HighscoreDecode(const uint8_t* data, size_t size);
void HighscoreFree();
