// Sorting a list gives the order of insertion sort by neighbour swaps (stable
// ascending, equal values reversed descending), whichever algorithm runs.
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "DSFixture.h"
#include "data/DS_List.h"

namespace {

// The order the sort must give: neighbour swaps by CompareValues.
std::vector<TypedValue> SwapSorted(std::vector<TypedValue> v, bool ascending) {
    for (size_t i = 1; i < v.size(); ++i) {
        for (size_t n = i; n > 0; --n) {
            const int c = CompareValues(v[n - 1], v[n], g_DSEpsilon);
            if (ascending ? c <= 0 : c > 0) break;
            std::swap(v[n - 1], v[n]);
        }
    }
    return v;
}

bool SameBits(const TypedValue& a, const TypedValue& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

TEST_F(DSTest, ListSortMatchesNeighbourSwapsForEveryMix) {
    // Each value is told apart by its holder or its bits, so a tie broken the
    // wrong way shows. Near-ties sit within the epsilon of each other.
    std::vector<Val> texts;
    for (const char* t : {"b", "a", "ab", "B", "", "\xC3\xA9", "a"}) texts.emplace_back(t);
    std::mt19937 random(2525);
    enum Mix { Reals, NearTies, Texts, RealsAndTexts, WithBools, WithIntegers, WithNaN };
    for (int mix = Reals; mix <= WithNaN; ++mix) {
        for (int round = 0; round < 30; ++round) {
            std::vector<TypedValue> values;
            const int count = 1 + static_cast<int>(random() % 300);
            for (int i = 0; i < count; ++i) {
                const unsigned pick = random() % 10;
                TypedValue v = TypedValue_FromReal(static_cast<double>(random() % 20));
                if (mix == NearTies) v.real += (random() % 3) * 0.3e-8;  // groups no wider than the epsilon
                if ((mix == Texts || (mix == RealsAndTexts && pick < 5))) v = texts[random() % texts.size()].v;
                if (mix == WithBools && pick == 0) v = TypedValue_FromBool(random() % 2);
                if (mix == WithIntegers && pick == 0) v = TypedValue_FromInt32(static_cast<int32_t>(random() % 20));
                if (mix == WithNaN && pick == 0) v = TypedValue_FromReal(std::nan(""));
                values.push_back(v);
            }
            for (bool ascending : {true, false}) {
                CDS_List list;
                for (const TypedValue& v : values) list.Add(v);
                list.Sort(ascending);
                const std::vector<TypedValue> expected = SwapSorted(values, ascending);
                ASSERT_EQ(list.Size(), count);
                for (int i = 0; i < count; ++i)
                    ASSERT_TRUE(SameBits(list.m_slots[i], expected[static_cast<size_t>(i)]))
                        << "mix " << mix << " round " << round << (ascending ? " ascending" : " descending")
                        << " at " << i;
            }
        }
    }
}

TEST_F(DSTest, ListSortOfChainedNearTiesKeepsTheSwapOrder) {
    // 0, 0.6e-8 and 1.2e-8: each equals its neighbour but the ends differ, so
    // "equal" is not transitive; the result must still be the swaps' own.
    for (bool ascending : {true, false}) {
        std::vector<TypedValue> values;
        for (double d : {1.2e-8, 0.0, 0.6e-8, 1.2e-8, 0.6e-8, 0.0, 5.0, 1.2e-8})
            values.push_back(TypedValue_FromReal(d));
        CDS_List list;
        for (const TypedValue& v : values) list.Add(v);
        list.Sort(ascending);
        const std::vector<TypedValue> expected = SwapSorted(values, ascending);
        for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(list.m_slots[i].real, expected[i].real) << i;
    }
}
