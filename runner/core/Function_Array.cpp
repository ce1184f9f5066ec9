// The array built-ins of the "Math.." group.
//
// The writers change the record the argument refers to, in place: the
// argument shares that record with the game's variable, so the write is seen
// through every value that shares the array (no copy on write here).
#include "core/Error.h"
#include "core/Function_Math.h"

#define BUILTIN(name) BUILTIN_DEFINITION(name)

namespace {

// An argument counts as an array when it is of the array kind and refers to a record.
bool IsArray(int argc, const TypedValue* args) {
    return argc > 0 && args[0].Kind() == VALUE_ARRAY && args[0].arr != nullptr;
}

// An index argument; one the call did not pass reads as 0 (the registry does
// not compare argument counts, and no argument may be read past the list).
int32_t IndexArgument(int argc, TypedValue* args, int index) { return argc > index ? QBGetInt32(args, index) : 0; }

// Two-dimensional indices address the flat index row * 32000 + column in
// 32-bit arithmetic, so a column of 32000 or more reaches a later row.
int32_t FlatIndex(int32_t row, int32_t column) {
    return static_cast<int32_t>(static_cast<uint32_t>(row) * static_cast<uint32_t>(ARRAY_ROW_LENGTH) +
                                static_cast<uint32_t>(column));
}

// Copy of element `index` or real 0 when it does not exist (no error).
// Read straight into the result: an element array without owner takes the
// value that holds it as owner, never a local that is gone after the call.
void ReadOrZero(TypedValue& result, TypedValue& array, int32_t index) {
    TypedValue_Free(result);
    TypedValue_GetIndexed(result, array, index);
}

// The shared write: checks, then writes element `index` of the first argument's record.
bool CheckedWrite(int argc, TypedValue* args, int expected, int32_t index, const char* countText,
                  const char* notArrayText) {
    if (argc == expected && IsArray(argc, args)) {
        TypedValue_SetArrayElement(args[0], args[expected - 1], index);
        return true;
    }
    Error_RuntimeError("%s", (argc > 0 && args[0].Kind() == VALUE_ARRAY) ? countText : notArrayText);
    return false;
}

void WritePre(TypedValue& result, int argc, TypedValue* args, int expected, int32_t index, const char* countText,
              const char* notArrayText) {
    if (CheckedWrite(argc, args, expected, index, countText, notArrayText)) result.Assign(args[expected - 1]);
}

}  // namespace

BUILTIN(array_length_1d) {
    double length = 0.0;
    if (IsArray(argc, args) && args[0].arr->rows != nullptr && args[0].arr->rowCount > 0)
        length = args[0].arr->rows[0].length;
    Builtin_SetReal(result, length);
}

BUILTIN(array_length_2d) {
    int32_t row = IndexArgument(argc, args, 1);
    double length = 0.0;
    if (IsArray(argc, args) && row >= 0 && row < args[0].arr->rowCount) length = args[0].arr->rows[row].length;
    Builtin_SetReal(result, length);
}

BUILTIN(array_height_2d) { Builtin_SetReal(result, (argc == 1 && IsArray(argc, args)) ? args[0].arr->rowCount : 0.0); }

BUILTIN(array_get) {
    int32_t index = IndexArgument(argc, args, 1);
    if (!IsArray(argc, args)) {
        TypedValue_Release(result);
        TypedValue_Reset(result);
        return;
    }
    // Only this read decides: an earlier failed access elsewhere does not count.
    TypedValue_Free(result);
    bool found = TypedValue_GetIndexed(result, args[0], index);
    if (!found) {
        Error_RuntimeError("array_get :: Index [%d,%d] out of range [%d,%d]", ArrayIndexError.row,
                           ArrayIndexError.column, ArrayIndexError.rowCount, ArrayIndexError.rowLength);
    }
}

BUILTIN(array_set) {
    int32_t index = IndexArgument(argc, args, 1);
    CheckedWrite(argc, args, 3, index, "array_set :: takes 3 arguments", "array_set :: argument 0 is not an array");
}

BUILTIN(array_set_pre) {
    int32_t index = IndexArgument(argc, args, 1);
    WritePre(result, argc, args, 3, index, "array_set :: takes 3 arguments", "array_set :: argument 0 is not an array");
}

BUILTIN(array_set_post) {
    int32_t index = IndexArgument(argc, args, 1);
    // No argument check: reading a non-array (or a missing argument) raises the
    // value layer's own error.
    TypedValue missing = TypedValue_Undefined();
    ReadOrZero(result, argc > 0 ? args[0] : missing, index);
    if (IsArray(argc, args) && argc >= 3) TypedValue_SetArrayElement(args[0], args[2], index);
}

BUILTIN(array_get_2D) {
    if (argc != 3 || !IsArray(argc, args)) return;
    int32_t row = QBGetInt32(args, 1);
    int32_t column = QBGetInt32(args, 2);
    ReadOrZero(result, args[0], FlatIndex(row, column));
}

namespace {

int32_t Index2D(int argc, TypedValue* args) {
    return FlatIndex(IndexArgument(argc, args, 1), IndexArgument(argc, args, 2));
}

constexpr const char* kSet2DCount = "array_set_2d :: takes 4 arguments";
constexpr const char* kSet2DNotArray = "array_set_2d :: argument 0 is not an array";

}  // namespace

BUILTIN(array_set_2D) { CheckedWrite(argc, args, 4, Index2D(argc, args), kSet2DCount, kSet2DNotArray); }

BUILTIN(array_set_2D_pre) { WritePre(result, argc, args, 4, Index2D(argc, args), kSet2DCount, kSet2DNotArray); }

BUILTIN(array_set_2D_post) {
    int32_t index = Index2D(argc, args);
    if (argc == 4 && IsArray(argc, args)) ReadOrZero(result, args[0], index);
    CheckedWrite(argc, args, 4, index, kSet2DCount, kSet2DNotArray);
}
