// Platform services served by the step: the per-step tick (the pause event a lost focus asks for),
// and the Steam layer (not built yet: it says so once).
#pragma once

// Once per step, in the input stage: the platform poll and the pause event.
void Services_Tick();
void Steam_Process();
// The main window lost activation to another program: the next step is the pause event's.
void Services_RequestPauseEvent();
// True during the one step that follows a request (os_is_paused).
bool Services_PauseEventActive();
// Back to the start (a new run, tests).
void Services_Reset();
