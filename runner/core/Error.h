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
// Name of the built-in running through a call by registry index (set for the
// call's length), or nullptr. Readers ask Builtin_CurrentName, which also
// knows the built-in an interpreter run is calling.
extern const char* g_CurrentBuiltinName;

// A run of the interpreter keeps one record in the chain for every built-in
// it calls: while one runs, the record's name is that built-in's; otherwise
// it is null, and readers of the chain pass over it. A call then writes the
// name before and clears it after, and links nothing. The run sets the
// current name aside when it begins (outerName, still answered while none
// of its built-ins runs) and puts it back when it ends.
struct BuiltinRunRecord {
    StackTraceRecord record;
    const char* outerName;
    const char* savedCurrent;  // g_CurrentBuiltinName when the run began
    BuiltinRunRecord* outerRun;
};
extern BuiltinRunRecord* g_BuiltinRun;

// The name of the built-in running now (the innermost), or nullptr.
inline const char* Builtin_CurrentName() {
    if (g_CurrentBuiltinName != nullptr) return g_CurrentBuiltinName;
    const BuiltinRunRecord* run = g_BuiltinRun;
    if (run == nullptr) return nullptr;
    return run->record.name != nullptr ? run->record.name : run->outerName;
}

// Links a run's record into the chain and makes it the innermost run; Leave
// puts back what Enter found.
inline void BuiltinRun_Enter(BuiltinRunRecord& run) {
    run.outerName = Builtin_CurrentName();
    run.savedCurrent = g_CurrentBuiltinName;
    run.outerRun = g_BuiltinRun;
    run.record = StackTraceRecord{g_StackTraceHead, nullptr, -1};
    g_StackTraceHead = &run.record;
    g_BuiltinRun = &run;
    g_CurrentBuiltinName = nullptr;
}

inline void BuiltinRun_Leave(BuiltinRunRecord& run) {
    g_CurrentBuiltinName = run.savedCurrent;
    g_BuiltinRun = run.outerRun;
    g_StackTraceHead = run.record.previous;
}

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
