// Functions of external shared libraries: defined once (library, name,
// argument kinds, result kind) and then called with typed values. Numbers
// travel as doubles, strings as UTF-8 text; the result is a number or a copy
// of the returned text. Libraries load from the program area or the
// system's library path, never from the save area.
#pragma once

#include <cstdint>

#include "core/TypedValue.h"

constexpr int kExternalMaxArguments = 16;

// Answers the record index, or -1 (too many arguments, strings among more
// than 4, a library that does not load, a function it does not export).
// kinds[i] is true for a string argument.
int32_t DLL_Define(const char* library, const char* name, int32_t callType, int32_t argumentCount, const bool* kinds,
                   bool returnsString);
// Calls a record; the result is the real 0 when the index, the argument
// count or the library does not fit.
void DLL_Call(int32_t index, int32_t argumentCount, const TypedValue* arguments, TypedValue& result);
// Releases the library of every record with that path; calls then do nothing.
void DLL_Free(const char* library);
// Forgets every record and releases every library (shut-down and tests).
void DLL_FreeAll();

// Under the "-ext" option every call returns at once with the real 0 (the
// command line's setting itself, g_ExtCallsOff of the run settings, core/RunSettings.h).
extern bool& g_ExternalCallsOff;

// The external_define… and external_call… built-ins and external_free; none
// where external calls are withheld (Run_ExternalCallsOff).
void InitExternalFunctions();
