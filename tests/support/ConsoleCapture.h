// Keeps what the runner writes to its consoles while a test runs, and puts the
// consoles back afterwards.

// Both consoles captured. A fixture holds one, or derives from it to read the
// two consoles (debugText, errorText) directly. The debug console's text also
// goes to standard error when SWAPEM_TEST_CONSOLE is set (support/Test_Console.h).
#pragma once

#include <string>

#include "core/Console.h"
#include "support/Test_Console.h"

class ConsoleCapture {
public:
    void Start() {
        previousError = rel_csol;
        previousDebug = dbg_csol;
        errorText = new TErrStreamConsole();
        debugText = new TestConsole();
        rel_csol = errorText;
        dbg_csol = debugText;
    }
    void Stop() {
        if (errorText == nullptr) return;
        rel_csol = previousError;
        dbg_csol = previousDebug;
        delete errorText;
        delete debugText;
        errorText = debugText = nullptr;
    }
    std::string Errors() const { return errorText != nullptr && errorText->text != nullptr ? errorText->text : ""; }
    std::string DebugLog() const { return debugText != nullptr && debugText->text != nullptr ? debugText->text : ""; }

protected:
    TErrStreamConsole* errorText = nullptr;
    TErrStreamConsole* debugText = nullptr;

private:
    tagIConsole* previousError = nullptr;
    tagIConsole* previousDebug = nullptr;
};

// The error console alone captured, the debug console left where it goes. A
// fixture derives from it to read the reports (errors) directly.
class ErrorConsoleCapture {
public:
    void Start() {
        previousErrors = rel_csol;
        errors = new TErrStreamConsole();
        rel_csol = errors;
    }
    void Stop() {
        if (errors == nullptr) return;
        rel_csol = previousErrors;
        delete errors;
        errors = nullptr;
    }
    // What was reported since the last look; the console is emptied.
    std::string TakeErrors() {
        std::string text = errors->text;
        errors->text[0] = '\0';
        return text;
    }

protected:
    TErrStreamConsole* errors = nullptr;

private:
    tagIConsole* previousErrors = nullptr;
};

// The error console captured for as long as it lives, for a test that looks at
// one call's report; Text() is what was reported so far.
class ScopedErrorConsole : private ErrorConsoleCapture {
public:
    ScopedErrorConsole() { Start(); }
    ~ScopedErrorConsole() { Stop(); }
    ScopedErrorConsole(const ScopedErrorConsole&) = delete;
    ScopedErrorConsole& operator=(const ScopedErrorConsole&) = delete;
    std::string Text() const { return errors->text != nullptr ? errors->text : ""; }
};
