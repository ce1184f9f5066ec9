// Platform services served by the step (the services tick, the Steam layer) and the pause event a
// lost focus asks for. Not built yet: each entry says so once.
#pragma once

void Services_Tick();
void Steam_Process();
void Services_RequestPauseEvent();
