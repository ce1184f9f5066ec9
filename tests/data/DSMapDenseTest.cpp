// A map keeps keys that are whole reals from 0 up in a dense part and places
// them in its chains only when the order is looked at: whatever mix of calls
// came before, the entries, their order and the written form must be those
// of a twin that placed every key in its chains at once.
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

void ExpectSameValue(const TypedValue& x, const TypedValue& y, const std::string& where) {
    ASSERT_EQ(x.kind, y.kind) << where;
    ASSERT_EQ(x.flags, y.flags) << where;
    if (x.Kind() == VALUE_STRING) {
        ASSERT_STREQ(TypedValue_GetText(x), TypedValue_GetText(y)) << where;
    } else if (x.Kind() != VALUE_UNDEFINED) {
        ASSERT_EQ(std::memcmp(&x.real, &y.real, 8), 0) << where;
    }
}

// Entries in order, both walks (nodes, and the steps from key to key back
// and forth), and the written form.
void ExpectSameMap(const CDS_Map& a, const CDS_Map& b, const std::string& where) {
    ASSERT_EQ(a.Size(), b.Size()) << where;
    char* written[2] = {a.WriteToString(), b.WriteToString()};
    EXPECT_STREQ(written[0], written[1]) << where;
    for (char* text : written) MemoryManager::Free(text);
    const CDS_MapNode* x = a.NextNode(nullptr);
    const CDS_MapNode* y = b.NextNode(nullptr);
    for (int i = 0; x && y; x = a.NextNode(x), y = b.NextNode(y), ++i) {
        ExpectSameValue(x->entry->key, y->entry->key, where + " key " + std::to_string(i));
        ExpectSameValue(x->entry->value, y->entry->value, where + " value " + std::to_string(i));
    }
    EXPECT_EQ(x, nullptr) << where;
    EXPECT_EQ(y, nullptr) << where;
    const CDS_MapEntry* first[2] = {a.FindFirst(), b.FindFirst()};
    const CDS_MapEntry* last[2] = {a.FindLast(), b.FindLast()};
    ASSERT_EQ(first[0] == nullptr, first[1] == nullptr) << where;
    ASSERT_EQ(last[0] == nullptr, last[1] == nullptr) << where;
    if (first[0] == nullptr) return;
    ExpectSameValue(first[0]->key, first[1]->key, where + " first");
    ExpectSameValue(last[0]->key, last[1]->key, where + " last");
    // The steps from each key (a step makes the number index: the map is settled by now).
    for (const CDS_MapNode* node = b.NextNode(nullptr); node; node = b.NextNode(node)) {
        const TypedValue& key = node->entry->key;
        const CDS_MapEntry* n[2] = {a.FindNext(key), b.FindNext(key)};
        const CDS_MapEntry* p[2] = {a.FindPrevious(key), b.FindPrevious(key)};
        ASSERT_EQ(n[0] == nullptr, n[1] == nullptr) << where;
        ASSERT_EQ(p[0] == nullptr, p[1] == nullptr) << where;
        if (n[0]) ExpectSameValue(n[0]->key, n[1]->key, where + " next");
        if (p[0]) ExpectSameValue(p[0]->key, p[1]->key, where + " previous");
    }
}

}  // namespace

// Random calls of the built-ins on a map and the same calls through the
// general methods on a twin whose keys all go to the chains. Few buckets
// make long chains, where a dense key must land between nodes that came
// before and after it. The keys: a counter (mostly in order, sometimes
// out of it, deleted and added again), texts between them, and now and then
// a number the dense part does not keep (which places its keys at once).
TEST_F(DSTest, DenseKeysAreOrderedAsInTheChainsWhateverCameBefore) {
    std::mt19937 random(71);
    const std::vector<Val> others = {Val(-1), Val(-0.0), Val(2.5), I32(3), Val(3000000.0), Bool(true)};
    for (int round = 0; round < 48; ++round) {
        const int buckets = round % 3 == 0 ? 1 : round % 3 == 1 ? 4 : 4096;
        const Val index = Call(F_ds_map_create, {Val(buckets)});
        CDS_Map* quick = DS_GetMap(static_cast<int32_t>(index.v.real));
        CDS_Map twin(buckets);
        twin.StopDense();
        const bool mixed = round % 4 == 3;  // numbers the dense part leaves to the chains
        const int steps = 200 + static_cast<int>(random() % 1500);
        int counter = 0;
        for (int step = 0; step < steps; ++step) {
            const int op = static_cast<int>(random() % 8);
            const bool adds = op <= 3;
            auto pickKey = [&]() -> Val {
                const uint32_t kind = random() % 16;
                // The counter moves on with the calls that add: the keys fill their range.
                if (kind < 9 && adds) return Val(counter++);
                if (kind < 12 || (kind < 9 && !adds)) return Val(static_cast<int>(random() % (counter + 8)));
                if (kind < 15 || !mixed) return Val(("t" + std::to_string(random() % 300)).c_str());
                return others[random() % others.size()];
            };
            Val key = pickKey();
            if (mixed && random() % 8 == 0) key.v.flags = 0x10u;  // kept beside a node's key only
            const Val value = random() % 5 == 0 ? Val(("v" + std::to_string(step)).c_str()) : Val(static_cast<int>(random() % 1000));
            Val result;
            TypedValue args[3];
            DS_CopyValue(args[0], index.v);
            DS_CopyValue(args[1], key.v);
            DS_CopyValue(args[2], value.v);
            auto run = [&]() -> Val {
                switch (op) {
                    case 0:
                        F_ds_map_add(result.v, nullptr, nullptr, 3, args);
                        return Val(twin.Add(key.v, value.v) ? 1 : 0);
                    case 1:
                    case 2:
                        F_ds_map_set(result.v, nullptr, nullptr, 3, args);
                        twin.Set(key.v, value.v, nullptr);
                        return Val();
                    case 3:
                        F_ds_map_replace(result.v, nullptr, nullptr, 3, args);
                        return Val(twin.Replace(key.v, value.v) ? 1 : 0);
                    case 4:
                        F_ds_map_exists(result.v, nullptr, nullptr, 2, args);
                        return Val(twin.Exists(key.v) ? 1 : 0);
                    case 5:
                    case 6: {
                        F_ds_map_find_value(result.v, nullptr, nullptr, 2, args);
                        const CDS_MapEntry* e = twin.Find(key.v);
                        return e ? Val(e->value) : Val();
                    }
                    default:
                        F_ds_map_delete(result.v, nullptr, nullptr, 2, args);
                        twin.Delete(key.v);
                        return Val();
                }
            };
            const Val expected = run();
            for (TypedValue& a : args) DS_ReleaseValue(a);
            ExpectSameValue(result.v, expected.v, "round " + std::to_string(round) + " step " + std::to_string(step));
            if (HasFatalFailure()) return;
        }
        // Without the odd numbers nothing looked at the order: the keys are still dense.
        if (!mixed) {
            EXPECT_TRUE(quick->DenseOn()) << round;
        }
        ExpectSameMap(*quick, twin, "round " + std::to_string(round));
        if (HasFatalFailure()) return;
        EXPECT_FALSE(quick->DenseOn()) << round;
        Call(F_ds_map_destroy, {index});
    }
}

// The ways a dense map is looked at or changed without a step: a copy, a
// write read back, the size, a clear (after which the map is dense again),
// and a list kept under a counter's key, destroyed with the map.
TEST_F(DSTest, DenseKeysThroughCopyWriteClearAndNestedLists) {
    const Val index = Call(F_ds_map_create, {});
    CDS_Map* map = DS_GetMap(static_cast<int32_t>(index.v.real));
    CDS_Map twin;
    twin.StopDense();
    for (int i = 0; i < 3000; ++i) {
        Call(F_ds_map_set, {index, Val(i), Val(i * 2)});
        twin.Set(Val(i).v, Val(i * 2).v, nullptr);
        if (i % 100 == 7) {
            Call(F_ds_map_set, {index, Val(("k" + std::to_string(i)).c_str()), Val(i)});
            twin.Set(Val(("k" + std::to_string(i)).c_str()).v, Val(i).v, nullptr);
        }
    }
    // Past the first chunk of slots, with holes (a key left out, one deleted).
    for (int i = 3000; i < 20000; ++i) {
        if (i % 13 == 0) continue;
        Call(F_ds_map_set, {index, Val(i), Val(-i)});
        twin.Set(Val(i).v, Val(-i).v, nullptr);
        if (i % 7 == 0) {
            Call(F_ds_map_delete, {index, Val(i - 5)});
            twin.Delete(Val(i - 5).v);
        }
    }
    EXPECT_EQ(Call(F_ds_map_find_value, {index, Val(19999)}).v.real, -19999);
    EXPECT_EQ(Call(F_ds_map_exists, {index, Val(13 * 1500)}).v.real, 0);  // left out
    EXPECT_EQ(Call(F_ds_map_size, {index}).v.real, twin.Size());
    ASSERT_TRUE(map->DenseOn());
    CDS_Map copy;
    copy.Copy(map);  // the source's order is looked at
    EXPECT_FALSE(map->DenseOn());
    ExpectSameMap(copy, twin, "copy");
    ExpectSameMap(*map, twin, "source");

    Call(F_ds_map_clear, {index});
    EXPECT_TRUE(map->DenseOn());
    EXPECT_EQ(Call(F_ds_map_size, {index}).v.real, 0);
    EXPECT_EQ(Call(F_ds_map_find_value, {index, Val(5)}).v.Kind(), VALUE_UNDEFINED);

    // A map read back from its written form, with its counter's keys dense.
    for (int i = 0; i < 500; ++i) Call(F_ds_map_set, {index, Val(i), Val(("s" + std::to_string(i)).c_str())});
    ASSERT_TRUE(map->DenseOn());
    const Val written = Call(F_ds_map_write, {index});
    const Val other = Call(F_ds_map_create, {});
    Call(F_ds_map_read, {other, written});
    ExpectSameMap(*DS_GetMap(static_cast<int32_t>(other.v.real)), *map, "read back");
    Call(F_ds_map_destroy, {other});

    Call(F_ds_map_clear, {index});
    const Val list = Call(F_ds_list_create, {});
    Call(F_ds_list_add, {list, Val(1)});
    EXPECT_EQ(Call(F_ds_map_add_list, {index, Val(0), list}).v.real, 1);
    Call(F_ds_map_set, {index, Val(1), Val("text")});
    EXPECT_TRUE(map->DenseOn());
    EXPECT_EQ(Call(F_ds_map_find_value, {index, Val(0)}).v.real, list.v.real);
    Call(F_ds_map_destroy, {index});
    EXPECT_EQ(Call(F_ds_exists, {list, Val(ds_type_list)}).v.real, 0);
}

// While a map's keys come in as a counter's, their order is told by their
// slots. Every key of such a map, and a key that then comes out of that
// order (one deleted and set again, one past a gap and then the gap's, a
// text, the first key deleted and set again after a full chunk), takes its
// place as in a twin that keeps every key in its chain, whatever the slots'
// memory held before (a map whose keys came in backwards lay there first).
// One bucket: the chain is the order.
TEST_F(DSTest, CounterKeysThenKeysOutOfItKeepTheOrderTheyCameIn) {
    struct Step {
        int key;  // -1: a text
        bool gone;
    };
    const auto counter = [](int from, int to) {
        std::vector<Step> steps;
        for (int k = from; k < to; ++k) steps.push_back({k, false});
        return steps;
    };
    const auto join = [](std::vector<std::vector<Step>> parts) {
        std::vector<Step> all;
        for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    const std::vector<std::vector<Step>> cases = {
        join({counter(0, 10), {{3, true}, {3, false}}, counter(10, 12)}),
        join({counter(0, 5), {{6, false}, {5, false}}, counter(7, 9)}),
        join({counter(0, 5), {{-1, false}}, counter(5, 8)}),
        join({counter(0, 4200), {{0, true}, {0, false}}, counter(4200, 4300)}),
        join({counter(0, 40), {{39, true}, {40, false}, {39, false}}}),
        counter(0, 64),
    };
    for (size_t c = 0; c < cases.size(); ++c) {
        const Val before = Call(F_ds_map_create, {Val(1)});
        for (int k = 64; k-- > 0;) Call(F_ds_map_set, {before, Val(k), Val(k)});
        Call(F_ds_map_destroy, {before});
        const Val index = Call(F_ds_map_create, {Val(1)});
        CDS_Map twin(1);
        twin.StopDense();
        for (const Step& step : cases[c]) {
            const Val key = step.key < 0 ? Val("text") : Val(step.key);
            if (step.gone) {
                Call(F_ds_map_delete, {index, key});
                twin.Delete(key.v);
            } else {
                Call(F_ds_map_set, {index, key, Val(step.key * 10)});
                twin.Set(key.v, Val(step.key * 10).v, nullptr);
            }
        }
        CDS_Map* map = DS_GetMap(static_cast<int32_t>(index.v.real));
        EXPECT_TRUE(map->DenseOn()) << c;
        ExpectSameMap(*map, twin, "case " + std::to_string(c));
        Call(F_ds_map_destroy, {index});
    }
}
