// Maps: keys told apart after the hash, iteration order, copies and marks.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "DSFixture.h"
#include "core/Common_Hash.h"
#include "data/CrcCollisions.h"
#include "data/DS_List.h"
#include "data/DS_Map.h"
#include "data/Function_Data_Structures.h"

namespace {

std::vector<std::string> KeysInOrder(const CDS_Map& map) {
    std::vector<std::string> keys;
    for (CDS_MapEntry* e = map.FindFirst(); e; e = map.FindNext(e->key))
        keys.push_back(e->key.Kind() == VALUE_STRING ? TypedValue_GetText(e->key) : std::to_string(e->key.real));
    return keys;
}

}  // namespace

TEST_F(DSTest, MapAddKeepsTheFirstValueAndNumbersAreOneKey) {
    CDS_Map map;
    EXPECT_TRUE(map.Add(I32(3).v, Val("int").v));
    EXPECT_FALSE(map.Add(Val(3.0).v, Val("real").v));
    EXPECT_FALSE(map.Add(I64(3).v, Val("int64").v));
    EXPECT_EQ(map.Size(), 1);
    EXPECT_EQ(Val(map.Find(Val(3.0).v)->value).Text(), "int");

    EXPECT_FALSE(map.Replace(Val("new").v, Val(1).v));  // added all the same
    EXPECT_TRUE(map.Exists(Val("new").v));
    EXPECT_TRUE(map.Replace(Val("new").v, Val(2).v));
    EXPECT_EQ(map.Find(Val("new").v)->value.real, 2.0);

    // Set on a present key takes the given key as well.
    TypedValue previous = TypedValue_Undefined();
    map.Set(Val(3.0).v, Val("set").v, &previous);
    EXPECT_EQ(Val(previous).Text(), "int");
    DS_ReleaseValue(previous);
    EXPECT_EQ(map.Find(I32(3).v)->key.Kind(), VALUE_REAL);

    // Equal within the epsilon but hashed apart: two keys.
    CDS_Map close;
    close.Add(Val(2.0).v, Val(1).v);
    close.Add(Val(2.000000001).v, Val(2).v);
    EXPECT_EQ(close.Size(), 2);
}

TEST_F(DSTest, MapKeepsTwoKeysWithOneHashApart) {
    // Two texts whose CRC-32 values are equal.
    Val first("tNXiGIdL");
    Val second("Y9ehY8mR");
    ASSERT_EQ(ValueHash(first.v), ValueHash(second.v));

    CDS_Map map;
    EXPECT_TRUE(map.Add(first.v, Val(1).v));
    EXPECT_TRUE(map.Add(second.v, Val(2).v));
    EXPECT_EQ(map.Size(), 2);
    EXPECT_EQ(map.Find(first.v)->value.real, 1.0);
    EXPECT_EQ(map.Find(second.v)->value.real, 2.0);

    map.Set(second.v, Val(20).v, nullptr);
    EXPECT_EQ(map.Find(first.v)->value.real, 1.0);
    EXPECT_EQ(map.Find(second.v)->value.real, 20.0);

    map.Delete(second.v);
    EXPECT_EQ(map.Size(), 1);
    EXPECT_TRUE(map.Exists(first.v));
    EXPECT_FALSE(map.Exists(second.v));
    map.Delete(Val("absent").v);
    EXPECT_EQ(map.Size(), 1);
}

TEST_F(DSTest, MapIteratesByHashBucketThenInsertionOrder) {
    CDS_Map map;
    const char* keys[] = {"c", "a", "b", "d", "e"};
    for (const char* k : keys) map.Add(Val(k).v, Val(1).v);

    // Expected order: by (CRC AND 4095), ties in insertion order.
    std::vector<std::pair<uint32_t, std::string>> expected;
    for (const char* k : keys) expected.push_back({CRC32_String(k) & 4095u, k});
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    std::vector<std::string> order;
    for (const auto& e : expected) order.push_back(e.second);
    EXPECT_EQ(KeysInOrder(map), order);
    EXPECT_EQ(Val(map.FindLast()->key).Text(), order.back());
    EXPECT_EQ(map.FindNext(map.FindLast()->key), nullptr);
    EXPECT_EQ(map.FindPrevious(map.FindFirst()->key), nullptr);
    EXPECT_EQ(Val(map.FindPrevious(Val(order[2].c_str()).v)->key).Text(), order[1]);
    EXPECT_EQ(map.FindNext(Val("zz").v), nullptr);

    // One bucket: insertion order decides.
    CDS_Map single(1);
    for (const char* k : keys) single.Add(Val(k).v, Val(1).v);
    EXPECT_EQ(KeysInOrder(single), std::vector<std::string>(std::begin(keys), std::end(keys)));

    CDS_Map empty;
    EXPECT_EQ(empty.FindFirst(), nullptr);
    EXPECT_EQ(empty.FindLast(), nullptr);
    EXPECT_EQ(empty.FindNext(Val("a").v), nullptr);
}

// A map starts with one chain and deals its keys to more as they come: the
// walk stays that of the buckets (bucket, then insertion) at every size, for
// any bucket count, through deletions, keys set again and whole-number keys
// that a look at the order moves out of the dense part.
TEST_F(DSTest, MapOrderIsTheBucketsAsItsChainsGrow) {
    for (const int32_t buckets : {4096, 16, 10, 1, 1 << 16}) {
        CDS_Map map(buckets);
        const uint32_t mask = uint32_t(buckets - 1);
        struct Entry {
            uint32_t bucket;
            uint64_t seq;
            std::string name;
        };
        std::vector<Entry> model;
        uint64_t seq = 0;
        uint32_t random = 12345;
        auto next = [&random] { return random = random * 1103515245u + 12345u, random >> 8; };
        auto keyOf = [](const std::string& name) { return name[0] == '#' ? Val(std::stod(name.substr(1))) : Val(name.c_str()); };
        auto check = [&](size_t step) {
            std::vector<Entry> sorted = model;
            std::stable_sort(sorted.begin(), sorted.end(), [](const Entry& a, const Entry& b) {
                return a.bucket != b.bucket ? a.bucket < b.bucket : a.seq < b.seq;
            });
            std::vector<std::string> expected;
            for (const Entry& e : sorted)
                expected.push_back(e.name[0] == '#' ? std::to_string(std::stod(e.name.substr(1))) : e.name);
            ASSERT_EQ(KeysInOrder(map), expected) << buckets << " buckets, step " << step;
            for (size_t i = 1; i < sorted.size(); i += 7) {
                const CDS_MapEntry* before = map.FindPrevious(keyOf(sorted[i].name).v);
                ASSERT_NE(before, nullptr);
                EXPECT_EQ(expected[i - 1], before->key.Kind() == VALUE_STRING ? TypedValue_GetText(before->key)
                                                                              : std::to_string(before->key.real));
            }
        };
        for (size_t step = 1; step <= 3000; ++step) {
            const uint32_t pick = next();
            if (pick % 5 == 0 && !model.empty()) {
                const size_t at = next() % model.size();
                map.Delete(keyOf(model[at].name).v);
                model.erase(model.begin() + long(at));
            } else {
                // Texts, fractions (kept in the chains) and whole numbers (kept dense until the order is looked at).
                std::string name = pick % 3 == 0 ? "#" + std::to_string(next() % 4000)
                                   : pick % 3 == 1 ? "#" + std::to_string(next() % 4000) + ".5"
                                                   : "k" + std::to_string(next() % 5000);
                Val key = keyOf(name);
                if (map.Exists(key.v)) continue;
                map.Add(key.v, Val(1).v);
                model.push_back({ValueHash(key.v) & mask, ++seq, name});
            }
            if ((step & (step - 1)) == 0 || step % 1000 == 0) check(step);
        }
        check(0);
    }
}

TEST_F(DSTest, MapCopyRehashesIntoItsOwnBucketsAndSharesNestedLists) {
    const int32_t list = DS_AllocListIndex();
    DS_InstallList(list, new CDS_List());
    Val marked(static_cast<double>(list));
    marked.v.kind = DS_MARK_LIST;

    CDS_Map source;
    for (const char* k : {"alpha", "beta", "gamma", "delta"}) source.Add(Val(k).v, Val(1).v);
    source.Add(Val("nested").v, marked.v);

    CDS_Map small(16);
    small.Add(Val("old").v, Val(0).v);
    small.Copy(&source);
    EXPECT_EQ(small.Size(), 5);
    EXPECT_FALSE(small.Exists(Val("old").v));
    // The copy walks its own 16 buckets: keys come out by CRC AND 15.
    std::vector<std::string> got = KeysInOrder(small);
    ASSERT_EQ(got.size(), 5u);
    for (size_t i = 1; i < got.size(); ++i)
        EXPECT_LE(CRC32_String(got[i - 1].c_str()) & 15u, CRC32_String(got[i].c_str()) & 15u);

    EXPECT_EQ(small.Find(Val("nested").v)->value.kind, DS_MARK_LIST);
    small.Copy(nullptr);  // releases without acting on marks
    EXPECT_NE(DS_GetList(list), nullptr);
    source.Clear();
    EXPECT_EQ(DS_GetList(list), nullptr);
}

TEST_F(DSTest, CreateDsMapLetsTheTextWinAndKeepsTheFirstValue) {
    const int32_t index = CreateDsMap(3, "id", 4.0, static_cast<const char*>(nullptr), "status", 1.0, "done", "id",
                                      9.0, static_cast<const char*>(nullptr));
    CDS_Map* map = GetDsMapFromIndex(index);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->Size(), 2);
    EXPECT_EQ(map->Find(Val("id").v)->value.real, 4.0);
    EXPECT_EQ(Val(map->Find(Val("status").v)->value).Text(), "done");

    const int32_t empty = CreateDsMap(0);
    ASSERT_NE(GetDsMapFromIndex(empty), nullptr);
    EXPECT_TRUE(GetDsMapFromIndex(empty)->Empty());
    EXPECT_EQ(GetDsMapFromIndex(-1), nullptr);
    EXPECT_EQ(GetDsMapFromIndex(1000), nullptr);
}

TEST_F(DSTest, MapHashesAndIterationOrderAreThoseGamesWereMadeWith) {
    // Games that walk a map see its keys in this order; it follows from the
    // CRC-32 of each key, so both are pinned here as they have always been.
    struct Hashed {
        Val key;
        uint32_t hash;
    };
    const Hashed hashes[] = {
        {Val(""), 0xFFFFFFFFu},
        {Val("a"), 0x174841BCu},
        {Val("123456789"), 0x340BC6D9u},
        {Val("language_text_title"), 0xC26456D4u},
        {Val("a key long enough to pass sixty-four bytes, where the wide steps begin"), 0xF0589FF8u},
        {Val(0.0), 0x9ADD2096u},
        {Val(1.0), 0x3807EC16u},
        {Val(-2.5), 0x65D52722u},
        {I32(7), 0x0A763C5Bu},
    };
    for (const Hashed& h : hashes) EXPECT_EQ(ValueHash(h.key.v), h.hash) << std::hex << ValueHash(h.key.v);

    CDS_Map map;
    const char* names[] = {"score", "lives", "name", "x", "y", "hp", "level", "best", "sound", "music", "alpha", "beta"};
    for (const char* k : names) map.Add(Val(k).v, Val(1).v);
    for (double d : {0.0, 1.0, 2.5, -3.0, 100.0, 4096.0}) map.Add(Val(d).v, Val(2).v);
    std::string order;
    for (const std::string& k : KeysInOrder(map)) order += k + " ";
    EXPECT_EQ(order, "0.000000 lives name level 2.500000 alpha 100.000000 -3.000000 score x best y beta 1.000000 sound hp "
                     "music 4096.000000 ");
}

// Keys of one hash are told apart by the comparison on every road, the set
// and the delete too: each of two such keys is set and deleted on its own,
// whichever came first (taking the first node of the hash would overwrite or
// delete the other key, which a file can bring beside it at will).
TEST_F(DSTest, TwoKeysOfOneHashAreSetAndDeletedEachOnItsOwn) {
    auto real = [](uint64_t bits) {
        double d;
        std::memcpy(&d, &bits, 8);
        return Val(d);
    };
    const std::vector<uint64_t> words = crc_collisions::WordsOfCrc(2, 0x12345678u, 0x3FF00000u);
    const std::vector<uint64_t> pointers = crc_collisions::WordsOfCrc(2, 0x12345678u, 0x00007F00u);
    const std::vector<std::string> texts = crc_collisions::TextsOfCrc(2, 0x12345678u);
    struct Pair {
        const char* kinds;
        Val first, second;
    };
    const Pair pairs[] = {
        {"texts", Val(texts[0].c_str()), Val(texts[1].c_str())},
        {"reals", real(words[0]), real(words[1])},
        {"pointers", Val(TypedValue_FromPtr(reinterpret_cast<void*>(static_cast<uintptr_t>(pointers[0])))),
         Val(TypedValue_FromPtr(reinterpret_cast<void*>(static_cast<uintptr_t>(pointers[1]))))},
        {"64-bit ids of one double", I64(INT64_MAX), I64(INT64_MAX - 1)},
    };
    for (const Pair& p : pairs) {
        ASSERT_EQ(ValueHash(p.first.v), ValueHash(p.second.v)) << p.kinds;
        for (const bool secondFirst : {false, true}) {
            const Val& a = secondFirst ? p.second : p.first;  // the one added first
            const Val& b = secondFirst ? p.first : p.second;
            const Val map = Call(F_ds_map_create, {});
            Call(F_ds_map_add, {map, a, Val(1)});
            Call(F_ds_map_add, {map, b, Val(2)});
            Call(F_ds_map_set, {map, b, Val(20)});
            EXPECT_EQ(Call(F_ds_map_find_value, {map, a}).v.real, 1.0) << p.kinds;
            EXPECT_EQ(Call(F_ds_map_find_value, {map, b}).v.real, 20.0) << p.kinds;
            Call(F_ds_map_set, {map, a, Val(10)});
            EXPECT_EQ(Call(F_ds_map_find_value, {map, b}).v.real, 20.0) << p.kinds;
            Call(F_ds_map_delete, {map, b});
            EXPECT_EQ(Call(F_ds_map_size, {map}).v.real, 1.0) << p.kinds;
            EXPECT_EQ(Call(F_ds_map_find_value, {map, a}).v.real, 10.0) << p.kinds;
            EXPECT_EQ(Call(F_ds_map_exists, {map, b}).v.real, 0.0) << p.kinds;
            Call(F_ds_map_add, {map, b, Val(3)});
            Call(F_ds_map_delete, {map, a});
            EXPECT_EQ(Call(F_ds_map_find_value, {map, b}).v.real, 3.0) << p.kinds;
            EXPECT_EQ(Call(F_ds_map_exists, {map, a}).v.real, 0.0) << p.kinds;
            Call(F_ds_map_destroy, {map});
        }
    }
    EXPECT_EQ(Errors(), "");
}

namespace {

TypedValue NumberOfKind(uint32_t kind, double d) {
    TypedValue v = TypedValue_FromReal(d);
    v.kind = kind;
    return v;
}

}  // namespace

// The steps from a number key (find_next, find_previous) start at the first
// key in iteration order that compares equal to it, for keys of every size
// and kind: 64-bit ids, reals past 2^53 and 2^63, NaNs, infinities, bools past
// the int32 range, whose truncation saturates against an integer. Each answer
// is the walk's, and a walk of a map of 64-bit ids by its steps compares a
// few keys a step, not every key before it.
TEST_F(DSTest, StepsFromNumberKeysOfEverySizeAnswerAsTheWalk) {
    std::vector<Val> keys;
    uint64_t seed = 17;
    auto next = [&seed](uint64_t n) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return (seed >> 20) % n;
    };
    const double inf = HUGE_VAL, nan = std::nan("");
    for (int i = 0; i < 300; ++i) keys.push_back(I64(int64_t{1} << 60 | static_cast<int64_t>(next(1u << 30)) << 8));
    for (int i = 0; i < 100; ++i) keys.push_back(I64((int64_t{1} << 62) + i));  // ids that share doubles
    for (int i = 0; i < 40; ++i) keys.push_back(I64(INT64_MAX - i));
    for (int64_t i : {INT64_MIN, int64_t{0}, int64_t{1}, int64_t{-7}, int64_t{3000000000}}) keys.push_back(I64(i));
    for (int32_t i : {0, 1, INT32_MAX, INT32_MIN, 12345}) keys.push_back(I32(i));
    for (int i = 0; i < 100; ++i) keys.push_back(Val(static_cast<double>(next(1000)) / 8));
    for (int i = 0; i < 100; ++i) keys.push_back(Val(static_cast<double>(next(1000000)) * 1e17));
    for (double d : {9223372036854775808.0, 1e19, 1e300, -1e19, -9223372036854775808.0, inf, -inf, nan, 3e9, 2147483648.0,
                     4611686018427387904.0, 0.5})
        keys.push_back(Val(d));
    for (int i = 0; i < 6; ++i) {
        uint64_t bits = 0x7FF8000000000000ull | (next(1u << 30) + 1);
        double payload;
        std::memcpy(&payload, &bits, 8);
        keys.push_back(Val(payload));
    }
    for (double d : {1.0, 0.0, 3e9, -3e9, 1e19, inf, -inf, nan, 2147483647.5}) keys.push_back(Val(NumberOfKind(VALUE_BOOL, d)));
    std::vector<Val> asked = keys;
    for (int64_t i : {INT64_MAX, INT64_MIN, int64_t{0}, int64_t{1} << 62, int64_t{2147483647}}) asked.push_back(I64(i));
    for (int32_t i : {INT32_MAX, INT32_MIN, 0}) asked.push_back(I32(i));

    for (const double epsilon : {1e-8, 0.0, 0.5}) {
        g_DSEpsilon = epsilon;
        CDS_Map map;
        for (const Val& k : keys) map.Add(k.v, Val(1).v);
        for (int round = 0; round < 2; ++round) {
            std::vector<CDS_MapEntry*> order;
            for (CDS_MapNode* n = map.NextNode(nullptr); n; n = map.NextNode(n)) order.push_back(n->entry);
            for (const Val& k : asked) {
                size_t first = order.size();
                for (size_t i = 0; i < order.size() && first == order.size(); ++i)
                    if (CompareValues(order[i]->key, k.v, g_DSEpsilon) == 0) first = i;
                CDS_MapEntry* const after = first + 1 < order.size() ? order[first + 1] : nullptr;
                CDS_MapEntry* const before = first < order.size() && first > 0 ? order[first - 1] : nullptr;
                ASSERT_EQ(map.FindNext(k.v), after) << "epsilon " << epsilon << " kind " << k.Kind() << " " << k.v.real << " " << k.v.i64;
                ASSERT_EQ(map.FindPrevious(k.v), before) << "epsilon " << epsilon << " kind " << k.Kind() << " " << k.v.i64;
            }
            // Half the keys go (the index of numbers is kept up to date), and the steps are asked again.
            for (size_t i = 0; i < keys.size(); i += 2) map.Delete(keys[i].v);
        }
    }
    g_DSEpsilon = 1e-8;

    // A walk by steps over 3,000 ids a peer might send.
    CDS_Map ids;
    for (int i = 0; i < 3000; ++i) ids.Add(I64(int64_t{1} << 61 | static_cast<int64_t>(next(1u << 30)) << 10).v, Val(i).v);
    const uint64_t before = ids.KeyCompares();
    int walked = 0;
    for (CDS_MapEntry* e = ids.FindFirst(); e; e = ids.FindNext(e->key)) ++walked;
    EXPECT_EQ(walked, ids.Size());
    EXPECT_LT(ids.KeyCompares() - before, uint64_t{20} * 3000);
}
