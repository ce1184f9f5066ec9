// The window side of input: the window's events taken as they arrive, and the
// message pump that input built-ins run while they wait.
#pragma once

struct PlatformEvent;

// Takes the window's pending events in order. Input's own (keys, typed text,
// the mouse, game devices coming or going) are recorded on the window side;
// the next event the window acts on (quit, close, focus, size, and every key
// press, already recorded, for the desktop's key commands) is answered in
// *event. False when the queue is empty.
bool IO_PollWindowEvent(PlatformEvent* event);
