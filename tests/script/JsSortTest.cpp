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

}  // namespace
