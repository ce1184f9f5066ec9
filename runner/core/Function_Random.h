// Random-number built-ins of the "Math.." group (registered by InitMathFunctions).
#pragma once

#include "core/Function.h"

#define RANDOM_BUILTIN(name) \
    void F_##name(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args)

RANDOM_BUILTIN(random);
RANDOM_BUILTIN(random_range);
RANDOM_BUILTIN(irandom);
RANDOM_BUILTIN(irandom_range);
RANDOM_BUILTIN(random_use_old_version);
RANDOM_BUILTIN(random_set_seed);
RANDOM_BUILTIN(random_get_seed);
RANDOM_BUILTIN(randomize);
RANDOM_BUILTIN(choose);

#undef RANDOM_BUILTIN

// Direct form of choose for compiled game code: a copy of one of count >= 1
// arguments; the result's old contents are released first.
TypedValue* ChooseDirect(TypedValue* result, int count, TypedValue** args);
