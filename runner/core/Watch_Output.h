// While the remote debugger evaluates a watch, what one built-in makes is
// held to the watch's size limit: a watch answers what one reply carries, and
// a built-in call cannot be stopped once begun, so one whose work grows with
// what it makes (an array of every tile of a room, say) is checked before it
// makes its result. Outside a watch nothing is limited here.
//
// The watches of one debugger request also share a count of the bytes of
// texts and arrays they walk and make, because a call's time grows with them
// (hashing, counting or mapping a text of tens of megabytes holds the game
// for a second, and no clock read between instructions can stop it): every
// text or array a built-in is given counts whole (it may walk all of it),
// every text made while a watch runs counts, as does every array a built-in
// makes for it and the answer copied into the reply. The link opens the count
// for each request; while it is open no text longer than what is left is
// made, a call given more than is left is stopped before it runs, and once
// the count is passed the watch stops at its next instruction.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/Error.h"
#include "core/Text_Limit.h"

struct TypedValue;

// The same bound as a text made in a watch.
constexpr uint64_t WATCH_OUTPUT_LIMIT = kTextMostBytesInWatch;
// The limit in force (WATCH_OUTPUT_LIMIT; the tests lower it).
extern uint64_t g_WatchOutputLimit;

// True when `bytes` may be made now; otherwise raises the runtime error that
// fails the watch ("Unable to evaluate") and answers false. While a request's
// count is open the bytes are counted against it.
bool Watch_OutputFits(uint64_t bytes, const char* builtin);

// The count of the request being answered (read through the functions below).
struct WatchByteCount {
    bool open = false;
    uint64_t limit = 0;
    uint64_t used = 0;
};
extern WatchByteCount g_WatchByteCount;

// Opens the count of one request with `bytes` to share; closing it answers
// what was used (past `bytes` when a made text went over). Nothing is counted
// while none is open.
void Watch_OpenBytes(uint64_t bytes);
uint64_t Watch_CloseBytes();
// What the open count has used, and what is left (everything when none is open).
uint64_t Watch_BytesUsed();
uint64_t Watch_BytesLeft();
// Whether the open count is passed: the watch running stops. Asked before
// every instruction of a watch.
inline bool Watch_BytesOver() { return g_WatchByteCount.open && g_WatchByteCount.used > g_WatchByteCount.limit; }
// Counts `bytes` when they fit in what is left (true); otherwise counts
// nothing and answers false. True when no count is open.
bool Watch_TakeBytes(uint64_t bytes);
// Counts a text made while a watch runs (its maker kept it within what was
// left, or it is short enough to need no asking). Every text holder is made
// through it, so outside a watch it costs one test.
inline void Watch_CountMade(size_t bytes) {
    if (g_ErrorWatchEvaluating && g_WatchByteCount.open) [[unlikely]]
        g_WatchByteCount.used += bytes;
}
// The bytes of a value a built-in may walk: a text's length, an array's items.
uint64_t Watch_ValueBytes(const TypedValue& value);
// The bytes of the arrays and texts an array names inside it, at any depth
// (each array once, as its text form walks them), beyond its own items that
// Watch_ValueBytes counts: what a built-in that writes a value's text form
// walks besides the value itself. Stops counting once past `bound` (the
// count then answers more than `bound`), so that counting stays cheap.
uint64_t Watch_NestedValueBytes(const TypedValue& value, uint64_t bound);
