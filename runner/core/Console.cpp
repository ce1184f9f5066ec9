#include "core/Console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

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

// A console's file stays open between lines: the runner logs a hundred lines before its first frame,
// and opening and closing the file for each was most of their cost. Each line is flushed as it is
// written, so the file holds every line at once, as when it was closed after each. A new name (set
// again by the command line or a test) closes the old file and opens the new one.
struct LogFile {
    std::FILE* file = nullptr;
    char name[sizeof g_OutputFileName] = {};
};
constinit LogFile g_DebugLog;
constinit LogFile g_ErrorLog;
// Lines come from worker threads too (an image decoder's message).
constinit std::mutex g_LogLock;

void AppendLine(LogFile& log, const char* name, const char* text) {
    std::lock_guard<std::mutex> hold(g_LogLock);
    if (log.file != nullptr && std::strcmp(log.name, name) != 0) {
        std::fclose(log.file);
        log.file = nullptr;
    }
    if (log.file == nullptr) {
        log.file = std::fopen(name, "a+");
        if (log.file == nullptr) return;
        std::snprintf(log.name, sizeof log.name, "%s", name);
    }
    std::fwrite(text, 1, std::strlen(text), log.file);
    std::fflush(log.file);
}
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
    if (isDebugConsole) {
        if (g_OutputFileGiven) AppendLine(g_DebugLog, g_OutputFileName, buffer);
    } else if (g_DebugOutputFileGiven) {
        AppendLine(g_ErrorLog, g_DebugOutputFileName, buffer);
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
