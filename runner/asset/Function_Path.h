// The path_* rows of the "Resource.." group: queries of the path table and
// the changes made to paths at run time.
#pragma once

#include "core/Function.h"

void InitPathFunctions();

// Whether the built-in reads a path's walked points, which a read works out
// first after the path has changed (CPath::PendingInternalPoints).
bool Path_ReadsWalkedPoints(TBuiltinFunction builtin);
