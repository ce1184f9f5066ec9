#include "core/Watch_Output.h"

#include "core/Error.h"

uint64_t g_WatchOutputLimit = WATCH_OUTPUT_LIMIT;

bool Watch_OutputFits(uint64_t bytes, const char* builtin) {
    if (!g_ErrorWatchEvaluating || bytes <= g_WatchOutputLimit) return true;
    Error_RuntimeError("%s :: %llu bytes made, more than the %llu a watch may make", builtin,
                       static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(g_WatchOutputLimit));
    return false;
}
