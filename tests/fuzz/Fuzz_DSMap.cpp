// The map built-ins driven by the input: adds, sets, replaces, deletes, finds
// and steps with number keys of any bits (beyond the integer ranges, the
// infinities, NaN, -0), whole numbers, texts and integers of other kinds,
// under any precision the input sets. Two maps get every call: one keeps a
// counter's keys dense and is asked through the interpreter's quick calls
// first (the call's quick answer, or the set and the find its loop forms
// use); its twin places every key in its chains. Both must answer alike and
// end with the same written text, and a key a loop's quick set took must
// then be found with that value, as the loop's set-and-find form answers it.
#include <cmath>
#include <cstring>
#include <string>

#include "FuzzTargets.h"
#include "core/MemoryManager.h"
#include "data/DS_Map.h"
#include "data/DS_Tables.h"
#include "data/DS_Value.h"
#include "data/Function_Data_Structures.h"

namespace {

using MapBuiltin = void (*)(TypedValue&, CInstance*, CInstance*, int, TypedValue*);

// Numbers that sit at the edges of the ranges the quick paths take apart.
constexpr double kEdgeNumbers[] = {0.0,           -0.0,          1.0,           2097151.0,          2097152.0,
                                   2147483647.0,  2147483648.0,  -2147483648.0, -2147483649.0,      4294967296.0,
                                   9.2233720368547758e18, 1.8446744073709552e19, 1e308, -1e308, 0.5,
                                   HUGE_VAL,      -HUGE_VAL,     NAN};

TypedValue NextKey(FuzzInput& in) {
    const uint8_t pick = in.Byte();
    switch (pick >> 5) {
        case 0: return TypedValue_FromReal(pick & 31);  // a counter's keys, mostly
        // Whole numbers of a range the keys fill in part (cells of a grid,
        // ids handed out and dropped): from 0 up to 2^8 (2^9, ... 2^15).
        case 1: {
            const uint32_t low = in.Byte();
            const uint32_t bits = low | uint32_t{in.Byte()} << 8;
            return TypedValue_FromReal(static_cast<double>(bits & ((256u << (pick & 7)) - 1)));
        }
        // Sparse whole numbers of every size below 2^31, either sign (ids, cells).
        case 2: return TypedValue_FromReal(static_cast<double>(static_cast<int32_t>(in.U32()) >> (pick & 31)));
        case 3: return TypedValue_FromReal(kEdgeNumbers[pick % (sizeof kEdgeNumbers / sizeof kEdgeNumbers[0])]);
        case 4: {
            uint64_t bits = 0;
            for (int i = 0; i < 8; ++i) bits |= uint64_t{in.Byte()} << (8 * i);
            double d;
            std::memcpy(&d, &bits, 8);
            return TypedValue_FromReal(d);
        }
        case 5: {
            TypedValue key = TypedValue_Undefined();
            TypedValue_MakeString(key, ("k" + std::to_string(pick & 15)).c_str());
            return key;
        }
        case 6: return TypedValue_FromInt32(static_cast<int32_t>(in.U32()) >> (pick & 31));
        default: {
            const uint64_t high = in.U32();
            const uint64_t low = in.U32();
            return TypedValue_FromInt64(static_cast<int64_t>(high << 32 | low) >> (pick & 63));
        }
    }
}

double NextPrecision(FuzzInput& in) {
    constexpr double kPrecisions[] = {1e-8, 0.0, -0.25, 0.5, 3.0, 1e300, HUGE_VAL, NAN, 4.9e-324};
    return kPrecisions[in.Byte() % (sizeof kPrecisions / sizeof kPrecisions[0])];
}

bool SameValue(const TypedValue& a, const TypedValue& b) {
    if (a.kind != b.kind) return false;
    switch (a.Kind()) {
        case VALUE_STRING: {
            const char* x = TypedValue_GetText(a);
            const char* y = TypedValue_GetText(b);
            return x == nullptr || y == nullptr ? x == y : std::strcmp(x, y) == 0;
        }
        case VALUE_UNDEFINED: return true;
        default: return std::memcmp(&a.real, &b.real, 8) == 0;
    }
}

std::string Written(int32_t map) {
    char* text = DS_GetMap(map)->WriteToString();
    std::string out = text != nullptr ? text : "";
    MemoryManager::Free(text);
    return out;
}

// One built-in on a map with (key[, value]); the answer in *result.
void CallOn(MapBuiltin f, int32_t map, const TypedValue& key, const TypedValue& value, int argc, TypedValue* result) {
    TypedValue args[3] = {TypedValue_FromReal(map), TypedValue_Undefined(), TypedValue_Undefined()};
    DS_CopyValue(args[1], key);
    DS_CopyValue(args[2], value);
    f(*result, nullptr, nullptr, argc, args);
    for (TypedValue& a : args) DS_ReleaseValue(a);
}

}  // namespace

int Fuzz_DSMap(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    DS_SetPrecision(1e-8);
    TypedValue made = TypedValue_Undefined();
    F_ds_map_create(made, nullptr, nullptr, 0, nullptr);
    const int32_t quick = static_cast<int32_t>(made.real);
    F_ds_map_create(made, nullptr, nullptr, 0, nullptr);
    const int32_t twin = static_cast<int32_t>(made.real);
    DS_GetMap(twin)->StopDense();
    // A few thousand calls at most: a map's calls must stay cheap whatever came before.
    for (int call = 0; call < 4096 && !in.Empty(); ++call) {
        const uint8_t op = in.Byte();
        if (op % 16 == 15) {
            DS_SetPrecision(NextPrecision(in));
            continue;
        }
        TypedValue key = NextKey(in);
        const TypedValue value = TypedValue_FromReal(static_cast<double>(in.Byte()));
        // (A call's answer starts as the real 0, as the interpreter's does.)
        TypedValue answers[2] = {TypedValue_FromReal(0), TypedValue_FromReal(0)};
        static constexpr MapBuiltin kCalls[] = {F_ds_map_add,        F_ds_map_set,         F_ds_map_replace,
                                                F_ds_map_delete,     F_ds_map_exists,      F_ds_map_find_value,
                                                F_ds_map_find_next,  F_ds_map_find_previous, F_ds_map_set_post};
        const int which = op % 16 < 9 ? op % 16 : op % 16 - 9;  // 9 to 14 repeat the common ones
        const MapBuiltin f = kCalls[which];
        const int argc = which >= 3 && which <= 7 ? 2 : 3;
        // The quick map first through the interpreter's quick answer, when it has one.
        const uint32_t quickOp = DS_MapQuickOpOf(f);
        bool answered = false;
        bool loopSet = false;
        if (quickOp != MAP_QUICK_NONE && (op & 0x80) && key.kind == VALUE_REAL && key.flags == 0) {
            CDS_Map* const m = DS_GetMap(quick);
            if ((op & 0x40) && quickOp == MAP_QUICK_SET) {
                answered = loopSet = m->QuickSet<true>(key, value);  // the answer stays the real 0
            } else if ((op & 0x40) && quickOp == MAP_QUICK_FIND_VALUE) {
                if (const TypedValue* found = m->QuickFindReal<true>(key)) {
                    answers[0] = TypedValue_FromReal(found->real);
                    answered = true;
                }
            } else {
                const TypedValue args[3] = {TypedValue_FromReal(quick), key, value};
                answered = DS_MapQuickCall(quickOp, args, &answers[0]);
            }
        }
        if (!answered) CallOn(f, quick, key, value, argc, &answers[0]);
        if (loopSet) {
            TypedValue found = TypedValue_FromReal(0);
            CallOn(F_ds_map_find_value, quick, key, value, 2, &found);
            FuzzCheck(SameValue(found, value), "a key a quick set took is not found with its value");
            DS_ReleaseValue(found);
        }
        CallOn(f, twin, key, value, argc, &answers[1]);
        FuzzCheck(SameValue(answers[0], answers[1]), "a map answers unlike its twin");
        FuzzCheck(DS_GetMap(quick)->Size() == DS_GetMap(twin)->Size(), "a map's size differs from its twin's");
        for (TypedValue& a : answers) DS_ReleaseValue(a);
        DS_ReleaseValue(key);
    }
    FuzzCheck(Written(quick) == Written(twin), "a map writes another text than its twin");
    DS_SetPrecision(1e-8);
    DS_FreeAll();
    return 0;
}
