// Helpers for the value tests: run code that raises a runtime error and
// collect the report instead of ending the process.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/Console.h"
#include "core/Error.h"
#include "core/TypedValue.h"
#include "core/Error_Report.h"
#include "world/RunState.h"

// Runs f as a child game would, so a runtime error reports and returns; the
// answer is what the error console received ("" when no error was raised).
// It sets up every piece of error state it relies on and reads the console
// itself rather than the process's standard output, so neither what earlier
// tests of the process left behind (a headless flag, a swapped console) nor
// the temporary file a stdout capture needs can change the answer.
template <typename F>
std::string CaptureRuntimeError(F&& f) {
    TErrStreamConsole console;
    tagIConsole* const errorConsole = rel_csol;
    std::string* const collected = g_ErrorReportsCollected;
    rel_csol = &console;
    g_ErrorReportsCollected = nullptr;
    g_ErrorWatchEvaluating = false;
    g_ErrorChildGame = true;
    g_ErrorFatalLatch = false;
    f();
    g_ErrorChildGame = false;
    g_ErrorFatalLatch = false;
    g_PendingRoom = -1;
    g_ErrorReportsCollected = collected;
    rel_csol = errorConsole;
    return console.text;
}

inline TypedValue MakeString(const char* text) {
    TypedValue v = TypedValue_Undefined();
    TypedValue_SetString(v, text);
    return v;
}

// The text of a string value ("" for none).
inline std::string TextOf(const TypedValue& v) {
    const char* t = TypedValue_StringText(v);
    return t ? t : "";
}

// Makes v (holding nothing yet) a one-row array of reals. The value is
// filled in place: an array record names its owner by address.
inline void FillRealArray(TypedValue& v, std::initializer_list<double> items) {
    TypedValue_Reset(v);
    int32_t i = 0;
    for (double d : items) TypedValue_SetIndexed(v, TypedValue_FromReal(d), i++);
}
