// The platform services' frame: the per-step tick, the pause event a lost
// focus asks for, the queued script calls of the asynchronous stage, the
// shut-down, and the seam through which the game-switch built-ins reach the
// runner shell.
#pragma once

#include <cstdint>

// What the services ask of the runner shell above them (the restart loop of
// the program), installed by App_InstallSeams.
struct ServicesShellSeam {
    // Records a switch to another game (full paths); the run stops at the end
    // of the frame. Null when the shell refused it.
    const char* (*requestGameSwitch)(const char* gameFile, const char* saveFolder) = nullptr;
    // Whether the runner's restart loop has run a game before in this process.
    bool (*restarted)() = nullptr;
};
extern ServicesShellSeam g_ServicesShellSeam;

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
// Shut-down, first of the services: saves the achievement cache.
void Services_Shutdown();
// Back to the start (a new run, tests).
void Services_Reset();
