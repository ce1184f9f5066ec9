// Runtime errors and the stack trace of running compiled code.
#pragma once

#include <cstdint>

#include "core/Core_Seams.h"
#include "core/Hook.h"

struct StackTraceRecord {
    StackTraceRecord* previous;
    const char* name;
    int32_t line;  // below 0: no line
};

extern StackTraceRecord* g_StackTraceHead;
// Name of the built-in running through the registry, or nullptr.
extern const char* g_CurrentBuiltinName;

// Error state.
extern bool g_ErrorWatchEvaluating;   // the remote debugger evaluates a watch expression
extern bool g_ErrorEvaluationFailed;  // set by the error routines during a watch evaluation
extern bool g_ErrorChildGame;         // started by another game with a game to return to

// Builds and shows the report of a runtime error (message, fatal): core/Error_Report.h, where a
// test may collect the reports instead.
void Error_Report(const char* message, bool fatal);


// Formats the message (1024 bytes at most), reports it and ends the process
// with exit code 1; returns only during a watch evaluation or in a child game.
void Error_RuntimeError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Compiled code pushes a record on entry and restores on exit (also when unwinding).
inline void StackTrace_Restore(StackTraceRecord* record) { g_StackTraceHead = record->previous; }

// RAII form used by compiled functions: pushes on construction, restores on destruction.
struct StackTraceScope {
    StackTraceRecord record;
    explicit StackTraceScope(const char* name, int32_t line = -1) : record{g_StackTraceHead, name, line} {
        g_StackTraceHead = &record;
    }
    ~StackTraceScope() { StackTrace_Restore(&record); }
    void Line(int32_t l) { record.line = l; }
    StackTraceScope(const StackTraceScope&) = delete;
    StackTraceScope& operator=(const StackTraceScope&) = delete;
};
