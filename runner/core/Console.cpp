#include "core/Console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/MemoryManager.h"
#include "core/Core_Settings.h"
#include "core/Core_Seams.h"

namespace {
// The consoles are ready before any other static object is built and are never
// taken apart, so code running at start-up or in exit handlers can log.
union ImmortalConsole {
    TConsole console;
    constexpr explicit ImmortalConsole(bool debug) : console(debug) {}
    ~ImmortalConsole() {}
};
constinit ImmortalConsole g_DebugConsole(true);
constinit ImmortalConsole g_ErrorConsole(false);

constexpr int kStreamStart = 102400;
}  // namespace

tagIConsole* dbg_csol = &g_DebugConsole.console;
tagIConsole* rel_csol = &g_ErrorConsole.console;

void TConsole::Output(const char* format, ...) {
    if (format == nullptr) return;
    va_list args;
    if (!g_Headless) {
        va_start(args, format);
        std::vprintf(format, args);
        va_end(args);
    }
    char buffer[4096];
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (g_CoreSeam.debugger != nullptr) g_CoreSeam.debugger->CaptureConsole(buffer);
    const char* file = nullptr;
    if (isDebugConsole) {
        if (g_OutputFileGiven) file = g_OutputFileName;
    } else if (g_DebugOutputFileGiven) {
        file = g_DebugOutputFileName;
    }
    if (file != nullptr) {
        if (FILE* f = std::fopen(file, "a+")) {
            std::fwrite(buffer, 1, std::strlen(buffer), f);
            std::fclose(f);
        }
    }
    std::fflush(stdout);
}

TErrStreamConsole::TErrStreamConsole() : capacity(kStreamStart) {
    text = static_cast<char*>(MEMORY_ALLOC(kStreamStart));
    text[0] = '\0';
}

TErrStreamConsole::~TErrStreamConsole() { MemoryManager::Free(text); }

void TErrStreamConsole::Output(const char* format, ...) {
    static char scratch[16384];
    if (format == nullptr) return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(scratch, sizeof scratch, format, args);
    va_end(args);
    size_t add = std::strlen(scratch);
    size_t have = std::strlen(text);
    if (add + have + 2 >= static_cast<size_t>(capacity)) {
        capacity = capacity + static_cast<int32_t>(add) + 1024;
        MEMORY_SETLENGTH(&text, static_cast<size_t>(capacity));
    }
    std::memcpy(text + have, scratch, add + 1);
}
