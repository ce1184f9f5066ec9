#include "services/Services_Main.h"

#include "core/Console.h"
#include "core/Not_Built.h"

namespace {

// Set by the window when activation passes to another program; turned into the flag by the next
// tick, which clears it again a step later. Several requests within one step count once.
bool g_PauseEventRequest = false;
bool g_PauseEventFlag = false;

void Services_UpdatePauseEvent() {
    if (g_PauseEventRequest) {
        dbg_csol->Output("Pause event has been registered for this frame\n");
        g_PauseEventFlag = true;
        g_PauseEventRequest = false;
    } else if (g_PauseEventFlag) {
        dbg_csol->Output("Pause event has been unregistered\n");
        g_PauseEventFlag = false;
    }
}

}  // namespace

// The platform poll and the achievement queue have nothing to do on this platform yet; the pause
// event is all the tick serves.
void Services_Tick() { Services_UpdatePauseEvent(); }

void Steam_Process() { Subsystem_NotBuilt("Steam"); }

void Services_RequestPauseEvent() { g_PauseEventRequest = true; }

bool Services_PauseEventActive() { return g_PauseEventFlag; }

void Services_Reset() { g_PauseEventRequest = g_PauseEventFlag = false; }
