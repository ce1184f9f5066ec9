// Maps look keys up through an index beside their chains: a big map must still
// iterate in bucket order (insertion order within a bucket) and find, replace
// and delete exactly the entries the chain walk would.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "DSFixture.h"
#include "core/Common_Hash.h"
#include "core/ValueCompare.h"
#include "core/MemoryManager.h"
#include "data/DS_Map.h"
#include "data/Function_Data_Structures.h"

namespace {

std::vector<std::string> Forward(const CDS_Map& map) {
    std::vector<std::string> keys;
    for (CDS_MapEntry* e = map.FindFirst(); e; e = map.FindNext(e->key)) keys.push_back(TypedValue_GetText(e->key));
    return keys;
}

std::vector<std::string> Backward(const CDS_Map& map) {
    std::vector<std::string> keys;
    for (CDS_MapEntry* e = map.FindLast(); e; e = map.FindPrevious(e->key)) keys.push_back(TypedValue_GetText(e->key));
    std::reverse(keys.begin(), keys.end());
    return keys;
}

// The order the chains give: by CRC-32 AND mask, then by insertion.
std::vector<std::string> ChainOrder(const std::vector<std::string>& inserted, uint32_t mask) {
    std::vector<std::string> keys = inserted;
    std::stable_sort(keys.begin(), keys.end(), [mask](const std::string& a, const std::string& b) {
        return (CRC32_String(a.c_str()) & mask) < (CRC32_String(b.c_str()) & mask);
    });
    return keys;
}

}  // namespace

TEST_F(DSTest, BigMapIteratesInChainOrderThroughAddsAndDeletes) {
    for (int32_t buckets : {4096, 16}) {
        CDS_Map map(buckets);
        std::vector<std::string> keys;
        for (int i = 0; i < 20000; ++i) {
            keys.push_back("key" + std::to_string(i * 7919 % 100003));
            ASSERT_TRUE(map.Add(Val(keys.back().c_str()).v, Val(i).v));
        }
        ASSERT_FALSE(map.Add(Val("key0").v, Val(-1).v));
        // Delete every third key, then add some back: they join their chains' tails.
        std::vector<std::string> kept;
        for (size_t i = 0; i < keys.size(); ++i) {
            if (i % 3 == 0)
                map.Delete(Val(keys[i].c_str()).v);
            else
                kept.push_back(keys[i]);
        }
        for (size_t i = 0; i < keys.size(); i += 30) {
            ASSERT_TRUE(map.Add(Val(keys[i].c_str()).v, Val(-2).v));
            kept.push_back(keys[i]);
        }
        ASSERT_EQ(map.Size(), static_cast<int32_t>(kept.size()));
        const std::vector<std::string> expected = ChainOrder(kept, static_cast<uint32_t>(buckets - 1));
        EXPECT_EQ(Forward(map), expected) << buckets;
        EXPECT_EQ(Backward(map), expected) << buckets;
        for (size_t i = 0; i < keys.size(); ++i) {
            const bool present = i % 3 != 0 || i % 30 == 0;
            CDS_MapEntry* e = map.Find(Val(keys[i].c_str()).v);
            ASSERT_EQ(e != nullptr, present) << keys[i];
            if (present) {
                ASSERT_EQ(e->value.real, i % 30 == 0 ? -2.0 : static_cast<double>(i)) << keys[i];
            }
        }
    }
}

// Appends leave the old tail's forward link to the next walk of its chain:
// appends, deletes (of the last key, of keys not yet linked, of linked ones),
// steps from any key, walks from either end and a mark, in any mix, must see
// the chains exactly as a model of bucket then insertion order has them.
TEST_F(DSTest, ChainsStayInOrderWhateverMixOfAppendsDeletesAndStepsComes) {
    for (int32_t buckets : {1, 8, 4096}) {
        CDS_Map map(buckets);
        const uint32_t mask = static_cast<uint32_t>(buckets - 1);
        std::mt19937 random(static_cast<uint32_t>(buckets) * 11u + 1u);
        std::vector<std::string> present;  // in insertion order
        int made = 0;
        for (int step = 0; step < 6000; ++step) {
            const uint32_t roll = random() % 100;
            if (roll < 55 || present.empty()) {
                present.push_back("ch" + std::to_string(made++ * 7919 % 100003) + "\xc3\xa9");
                ASSERT_TRUE(map.Add(Val(present.back().c_str()).v, Val(made).v));
            } else if (roll < 80) {
                // The newest key (a chain's tail) as often as any other.
                const size_t at = roll < 62 ? present.size() - 1 : random() % present.size();
                map.Delete(Val(present[at].c_str()).v);
                present.erase(present.begin() + static_cast<std::ptrdiff_t>(at));
            } else {
                const std::vector<std::string> order = ChainOrder(present, mask);
                if (roll < 90) {
                    // One step from a key anywhere in the order.
                    const size_t at = random() % order.size();
                    CDS_MapEntry* next = map.FindNext(Val(order[at].c_str()).v);
                    if (at + 1 == order.size()) {
                        ASSERT_EQ(next, nullptr) << step;
                    } else {
                        ASSERT_NE(next, nullptr) << step;
                        ASSERT_STREQ(TypedValue_GetText(next->key), order[at + 1].c_str()) << step;
                    }
                    CDS_MapEntry* previous = map.FindPrevious(Val(order[at].c_str()).v);
                    if (at == 0) {
                        ASSERT_EQ(previous, nullptr) << step;
                    } else {
                        ASSERT_NE(previous, nullptr) << step;
                        ASSERT_STREQ(TypedValue_GetText(previous->key), order[at - 1].c_str()) << step;
                    }
                } else if (roll < 95) {
                    ASSERT_EQ(Forward(map), order) << step;
                } else {
                    ASSERT_EQ(Backward(map), order) << step;
                    std::vector<uint8_t> marks(16);
                    map.Mark(marks.data(), static_cast<int32_t>(marks.size()));  // walks every chain forward
                }
            }
            ASSERT_EQ(map.Size(), static_cast<int32_t>(present.size()));
        }
        EXPECT_EQ(Forward(map), ChainOrder(present, mask)) << buckets;
        char* written = map.WriteToString();
        CDS_Map read;
        ASSERT_TRUE(read.ReadFromString(written, false));
        MemoryManager::Free(written);
        EXPECT_EQ(read.Size(), map.Size());
        for (const std::string& key : present) EXPECT_NE(read.Find(Val(key.c_str()).v), nullptr) << key;
    }
}

TEST_F(DSTest, EntriesOfOneHashAreFoundInChainOrder) {
    // Two entries with one key (a text read back can hold them): the first in
    // its chain answers until it is deleted.
    CDS_Map map(1);
    const Val key("twin");
    map.Insert(ValueHash(key.v), key.v, Val(1).v);
    map.Add(Val("other").v, Val(5).v);
    map.Insert(ValueHash(key.v), key.v, Val(2).v);
    EXPECT_EQ(map.Find(key.v)->value.real, 1.0);
    EXPECT_EQ(map.FindNext(key.v)->value.real, 5.0);  // after the first twin
    map.Delete(key.v);
    EXPECT_EQ(map.Find(key.v)->value.real, 2.0);
    EXPECT_EQ(map.FindPrevious(key.v)->value.real, 5.0);
    map.Delete(key.v);
    EXPECT_EQ(map.Find(key.v), nullptr);
    EXPECT_EQ(map.Size(), 1);
}

TEST_F(DSTest, NumericKeysEqualAcrossHashesStepFromTheFirstInOrder) {
    // 2.0 and 2.000000001 hash apart but compare equal: stepping from either
    // starts at whichever of the two comes first in iteration order.
    CDS_Map map;
    map.Add(Val(2.0).v, Val("a").v);
    map.Add(Val(2.000000001).v, Val("b").v);
    map.Add(Val("z").v, Val("c").v);
    map.Add(Val(7.0).v, Val("d").v);
    std::vector<CDS_MapEntry*> order;
    for (CDS_MapNode* n = map.NextNode(nullptr); n; n = map.NextNode(n)) order.push_back(n->entry);
    ASSERT_EQ(order.size(), 4u);
    size_t first = 0;
    while (!(order[first]->key.Kind() == VALUE_REAL && order[first]->key.real < 3)) ++first;
    CDS_MapEntry* after = first + 1 < order.size() ? order[first + 1] : nullptr;
    CDS_MapEntry* before = first > 0 ? order[first - 1] : nullptr;
    for (double d : {2.0, 2.000000001}) {
        EXPECT_EQ(map.FindNext(Val(d).v), after) << d;
        EXPECT_EQ(map.FindPrevious(Val(d).v), before) << d;
    }
    EXPECT_EQ(map.FindNext(Val(3.0).v), nullptr);
}

namespace {

// The answers of stepping from a key by walking every entry: the first entry in
// iteration order equal to the key, then its neighbour.
struct Steps {
    CDS_MapEntry* next;
    CDS_MapEntry* previous;
    bool found;
};

Steps WalkSteps(const CDS_Map& map, const TypedValue& key) {
    CDS_MapNode* before = nullptr;
    for (CDS_MapNode* n = map.NextNode(nullptr); n; before = n, n = map.NextNode(n)) {
        if (CompareValues(n->entry->key, key, g_DSEpsilon) != 0) continue;
        CDS_MapNode* after = map.NextNode(n);
        return {after ? after->entry : nullptr, before ? before->entry : nullptr, true};
    }
    return {nullptr, nullptr, false};
}

std::string NumberKey(const Val& key) {
    switch (key.Kind()) {
        case VALUE_INT32: return std::to_string(key.v.i32);
        case VALUE_INT64: return std::to_string(key.v.i64);
        default: return std::to_string(key.v.real);
    }
}

}  // namespace

// Stepping from a number key finds the first equal key through an index by
// value; its answers must be those of the walk for every number kind, for keys
// equal within the epsilon or across kinds, for odd values, after changes to
// the map and to the epsilon.
TEST_F(DSTest, NumberKeyStepsAnswerAsTheWalk) {
    std::mt19937 random(25);
    // Maps without integer keys take a shorter road (a key far enough from
    // every other real is the only one equal to itself): both roads are checked.
    for (const bool integers : {true, false})
    for (int32_t buckets : {4096, 8}) {
        SCOPED_TRACE(integers ? "with integer keys" : "reals only");
        CDS_Map map(buckets);
        std::vector<Val> keys;
        auto add = [&](const Val& key) {
            map.Insert(ValueHash(key.v), key.v, Val(static_cast<int>(keys.size())).v);
            keys.push_back(key);
        };
        // Clusters of keys equal to a multiple of 6 within the epsilon or across kinds.
        for (int i = 0; i < 3000; ++i) {
            const int base = i - i % 6;
            switch (i % 6) {
                case 0: add(Val(static_cast<double>(base))); break;
                case 1: add(Val(base + 1e-9)); break;  // hashed apart from base
                case 2: add(integers ? I32(base) : Val(base + 0.5)); break;
                case 3: add(integers ? I64(base) : Val(base - 1e-9)); break;
                case 4: add(Val(static_cast<double>(random() % 1000) / 7.0)); break;
                default: add(Val(("s" + std::to_string(i)).c_str())); break;
            }
        }
        for (double odd : {double(NAN), double(INFINITY), -double(INFINITY), 1e300, 9.1e18, -3e9}) add(Val(odd));
        add(Bool(true));
        add(Val(TypedValue_FromBool(false)));
        add(Val(16777217.0));  // single precision cannot tell it from 16777216
        if (integers) {
            add(I64(INT64_MAX));
            add(I64(INT64_MIN));
            add(I32(INT32_MAX));
            add(I32(INT32_MIN));
            add(I32(16777216));
        }

        auto check = [&](const char* stage) {
            std::vector<Val> queries;
            for (const Val& k : keys)
                if (k.Kind() != VALUE_STRING) queries.push_back(k);
            for (double q : {0.5, -0.5, 2999.5, 1e-9, 2.9999999, 123456.0, 0.99999999999, 4e15, 1e17})
                queries.push_back(Val(q));
            queries.push_back(I64(7));
            queries.push_back(I32(-1));
            queries.push_back(Bool(true));
            for (const Val& q : queries) {
                const Steps walk = WalkSteps(map, q.v);
                ASSERT_EQ(map.FindNext(q.v), walk.next) << stage << " kind " << q.Kind() << " " << NumberKey(q);
                if (walk.found) {
                    ASSERT_EQ(map.FindPrevious(q.v), walk.previous) << stage << " " << NumberKey(q);
                }
            }
        };
        check("built");
        // Changes once the index exists: deletions, new keys, a key replaced by an equal number of another kind.
        for (size_t i = 0; i < keys.size(); i += 4) map.Delete(keys[i].v);
        for (int i = 0; i < 200; ++i) add(Val(i * 15 + 0.25));
        for (int i = 0; i < 3000; i += 6) add(Val(i + 0.5 + 2e-9));  // a near twin for keys that stood alone
        TypedValue twelveAsBool = TypedValue_FromReal(12);
        twelveAsBool.kind = VALUE_BOOL;
        map.Set(integers ? I32(10).v : twelveAsBool, Val("x").v, nullptr);
        map.Set(Val(11.0).v, Val("y").v, nullptr);
        check("changed");
        g_DSEpsilon = 0.3;
        check("wide epsilon");
        g_DSEpsilon = 0;
        check("no epsilon");
        g_DSEpsilon = 1e-8;
        map.Clear();
        EXPECT_EQ(map.FindNext(Val(1.0).v), nullptr);
        keys.clear();
        add(Val(1.0));
        add(Val(2.0));
        check("cleared");
    }
}

// Whole numbers in order lie side by side in the index (their slots follow from
// the number the hash gives back): a map filled with a counter, its negatives
// and its halves must find, miss, delete and iterate exactly as the chains say,
// through every growth; and keys of one hash must still meet in one probe run.
TEST_F(DSTest, CounterKeysAreFoundMissedAndStepInChainOrder) {
    CDS_Map map(64);
    const int n = 30000;
    for (int i = 0; i < n; ++i) {
        ASSERT_TRUE(map.Add(Val(i).v, Val(i).v));
        ASSERT_TRUE(map.Add(I32(-1 - i).v, Val(-1 - i).v));
        if (i % 4 == 0) {
            ASSERT_TRUE(map.Add(Val(i + 0.5).v, Val(i + 0.5).v));
        }
    }
    for (int i = 0; i < n; i += 3) map.Delete(Val(i).v);
    for (int i = 0; i < n; ++i) {
        CDS_MapEntry* e = map.Find(Val(i).v);
        ASSERT_EQ(e != nullptr, i % 3 != 0) << i;
        if (e) {
            ASSERT_EQ(e->value.real, i);
        }
        ASSERT_NE(map.Find(I32(-1 - i).v), nullptr) << i;
        ASSERT_EQ(map.Find(Val(i + 0.25).v), nullptr) << i;
    }
    EXPECT_EQ(map.Find(Val(n).v), nullptr);
    EXPECT_EQ(map.Find(I32(n).v), nullptr);

    // Numbers with all eight bytes in use (a tenth), added and half deleted
    // again: a deletion finds its slot from the hash alone.
    for (int i = 0; i < 2000; ++i) ASSERT_TRUE(map.Add(Val(i + 0.1).v, Val("tenth").v));
    for (int i = 0; i < 2000; i += 2) map.Delete(Val(i + 0.1).v);
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(map.Find(Val(i + 0.1).v) != nullptr, i % 2 == 1) << i;
    for (int i = 1; i < 2000; i += 2) map.Delete(Val(i + 0.1).v);

    // Iteration: by bucket (the CRC-32 of the double), then by insertion.
    std::vector<std::pair<uint32_t, int>> expected;  // (bucket, insertion rank)
    int rank = 0;
    std::vector<double> byRank;
    for (int i = 0; i < n; ++i) {
        for (double d : {double(i), double(-1 - i), i + 0.5}) {
            const bool present = d == i ? i % 3 != 0 : d < 0 || i % 4 == 0;
            if (!present) continue;
            expected.push_back({ValueHash(Val(d).v) & 63u, rank++});
            byRank.push_back(d);
        }
    }
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<double> walked, wanted;
    for (CDS_MapEntry* e = map.FindFirst(); e; e = map.FindNext(e->key)) walked.push_back(e->value.real);
    for (const auto& [bucket, r] : expected) wanted.push_back(byRank[static_cast<size_t>(r)]);
    EXPECT_EQ(walked, wanted);

    // A key stored under a whole number's hash but another value (as a text
    // read back can hold it) is a twin of that number: found after it, in order.
    const uint32_t hashOf7 = ValueHash(Val(7.0).v);
    map.Insert(hashOf7, Val(7.000000001).v, Val("twin").v);
    EXPECT_EQ(map.Find(Val(7.0).v)->value.real, 7.0);
    map.Delete(Val(7.0).v);
    ASSERT_NE(map.Find(Val(7.0).v), nullptr);
    EXPECT_EQ(map.Find(Val(7.0).v)->value.Kind(), VALUE_STRING);
    map.Delete(Val(7.0).v);
    EXPECT_EQ(map.Find(Val(7.0).v), nullptr);
}

// A map of many keys spans several runs of node blocks, the index naming each
// block by its run and place: keys deleted in every run (a whole stretch of
// one among them) leave blocks that later keys of other kinds take again, in
// any run, and each key must still be found with its own value, the index
// growing through it all, and the chains give the order; a clear starts the
// runs over.
TEST_F(DSTest, KeysAcrossManyRunsOfBlocksAreFoundAfterFreedBlocksAreTakenAgain) {
    CDS_Map map(1024);
    const int n = 200000;
    auto gone = [](int i) { return i % 5 == 2 || (i >= 70000 && i < 80000); };
    for (int i = 0; i < n; ++i) ASSERT_TRUE(map.Add(Val(i).v, Val(i).v));
    std::vector<std::string> texts;
    for (int i = 0; i < n; ++i)
        if (gone(i)) map.Delete(Val(i).v);
    for (int i = 0; i < n; ++i)
        if (gone(i) && i % 2 == 0) {
            texts.push_back("t" + std::to_string(i));
            ASSERT_TRUE(map.Add(Val(texts.back().c_str()).v, Val(-i).v));
        }
    // More keys than the freed blocks: the rest go to new runs.
    for (int i = n; i < n + 60000; ++i) ASSERT_TRUE(map.Add(Val(i).v, Val(i).v));
    int kept = 0;
    for (int i = 0; i < n + 60000; ++i) {
        CDS_MapEntry* e = map.Find(Val(i).v);
        const bool present = i >= n || !gone(i);
        ASSERT_EQ(e != nullptr, present) << i;
        if (present) {
            ASSERT_EQ(e->value.real, i) << i;
            ++kept;
        }
    }
    for (size_t k = 0; k < texts.size(); ++k) {
        CDS_MapEntry* e = map.Find(Val(texts[k].c_str()).v);
        ASSERT_NE(e, nullptr) << texts[k];
        ASSERT_EQ(e->value.real, -std::stod(texts[k].substr(1))) << texts[k];
    }
    ASSERT_EQ(map.Size(), kept + static_cast<int32_t>(texts.size()));

    // Iteration: by bucket, then by insertion.
    struct Placed {
        uint32_t bucket;
        int rank;
        double value;
    };
    std::vector<Placed> expected;
    int rank = 0;
    for (int i = 0; i < n; ++i)
        if (!gone(i)) expected.push_back({ValueHash(Val(i).v) & 1023u, rank++, double(i)});
    for (const std::string& t : texts)
        expected.push_back({ValueHash(Val(t.c_str()).v) & 1023u, rank++, -std::stod(t.substr(1))});
    for (int i = n; i < n + 60000; ++i) expected.push_back({ValueHash(Val(i).v) & 1023u, rank++, double(i)});
    std::stable_sort(expected.begin(), expected.end(), [](const Placed& a, const Placed& b) { return a.bucket < b.bucket; });
    std::vector<double> walked, wanted;
    for (CDS_MapNode* node = map.NextNode(nullptr); node; node = map.NextNode(node)) walked.push_back(node->entry->value.real);
    for (const Placed& p : expected) wanted.push_back(p.value);
    EXPECT_EQ(walked, wanted);

    map.Clear();
    EXPECT_EQ(map.Find(Val(5).v), nullptr);
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(map.Add(Val(i * 3).v, Val(i).v));
    for (int i = 0; i < 300; ++i) {
        CDS_MapEntry* e = map.Find(Val(i).v);
        ASSERT_EQ(e != nullptr, i % 3 == 0) << i;
        if (e) {
            ASSERT_EQ(e->value.real, i / 3);
        }
    }
}

// The map built-ins answer a whole-number real key from the index's
// placement without the key's hash (and without the general reading of the
// arguments): the same calls on a twin map through the map's general
// methods must give the same answers, flags and kinds included, and leave
// the same entries in the same order, whatever else the map holds: keys of
// other kinds and other bits of equal value, a twin stored under a whole
// number's hash, the kept number index, -0, the size limit of the path, an
// epsilon of 0 or NaN, and results that hold a text.
TEST_F(DSTest, WholeNumberKeysThroughTheBuiltinsAnswerAsTheGeneralPath) {
    std::mt19937 random(70);
    for (double epsilon : {1e-8, 0.0, std::nan("")}) {
        g_DSEpsilon = epsilon;
        const Val index = Call(F_ds_map_create, {});
        CDS_Map* quick = DS_GetMap(static_cast<int32_t>(index.v.real));
        CDS_Map general;
        const uint32_t hashOf7 = ValueHash(Val(7.0).v);
        quick->Insert(hashOf7, Val(7.000000001).v, Val("twin").v);
        general.Insert(hashOf7, Val(7.000000001).v, Val("twin").v);
        const std::vector<Val> keys = {Val(0.0),       Val(-0.0),      Val(1),          Val(7),
                                       Val(-5),        Val(40),        Val(2097151.0),  Val(-2097151.0),
                                       Val(2097152.0), Val(3.5),       Val(3.000000001), I32(3),
                                       I64(12),        Bool(true),     Val("3"),        Val(1e300)};
        for (int step = 0; step < 4000; ++step) {
            const size_t pick = random() % keys.size();
            Val key = random() % 4 == 0 ? Val(static_cast<int>(random() % 600) - 100) : keys[pick];
            key.v.flags = random() % 3 == 0 ? 0x10u : 0u;
            const Val value = random() % 5 == 0 ? Val("text") : Val(static_cast<int>(random() % 1000));
            // A result that holds a text sends every call down the general path.
            Val result = random() % 6 == 0 ? Val("held") : Val();
            TypedValue args[3];
            DS_CopyValue(args[0], index.v);
            DS_CopyValue(args[1], key.v);
            DS_CopyValue(args[2], value.v);
            // Steps (op 5) come last: until then the map keeps no number index.
            const int op = static_cast<int>(random() % (step < 3000 ? 5 : 6));
            auto run = [&]() -> Val {
                switch (op) {
                    case 0:
                        F_ds_map_add(result.v, nullptr, nullptr, 3, args);
                        return Val(general.Add(key.v, value.v) ? 1 : 0);
                    case 1:
                        F_ds_map_set(result.v, nullptr, nullptr, 3, args);
                        general.Set(key.v, value.v, nullptr);
                        return Val(result.v);  // the result is left as it was
                    case 2:
                        F_ds_map_replace(result.v, nullptr, nullptr, 3, args);
                        return Val(general.Replace(key.v, value.v) ? 1 : 0);
                    case 3:
                        F_ds_map_exists(result.v, nullptr, nullptr, 2, args);
                        return Val(general.Exists(key.v) ? 1 : 0);
                    case 4: {
                        F_ds_map_find_value(result.v, nullptr, nullptr, 2, args);
                        const CDS_MapEntry* e = general.Find(key.v);
                        return e ? Val(e->value) : Val();
                    }
                    default: {
                        // A step from a number key makes the map keep its number index.
                        F_ds_map_find_next(result.v, nullptr, nullptr, 2, args);
                        const CDS_MapEntry* e = general.FindNext(key.v);
                        return e ? Val(e->key) : Val();
                    }
                }
            };
            const Val expected = run();
            for (TypedValue& a : args) DS_ReleaseValue(a);
            ASSERT_EQ(result.v.Kind(), expected.v.Kind()) << step << " op " << op;
            ASSERT_EQ(result.v.flags, expected.v.flags) << step << " op " << op;
            if (result.v.Kind() == VALUE_STRING) {
                ASSERT_EQ(result.Text(), expected.Text()) << step << " op " << op;
            } else if (result.v.Kind() != VALUE_UNDEFINED) {
                ASSERT_EQ(std::memcmp(&result.v.real, &expected.v.real, 8), 0) << step << " op " << op;
            }
        }
        ASSERT_EQ(quick->Size(), general.Size()) << epsilon;
        CDS_MapNode* a = quick->NextNode(nullptr);
        CDS_MapNode* b = general.NextNode(nullptr);
        for (; a && b; a = quick->NextNode(a), b = general.NextNode(b)) {
            for (auto [x, y] : {std::pair{&a->entry->key, &b->entry->key}, std::pair{&a->entry->value, &b->entry->value}}) {
                ASSERT_EQ(x->kind, y->kind) << epsilon;
                ASSERT_EQ(x->flags, y->flags) << epsilon;
                if (x->Kind() == VALUE_STRING) {
                    ASSERT_STREQ(TypedValue_GetText(*x), TypedValue_GetText(*y)) << epsilon;
                } else {
                    ASSERT_EQ(std::memcmp(&x->real, &y->real, 8), 0) << epsilon;
                }
            }
        }
        EXPECT_EQ(a, nullptr);
        EXPECT_EQ(b, nullptr);
        char* written[2] = {quick->WriteToString(), general.WriteToString()};
        EXPECT_STREQ(written[0], written[1]) << epsilon;
        for (char* text : written) MemoryManager::Free(text);
        Call(F_ds_map_destroy, {index});
    }
}

// A text key is compared through its node's own copy of the text's address:
// a set that gives a present key a new holder (the old one then freed and its
// memory taken again by other texts), a delete and a block taken again by
// another key must leave every key found by its bytes, and only by them.
TEST_F(DSTest, TextKeysAreFoundByTheirBytesAfterTheirHoldersChange) {
    CDS_Map map;
    std::vector<std::string> names;
    for (int i = 0; i < 300; ++i) names.push_back("key_" + std::to_string(i) + (i % 3 ? "_ü" : ""));
    for (size_t i = 0; i < names.size(); ++i) map.Add(Val(names[i].c_str()).v, Val(static_cast<int>(i)).v);
    // Every third key set again from a holder of its own; the holder the map had is freed.
    for (size_t i = 0; i < names.size(); i += 3) map.Set(Val(names[i].c_str()).v, Val(1000 + static_cast<int>(i)).v, nullptr);
    std::vector<Val> filler;
    for (int i = 0; i < 300; ++i) filler.emplace_back(("XXXX_" + std::to_string(i) + "_filler").c_str());
    // Every fifth key deleted, and other keys take the freed blocks.
    for (size_t i = 0; i < names.size(); i += 5) map.Delete(Val(names[i].c_str()).v);
    for (int i = 0; i < 60; ++i) map.Add(Val(("new_" + std::to_string(i)).c_str()).v, Val(-i).v);
    for (size_t i = 0; i < names.size(); ++i) {
        const TypedValue* value = map.FindValue(Val(names[i].c_str()).v);
        if (i % 5 == 0) {
            EXPECT_EQ(value, nullptr) << names[i];
            continue;
        }
        ASSERT_NE(value, nullptr) << names[i];
        EXPECT_EQ(value->real, i % 3 == 0 ? 1000.0 + static_cast<double>(i) : static_cast<double>(i)) << names[i];
    }
    for (int i = 0; i < 60; ++i) {
        const TypedValue* value = map.FindValue(Val(("new_" + std::to_string(i)).c_str()).v);
        ASSERT_NE(value, nullptr) << i;
        EXPECT_EQ(value->real, -static_cast<double>(i));
    }
    // Texts that share a prefix, or stop short, are other keys; an empty text is a key of its own.
    ASSERT_NE(map.FindValue(Val("key_3").v), nullptr);
    EXPECT_EQ(map.FindValue(Val("key_3").v)->real, 1003.0);
    EXPECT_EQ(map.FindValue(Val("key_3_").v), nullptr);
    EXPECT_EQ(map.FindValue(Val("key_1_").v), nullptr);
    EXPECT_EQ(map.FindValue(Val("key_1_ü_").v), nullptr);
    EXPECT_EQ(map.FindValue(Val("key_").v), nullptr);
    EXPECT_EQ(map.FindValue(Val("").v), nullptr);
    map.Add(Val("").v, Val(5).v);
    ASSERT_NE(map.FindValue(Val("").v), nullptr);
    EXPECT_EQ(map.FindValue(Val("").v)->real, 5.0);
    EXPECT_EQ(map.Size(), 300 - 60 + 60 + 1);
}
