#include "script/JS_Sort.h"

#include <cstring>
#include <utility>

int JS_QuickSort(TypedValue* slots, int64_t low, int64_t high, JS_SortComparison compare, void* context) {
    // The smaller side is sorted by recursion and the larger by the loop, so
    // the depth stays logarithmic however the pivots fall.
    while (low < high) {
        const int64_t middle = low + (high - low) / 2;
        std::swap(slots[middle], slots[low]);
        int64_t j = low;
        for (int64_t i = low + 1; i <= high; ++i) {
            const int c = compare(context, slots[i], slots[low]);
            if (c == JS_SORT_EXCEPTION || c == JS_SORT_NOT_CALLABLE) return c;
            if (c < 0) {
                ++j;
                std::swap(slots[i], slots[j]);
            }
        }
        std::swap(slots[low], slots[j]);
        if (j - low < high - j) {
            if (const int code = JS_QuickSort(slots, low, j - 1, compare, context)) return code;
            low = j + 1;
        } else {
            if (const int code = JS_QuickSort(slots, j + 1, high, compare, context)) return code;
            high = j - 1;
        }
    }
    return 0;
}

int JS_SortCompareTexts(const char* a, const char* b) {
    const int c = std::strcmp(a ? a : "", b ? b : "");
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}
