/*
 * Checks array arguments for the asset built-ins and answers the unsupported ones, reporting
 * problems on the debug console.
 */
#include "asset/Function_AssetArgs.h"

#include "core/Console.h"
#include "core/Function.h"

const RefArrayRow* AssetArgs_IndexRow(const TypedValue& argument, const char* builtin) {
    if (argument.Kind() != VALUE_ARRAY) {
        dbg_csol->Output("%s: parameter should be array of sprite indices\n", builtin);
        return nullptr;
    }
    const RefArray* array = argument.arr;
    // Exactly one row is accepted. The returned row still belongs to the argument's array, so it
    // must not outlive it.
    if (array == nullptr || array->rows == nullptr || array->rowCount != 1) {
        dbg_csol->Output("%s: array parameter invalid\n", builtin);
        return nullptr;
    }
    return &array->rows[0];
}

void AssetArgs_Unsupported(TypedValue& result, CInstance*, CInstance*, int, TypedValue*) {
    Builtin_SetReal(result, -1);
    dbg_csol->Output("unsupported function");
}
