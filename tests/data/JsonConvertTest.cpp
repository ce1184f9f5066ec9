// JSON conversion: the exact text form of json_encode, the wrapping rules of
// json_decode, nested containers both ways, and json-c's own settings left
// as they were.
#include <json-c/json.h>

#include <cfloat>
#include <cmath>
#include <filesystem>

#include "FileBuiltinFixture.h"
#include "core/Error.h"
#include "data/DS_List.h"
#include "data/DS_Map.h"
#include "data/DS_Value.h"
#include "data/Json_Convert.h"
#include "data/Json_Write.h"

namespace {

class JsonTest : public FileBuiltinTest {
protected:
    // A map holding one key and value (both released after the copy unless
    // the caller keeps them), installed in the table; its index.
    static int32_t MapWith(TypedValue key, TypedValue value, bool release = true) {
        int32_t index = 0;
        NewMap(&index)->Add(key, value);
        if (release) {
            TypedValue_Free(key);
            TypedValue_Free(value);
        }
        return index;
    }
    // A new empty map or list installed in the table; its index in *index.
    static CDS_Map* NewMap(int32_t* index) {
        auto* map = new CDS_Map();
        *index = DS_AllocMapIndex();
        DS_InstallMap(*index, map);
        return map;
    }
    static CDS_List* NewList(int32_t* index) {
        auto* list = new CDS_List();
        *index = DS_AllocListIndex();
        DS_InstallList(*index, list);
        return list;
    }
    static std::string Encode(int32_t map) { return Text("json_encode", {Num(map)}); }
    static const TypedValue* Find(int32_t map, const char* key) {
        TypedValue k = Str(key);
        CDS_MapEntry* e = DS_GetMap(map) ? DS_GetMap(map)->Find(k) : nullptr;
        TypedValue_Free(k);
        return e ? &e->value : nullptr;
    }
};

TypedValue Marked(double index, uint32_t mark) {
    TypedValue v = TypedValue_FromReal(index);
    v.kind |= mark;
    return v;
}

// A map's text is held to what a string may hold like every other text: past
// it, the running built-in's runtime error and no text, never an empty map
// taken for the map (during a debugger watch the bound is 64 MiB, which this
// reaches cheaply). A secure save of such a map keeps the save already there.
TEST_F(JsonTest, AMapWhoseTextWouldPassWhatAStringHoldsFailsAndReplacesNoSave) {
    const int32_t small = MapWith(Str("score"), Num(7));
    Real("ds_map_secure_save", {Num(small), Str("keep.dat")});
    const std::string kept = ReadText(save / "keep.dat");
    ASSERT_FALSE(kept.empty());
    // Each control character is written as a six-byte escape: 12 MB of them make a text of 72 MB.
    const int32_t large = MapWith(Str("k"), Str(std::string(12000000, '\x01').c_str()));
    const bool wasWatching = g_ErrorWatchEvaluating;
    g_ErrorWatchEvaluating = true;
    g_ErrorEvaluationFailed = false;
    EXPECT_EQ(Encode(large), "");
    EXPECT_TRUE(g_ErrorEvaluationFailed);
    g_ErrorEvaluationFailed = false;
    Real("ds_map_secure_save", {Num(large), Str("keep.dat")});
    EXPECT_TRUE(g_ErrorEvaluationFailed);
    EXPECT_EQ(ReadText(save / "keep.dat"), kept);
    // Within the bound, the same map's text is made whole.
    g_ErrorWatchEvaluating = wasWatching;
    g_ErrorEvaluationFailed = false;
    EXPECT_EQ(Encode(large).size(), size_t(12000000) * 6 + 11);
}

// As found with the probe: a map holding a 1.1 GB text under two keys came out
// as one of them and an empty other (json-c's buffer left out the piece that
// would take it past 2 GiB and wrote on). Its text is past what a string holds:
// the running built-in's runtime error, naming the whole text's size, and no text.
TEST_F(JsonTest, AMapOfTwoTextsPastTheWholeBoundIsARuntimeErrorNotAShortText) {
    std::string reports;
    const bool wasChild = g_ErrorChildGame, wasWatching = g_ErrorWatchEvaluating;
    g_ErrorChildGame = true;
    g_ErrorWatchEvaluating = false;
    g_ErrorReportsCollected = &reports;
    TypedValue big = TypedValue_Undefined();
    {
        const std::string text(1100000000, 'x');
        TypedValue_SetString(big, text.c_str());
    }
    TypedValue first = Str("a"), second = Str("b");
    const int32_t map = MapWith(first, big, false);
    DS_GetMap(map)->Add(second, big);
    TypedValue_Free(first);
    TypedValue_Free(second);
    TypedValue_Free(big);
    EXPECT_EQ(Encode(map), "");
    // { "a": "x...", "b": "x..." }: two texts and their quotes, and 16 bytes more.
    EXPECT_EQ(reports, "json_encode :: a text of 2200000020 bytes is longer than the 2147483646 bytes a string may hold\n");
    g_ErrorReportsCollected = nullptr;
    g_ErrorChildGame = wasChild;
    g_ErrorWatchEvaluating = wasWatching;
    g_ErrorFatalLatch = false;
}

// The writer and json-c's own writer (handed the same forms of strings and
// doubles) agree byte for byte on every shape the converter makes; past a
// bound the writer gives a part of that text and the whole text's size.
TEST_F(JsonTest, TheWriterWritesJsonCsSpacedLayoutByteForByte) {
    std::string everyByte;
    for (int c = 1; c < 256; ++c) everyByte += char(c);
    int32_t innerIndex = 0;
    CDS_Map* inner = NewMap(&innerIndex);
    auto add = [](CDS_Map* m, TypedValue key, TypedValue value) {
        m->Add(key, value);
        TypedValue_Free(key);
        TypedValue_Free(value);
    };
    add(inner, Str("\f\x01/\"\\\x7f\xc3\xa9"), Str("\f"));
    add(inner, Num(-2.5), Num(-1e300));
    int32_t listIndex = 0;
    CDS_List* list = NewList(&listIndex);
    for (TypedValue v : {Num(1), Str(""), TypedValue_FromBool(false), TypedValue_FromInt64(-7), Marked(innerIndex, DS_MARK_MAP)}) {
        list->Add(v);
        TypedValue_Free(v);
    }
    int32_t emptyListIndex = 0;
    NewList(&emptyListIndex);
    int32_t emptyMapIndex = 0;
    NewMap(&emptyMapIndex);
    const int32_t outer = MapWith(Str("every byte"), Str(everyByte.c_str()));
    CDS_Map* o = DS_GetMap(outer);
    add(o, Str("list"), Marked(listIndex, DS_MARK_LIST));
    add(o, Str("empty list"), Marked(emptyListIndex, DS_MARK_LIST));
    add(o, Str("empty map"), Marked(emptyMapIndex, DS_MARK_MAP));
    add(o, Str("gone"), Marked(4000, DS_MARK_MAP));
    add(o, Str("undefined"), TypedValue_Undefined());
    add(o, Str("nan"), Num(std::nan("")));
    add(o, Str("inf"), Num(-INFINITY));
    add(o, Str("true"), TypedValue_FromBool(true));
    add(o, Str(""), Str("/"));

    TypedValue tab = Str("\t");
    json_object* trees[] = {ValueToJson(Marked(outer, DS_MARK_MAP)), ValueToJson(Marked(emptyListIndex, DS_MARK_LIST)),
                            ValueToJson(tab), ValueToJson(TypedValue_FromInt64(12)), nullptr};
    TypedValue_Free(tab);
    for (json_object* json : trees) {
        const std::string theirs = json_object_to_json_string_ext(json, JSON_C_TO_STRING_SPACED);
        std::string ours;
        EXPECT_TRUE(Json_Write(json, ours, ~size_t(0)));
        EXPECT_EQ(ours, theirs);
        for (size_t bound : {size_t(0), size_t(5), theirs.size() / 2, theirs.size() - 1, theirs.size()}) {
            std::string part;
            size_t size = 0;
            const bool whole = Json_Write(json, part, bound, &size);
            EXPECT_EQ(whole, bound >= theirs.size()) << bound;
            EXPECT_LE(part.size(), bound);
            EXPECT_EQ(theirs.compare(0, part.size(), part), 0) << "a part is the text's start";
            if (!whole) {
                EXPECT_EQ(size, theirs.size());
            }
        }
        json_object_put(json);
    }
}

}  // namespace

TEST_F(JsonTest, EncodesValuesInTheExactTextForm) {
    EXPECT_EQ(Encode(MapWith(Num(3), Num(0.5))), "{ \"3\": 0.500000 }");
    EXPECT_EQ(Encode(MapWith(Num(1.7), Num(1))), "{ \"1\": 1.000000 }");
    EXPECT_EQ(Encode(MapWith(Str("u"), TypedValue_Undefined())), "{ \"u\": { } }");
    EXPECT_EQ(Encode(MapWith(Str("s"), Str("a/b\"c\\\t\x01"))), "{ \"s\": \"a\\/b\\\"c\\\\\\t\\u0001\" }");
    EXPECT_EQ(Encode(MapWith(Str("b"), TypedValue_FromBool(true))), "{ \"b\": true }");
    EXPECT_EQ(Encode(MapWith(Str("i"), TypedValue_FromInt64(0x100000005LL))), "{ \"i\": 5 }");
    EXPECT_EQ(Encode(MapWith(Str("gone"), Marked(40, DS_MARK_MAP))), "{ \"gone\": null }");
    int32_t e = 0;
    NewMap(&e);
    EXPECT_EQ(Encode(e), "{ }");
    EXPECT_EQ(Encode(999), "");
}

TEST_F(JsonTest, NestedListIsAnArrayOnlyWhenMarked) {
    auto* list = new CDS_List();
    list->Add(Num(1));
    TypedValue x = Str("x");
    list->Add(x);
    TypedValue_Free(x);
    const int32_t l = DS_AllocListIndex();
    DS_InstallList(l, list);
    EXPECT_EQ(Encode(MapWith(Str("plain"), Num(l))), "{ \"plain\": " + std::to_string(l) + ".000000 }");
    const int32_t holder = MapWith(Str("list"), Marked(l, DS_MARK_LIST));
    EXPECT_EQ(Encode(holder), "{ \"list\": [ 1.000000, \"x\" ] }");
}

TEST_F(JsonTest, ArrayValueOfTwoRowsIsOneFlatArray) {
    TypedValue arr = TypedValue_Undefined();
    arr.kind = VALUE_ARRAY;
    arr.arr = new RefArray{1, 0, nullptr, nullptr, 0, 2};
    arr.arr->rows = new RefArrayRow[2]{{2, new TypedValue[2]{Num(1), Num(2)}}, {1, new TypedValue[1]{Num(3)}}};
    TypedValue key = Str("a");
    const int32_t m = MapWith(key, arr, false);
    TypedValue_Free(key);
    EXPECT_EQ(Encode(m), "{ \"a\": [ 1.000000, 2.000000, 3.000000 ] }");
    DS_DestroyMap(m);
    for (int r = 0; r < 2; ++r) delete[] arr.arr->rows[r].items;
    delete[] arr.arr->rows;
    delete arr.arr;
}

TEST_F(JsonTest, MapThatHoldsItselfEncodesWithoutEndlessRecursion) {
    int32_t m = 0;
    CDS_Map* map = NewMap(&m);
    TypedValue key = Str("me");
    map->Add(key, Marked(m, DS_MARK_MAP));
    EXPECT_NE(Encode(m).find("null"), std::string::npos);
    // Remove the loop before the map is freed.
    map->Find(key)->value.kind = VALUE_REAL;
    TypedValue_Free(key);
}

TEST_F(JsonTest, MapThatHoldsItselfUnderManyKeysStopsAtTheFirstRepeat) {
    // With the depth cap alone, every level doubles the work (2^200 steps).
    int32_t m = 0;
    CDS_Map* map = NewMap(&m);
    int32_t l = 0;
    CDS_List* list = NewList(&l);
    list->Add(Marked(m, DS_MARK_MAP));
    list->Add(Marked(l, DS_MARK_LIST));
    const char* keys[] = {"a", "b", "c"};
    for (const char* k : keys) {
        TypedValue key = Str(k);
        map->Add(key, Marked(m, DS_MARK_MAP));
        TypedValue_Free(key);
    }
    TypedValue key = Str("l");
    map->Add(key, Marked(l, DS_MARK_LIST));
    TypedValue_Free(key);
    const std::string text = Encode(m);
    for (const char* member : {"\"a\": null", "\"b\": null", "\"c\": null", "\"l\": [ null, null ]"})
        EXPECT_NE(text.find(member), std::string::npos) << text;
    EXPECT_EQ(text.size(), std::string("{ \"a\": null, \"b\": null, \"c\": null, \"l\": [ null, null ] }").size());
    // Break the loops before the containers are freed.
    for (const char* k : {"a", "b", "c", "l"}) {
        TypedValue name = Str(k);
        map->Find(name)->value.kind = VALUE_REAL;
        TypedValue_Free(name);
    }
    list->GetValue(0)->kind = VALUE_REAL;
    list->GetValue(1)->kind = VALUE_REAL;
}

TEST_F(JsonTest, NumbersOutsideJsonAreWrittenAsTextTheDecoderTakes) {
    // The reproducer: 1e999 decodes as an infinity, which was written as inf.
    const std::string text = ReadText(std::filesystem::path(SWAPEM_SOURCE_DIR) / "tests/data/inputs" /
                                      "T2-json-out-of-range-number-encodes-inf.txt")
                                 .substr(1);  // the first byte chose the text kind of the fuzzer that found it
    const int32_t decoded = int32_t(Real("json_decode", {Str(text.c_str())}));
    ASSERT_GE(decoded, 0);
    const std::string encoded = Encode(decoded);
    const int32_t again = int32_t(Real("json_decode", {Str(encoded.c_str())}));
    ASSERT_GE(again, 0) << encoded;
    ASSERT_NE(Find(again, "n"), nullptr) << encoded;
    EXPECT_EQ(Find(again, "n")->real, DBL_MAX);
    struct Case {
        double value;
        const char* expected;
    } cases[] = {
        {INFINITY, "{ \"v\": 179769313486231570814527423731704356798070567525844996598917476803157260780028538760589558632766878171540458953514382464234321326889464182768467546703537516986049910576551282076245490090389328944075868508455133942304583236903222948165808559332123348274797826204144723168738177180919299881250404026184124858368.000000 }"},
        {-INFINITY, nullptr},
        {NAN, "{ \"v\": null }"},
    };
    for (const Case& c : cases) {
        const std::string out = Encode(MapWith(Str("v"), Num(c.value)));
        if (c.expected != nullptr) {
            EXPECT_EQ(out, c.expected);
        }
        EXPECT_NE(Real("json_decode", {Str(out.c_str())}), -1) << out;
        EXPECT_EQ(out.find("inf"), std::string::npos) << out;
        EXPECT_EQ(out.find("nan"), std::string::npos) << out;
    }
}

TEST_F(JsonTest, DecodeWrapsBareTextArraysAndNumbers) {
    const int32_t hello = int32_t(Real("json_decode", {Str("  hello ")}));
    ASSERT_GE(hello, 0);
    EXPECT_EQ(TypedValue_GetText(*Find(hello, "default")), std::string("  hello "));
    const int32_t text42 = int32_t(Real("json_decode", {Str("42")}));
    EXPECT_EQ(Find(text42, "default")->Kind(), VALUE_STRING);
    const int32_t real42 = int32_t(Real("json_decode", {Num(42)}));
    EXPECT_EQ(TypedValue_GetText(*Find(real42, "default")), std::string("42.00"));
    const int32_t array = int32_t(Real("json_decode", {Str("[1,2]")}));
    const TypedValue* list = Find(array, "default");
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->kind & DS_MARK_LIST);
    EXPECT_EQ(DS_GetList(int32_t(list->real))->Size(), 2);
    const int32_t broken = int32_t(Real("json_decode", {Str("{a:1}")}));
    EXPECT_EQ(TypedValue_GetText(*Find(broken, "default")), std::string("{a:1}"));
    EXPECT_EQ(Real("json_decode", {Str("{\"a\":b}")}), -1);
    const int32_t empty = int32_t(Real("json_decode", {Str("")}));
    EXPECT_EQ(TypedValue_GetText(*Find(empty, "default")), std::string(""));
}

TEST_F(JsonTest, DecodeSkipsNullMembersAndNestsInnerMapsFirst) {
    const int32_t m = int32_t(Real("json_decode", {Str("{\"a\": null, \"b\": [1, null], \"c\": {\"d\": {\"e\": true}}}")}));
    EXPECT_EQ(Find(m, "a"), nullptr);
    const TypedValue* b = Find(m, "b");
    ASSERT_NE(b, nullptr);
    CDS_List* list = DS_GetList(int32_t(b->real));
    ASSERT_EQ(list->Size(), 2);
    EXPECT_EQ(list->GetValue(0)->real, 1);
    EXPECT_EQ(list->GetValue(1)->Kind(), VALUE_REAL);
    EXPECT_EQ(list->GetValue(1)->real, 0);
    const int32_t c = int32_t(Find(m, "c")->real);
    const int32_t d = int32_t(Find(c, "d")->real);
    EXPECT_LT(d, c);
    EXPECT_LT(c, m);
    EXPECT_EQ(Find(d, "e")->real, 1);
}

TEST_F(JsonTest, DeepOrDamagedTextGivesAnErrorNotACrash) {
    // Past json-c's nesting limit: the text does not parse and becomes the default string.
    const std::string deep = "{\"a\":" + std::string(100000, '[') + "}";
    EXPECT_EQ(Real("json_decode", {Str(deep.c_str())}), -1);
    const std::string deepArray = std::string(5000, '[') + std::string(5000, ']');
    EXPECT_EQ(Real("json_decode", {Str(deepArray.c_str())}), -1);
    const std::string deepText = std::string(5000, '[') + "x";
    const int32_t wrapped = int32_t(Real("json_decode", {Str(deepText.c_str())}));
    ASSERT_NE(Find(wrapped, "default"), nullptr);
    EXPECT_EQ(TypedValue_GetText(*Find(wrapped, "default")), deepText);
    const char* damaged[] = {"{\"a\":", "{\"a\":\"\\u12", "{\"a\":1,}", "{\xff\xfe}", "{\"a\":1e999999}"};
    for (const char* text : damaged) {
        const int32_t index = int32_t(Real("json_decode", {Str(text)}));
        EXPECT_TRUE(index == -1 || DS_GetMap(index) != nullptr) << text;
    }
    EXPECT_EQ(JsonDecodeText("not json", -1), -1);
}

TEST_F(JsonTest, EncodeLeavesJsonCSettingsAsTheyWere) {
    auto text = [](json_object* o) {
        std::string s = json_object_to_json_string_ext(o, JSON_C_TO_STRING_PLAIN);
        json_object_put(o);
        return s;
    };
    const std::string doubleBefore = text(json_object_new_double(0.5));
    const std::string slashBefore = text(json_object_new_string("a/b"));
    EXPECT_EQ(Encode(MapWith(Str("k"), Num(0.5))), "{ \"k\": 0.500000 }");
    Real("json_decode", {Str("{\"x\": 0.25}")});
    EXPECT_EQ(text(json_object_new_double(0.5)), doubleBefore);
    EXPECT_EQ(text(json_object_new_string("a/b")), slashBefore);
    EXPECT_EQ(doubleBefore, "0.5");
}

TEST_F(JsonTest, RoundTripKeepsKeysAndValues) {
    const int32_t m = int32_t(Real("json_decode", {Str("{\"name\": \"caf\xc3\xa9\", \"n\": 3, \"l\": [\"a\", {\"k\": 2}]}")}));
    const int32_t again = int32_t(Real("json_decode", {Str(Encode(m).c_str())}));
    EXPECT_EQ(Encode(again), Encode(m));
    EXPECT_NE(Encode(m).find("\"caf\xc3\xa9\""), std::string::npos);
}
