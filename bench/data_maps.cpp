// Maps: adding and finding string keys (in insertion and in shuffled order), walking number keys,
// and finding (and setting) sparse whole-number keys, against std::unordered_map.
#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "BenchTiming.h"
#include "data/DS_Map.h"
#include "data/DS_Tables.h"
#include "data/DS_Value.h"
#include "data/Function_Data_Structures.h"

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

// Keys as a game makes them: a word, often non-ASCII, joined to a number or
// a second word, 3 to 40 bytes long.
std::vector<std::string> GameKeys(long n, uint32_t seed) {
    static const char* const kWords[] = {"item",  "enemy",      "player", "score_",    "lvl",       "inst",
                                         "köln",  "straße",     "ñandú",  "日本",      "игрок",     "x",
                                         "tile_", "background", "sfx",    "achievement_unlocked_", "λ", "save"};
    std::mt19937 random(seed);
    std::vector<std::string> keys;
    keys.reserve(static_cast<size_t>(n));
    std::unordered_map<std::string, int> seen;
    while (static_cast<long>(keys.size()) < n) {
        std::string key = kWords[random() % std::size(kWords)];
        if (random() % 3 == 0) key += kWords[random() % std::size(kWords)];
        key += "_" + std::to_string(random() % (static_cast<uint32_t>(n) * 8 + 16));
        if (seen.emplace(key, 0).second) keys.push_back(key);
    }
    return keys;
}

// Text keys found in a shuffled order (a game rarely reads its keys in the
// order it wrote them), with key values made apart from the stored ones.
void ShuffledTextFind(long n) {
    const std::vector<std::string> names = GameKeys(n, 2026);
    std::vector<size_t> order(names.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    std::vector<TypedValue> probes(names.size());
    std::vector<std::string> probeNames(names.size());
    CDS_Map map;
    std::unordered_map<std::string, double> reference;
    for (size_t i = 0; i < names.size(); ++i) {
        TypedValue key = TypedValue_Undefined();
        TypedValue_MakeString(key, names[i].c_str());
        map.Add(key, TypedValue_FromReal(static_cast<double>(i)));
        DS_ReleaseValue(key);
        reference.emplace(names[i], static_cast<double>(i));
    }
    // The probes are made after the map is filled, in the order they are asked.
    for (size_t i = 0; i < order.size(); ++i) {
        TypedValue_Reset(probes[i]);
        TypedValue_MakeString(probes[i], names[order[i]].c_str());
        probeNames[i] = names[order[i]];
    }
    const bench::Pair find = bench::Compare(
        [&] {
            double sum = 0;
            for (const TypedValue& probe : probes) sum += map.FindValue(probe)->real;
            bench::Keep(sum);
        },
        [&] {
            double sum = 0;
            for (const std::string& probe : probeNames) sum += reference.find(probe)->second;
            bench::Keep(sum);
        },
        5);
    bench::LinePerItem("ds_map find, text keys, shuffled (per key)", n, find.ours, find.reference, static_cast<double>(n));
    for (TypedValue& p : probes) DS_ReleaseValue(p);
}

// Whole-number keys that are not 0..n-1 (ids, cells of a sparse grid,
// scores), found in a shuffled order, half of them missing; the reference
// is a hash map of doubles as a table-based interpreter keeps numbers.
void SparseWholeFind(long n) {
    std::mt19937 random(11);
    std::vector<double> keys;
    std::unordered_map<double, double> reference;
    CDS_Map map;
    while (static_cast<long>(keys.size()) < n) {
        const double key = static_cast<double>(random() % 100000000u) - 1000.0;
        if (!reference.emplace(key, static_cast<double>(keys.size())).second) continue;
        map.Add(TypedValue_FromReal(key), TypedValue_FromReal(static_cast<double>(keys.size())));
        keys.push_back(key);
    }
    std::vector<double> probes;
    for (double key : keys) {
        probes.push_back(key);
        probes.push_back(key + 100000000.0);  // missing
    }
    std::shuffle(probes.begin(), probes.end(), std::mt19937(5));
    const bench::Pair find = bench::Compare(
        [&] {
            double sum = 0;
            for (double probe : probes)
                if (const TypedValue* v = map.FindValue(TypedValue_FromReal(probe))) sum += v->real;
            bench::Keep(sum);
        },
        [&] {
            double sum = 0;
            for (double probe : probes) {
                const auto it = reference.find(probe);
                if (it != reference.end()) sum += it->second;
            }
            bench::Keep(sum);
        },
        5);
    bench::LinePerItem("ds_map find, sparse whole keys, shuffled", n, find.ours, find.reference,
                       static_cast<double>(probes.size()));
}

// A row of whole keys: a fresh map each round, every key of `sets` set in
// its order, set again (a new value for a key there), then `finds` found,
// through the built-ins as a game calls them; the reference is a hash map of
// doubles.
void SetSetFindRow(const char* work, long n, const std::vector<double>& sets, const std::vector<double>& finds) {
    TypedValue made = TypedValue_Undefined();
    std::unordered_map<double, double>* reference = nullptr;
    auto destroy = [&] {
        if (made.Kind() != VALUE_REAL) return;
        TypedValue index = made, ignored = TypedValue_FromReal(0.0);
        F_ds_map_destroy(ignored, nullptr, nullptr, 1, &index);
        made = TypedValue_Undefined();
    };
    const bench::Pair pair = bench::Compare(
        [&] {
            F_ds_map_create(made, nullptr, nullptr, 0, nullptr);
            double sum = 0;
            for (int pass = 0; pass < 2; ++pass)
                for (size_t i = 0; i < sets.size(); ++i) {
                    TypedValue args[3] = {made, TypedValue_FromReal(sets[i]), TypedValue_FromReal(static_cast<double>(i + pass))};
                    TypedValue answer = TypedValue_FromReal(0.0);
                    F_ds_map_set(answer, nullptr, nullptr, 3, args);
                }
            for (double key : finds) {
                TypedValue args[2] = {made, TypedValue_FromReal(key)};
                TypedValue found = TypedValue_FromReal(0.0);
                F_ds_map_find_value(found, nullptr, nullptr, 2, args);
                if (found.Kind() == VALUE_REAL) sum += found.real;
            }
            bench::Keep(sum);
        },
        [&] {
            reference = new std::unordered_map<double, double>();
            double sum = 0;
            for (int pass = 0; pass < 2; ++pass)
                for (size_t i = 0; i < sets.size(); ++i) (*reference)[sets[i]] = static_cast<double>(i + pass);
            for (double key : finds) {
                const auto it = reference->find(key);
                if (it != reference->end()) sum += it->second;
            }
            bench::Keep(sum);
        },
        5,
        [&] {
            destroy();
            delete reference;
            reference = nullptr;
        });
    destroy();
    delete reference;
    bench::LinePerItem(work, n, pair.ours, pair.reference, static_cast<double>(sets.size() * 2 + finds.size()));
}

// Whole-number keys a game makes up (ids, cells, scores: spread out, some
// below zero), set and then found through the built-ins as a game calls
// them, each in a shuffled order of its own; half the finds are for keys the
// map does not hold. A fresh map each round, so the sets add and the map
// grows as a game's does; then every key set again.
void SparseWholeSetFind(long n) {
    std::mt19937 random(static_cast<uint32_t>(n) * 31u + 3u);
    std::vector<double> keys;
    std::unordered_map<double, double> seen;
    while (static_cast<long>(keys.size()) < n) {
        const double key = static_cast<double>(static_cast<int64_t>(random() % (static_cast<uint32_t>(n) * 40u)) -
                                               static_cast<int64_t>(n) * 4);
        if (seen.emplace(key, 0.0).second) keys.push_back(key);
    }
    std::vector<double> sets = keys;
    std::shuffle(sets.begin(), sets.end(), std::mt19937(17));
    std::vector<double> finds;
    for (double key : keys) {
        finds.push_back(key);
        finds.push_back(key + static_cast<double>(n) * 40.0);  // missing
    }
    std::shuffle(finds.begin(), finds.end(), std::mt19937(23));
    SetSetFindRow("ds_map set, set, find: sparse whole, shuffled", n, sets, finds);
}

// Whole-number keys that fill half of a range in a shuffled order (ids handed
// out and half of them dropped, cells of a half-full grid): set, set again
// and found, half the finds for the range's other keys (the holes).
void HalfRangeSetFind(long n) {
    std::vector<double> all;
    for (long i = 0; i < 2 * n; ++i) all.push_back(static_cast<double>(i));
    std::shuffle(all.begin(), all.end(), std::mt19937(static_cast<uint32_t>(n) + 7u));
    const std::vector<double> sets(all.begin(), all.begin() + n);
    std::vector<double> finds = all;  // the keys and the holes
    std::shuffle(finds.begin(), finds.end(), std::mt19937(29));
    SetSetFindRow("ds_map set, set, find: half a range, shuffled", n, sets, finds);
}

}  // namespace

int main() {
    bench::Header("Maps (reference: std::unordered_map<std::string, double>, for whole keys <double, double>)");
    for (long n : {10000L, 100000L, 1000000L}) AddAndFind(n);
    for (long n : {10000L, 100000L, 1000000L}) NumberWalk(n);
    for (long n : {1000L, 10000L, 100000L}) ShuffledTextFind(n);
    for (long n : {1000L, 10000L, 100000L}) SparseWholeFind(n);
    for (long n : {1000L, 10000L, 100000L, 1000000L}) SparseWholeSetFind(n);
    for (long n : {1000L, 10000L, 100000L, 1000000L}) HalfRangeSetFind(n);
    return 0;
}
