// A built-in found in the function registry by its name, as the game's code
// finds it, for tests that call built-ins directly.
#pragma once

#include <cstdint>

#include "core/Function.h"

struct FoundBuiltin {
    TBuiltinFunction function = nullptr;
    int32_t argumentCount = 0;
    uint8_t flag = 0;
};

// Adds a test failure naming the built-in when the registry holds none by
// that name (the function is then null).
FoundBuiltin FindBuiltin(const char* name);
