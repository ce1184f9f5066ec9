// The high-score table: the ten best scores with a player name each, kept in
// "hiscore.dat" in the save area.
//
// File: "HISC", u32 total size, then ten entries {u32 name length L, L name
// bytes, 0xF0 padding up to a multiple of 4, i32 value} (little-endian).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Hook.h"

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
// leaves the table as it was. One that is there but cannot be read (past what
// the runner holds of a file, no permission) is never written over.
void HighscoreLoad();
// Writes "hiscore.dat" when the table changed since it was read or written
// (unless it could not be read); a write that fails leaves the table marked
// changed and says so on the debug console.
void HighscoreSave();
void HighscoreInsert(const char* name, int32_t value);
// Entries are numbered 1 to 10; others are ignored (value 0, no name).
void Highscore_Set(int32_t entry, const char* name, int32_t value);
int32_t Highscore_Value(int32_t entry);
const char* Highscore_Name(int32_t entry);
// The name given to empty entries ("<nobody>" unless the game sets another).
void Highscore_SetEmptyName(const char* name);

// How the table is shown. This platform shows no high-score window, so the
// settings are only kept (highscore_set_* and highscore_show_ext); a game
// draws the table with draw_highscore.
struct HighscoreDisplay {
    std::string caption = "Top Ten Players";
    std::string closeHint = "press <Escape> to close";
    std::string fontName = "Times New Roman";
    int32_t fontSize = 12;
    int32_t background = -1;
    bool border = true;
    int32_t backColour = 15793151;  // red 255, green 251, blue 240
    int32_t newColour = 255;        // red
    int32_t otherColour = 0;
};
extern HighscoreDisplay g_HighscoreDisplay;
// Replaces the caption, the empty-entry name and the close hint.
void Highscore_SetStrings(const char* caption, const char* nobody, const char* closeHint);

// Where the table goes in a box: each entry's name at (x1, y) and its value
// right-aligned at x2, y stepping by (y2 - y1) / 10 in whole pixels. The
// drawing layer draws the rows with its current font, colour and alignment.
struct HighscoreRow {
    float y;
    const char* name;  // never null: empty entries give ""
    char value[16];
};
struct HighscoreLayout {
    float nameX;
    float valueRight;
    HighscoreRow rows[HIGHSCORE_ENTRIES];
};
HighscoreLayout Highscore_Layout(float x1, float y1, float x2, float y2);

// Registers the high-score built-ins (part of the "Interaction.." group).
void InitHighscoreFunctions();

// The file's bytes for the current table, and the table from bytes (false,
// and nothing changed, when they are not a whole high-score file). Both
// clear the changed flag.
std::vector<uint8_t> HighscoreEncode();
bool HighscoreDecode(const uint8_t* data, size_t size);
void HighscoreFree();
