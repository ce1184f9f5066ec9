// What a built-in a debugger's watch may call walks beyond the texts and
// arrays it is given: the data structures it searches, sums or writes out
// (data/DS_WatchWalk.h), the arrays nested in a value whose text it makes,
// and the walked points of a changed path it reads (worked out before the
// read). A call cannot be stopped once begun, so the watch counts this,
// with the texts and arrays it is given, before the call, and refuses a call
// that would walk more than its request may still walk.
#pragma once

#include <cstdint>

#include "core/Function.h"

struct TypedValue;

// The rule by which the built-in's walk is counted ("list", "priority queue",
// "map", "grid region", "grid disk", "json tree", "nested values", "path"),
// or null for one that walks nothing beyond what it is given.
const char* VM_WatchWalkRule(TBuiltinFunction builtin);

// The bytes the call may walk by that rule (a 16-byte value an entry, cell or
// point; see DS_WatchWalkBytes for the JSON tree), counted only until past
// `bound`; all ones when an argument that names the structure is of a kind
// that cannot be read before the call.
uint64_t VM_WatchWalkBytes(TBuiltinFunction builtin, int argc, const TypedValue* args, uint64_t bound);
