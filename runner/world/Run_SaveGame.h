// Saved games: the run state, the global variables, every run-time room with
// its instances and tiles, and the virtual keys, in one byte buffer. Saving
// happens at once; a load is queued and runs at the start of the next step.
// A saved game is checked whole before anything is replaced: a damaged,
// truncated or foreign one is refused and the running game stays as it was.
#pragma once

#include <cstddef>
#include <cstdint>

class IBuffer;

constexpr int32_t SAVE_GAME_VERSION = 851;

// Writes the four sections at the buffer's cursor.
void SaveGame_Write(IBuffer* buffer);
// game_save_buffer: false when the index names no buffer.
bool SaveGameToBuffer(int32_t index);
// game_save: the file in the save area, written beside it and renamed.
bool SaveGameToFile(const char* name);
// game_load_buffer: queues the buffer (read from its cursor when the load runs).
bool QueueGameLoad(int32_t index);
// game_load: reads the file (save area, else program area) into a buffer of
// its own and queues it.
bool LoadGameFromFile(const char* name);
// Runs the queued load, if any (the step calls it first); true when a load
// ran and replaced the game.
bool ExecuteQueuedGameLoad();
// Drops a load still queued when the game ends: its buffer number names
// nothing in a game switched to (which numbers its buffers afresh).
void SaveGame_ForgetQueuedLoad();

// Checks a saved game against this game without changing anything: every
// count, string and value must lie inside the bytes, versions and slot counts
// must match and every instance must name an existing object. On failure
// writes the reason into `why`.
bool SaveGame_Check(const uint8_t* data, size_t size, char* why, size_t whySize);
