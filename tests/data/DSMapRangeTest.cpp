// Number keys and map indices far outside the integer ranges (beyond 2^31,
// 2^63, the infinities, NaN) reach the map's quick paths, which take whole
// numbers apart from every other real: they must answer as the general path
// does, for a map with its dense part on and for one without.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "DSFixture.h"
#include "data/DS_Map.h"
#include "data/DS_Tables.h"
#include "data/Function_Data_Structures.h"

namespace {

const double kRangeInf = std::numeric_limits<double>::infinity();
const double kRangeNaN = std::numeric_limits<double>::quiet_NaN();

// Keys no int32 (or int64) holds, beside ones next to the edges.
const std::vector<double> kFarKeys = {4294967296.0, -4294967296.0, 2147483648.0, -2147483649.0, 2147483647.0,
                                      -2147483648.0, 2097152.0, 9.2233720368547758e18, 1.8446744073709552e19,
                                      1e308, -1e308, kRangeInf, -kRangeInf, kRangeNaN};

std::string Named(double d) { return std::to_string(d); }

class DSMapRange : public DSTest {
protected:
    // A map holding the keys 0..3 (its dense part on) and, when asked, a text
    // key that turns the part off.
    Val NewMap(bool dense) {
        Val m = Call(F_ds_map_create, {});
        for (int k = 0; k < 4; ++k) Call(F_ds_map_set, {Val(m.v), Val(k), Val(k * 10)});
        if (!dense) {
            Call(F_ds_map_set, {Val(m.v), Val("name"), Val(1)});
            DS_GetMap(static_cast<int32_t>(m.v.real))->StopDense();
        }
        return m;
    }
};

// Each far key through every map built-in: missing at first, then added,
// found by the equal keys only (NaN and the infinities equal no key, as their
// difference is no number), replaced and deleted; the small keys stay.
TEST_F(DSMapRange, FarNumberKeysThroughTheBuiltins) {
    for (const bool dense : {true, false}) {
        for (const double key : kFarKeys) {
            const std::string where = Named(key) + (dense ? " dense" : " hashed");
            Val m = NewMap(dense);
            const bool findable = std::isfinite(key);
            EXPECT_EQ(Call(F_ds_map_exists, {Val(m.v), Val(key)}).v.real, 0.0) << where;
            EXPECT_EQ(Call(F_ds_map_find_value, {Val(m.v), Val(key)}).Kind(), VALUE_UNDEFINED) << where;
            EXPECT_EQ(Call(F_ds_map_add, {Val(m.v), Val(key), Val(7)}).v.real, 1.0) << where;
            EXPECT_EQ(Call(F_ds_map_exists, {Val(m.v), Val(key)}).v.real, findable ? 1.0 : 0.0) << where;
            const Val found = Call(F_ds_map_find_value, {Val(m.v), Val(key)});
            if (findable) {
                EXPECT_EQ(found.Kind(), VALUE_REAL) << where;
                EXPECT_EQ(found.v.real, 7.0) << where;
            } else {
                EXPECT_EQ(found.Kind(), VALUE_UNDEFINED) << where;
            }
            Call(F_ds_map_set, {Val(m.v), Val(key), Val(8)});
            EXPECT_EQ(Call(F_ds_map_replace, {Val(m.v), Val(key), Val(9)}).v.real, findable ? 1.0 : 0.0) << where;
            EXPECT_EQ(Call(F_ds_map_size, {Val(m.v)}).v.real, (dense ? 4 : 5) + (findable ? 1 : 3)) << where;
            Call(F_ds_map_delete, {Val(m.v), Val(key)});
            EXPECT_EQ(Call(F_ds_map_exists, {Val(m.v), Val(key)}).v.real, 0.0) << where;
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(Call(F_ds_map_find_value, {Val(m.v), Val(k)}).v.real, k * 10.0) << where << " key " << k;
            Call(F_ds_map_destroy, {Val(m.v)});
        }
    }
}

// The quick answers the interpreter asks for: a far key is missing (or left
// to the built-in), never taken for a small one. A quick set of a finite one
// stores it as the built-in would, beside the small keys, which stay in the
// dense part; NaN and the infinities are left to the built-in.
TEST_F(DSMapRange, FarNumberKeysThroughTheQuickCalls) {
    for (const double key : kFarKeys) {
        Val m = NewMap(true);
        CDS_Map* map = DS_GetMap(static_cast<int32_t>(m.v.real));
        ASSERT_NE(map, nullptr);
        const TypedValue k = TypedValue_FromReal(key);
        const TypedValue v = TypedValue_FromReal(5);
        const TypedValue* slot = nullptr;
        EXPECT_NE(map->QuickFindSlot(k, &slot), CDS_Map::QUICK_FOUND) << Named(key);
        EXPECT_EQ(map->QuickFindReal(k), nullptr) << Named(key);
        EXPECT_EQ(map->QuickFindReal<true>(k), nullptr) << Named(key);
        for (const uint32_t op : {MAP_QUICK_FIND_VALUE, MAP_QUICK_EXISTS}) {
            const TypedValue args[3] = {m.v, k, v};
            TypedValue answer = TypedValue_FromReal(-1);
            if (DS_MapQuickCall(op, args, &answer)) {
                // Answered: only "missing" can be right for a key the map lacks.
                if (op == MAP_QUICK_EXISTS) {
                    EXPECT_EQ(answer.real, 0.0) << Named(key);
                } else {
                    EXPECT_EQ(answer.Kind(), VALUE_UNDEFINED) << Named(key);
                }
            }
        }
        EXPECT_EQ(map->Size(), 4) << Named(key);
        const bool finite = std::isfinite(key);
        EXPECT_EQ(map->QuickSet<true>(k, v), finite) << Named(key);
        if (!finite) Call(F_ds_map_set, {Val(m.v), Val(key), Val(5)});
        EXPECT_EQ(map->Size(), 5) << Named(key);
        const Val stored = Call(F_ds_map_find_value, {Val(m.v), Val(key)});
        if (finite) {
            EXPECT_EQ(stored.v.real, 5.0) << Named(key);
            const TypedValue* found = map->QuickFindReal<true>(k);
            ASSERT_NE(found, nullptr) << Named(key);
            EXPECT_EQ(found->real, 5.0) << Named(key);
        } else {
            EXPECT_EQ(stored.Kind(), VALUE_UNDEFINED) << Named(key);
        }
        for (int small = 0; small < 4; ++small) {
            ASSERT_NE(map->QuickFindReal<true>(TypedValue_FromReal(small)), nullptr) << Named(key);
            EXPECT_EQ(map->QuickFindReal<true>(TypedValue_FromReal(small))->real, small * 10.0) << Named(key);
        }
        EXPECT_TRUE(map->DenseOn()) << Named(key);
        Call(F_ds_map_destroy, {Val(m.v)});
    }
}

// A map index beyond every table (2^63 and up, the infinities, NaN) names no
// map for the quick look-up; the built-in reports a finite one missing.
TEST_F(DSMapRange, FarMapIndicesNameNoMap) {
    Val m = NewMap(true);
    for (const double index : {9.2233720368547758e18, 1.8446744073709552e19, 1e308, kRangeInf, -kRangeInf, kRangeNaN,
                               4294967296.0, -1.0}) {
        EXPECT_EQ(DS_MapQuickMap(TypedValue_FromReal(index)), nullptr) << Named(index);
        const TypedValue args[3] = {TypedValue_FromReal(index), TypedValue_FromReal(1), TypedValue_FromReal(2)};
        TypedValue answer = TypedValue_FromReal(-1);
        EXPECT_FALSE(DS_MapQuickCall(MAP_QUICK_FIND_VALUE, args, &answer)) << Named(index);
        // (The infinities and NaN are left to the argument reading, which gives them a number of its own.)
        if (!std::isfinite(index)) continue;
        ClearText();
        Call(F_ds_map_find_value, {Val(index), Val(1)});
        EXPECT_EQ(Count(Errors(), "Data structure with index does not exist."), 1) << Named(index);
    }
    EXPECT_EQ(DS_MapQuickMap(m.v), DS_GetMap(static_cast<int32_t>(m.v.real)));
}

}  // namespace
