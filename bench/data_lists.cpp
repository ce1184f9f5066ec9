// Lists: ds_list_sort of reals and of texts against std::stable_sort.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "BenchTiming.h"
#include "data/DS_List.h"
#include "data/DS_Value.h"

namespace {

// The fixed seed repeats the same values on every run, so figures from two builds can be compared.
void SortReals(long n) {
    std::mt19937 random(7);
    std::vector<double> values(static_cast<size_t>(n));
    // Dividing by 7 gives mostly fractions, from 0 to 999999 / 7 = 142857.
    for (double& d : values) d = static_cast<double>(random() % 1000000) / 7.0;
    CDS_List list;
    std::vector<double> copy;
    const bench::Pair t = bench::Compare(
        [&] { list.Sort(true); },
        [&] { std::stable_sort(copy.begin(), copy.end()); }, 3,
        [&] {
            // Both sorts work in place, so list and copy are refilled from the untouched values;
            // otherwise a later round would sort sorted data.
            list.Clear();
            for (double d : values) list.Add(TypedValue_FromReal(d));
            copy = values;
        });
    bench::LinePerItem("ds_list_sort ascending, reals (per element)", n, t.ours, t.reference, static_cast<double>(n));
}

void SortTexts(long n) {
    std::mt19937 random(9);
    std::vector<std::string> values(static_cast<size_t>(n));
    // Numbers are not padded, so text order is not number order: descending puts "name9" before
    // "name10".
    for (std::string& s : values) s = "name" + std::to_string(random() % 1000000);
    CDS_List list;
    std::vector<std::string> copy;
    const bench::Pair t = bench::Compare(
        [&] { list.Sort(false); },
        [&] { std::stable_sort(copy.begin(), copy.end(), std::greater<>()); }, 3,
        [&] {
            list.Clear();
            for (const std::string& s : values) {
                TypedValue v = TypedValue_Undefined();
                TypedValue_MakeString(v, s.c_str());
                list.Add(v);
                // Each refill makes n strings, so the local hold is dropped once the string is
                // added.
                DS_ReleaseValue(v);
            }
            copy = values;
        });
    bench::LinePerItem("ds_list_sort descending, texts (per element)", n, t.ours, t.reference, static_cast<double>(n));
}

}  // namespace

int main() {
    bench::Header("Lists (reference: std::stable_sort)");
    // Comparisons per element grow with log2 n, about 10 at 1000 and 17 at 100000.
    for (long n : {1000L, 10000L, 100000L}) SortReals(n);
    for (long n : {1000L, 10000L, 100000L}) SortTexts(n);
    return 0;
}
