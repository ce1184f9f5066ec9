// Arrays nested a million levels deep, as a game builds them (node = [level,
// node]), made and given back by the tests without a walk per level on the
// machine stack: each level is let go only once its inner level is held here.
#pragma once

#include <cstdint>

#include "core/TypedValue.h"

// [depth - 1, [depth - 2, ... [0] ...]]: `depth` levels, the innermost a
// one-item array.
inline TypedValue DeepArray_Make(int32_t depth) {
    TypedValue inner = TypedValue_Undefined();
    for (int32_t level = 0; level < depth; ++level) {
        TypedValue outer = TypedValue_Undefined();
        TypedValue_SetIndexed(outer, TypedValue_FromReal(level), 0);
        if (level > 0) TypedValue_SetIndexed(outer, inner, 1);
        TypedValue_Free(inner);  // held by outer now
        inner = outer;
    }
    return inner;
}

// The levels of such an array, and whether every level holds its number
// (depth - 1 outermost) as item 0.
inline int32_t DeepArray_Depth(const TypedValue& value, bool* numbered = nullptr) {
    int32_t depth = 0;
    const TypedValue* at = &value;
    bool ok = true;
    while (at->Kind() == VALUE_ARRAY && at->arr != nullptr && at->arr->rowCount > 0) {
        const RefArrayRow& row = at->arr->rows[0];
        ++depth;
        if (row.length < 1 || row.items[0].Kind() != VALUE_REAL) ok = false;
        if (row.length < 2) break;
        at = &row.items[1];
    }
    if (numbered != nullptr) {
        // Numbered from the outside in: the outermost holds depth - 1.
        const TypedValue* level = &value;
        for (int32_t d = depth - 1; ok && d >= 0; --d) {
            const RefArrayRow& row = level->arr->rows[0];
            ok = row.items[0].real == double(d);
            if (d > 0) level = &row.items[1];
        }
        *numbered = ok;
    }
    return depth;
}

// Gives the array back level by level, outermost first.
inline void DeepArray_Free(TypedValue& value) {
    while (value.Kind() == VALUE_ARRAY) {
        TypedValue inner = TypedValue_Undefined();
        if (value.arr != nullptr && value.arr->rowCount > 0 && value.arr->rows[0].length > 1) {
            inner = value.arr->rows[0].items[1];  // moved out: the record's count stays with it
            TypedValue_Reset(value.arr->rows[0].items[1]);
        }
        TypedValue_Free(value);
        value = inner;
    }
    TypedValue_Free(value);
}
