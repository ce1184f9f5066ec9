// Maps: adding and finding string keys, and walking number keys, against std::unordered_map.
#include <string>
#include <unordered_map>
#include <vector>

#include "BenchTiming.h"
#include "data/DS_Map.h"
#include "data/DS_Value.h"

namespace {

void AddAndFind(long n) {
    std::vector<std::string> names;
    // Keys to add and, made apart with the same texts, keys to find (a game
    // rarely looks up with the very string it stored).
    std::vector<TypedValue> keys(static_cast<size_t>(n)), probes(static_cast<size_t>(n));
    for (long i = 0; i < n; ++i) {
        names.push_back("item_" + std::to_string(i * 2654435761u % 1000000007u));
        TypedValue_Reset(keys[static_cast<size_t>(i)]);
        TypedValue_MakeString(keys[static_cast<size_t>(i)], names.back().c_str());
        TypedValue_Reset(probes[static_cast<size_t>(i)]);
        TypedValue_MakeString(probes[static_cast<size_t>(i)], names.back().c_str());
    }
    CDS_Map* map = nullptr;
    std::unordered_map<std::string, double>* reference = nullptr;
    const bench::Pair add = bench::Compare(
        [&] {
            map = new CDS_Map();
            for (long i = 0; i < n; ++i) map->Add(keys[static_cast<size_t>(i)], TypedValue_FromReal(static_cast<double>(i)));
        },
        [&] {
            reference = new std::unordered_map<std::string, double>();
            for (long i = 0; i < n; ++i) reference->emplace(names[static_cast<size_t>(i)], static_cast<double>(i));
        },
        3,
        [&] {
            delete map;
            delete reference;
        });
    bench::LinePerItem("ds_map add, string keys (per key)", n, add.ours, add.reference, static_cast<double>(n));
    const bench::Pair find = bench::Compare(
        [&] {
            double sum = 0;
            for (long i = 0; i < n; ++i) sum += map->Find(probes[static_cast<size_t>(i)])->value.real;
            bench::Keep(sum);
        },
        [&] {
            double sum = 0;
            for (long i = 0; i < n; ++i) sum += reference->find(names[static_cast<size_t>(i)])->second;
            bench::Keep(sum);
        },
        3);
    bench::LinePerItem("ds_map find, string keys (per key)", n, find.ours, find.reference, static_cast<double>(n));
    const bench::Pair walk = bench::Compare(
        [&] {
            long count = 0;
            for (CDS_MapEntry* e = map->FindFirst(); e; e = map->FindNext(e->key)) ++count;
            bench::Keep(count);
        },
        [&] {
            long count = 0;
            for (auto it = reference->begin(); it != reference->end(); ++it) ++count;
            bench::Keep(count);
        },
        3);
    bench::LinePerItem("ds_map find_first/find_next walk (per key)", n, walk.ours, walk.reference, static_cast<double>(n));
    delete map;
    delete reference;
    for (TypedValue& k : keys) DS_ReleaseValue(k);
    for (TypedValue& k : probes) DS_ReleaseValue(k);
}

// Walking a map keyed by numbers: each step looks for the first key equal to
// the given one (numbers equal within the epsilon may hash apart).
void NumberWalk(long n) {
    CDS_Map map;
    std::unordered_map<double, double> reference;
    for (long i = 0; i < n; ++i) {
        const double key = static_cast<double>(i * 2654435761u % 1000000007u) / 4.0;
        map.Add(TypedValue_FromReal(key), TypedValue_FromReal(static_cast<double>(i)));
        reference.emplace(key, static_cast<double>(i));
    }
    const bench::Pair walk = bench::Compare(
        [&] {
            long count = 0;
            for (CDS_MapEntry* e = map.FindFirst(); e; e = map.FindNext(e->key)) ++count;
            bench::Keep(count);
        },
        [&] {
            long count = 0;
            for (auto it = reference.begin(); it != reference.end(); ++it) ++count;
            bench::Keep(count);
        },
        3);
    bench::LinePerItem("ds_map find_next walk, number keys (per key)", n, walk.ours, walk.reference, static_cast<double>(n));
}

}  // namespace

int main() {
    bench::Header("Maps (reference: std::unordered_map<std::string, double>)");
    for (long n : {10000L, 100000L, 1000000L}) AddAndFind(n);
    for (long n : {10000L, 100000L, 1000000L}) NumberWalk(n);
    return 0;
}
