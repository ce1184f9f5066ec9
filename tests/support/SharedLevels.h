// A value whose arrays share their levels: node = [node, node] `levels` times
// from the real 0, so each level holds the one below twice. Small to build and
// hold, while every walk that follows each path meets 2^levels of them.
#pragma once

#include <cstdint>

#include "core/TypedValue.h"

inline TypedValue SharedLevels(int32_t levels) {
    TypedValue node = TypedValue_FromReal(0);
    for (int32_t i = 0; i < levels; ++i) {
        TypedValue next = TypedValue_Undefined();
        TypedValue_SetIndexed(next, node, 0);
        TypedValue_SetIndexed(next, node, 1);
        TypedValue_Free(node);
        node = next;
    }
    return node;
}
