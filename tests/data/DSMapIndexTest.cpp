// Maps look keys up through an index beside their chains: a big map must still
// iterate in bucket order (insertion order within a bucket) and find, replace
// and delete exactly the entries the chain walk would.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "DSFixture.h"
#include "core/Common_Hash.h"
#include "data/DS_Map.h"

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
