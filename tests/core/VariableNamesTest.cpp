// The instance and global name lists: a name's position by hash answers what
// a scan from the first position gives (the lowest position of an equal name,
// -1 for a name no position holds), through names set in place and appended;
// and the ids of names asked for by scope at run time.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/Code_Variable.h"
#include "core/Core_Settings.h"

namespace {

// What a plain scan answers.
int32_t ScanFor(const std::vector<std::string*>& table, const char* name) {
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i] != nullptr && *table[i] == name) return static_cast<int32_t>(i);
    return -1;
}

class VariableNames : public ::testing::Test {
protected:
    void TearDown() override {
        for (std::string* name : table) delete name;
        Variable_FreeNames();
    }
    void Set(int32_t slot, const char* name) {
        delete table[static_cast<size_t>(slot)];
        table[static_cast<size_t>(slot)] = new std::string(name);
        Variable_SetName(name, TARGET_SELF, slot);
    }
    // Every name of the table and the probes against the scan.
    void ExpectSameAnswers(const std::vector<const char*>& probes) {
        for (std::string* name : table) {
            if (name != nullptr) {
                EXPECT_EQ(Variable_FindInstanceSlot(name->c_str()), ScanFor(table, name->c_str())) << *name;
            }
        }
        for (const char* probe : probes) EXPECT_EQ(Variable_FindInstanceSlot(probe), ScanFor(table, probe)) << probe;
    }
    std::vector<std::string*> table;
};

TEST_F(VariableNames, ALongListAnswersTheFirstPositionOfEachName) {
    constexpr int32_t kSlots = 300;
    Variable_AllocNames(0, kSlots, 0);
    table.assign(kSlots, nullptr);
    // Every third position stays without a name; the rest hold generated names,
    // repeats at later positions, names one byte apart, a prefix, the empty
    // name and names longer than a few machine words.
    for (int32_t i = 0; i < kSlots; ++i) {
        if (i % 3 == 2) continue;
        Set(i, ("var" + std::to_string(i % 97)).c_str());
    }
    Set(1, "speed");
    Set(4, "spee");
    Set(7, "speee");
    Set(10, "");
    Set(13, "a_rather_long_variable_name_of_forty_bytes");
    Set(16, "a_rather_long_variable_name_of_forty_bytez");
    Set(250, "speed");
    const std::vector<const char*> probes = {"speed",  "spee",  "speeed", "sped", "",        "var0", "var96", "var97",
                                             "var",    "var1 ", "x",      "VAR1", "speed\n", "a_rather_long_variable_name_of_forty_byte"};
    ExpectSameAnswers(probes);
    // Names set in place after lookups: a repeat moved below the first one, a
    // first one renamed (its repeat answers now), a position given its first name.
    Set(0, "speed");
    Set(3, "var50");
    Set(2, "newcomer");
    Set(1, "gone");
    std::vector<const char*> more = probes;
    more.insert(more.end(), {"newcomer", "gone", "var1"});
    ExpectSameAnswers(more);
}

TEST_F(VariableNames, AShortListIsScannedWithTheSameAnswers) {
    Variable_AllocNames(0, 6, 0);
    table.assign(6, nullptr);
    Set(1, "hp");
    Set(2, "x");
    Set(4, "hp");
    Set(5, "");
    ExpectSameAnswers({"hp", "x", "", "y", "h", "hpx"});
}

TEST_F(VariableNames, GlobalIdsAppendedBetweenLookupsAreFoundOnce) {
    std::vector<int32_t> ids;
    for (int i = 0; i < 200; ++i) {
        const std::string name = "g" + std::to_string(i * 7);
        EXPECT_EQ(Variable_FindGlobalId(name.c_str()), -1) << name;
        ids.push_back(Variable_GlobalId(name.c_str()));
        EXPECT_EQ(ids.back(), VARIABLE_ID_FIRST_USER + i);
        // An earlier name keeps its id, asked for again it is not added twice.
        const std::string earlier = "g" + std::to_string((i / 2) * 7);
        EXPECT_EQ(Variable_GlobalId(earlier.c_str()), ids[static_cast<size_t>(i / 2)]) << earlier;
    }
    EXPECT_EQ(Variable_UserNameCount(), 200);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(Variable_FindGlobalId(("g" + std::to_string(i * 7)).c_str()), ids[static_cast<size_t>(i)]);
    EXPECT_EQ(Variable_FindGlobalId("g1"), -1);
    EXPECT_EQ(Variable_FindGlobalId(nullptr), -1);
}

TEST_F(VariableNames, NamesAskedForByScopeFindTheirSlotOrAnIdPastEverySlot) {
    // Globals hiscore, level, bonus; instance variables lives, speed; one code unit with six locals;
    // objects hold four slots.
    g_ScopedVariableNames = true;
    Variable_AllocNames(3, 2, 6);
    Variable_SetName("hiscore", TARGET_GLOBAL, 0);
    Variable_SetName("level", TARGET_GLOBAL, 1);
    Variable_SetName("bonus", TARGET_GLOBAL, 2);
    Variable_SetName("lives", TARGET_SELF, 0);
    Variable_SetName("speed", TARGET_SELF, 1);
    std::vector<uint8_t> bytes(8, 0);  // stands for the container's start
    auto put = [&](uint32_t v) { bytes.insert(bytes.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); };
    auto text = [&](const char* t) {
        put(uint32_t(std::strlen(t)));
        const uint32_t at = uint32_t(bytes.size());
        bytes.insert(bytes.end(), t, t + std::strlen(t) + 1);
        while (bytes.size() % 4 != 0) bytes.push_back(0);
        return at;
    };
    const uint32_t unit = text("gml_Script_six");
    const uint32_t local = text("i");
    const uint32_t body = uint32_t(bytes.size());
    put(1);
    put(6);
    put(unit);
    for (uint32_t k = 0; k < 6; ++k) put(k), put(local);
    g_GameDataBase = bytes.data();
    g_GameDataSize = bytes.size();
    ASSERT_TRUE(Variable_LoadLocalNames(bytes.data() + body, uint32_t(bytes.size() - body)));
    const int32_t savedGlobals = g_GlobalVariableCount, savedInstances = g_InstanceVariableCount;
    g_GlobalVariableCount = 3;
    g_InstanceVariableCount = 4;

    EXPECT_EQ(Variable_IdInScope("level", TARGET_GLOBAL), 100001);
    EXPECT_EQ(Variable_IdInScope("speed", TARGET_SELF), 100001);
    EXPECT_EQ(Variable_FindUserId("bonus", TARGET_GLOBAL), 100002);
    EXPECT_EQ(Variable_FindUserId("bonus", TARGET_SELF), -1);
    EXPECT_EQ(Variable_UserNameCount(), 0);
    // Past the six locals, the longest list: a global's name on an instance, a name no list holds.
    EXPECT_EQ(Variable_IdInScope("bonus", TARGET_SELF), 100006);
    EXPECT_EQ(Variable_IdInScope("combo", TARGET_GLOBAL), 100007);
    EXPECT_EQ(Variable_IdInScope("combo", -3), 100007);
    EXPECT_EQ(Variable_FindUserId("bonus", TARGET_GLOBAL), 100002);  // its own scope still finds its slot
    EXPECT_EQ(Variable_FindUserId("combo", TARGET_SELF), 100007);
    EXPECT_EQ(Variable_UserNameCount(), 8);
    // Named in every scope, where a message or a saved property names it.
    EXPECT_STREQ(Variable_ShownName(nullptr, TARGET_GLOBAL, 100007), "combo");
    EXPECT_STREQ(Variable_ShownName(nullptr, -1, 100006), "bonus");
    EXPECT_STREQ(Variable_ShownName("gml_Script_six", TARGET_LOCAL, 100007), "combo");
    EXPECT_STREQ(Variable_ShownName(nullptr, -1, 100008), "<unknown variable>");

    // An older game: the one list, from the first user id.
    Variable_FreeNames();
    EXPECT_EQ(Variable_IdInScope("level", TARGET_SELF), 100000);
    EXPECT_EQ(Variable_IdInScope("lives", TARGET_GLOBAL), 100001);
    EXPECT_EQ(Variable_FindUserId("level", TARGET_GLOBAL), 100000);
    g_GlobalVariableCount = savedGlobals;
    g_InstanceVariableCount = savedInstances;
    g_GameDataBase = nullptr;
    g_GameDataSize = 0;
}

}  // namespace
