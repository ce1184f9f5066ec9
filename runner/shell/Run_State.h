// The run state that instances and their passes read and stamp: the current
// room, the event serial, the instance id counter, the pending room change
// and the game-data values read while the container is loaded.
#pragma once

#include <cstdint>

class CRoom;

// The room being played and its index in the room table; null before the first room.
extern CRoom* g_RunRoom;
extern int32_t g_RunRoomIndex;

// Pending-room code: -1 none, a room index, -100 end, -200 restart, -300 load, -400 stop.
constexpr int32_t ROOM_PENDING_NONE = -1;
extern int32_t g_PendingRoom;

// Every pass of events reads the serial as its stamp and then increments it;
// a new instance takes its current value as its event stamp.
extern uint64_t g_EventSerial;
// The last instance id given out; the next instance gets this + 1.
extern int32_t g_LastInstanceId;
// Instances marked deleted since the last removal.
extern int32_t g_DeletedInstanceCount;

// Game-data values recorded while the container is read.
extern const uint8_t* g_GameDataBase;   // the "F" of "FORM"
extern uint64_t g_GameDataSize;
extern int32_t g_GameDataVersion;        // GEN8 data version
extern bool g_HasCodeChunk;              // the container holds a CODE chunk
extern int32_t g_CodeCount;              // code entries of the game
extern int32_t g_GlobalVariableCount;    // numbered global slots of the compiled code
extern int32_t g_InstanceVariableCount;  // numbered instance slots of the compiled code

void Room_SetLastInstanceId(int32_t id);

// Applies the deferred instance sets after a stage of the step, in this
// order: object changes, depth re-sorts, activation changes.
void UpdateActiveLists();
