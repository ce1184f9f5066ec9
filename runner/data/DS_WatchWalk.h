// What a data-structure built-in that only reads may walk in one call: the
// entries of a list it searches, the cells of a grid's region or disk's box,
// every entry and bucket of a map it steps through. A debugger's watch may call
// these, and a call cannot be stopped once begun, so the watch counts this
// before the call as it counts the texts and arrays a call is given
// (core/Watch_Output.h): in bytes, a 16-byte value per entry or cell.
#pragma once

#include <cstdint>

#include "core/Function.h"

// Bytes the built-in may walk when called with these arguments: 0 for a
// built-in that walks no structure (or names none that exists), and
// DS_WALK_UNKNOWN when an argument it reads as a number is of a kind whose
// reading would fail or run code (the walk cannot be bounded before the call).
constexpr uint64_t DS_WALK_UNKNOWN = ~uint64_t(0);
uint64_t DS_WatchWalkBytes(TBuiltinFunction builtin, int argc, const TypedValue* args);
