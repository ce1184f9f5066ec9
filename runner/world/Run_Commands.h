// Run commands that change instances on behalf of game code.
#pragma once

#include <cstdint>

#include "world/Room_Main.h"
#include "world/Run_SaveGame.h"

class CInstance;

// Changes an instance into another object type: a missing type is reported
// (non-fatal) and changes nothing, the instance's own type does nothing;
// with perform, the Destroy event runs before (unless its destroy was done)
// and the Create event after the change.
void Command_ChangeInstance(CInstance* instance, int32_t objectIndex, bool perform);

// Makes an instance of the object type in the current room, performs its
// Create event (self and other the new instance) and marks its Create done.
// A missing type is reported ("Creating instance for non-existing object: ",
// non-fatal) and makes nothing; so does the lack of a current room. Null when
// nothing was made.
CInstance* Command_CreateInstance(int32_t objectIndex, float x, float y);
CInstance* Command_CreateInstanceDepth(int32_t objectIndex, float x, float y, float depth);
// On a layer given by id or by name: a missing layer writes "Specified layer
// does not exist" to the debug console and makes nothing. Layers belong to the
// room layer system, which answers through the layer hooks below.
CInstance* Command_CreateInstanceLayer(int32_t objectIndex, float x, float y, int32_t layerId);
CInstance* Command_CreateInstanceLayerByName(int32_t objectIndex, float x, float y, const char* layerName);
// Performs the Destroy event once and marks the instance deleted for the
// end-of-step removal.
void Command_DestroyInstance(CInstance* instance);
// A missing sprite is reported ("Setting instance to non-existing sprite: ").
void Command_SetSprite(CInstance* instance, int32_t spriteIndex);
// Snaps the position to the nearest multiple of each positive snap.
void Command_MoveSnap(CInstance* instance, float hsnap, float vsnap);
// Wraps an instance that left the current room around to the other side:
// moving left past x 0 it reappears at x + room width + the sprite's scaled
// width, moving right past the room width at x - room width - that width;
// the same vertically with the heights.
void Command_MoveWrap(CInstance* instance, bool horizontal, bool vertical);
// Aims the motion at the point (through hspeed and vspeed), then sets the speed.
void Command_MoveTowardsPoint(CInstance* instance, float x, float y, float speed);



// Room changes take effect after the step (the pending-room code); a room
// that does not exist, or a step past either end of the room order, is a
// fatal report that stops the run. The rooms layer registers these behind
// the hooks above.
void Command_GotoRoom(int32_t room);
void Command_GotoPreviousRoom();
void Command_GotoNextRoom();
void Command_RestartRoom();
void Command_EndGame();
void Command_RestartGame();

// Unpacks an archive (full path) into a folder (full path); answers the
// number of entries, 0 when the archive cannot be opened.
int32_t Command_Unzip(const char* archive, const char* folder);

// Writes the back buffer as a PNG file of the save area: an empty name is
// reported ("Trying to save screen to empty image file name.", non-fatal), a
// name leading outside the save area writes nothing. False when nothing was
// written.
bool Command_SaveScreen(const char* fileName);

// The text followed by the number in decimal, in a static buffer.
const char* FormatMessageNumber(const char* text, int32_t number);
