// While the remote debugger evaluates a watch, what one built-in makes is
// held to the watch's size limit: a watch answers what one reply carries, and
// a built-in call cannot be stopped once begun, so one whose work grows with
// what it makes (an array of every tile of a room, say) is checked before it
// makes its result. Outside a watch nothing is limited here.
#pragma once

#include <cstdint>

#include "core/Text_Limit.h"

// The same bound as a text made in a watch.
constexpr uint64_t WATCH_OUTPUT_LIMIT = kTextMostBytesInWatch;
// The limit in force (WATCH_OUTPUT_LIMIT; the tests lower it).
extern uint64_t g_WatchOutputLimit;

// True when `bytes` may be made now; otherwise raises the runtime error that
// fails the watch ("Unable to evaluate") and answers false.
bool Watch_OutputFits(uint64_t bytes, const char* builtin);
