#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include "data/Value_WalkPath.h"

namespace {

// Random walks down and up a path, checked step by step against a plain set: the path crosses the
// depth where the table takes over many times, goes thousands deep, meets keys it has open (as a
// value holding itself does) after many have left the table, and 0 (no record).
TEST(ValueWalkPath, TellsAKeyOpenOnThePathAtEveryDepth) {
    std::mt19937_64 random(7);
    for (const uint64_t spread : {uint64_t(40), uint64_t(1) << 20}) {  // few keys (many repeats), many keys
        ValueWalkPath path;
        std::vector<uintptr_t> open;
        std::multiset<uintptr_t> model;
        for (int step = 0; step < 200000; ++step) {
            const bool down = open.empty() || random() % 100 < (open.size() < 3000 ? 55u : 45u);
            if (down) {
                // One time in three a key open already (a value holding itself), else a new one.
                const uint64_t n = random() % spread;
                const uintptr_t key = !open.empty() && random() % 3 == 0 ? open[random() % open.size()] : uintptr_t(n * 48 + (random() % 4096) * (uint64_t(1) << 32));
                const bool fresh = model.count(key) == 0;
                ASSERT_EQ(path.Enter(key), fresh) << "step " << step << " depth " << open.size();
                if (fresh) {
                    open.push_back(key);
                    model.insert(key);
                }
            } else {
                model.erase(model.find(open.back()));
                open.pop_back();
                path.Leave();
            }
            ASSERT_EQ(path.Depth(), open.size());
        }
        while (!open.empty()) {
            ASSERT_FALSE(path.Enter(open.back()));
            path.Leave();
            open.pop_back();
        }
        EXPECT_TRUE(path.Enter(0));
        EXPECT_FALSE(path.Enter(0));
    }
}

// A path a million deep of distinct keys, then every key met again from the bottom.
TEST(ValueWalkPath, AMillionLevelsDeepEachKeyIsKnown) {
    ValueWalkPath path;
    constexpr uintptr_t kDepth = 1000000;
    for (uintptr_t k = 1; k <= kDepth; ++k) ASSERT_TRUE(path.Enter(k * 64));
    for (uintptr_t k = 1; k <= kDepth; k += 997) ASSERT_FALSE(path.Enter(k * 64));
    EXPECT_TRUE(path.Enter((kDepth + 1) * 64));
    EXPECT_EQ(path.Depth(), size_t(kDepth) + 1);
}

}  // namespace
