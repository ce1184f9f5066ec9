#include "core/Error.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "core/Error_Report.h"
#include "core/Process_Exit.h"


StackTraceRecord* g_StackTraceHead = nullptr;
const char* g_CurrentBuiltinName = nullptr;
BuiltinRunRecord* g_BuiltinRun = nullptr;

bool g_ErrorWatchEvaluating = false;
bool g_ErrorEvaluationFailed = false;
bool g_ErrorChildGame = false;


void Error_RuntimeError(const char* format, ...) {
    if (g_ErrorWatchEvaluating) {
        g_ErrorEvaluationFailed = true;
        return;
    }
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    Error_Report(message, true);
    // A child game that fails ends its game (the pending-room code of the game's end) instead of
    // the process, and returns to its parent.
    if (g_ErrorChildGame) {
        g_PendingRoom = -100;
        return;
    }
    Process_Exit(1);
}
