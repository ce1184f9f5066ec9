// The debug console's lines kept in a std::string for as long as it lives, the
// console before it put back afterwards. The text lives outside the runner's
// allocator, so a test that measures what the runner's blocks hold does not count it.
#pragma once

#include <cstdarg>
#include <string>

#include "core/Console.h"
#include "support/Test_Console.h"

class ScopedDebugText : public tagIConsole {
public:
    std::string text;

    ScopedDebugText() : previous(dbg_csol) { dbg_csol = this; }
    ~ScopedDebugText() override { dbg_csol = previous; }
    ScopedDebugText(const ScopedDebugText&) = delete;
    ScopedDebugText& operator=(const ScopedDebugText&) = delete;

    bool Query() override { return true; }
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3))) {
        if (format == nullptr) return;
        va_list args;
        va_start(args, format);
        text += TestConsole_Format(format, args);
        va_end(args);
    }

private:
    tagIConsole* previous;
};
