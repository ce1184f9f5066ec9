// The in-place quicksort of Array.prototype.sort over an element store's
// slots. Whole values (attributes included) are swapped; the sort is not
// stable. A comparison answers a negative number, 0 or a positive number, or
// one of the abort codes below, which stop the whole sort.
#pragma once

#include <cstdint>

#include "core/TypedValue.h"

constexpr int JS_SORT_EXCEPTION = -4;    // an exception is pending
constexpr int JS_SORT_NOT_CALLABLE = -5; // a value failed to convert, or the comparison is no function

using JS_SortComparison = int (*)(void* context, const TypedValue& a, const TypedValue& b);

// Sorts slots[low..high]. The middle slot becomes the pivot; every slot that
// compares below it is gathered in front; then both sides are sorted the
// same way. Returns 0, or the first abort code a comparison gave.
int JS_QuickSort(TypedValue* slots, int64_t low, int64_t high, JS_SortComparison compare, void* context);

// The default order's last step: two texts by unsigned bytes (-1, 0, 1).
int JS_SortCompareTexts(const char* a, const char* b);
