// The parts of the run state that error reports read and write.
#pragma once

#include <cstdint>

// -1: no room change pending; a room index; -100 end the game; -200 restart;
// -400 stop the run after a fatal error.
extern int32_t g_PendingRoom;

// The event being performed, kept by the event dispatch: type (-1 while a
// shader compiles, 100000 while a timeline moment runs), number, object or
// timeline index, and the action number counted from 0.
extern int32_t g_EventType;
extern int32_t g_EventNumber;
extern int32_t g_EventObject;
extern int32_t g_EventAction;

// Set by the game options: every error shown is fatal.
extern bool g_AllErrorsFatal;

struct RefString;

// `error_occurred` and `error_last` (a string holder, or nullptr before any error).
extern bool g_ErrorOccurred;
extern RefString* g_ErrorLast;

// ---- Instances and the current room ---------------------------------------

class CRoom;

// The room being played and its index in the room table; null before the first room.
extern CRoom* g_RunRoom;
extern int32_t g_RunRoomIndex;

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

// Bit 26 of the game options: instances are kept in a spatial index.
extern bool g_OptionInstanceSpatialIndex;

void Room_SetLastInstanceId(int32_t id);

// Applies the deferred instance sets after a stage of the step, in this
// order: object changes, depth re-sorts, activation changes.
void UpdateActiveLists();
