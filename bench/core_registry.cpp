// The built-in registry: finding a name among 300 to 30,000 against
// std::unordered_map, and calling a built-in by registry index against calling
// it directly.
#include <string>
#include <unordered_map>
#include <vector>

#include "BenchTiming.h"
#include "core/Function.h"

namespace {

// Times two costs of the built-in registry: looking a name up and calling through an index. Each
// measuring function clears the shared registry and then registers what it needs, so an index is
// good only until the next clear. AddOne does little more than read one argument and write one
// result, so the loops mostly time the call around it. bench::Compare takes the registry's loop
// first and the reference loop second, and the pair it returns is printed as one row.
__attribute__((noinline)) void AddOne(TypedValue& result, CInstance*, CInstance*, int, TypedValue* args) {
    result.kind = VALUE_REAL;
    result.real = args[0].real + 1.0;
}

void Find(long names) {
    Function_Clear();
    std::unordered_map<std::string, int32_t> reference;
    std::vector<std::string> all;
    for (long i = 0; i < names; ++i) {
        all.push_back("builtin_function_" + std::to_string(i));
        Function_Add(all.back().c_str(), AddOne, 1, 0);
        reference.emplace(all.back(), static_cast<int32_t>(i));
    }
    constexpr long kLookups = 1000000;
    const bench::Pair t = bench::Compare(
        [&] {
            int32_t sum = 0;
            for (long i = 0; i < kLookups; ++i) {
                int32_t id;
                // Cycles through the last seven names added: with 300 names, indices 299 down to
                // 293, then 299 again. A search that scans from the front would pay for nearly the
                // whole table here, so its time would grow with the number of names. Needs at
                // least seven names.
                Function_Find(all[static_cast<size_t>(names - 1 - i % 7)].c_str(), &id);
                sum += id;
            }
            bench::Keep(sum);
        },
        [&] {
            int32_t sum = 0;
            for (long i = 0; i < kLookups; ++i) sum += reference.find(all[static_cast<size_t>(names - 1 - i % 7)])->second;
            bench::Keep(sum);
        });
    bench::LinePerItem("Function_Find of one of the last names", names, t.ours, t.reference, static_cast<double>(kLookups));
}

void Call(long calls) {
    Function_Clear();
    // Function_Add returns one more than the index that CallBuiltinByIndex takes, hence the
    // subtraction.
    const int32_t index = Function_Add("add_one", AddOne, 1, 0) - 1;
    TypedValue argument = TypedValue_FromReal(1.0);
    TypedValue* args[1] = {&argument};
    TypedValue result = TypedValue_Undefined();
    const bench::Pair t = bench::Compare(
        [&] {
            for (long i = 0; i < calls; ++i) CallBuiltinByIndex(nullptr, nullptr, &result, 1, index, args);
            bench::Keep(result);
        },
        [&] {
            for (long i = 0; i < calls; ++i) {
                // AddOne overwrites kind and real without releasing what result held, so the
                // direct side has to free the old value itself before each call.
                TypedValue_Free(result);
                AddOne(result, nullptr, nullptr, 1, &argument);
            }
            bench::Keep(result);
        });
    bench::LinePerItem("call by registry index vs direct call", calls, t.ours, t.reference, static_cast<double>(calls));
}

// The same with an argument written just before each call, another value
// every time, as compiled code passes its arguments.
void CallChanging(long calls) {
    Function_Clear();
    const int32_t index = Function_Add("add_one", AddOne, 1, 0) - 1;
    TypedValue argument = TypedValue_FromReal(1.0);
    TypedValue* args[1] = {&argument};
    TypedValue result = TypedValue_Undefined();
    const bench::Pair t = bench::Compare(
        [&] {
            double sum = 0;
            for (long i = 0; i < calls; ++i) {
                // The mask runs the argument through 0 to 1023 and back to 0 at i = 1024, so the
                // results run from 1 to 1024. args points at this same variable, so the new value
                // reaches the call without rebuilding the array.
                argument = TypedValue_FromReal(static_cast<double>(i & 1023));
                CallBuiltinByIndex(nullptr, nullptr, &result, 1, index, args);
                sum += result.real;
            }
            bench::Keep(sum);
        },
        [&] {
            double sum = 0;
            for (long i = 0; i < calls; ++i) {
                argument = TypedValue_FromReal(static_cast<double>(i & 1023));
                TypedValue_Free(result);
                AddOne(result, nullptr, nullptr, 1, &argument);
                sum += result.real;
            }
            bench::Keep(sum);
        });
    bench::LinePerItem("... with an argument changing every call", calls, t.ours, t.reference, static_cast<double>(calls));
}

}  // namespace

int main() {
    bench::Header("Built-in registry (reference: std::unordered_map; a direct call)");
    for (long n : {300L, 3000L, 30000L}) Find(n);
    for (long n : {100000L, 1000000L, 10000000L}) Call(n);
    for (long n : {100000L, 1000000L, 10000000L}) CallChanging(n);
    Function_Clear();
    return 0;
}
