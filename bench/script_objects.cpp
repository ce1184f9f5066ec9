// Script objects: writing new properties with [[Put]] and reading them with
// [[Get]] on one object, against std::unordered_map<std::string, double>
// holding the same names and values.
#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "BenchTiming.h"
#include "core/Core_Settings.h"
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

}  // namespace

// Arguments: the sizes to run (all three when none).
int main(int argc, char** argv) {
    g_ScriptObjectMode = true;
    g_InstanceVariableCount = 2;
    GlobalObject_Create();
    App_InstallSeams();
    JS_InitBuiltinObjects();
    bench::Header("Script objects: properties of one object against std::unordered_map");
    if (argc > 1) {
        for (int i = 1; i < argc; ++i) PutAndGet(std::atol(argv[i]));
    } else {
        for (long n : {10000L, 100000L, 1000000L}) PutAndGet(n);
    }
    return 0;
}
