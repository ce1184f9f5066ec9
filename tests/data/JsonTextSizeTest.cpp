// json_encode learns its text's size before it makes any of it: a text past
// the bound (the watch's 64 MiB here, so the cases stay small) is refused
// holding little beside the map, and a text within it, large or small, is
// the same byte for byte whether it is written in one walk or counted first.
#include "FileBuiltinFixture.h"

#include <cmath>
#include <string>
#include <vector>

#include "core/Error.h"
#include "data/DS_List.h"
#include "data/DS_Map.h"
#include "data/DS_Value.h"
#include "support/PeakMemory.h"

namespace {

class JsonTextSize : public WatchBoundBuiltinTest {
protected:
    // A new map by its built-in; its index.
    static double NewMap() { return Real("ds_map_create"); }
    static double NewList() { return Real("ds_list_create"); }
    // Adds the value under the key (the call takes its own copies).
    static void Put(double map, TypedValue key, TypedValue value) { Call("ds_map_add", {Num(map), key, value}); }
    static std::string Encoded(double map) { return Text("json_encode", {Num(map)}); }
};

TypedValue JsonSizeShared(const TypedValue& v) {
    TypedValue copy = TypedValue_Undefined();
    copy.Assign(v);
    return copy;
}

// Each map's text passes the bound while the map holds a few MiB: the
// built-in fails with the empty text, holding at its busiest little more
// than nothing (it wrote 64 MiB of the text before it found out).
TEST_F(JsonTextSize, ATextPastTheBoundIsRefusedBeforeAnyOfItIsMade) {
    const TypedValue escapes = Str(std::string(size_t(12) << 20, '\x01').c_str());  // six bytes each: 72 MiB
    const TypedValue plain = Str(std::string(size_t(2) << 20, 'p').c_str());         // held 40 times: 80 MiB
    const double one = NewMap();
    Put(one, Str("k"), JsonSizeShared(escapes));
    const double many = NewMap();
    for (int i = 0; i < 40; ++i) Put(many, Num(i), JsonSizeShared(plain));
    // A list of the text held under 40 keys: a container met again, counted
    // once and added at each place.
    const double list = NewList();
    Call("ds_list_add", {Num(list), JsonSizeShared(plain)});
    const double sharing = NewMap();
    for (int i = 0; i < 40; ++i) Call("ds_map_add_list", {Num(sharing), Num(i), Num(list)});
    struct Case {
        const char* name;
        double map;
    } cases[] = {{"one text of escapes", one}, {"one text under 40 keys", many}, {"one list under 40 keys", sharing}};
    for (const Case& c : cases) {
        g_ErrorEvaluationFailed = false;
        std::string text = "not made";
        const double peak = peak_memory::PeakAboveMiB([&] { text = Encoded(c.map); });
        EXPECT_TRUE(g_ErrorEvaluationFailed) << c.name;
        EXPECT_EQ(text, "") << c.name;
        peak_memory::ExpectBelow(peak, 8, c.name);
        // A secure save of it fails as well, writing nothing.
        g_ErrorEvaluationFailed = false;
        const double saved = peak_memory::PeakAboveMiB([&] { Real("ds_map_secure_save", {Num(c.map), Str("big.dat")}); });
        EXPECT_TRUE(g_ErrorEvaluationFailed) << c.name;
        EXPECT_FALSE(std::filesystem::exists(save / "big.dat")) << c.name;
        peak_memory::ExpectBelow(saved, 8, std::string(c.name) + ", secure save");
    }
    TypedValue_Free(const_cast<TypedValue&>(escapes));
    TypedValue_Free(const_cast<TypedValue&>(plain));
}

// Values of every kind the encoder writes (nested maps and lists, names and
// texts beyond ASCII and with escapes, numbers in "%lf", NaN and the
// infinities, booleans, 64-bit integers, undefined, a map that is gone),
// each held alone and held by a list 300,000 times: the long text, counted
// before it is written, is the short one's member text repeated, byte for
// byte (and a secure save of it loads back as the same text).
TEST_F(JsonTextSize, LongTextsAreWhatShortOnesRepeatedMake) {
    const double inner = NewMap();
    Put(inner, Str("\xD0\xBC\xD0\xB8\xD1\x80 \f/\""), Str("\xE2\x9C\x93\t\x1F\\"));
    Put(inner, Num(2.9), Num(-2.25));
    const double innerList = NewList();
    Call("ds_list_add", {Num(innerList), Num(0.5), Num(99999), TypedValue_FromBool(true)});
    Call("ds_list_mark_as_map", {Num(innerList), Num(1)});  // a map that is not there: null
    Call("ds_map_add_list", {Num(inner), Str("list"), Num(innerList)});
    struct Case {
        const char* name;
        TypedValue value;  // null for the nested map
        const char* text;  // the value's text
    } cases[] = {
        {"half", Num(0.5), "0.500000"},
        {"large", Num(1e20), "100000000000000000000.000000"},
        {"small", Num(-0.0000004), "-0.000000"},
        {"not a number", Num(std::nan("")), "NaN"},
        {"infinity", Num(INFINITY), "Infinity"},
        {"minus infinity", Num(-INFINITY), "-Infinity"},
        {"integer", TypedValue_FromInt64(-7), "-7"},
        {"boolean", TypedValue_FromBool(false), "false"},
        {"undefined", TypedValue_Undefined(), "{ }"},
        {"text", Str("caf\xC3\xA9 \x01 /"), "\"caf\xC3\xA9 \\u0001 \\/\""},
        {"nested map", TypedValue_Undefined(), nullptr},
    };
    for (Case& c : cases) {
        const bool nested = c.text == nullptr;
        const double alone = NewMap();
        const double list = NewList();
        if (nested) Call("ds_map_add_map", {Num(alone), Str("v"), Num(inner)});
        else Put(alone, Str("v"), JsonSizeShared(c.value));
        for (int i = 0; i < 300000; ++i) {
            Call("ds_list_add", {Num(list), nested ? Num(inner) : JsonSizeShared(c.value)});
            if (nested) Call("ds_list_mark_as_map", {Num(list), Num(i)});
        }
        const std::string shortText = Encoded(alone);
        const std::string prefix = "{ \"v\": ", suffix = " }";
        ASSERT_EQ(shortText.compare(0, prefix.size(), prefix), 0) << c.name << ": " << shortText;
        const std::string member = shortText.substr(prefix.size(), shortText.size() - prefix.size() - suffix.size());
        if (!nested) {
            EXPECT_EQ(member, c.text) << c.name;
        } else {
            // The nested map's members, in the map's own order.
            for (const char* part : {"\"\xD0\xBC\xD0\xB8\xD1\x80 \\f\\/\\\"\": \"\xE2\x9C\x93\\t\\u001f\\\\\"",
                                     "\"2\": -2.250000", "\"list\": [ 0.500000, null, true ]"})
                EXPECT_NE(member.find(part), std::string::npos) << member;
        }
        std::string expected = "{ \"l\": [ ";
        for (int i = 0; i < 300000; ++i) expected += (i == 0 ? "" : ", ") + member;
        expected += " ] }";
        ASSERT_GT(expected.size(), size_t(1) << 20) << c.name << ": long enough to be counted first";
        const double holder = NewMap();
        Call("ds_map_add_list", {Num(holder), Str("l"), Num(list)});
        g_ErrorEvaluationFailed = false;
        const std::string longText = Encoded(holder);
        EXPECT_FALSE(g_ErrorEvaluationFailed) << c.name;
        EXPECT_EQ(longText.size(), expected.size()) << c.name;
        EXPECT_TRUE(longText == expected) << c.name;
        if (std::string(c.name) == "text") {
            // A secure save writes the same text: loaded back, the map's text is the same.
            Real("ds_map_secure_save", {Num(holder), Str("long.dat")});
            const double loaded = Real("ds_map_secure_load", {Str("long.dat")});
            EXPECT_TRUE(Encoded(loaded) == expected) << c.name << ", saved and loaded";
        }
        TypedValue_Free(c.value);
    }
}

}  // namespace
