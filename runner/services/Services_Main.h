// The platform services' frame: the per-step tick, the pause event a lost
// focus asks for, what they post in the asynchronous stage, the
// shut-down, and the seam through which the game-switch built-ins reach the
// runner shell.
#pragma once

#include <cstdint>

#include "core/Hook.h"

// What the services ask of the runner shell above them, installed by App_InstallSeams.
struct ServicesShellSeam {
    // Records a switch to another game (full paths); the run stops at the end of the frame. The
    // restart loop that runs the next game is the program's. Null when the shell refused it.
    Hook<const char*(const char* gameFile, const char* saveFolder)> requestGameSwitch{"Runner_RequestGameSwitch",
                                                                                       nullptr};
};
extern ServicesShellSeam g_ServicesShellSeam;
// True during the first run of the process only: the runner's restart loop clears it after a run.
extern bool g_PlayerRestarted;

// Once per step, in the input stage: the platform poll, the achievement
// queue, the pause event.
void Services_Tick();
void Steam_Process();
// The main window lost activation to another application.
void Services_RequestPauseEvent();
void Services_UpdatePauseEvent();
// True during the one step after a pause request.
bool Services_PauseEventActive();
// The queue of script calls that services may post: the index of a ds_queue
// holding {script index, N, N arguments} records, or -1 (none; the default).
extern int32_t g_ScriptCallbackQueue;
// Runs the queued script calls (the asynchronous stage).
void Services_RunQueuedCallbacks();
// The services' part of the asynchronous stage, between its two halves: the store events first,
// then the push notifications, then the queued script calls.
void Services_PostAsyncResults();
// Shut-down, first of the services: saves the achievement cache.
void Services_Shutdown();
// Back to the start (a new run, tests).
void Services_Reset();
