// Keys that all share one hash (texts of one CRC-32, as a file, a peer or a
// server can send them at will): every key is still found, the order is
// still the chains' (bucket, then insertion), and a map of n such keys does
// not compare each new key with all the others.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "DSFixture.h"
#include "core/Common_Hash.h"
#include "core/MemoryManager.h"
#include "data/CrcCollisions.h"
#include "data/DS_Map.h"
#include "data/Json_Convert.h"

namespace {

std::vector<std::string> WalkOneHash(const CDS_Map& map) {
    std::vector<std::string> keys;
    for (CDS_MapEntry* e = map.FindFirst(); e; e = map.FindNext(e->key)) keys.push_back(TypedValue_GetText(e->key));
    return keys;
}

}  // namespace

TEST(CrcCollisionsTest, TextsShareOneCrcAndDiffer) {
    const std::vector<std::string> texts = crc_collisions::SameCrc(300, "ключ_");
    ASSERT_EQ(texts.size(), 300u);
    for (const std::string& t : texts) EXPECT_EQ(CRC32_String(t.c_str()), CRC32_String(texts[0].c_str())) << t;
    EXPECT_EQ(std::set<std::string>(texts.begin(), texts.end()).size(), texts.size());
}

TEST_F(DSTest, KeysOfOneHashAreFoundWithoutWalkingEachOther) {
    constexpr size_t kCount = 3000;
    const std::vector<std::string> crafted = crc_collisions::SameCrc(kCount);
    CDS_Map map;
    // An ordinary key first, and one between: its own bucket's order is kept beside the crowd.
    ASSERT_TRUE(map.Add(Val("plain").v, Val(-1).v));
    for (size_t i = 0; i < kCount; ++i) ASSERT_TRUE(map.Add(Val(crafted[i].c_str()).v, Val(static_cast<double>(i)).v));
    for (size_t i = 0; i < kCount; i += 7) ASSERT_FALSE(map.Add(Val(crafted[i].c_str()).v, Val(-2).v)) << i;
    for (size_t i = 0; i < kCount; ++i) {
        const TypedValue* v = map.FindValue(Val(crafted[i].c_str()).v);
        ASSERT_NE(v, nullptr) << i;
        ASSERT_EQ(v->real, static_cast<double>(i)) << i;
    }
    // A missing text of the same CRC (the generator's next one) is missing.
    const std::string missing = crc_collisions::SameCrc(kCount + 1).back();
    EXPECT_EQ(map.FindValue(Val(missing.c_str()).v), nullptr);
    // Each key was compared with a few stored keys, not with the thousands of its hash.
    EXPECT_LT(map.KeyCompares(), uint64_t{40} * kCount);

    // Set, replace and delete reach the key asked for, wherever it waits.
    map.Set(Val(crafted[2500].c_str()).v, Val(7).v, nullptr);
    EXPECT_TRUE(map.Replace(Val(crafted[3].c_str()).v, Val(8).v));
    std::vector<std::string> order;  // one bucket: insertion order
    for (size_t i = 0; i < kCount; ++i)
        if (i % 2 == 1) map.Delete(Val(crafted[i].c_str()).v);
    for (size_t i = 1; i < kCount; i += 500) ASSERT_TRUE(map.Add(Val(crafted[i].c_str()).v, Val(9).v));
    for (size_t i = 0; i < kCount; i += 2) order.push_back(crafted[i]);
    for (size_t i = 1; i < kCount; i += 500) order.push_back(crafted[i]);
    EXPECT_EQ(map.Size(), static_cast<int32_t>(order.size() + 1));
    EXPECT_EQ(map.FindValue(Val(crafted[3].c_str()).v), nullptr);
    EXPECT_EQ(map.FindValue(Val(crafted[2500].c_str()).v)->real, 7.0);
    EXPECT_EQ(map.FindValue(Val(crafted[501].c_str()).v)->real, 9.0);
    EXPECT_EQ(map.FindValue(Val(crafted[500].c_str()).v)->real, 500.0);
    EXPECT_EQ(map.FindValue(Val("plain").v)->real, -1.0);

    // The chains' order: "plain" sits by its own CRC's bucket against the crowd's.
    const uint32_t mask = static_cast<uint32_t>(map.BucketCount() - 1);
    std::vector<std::string> expected = order;
    const bool plainFirst = (CRC32_String("plain") & mask) < (CRC32_String(crafted[0].c_str()) & mask);
    expected.insert(plainFirst ? expected.begin() : expected.end(), "plain");
    EXPECT_EQ(WalkOneHash(map), expected);
    EXPECT_LT(map.KeyCompares(), uint64_t{80} * kCount);
}

// The map's own text form and a copy put the keys back under their hash: the
// same order, every key found, and no walk of the hash's keys.
TEST_F(DSTest, KeysOfOneHashSurviveWriteReadAndCopy) {
    const std::vector<std::string> crafted = crc_collisions::SameCrc(1500, "straße_");
    CDS_Map map;
    for (size_t i = 0; i < crafted.size(); ++i) ASSERT_TRUE(map.Add(Val(crafted[i].c_str()).v, Val(static_cast<double>(i)).v));
    char* text = map.WriteToString();
    CDS_Map read, copy;
    ASSERT_TRUE(read.ReadFromString(text, false));
    MemoryManager::Free(text);
    copy.Copy(&map);
    for (const CDS_Map* m : {&read, &copy}) {
        EXPECT_EQ(WalkOneHash(*m), crafted);
        for (size_t i = 0; i < crafted.size(); ++i) {
            const TypedValue* v = m->FindValue(Val(crafted[i].c_str()).v);
            ASSERT_NE(v, nullptr) << i;
            ASSERT_EQ(v->real, static_cast<double>(i));
        }
        EXPECT_LT(m->KeyCompares(), uint64_t{40} * crafted.size());
    }
}

// JSON member names of one CRC: json_decode's map holds them all, in order.
TEST_F(DSTest, JsonMembersOfOneHashDecodeWithoutWalkingEachOther) {
    const std::vector<std::string> crafted = crc_collisions::SameCrc(2000, "名前_");
    std::string json = "{";
    for (size_t i = 0; i < crafted.size(); ++i) json += (i ? ",\"" : "\"") + crafted[i] + "\":" + std::to_string(i);
    json += "}";
    const int32_t index = JsonDecodeText(json.c_str(), -1);
    CDS_Map* map = DS_GetMap(index);
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->Size(), static_cast<int32_t>(crafted.size()));
    EXPECT_LT(map->KeyCompares(), uint64_t{40} * crafted.size());
    for (size_t i = 0; i < crafted.size(); i += 97) EXPECT_EQ(map->FindValue(Val(crafted[i].c_str()).v)->real, static_cast<double>(i));
}

// Reals of one hash (their eight bytes share a CRC) likewise, by every path a
// number key takes: the built-ins' quick calls, Add, Set and Delete.
TEST_F(DSTest, NumberKeysOfOneHashAreFoundWithoutWalkingEachOther) {
    const std::vector<double> reals = crc_collisions::SameCrcReals(3000);
    ASSERT_EQ(reals.size(), 3000u);
    ASSERT_EQ(ValueHash(TypedValue_FromReal(reals[0])), ValueHash(TypedValue_FromReal(reals[2999])));
    CDS_Map map;
    for (size_t i = 0; i < reals.size(); ++i) {
        TypedValue answer = TypedValue_FromReal(0.0);
        if (i % 2 == 0) {
            ASSERT_TRUE(map.Add(TypedValue_FromReal(reals[i]), TypedValue_FromReal(static_cast<double>(i))));
        } else if (!map.QuickCall(MAP_QUICK_SET, TypedValue_FromReal(reals[i]), TypedValue_FromReal(static_cast<double>(i)),
                                  &answer)) {
            map.Set(TypedValue_FromReal(reals[i]), TypedValue_FromReal(static_cast<double>(i)), nullptr);
        }
    }
    ASSERT_EQ(map.Size(), 3000);
    for (size_t i = 0; i < reals.size(); ++i) {
        TypedValue answer = TypedValue_FromReal(-1.0);
        if (!map.QuickFind(TypedValue_FromReal(reals[i]), &answer)) answer = *map.FindValue(TypedValue_FromReal(reals[i]));
        ASSERT_EQ(answer.real, static_cast<double>(i)) << i;
    }
    // A real within the epsilon of a stored one is that key; one between two of them is no key.
    EXPECT_EQ(map.FindValue(TypedValue_FromReal(reals[1234] + 1e-12)), nullptr);  // another hash
    EXPECT_EQ(map.Find(TypedValue_FromReal(reals[1234]))->value.real, 1234.0);
    for (size_t i = 0; i < reals.size(); i += 3) map.Delete(TypedValue_FromReal(reals[i]));
    std::vector<double> order;
    for (size_t i = 0; i < reals.size(); ++i)
        if (i % 3 != 0) order.push_back(reals[i]);
    std::vector<double> walked;
    for (CDS_MapEntry* e = map.FindFirst(); e; e = map.FindNext(e->key)) walked.push_back(e->key.real);
    EXPECT_EQ(walked, order);  // one bucket: the order they came in
    EXPECT_LT(map.KeyCompares(), uint64_t{60} * reals.size());
}

// A text form may bring one text twice under one hash: the first is the one
// found, set and deleted first, however many keys of the hash there are.
TEST_F(DSTest, TwinTextsOfOneHashAnswerTheFirst) {
    const std::vector<std::string> crafted = crc_collisions::SameCrc(12, "ñandú_");
    auto hex = [](const std::string& text) {
        static const char kDigits[] = "0123456789abcdef";
        std::string out;
        for (unsigned char c : text) out += {kDigits[c >> 4], kDigits[c & 15]};
        return out;
    };
    std::string form;
    for (size_t i = 0; i < crafted.size(); ++i) form += "3:" + hex(crafted[i]) + ":" + hex("v" + std::to_string(i)) + ",";
    form += "3:" + hex(crafted[5]) + ":" + hex("twin");
    CDS_Map map;
    ASSERT_TRUE(map.ReadFromString(form.c_str(), false));
    ASSERT_EQ(map.Size(), 13);
    EXPECT_STREQ(TypedValue_GetText(*map.FindValue(Val(crafted[5].c_str()).v)), "v5");
    map.Delete(Val(crafted[5].c_str()).v);
    EXPECT_STREQ(TypedValue_GetText(*map.FindValue(Val(crafted[5].c_str()).v)), "twin");
    std::vector<std::string> expected(crafted.begin(), crafted.end());
    expected.erase(expected.begin() + 5);
    expected.push_back(crafted[5]);
    EXPECT_EQ(WalkOneHash(map), expected);
}

namespace {

TypedValue OneHashReal(uint64_t bits, uint32_t kind = VALUE_REAL) {
    double d;
    std::memcpy(&d, &bits, 8);
    TypedValue v = TypedValue_FromReal(d);
    v.kind = kind;
    return v;
}

// The map as the rule states it: entries in the order they came in (the
// chain order of keys of one hash), a look-up the first entry of the key's
// hash that compares equal to it; a set and a delete take the entry a
// look-up finds.
struct OneHashListModel {
    struct Entry {
        TypedValue key, value;
        uint32_t hash;
    };
    std::vector<Entry> entries;
    ~OneHashListModel() {
        for (Entry& e : entries) {
            DS_ReleaseValue(e.key);
            DS_ReleaseValue(e.value);
        }
    }
    int Find(const TypedValue& key) const {
        const uint32_t hash = ValueHash(key);
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].hash == hash && CompareValues(entries[i].key, key, g_DSEpsilon) == 0) return int(i);
        return -1;
    }
    void Append(const TypedValue& key, const TypedValue& value) {
        entries.push_back({TypedValue_Undefined(), TypedValue_Undefined(), ValueHash(key)});
        DS_CopyValue(entries.back().key, key);
        DS_CopyValue(entries.back().value, value);
    }
    bool Add(const TypedValue& key, const TypedValue& value) {
        if (Find(key) >= 0) return false;
        Append(key, value);
        return true;
    }
    void Set(const TypedValue& key, const TypedValue& value) {
        const int at = Find(key);
        if (at < 0) return Append(key, value);
        DS_AssignValue(entries[size_t(at)].key, key);
        DS_AssignValue(entries[size_t(at)].value, value);
        entries[size_t(at)].hash = ValueHash(key);
    }
    bool Replace(const TypedValue& key, const TypedValue& value) {
        const int at = Find(key);
        if (at < 0) return Append(key, value), false;
        DS_AssignValue(entries[size_t(at)].value, value);
        return true;
    }
    void Delete(const TypedValue& key) {
        const int at = Find(key);
        if (at < 0) return;
        DS_ReleaseValue(entries[size_t(at)].key);
        DS_ReleaseValue(entries[size_t(at)].value);
        entries.erase(entries.begin() + at);
    }
};

// A key as the test names it: kind and payload bits.
std::string OneHashKeyText(const TypedValue& key) {
    char text[64];
    std::snprintf(text, sizeof text, "kind %u bits %016llx", key.Kind(), static_cast<unsigned long long>(key.i64));
    return key.Kind() == VALUE_STRING ? std::string("text ") + TypedValue_GetText(key) : text;
}

// Keys of every kind whose hash is `crc`, perKind of each that can be
// made at will: texts, pointers, reals in [1, 2), whole reals past 2^53
// (and int64 keys of those values and of their odd neighbours that round to
// them), reals past 2^63 either way (an int64's truncation saturates),
// NaNs of many payloads, and bools of NaN and of values past the int32
// range (their truncation saturates too).
std::vector<Val> KeysOfEveryKind(uint32_t crc, size_t perKind) {
    std::vector<Val> keys;
    for (const std::string& t : crc_collisions::TextsOfCrc(perKind, crc, "ключ_")) keys.emplace_back(t.c_str());
    for (uint64_t w : crc_collisions::WordsOfCrc(perKind, crc, 0x00005500u))
        keys.emplace_back(TypedValue_FromPtr(reinterpret_cast<void*>(static_cast<uintptr_t>(w))));
    for (uint64_t w : crc_collisions::WordsOfCrc(perKind, crc, 0x3FF00000u)) keys.emplace_back(OneHashReal(w));
    for (uint64_t w : crc_collisions::WordsOfCrc(perKind, crc, 0x43400000u, 3)) {
        const TypedValue real = OneHashReal(w);
        keys.emplace_back(real);
        keys.emplace_back(TypedValue_FromInt64(static_cast<int64_t>(real.real)));
        const int64_t odd = static_cast<int64_t>(real.real) + 1;
        if (static_cast<double>(odd) == real.real) keys.emplace_back(TypedValue_FromInt64(odd));
        keys.emplace_back(OneHashReal(w, VALUE_BOOL));
    }
    for (uint64_t w : crc_collisions::WordsOfCrc(perKind, crc, 0x43E00000u, 5)) keys.emplace_back(OneHashReal(w));
    for (uint64_t w : crc_collisions::WordsOfCrc(perKind, crc, 0xC3E00000u, 5)) keys.emplace_back(OneHashReal(w));
    for (uint64_t w : crc_collisions::WordsOfCrc(perKind, crc, 0x7FF80000u, 7)) {
        keys.emplace_back(OneHashReal(w));
        keys.emplace_back(OneHashReal(w, VALUE_BOOL));
    }
    for (uint64_t w : crc_collisions::WordsOfCrc(perKind / 4, crc, 0x41F00000u, 11)) keys.emplace_back(OneHashReal(w, VALUE_BOOL));
    return keys;
}

// Keys that may equal those across kinds or name nothing: integers at the
// truncations' ends and at 0 and 1, bools and reals of the infinities, 2^63.
std::vector<Val> OneHashAskedKeys() {
    std::vector<Val> keys;
    for (int64_t i : {int64_t{0}, int64_t{1}, INT64_MAX, INT64_MIN, INT64_MAX - 1}) keys.emplace_back(TypedValue_FromInt64(i));
    for (int32_t i : {0, 1, INT32_MAX, INT32_MIN}) keys.emplace_back(TypedValue_FromInt32(i));
    const double inf = HUGE_VAL;
    for (double d : {inf, -inf, 0.0, 1.0, 9223372036854775808.0, -9223372036854775808.0}) {
        keys.emplace_back(TypedValue_FromReal(d));
        keys.emplace_back(OneHashReal(0, VALUE_BOOL));
        keys.back().v.real = d;
    }
    keys.emplace_back(Undef());
    return keys;
}

}  // namespace

// Keys of every kind under one hash (a ds text form or a peer can send
// pointers, reals of any bits and 64-bit integers as keys), with keys of
// other kinds that the comparison may find equal to them: every add, set,
// replace, delete and look-up answers as the list model does, the walk keeps
// the order, and each call compares a few stored keys, not the hash's hundreds.
TEST_F(DSTest, KeysOfEveryKindOfOneHashAnswerAsTheListWithoutWalkingEachOther) {
    auto crcOf = [](double d) { return ValueHash(TypedValue_FromReal(d)); };
    struct Case {
        const char* name;
        uint32_t crc;
        std::vector<Val> fixed;  // keys of that hash that cannot be made at will
    };
    std::vector<Case> cases;
    cases.push_back({"hash 0", 0, {}});
    cases.back().fixed.emplace_back(Undef());
    cases.push_back({"the hash of 1", crcOf(1.0), {}});
    for (Val v : {Val(1.0), I32(1), I64(1), Bool(true)}) cases.back().fixed.emplace_back(v);
    cases.push_back({"the hash of infinity", crcOf(HUGE_VAL), {}});
    cases.back().fixed.emplace_back(TypedValue_FromReal(HUGE_VAL));
    cases.back().fixed.emplace_back(OneHashReal(0x7FF0000000000000ull, VALUE_BOOL));
    cases.push_back({"the hash of 2^63", crcOf(9223372036854775808.0), {}});
    cases.back().fixed.emplace_back(TypedValue_FromReal(9223372036854775808.0));
    for (int64_t id = INT64_MAX; id > INT64_MAX - 300; --id) cases.back().fixed.emplace_back(TypedValue_FromInt64(id));  // ids that all round to 2^63

    // (A wide epsilon makes many reals one key: the answers still hold, at a cost the game chose.)
    for (const double epsilon : {1e-8, 0.0, 0.5}) {
        for (const Case& c : cases) {
            g_DSEpsilon = epsilon;
            std::vector<Val> keys = KeysOfEveryKind(c.crc, 60);
            for (const Val& k : c.fixed) keys.emplace_back(k);
            for (const Val& k : keys) ASSERT_EQ(ValueHash(k.v), c.crc) << c.name << " " << OneHashKeyText(k.v);
            std::vector<Val> asked = OneHashAskedKeys();
            for (const Val& k : keys) asked.emplace_back(k);
            char where[96];
            std::snprintf(where, sizeof where, "%s, epsilon %g", c.name, epsilon);

            CDS_Map map;
            OneHashListModel model;
            uint64_t seed = c.crc | 1;
            auto next = [&seed](size_t n) {
                seed = seed * 6364136223846793005ull + 1442695040888963407ull;
                return static_cast<size_t>(seed >> 33) % n;
            };
            auto check = [&](int step) {
                ASSERT_EQ(map.Size(), static_cast<int32_t>(model.entries.size())) << where << " step " << step;
                for (const Val& k : asked) {
                    const TypedValue* got = map.FindValue(k.v);
                    const int want = model.Find(k.v);
                    ASSERT_EQ(got != nullptr, want >= 0) << where << " step " << step << " " << OneHashKeyText(k.v);
                    if (got) {
                        ASSERT_EQ(got->real, model.entries[size_t(want)].value.real) << where << " " << OneHashKeyText(k.v);
                    }
                }
            };
            size_t calls = 0;
            for (int step = 0; step < 4000; ++step) {
                // Mostly the made keys, now and then one of the asked ones.
                const Val& k = next(10) == 0 ? asked[next(asked.size())] : keys[next(keys.size())];
                const TypedValue value = TypedValue_FromReal(step);
                const size_t op = next(10);
                ++calls;
                if (op < 4) {
                    ASSERT_EQ(map.Add(k.v, value), model.Add(k.v, value)) << where << " step " << step << " " << OneHashKeyText(k.v);
                } else if (op < 6) {
                    map.Set(k.v, value, nullptr);
                    model.Set(k.v, value);
                } else if (op < 7) {
                    ASSERT_EQ(map.Replace(k.v, value), model.Replace(k.v, value)) << where << " step " << step;
                } else if (op < 9) {
                    map.Delete(k.v);
                    model.Delete(k.v);
                } else {
                    const TypedValue* got = map.FindValue(k.v);
                    const int want = model.Find(k.v);
                    ASSERT_EQ(got != nullptr, want >= 0) << where << " step " << step << " " << OneHashKeyText(k.v);
                }
                if (step % 2000 == 1999) {
                    check(step);
                    calls += asked.size();
                }
            }
            check(4000);
            calls += asked.size();
            if (epsilon < 0.1) {
                EXPECT_LT(map.KeyCompares(), uint64_t{40} * calls) << where << ": " << calls << " calls";
            }

            // The walk: the keys of the hash in the order they came in (the
            // other keys asked for lie in buckets of their own).
            std::vector<std::string> walked, expected;
            for (CDS_MapNode* n = map.NextNode(nullptr); n; n = map.NextNode(n))
                if (ValueHash(n->entry->key) == c.crc)
                    walked.push_back(OneHashKeyText(n->entry->key) + " = " + std::to_string(n->entry->value.real));
            for (const OneHashListModel::Entry& e : model.entries)
                if (ValueHash(e.key) == c.crc) expected.push_back(OneHashKeyText(e.key) + " = " + std::to_string(e.value.real));
            EXPECT_EQ(walked, expected) << where;
        }
    }
}
