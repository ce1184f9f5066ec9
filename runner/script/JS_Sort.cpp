/*
 * Runs the sort template through a function pointer with its context, and compares texts bytewise.
 */
#include "script/JS_Sort.h"

#include <cstring>

int JS_QuickSort(TypedValue* slots, int64_t low, int64_t high, JS_SortComparison compare, void* context) {
    auto call = [compare, context](const TypedValue& a, const TypedValue& b) { return compare(context, a, b); };
    return JS_QuickSortItems(slots, low, high, call);
}

int JS_SortCompareTexts(const char* a, const char* b) {
    const int c = std::strcmp(a ? a : "", b ? b : "");
    // Only the sign is kept: a raw strcmp result of -4 would read as JS_SORT_EXCEPTION and stop
    // the sort.
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}
