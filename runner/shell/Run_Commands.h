// Run commands: the cores behind the built-ins that create, destroy and
// change instances, change rooms, end or restart the game and unpack zip
// archives.
#pragma once

#include <cstdint>

class CInstance;

// Creates an instance of the object in the current room and runs its Create
// event; a missing object is reported (non-fatal) and answers null.
CInstance* Command_CreateInstance(int32_t objectIndex, float x, float y);
CInstance* Command_CreateInstanceDepth(int32_t objectIndex, float x, float y, int32_t depth);
// Runs the Destroy event once and marks the instance deleted.
void Command_DestroyInstance(CInstance* instance);
// Changes an instance into another object type: a missing type is reported
// (non-fatal) and changes nothing, the instance's own type does nothing;
// with perform, the Destroy event runs before (unless its destroy was done)
// and the Create event after the change.
void Command_ChangeInstance(CInstance* instance, int32_t objectIndex, bool perform);

// Room changes take effect after the step (the pending-room code); a room
// that does not exist, or a step past either end of the room order, is a
// fatal report and stops the run.
void Command_GotoRoom(int32_t room);
void Command_GotoPreviousRoom();
void Command_GotoNextRoom();
void Command_RestartRoom();
void Command_EndGame();
void Command_RestartGame();

// Unpacks an archive into a folder; answers the number of entries (0 when
// the archive cannot be opened).
int32_t Command_Unzip(const char* archive, const char* folder);

// The text followed by the number in decimal, in a static buffer.
const char* FormatMessageNumber(const char* text, int32_t number);
