// Texts the script library makes are counted before they are made: past the
// bound of a text (the watch's 64 MiB, as the fixture runs, so the cases stay
// small) the method fails with nothing made and the empty text; a join, whose
// pieces come from conversions one by one, stops at the first piece past it.
// The library's searches (indexOf, lastIndexOf, split, replace) cost a few
// times their text whatever it holds.
#include "ScriptTestSupport.h"

#include <random>

#include "script/JS_Array.h"
#include "script/JS_Utf16.h"
#include "core/Memory_Peak.h"
#include "support/PeakMemory.h"

using namespace jstest;

namespace {

class JsTextLimit : public ScriptFixture {
protected:
    // An object that reads as the text (a String object without a property
    // for each of its units, which a text of megabytes would make).
    QBObjectBase* Text(const std::string& text) {
        QBObjectBase* object = JS_NewObject();
        object->AddString("[[Class]]", "String", JS_ATTR_FIXED);
        object->AddObject("[[Prototype]]", Lookup("String.prototype"), JS_ATTR_FIXED);
        object->AddString("[[PrimitiveValue]]", text.c_str(), JS_ATTR_FIXED);
        return object;
    }
    // What the method answers (its text, "(kind N)" for another kind), whether the
    // watch failed, and the memory held at its busiest.
    struct Answer {
        std::string text;
        bool failed;
        double peakMiB;
    };
    Answer Method(QBObjectBase* self, const char* path, std::vector<TypedValue> args) {
        g_ErrorEvaluationFailed = false;
        TypedValue r = JS_Unset();
        const double peak = peak_memory::PeakAboveMiB([&] { r = Call(path, std::move(args), self); });
        Answer a{r.Kind() == VALUE_STRING ? jstest::Text(r) : "(kind " + std::to_string(r.Kind()) + ")", g_ErrorEvaluationFailed,
                 peak};
        TypedValue_Free(r);
        g_ErrorEvaluationFailed = false;
        return a;
    }
};

// Each method whose text would pass the bound: the watch fails before the
// text is made (they built it whole, or copied their inputs and joined them,
// before: a hundred megabytes and more at the busiest).
TEST_F(JsTextLimit, MethodsRefuseATextPastTheBoundBeforeMakingIt) {
    const std::string mebi = std::string(size_t(1) << 20, 'a') + "b";
    std::string dollars;
    for (int i = 0; i < 100; ++i) dollars += "$`";  // 100 copies of the text before the match
    QBObjectBase* before = Text(mebi);
    QBObjectBase* big = Text(std::string(size_t(40) << 20, 'c'));
    QBObjectBase* damaged = Text(std::string(size_t(30) << 20, '\xFF'));  // each byte U+FFFD's three
    const TypedValue bigText = Str(std::string(size_t(40) << 20, 'd').c_str());
    struct Case {
        const char* name;
        QBObjectBase* self;
        const char* path;
        std::vector<TypedValue> args;
        double peakMiB;  // the most it may hold at its busiest
    };
    const std::vector<Case> cases = {
        {"replace, \"$`\" 100 times", before, "String.prototype.replace", {Str("b"), Str(dollars.c_str())}, 8},
        {"concat of 40 MiB with itself", big, "String.prototype.concat", {JS_ObjectValue(big)}, 8},
        {"concat of 40 MiB and another", big, "String.prototype.concat", {[&] { TypedValue v = JS_Unset(); v.Assign(bigText); return v; }()}, 8},
        {"toUpperCase of damaged bytes", damaged, "String.prototype.toUpperCase", {}, 8},
        {"toLowerCase of damaged bytes", damaged, "String.prototype.toLowerCase", {}, 8},
        // The units' copy is 60 MiB of the input's own.
        {"substring of damaged bytes", damaged, "String.prototype.substring", {Num(0)}, 70},
        {"slice of damaged bytes", damaged, "String.prototype.slice", {Num(0)}, 70},
    };
    for (const Case& c : cases) {
        const Answer a = Method(c.self, c.path, c.args);
        EXPECT_TRUE(a.failed) << c.name;
        EXPECT_EQ(a.text, "") << c.name;
        peak_memory::ExpectBelow(a.peakMiB, c.peakMiB, c.name);
    }
    // Within the bound the same methods make their texts.
    QBObjectBase* small = Text("x1y");
    const Answer replaced = Method(small, "String.prototype.replace", {Str("1"), Str("[$`|$&|$'|$$|$x]")});
    EXPECT_EQ(replaced.text, "x[x|1|y|$|$x]y");
    EXPECT_FALSE(replaced.failed);
    EXPECT_EQ(Method(small, "String.prototype.concat", {Str("\xD0\x96"), Num(2)}).text, "x1y\xD0\x96" "2");
    EXPECT_EQ(Method(Text("\xFF" "a"), "String.prototype.toUpperCase", {}).text, "\xEF\xBF\xBD" "A");
    EXPECT_EQ(Method(Text("\xFF" "ab"), "String.prototype.substring", {Num(1), Num(2)}).text, "a");
    TypedValue_Free(const_cast<TypedValue&>(bigText));
}

// Error.prototype.toString of a name and a message of 40 MiB each: refused
// past the bound holding the two texts where they are.
TEST_F(JsTextLimit, AnErrorsTextPastTheBoundIsRefused) {
    QBObjectBase* error = JS_NewObject();
    error->AddString("[[Class]]", "Error", JS_ATTR_FIXED);
    const std::string part(size_t(40) << 20, 'e');
    error->AddString("name", part.c_str(), JS_ATTR_SCRIPT);
    error->AddString("message", part.c_str(), JS_ATTR_SCRIPT);
    const Answer a = Method(error, "Error.prototype.toString", {});
    EXPECT_TRUE(a.failed);
    EXPECT_EQ(a.text, "");
    peak_memory::ExpectBelow(a.peakMiB, 8, "name and message held, not copied");  // were copied: 80 MiB
    error->AddString("name", "Range", JS_ATTR_SCRIPT);
    error->AddString("message", "far", JS_ATTR_SCRIPT);
    EXPECT_EQ(Method(error, "Error.prototype.toString", {}).text, "Range: far");
}

// A join of four texts of 25 MiB stops at the third (75 MiB): it has made
// 50 MiB, never the whole 100 MiB (nor the copies a growing text leaves on
// the way: some 160 MiB at the busiest before). The heap may keep the block
// it outgrew resident, so the bound allows for one of those.
TEST_F(JsTextLimit, AJoinStopsAtTheFirstPiecePastTheBound) {
    QBObjectBase* array = JS_ArrayCreate(0);
    QBObjectBase* store = JS_ElementStore(array);
    const TypedValue piece = Str(std::string(size_t(25) << 20, 'j').c_str());
    for (uint32_t i = 0; i < 4; ++i) JS_ElementStore_Set(store, i, piece);
    const Answer joined = Method(array, "Array.prototype.join", {Str(",")});
    EXPECT_TRUE(joined.failed);
    EXPECT_EQ(joined.text, "");
    peak_memory::ExpectBelow(joined.peakMiB, 96, "join");
    const Answer text = Method(array, "Array.prototype.toString", {});
    EXPECT_TRUE(text.failed);
    EXPECT_EQ(text.text, "");
    TypedValue_Free(const_cast<TypedValue&>(piece));

    QBObjectBase* few = JS_ArrayCreate(0);
    QBObjectBase* fewStore = JS_ElementStore(few);
    JS_ElementStore_Set(fewStore, 0, Num(1.5));
    JS_ElementStore_Set(fewStore, 2, TypedValue_Undefined());  // element 1 filled in as undefined
    TypedValue z = Str("z");
    JS_ElementStore_Set(fewStore, 3, z);  // the store takes a reference of its own
    TypedValue_Free(z);
    EXPECT_EQ(Method(few, "Array.prototype.join", {Str("--")}).text, "1.5------z");
}

// What a method refused past the bound held at its busiest, as the allocator
// counts its blocks: a join of a hundred undefined elements with a separator
// of 25 MiB, or of four texts of 25 MiB, and a replacement that inserts the
// text before the match a hundred times. Each is known to be too long before
// its text is made, so none makes any of it (a join grew its text to the
// piece that passed the bound: 50 MiB), nor copies what it was given.
TEST_F(JsTextLimit, ARefusedTextIsNotMadeAtAll) {
    const std::string wide(size_t(25) << 20, ';');
    QBObjectBase* undefineds = JS_ArrayCreate(0);
    for (uint32_t i = 0; i < 100; ++i) JS_ElementStore_Set(JS_ElementStore(undefineds), i, TypedValue_Undefined());
    QBObjectBase* texts = JS_ArrayCreate(0);
    const TypedValue piece = Str(std::string(size_t(25) << 20, 'j').c_str());
    for (uint32_t i = 0; i < 4; ++i) JS_ElementStore_Set(JS_ElementStore(texts), i, piece);
    std::string dollars;
    for (int i = 0; i < 100; ++i) dollars += "$`";
    QBObjectBase* before = Text(std::string(size_t(1) << 20, 'a') + "b");
    struct Case {
        const char* name;
        QBObjectBase* self;
        const char* path;
        std::vector<TypedValue> args;
    };
    const std::vector<Case> cases = {
        {"join of undefineds with a wide separator", undefineds, "Array.prototype.join", {Str(wide.c_str())}},
        {"join of four texts of 25 MiB", texts, "Array.prototype.join", {Str(",")}},
        {"toString of four texts of 25 MiB", texts, "Array.prototype.toString", {}},
        {"replace, \"$`\" 100 times", before, "String.prototype.replace", {Str("b"), Str(dollars.c_str())}},
    };
    for (const Case& c : cases) {
        g_ErrorEvaluationFailed = false;
        Memory_PeakReset();
        TypedValue r = JS_Unset();
        // Resident too: what the allocator's large blocks do not count (a join once copied its
        // separators aside, 50 MiB of them, and the separator itself).
        const double resident = peak_memory::PeakAboveMiB([&] { r = Call(c.path, c.args, c.self); });
        const int64_t peak = Memory_PeakAbove();
        EXPECT_TRUE(g_ErrorEvaluationFailed) << c.name;
        EXPECT_EQ(jstest::Text(r), "") << c.name;
        EXPECT_LT(peak, int64_t(1) << 20) << c.name << ": bytes held at the busiest";
        peak_memory::ExpectBelow(resident, 8, c.name);
        TypedValue_Free(r);
        g_ErrorEvaluationFailed = false;
    }
    TypedValue_Free(const_cast<TypedValue&>(piece));
    // Within the bound the same join makes its text whole, once.
    QBObjectBase* few = JS_ArrayCreate(0);
    for (uint32_t i = 0; i < 3; ++i) JS_ElementStore_Set(JS_ElementStore(few), i, TypedValue_Undefined());
    const std::string separator(size_t(4) << 20, '-');
    const TypedValue dashes = Str(separator.c_str());  // made before the count: the call frees it
    Memory_PeakReset();
    TypedValue joined = Call("Array.prototype.join", {dashes}, few);
    EXPECT_LT(Memory_PeakAbove(), int64_t(9) << 20) << "the text of 8 MiB, and nothing beside it";
    EXPECT_EQ(jstest::Text(joined), separator + separator);
    TypedValue_Free(joined);
}

// The searches of the library on a text of 4 MiB and a needle of 128 KiB
// that almost matches at every place: compared in full at each place, each
// would read some 5 * 10^11 units.
TEST_F(JsTextLimit, SearchesCostAFewTimesTheirText) {
    const size_t n = size_t(4) << 20, m = size_t(128) << 10;
    const std::string run(n, 'a'), nearly = std::string(m - 1, 'a') + "b";
    const C_UTF16String text(run + "b"), needle(nearly), absent(nearly + "a");
    EXPECT_EQ(JS_IndexOf16(text, needle, 0), int32_t(n - m + 1));
    EXPECT_EQ(JS_IndexOf16(text, absent, 0), -1);
    EXPECT_EQ(JS_LastIndexOf16(text, needle, int32_t(n)), int32_t(n - m + 1));
    EXPECT_EQ(JS_LastIndexOf16(text, C_UTF16String("b" + std::string(m - 1, 'a')), int32_t(n)), -1);
    EXPECT_EQ(JS_SplitText(run, nearly, 10).size(), 1u);
    EXPECT_EQ(JS_SplitText(run + "b" + run, nearly, 10).size(), 2u);
    QBObjectBase* self = Text(run + "b");
    EXPECT_EQ(Method(self, "String.prototype.replace", {Str(nearly.c_str()), Str("<>")}).text, std::string(n - m + 1, 'a') + "<>");
    EXPECT_EQ(Method(self, "String.prototype.indexOf", {Str(nearly.c_str())}).text, "(kind 0)");
}

// indexOf and lastIndexOf against a comparison at every place, from every
// start, over texts of two letters and a character of two units.
TEST_F(JsTextLimit, IndexOfAndLastIndexOfFindWhatAComparisonAtEveryPlaceFinds) {
    std::mt19937 random(17124);
    const char* const letters[] = {"a", "b", "\xF0\x9F\x98\x80"};
    for (int round = 0; round < 500; ++round) {
        std::string t, s;
        for (size_t i = random() % 40; i > 0; --i) t += letters[random() % (round % 2 ? 3 : 2)];
        for (size_t i = 1 + random() % 5; i > 0; --i) s += letters[random() % (round % 2 ? 3 : 2)];
        const C_UTF16String text(t), search(s);
        for (int32_t start = -1; start <= text.Count() + 1; ++start) {
            int32_t first = -1, last = -1;
            for (int32_t i = std::max(start, 0); first < 0 && i + search.Count() <= text.Count(); ++i)
                if (std::equal(search.units.begin(), search.units.end(), text.units.begin() + i)) first = i;
            for (int32_t i = std::min(start, text.Count() - search.Count()); last < 0 && i >= 0; --i)
                if (std::equal(search.units.begin(), search.units.end(), text.units.begin() + i)) last = i;
            ASSERT_EQ(JS_IndexOf16(text, search, start), start > text.Count() ? -1 : first) << t << " / " << s << " at " << start;
            if (start < 0) continue;  // the method answers -1 before it searches
            ASSERT_EQ(JS_LastIndexOf16(text, search, start), last) << t << " / " << s << " at " << start;
        }
    }
}

}  // namespace
