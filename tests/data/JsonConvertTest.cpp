// JSON conversion: the exact text form of json_encode, the wrapping rules of
// json_decode, nested containers both ways, and json-c's own settings left
// as they were.
#include <json-c/json.h>
#include <json-c/printbuf.h>

#include <cfloat>
#include <cmath>
#include <filesystem>

#include "FileBuiltinFixture.h"
#include "core/Error.h"
#include "core/Memory_Peak.h"
#include "data/DS_List.h"
#include "data/DS_Map.h"
#include "data/DS_Value.h"
#include "data/Json_Convert.h"
#include "data/Json_Write.h"
#include "core/Watch_Output.h"
#include "support/DeepValue.h"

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
    // A chain of `depth` lists, each holding the next one marked as a list and
    // the innermost holding 0; the outermost's index. The table is grown once
    // to take them all (a new index is otherwise found by a walk over it).
    static int32_t ListChain(int32_t depth) {
        const int32_t first = g_DSLists.slotCount;
        MemoryManager::SetLength(&g_DSLists.slots, sizeof(CDS_List*) * size_t(first + depth), __FILE__, __LINE__);
        g_DSLists.capacity = g_DSLists.slotCount = first + depth;
        for (int32_t level = 0; level < depth; ++level) {
            auto* list = new CDS_List();
            TypedValue next = Num(level == 0 ? 0 : first + level - 1);
            if (level > 0) next.kind |= DS_MARK_LIST;
            list->Add(next);
            g_DSLists.slots[first + level] = list;
        }
        return first + depth - 1;
    }
    static std::string Encode(int32_t map) { return Text("json_encode", {Num(map)}); }
    // The levels of lists nested from a value (each list's first value the next level).
    static int32_t ListDepth(const TypedValue* at) {
        int32_t levels = 0;
        for (; at != nullptr && (at->kind & DS_MARK_LIST); ++levels) {
            CDS_List* list = DS_GetList(int32_t(at->real));
            at = list != nullptr && list->Size() > 0 ? list->GetValue(0) : nullptr;
        }
        return levels;
    }
    // The runtime errors f reports (as a child game's, which go on), one a line.
    template <typename F>
    static std::string Reported(F&& f) {
        std::string reports;
        const bool wasChild = g_ErrorChildGame;
        g_ErrorChildGame = true;
        g_ErrorReportsCollected = &reports;
        f();
        g_ErrorReportsCollected = nullptr;
        g_ErrorChildGame = wasChild;
        g_ErrorFatalLatch = false;
        return reports;
    }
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
// the running built-in's runtime error and no text (the walk stops at the
// bound, so the error names the bound, not the whole size).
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
    EXPECT_EQ(reports, "json_encode :: the text made would be longer than the 2147483646 bytes a string may hold\n");
    g_ErrorReportsCollected = nullptr;
    g_ErrorChildGame = wasChild;
    g_ErrorWatchEvaluating = wasWatching;
    g_ErrorFatalLatch = false;
}

// json-c's tree of a value as json_encode reads it (shallow values only: the
// test's own reference), its strings and doubles written in the encoder's forms.
int JsonRefString(json_object* json, printbuf* pb, int, int) {
    std::string text;
    Json_AppendString(text, json_object_get_string(json), size_t(json_object_get_string_len(json)));
    return printbuf_memappend(pb, text.data(), int(text.size())) >= 0 ? 0 : -1;
}
int JsonRefDouble(json_object* json, printbuf* pb, int, int) {
    std::string text;
    Json_AppendDouble(text, json_object_get_double(json));
    return printbuf_memappend(pb, text.data(), int(text.size())) >= 0 ? 0 : -1;
}
json_object* JsonReference(const TypedValue& value) {
    if (value.kind & (DS_MARK_MAP | DS_MARK_LIST)) {
        const int32_t index = int32_t(value.real);
        if (CDS_Map* map = (value.kind & DS_MARK_MAP) ? DS_GetMap(index) : nullptr) {
            json_object* object = json_object_new_object();
            for (const CDS_MapNode* node = map->NextNode(nullptr); node; node = map->NextNode(node)) {
                const TypedValue& key = node->entry->key;
                const std::string name = key.Kind() == VALUE_STRING ? TypedValue_GetText(key) : std::to_string(int32_t(key.real));
                json_object_object_del(object, name.c_str());
                json_object_object_add(object, name.c_str(), JsonReference(node->entry->value));
            }
            return object;
        }
        if (CDS_List* list = (value.kind & DS_MARK_LIST) ? DS_GetList(index) : nullptr) {
            json_object* array = json_object_new_array();
            for (int32_t i = 0; i < list->Size(); ++i) json_object_array_add(array, JsonReference(*list->GetValue(i)));
            return array;
        }
        return nullptr;
    }
    json_object* json = nullptr;
    switch (value.Kind()) {
        case VALUE_REAL:
            json = json_object_new_double(value.real);
            json_object_set_serializer(json, JsonRefDouble, nullptr, nullptr);
            return json;
        case VALUE_STRING:
            json = json_object_new_string(TypedValue_GetText(value));
            json_object_set_serializer(json, JsonRefString, nullptr, nullptr);
            return json;
        case VALUE_UNDEFINED: return json_object_new_object();
        case VALUE_INT64: return json_object_new_int(int32_t(value.i64));
        case VALUE_BOOL: return json_object_new_boolean(value.real != 0.0);
        default: return nullptr;
    }
}

// The encoder and json-c's own writer (handed the same forms of strings and
// doubles) agree byte for byte on every shape the encoder writes.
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
    const TypedValue values[] = {Marked(outer, DS_MARK_MAP), Marked(emptyListIndex, DS_MARK_LIST), tab,
                                 TypedValue_FromInt64(12)};
    for (const TypedValue& value : values) {
        json_object* json = JsonReference(value);
        const std::string theirs = json_object_to_json_string_ext(json, JSON_C_TO_STRING_SPACED);
        json_object_put(json);
        std::string ours;
        EXPECT_TRUE(JsonValueText(value, ours));
        EXPECT_EQ(ours, theirs);
    }
    TypedValue_Free(tab);
    std::string null;
    EXPECT_TRUE(JsonValueText(TypedValue_FromPtr(nullptr), null));
    EXPECT_EQ(null, "\"(nil)\"");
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

// A map held under two keys is written under both. Maps each holding the
// next under two keys double the text a level: its size is learnt before its
// bytes, so forty-one of them (a text of about 2^41 copies, which the walk of
// every path never ended) end with the runtime error at once, and a secure
// save of them keeps the save already there.
TEST_F(JsonTest, MapsSharedUnderTwoKeysAreWrittenTwiceAndPastTheBoundStopAtOnce) {
    // Maps 0..count-1, each holding the next under "a" and "b"; the last holds v: 1.
    auto chain = [](int32_t count, std::vector<int32_t>& maps) {
        maps.assign(size_t(count), 0);
        std::vector<CDS_Map*> made;
        for (int32_t& index : maps) made.push_back(NewMap(&index));
        for (int32_t i = 0; i + 1 < count; ++i)
            for (const char* name : {"a", "b"}) {
                TypedValue key = Str(name);
                made[size_t(i)]->Add(key, Marked(maps[size_t(i) + 1], DS_MARK_MAP));
                TypedValue_Free(key);
            }
        TypedValue key = Str("v");
        made.back()->Add(key, Num(1));
        TypedValue_Free(key);
    };
    auto unshare = [](const std::vector<int32_t>& maps) {  // the maps are freed once each
        TypedValue key = Str("b");
        for (size_t i = 0; i + 1 < maps.size(); ++i) DS_GetMap(maps[i])->Find(key)->value.kind = VALUE_REAL;
        TypedValue_Free(key);
    };
    std::vector<int32_t> small;
    chain(4, small);
    const CDS_MapNode* firstKey = DS_GetMap(small[0])->NextNode(nullptr);  // "a" and "b" in the maps' order
    const std::string one = TypedValue_GetText(firstKey->entry->key);
    const std::string other = TypedValue_GetText(DS_GetMap(small[0])->NextNode(firstKey)->entry->key);
    std::string expected = "{ \"v\": 1.000000 }";
    for (int level = 0; level < 3; ++level)
        expected = "{ \"" + one + "\": " + expected + ", \"" + other + "\": " + expected + " }";
    EXPECT_EQ(Encode(small[0]), expected);
    // Shared inside a list, and with a loop back to the top (written as null wherever it is met).
    int32_t top = 0, shared = 0, list = 0;
    CDS_Map* topMap = NewMap(&top);
    CDS_Map* sharedMap = NewMap(&shared);
    NewList(&list)->Add(Marked(shared, DS_MARK_MAP));
    DS_GetList(list)->Add(Marked(shared, DS_MARK_MAP));
    TypedValue back = Str("back"), x = Str("x"), l = Str("l");
    sharedMap->Add(back, Marked(top, DS_MARK_MAP));
    topMap->Add(x, Marked(shared, DS_MARK_MAP));
    topMap->Add(l, Marked(list, DS_MARK_LIST));
    EXPECT_EQ(Encode(top), "{ \"x\": { \"back\": null }, \"l\": [ { \"back\": null }, { \"back\": null } ] }");
    sharedMap->Find(back)->value.kind = VALUE_REAL;
    topMap->Find(x)->value.kind = VALUE_REAL;
    DS_GetList(list)->GetValue(1)->kind = VALUE_REAL;
    for (TypedValue* key : {&back, &x, &l}) TypedValue_Free(*key);

    std::vector<int32_t> many;
    chain(41, many);
    const int32_t keep = MapWith(Str("score"), Num(7));
    Real("ds_map_secure_save", {Num(keep), Str("keep.dat")});
    const std::string kept = ReadText(save / "keep.dat");
    const bool wasWatching = g_ErrorWatchEvaluating;
    g_ErrorWatchEvaluating = false;
    std::string text = "not made";
    const char* tooLong = "the text made would be longer than the 2147483646 bytes a string may hold\n";
    EXPECT_EQ(Reported([&] { text = Encode(many[0]); }), std::string("json_encode :: ") + tooLong);
    EXPECT_EQ(text, "");
    EXPECT_EQ(Reported([&] { Real("ds_map_secure_save", {Num(many[0]), Str("keep.dat")}); }),
              std::string("ds_map_secure_save :: ") + tooLong);
    EXPECT_EQ(ReadText(save / "keep.dat"), kept);
    g_ErrorWatchEvaluating = wasWatching;
    unshare(small);
    unshare(many);
}

// NaN and the infinities are written as json-c writes them and read back
// as they were, through json_encode and json_decode and through a secure
// save and load (they were written as null and as the largest finite double,
// so a saved map lost the member or changed the value).
TEST_F(JsonTest, NonFiniteNumbersAreWrittenAsJsonCWritesThemAndReadBack) {
    // The fuzzer's reproducer: 1e999 decodes as an infinity.
    const std::string text = ReadText(std::filesystem::path(SWAPEM_SOURCE_DIR) / "tests/data/inputs" /
                                      "T2-json-out-of-range-number-encodes-inf.txt")
                                 .substr(1);  // the first byte chose the text kind of the fuzzer that found it
    const int32_t decoded = int32_t(Real("json_decode", {Str(text.c_str())}));
    ASSERT_GE(decoded, 0);
    ASSERT_NE(Find(decoded, "n"), nullptr);
    EXPECT_EQ(Find(decoded, "n")->real, INFINITY);
    EXPECT_NE(Encode(decoded).find("\"n\": Infinity"), std::string::npos) << Encode(decoded);
    struct Case {
        double value;
        const char* expected;
    } cases[] = {
        {INFINITY, "{ \"v\": Infinity }"},
        {-INFINITY, "{ \"v\": -Infinity }"},
        {NAN, "{ \"v\": NaN }"},
        {-NAN, "{ \"v\": NaN }"},
    };
    for (const Case& c : cases) {
        const int32_t map = MapWith(Str("v"), Num(c.value));
        const std::string out = Encode(map);
        EXPECT_EQ(out, c.expected);
        for (const bool secure : {false, true}) {
            int32_t back = -1;
            if (secure) {
                Real("ds_map_secure_save", {Num(map), Str("nonfinite.dat")});
                back = int32_t(Real("ds_map_secure_load", {Str("nonfinite.dat")}));
            } else {
                back = int32_t(Real("json_decode", {Str(out.c_str())}));
            }
            ASSERT_GE(back, 0) << out;
            const TypedValue* v = Find(back, "v");
            ASSERT_NE(v, nullptr) << out << (secure ? " (secure)" : "");
            if (std::isnan(c.value)) {
                EXPECT_TRUE(std::isnan(v->real)) << out;
            } else {
                EXPECT_EQ(v->real, c.value) << out;
            }
        }
    }
    // In a list, and each word in either case as json-c reads them.
    const int32_t list = int32_t(Real("json_decode", {Str("[NaN, -infinity, INFINITY, nan]")}));
    CDS_List* values = DS_GetList(int32_t(Find(list, "default")->real));
    ASSERT_EQ(values->Size(), 4);
    EXPECT_TRUE(std::isnan(values->GetValue(0)->real));
    EXPECT_EQ(values->GetValue(1)->real, -INFINITY);
    EXPECT_EQ(values->GetValue(2)->real, INFINITY);
    EXPECT_TRUE(std::isnan(values->GetValue(3)->real));
}

// Integers from 2^63 to 2^64 are read as their value (json-c keeps them as
// unsigned), past 2^64 as 2^64 - 1, and negative ones past -2^63 as -2^63;
// through json_decode and a secure load alike.
TEST_F(JsonTest, IntegersPastTwoToTheSixtyThreeAreReadAsTheirValue) {
    struct Case {
        const char* number;
        double value;
    } cases[] = {
        {"10000000000000000000", 1e19},
        {"9223372036854775807", 9223372036854775807.0},
        {"9223372036854775808", 9223372036854775808.0},
        {"18446744073709551615", 18446744073709551615.0},
        {"99999999999999999999999", 18446744073709551615.0},
        {"-9223372036854775809", -9223372036854775808.0},
        {"-0", 0.0},
    };
    for (const Case& c : cases) {
        const std::string text = std::string("{\"a\": ") + c.number + "}";
        const int32_t map = int32_t(Real("json_decode", {Str(text.c_str())}));
        ASSERT_GE(map, 0) << text;
        EXPECT_EQ(Find(map, "a")->real, c.value) << text;
        EXPECT_EQ(std::signbit(Find(map, "a")->real), std::signbit(c.value)) << text;
    }
    const int32_t map = int32_t(Real("json_decode", {Str("{\"a\": 10000000000000000000}")}));
    Real("ds_map_secure_save", {Num(map), Str("big.dat")});
    const int32_t back = int32_t(Real("ds_map_secure_load", {Str("big.dat")}));
    ASSERT_GE(back, 0);
    EXPECT_EQ(Find(back, "a")->real, 1e19);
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

// A decoded map costs what it holds: a text of many small maps once took a
// 4096-bucket table for each (32 KB for `{}`, 11 GB for a megabyte of them).
// What the memory manager counts, with each map's own record beside it, stays
// within a small multiple of the text.
TEST_F(JsonTest, ManySmallMapsCostWhatTheyHold) {
    constexpr size_t kBytes = 64 << 10;
    constexpr int64_t kBytesPerByte = 128;
    for (const std::string item : {"{}", "{\"k\":1}", "{\"k\":[{}]}"}) {
        std::string text = "[";
        while (text.size() + item.size() + 2 < kBytes) text += item + ",";
        text += item + "]";
        const size_t items = (text.size() - 1) / (item.size() + 1);
        const size_t maps = item.size() > 8 ? 2 * items : items;
        Memory_PeakReset();
        const int32_t wrapped = int32_t(Real("json_decode", {Str(text.c_str())}));
        const int64_t held = Memory_PeakAbove() + int64_t(maps * (sizeof(CDS_Map) + sizeof(CHashMapTable)));
        ASSERT_GE(wrapped, 0) << item;
        const CDS_List* list = DS_GetList(int32_t(Find(wrapped, "default")->real));
        ASSERT_EQ(size_t(list->Size()), items) << item;
        EXPECT_LT(held, kBytesPerByte * int64_t(text.size())) << item << ": " << held / int64_t(maps) << " bytes a map";
        Real("ds_map_destroy", {Num(wrapped)});
    }
}

// Texts are read to any depth: json-c's tree of one is freed a node at a
// time, so a nesting that once ended the game (1,000 levels, the wrap of
// json_decode adding one) gives a map whatever its depth, and a damaged deep
// text goes the wrapping road to -1 without a word.
TEST_F(JsonTest, TextsOfAnyDepthAreDecodedAndDamagedOnesGiveMinusOne) {
    for (const int32_t depth : {999, 1000, 2000, 100000}) {
        const int32_t lists = int32_t(Real("json_decode", {Str((std::string(size_t(depth), '[') + std::string(size_t(depth), ']')).c_str())}));
        ASSERT_GE(lists, 0) << depth;
        EXPECT_EQ(ListDepth(Find(lists, "default")), depth);
        Real("ds_map_destroy", {Num(lists)});
        std::string objects;  // depth levels: {"a":{"a":...{}...}}
        for (int32_t level = 1; level < depth; ++level) objects += "{\"a\":";
        objects += "{}" + std::string(size_t(depth - 1), '}');
        const int32_t maps = int32_t(Real("json_decode", {Str(objects.c_str())}));
        ASSERT_GE(maps, 0) << depth;
        int32_t levels = 1;
        for (const TypedValue* at = Find(maps, "a"); at != nullptr && (at->kind & DS_MARK_MAP); ++levels)
            at = Find(int32_t(at->real), "a");
        EXPECT_EQ(levels, depth);
        Real("ds_map_destroy", {Num(maps)});
    }
    // Damaged past a finished value 300,000 levels deep (json-c's own free of
    // it would run out of machine stack): json-c holds the value when it stops.
    constexpr size_t kDeep = 300000;
    const std::string damaged = "[" + std::string(kDeep, '[') + std::string(kDeep, ']') + ",x]";
    EXPECT_EQ(Reported([&] { EXPECT_EQ(Real("json_decode", {Str(damaged.c_str())}), -1); }), "");
    // Unfinished, 100,000 levels open.
    EXPECT_EQ(JsonDecodeText(("{\"a\":" + std::string(100000, '[')).c_str(), -1), -1);
    // With no quote, the second wrap takes a damaged text as the member default.
    const std::string deepText = std::string(5000, '[') + "x";
    const int32_t wrapped = int32_t(Real("json_decode", {Str(deepText.c_str())}));
    ASSERT_NE(Find(wrapped, "default"), nullptr);
    EXPECT_EQ(TypedValue_GetText(*Find(wrapped, "default")), deepText);
    const char* broken[] = {"{\"a\":", "{\"a\":\"\\u12", "{\"a\":1,}", "{\xff\xfe}", "{\"a\":1e999999}"};
    for (const char* text : broken) {
        const int32_t index = int32_t(Real("json_decode", {Str(text)}));
        EXPECT_TRUE(index == -1 || DS_GetMap(index) != nullptr) << text;
    }
    EXPECT_EQ(JsonDecodeText("not json", -1), -1);
}

// What json_encode and a secure save write is read back at any depth: a
// chain of lists 999 to 100,000 levels deep, saved and loaded, and its text
// decoded, give the same text again.
TEST_F(JsonTest, DeepValuesWrittenAreReadBack) {
    for (const int32_t depth : {999, 1000, 1001, 100000}) {
        const int32_t map = MapWith(Str("k"), Marked(ListChain(depth), DS_MARK_LIST));
        const std::string text = Encode(map);
        const int32_t decoded = int32_t(Real("json_decode", {Str(text.c_str())}));
        ASSERT_GE(decoded, 0) << depth;
        EXPECT_EQ(ListDepth(Find(decoded, "k")), depth);
        EXPECT_TRUE(Encode(decoded) == text) << depth;
        Real("ds_map_destroy", {Num(decoded)});
        Real("ds_map_secure_save", {Num(map), Str("deep.dat")});
        const int32_t loaded = int32_t(Real("ds_map_secure_load", {Str("deep.dat")}));
        ASSERT_GE(loaded, 0) << depth;
        EXPECT_TRUE(Encode(loaded) == text) << depth;
        Real("ds_map_destroy", {Num(loaded)});
        Real("ds_map_destroy", {Num(map)});
    }
}

// Values nest in json_encode's text to any depth: a map holding a chain of
// lists a million levels deep, and one holding an array as deep (as a game
// builds node = [level, node]), are written whole; the chain of lists is
// destroyed with its map, one list after another.
TEST_F(JsonTest, ValuesAMillionLevelsDeepAreEncodedWhole) {
    constexpr int32_t kDepth = 1000000, kListDepth = kDepth;
    const int32_t inner = ListChain(kListDepth);
    const int32_t lists = MapWith(Str("k"), Marked(inner, DS_MARK_LIST));
    const std::string text = Encode(lists);
    std::string nested;
    for (int32_t level = 0; level < kListDepth; ++level) nested += "[ ";
    nested += "0.000000";
    for (int32_t level = 0; level < kListDepth; ++level) nested += " ]";
    EXPECT_TRUE(text == "{ \"k\": " + nested + " }") << text.size();
    Real("ds_map_destroy", {Num(lists)});
    EXPECT_EQ(DS_GetList(inner), nullptr);
    EXPECT_EQ(DS_GetList(inner - kListDepth + 1), nullptr) << "the innermost list";

    TypedValue deep = DeepArray_Make(kDepth);
    TypedValue key = Str("k");
    const int32_t arrays = MapWith(key, deep, false);
    TypedValue_Free(key);
    const std::string arrayText = Encode(arrays);
    const std::string start = "{ \"k\": [ 999999.000000, [ 999998.000000, [ ";
    EXPECT_EQ(arrayText.compare(0, start.size(), start), 0);
    EXPECT_EQ(arrayText.find("[ 0.000000 ] ]"), arrayText.size() - 2 * size_t(kDepth) - 12);
    size_t opened = 0;
    for (char c : arrayText) opened += c == '[';
    EXPECT_EQ(opened, size_t(kDepth));
    Real("ds_map_destroy", {Num(arrays)});
    DeepArray_Free(deep);
}

// In a debugger's watch, a text the request has no room left for is the
// watch's error (its "Unable to evaluate"), also when the text is one that
// every other bound takes without asking (under 64 KiB).
TEST_F(JsonTest, AWatchsJsonTextPastWhatItsRequestHasLeftIsAnError) {
    const int32_t map = MapWith(Str("k"), Str(std::string(200, 'x').c_str()));
    const bool wasWatching = g_ErrorWatchEvaluating;
    g_ErrorWatchEvaluating = true;
    g_ErrorEvaluationFailed = false;
    Watch_OpenBytes(100);
    const std::string text = Encode(map);
    Watch_CloseBytes();
    g_ErrorWatchEvaluating = wasWatching;
    EXPECT_EQ(text, "");
    EXPECT_TRUE(g_ErrorEvaluationFailed);
    g_ErrorEvaluationFailed = false;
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
