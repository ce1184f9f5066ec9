// What the data layer reaches above itself, in one table the program fills
// once at start-up (App_InstallSeams).
#pragma once

#include <cstdint>

#include "core/Hook.h"

struct TypedValue;

struct DataSeam {
    // The collector's value marking: containers pass every stored value to it. Kept as an up-call:
    // marking follows object values, whose class is the world's object base. Unset: nothing is marked.
    Hook<void(const TypedValue& value, uint8_t* markBuffer, int32_t length)> markValue{"GC_MarkValue", false};
};
extern DataSeam g_DataSeam;
