// The quick calls keep the real keys they found in a map's index in a table
// of their own, by the bits of their doubles, and answer a key found before
// from there. Whatever the table holds or leaves out, every answer, the
// order, the written form and the walks must be what the built-ins give on a
// twin that never had a dense part: as the map grows past each size of the
// table, for keys that share one home in it, as nodes go and come back, as
// keys move into the dense part, and as the precision changes.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "DSFixture.h"
#include "core/MemoryManager.h"
#include "data/CrcCollisions.h"
#include "data/DS_Map.h"
#include "data/DS_Tables.h"
#include "data/Function_Data_Structures.h"

namespace {

TypedValue CallMap(Builtin f, int32_t map, double key, double value, int argc) {
    TypedValue args[3] = {TypedValue_FromReal(map), TypedValue_FromReal(key), TypedValue_FromReal(value)};
    TypedValue answer = TypedValue_FromReal(0.0);
    f(answer, nullptr, nullptr, argc, args);
    return answer;
}

// A quick map and its twin, which the built-ins alone fill and read.
struct Twins {
    int32_t quick, twin;
    Twins() {
        TypedValue made = TypedValue_Undefined();
        F_ds_map_create(made, nullptr, nullptr, 0, nullptr);
        quick = static_cast<int32_t>(made.real);
        F_ds_map_create(made, nullptr, nullptr, 0, nullptr);
        twin = static_cast<int32_t>(made.real);
        DS_GetMap(twin)->StopDense();
    }
    ~Twins() {
        DS_DestroyMap(quick);
        DS_DestroyMap(twin);
    }
    CDS_Map* Quick() const { return DS_GetMap(quick); }

    // The loop's set (the built-in when the quick set leaves it), and the twin's.
    void Set(double key, double value) {
        if (!Quick()->QuickSet<true>(TypedValue_FromReal(key), TypedValue_FromReal(value)))
            CallMap(F_ds_map_set, quick, key, value, 3);
        CallMap(F_ds_map_set, twin, key, value, 3);
    }
    // The loop's find (the built-in when the quick find leaves it) against
    // the twin's built-in find; true when the quick find answered.
    bool FindsAlike(double key, const std::string& where) const {
        const TypedValue expected = CallMap(F_ds_map_find_value, twin, key, 0, 2);
        const TypedValue* slot = nullptr;
        const CDS_Map::QuickLook look = Quick()->QuickFindSlot<true>(TypedValue_FromReal(key), &slot);
        if (look == CDS_Map::QUICK_UNSURE) {
            const TypedValue got = CallMap(F_ds_map_find_value, quick, key, 0, 2);
            EXPECT_EQ(got.Kind(), expected.Kind()) << where << " key " << key;
            if (got.Kind() == VALUE_REAL && expected.Kind() == VALUE_REAL) {
                EXPECT_EQ(got.real, expected.real) << where << " key " << key;
            }
            return false;
        }
        if (look == CDS_Map::QUICK_MISSING) {
            EXPECT_EQ(expected.Kind(), VALUE_UNDEFINED) << where << " key " << key;
        } else {
            EXPECT_EQ(expected.Kind(), VALUE_REAL) << where << " key " << key;
            EXPECT_EQ(slot->real, expected.real) << where << " key " << key;
        }
        return true;
    }
    // The written forms and the walks (keys' bits and values) of both.
    void Agree(const std::string& where) const {
        auto written = [](int32_t index) {
            char* text = DS_GetMap(index)->WriteToString();
            std::string out = text != nullptr ? text : "";
            MemoryManager::Free(text);
            return out;
        };
        auto walk = [](int32_t index) {
            std::vector<uint64_t> out;
            const CDS_Map& map = *DS_GetMap(index);
            for (const CDS_MapNode* node = map.NextNode(nullptr); node; node = map.NextNode(node)) {
                uint64_t bits[2];
                std::memcpy(&bits[0], &node->entry->key.real, 8);
                std::memcpy(&bits[1], &node->entry->value.real, 8);
                out.insert(out.end(), {bits[0], node->entry->key.kind, bits[1], node->entry->value.kind});
            }
            return out;
        };
        EXPECT_EQ(DS_GetMap(quick)->Size(), DS_GetMap(twin)->Size()) << where;
        EXPECT_EQ(written(quick), written(twin)) << where;
        EXPECT_EQ(walk(quick), walk(twin)) << where;
    }
};

// Keys a game makes past the dense part's reach, in no order: a stride of
// 4099, reals with a fraction, negative ids, reals past 2^53, and -0.
std::vector<double> MixedKeys(size_t count) {
    std::vector<double> keys = {-0.0};
    std::mt19937 random(41);
    for (size_t i = 1; keys.size() < count; ++i) {
        switch (i % 4) {
            case 0: keys.push_back(4099.0 * static_cast<double>(i)); break;
            case 1: keys.push_back(static_cast<double>(i) + 0.375); break;
            case 2: keys.push_back(-37.0 * static_cast<double>(i)); break;
            default: keys.push_back(9007199254740992.0 + 2.0 * static_cast<double>(i)); break;
        }
    }
    std::shuffle(keys.begin() + 1, keys.end(), random);
    return keys;
}

}  // namespace

// The map grows from a few keys to 40,000, past every size of the table
// (which stops taking keys at its largest): after each doubling every key is
// found, set anew and found again, quick answers against the twin's.
TEST_F(DSTest, RealsFoundBeforeAnswerAsTheIndexAsTheMapGrows) {
    Twins maps;
    const std::vector<double> keys = MixedKeys(40000);
    size_t have = 0;
    uint32_t largest = 0;
    for (size_t size = 8; have < keys.size(); size = std::min(size * 2, keys.size())) {
        const std::string where = "at " + std::to_string(size) + " keys";
        for (; have < size; ++have) maps.Set(keys[have], static_cast<double>(have));
        int quick = 0;
        for (size_t i = 0; i < have; ++i) quick += maps.FindsAlike(keys[i], where);
        for (size_t i = 0; i < have; ++i) maps.Set(keys[i], static_cast<double>(i) * 3 + 1);
        for (size_t i = 0; i < have; ++i) quick += maps.FindsAlike(keys[i], where + ", set anew");
        // Missing keys beside them: a look-up the table cannot settle goes on to the index.
        for (size_t i = 0; i < have; i += 7) maps.FindsAlike(keys[i] + 0.5, where + ", missing");
        EXPECT_EQ(quick, static_cast<int>(2 * have)) << where;
        largest = std::max(largest, maps.Quick()->RealsHeld());
        EXPECT_LE(maps.Quick()->RealsHeld(), have) << where;
    }
    maps.Agree("grown");
    // The table took the keys it had room for, and no more than its largest size holds.
    EXPECT_GT(largest, 10000u);
    EXPECT_LT(largest, 20000u);
}

// Keys whose bits share one home in the table at every size: the table
// keeps a few of them within its reach of that home and leaves the rest to
// the index, and all of them answer alike.
TEST_F(DSTest, RealsOfOneHomeInTheTableAnswerAlike) {
    std::vector<double> keys;
    uint32_t home = 0;
    for (double k = 3000000.0; keys.size() < 100; k += 1.0) {
        uint64_t bits;
        std::memcpy(&bits, &k, 8);
        const uint32_t at = CDS_Map::RealsHomeFor(bits, 15);
        if (keys.empty()) home = at;
        if (at == home) keys.push_back(k);
    }
    for (uint32_t homeBits = 4; homeBits <= 15; ++homeBits) {
        uint64_t first, last;
        std::memcpy(&first, &keys.front(), 8);
        std::memcpy(&last, &keys.back(), 8);
        ASSERT_EQ(CDS_Map::RealsHomeFor(first, homeBits), CDS_Map::RealsHomeFor(last, homeBits));
    }
    Twins maps;
    for (int pass = 0; pass < 3; ++pass)
        for (size_t i = 0; i < keys.size(); ++i) {
            maps.Set(keys[i], static_cast<double>(i * 3 + pass));
            maps.FindsAlike(keys[i], "pass " + std::to_string(pass));
            maps.FindsAlike(keys[(i * 7) % keys.size()], "pass " + std::to_string(pass) + ", another");
        }
    EXPECT_GT(maps.Quick()->RealsHeld(), 0u);
    EXPECT_LE(maps.Quick()->RealsHeld(), 16u);
    maps.Agree("one home");
}

// Nodes the table names go and come back: deleted keys (their blocks then
// taken by new keys), a clear, and whole keys that come to fill a range and
// move into the dense part. (A key replaced by an equal one of other bits:
// RealsFoundBeforeFollowThePrecision.)
TEST_F(DSTest, RealsLeaveTheTableWithTheirNodes) {
    DS_SetPrecision(0.01);
    Twins maps;
    std::vector<double> keys;
    for (int i = 1; i <= 600; ++i) keys.push_back(4099.0 * i + (i % 3 == 0 ? 0.5 : 0.0));
    for (size_t i = 0; i < keys.size(); ++i) maps.Set(keys[i], static_cast<double>(i));
    for (double k : keys) maps.FindsAlike(k, "filled");
    ASSERT_GT(maps.Quick()->RealsHeld(), 500u);

    // Every third key deleted, new keys in the freed blocks, the deleted ones missing.
    for (size_t i = 0; i < keys.size(); i += 3) {
        CallMap(F_ds_map_delete, maps.quick, keys[i], 0, 2);
        CallMap(F_ds_map_delete, maps.twin, keys[i], 0, 2);
    }
    for (size_t i = 0; i < keys.size(); i += 3) maps.Set(keys[i] + 1.0, -static_cast<double>(i));
    for (double k : keys) {
        maps.FindsAlike(k, "deleted and refilled");
        maps.FindsAlike(k + 1.0, "deleted and refilled, the new key");
        maps.Set(k + 1.0, 5.0);
    }
    maps.Agree("deleted and refilled");

    // Cleared, and filled again with other values.
    CallMap(F_ds_map_clear, maps.quick, 0, 0, 1);
    CallMap(F_ds_map_clear, maps.twin, 0, 0, 1);
    EXPECT_EQ(maps.Quick()->RealsHeld(), 0u);
    for (size_t i = 0; i < keys.size(); i += 2) maps.Set(keys[i], 100.0 + static_cast<double>(i));
    for (double k : keys) maps.FindsAlike(k, "cleared and refilled");
    maps.Agree("cleared and refilled");
    CallMap(F_ds_map_clear, maps.quick, 0, 0, 1);
    CallMap(F_ds_map_clear, maps.twin, 0, 0, 1);

    // A counter's first key, then a sparse one (the dense part's wall stands
    // low), then whole keys past the wall, found (the table takes them),
    // until they fill a range and move into the dense part.
    maps.Set(0.0, 1.0);
    maps.Set(1000000.0, 2.0);
    bool walled = false, moved = false;
    for (int k = 20; k < 3000; ++k) {
        maps.Set(static_cast<double>(k), static_cast<double>(k));
        walled = walled || maps.Quick()->DenseWalled();
        if (k % 50 == 0)
            for (int j = 20; j <= k; ++j) maps.FindsAlike(static_cast<double>(j), "gathering");
        moved = moved || (walled && maps.Quick()->DenseWall() > 2048);
    }
    EXPECT_TRUE(moved);
    for (int j = 0; j < 3000; ++j) maps.FindsAlike(static_cast<double>(j), "gathered");
    maps.FindsAlike(1000000.0, "gathered");
    maps.Agree("gathered");
}

// Reals of one hash (CRC-32) lie 2^-20 apart: under a precision finer than
// that each is its own key, and the first of them the only one the table
// takes; more of them move to a crowd of their own; under a coarser precision
// the first stands for all, and a set of another takes its place with that
// key's bits; under a precision that is no distance the quick calls leave
// every call.
TEST_F(DSTest, RealsFoundBeforeFollowThePrecision) {
    const std::vector<double> reals = crc_collisions::SameCrcReals(6);
    ASSERT_EQ(reals.size(), 6u);
    Twins maps;
    // The first key of the hash, and others after it, which a look-up passes.
    maps.Set(reals[3], 30.0);
    for (int i = 0; i < 3; ++i) maps.Set(reals[i], static_cast<double>(i));
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 4; ++i) maps.FindsAlike(reals[i], "fine");
    EXPECT_EQ(maps.Quick()->RealsHeld(), 1u);
    EXPECT_TRUE(maps.FindsAlike(reals[3], "fine"));
    maps.Set(reals[4], 40.0);
    maps.Set(reals[5], 50.0);
    for (int i = 0; i < 6; ++i) maps.FindsAlike(reals[i], "crowded");
    EXPECT_TRUE(maps.FindsAlike(reals[3], "crowded"));

    DS_SetPrecision(1e-5);
    for (int i = 0; i < 6; ++i) maps.FindsAlike(reals[i], "coarse");
    for (int i = 0; i < 6; ++i) maps.Set(reals[i], 10.0 + i);
    for (int i = 0; i < 6; ++i) maps.FindsAlike(reals[i], "coarse, set");
    maps.Agree("coarse");
    DS_SetPrecision(1e-8);
    for (int i = 0; i < 6; ++i) {
        maps.FindsAlike(reals[i], "fine again");
        maps.Set(reals[i], 20.0 + i);
    }
    for (int i = 0; i < 6; ++i) maps.FindsAlike(reals[i], "fine again, set");

    // (No built-in sets such a precision; the map's own paths guard against it.)
    g_DSEpsilon = std::nan("");
    const TypedValue* slot = nullptr;
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(maps.Quick()->QuickFindSlot<true>(TypedValue_FromReal(reals[i]), &slot), CDS_Map::QUICK_UNSURE) << i;
        EXPECT_FALSE(maps.Quick()->QuickSet<true>(TypedValue_FromReal(reals[i]), TypedValue_FromReal(1.0))) << i;
    }
    g_DSEpsilon = 1e-8;
    maps.Agree("fine again");
}
