// Script objects: writing new properties with [[Put]] and reading them with
// [[Get]] on one object, against std::unordered_map<std::string, double>
// holding the same names and values; JSON.parse making an object of a text's
// members, against our reader reading the same text alone; and a step's
// collection of script objects among 100,000 live arrays, against a plain
// walk over the same arrays' elements.
#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "BenchTiming.h"
#include "core/Core_Settings.h"
#include "data/Json_Read.h"
#include "data/DS_List.h"
#include "data/DS_Tables.h"
#include "vm/ObjectGC.h"
#include "script/JS_Library.h"
#include "app/App_Seams.h"
#include "script/JS_Main.h"
#include "vm/JS_Object.h"
#include "world/Instance_Base.h"

namespace {

void PutAndGet(long n) {
    std::vector<std::string> names;
    names.reserve(static_cast<size_t>(n));
    for (long i = 0; i < n; ++i) names.push_back("item_" + std::to_string(i * 2654435761u % 1000000007u));
    // Reads and rewrites visit the names in another order than they were added
    // (the same order for both sides).
    std::vector<std::string> probes = names;
    std::shuffle(probes.begin(), probes.end(), std::mt19937(12345));
    // Rounds (best of): more for the small sizes, whose rounds take a few
    // milliseconds, so that one pre-empted round does not make the figure.
    const int rounds = n <= 10000 ? 25 : n <= 100000 ? 7 : 3;
    QBObjectBase* object = nullptr;
    std::unordered_map<std::string, double>* reference = nullptr;
    auto fresh = [&] {
        if (object != nullptr) QBObjectBase_Free(object);
        object = JS_NewObject();
        delete reference;
        reference = new std::unordered_map<std::string, double>();
    };
    const bench::Pair put = bench::Compare(
        [&] {
            for (long i = 0; i < n; ++i) JS_Put(object, TypedValue_FromReal(static_cast<double>(i)), names[static_cast<size_t>(i)].c_str(), false);
        },
        [&] {
            for (long i = 0; i < n; ++i) reference->emplace(names[static_cast<size_t>(i)], static_cast<double>(i));
        },
        rounds, fresh);
    bench::LinePerItem("[[Put]] of a new property (per name)", n, put.ours, put.reference, static_cast<double>(n));
    const bench::Pair get = bench::Compare(
        [&] {
            double sum = 0;
            TypedValue value = TypedValue_Undefined();
            for (long i = 0; i < n; ++i) {
                JS_Get(object, value, probes[static_cast<size_t>(i)].c_str());
                sum += value.real;
            }
            bench::Keep(sum);
        },
        [&] {
            double sum = 0;
            for (long i = 0; i < n; ++i) sum += reference->find(probes[static_cast<size_t>(i)])->second;
            bench::Keep(sum);
        },
        rounds);
    bench::LinePerItem("[[Get]] of an own property, shuffled (per name)", n, get.ours, get.reference, static_cast<double>(n));
    const bench::Pair update = bench::Compare(
        [&] {
            for (long i = 0; i < n; ++i) JS_Put(object, TypedValue_FromReal(1.0), probes[static_cast<size_t>(i)].c_str(), false);
        },
        [&] {
            for (long i = 0; i < n; ++i) (*reference)[probes[static_cast<size_t>(i)]] = 1.0;
        },
        rounds);
    bench::LinePerItem("[[Put]] over an existing one, shuffled (per name)", n, update.ours, update.reference,
                       static_cast<double>(n));
    QBObjectBase_Free(object);
    delete reference;
}

// JSON.parse of a text of `n` members (names as above, a number each, one in
// ten a small object of two members) into a script object. The reference
// reads the same text with our reader making nothing, as the parse does once
// before it reads it again to make the objects.
void ParseMembers(long n) {
    std::string text = "{";
    for (long i = 0; i < n; ++i) {
        if (i > 0) text += ", ";
        text += "\"item_" + std::to_string(i * 2654435761u % 1000000007u) + "\": ";
        text += i % 10 == 0 ? "{\"x\": 1, \"y\": \"two\"}" : std::to_string(i);
    }
    text += "}";
    TypedValue json = JS_Unset(), parse = JS_Unset();
    JS_Get(JS_GlobalObject(), json, "JSON");
    JS_Get(json.obj, parse, "parse");
    TypedValue argument = TypedValue_Undefined();
    TypedValue_SetString(argument, text.c_str());
    const int rounds = n <= 10000 ? 25 : n <= 100000 ? 7 : 3;
    const bench::Pair parsed = bench::Compare(
        [&] {
            TypedValue result = JS_Unset();
            JS_CallFunctionObject(json.obj, result, parse.obj, 1, &argument);
            bench::Keep(result.obj);
        },
        [&] { bench::Keep(Json_Read(text.data(), text.size(), nullptr).end); },
        rounds, [] { ObjectGC_Collect(nullptr); });
    bench::LinePerItem("JSON.parse into a script object (per member)", n, parsed.ours, parsed.reference,
                       static_cast<double>(n));
    TypedValue_Free(argument);
    ObjectGC_Collect(nullptr);
}

// A game's arrays as a step finds them: the global holds `arrays` / 100 rows of 100 arrays, each
// [number, text, int, bool, struct or number, the array before it or undefined]: one in four holds a
// struct (whose property holds a number), one in ten the array made before it. A ds_list holds every
// struct as well (so a collector that does not follow arrays keeps them too) and every hundredth
// array. Ours: one collection (ObjectGC_Collect, what the step's first stage runs); the reference
// reads every element of the same arrays once, the least a walk that follows them does.
// `plain`: no array holds a struct or an array (a game's tables of numbers and names): the
// collector has nothing to find in them. `touched`: before each collection the game reads a property
// of one struct in ten, a new choice each step, so the collector walks those structs again.
void CollectionAmongArrays(long arrays, bool plain, bool touched = false) {
    constexpr int32_t kRow = 100;
    const int32_t rows = static_cast<int32_t>(arrays / kRow);
    TypedValue text = TypedValue_Undefined();
    TypedValue_SetString(text, "a name of some length");
    const int32_t list = DS_AllocListIndex();
    DS_InstallList(list, new CDS_List());
    CDS_List* held = DS_GetList(list);
    TypedValue* top = g_pGlobal->GetVariableSlot(0);
    TypedValue previous = TypedValue_Undefined();
    std::vector<QBObjectBase*> structs;
    for (int32_t r = 0; r < rows; ++r) {
        TypedValue row = TypedValue_Undefined();
        for (int32_t i = 0; i < kRow; ++i) {
            const int32_t n = r * kRow + i;
            TypedValue array = TypedValue_Undefined();
            TypedValue_SetIndexed(array, TypedValue_FromReal(n * 0.5), 0);
            TypedValue_SetIndexed(array, text, 1);
            TypedValue_SetIndexed(array, TypedValue_FromInt32(n), 2);
            TypedValue_SetIndexed(array, TypedValue_FromBool((n & 1) != 0), 3);
            if (!plain && n % 4 == 0) {
                QBObjectBase* object = JS_NewObject();
                JS_Put(object, TypedValue_FromReal(n), "v", false);
                TypedValue value = TypedValue_Undefined();
                value.obj = object;
                value.kind = VALUE_OBJECT;
                TypedValue_SetIndexed(array, value, 4);
                held->Add(value);
                structs.push_back(object);
            } else {
                TypedValue_SetIndexed(array, TypedValue_FromReal(n), 4);
            }
            TypedValue_SetIndexed(array, !plain && n % 10 == 0 ? previous : TypedValue_Undefined(), 5);
            if (!plain && n % 100 == 0) held->Add(array);
            TypedValue_SetIndexed(row, array, i);
            TypedValue_Free(previous);
            previous = array;
        }
        TypedValue_SetIndexed(*top, row, r);
        TypedValue_Free(row);
    }
    TypedValue_Free(previous);
    TypedValue_Free(text);
    const int rounds = 15;
    std::mt19937 random(7);
    const auto step = [&] {
        double sum = 0;
        TypedValue read = TypedValue_Undefined();
        std::shuffle(structs.begin(), structs.end(), random);
        for (size_t i = 0; i < structs.size() / 10; ++i) {
            JS_Get(structs[i], read, "v");
            sum += read.real;
        }
        bench::Keep(sum);
    };
    const bench::Pair collect = bench::Compare(
        [&] { ObjectGC_Collect(nullptr); },
        [&] {
            // Every element of every array, nested ones once each as the collector sees them.
            long objects = 0;
            const RefArray* outer = top->arr;
            for (int32_t r = 0; r < outer->rows[0].length; ++r) {
                const RefArray* row = outer->rows[0].items[r].arr;
                for (int32_t i = 0; i < row->rows[0].length; ++i) {
                    const RefArrayRow& items = row->rows[0].items[i].arr->rows[0];
                    for (int32_t k = 0; k < items.length; ++k) objects += items.items[k].Kind() == VALUE_OBJECT;
                }
            }
            bench::Keep(objects);
        },
        rounds, touched ? std::function<void()>(step) : nullptr);
    const char* row = plain     ? "the same, arrays of numbers and texts only"
                      : touched ? "the same, a tenth of the structs read each step"
                                : "a step's collection among live arrays (per array)";
    bench::LinePerItem(row, arrays, collect.ours, collect.reference, static_cast<double>(arrays));
    TypedValue_Free(*top);
    DS_DestroyList(list);
    ObjectGC_Collect(nullptr);
}

}  // namespace

// Arguments: the sizes to run (all three when none); "collection" runs the collections among 100,000
// live arrays alone.
int main(int argc, char** argv) {
    g_ScriptObjectMode = true;
    g_InstanceVariableCount = 2;
    GlobalObject_Create();
    App_InstallSeams();
    JS_InitBuiltinObjects();
    const bool collectionOnly = argc > 1 && std::string(argv[1]) == "collection";
    if (!collectionOnly) {
        bench::Header("Script objects: properties of one object against std::unordered_map");
        if (argc > 1) {
            for (int i = 1; i < argc; ++i) PutAndGet(std::atol(argv[i]));
        } else {
            for (long n : {10000L, 100000L, 1000000L}) PutAndGet(n);
        }
        bench::Header("Script objects: JSON.parse, against our reader reading the text alone");
        if (argc > 1) {
            for (int i = 1; i < argc; ++i) ParseMembers(std::atol(argv[i]));
        } else {
            for (long n : {10000L, 100000L}) ParseMembers(n);
        }
    }
    if (collectionOnly || argc == 1) {
        bench::Header("Script objects: a step's collection, against a walk over the arrays' elements");
        CollectionAmongArrays(100000, false);
        CollectionAmongArrays(100000, true);
        CollectionAmongArrays(100000, false, true);
    }
    return 0;
}
