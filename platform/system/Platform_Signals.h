// Ctrl+C (SIGINT) and SIGTERM end the program: the handler only notes the
// request, and the runner polls it where it loops (the frame loop, the
// message pump that waiting built-ins run) and ends the run as a quit does.
// While a modal dialog of the platform runs its own event loop, nothing of
// the program can poll: a request then ends the process at once with status
// 128 + the signal's number (saves are written whole or not at all, so an
// end there loses nothing that was kept). A dialog that the desktop runs in a
// forked copy of the program ends with it, whichever of the two is asked.
#pragma once

// Installs the handlers; before the window system starts, so that it keeps them.
void Platform_InstallStopSignals();
// The signal that asked the program to end (SIGINT or SIGTERM), or 0.
int Platform_StopSignal();
// Forgets a request (tests).
void Platform_ClearStopSignal();
// Brackets a modal dialog's own event loop.
void Platform_EnterModal();
void Platform_LeaveModal();
