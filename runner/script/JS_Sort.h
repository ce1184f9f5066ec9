// The in-place quicksort of Array.prototype.sort over an element store's
// slots. Whole values (attributes included) are swapped; the sort is not
// stable. A comparison answers a negative number, 0 or a positive number, or
// one of the abort codes below, which stop the whole sort.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>

#include "core/TypedValue.h"

constexpr int JS_SORT_EXCEPTION = -4;    // an exception is pending
constexpr int JS_SORT_NOT_CALLABLE = -5; // a value failed to convert, or the comparison is no function

// Sorts items[low..high] with compare(a, b). The middle item becomes the
// pivot; every item that compares below it is gathered in front; then both
// sides are sorted the same way (the smaller by recursion, the larger by the
// loop, so the depth stays logarithmic). Returns 0, or the first abort code.
//
// Items that compare equal to the pivot are gathered beside it as the pass
// goes (in a block at the front, moved between the two sides at the end) and
// take no part in the sorts of the sides: without that, many equal keys (a
// table of scores, most of them 0) would make every pass peel off one item
// and the sort quadratic. With no two items comparing equal the passes make
// the same comparisons and the same swaps as a plain partition around one
// pivot, and so the same order.
template <typename Item, typename Compare>
int JS_QuickSortItems(Item* items, int64_t low, int64_t high, Compare& compare) {
    using std::swap;
    while (low < high) {
        const int64_t middle = low + (high - low) / 2;
        swap(items[middle], items[low]);
        // items[low..equalEnd] compare equal to the pivot (the pivot first),
        // items[equalEnd + 1..j] below it, items[j + 1..i - 1] above it.
        int64_t equalEnd = low;
        int64_t j = low;
        for (int64_t i = low + 1; i <= high; ++i) {
            const int c = compare(items[i], items[low]);
            if (c == JS_SORT_EXCEPTION || c == JS_SORT_NOT_CALLABLE) return c;
            if (c < 0) {
                ++j;
                swap(items[i], items[j]);
            } else if (c == 0) {
                ++j;
                swap(items[i], items[j]);
                ++equalEnd;
                swap(items[j], items[equalEnd]);
            }
        }
        // The equal block goes between the two sides: it changes places with
        // as many of the last items below the pivot as it or they number.
        const int64_t below = j - equalEnd;
        const int64_t moved = std::min(equalEnd - low + 1, below);
        for (int64_t k = 0; k < moved; ++k) swap(items[low + k], items[j - moved + 1 + k]);
        const int64_t belowEnd = low + below - 1;
        if (below < high - j) {
            if (const int code = JS_QuickSortItems(items, low, belowEnd, compare)) return code;
            low = j + 1;
        } else {
            if (const int code = JS_QuickSortItems(items, j + 1, high, compare)) return code;
            high = belowEnd;
        }
    }
    return 0;
}

using JS_SortComparison = int (*)(void* context, const TypedValue& a, const TypedValue& b);

// The sort over values with a comparison function and its context.
int JS_QuickSort(TypedValue* slots, int64_t low, int64_t high, JS_SortComparison compare, void* context);

// The default order: undefined values after every other value, the others by
// their texts (a conversion may answer an abort code).
int JS_SortCompareDefault(const TypedValue& a, const TypedValue& b);

// The default order's first step, when a or b is undefined. Two undefined
// values are equal, so that the sort gathers them as ties in one pass:
// answering "above" for each would peel one off per pass and make many
// undefined values cost n * n / 2 comparisons.
inline int JS_SortCompareUndefined(bool undefinedA, bool undefinedB) {
    return undefinedA == undefinedB ? 0 : (undefinedA ? 1 : -1);
}

// The default order's last step: two texts by unsigned bytes (-1, 0, 1).
int JS_SortCompareTexts(const char* a, const char* b);
