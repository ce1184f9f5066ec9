// What a data-structure built-in that only reads may walk in one call: the
// entries of a list it searches, the cells of a grid's region or disk's box,
// every entry and bucket of a map it steps through, the whole tree of maps,
// lists, arrays and texts a map names when it is written as JSON, and the
// arrays nested in an array whose text is made. A debugger's watch may call
// these, and a call cannot be stopped once begun, so the watch counts this
// before the call as it counts the texts and arrays a call is given
// (core/Watch_Output.h): in bytes, a 16-byte value per entry or cell (more
// for the JSON writer's entries, each of which costs it far more).
#pragma once

#include <cstdint>

#include "core/Function.h"

// How a built-in walks what it is given beyond the texts and arrays
// themselves (those count for every built-in): nothing more, its whole list,
// priority queue or map, a grid's region (x1, y1, x2, y2) or disk (x, y,
// radius) after the grid's index, the JSON tree of a map, or the arrays and
// texts nested in an array.
enum class DSWalk : uint8_t { None, List, Priority, Map, GridRegion, GridDisk, JsonTree, NestedValues };
DSWalk DS_WatchWalkOf(TBuiltinFunction builtin);

// What one entry of the JSON tree counts: the writer makes a value of its
// own for each and writes it out, some 4 to 8 µs an entry (6.2 s for a map of
// 2^20 entries), so that a request's 2 MiB stand for at most 4,096 entries,
// some 25 ms of that work.
constexpr uint64_t DS_JSON_ENTRY_BYTES = 512;

// Bytes the built-in may walk when called with these arguments: 0 for a
// built-in that walks no structure (or names none that exists), and
// DS_WALK_UNKNOWN when an argument it reads as a number is of a kind whose
// reading would fail or run code (the walk cannot be bounded before the call).
// A tree is counted only until its count passes `bound` (what the call may
// still walk): the answer is then some figure past `bound`.
constexpr uint64_t DS_WALK_UNKNOWN = ~uint64_t(0);
uint64_t DS_WatchWalkBytes(TBuiltinFunction builtin, int argc, const TypedValue* args, uint64_t bound);
