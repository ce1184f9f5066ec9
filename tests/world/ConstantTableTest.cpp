/*
 * The tests here check the global table of named constants, which is filled from the built-in set
 * and from names defined by the program. The table is read in two ways: Constant_Find ignores case
 * and returns a pointer to the value, while Asset_GetIndex copies the value out, matches case
 * exactly and asks the installed asset finders first. The fixture empties the table around each
 * test, so a test that needs the built-ins has to register them before its first lookup.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "core/Code_Constant.h"
#include "world/Constant_Builtin.h"

namespace {

class ConstantTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        Constants_Free();
    }
    void TearDown() override {
        Constants_Free();
        // Finders are global too, and one left behind would answer for names in later tests.
        for (int k = 0; k < ASSET_FIND_KIND_COUNT; ++k) Asset_SetFinder(static_cast<AssetFindKind>(k), nullptr);
    }
    // A missing name, or a value that is not a real, gives NAN. NAN equals nothing, itself
    // included, so the caller's EXPECT_EQ fails as well, and the name is printed when the entry is
    // missing.
    static double Find(const char* name) {
        const TypedValue* v = Constant_Find(name);
        EXPECT_NE(v, nullptr) << name;
        return v != nullptr && v->Kind() == VALUE_REAL ? v->real : NAN;
    }
};

TEST_F(ConstantTableTest, BuiltInTableHasItsCountOrderAndValues) {
    Constants_RegisterBuiltIn(false);
    // First and last built-in; the program appends the platform services' families after them.
    ASSERT_EQ(g_ConstantCount, CONSTANT_BUILTIN_COUNT);
    // The assertion above ends the test on a wrong count, so neither index below can reach past
    // the registered entries.
    EXPECT_STREQ(g_ConstantNames[0], "self");
    EXPECT_STREQ(g_ConstantNames[CONSTANT_BUILTIN_COUNT - 1], "timezone_utc");

    // Colours hold red in the lowest byte: c_orange is 4235519 = 0x40A0FF, that is blue 0x40,
    // green 0xA0 and red 0xFF.
    const struct {
        const char* name;
        double value;
    } cases[] = {
        {"self", -1},          {"global", -5},           {"local", -7},          {"vk_left", 37},
        {"vk_right", 39},      {"vk_f12", 123},          {"vk_numpad9", 105},    {"vk_ralt", 165},
        {"gp_face1", 32769},   {"gp_axisrv", 32788},     {"c_orange", 4235519},  {"c_teal", 8421376},
        {"c_white", 16777215}, {"c_red", 255},           {"ev_step", 3},         {"ev_alarm", 2},
        {"ev_no_more_lives", 6}, {"ev_user15", 25},      {"ev_close_button", 30}, {"ev_gui", 64},
        {"ev_joystick1_button1", 21}, {"ev_joystick2_button8", 43}, {"ev_global_middle_release", 58},
        {"ev_mouse_wheel_down", 61}, {"bm_inv_dest_colour", 10}, {"cr_size_nesw", -6}, {"cr_size_all", -22},
        {"pt_shape_snow", 13}, {"ef_snow", 11},          {"phy_joint_angle", 8}, {"audio_3d", 2},
        {"ugc_query_RankedByTextSearch", 11}, {"ugc_match_ControllerBindings", 11}, {"dll_stdcall", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(Find(c.name), c.value) << c.name;

    // pi is single-precision pi widened, not the double pi.
    double pi = Find("pi");
    // The bits are compared because printed decimals could hide the difference. A float has 23
    // fraction bits and a double 52, so the widened value ends in 29 zero bits.
    uint64_t bits;
    std::memcpy(&bits, &pi, sizeof bits);
    EXPECT_EQ(bits, 0x400921FB60000000ull);
    EXPECT_NE(pi, M_PI);
    EXPECT_EQ(Find("c_silver"), Find("c_ltgray"));
    // Factor 10 has no spelling ending in "color".
    EXPECT_EQ(Constant_Find("bm_inv_dest_color"), nullptr);
}

TEST_F(ConstantTableTest, ExternalCallsOffLeavesOutCallingConventions) {
    Constants_RegisterBuiltIn(true);
    // The two entries left out are the calling conventions looked up below; the argument type
    // ty_string stays.
    EXPECT_EQ(g_ConstantCount, CONSTANT_BUILTIN_COUNT - 2);
    EXPECT_EQ(Constant_Find("dll_cdecl"), nullptr);
    EXPECT_EQ(Constant_Find("dll_stdcall"), nullptr);
    EXPECT_EQ(Find("ty_string"), 1);
}

TEST_F(ConstantTableTest, NameValidation) {
    for (const char* ok : {"_", "a1", "vk_left", "Z_9"}) EXPECT_TRUE(Constant_IsValidName(ok)) << ok;
    // A leading digit, punctuation, a blank and the bytes of a UTF-8 letter are each refused, and
    // so is the empty name.
    for (const char* bad : {"", "1a", "a-b", "a b", "caf\xc3\xa9"}) EXPECT_FALSE(Constant_IsValidName(bad)) << bad;
}

TEST_F(ConstantTableTest, DefineTrimsValidatesAndShadows) {
    Constants_RegisterBuiltIn(false);
    // New entries go to the end, so the old count is also the index of the next one.
    const int32_t before = g_ConstantCount;
    // Blanks, control bytes and bytes above 127 at either end are trimmed.
    EXPECT_TRUE(Constant_Define(" \t\xa0MY_CONST\xff\n ", "12"));
    EXPECT_EQ(g_ConstantCount, before + 1);
    EXPECT_STREQ(g_ConstantNames[before], "MY_CONST");
    EXPECT_EQ(Find("MY_CONST"), 0);  // the value text is not interpreted

    std::string failure;
    EXPECT_FALSE(Constant_Define("   ", "1", &failure));
    // The message quotes the name after trimming and follows it with two blanks. A name of blanks
    // alone trims to nothing, which leaves three blanks in a row.
    EXPECT_EQ(failure, "Constant name   is not valid.");
    EXPECT_FALSE(Constant_Define(" 9lives ", "1", &failure));
    EXPECT_EQ(failure, "Constant name 9lives  is not valid.");
    EXPECT_EQ(g_ConstantCount, before + 1);

    // A defined c_red shadows the built-in for both lookups.
    EXPECT_TRUE(Constant_Define("c_red", "255"));
    // The built-in c_red is 255 and a defined constant reads as 0, so 0 shows that the new entry
    // was found.
    EXPECT_EQ(Find("C_RED"), 0);
    // Starting from 5 shows that the lookup really wrote the 0.
    TypedValue result = TypedValue_FromReal(5);
    EXPECT_TRUE(Asset_GetIndex("c_red", &result));
    EXPECT_EQ(result.real, 0);
}

TEST_F(ConstantTableTest, PrepareStopsAtFirstInvalidName) {
    const char* names[] = {"alpha", "be ta", "gamma"};
    const char* values[] = {"1", "2", "3"};
    std::string failure;
    EXPECT_FALSE(Code_Constant_Prepare(names, values, 3, &failure));
    // Entries before the bad one stay: alpha is in the table, and gamma is not reached.
    EXPECT_EQ(g_ConstantCount, 1);
    EXPECT_EQ(failure, "Constant name be ta  is not valid.");
    EXPECT_EQ(Constant_Find("gamma"), nullptr);
    // With a count of zero the arrays may be null.
    EXPECT_TRUE(Code_Constant_Prepare(nullptr, nullptr, 0));
}

TEST_F(ConstantTableTest, AssetGetIndexPrefersAssetsThenExactConstant) {
    Constants_RegisterBuiltIn(false);
    TypedValue result = TypedValue_FromReal(99);
    EXPECT_TRUE(Asset_GetIndex("vk_left", &result));
    EXPECT_EQ(result.real, 37);
    // Case counts for asset_get_index, not for Constant_Find.
    EXPECT_FALSE(Asset_GetIndex("vk_LEFT", &result));
    EXPECT_EQ(result.Kind(), VALUE_REAL);
    // A failed lookup still writes its result, replacing the earlier 37 with -1.
    EXPECT_EQ(result.real, -1);
    EXPECT_EQ(Find("vk_LEFT"), 37);

    // A name that is a sprite, an object and a constant gives the sprite.
    Asset_SetFinder(ASSET_FIND_OBJECT, [](const char* n) { return std::strcmp(n, "pi") == 0 ? 7 : -1; });
    // The sprite finder is installed after the object finder and still wins, as the kind decides.
    // Once it is removed, the object's 7 comes before the constant pi.
    Asset_SetFinder(ASSET_FIND_SPRITE, [](const char* n) { return std::strcmp(n, "pi") == 0 ? 3 : -1; });
    EXPECT_TRUE(Asset_GetIndex("pi", &result));
    EXPECT_EQ(result.real, 3);
    Asset_SetFinder(ASSET_FIND_SPRITE, nullptr);
    EXPECT_TRUE(Asset_GetIndex("pi", &result));
    EXPECT_EQ(result.real, 7);
    EXPECT_FALSE(Asset_GetIndex(nullptr, &result));
}

TEST_F(ConstantTableTest, StringValuesAreOwnedAndFreed) {
    TypedValue text;
    TypedValue_Reset(text);
    ASSERT_TRUE(TypedValue_SetString(text, "hello"));
    Constant_Add("greeting", text);
    TypedValue_Free(text);  // the table keeps its own reference
    const TypedValue* v = Constant_Find("GREETING");
    ASSERT_NE(v, nullptr);
    EXPECT_STREQ(TypedValue_GetText(*v), "hello");
    TypedValue copy = TypedValue_FromReal(0);
    EXPECT_TRUE(Asset_GetIndex("greeting", &copy));
    EXPECT_STREQ(TypedValue_GetText(copy), "hello");
    // The string copied out by Asset_GetIndex is released by the caller, whereas v points to the
    // table's own value and is not read after the table is freed.
    TypedValue_Free(copy);
    Constants_Free();
    EXPECT_EQ(g_ConstantCount, 0);
    EXPECT_EQ(Constant_Find("greeting"), nullptr);
}

}  // namespace
