/*
 * Formats console text at its full length, collects it through the base console and optionally
 * echoes it.
 */
#include "support/Test_Console.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

bool TestConsole_PassesThrough() {
    // Read at each line: a test may set the variable while it runs.
    const char* value = std::getenv("SWAPEM_TEST_CONSOLE");
    return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

std::string TestConsole_Format(const char* format, va_list args) {
    va_list copy;
    // Measuring uses up a va_list, so it works on a copy and leaves args for the writing pass.
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

void TestConsole::Output(const char* format, ...) {
    if (format == nullptr) return;
    va_list args;
    va_start(args, format);
    const std::string text = TestConsole_Format(format, args);
    va_end(args);
    // The text is already formatted: passing it as the format would read a "%" in it again.
    TErrStreamConsole::Output("%s", text.c_str());
    if (TestConsole_PassesThrough()) {
        std::fputs(text.c_str(), stderr);
        std::fflush(stderr);
    }
}
