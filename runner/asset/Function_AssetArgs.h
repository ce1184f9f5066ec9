// Pieces shared by the sprite and background built-ins.
#pragma once

#include "core/TypedValue.h"

class CInstance;

// The row of asset indices an array argument holds; null (after the line
// "<builtin>: parameter should be array of sprite indices" or "<builtin>:
// array parameter invalid" on the debug console) when it holds none.
const RefArrayRow* AssetArgs_IndexRow(const TypedValue& argument, const char* builtin);
// The built-ins kept for old games that do nothing: -1 and "unsupported function".
void AssetArgs_Unsupported(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args);
