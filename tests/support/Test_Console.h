// The console a test captures the runner's text in. It collects the text like
// TErrStreamConsole; with SWAPEM_TEST_CONSOLE set (to anything but "0") in the
// environment it also copies every line to standard error, so a trace line
// written to a captured console from inside a test shows in the test's output.
#pragma once

#include <cstdarg>
#include <string>

#include "core/Console.h"

struct TestConsole : TErrStreamConsole {
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
};

// One console line, formatted whatever its length (what a console's Output gets).
std::string TestConsole_Format(const char* format, va_list args);

// Whether captured consoles pass their text through to standard error.
bool TestConsole_PassesThrough();
