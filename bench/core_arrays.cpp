// Arrays: filling a[i] = i one element at a time against std::vector (up to
// 1M elements, which spans 32 rows).
#include <vector>

#include "BenchTiming.h"
#include "core/TypedValue.h"

namespace {

void Fill(long n) {
    const bench::Pair t = bench::Compare([&] {
        TypedValue a = TypedValue_Undefined();
        for (long i = 0; i < n; ++i) TypedValue_SetIndexed(a, TypedValue_FromReal(static_cast<double>(i)), static_cast<int32_t>(i));
        bench::Keep(a);
        TypedValue_Free(a);
    },
        [&] {
        std::vector<double> v;
        for (long i = 0; i < n; ++i) {
            if (static_cast<long>(v.size()) <= i) v.resize(static_cast<size_t>(i) + 1);
            v[static_cast<size_t>(i)] = static_cast<double>(i);
        }
        bench::Keep(v);
    });
    bench::LinePerItem("a[i] = i, growing from empty (per element)", n, t.ours, t.reference, static_cast<double>(n));
}

void Fill2D(long rows) {
    const bench::Pair t = bench::Compare([&] {
        TypedValue a = TypedValue_Undefined();
        for (long r = 0; r < rows; ++r)
            for (int c = 0; c < 4; ++c)
                TypedValue_SetIndexed(a, TypedValue_FromReal(1.0), static_cast<int32_t>(r * ARRAY_ROW_LENGTH + c));
        bench::Keep(a);
        TypedValue_Free(a);
    },
        [&] {
        std::vector<std::vector<double>> v;
        for (long r = 0; r < rows; ++r) {
            v.emplace_back();
            for (int c = 0; c < 4; ++c) v.back().push_back(1.0);
        }
        bench::Keep(v);
    });
    bench::LinePerItem("a[r, c] = 1 over rows of 4 (per element)", rows, t.ours, t.reference, static_cast<double>(rows * 4));
}

}  // namespace

int main() {
    bench::Header("Arrays (reference: std::vector)");
    for (long n : {320L, 3200L, 32000L}) Fill(n);
    Fill(1000000L);  // past one row: 32 rows filled in order
    for (long n : {100L, 1000L, 10000L}) Fill2D(n);
    return 0;
}
