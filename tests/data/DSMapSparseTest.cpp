// Whole-number keys that are not a counter's (ids, cells of a sparse grid,
// scores) go to the map's chains once its dense part may not grow for them
// (and back to the dense part when they come to fill a range of numbers);
// the quick calls the interpreter makes answer them from the map's index. Every answer, the entries' order, the
// written form and the values a destroyed map lets go must be what the
// built-ins give on a twin that never had a dense part.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "DSFixture.h"
#include "core/MemoryManager.h"
#include "data/DS_Map.h"
#include "data/DS_Tables.h"
#include "data/Function_Data_Structures.h"

namespace {

// Keys of the shapes a game makes, shuffled: a stride of 64 (cells), a
// stride of 4099 across 2^21 (keys that share their low bits modulo a
// table's size), a lattice (i * 7919 mod 1000003), negative ids, scattered
// numbers either side of 2^21 (whose doubles' low four bytes start to hold
// bits) and large ids.
std::vector<double> SparseGameKeys(uint32_t seed) {
    std::vector<double> keys;
    for (int i = 0; i < 300; ++i) keys.push_back(64.0 * i + 1.0);
    for (int i = 1; i < 1024; ++i) keys.push_back(4099.0 * i);
    for (int i = 1; i < 300; ++i) keys.push_back(static_cast<double>((i * 7919) % 1000003));
    for (int i = 1; i < 200; ++i) keys.push_back(-37.0 * i);
    std::mt19937 random(seed);
    for (int i = 0; i < 200; ++i) keys.push_back(static_cast<double>(2097152 - 100 + static_cast<int>(random() % 200)));
    for (int i = 0; i < 200; ++i) keys.push_back(static_cast<double>(random() % 4000000000u) - 2e9);
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    std::shuffle(keys.begin(), keys.end(), random);
    return keys;
}

std::string SparseWritten(const CDS_Map& map) {
    char* text = map.WriteToString();
    std::string out = text != nullptr ? text : "";
    MemoryManager::Free(text);
    return out;
}

// The keys' bits and the values in iteration order.
std::vector<uint64_t> SparseWalk(const CDS_Map& map) {
    std::vector<uint64_t> walk;
    for (const CDS_MapNode* node = map.NextNode(nullptr); node; node = map.NextNode(node)) {
        uint64_t bits[2];
        std::memcpy(&bits[0], &node->entry->key.real, 8);
        std::memcpy(&bits[1], &node->entry->value.real, 8);
        walk.insert(walk.end(), {bits[0], node->entry->key.kind, bits[1], node->entry->value.kind});
    }
    return walk;
}

void SparseCall(Builtin f, int32_t map, double key, double value, int argc, TypedValue* answer) {
    TypedValue args[3] = {TypedValue_FromReal(map), TypedValue_FromReal(key), TypedValue_FromReal(value)};
    *answer = TypedValue_FromReal(0.0);
    f(*answer, nullptr, nullptr, argc, args);
}

int32_t SparseNewMap() {
    TypedValue made = TypedValue_Undefined();
    F_ds_map_create(made, nullptr, nullptr, 0, nullptr);
    return static_cast<int32_t>(made.real);
}

}  // namespace

// Sets in a shuffled order (new keys, then new values for keys there), finds,
// exists and adds in another with half the keys missing, under precisions
// that allow the quick answers: the quick map (asked through the loop's set
// and find and the call's quick answer) and its twin (the built-ins) answer
// alike, and the quick calls do answer nearly every call.
TEST_F(DSTest, SparseWholeKeysThroughTheQuickCallsAnswerAsTheBuiltins) {
    for (const double precision : {1e-8, 0.0, 0.5, 3.0}) {
        const std::string where = "precision " + std::to_string(precision);
        DS_SetPrecision(precision);
        const int32_t quickIndex = SparseNewMap();
        const int32_t twinIndex = SparseNewMap();
        CDS_Map* quick = DS_GetMap(quickIndex);
        CDS_Map* twin = DS_GetMap(twinIndex);
        twin->StopDense();
        const std::vector<double> keys = SparseGameKeys(7);
        int asked = 0, answered = 0;
        for (int pass = 0; pass < 2; ++pass) {
            for (size_t i = 0; i < keys.size(); ++i) {
                const TypedValue key = TypedValue_FromReal(keys[i]);
                const TypedValue value = TypedValue_FromReal(static_cast<double>(i * 3 + pass));
                TypedValue answer;
                ++asked;
                if (quick->QuickSet<true>(key, value))
                    ++answered;
                else
                    SparseCall(F_ds_map_set, quickIndex, keys[i], value.real, 3, &answer);
                SparseCall(F_ds_map_set, twinIndex, keys[i], value.real, 3, &answer);
            }
        }
        EXPECT_FALSE(quick->DenseOn()) << where;
        // Each key, its neighbour below (mostly missing), and a few keys with a fraction.
        std::vector<double> probes = keys;
        for (size_t i = 0; i < keys.size(); ++i) probes.push_back(keys[i] - (i % 10 == 0 ? 0.25 : 1.0));
        std::shuffle(probes.begin(), probes.end(), std::mt19937(11));
        for (size_t i = 0; i < probes.size(); ++i) {
            const double key = probes[i];
            const std::string at = where + " key " + std::to_string(key);
            TypedValue expected, got;
            // The loop's find of a real.
            SparseCall(F_ds_map_find_value, twinIndex, key, 0, 2, &expected);
            ++asked;
            // (nullptr: the loop calls the built-in, as the twin did.)
            if (const TypedValue* found = quick->QuickFindReal<true>(TypedValue_FromReal(key))) {
                ++answered;
                ASSERT_EQ(expected.Kind(), VALUE_REAL) << at;
                EXPECT_EQ(found->real, expected.real) << at;
            }
            // The call's quick answers: find, exists, then an add (of half the keys).
            const MapQuickOp ops[] = {MAP_QUICK_FIND_VALUE, MAP_QUICK_EXISTS, MAP_QUICK_ADD};
            const Builtin builtins[] = {F_ds_map_find_value, F_ds_map_exists, F_ds_map_add};
            for (int o = 0; o < (i % 2 ? 3 : 2); ++o) {
                const TypedValue args[3] = {TypedValue_FromReal(quickIndex), TypedValue_FromReal(key),
                                            TypedValue_FromReal(static_cast<double>(i))};
                ++asked;
                if (DS_MapQuickCall(ops[o], args, &got))
                    ++answered;
                else
                    SparseCall(builtins[o], quickIndex, key, static_cast<double>(i), o == 2 ? 3 : 2, &got);
                SparseCall(builtins[o], twinIndex, key, static_cast<double>(i), o == 2 ? 3 : 2, &expected);
                ASSERT_EQ(got.Kind(), expected.Kind()) << at << " op " << o;
                if (got.Kind() == VALUE_REAL) {
                    EXPECT_EQ(got.real, expected.real) << at << " op " << o;
                }
            }
        }
        // Every key here is a finite real: the quick calls answer all but the
        // sets that came while the dense part was on and the loop's finds of
        // missing keys (which the loop leaves to the built-in).
        EXPECT_GT(answered * 5, asked * 4) << where;
        EXPECT_EQ(quick->Size(), twin->Size()) << where;
        EXPECT_EQ(SparseWritten(*quick), SparseWritten(*twin)) << where;
        EXPECT_EQ(SparseWalk(*quick), SparseWalk(*twin)) << where;
        DS_DestroyMap(quickIndex);
        DS_DestroyMap(twinIndex);
    }
}

// The loop's set and find work a real key's index word out from its bits
// in place: the word the map gives every finite real (whole or not, either
// side of 2^21 and 2^31, -0, 2^53, the smallest), none for NaN or infinities.
TEST_F(DSTest, TheLoopsRealWordIsTheMapsOwn) {
    std::vector<double> reals = {0.0, -0.0, 1.0, -1.0, 0.5, -0.5, 0.1, 2097151.0, 2097152.0, 2097153.0, 4193277.0,
                                 2147483647.0, 2147483648.0, -2147483647.0, -2147483648.0, -2147483649.0,
                                 4294967295.0, 9007199254740992.0, 9007199254740993.0, 1e300, -1e-300, 5e-324,
                                 std::nan(""), INFINITY, -INFINITY};
    for (int e = 0; e < 64; ++e) {
        const double power = std::ldexp(1.0, e);
        for (const double d : {power, power + 1, power - 1, -(power + 3), power * 1.25, power + 0.5})
            reals.push_back(d);
    }
    std::mt19937_64 random(5);
    for (int i = 0; i < 200000; ++i) {
        // Any bits, and whole numbers below 2^31 in size (most keys).
        const uint64_t bits = random();
        double d;
        std::memcpy(&d, &bits, 8);
        reals.push_back(i % 2 ? d : static_cast<double>(static_cast<int32_t>(bits)));
    }
    for (const double d : reals) {
        const TypedValue key = TypedValue_FromReal(d);
        uint32_t mapWord = 0, loopWord = 0;
        const bool mapHas = CDS_Map::RealWord(key, &mapWord);
        ASSERT_EQ(CDS_Map::FiniteRealWord(key, &loopWord), mapHas) << d;
        ASSERT_EQ(mapHas, std::isfinite(d)) << d;
        if (mapHas) {
            ASSERT_EQ(loopWord, mapWord) << d;
        }
    }
}

// Where the built-in's general path must run, the quick calls leave the call
// to it and change nothing: a precision that is no distance, a map whose
// number keys are kept by value (after a step from a number key), a value
// that is not a number, NaN and infinite keys.
TEST_F(DSTest, SparseWholeKeysLeaveTheUnusualCasesToTheBuiltins) {
    const int32_t index = SparseNewMap();
    CDS_Map* map = DS_GetMap(index);
    TypedValue answer;
    for (double key : {64.0, 128.0, 7919.0, -37.0}) SparseCall(F_ds_map_set, index, key, key * 2, 3, &answer);
    ASSERT_FALSE(map->DenseOn());
    const std::string before = SparseWritten(*map);
    const TypedValue one = TypedValue_FromReal(1.0);
    const TypedValue* found = nullptr;

    // (No built-in sets such a precision; the map's own paths still guard against it.)
    g_DSEpsilon = std::nan("");
    EXPECT_FALSE(map->QuickSet<true>(TypedValue_FromReal(64.0), one));
    EXPECT_FALSE(map->QuickSet<true>(TypedValue_FromReal(65.0), one));
    EXPECT_EQ(map->QuickFindSlot(TypedValue_FromReal(64.0), &found), CDS_Map::QUICK_UNSURE);
    g_DSEpsilon = 1e-8;

    // NaN and the infinities equal no key, not even one of their own bits: each set adds one.
    EXPECT_FALSE(map->QuickSet<true>(TypedValue_FromReal(HUGE_VAL), one));
    EXPECT_FALSE(map->QuickSet<true>(TypedValue_FromReal(std::nan("")), one));
    EXPECT_EQ(map->QuickFindSlot(TypedValue_FromReal(-HUGE_VAL), &found), CDS_Map::QUICK_UNSURE);
    EXPECT_EQ(SparseWritten(*map), before);

    // A value that is not a number at a key: the quick find leaves it to the built-in.
    Val text("held");
    Call(F_ds_map_set, {Val(index), Val(7919.0), text});
    EXPECT_EQ(map->QuickFindReal<true>(TypedValue_FromReal(7919.0)), nullptr);
    TypedValue got;
    const TypedValue args[2] = {TypedValue_FromReal(index), TypedValue_FromReal(7919.0)};
    EXPECT_FALSE(DS_MapQuickCall(MAP_QUICK_FIND_VALUE, args, &got));
    // A number set over it through the quick set lets the text go.
    EXPECT_TRUE(map->QuickSet<true>(TypedValue_FromReal(7919.0), one));
    EXPECT_EQ(text.v.str->refCount, 1);
    const std::string numbers = SparseWritten(*map);

    // A step from a number key keeps number keys by value: a new value for a
    // key there is then the built-in's, which keeps that index up to date.
    SparseCall(F_ds_map_find_next, index, 64.0, 0, 2, &answer);
    EXPECT_FALSE(map->QuickSet<true>(TypedValue_FromReal(128.0), TypedValue_FromReal(5.0)));
    EXPECT_EQ(SparseWritten(*map), numbers);
    // A new key is added by the quick call, as by the built-in; the steps still see it.
    EXPECT_TRUE(map->QuickSet<true>(TypedValue_FromReal(100.0), one));
    ASSERT_NE(map->QuickFindReal<true>(TypedValue_FromReal(100.0)), nullptr);
    EXPECT_EQ(map->QuickFindReal<true>(TypedValue_FromReal(100.0))->real, 1.0);
    EXPECT_EQ(map->Size(), 5);

    DS_DestroyMap(index);
}

// A destroyed or cleared map lets go of every text it held, however the text
// came in: a new key, a new value over a number, a replace, a text key, or a
// write through an entry the map handed out (as the debugger writes one),
// beside keys a quick set added.
TEST_F(DSTest, SparseMapLetsGoOfItsTextsWhenDestroyed) {
    enum Way { NEW_KEY, OVER_NUMBER, REPLACE, TEXT_KEY, HANDED_ENTRY, FOUND_ENTRY, AFTER_CLEAR };
    for (const Way way : {NEW_KEY, OVER_NUMBER, REPLACE, TEXT_KEY, HANDED_ENTRY, FOUND_ENTRY, AFTER_CLEAR}) {
        const std::string where = "way " + std::to_string(way);
        Val text("a text the map holds");
        const int32_t index = SparseNewMap();
        CDS_Map* map = DS_GetMap(index);
        TypedValue answer;
        for (double key : {640.0, 7919.0, -37.0, 1000.0}) SparseCall(F_ds_map_set, index, key, 1.0, 3, &answer);
        ASSERT_FALSE(map->DenseOn()) << where;
        for (int k = 0; k < 50; ++k) ASSERT_TRUE(map->QuickSet<true>(TypedValue_FromReal(97.0 * k + 5000), TypedValue_FromReal(k)));
        switch (way) {
            case NEW_KEY: Call(F_ds_map_set, {Val(index), Val(123457.0), text}); break;
            case OVER_NUMBER: Call(F_ds_map_set, {Val(index), Val(7919.0), text}); break;
            case REPLACE: Call(F_ds_map_replace, {Val(index), Val(640.0), text}); break;
            case TEXT_KEY: Call(F_ds_map_set, {Val(index), text, Val(2.0)}); break;
            case HANDED_ENTRY: DS_AssignValue(map->FindFirst()->value, text.v); break;
            case FOUND_ENTRY: DS_AssignValue(map->Find(TypedValue_FromReal(1000.0))->value, text.v); break;
            case AFTER_CLEAR:
                Call(F_ds_map_set, {Val(index), Val(7919.0), text});
                map->Clear();
                EXPECT_EQ(text.v.str->refCount, 1) << where;
                for (double key : {640.0, 7919.0}) SparseCall(F_ds_map_set, index, key, 1.0, 3, &answer);
                for (int k = 0; k < 50; ++k) ASSERT_TRUE(map->QuickSet<true>(TypedValue_FromReal(97.0 * k + 5000), TypedValue_FromReal(k)));
                Call(F_ds_map_set, {Val(index), Val(-37.0), text});
                break;
        }
        EXPECT_EQ(text.v.str->refCount, 2) << where;
        DS_DestroyMap(index);
        EXPECT_EQ(text.v.str->refCount, 1) << where;
    }
}

namespace {

// Whole keys that come to fill part of a range [0, 2^k) as a game hands them
// out: a lattice (i * 7919 mod 100003, no two alike), a shuffled half of
// [0, 2^14), and cells of a grid a third full, each mixed with text keys,
// negative ids and far ids (which stay in the chains whatever the part holds).
std::vector<Val> GatherGameKeys(int shape, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<Val> keys;
    std::vector<double> numbers;
    if (shape == 0)
        for (int i = 0; i < 40000; ++i) numbers.push_back(static_cast<double>((i * 7919) % 100003));
    if (shape == 1) {
        for (int i = 0; i < 16384; ++i) numbers.push_back(i);
        std::shuffle(numbers.begin(), numbers.end(), random);
        numbers.resize(8192);
    }
    if (shape == 2)
        for (int i = 0; i < 65536; ++i)
            if (random() % 3 == 0) numbers.push_back(i);
    std::shuffle(numbers.begin(), numbers.end(), random);
    for (size_t i = 0; i < numbers.size(); ++i) {
        keys.emplace_back(numbers[i]);
        if (i % 97 == 0) keys.emplace_back(("cell " + std::to_string(i) + " straße").c_str());
        if (i % 89 == 0) keys.emplace_back(-1.0 - static_cast<double>(i));
        if (i % 83 == 0) keys.emplace_back(3e9 + static_cast<double>(i));
    }
    return keys;
}

}  // namespace

// A map whose dense part could not grow for a sparse key keeps its small
// whole keys there and the rest in its chains; once the chains' whole keys
// fill a range to a quarter, they move into the dense part. Through sets (the
// loop's quick set and the built-in), finds, deletes and sets again, every
// answer, the entries' order, the written form and the steps are those of a
// twin that keeps every key in its chains.
TEST_F(DSTest, WholeKeysFillingARangeMoveIntoTheDensePartInTheirOrder) {
    for (int shape = 0; shape < 3; ++shape) {
        const std::string where = "shape " + std::to_string(shape);
        const int32_t quickIndex = SparseNewMap();
        const int32_t twinIndex = SparseNewMap();
        CDS_Map* quick = DS_GetMap(quickIndex);
        CDS_Map* twin = DS_GetMap(twinIndex);
        twin->StopDense();
        const std::vector<Val> keys = GatherGameKeys(shape, 40 + shape);
        for (size_t i = 0; i < keys.size(); ++i) {
            const Val value(static_cast<double>(i));
            if (i % 3 != 0 || keys[i].Kind() != VALUE_REAL || !quick->QuickSet<true>(keys[i].v, value.v))
                Call(F_ds_map_set, {Val(quickIndex), keys[i], value});
            Call(F_ds_map_set, {Val(twinIndex), keys[i], value});
        }
        ASSERT_TRUE(quick->DenseWalled()) << where;
        // The whole keys below 2^14 (2^16 for the others) went to the dense part.
        EXPECT_GE(quick->DenseWall(), shape == 1 ? 16384u : 65536u) << where;
        EXPECT_EQ(quick->Size(), twin->Size()) << where;

        // Finds of every key and of missing neighbours, deletes of a third, and new values.
        for (size_t i = 0; i < keys.size(); ++i) {
            const Val& key = keys[i];
            const Val missing = key.Kind() == VALUE_REAL ? Val(key.v.real + 0.5) : Val("no such key");
            for (const Val* k : {&key, &missing}) {
                const Val got = Call(F_ds_map_find_value, {Val(quickIndex), *k});
                const Val expected = Call(F_ds_map_find_value, {Val(twinIndex), *k});
                ASSERT_EQ(got.Kind(), expected.Kind()) << where << " key " << i;
                if (got.Kind() == VALUE_REAL) {
                    ASSERT_EQ(got.v.real, expected.v.real) << where << " key " << i;
                }
            }
            if (i % 3 == 1) {
                Call(F_ds_map_delete, {Val(quickIndex), key});
                Call(F_ds_map_delete, {Val(twinIndex), key});
            } else if (i % 3 == 2) {
                Call(F_ds_map_set, {Val(quickIndex), key, Val(-1.0 * i)});
                Call(F_ds_map_set, {Val(twinIndex), key, Val(-1.0 * i)});
            }
        }
        // Deleted keys come back at the end of their chains.
        for (size_t i = 1; i < keys.size(); i += 6) {
            Call(F_ds_map_add, {Val(quickIndex), keys[i], Val(2.0 * i)});
            Call(F_ds_map_add, {Val(twinIndex), keys[i], Val(2.0 * i)});
        }
        EXPECT_TRUE(quick->DenseWalled()) << where;
        EXPECT_EQ(quick->Size(), twin->Size()) << where;
        EXPECT_EQ(SparseWritten(*quick), SparseWritten(*twin)) << where;
        // A step from a key the dense part held, then the whole walk.
        const Val next = Call(F_ds_map_find_next, {Val(quickIndex), keys[2]});
        const Val twinNext = Call(F_ds_map_find_next, {Val(twinIndex), keys[2]});
        EXPECT_EQ(next.Kind(), twinNext.Kind()) << where;
        EXPECT_EQ(next.v.real, twinNext.v.real) << where;
        EXPECT_EQ(SparseWalk(*quick), SparseWalk(*twin)) << where;
        DS_DestroyMap(quickIndex);
        DS_DestroyMap(twinIndex);
    }
}

// The nodes stay where they are while a holder may keep one of their entries
// (the debugger writes through one), and the dense part's range stops below a
// number key it cannot keep (an integer, a key with flags): the keys are then
// all still found, and the entry handed out still reads and writes its value.
TEST_F(DSTest, WholeKeysStayInTheChainsWhileAnEntryIsOutOrAnotherNumberLiesBetween) {
    for (int way = 0; way < 3; ++way) {
        const std::string where = "way " + std::to_string(way);
        const int32_t index = SparseNewMap();
        CDS_Map* map = DS_GetMap(index);
        Call(F_ds_map_set, {Val(index), Val(5000000.0), Val(1.0)});  // the part may not grow for it
        Call(F_ds_map_set, {Val(index), Val(300.0), Val(300.0)});
        ASSERT_TRUE(map->DenseWalled()) << where;
        const uint32_t wall = map->DenseWall();
        CDS_MapEntry* entry = nullptr;
        if (way == 0) entry = map->Find(TypedValue_FromReal(300.0));
        if (way == 1) map->Set(TypedValue_FromInt32(200), TypedValue_FromReal(7.0), nullptr);
        if (way == 2) {
            TypedValue flagged = TypedValue_FromReal(100.0);
            flagged.flags = 1;
            map->Set(flagged, TypedValue_FromReal(7.0), nullptr);
        }
        for (int k = 0; k < 4096; k += 2) Call(F_ds_map_set, {Val(index), Val(k + 1), Val(k)});
        // (Below the number in the way the keys may still move.)
        if (way == 0) {
            EXPECT_EQ(map->DenseWall(), wall) << where;
        }
        EXPECT_LE(map->DenseWall(), way == 1 ? 200u : 100u) << where;
        for (int k = 0; k < 4096; k += 2) ASSERT_EQ(Call(F_ds_map_find_value, {Val(index), Val(k + 1)}).v.real, k) << where;
        if (way == 0) {
            EXPECT_EQ(entry->value.real, 300.0) << where;
            entry->value.real = 301.0;
            EXPECT_EQ(Call(F_ds_map_find_value, {Val(index), Val(300.0)}).v.real, 301.0) << where;
        }
        EXPECT_EQ(Call(F_ds_map_find_value, {Val(index), Val(5000000.0)}).v.real, 1.0) << where;
        DS_DestroyMap(index);
        // A fresh map of the same keys, with nothing in the way, moves them.
        const int32_t again = SparseNewMap();
        Call(F_ds_map_set, {Val(again), Val(5000000.0), Val(1.0)});
        for (int k = 0; k < 4096; k += 2) Call(F_ds_map_set, {Val(again), Val(k + 1), Val(k)});
        EXPECT_GE(DS_GetMap(again)->DenseWall(), 4096u) << where;
        DS_DestroyMap(again);
    }
}

// A counter's keys after a sparse first key: the wall between the dense part
// and the chains may stand low (even below the room made for the first
// slots), and each key, whether the loop's quick set or the built-in takes
// it, is one entry on one side of it: a second set of it finds it.
TEST_F(DSTest, ACountersKeysMeetTheWallWhereverItStands) {
    for (const double first : {30000.0, 5.0, 5000000.0}) {
        const std::string where = "first key " + std::to_string(first);
        const int32_t quickIndex = SparseNewMap();
        const int32_t twinIndex = SparseNewMap();
        CDS_Map* quick = DS_GetMap(quickIndex);
        DS_GetMap(twinIndex)->StopDense();
        for (const int32_t index : {quickIndex, twinIndex}) Call(F_ds_map_set, {Val(index), Val(first), Val(-1)});
        for (int k = 0; k < 80; ++k) {
            if (k % 2 == 0 || !quick->QuickSet<true>(TypedValue_FromReal(k), TypedValue_FromReal(k)))
                Call(F_ds_map_set, {Val(quickIndex), Val(k), Val(k)});
            Call(F_ds_map_set, {Val(twinIndex), Val(k), Val(k)});
            for (const int32_t index : {quickIndex, twinIndex}) Call(F_ds_map_set, {Val(index), Val(k), Val(k + 1)});
            ASSERT_EQ(quick->Size(), DS_GetMap(twinIndex)->Size()) << where << " key " << k;
        }
        EXPECT_EQ(SparseWritten(*quick), SparseWritten(*DS_GetMap(twinIndex))) << where;
        DS_DestroyMap(quickIndex);
        DS_DestroyMap(twinIndex);
    }
}
