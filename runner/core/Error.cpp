#include "core/Error.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>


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
    if (g_ErrorChildGame) {
        g_CoreSeam.gameEndDirect();
        return;
    }
    std::exit(1);
}
