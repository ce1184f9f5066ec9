// Maps: adding and finding string keys (in insertion and in shuffled order), walking number keys,
// and finding (and setting) sparse whole-number keys, against std::unordered_map; text keys that all
// share one CRC-32 (as a hostile file, peer or server would send them) beside ordinary keys of the
// same shape, added, found and decoded from JSON; keys of every other kind that share one CRC-32 (pointers,
// reals past 2^53 and past 2^63, NaNs, 64-bit integers, bools past the int32 range, as a ds text form
// carries them) read by ds_map_read and found, beside keys of the same kinds and spread hashes
// (`kinds [N [ROUNDS]]` runs these rows alone, with walks by find_next over 64-bit ids and wide reals).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "BenchTiming.h"
#include "data/CrcCollisions.h"
#include "data/DS_Map.h"
#include "data/Json_Convert.h"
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

// Adds `names` to a fresh map and finds them in a shuffled order with key
// values made apart; the times of the two in seconds (best of `repeats`).
bench::Pair AddThenFind(const std::vector<std::string>& names, int repeats) {
    std::vector<TypedValue> keys(names.size()), probes(names.size());
    std::vector<size_t> order(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        TypedValue_Reset(keys[i]);
        TypedValue_MakeString(keys[i], names[i].c_str());
        order[i] = i;
    }
    std::shuffle(order.begin(), order.end(), std::mt19937(static_cast<uint32_t>(names.size())));
    for (size_t i = 0; i < names.size(); ++i) {
        TypedValue_Reset(probes[i]);
        TypedValue_MakeString(probes[i], names[order[i]].c_str());
    }
    bench::Pair best{1e300, 1e300};
    for (int r = 0; r < repeats; ++r) {
        CDS_Map* map = nullptr;
        best.ours = std::min(best.ours, bench::TimeOnce(
                                            [&] {
                                                map = new CDS_Map();
                                                for (size_t i = 0; i < keys.size(); ++i)
                                                    map->Add(keys[i], TypedValue_FromReal(static_cast<double>(i)));
                                            },
                                            1));
        best.reference = std::min(best.reference, bench::TimeOnce(
                                                      [&] {
                                                          double sum = 0;
                                                          for (const TypedValue& p : probes)
                                                              if (const TypedValue* v = map->FindValue(p)) sum += v->real;
                                                          bench::Keep(sum);
                                                      },
                                                      1));
        delete map;
    }
    for (TypedValue& k : keys) DS_ReleaseValue(k);
    for (TypedValue& k : probes) DS_ReleaseValue(k);
    return best;
}

// Text keys of one CRC-32 (a counter, non-ASCII prefix, eight solved letters)
// against ordinary keys of the same shape and length, added and then found
// shuffled; the last column of the "one-CRC / ordinary" lines is the ratio
// of the crafted keys' time to the ordinary keys'.
void CraftedTextKeys(long n, int repeats) {
    const std::vector<std::string> crafted = crc_collisions::SameCrc(static_cast<size_t>(n), "schlüssel_");
    const std::vector<std::string> ordinary = crc_collisions::SameShape(static_cast<size_t>(n), "schlüssel_");
    const bench::Pair bad = AddThenFind(crafted, repeats);
    const bench::Pair good = AddThenFind(ordinary, repeats);
    // std::unordered_map with the crafted keys (its hash is not the CRC).
    std::vector<std::string> shuffled = crafted;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(3));
    double refAdd = 1e300, refFind = 1e300;
    for (int r = 0; r < repeats; ++r) {
        std::unordered_map<std::string, double> reference;
        refAdd = std::min(refAdd, bench::TimeOnce(
                                      [&] {
                                          for (size_t i = 0; i < crafted.size(); ++i)
                                              reference.emplace(crafted[i], static_cast<double>(i));
                                      },
                                      1));
        refFind = std::min(refFind, bench::TimeOnce(
                                        [&] {
                                            double sum = 0;
                                            for (const std::string& s : shuffled) sum += reference.find(s)->second;
                                            bench::Keep(sum);
                                        },
                                        1));
    }
    const double items = static_cast<double>(n);
    bench::LinePerItem("ds_map add, one-CRC keys / unordered_map", n, bad.ours, refAdd, items);
    bench::LinePerItem("ds_map add, ordinary keys / unordered_map", n, good.ours, refAdd, items);
    bench::LinePerItem("ds_map add, one-CRC / ordinary keys", n, bad.ours, good.ours, items);
    bench::LinePerItem("ds_map find, one-CRC keys / unordered_map", n, bad.reference, refFind, items);
    bench::LinePerItem("ds_map find, ordinary keys / unordered_map", n, good.reference, refFind, items);
    bench::LinePerItem("ds_map find, one-CRC / ordinary keys", n, bad.reference, good.reference, items);
}

// A JSON object of about `bytes` bytes whose member names are the given
// keys, each with a small number: json_decode of it, one-CRC names against
// ordinary ones of the same shape.
std::string JsonOfNames(const std::vector<std::string>& names) {
    std::string text = "{";
    for (size_t i = 0; i < names.size(); ++i) {
        if (i) text += ',';
        text += '"' + names[i] + "\":" + std::to_string(i % 1000);
    }
    return text + "}";
}

void CraftedJsonDecode(size_t bytes, int repeats) {
    // Each member is the name (10 + 5 + 8 bytes, "ü" two), quotes, colon, number and comma.
    const size_t members = bytes / 32;
    const std::string bad = JsonOfNames(crc_collisions::SameCrc(members, "schlüssel_"));
    const std::string good = JsonOfNames(crc_collisions::SameShape(members, "schlüssel_"));
    auto decode = [](const std::string& text) {
        const int32_t index = JsonDecodeText(text.c_str(), -1);
        TypedValue args[1] = {TypedValue_FromReal(index)}, ignored = TypedValue_FromReal(0.0);
        F_ds_map_destroy(ignored, nullptr, nullptr, 1, args);
    };
    const bench::Pair pair = bench::Compare([&] { decode(bad); }, [&] { decode(good); }, repeats);
    bench::LinePerItem("json_decode, one-CRC / ordinary names", static_cast<long>(bad.size()), pair.ours, pair.reference,
                       static_cast<double>(members));
    std::printf("%-44s %12zu %11.3f s  %11.3f s\n", "  (the whole decode)", members, pair.ours, pair.reference);
}

// ---- Keys of one hash of every kind ---------------------------------------------

// A map's ds text form (the current form, 402) of the keys, each with the real of its place.
std::string MapText(const std::vector<TypedValue>& keys) {
    std::string text;
    auto bytes = [&text](const void* data, size_t n) {
        static const char kDigits[] = "0123456789ABCDEF";
        for (size_t i = 0; i < n; ++i) {
            const uint8_t b = static_cast<const uint8_t*>(data)[i];
            text += kDigits[b >> 4];
            text += kDigits[b & 15];
        }
    };
    auto int32 = [&](int32_t v) { bytes(&v, 4); };
    int32(402);
    int32(static_cast<int32_t>(keys.size()));
    for (size_t i = 0; i < keys.size(); ++i) {
        int32(static_cast<int32_t>(keys[i].kind));
        bytes(&keys[i].i64, 8);  // the real, the pointer's address or the integer: eight bytes each
        int32(VALUE_REAL);
        const double value = static_cast<double>(i);
        bytes(&value, 8);
    }
    return text;
}

TypedValue KeyOfBits(uint32_t kind, uint64_t bits) {
    TypedValue key;
    key.i64 = static_cast<int64_t>(bits);
    key.flags = 0;
    key.kind = kind;
    return key;
}

// ds_map_read of the text, then a find of every key in a shuffled order: the best of `rounds`.
bench::Pair ReadThenFind(const std::vector<TypedValue>& keys, int rounds) {
    const std::string text = MapText(keys);
    std::vector<TypedValue> shuffled = keys;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(5));
    bench::Pair best{1e300, 1e300};
    for (int r = 0; r < rounds; ++r) {
        CDS_Map map;
        best.ours = std::min(best.ours, bench::TimeOnce([&] { map.ReadFromString(text.c_str(), false); }, 1));
        if (map.Size() != static_cast<int32_t>(keys.size())) {
            std::fprintf(stderr, "bench_data_maps: ds_map_read kept %d of %zu keys\n", map.Size(), keys.size());
            std::exit(1);
        }
        best.reference = std::min(best.reference, bench::TimeOnce(
                                                      [&] {
                                                          long found = 0;
                                                          for (const TypedValue& k : shuffled) found += map.FindValue(k) != nullptr;
                                                          bench::Keep(found);
                                                      },
                                                      1));
    }
    return best;
}

void KindsOfOneHash(long n, int rounds) {
    const uint32_t crc = 0x5EED1E55u;
    const size_t count = static_cast<size_t>(n);
    struct Kind {
        const char* name;
        uint32_t kind;
        uint32_t high;  // the high words count from here (the low word solved for one CRC, or mixed)
        bool integer;   // the key is the int64 of the real the bits make
    };
    const Kind kinds[] = {
        {"pointers", VALUE_PTR, 0x00005500u, false},
        {"reals past 2^53", VALUE_REAL, 0x43400000u, false},
        {"reals past 2^63", VALUE_REAL, 0x43E00000u, false},
        {"NaNs", VALUE_REAL, 0x7FF80000u, false},
        {"int64s past 2^53", VALUE_INT64, 0x43400000u, true},
        {"bools past 2^31", VALUE_BOOL, 0x41F00000u, false},
    };
    for (const Kind& k : kinds) {
        const std::vector<uint64_t> crafted = crc_collisions::WordsOfCrc(count, crc, k.high);
        std::vector<TypedValue> bad, good;
        for (size_t i = 0; i < count; ++i) {
            uint64_t mixed = (i + 1) * 0x9E3779B97F4A7C15ull;
            mixed ^= mixed >> 29;
            const uint64_t spread = (crafted[i] & 0xFFFFFFFF00000000ull) | (mixed & 0xFFFFFFFFu);
            for (uint64_t bits : {crafted[i], spread}) {
                TypedValue key = KeyOfBits(k.kind, bits);
                if (k.integer) {
                    double real;
                    std::memcpy(&real, &bits, 8);
                    key.i64 = static_cast<int64_t>(real);
                }
                (bits == crafted[i] ? bad : good).push_back(key);
            }
        }
        const bench::Pair one = ReadThenFind(bad, rounds);
        const bench::Pair spread = ReadThenFind(good, rounds);
        char work[96];
        std::snprintf(work, sizeof work, "ds_map_read, one-hash / spread %s", k.name);
        bench::LinePerItem(work, n, one.ours, spread.ours, static_cast<double>(n));
        std::snprintf(work, sizeof work, "ds_map find, one-hash / spread %s", k.name);
        bench::LinePerItem(work, n, one.reference, spread.reference, static_cast<double>(n));
        std::printf("%-44s %12ld %11.3f s  %11.3f s\n", "  (the whole read)", n, one.ours, spread.ours);
        std::fflush(stdout);
    }
}

// find_first/find_next over n keys of spread hashes whose steps start from a
// number past the ordered range of a plain real: 64-bit ids, reals past 2^53, past 2^63.
void WideNumberWalks(long n) {
    struct Kind {
        const char* name;
        TypedValue (*make)(long i);
    };
    const Kind kinds[] = {
        {"find_next walk, int64 ids past 2^60", [](long i) { return TypedValue_FromInt64(int64_t{1} << 60 | (i * 7919) << 12); }},
        {"find_next walk, reals past 2^53", [](long i) { return TypedValue_FromReal(static_cast<double>(i) * 1e17 + 9e16); }},
        {"find_next walk, reals past 2^63", [](long i) { return TypedValue_FromReal(static_cast<double>(i + 1) * 1e19); }},
    };
    for (const Kind& k : kinds) {
        CDS_Map map;
        for (long i = 0; i < n; ++i) map.Add(k.make(i), TypedValue_FromReal(static_cast<double>(i)));
        long walked = 0;
        const double seconds = bench::TimeOnce(
            [&] {
                walked = 0;
                for (CDS_MapEntry* e = map.FindFirst(); e; e = map.FindNext(e->key)) ++walked;
            },
            1);
        if (walked != n) {
            std::fprintf(stderr, "bench_data_maps: the walk met %ld of %ld keys\n", walked, n);
            std::exit(1);
        }
        std::printf("%-44s %12ld %11.1f ns a step %9.3f s\n", k.name, n, seconds / static_cast<double>(n) * 1e9, seconds);
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // "kinds [N [ROUNDS]]": only the rows of keys of one hash of every other kind.
    if (argc > 1 && std::strcmp(argv[1], "kinds") == 0) {
        bench::Header("Maps, keys of one CRC-32 of every kind against spread ones (best of ROUNDS)");
        KindsOfOneHash(argc > 2 ? std::atol(argv[2]) : 32000L, argc > 3 ? std::atoi(argv[3]) : 1);
        WideNumberWalks(argc > 2 ? std::atol(argv[2]) : 32000L);
        return 0;
    }
    // "crafted [N [BYTES [ROUNDS]]]": only the rows of keys of one CRC, at N keys and a
    // JSON text of BYTES, the best of ROUNDS (one by default: without a bounded walk they take long).
    if (argc > 1 && std::strcmp(argv[1], "crafted") == 0) {
        bench::Header("Maps, keys of one CRC-32 (best of ROUNDS)");
        CraftedTextKeys(argc > 2 ? std::atol(argv[2]) : 40000L, argc > 4 ? std::atoi(argv[4]) : 1);
        CraftedJsonDecode(argc > 3 ? static_cast<size_t>(std::atol(argv[3])) : size_t{1} << 20, argc > 4 ? std::atoi(argv[4]) : 1);
        return 0;
    }
    bench::Header("Maps (reference: std::unordered_map<std::string, double>, for whole keys <double, double>)");
    for (long n : {10000L, 100000L, 1000000L}) AddAndFind(n);
    for (long n : {10000L, 100000L, 1000000L}) NumberWalk(n);
    for (long n : {1000L, 10000L, 100000L}) ShuffledTextFind(n);
    for (long n : {1000L, 10000L, 100000L}) SparseWholeFind(n);
    for (long n : {1000L, 10000L, 100000L, 1000000L}) SparseWholeSetFind(n);
    for (long n : {1000L, 10000L, 100000L, 1000000L}) HalfRangeSetFind(n);
    for (long n : {1000L, 10000L, 40000L}) CraftedTextKeys(n, 3);
    CraftedJsonDecode(size_t{1} << 20, 3);
    KindsOfOneHash(32000L, 3);
    WideNumberWalks(32000L);
    return 0;
}
