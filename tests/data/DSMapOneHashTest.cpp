// Keys that all share one hash (texts of one CRC-32, as a file, a peer or a
// server can send them at will): every key is still found, the order is
// still the chains' (bucket, then insertion), and a map of n such keys does
// not compare each new key with all the others.
#include <cstdint>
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
