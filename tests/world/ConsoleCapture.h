// Keeps what the runner writes to its error and debug consoles while a test
// runs, and puts the consoles back afterwards.
#pragma once

#include <string>

#include "core/Console.h"

class ConsoleCapture {
public:
    void Start() {
        previousError = rel_csol;
        previousDebug = dbg_csol;
        errorText = new TErrStreamConsole();
        debugText = new TErrStreamConsole();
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

private:
    TErrStreamConsole* errorText = nullptr;
    TErrStreamConsole* debugText = nullptr;
    tagIConsole* previousError = nullptr;
    tagIConsole* previousDebug = nullptr;
};
