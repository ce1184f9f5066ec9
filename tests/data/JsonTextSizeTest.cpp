// json_encode learns its text's size before it makes any of it: a text past
// the bound (the watch's 64 MiB here, so the cases stay small) is refused
// holding little beside the map, and a text within it, large or small, is
// the same byte for byte whether it is written in one walk or counted first.
#include "FileBuiltinFixture.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/Error.h"
#include "data/DS_List.h"
#include "data/DS_Map.h"
#include "data/DS_Value.h"
#include "data/Json_Convert.h"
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

// A text of `bytes` bytes through every class of byte the writer meets:
// control bytes (those escaped by letter among them), the quote, the
// backslash and the slash, DEL, plain letters, UTF-8 of two, three and four
// bytes, and bytes that are no UTF-8 (a lone lead byte, continuation bytes).
std::string EveryByteClass(size_t bytes) {
    static const char* const runs[] = {"\x01\x02\x1F", "\b\t\n\r\f", "\"q\"", "\\\\", "a/b", "\x7F", "plain words ",
                                       "caf\xC3\xA9", "\xE6\xBC\xA2", "\xF0\x9F\x8E\xAE", "\xC3", "\x80\xBF\xFF"};
    std::string text;
    text.reserve(bytes + 8);
    for (size_t i = 0; text.size() < bytes; i = (i * 7 + 5) % (sizeof runs / sizeof *runs)) text += runs[i];
    text.resize(bytes);
    return text;
}

// The escaped form byte by byte: a member name writes \f by letter, a string
// value as \u000c; every byte from 0x20 on but the quote, the backslash and
// the slash goes as it is.
std::string Escaped(const std::string& text, bool name) {
    static const char hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (const unsigned char c : text) {
        if (c == '"' || c == '\\' || c == '/') out += {'\\', char(c)};
        else if (c == '\b') out += "\\b";
        else if (c == '\t') out += "\\t";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\f' && name) out += "\\f";
        else if (c < 0x20) out += {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
        else out += char(c);
    }
    return out + "\"";
}

// Long texts and names, escaped into the text's block where they go rather
// than beside it, are written byte for byte as short ones are: texts of every
// class of byte at lengths either side of where a text is escaped straight
// in (4 KiB), of a gathering of pieces (64 KiB) and of the text written in
// one walk (1 MiB), one of them held in many places; the same by
// JSON.stringify's members and by a secure save loaded back.
TEST_F(JsonTextSize, LongTextsAndNamesAreEscapedAsShortOnes) {
    std::vector<std::string> texts;
    for (const size_t bytes : {size_t(1), size_t(4095), size_t(4096), size_t(4097), size_t(70000), (size_t(1) << 20) + 1})
        texts.push_back(EveryByteClass(bytes));
    for (const bool pastTheFirstMegabyte : {false, true}) {
        SCOPED_TRACE(pastTheFirstMegabyte ? "past the first megabyte" : "within it");
        const double list = NewList();
        std::string expected = "{ \"l\": [ ";
        size_t count = 0;
        auto add = [&](const std::string& text) {
            Call("ds_list_add", {Num(list), Str(text.c_str())});
            expected += (count++ == 0 ? "" : ", ") + Escaped(text, false);
        };
        for (const std::string& text : texts)
            if (pastTheFirstMegabyte || text.size() < 100000) add(text);
        // The same long text held in many places (a list of it, shared): measured once, written at each.
        const double shared = NewList();
        const TypedValue held = Str(texts[4].c_str());
        const int places = pastTheFirstMegabyte ? 20 : 3;
        for (int i = 0; i < places; ++i) Call("ds_list_add", {Num(shared), JsonSizeShared(held)});
        Call("ds_list_add", {Num(list), Num(shared)});
        Call("ds_list_mark_as_list", {Num(list), Num(double(count))});
        expected += ", [ ";
        for (int i = 0; i < places; ++i) expected += (i == 0 ? "" : ", ") + Escaped(texts[4], false);
        expected += " ] ] }";
        TypedValue_Free(const_cast<TypedValue&>(held));
        EXPECT_EQ(expected.size() > (size_t(1) << 20), pastTheFirstMegabyte);
        const double holder = NewMap();
        Call("ds_map_add_list", {Num(holder), Str("l"), Num(list)});
        g_ErrorEvaluationFailed = false;
        const std::string text = Encoded(holder);
        EXPECT_FALSE(g_ErrorEvaluationFailed);
        EXPECT_EQ(text.size(), expected.size());
        EXPECT_TRUE(text == expected);
        if (pastTheFirstMegabyte) {
            Real("ds_map_secure_save", {Num(holder), Str("long.dat")});
            EXPECT_TRUE(Encoded(Real("ds_map_secure_load", {Str("long.dat")})) == expected) << "saved and loaded";
        }
    }
    // Long member names (\f by letter), by json_encode and by JSON.stringify's members beside a long text.
    for (const std::string& name : {texts[3], texts[5]}) {
        SCOPED_TRACE(name.size());
        const double map = NewMap();
        Put(map, Str(name.c_str()), Num(1));
        EXPECT_TRUE(Encoded(map) == "{ " + Escaped(name, true) + ": 1.000000 }");
        // The same text as a map's name and as its value (one text held by both): each in its own form.
        const TypedValue both = Str(name.c_str());
        const double same = NewMap();
        Put(same, JsonSizeShared(both), JsonSizeShared(both));
        Put(same, Str("x"), Num(2));
        const std::string sameText = Encoded(same);
        for (const std::string& part : {Escaped(name, true) + ": " + Escaped(name, false), std::string("\"x\": 2.000000")})
            EXPECT_NE(sameText.find(part), std::string::npos);
        EXPECT_EQ(sameText.size(), Escaped(name, true).size() + Escaped(name, false).size() + 21);  // { a: b, "x": 2.000000 }
        TypedValue_Free(const_cast<TypedValue&>(both));
        const TypedValue value = Str(texts[5].c_str());
        TypedValue result = TypedValue_Undefined();
        EXPECT_TRUE(JsonMembersMake({{name, &value}, {"b", &value}}, result));
        const std::string made = TypedValue_GetText(result) ? TypedValue_GetText(result) : "";
        const std::string member = Escaped(texts[5], false);
        EXPECT_TRUE(made == "{ " + Escaped(name, true) + ": " + member + ", \"b\": " + member + " }");
        TypedValue_Free(result);
        TypedValue_Free(const_cast<TypedValue&>(value));
    }
}

// A long text is written into its value's block and nowhere beside it: the
// making holds the text once (a copy of the escaped text beside the block
// held it twice), for a text that grows sixfold and for one that does not.
TEST_F(JsonTextSize, ALongTextIsHeldOnceWhileItIsMade) {
    const struct {
        const char* name;
        char byte;
        size_t bytes;
        size_t textBytes;
    } cases[] = {{"control bytes", '\x01', size_t(8) << 20, size_t(48) << 20},
                 {"plain bytes", 'p', size_t(40) << 20, size_t(40) << 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const double map = NewMap();
        Put(map, Str("k"), Str(std::string(c.bytes, c.byte).c_str()));
        size_t length = 0;
        char first = 0, last = 0;
        const double peak = peak_memory::PeakAboveMiB([&] {
            const Value made = Call("json_encode", {Num(map)});
            if (made.IsString() && made.v.str != nullptr && made.v.str->length > 10) {
                length = size_t(made.v.str->length);
                first = made.v.str->text[9];
                last = made.v.str->text[length - 4];
            }
        });
        EXPECT_EQ(length, c.textBytes + 11);  // { "k": "...." }
        EXPECT_EQ(first, c.byte == 'p' ? 'p' : 'u');
        EXPECT_EQ(last, c.byte == 'p' ? 'p' : '1');
        peak_memory::ExpectBelow(peak, double(c.textBytes >> 20) * 1.15 + 4, "the text made");
        Call("ds_map_destroy", {Num(map)});
    }
}

}  // namespace
