/*
 * Script calls for random numbers: the handlers unpack their arguments, pass the work to the
 * Random_ and Direct functions, and answer with a real, except choose, which copies one of its
 * arguments. No generator state is kept here. Both forms of choose pick through ChooseIndex, so
 * script and compiled calls turn a draw into an index the same way.
 */
#include "core/Function_Random.h"

#include <cmath>

#include "core/Common_Random.h"

void F_random(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) {
    Builtin_SetReal(result, RandomDirect(QBGetReal(args, 0)));
}

void F_random_range(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) {
    result.kind = VALUE_REAL;
    double a = QBGetReal(args, 0);
    double b = QBGetReal(args, 1);
    result.real = RandomRangeDirect(a, b);
}

void F_irandom(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) {
    result.kind = VALUE_REAL;
    // The 64-bit draw becomes a double, so results beyond 2^53 lose their lowest bits.
    result.real = static_cast<double>(Random_UpTo64(QBGetInt64(args, 0)));
}

void F_irandom_range(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) {
    result.kind = VALUE_REAL;
    int64_t a = QBGetInt64(args, 0);
    int64_t b = QBGetInt64(args, 1);
    result.real = static_cast<double>(Random_Between64(a, b));
}

void F_random_use_old_version(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) {
    // Zero and negative arguments both select false.
    Random_UseOldVersion(QBGetInt32(args, 0) > 0);
    Builtin_SetReal(result, 0.0);
}

void F_random_set_seed(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) {
    // Read as unsigned, then reinterpreted, so seeds above the int32 range keep their bits:
    // 4294967295 seeds with -1.
    Random_Seed(static_cast<int32_t>(QBGetUint32(args, 0)));
    Builtin_SetReal(result, 0.0);
}

void F_random_get_seed(TypedValue& result, CInstance*, CInstance*, int, TypedValue*) {
    Builtin_SetReal(result, static_cast<double>(Random_GetSeed()));
}

void F_randomize(TypedValue& result, CInstance*, CInstance*, int, TypedValue*) {
    Builtin_SetReal(result, static_cast<double>(Random_Randomize()));
}

namespace {

// Argument k of count, drawn uniformly; the draw goes through single precision.
int ChooseIndex(int count) {
    int k = static_cast<int>(std::floor(static_cast<float>(Random_Int(count))));
    // Rounding to float can lift a draw to count itself: with count 16777220, a draw of 16777219
    // becomes 16777220, past the last argument, and is brought back to 16777219.
    return k > count - 1 ? count - 1 : k;
}

}  // namespace

void F_choose(TypedValue& result, CInstance*, CInstance*, int argc, TypedValue* args) {
    // Returns before ChooseIndex, so an empty call uses up no draw.
    if (argc <= 0) {
        Builtin_SetReal(result, 0.0);
        return;
    }
    result.Assign(args[ChooseIndex(argc)]);  // releases what the result held, then copies
}

TypedValue* ChooseDirect(TypedValue* result, int count, TypedValue** args) {
    if (count <= 0) {  // compiled code never asks with no argument; answer as choose() does
        TypedValue_Release(*result);
        *result = TypedValue_FromReal(0.0);
        return result;
    }
    result->Assign(*args[ChooseIndex(count)]);
    return result;
}
