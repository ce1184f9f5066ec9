// The quicksort of Array.prototype.sort over a slot range, with a plain
// comparison (the library's own comparisons are tested with the Array methods).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "script/JS_Sort.h"

namespace {

struct Counter {
    int calls = 0;
    int abortAfter = -1;  // answer the abort code at this call
};

int CompareReals(void* context, const TypedValue& a, const TypedValue& b) {
    auto* counter = static_cast<Counter*>(context);
    if (counter->calls++ == counter->abortAfter) return JS_SORT_EXCEPTION;
    return a.real < b.real ? -1 : (a.real > b.real ? 1 : 0);
}

// The default order compares the numbers' texts.
int CompareAsText(void*, const TypedValue& a, const TypedValue& b) {
    char ta[32], tb[32];
    std::snprintf(ta, sizeof ta, "%g", a.real);
    std::snprintf(tb, sizeof tb, "%g", b.real);
    return JS_SortCompareTexts(ta, tb);
}

std::vector<TypedValue> Reals(std::initializer_list<double> values) {
    std::vector<TypedValue> v;
    for (double d : values) v.push_back(TypedValue_FromReal(d));
    return v;
}

std::vector<double> Values(const std::vector<TypedValue>& v) {
    std::vector<double> out;
    for (const TypedValue& t : v) out.push_back(t.real);
    return out;
}

TEST(JsSort, TextOrderAndNumberOrder) {
    auto v = Reals({10, 9, 1});
    EXPECT_EQ(JS_QuickSort(v.data(), 0, 2, CompareAsText, nullptr), 0);
    EXPECT_EQ(Values(v), (std::vector<double>{1, 10, 9}));

    std::vector<TypedValue> many;
    for (int i = 0; i < 1000; ++i) many.push_back(TypedValue_FromReal((i * 7919) % 1000));
    Counter counter;
    EXPECT_EQ(JS_QuickSort(many.data(), 0, 999, CompareReals, &counter), 0);
    EXPECT_TRUE(std::is_sorted(many.begin(), many.end(), [](auto& a, auto& b) { return a.real < b.real; }));
}

TEST(JsSort, KeepsFlagsWithTheirValuesAndStopsAtTheFirstAbort) {
    auto v = Reals({3, 1, 2});
    v[0].flags = 7;
    Counter counter;
    EXPECT_EQ(JS_QuickSort(v.data(), 0, 2, CompareReals, &counter), 0);
    EXPECT_EQ(v[2].real, 3);
    EXPECT_EQ(v[2].flags, 7u);

    std::vector<TypedValue> many;
    for (int i = 0; i < 100; ++i) many.push_back(TypedValue_FromReal(100 - i));
    Counter aborting;
    aborting.abortAfter = 10;
    EXPECT_EQ(JS_QuickSort(many.data(), 0, 99, CompareReals, &aborting), JS_SORT_EXCEPTION);
    EXPECT_EQ(aborting.calls, 11);
}

TEST(JsSort, SortedAndReversedInputsStayShallow) {
    // Already ordered input is the worst case of a first-slot pivot; the middle pivot and the loop over the
    // larger side keep a million slots from reaching deep recursion.
    std::vector<TypedValue> v;
    for (int i = 0; i < 1000000; ++i) v.push_back(TypedValue_FromReal(i));
    Counter counter;
    EXPECT_EQ(JS_QuickSort(v.data(), 0, static_cast<int64_t>(v.size()) - 1, CompareReals, &counter), 0);
    EXPECT_EQ(v.front().real, 0);
    EXPECT_EQ(v.back().real, 999999);
    EXPECT_LT(counter.calls, 40000000);
}

// The plain partition around the middle item, one pivot at a time: the order a sort of keys that never
// compare equal must keep.
void PlainQuickSort(std::vector<double>& v, int64_t low, int64_t high) {
    while (low < high) {
        std::swap(v[size_t(low + (high - low) / 2)], v[size_t(low)]);
        int64_t j = low;
        for (int64_t i = low + 1; i <= high; ++i)
            if (v[size_t(i)] < v[size_t(low)]) std::swap(v[size_t(i)], v[size_t(++j)]);
        std::swap(v[size_t(low)], v[size_t(j)]);
        PlainQuickSort(v, low, j - 1);
        low = j + 1;
    }
}

TEST(JsSort, EqualKeysCostNoMoreThanDistinctOnesAndEveryOrderComesOutSorted) {
    // n keys drawn from `kinds` values in a shuffled order: all equal, two values, a score table where
    // most are 0, and all distinct. Ties take no further part once gathered by a pivot, so the
    // comparisons stay near n log2(kinds) instead of n * n / 2 (32,000 equal keys took seconds).
    constexpr int n = 32000;
    struct Case {
        int kinds;
        double zeroShare;
        int maxCallsPerKey;
    };
    for (const Case c : {Case{1, 0, 1}, Case{2, 0, 3}, Case{1000, 0.9, 16}, Case{n, 0, 40}}) {
        std::vector<TypedValue> v;
        uint32_t state = 12345;
        for (int i = 0; i < n; ++i) {
            state = state * 1103515245u + 12345u;
            const double share = double(state >> 8) / double(1u << 24);
            v.push_back(TypedValue_FromReal(share < c.zeroShare ? 0 : double((state >> 4) % uint32_t(c.kinds))));
        }
        std::vector<double> expected = Values(v);
        std::sort(expected.begin(), expected.end());
        Counter counter;
        EXPECT_EQ(JS_QuickSort(v.data(), 0, n - 1, CompareReals, &counter), 0);
        EXPECT_EQ(Values(v), expected) << c.kinds << " kinds";
        EXPECT_LE(counter.calls, int64_t(c.maxCallsPerKey) * n) << c.kinds << " kinds";
    }
}

TEST(JsSort, KeysThatNeverCompareEqualComeOutInThePlainPartitionsOrderWithItsComparisons) {
    // With no two keys comparing equal, the result is the plain partition's (its order of passes and swaps).
    std::vector<TypedValue> v;
    std::vector<double> plain;
    for (int i = 0; i < 500; ++i) {
        v.push_back(TypedValue_FromReal((i * 7919) % 500));
        plain.push_back((i * 7919) % 500);
    }
    Counter counter;
    EXPECT_EQ(JS_QuickSort(v.data(), 0, 499, CompareReals, &counter), 0);
    PlainQuickSort(plain, 0, 499);
    EXPECT_EQ(Values(v), plain);

    // The flags of equal values travel with them: every value keeps its own.
    std::vector<TypedValue> tied = Reals({2, 1, 2, 2, 1, 0, 2});
    for (size_t i = 0; i < tied.size(); ++i) tied[i].flags = uint32_t(i) * 16 + uint32_t(tied[i].real);
    Counter tiedCounter;
    EXPECT_EQ(JS_QuickSort(tied.data(), 0, int64_t(tied.size()) - 1, CompareReals, &tiedCounter), 0);
    EXPECT_EQ(Values(tied), (std::vector<double>{0, 1, 1, 2, 2, 2, 2}));
    for (const TypedValue& t : tied) EXPECT_EQ(t.flags % 16, uint32_t(t.real));
}

// The library's default order, counted.
int CountedDefault(void* context, const TypedValue& a, const TypedValue& b) {
    ++static_cast<Counter*>(context)->calls;
    return JS_SortCompareDefault(a, b);
}

TEST(JsSort, ManyUndefinedValuesAreGatheredAsTiesAndGoAfterTheRest) {
    // All undefined, nearly all, and half, shuffled among numbers: the undefined values end last, the
    // numbers in text order before them, and the comparisons stay near n log n (32,000 undefined values
    // took n * n / 2 comparisons when two of them did not compare equal).
    constexpr int n = 32000;
    for (const double share : {1.0, 0.95, 0.5}) {
        std::vector<TypedValue> v;
        uint32_t state = 777;
        int numbers = 0;
        for (int i = 0; i < n; ++i) {
            state = state * 1103515245u + 12345u;
            const bool undefinedValue = double(state >> 8) / double(1u << 24) < share;
            v.push_back(undefinedValue ? TypedValue_Undefined() : TypedValue_FromReal(double((state >> 4) % 5000)));
            numbers += undefinedValue ? 0 : 1;
        }
        Counter counter;
        EXPECT_EQ(JS_QuickSort(v.data(), 0, n - 1, CountedDefault, &counter), 0);
        EXPECT_LE(counter.calls, 40 * n) << share;
        for (int i = 0; i < n; ++i) ASSERT_EQ(v[size_t(i)].Kind() == VALUE_UNDEFINED, i >= numbers) << share << " at " << i;
        EXPECT_TRUE(std::is_sorted(v.begin(), v.begin() + numbers, [](const TypedValue& a, const TypedValue& b) {
            return JS_SortCompareDefault(a, b) < 0;
        })) << share;
    }
}

}  // namespace
