// The run state: the current room, its instances' counters and the run's own values. The parts
// that error reports read and write are core/Error_Report.h.
#pragma once

#include <cstdint>

#include "core/Core_Settings.h"
#include "core/Error_Report.h"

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
extern int32_t g_GameDataVersion;        // GEN8 data version
// g_HasCodeChunk, g_CodeCount and the slot counts: core/Core_Settings.h.

// Bit 26 of the game options: instances are kept in a spatial index.
extern bool g_OptionInstanceSpatialIndex;

void Room_SetLastInstanceId(int32_t id);

// Applies the deferred instance sets after a stage of the step, in this
// order: object changes, depth re-sorts, activation changes.
void UpdateActiveLists();

// ---- The run ---------------------------------------------------------------

extern bool g_Running;           // the main loop runs
extern bool g_DebuggerPaused;    // a remote debugger holds the game: frames do no step
extern int32_t g_StepCounter;    // steps since game start
extern int32_t g_FramesPerSecond;  // frames begun in the last whole second (`fps`)
extern bool g_DrawEnabled;       // 0: the step does not draw and frames are not presented
extern int32_t g_TransitionKind;
extern int32_t g_Score;
extern int32_t g_Lives;
extern double g_Health;
extern bool g_ShowScore, g_ShowLives, g_ShowHealth;
extern RefString* g_CaptionScore;
extern RefString* g_CaptionLives;
extern RefString* g_CaptionHealth;
extern int32_t g_CursorSprite;
extern int32_t g_ViewCurrent;
extern int32_t g_GameId;

// Microseconds between the starts of this step and the previous one (`delta_time`).
extern int64_t g_StepDelta;
// The clock reading of the last step (the frame driver sets it when the run starts).
extern int64_t g_LastStepTime;

// The run-state defaults, before each run.
void Run_InitGlobals();
// Releases what the run state holds, after each run.
void Run_FreeGlobals();
