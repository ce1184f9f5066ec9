// Text output consoles. The debug console carries the runner's own log lines
// and appends to the "-output" file; the error console carries error
// reports, the game's debug messages and built-in misuse texts and appends to
// the "-debugoutput" file. Both print to standard output unless headless.
#pragma once

#include <cstdint>

struct tagIConsole {
    virtual ~tagIConsole() = default;
    virtual bool Query() = 0;
    virtual void Output(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
};

struct TConsole : tagIConsole {
    int32_t reserved = 0;
    bool isDebugConsole;
    constexpr explicit TConsole(bool debug) : isDebugConsole(debug) {}
    bool Query() override { return true; }
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
};

// Collects text in memory (error reports are assembled in two of these).
struct TErrStreamConsole : tagIConsole {
    int32_t capacity;
    char* text;
    TErrStreamConsole();
    ~TErrStreamConsole() override;
    bool Query() override { return true; }
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
};

extern tagIConsole* dbg_csol;  // the debug console
extern tagIConsole* rel_csol;  // the error console
// Each line either console writes is also handed to the remote debugger when there is one
// (g_CoreSeam.debugger).
