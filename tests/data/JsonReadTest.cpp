// The JSON reader against json-c itself: the same texts read whole or not,
// stopping at the same byte, with the same values (json-c's tree, duplicate
// names and all); the maps a text makes, their indices in json-c's fill order;
// and a failed allocation part way answering -1 with nothing left behind.
#include <json-c/json.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "FileBuiltinFixture.h"
#include "data/DS_List.h"
#include "data/DS_Map.h"
#include "data/DS_Tables.h"
#include "data/Json_Build.h"
#include "data/Json_Convert.h"
#include "data/Json_Read.h"
#include "data/Json_Tree.h"

namespace {

std::string JsonReadNumberText(double d) {
    if (std::isnan(d)) return "nan";
    char text[64];
    std::snprintf(text, sizeof text, "%a", d);
    return text;
}

// json-c's tree as text: kinds, exact numbers, C texts, members in order.
std::string JsonReadDumpJsonC(json_object* json) {
    switch (json ? json_object_get_type(json) : json_type_null) {
        case json_type_null: return "n";
        case json_type_boolean: return "r" + JsonReadNumberText(json_object_get_boolean(json) ? 1.0 : 0.0);
        case json_type_double: return "r" + JsonReadNumberText(json_object_get_double(json));
        case json_type_int: {
            const int64_t value = json_object_get_int64(json);
            return "r" + JsonReadNumberText(value == INT64_MAX ? double(json_object_get_uint64(json)) : double(value));
        }
        case json_type_string: return "s\"" + std::string(json_object_get_string(json)) + "\"";
        case json_type_object: {
            std::string out = "{";
            json_object_object_foreach(json, name, value) out += std::string(name) + ":" + JsonReadDumpJsonC(value) + ",";
            return out + "}";
        }
        case json_type_array: {
            std::string out = "[";
            for (size_t i = 0; i < json_object_array_length(json); ++i)
                out += JsonReadDumpJsonC(json_object_array_get_idx(json, i)) + ",";
            return out + "]";
        }
    }
    return "?";
}

// The reader's values kept as json-c keeps them: a name given again replaces
// the value where the name first came.
class JsonReadModel final : public JsonSink {
public:
    struct Node {
        std::string text;  // a scalar's dump
        bool object = false, array = false;
        std::vector<std::pair<std::string, std::unique_ptr<Node>>> members;
        std::vector<std::unique_ptr<Node>> items;
        std::string pendingName;
    };
    std::unique_ptr<Node> top;

    void OpenObject() override { Push().object = true; }
    void OpenArray() override { Push().array = true; }
    void Name(const char* name) override { open_.back()->pendingName = name; }
    void Null() override { Give(Scalar("n")); }
    void Real(double value) override { Give(Scalar("r" + JsonReadNumberText(value))); }
    void Text(const char* text) override { Give(Scalar("s\"" + std::string(text) + "\"")); }
    void Close() override {
        std::unique_ptr<Node> done = std::move(owned_.back());
        owned_.pop_back();
        open_.pop_back();
        Give(std::move(done));
    }

    static std::string Dump(const Node* node) {
        if (node == nullptr) return "n";
        if (node->object) {
            std::string out = "{";
            for (const auto& [name, value] : node->members) out += name + ":" + Dump(value.get()) + ",";
            return out + "}";
        }
        if (node->array) {
            std::string out = "[";
            for (const auto& item : node->items) out += Dump(item.get()) + ",";
            return out + "]";
        }
        return node->text;
    }

private:
    static std::unique_ptr<Node> Scalar(std::string text) {
        auto node = std::make_unique<Node>();
        node->text = std::move(text);
        return node;
    }
    Node& Push() {
        owned_.push_back(std::make_unique<Node>());
        open_.push_back(owned_.back().get());
        return *open_.back();
    }
    void Give(std::unique_ptr<Node> node) {
        if (open_.empty()) {
            top = std::move(node);
            return;
        }
        Node& holder = *open_.back();
        if (holder.array) {
            holder.items.push_back(std::move(node));
            return;
        }
        for (auto& [name, value] : holder.members)
            if (name == holder.pendingName) {
                value = std::move(node);
                return;
            }
        holder.members.emplace_back(holder.pendingName, std::move(node));
    }

    std::vector<Node*> open_;
    std::vector<std::unique_ptr<Node>> owned_;
};

// Both readers' answer for one text, as one line.
std::string JsonReadAnswer(const std::string& text, bool ours) {
    if (ours) {
        JsonReadModel model;
        const JsonReadResult read = Json_Read(text.data(), text.size(), &model);
        const JsonReadResult checked = Json_Read(text.data(), text.size(), nullptr);
        if (checked.done != read.done || checked.end != read.end || checked.top != read.top) return "check differs";
        if (!read.done) return "failed at " + std::to_string(read.end);
        return "done at " + std::to_string(read.end) + " " + JsonReadModel::Dump(model.top.get());
    }
    const JsonParsed parsed = JsonParse(text.data(), text.size());
    std::string answer = parsed.outcome == JsonParsed::Done ? "done at " + std::to_string(parsed.end) + " " +
                                                                  JsonReadDumpJsonC(parsed.json)
                                                            : "failed at " + std::to_string(parsed.end);
    JsonRelease(parsed.json);
    return answer;
}

// Texts made of pieces that reach json-c's corners: comments, quotes of both
// kinds, escapes and surrogates, words in any case, numbers of every shape.
std::string JsonReadRandomText(std::mt19937& random) {
    static const char* const kPieces[] = {
        "{", "}", "[", "]", ",", ":", " ", "\t", "\n", "\r", "\f", "\v", "/*", "*/", "**/", "//", "/", "*", "\"",
        "'", "\\", "\"a\"", "'a'", "\"b\"", "\"a\":", "'b':", "\"a\\u00e9\"", "\"\\ud83d\\ude00\"", "\"\\ud800\"",
        "\"\\ud800x\"", "\"\\ud800\\n\"", "\"\\ud800\\ud800\\udc00\"", "\"\\udc00\"", "\"\\u0000x\"", "\"\\u12\"",
        "\"\\x\"", "\"\\/\\b\\f\\n\\r\\t\\\"\\\\\"", "'\\''", "'\"'", "\"'\"", "\"\x01\xff\"", "true", "TRUE", "tRuE",
        "tru", "false", "FALSE", "null", "NULL", "nul", "NaN", "nan", "NAN", "na", "Infinity", "-Infinity",
        "infinity", "INFINITY", "-infinity", "Infin", "-I", "1", "-1", "0", "00", "-0", "-", "1.5", "1e5", "1e+",
        "1E-", "1.", ".5", "-.5", "1e", "1.-", "1.+5", "1e5e", "1.5.", "0x1", "1-2", "+1", "12345678901234567890",
        "9223372036854775807", "9223372036854775808", "99999999999999999999999", "-9223372036854775809",
        "-99999999999999999999", "1e400", "-1e400", "1e-400", "e", "x", "I", "i", "N", "t", "f", "\"a\":1",
        "\"a\":{}", "\"a\":null", "\"a\":[1]", "{\"a\":", "[1,", ",]", ",}",
    };
    constexpr size_t kCount = sizeof kPieces / sizeof kPieces[0];
    std::string text;
    const int pieces = 1 + int(random() % 12);
    if (random() % 2 == 0) {
        // Mostly well formed: an object or array of a few members, pieces mixed in.
        text = random() % 3 == 0 ? "[" : "{";
        for (int k = 0; k < pieces; ++k) {
            if (text[0] == '{') text += k % 2 == 0 ? "\"a\":" : "\"b\":";
            text += kPieces[random() % kCount];
            if (random() % 4 == 0) text += kPieces[random() % kCount];
            text += k + 1 < pieces ? "," : "";
        }
        text += text[0] == '{' ? "}" : "]";
        if (random() % 2 == 0) text += kPieces[random() % kCount];
    } else {
        for (int k = 0; k < pieces; ++k) text += kPieces[random() % kCount];
    }
    return text;
}

TEST(JsonRead, ReadsAsJsonCReadsEveryText) {
    const char* const chosen[] = {
        "", " ", "{}", "{} ", "{}x", "{} x", "{} /* c */", "{} /* c", "{} // c", "{} // c\n", "{} /x", "{} /",
        "/* a */ {}", "{/**/}", "{/* **/}", "{/* * */}", "{\"a\":1,}", "[1,]", "[,]", "{,}", "[1 2]", "5", "5 ",
        "null", "null ", "true ", "-Infinity ", "[-Infinity]", "[-infinity,Infinity]", "[1Infinity]", "[1e+]",
        "[1.-]", "[-]", "[-e5]", "[00012]", "[-0]", "[1.5e3.]", "['a\\'b']", "{'a':'b'}", "{\"a\":1,\"a\":null}",
        "{\"a\":null,\"b\":2,\"a\":1}", "{\"a\":{\"x\":1},\"a\":[2]}", "{\"a\\u0000b\":1,\"a\":2}",
        "[\"\\ud800\\u0041\"]", "[\"\\ud800\\\\\"]", "[\"\\udbff\\udfff\"]", "[\"\\u00\"]", "[nul]", "[nan]",
        "[nanx]", "[NaNa]", "[truex]", "[falsey]", "[tRUE,fAlSe,NuLl]", "[1,2]x", "[1]//x", "[1]/**/",
    };
    for (const char* text : chosen) EXPECT_EQ(JsonReadAnswer(text, true), JsonReadAnswer(text, false)) << text;
    std::mt19937 random(20261218);
    int differing = 0;
    for (int run = 0; run < 20000 && differing < 10; ++run) {
        const std::string text = JsonReadRandomText(random);
        const std::string ours = JsonReadAnswer(text, true), theirs = JsonReadAnswer(text, false);
        EXPECT_EQ(ours, theirs) << text;
        differing += ours != theirs;
    }
}

class JsonBuildTest : public FileBuiltinTest {
protected:
    static int32_t LiveMaps() { return Live(g_DSMaps); }
    static int32_t LiveLists() { return Live(g_DSLists); }
    template <typename Table>
    static int32_t Live(const Table& table) {
        int32_t live = 0;
        for (int32_t i = 0; i < table.slotCount; ++i) live += table.slots[i] != nullptr;
        return live;
    }
    static int32_t Member(int32_t map, const char* name) {
        TypedValue key = Str(name);
        const TypedValue* value = DS_GetMap(map) ? DS_GetMap(map)->FindValue(key) : nullptr;
        TypedValue_Free(key);
        return value ? int32_t(value->real) : -1;
    }
    void TearDown() override {
        JsonBuild_FailAfterForTests(-1);
        FileBuiltinTest::TearDown();
    }
};

// A container a later member of the same name replaced never takes an index:
// the maps get their indices in the order of the tree json-c keeps, children
// first ("a" the last {} written under it, then "b", then the text's own).
TEST_F(JsonBuildTest, IndicesFollowJsonCsFilledTree) {
    const int32_t before = LiveMaps();
    // The lowest free index, which the next map takes.
    const int32_t first = int32_t(Real("json_decode", {Str("{}")}));
    Real("ds_map_destroy", {Num(first)});
    const int32_t top = int32_t(Real("json_decode", {Str("{\"a\":{\"x\":{\"y\":{}}},\"b\":{},\"a\":{},\"c\":null}")}));
    ASSERT_GE(top, 0);
    EXPECT_EQ(Member(top, "a"), first);
    EXPECT_EQ(Member(top, "b"), first + 1);
    EXPECT_EQ(top, first + 2);
    EXPECT_EQ(DS_GetMap(top)->Size(), 2);
    EXPECT_EQ(LiveMaps(), before + 3);
    Real("ds_map_destroy", {Num(top)});
    EXPECT_EQ(LiveMaps(), before);
}

// A failed allocation part way through answers -1 (json_decode does not
// wrap the text again then) and leaves no map or list behind, wherever it
// comes: before the first container, inside nested lists and maps, or with
// the text's own members waiting.
TEST_F(JsonBuildTest, AFailedAllocationAnswersMinusOneAndKeepsNothing) {
    std::string text = "{\"k\": [";
    for (int i = 0; i < 40; ++i) text += "{\"a\": [1, {\"b\": \"x\"}], \"c\": {}},";
    text += "[[[]]]], \"n\": {\"m\": [1, 2]}, \"s\": \"t\"}";
    const int32_t maps = LiveMaps(), lists = LiveLists();
    for (const int64_t failAt : {0, 1, 2, 7, 60, 161, 164}) {
        JsonBuild_FailAfterForTests(failAt);
        EXPECT_EQ(Real("json_decode", {Str(text.c_str())}), -1) << failAt;
        EXPECT_EQ(JsonDecodeText(text.c_str(), -1), -1) << failAt;
        EXPECT_EQ(LiveMaps(), maps) << failAt;
        EXPECT_EQ(LiveLists(), lists) << failAt;
    }
    JsonBuild_FailAfterForTests(-1);
    const int32_t made = int32_t(Real("json_decode", {Str(text.c_str())}));
    ASSERT_GE(made, 0);
    EXPECT_EQ(LiveMaps(), maps + 1 + 40 * 3 + 1);
    EXPECT_EQ(LiveLists(), lists + 1 + 40 + 3 + 1);
    Real("ds_map_destroy", {Num(made)});
    EXPECT_EQ(LiveMaps(), maps);
    EXPECT_EQ(LiveLists(), lists);
}

}  // namespace
