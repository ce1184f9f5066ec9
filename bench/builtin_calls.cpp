// The cost of a built-in call as a game pays it: the registry's function
// called by index with its arguments as values (CallBuiltinByIndex, the path
// the interpreter and the compiled game take), against the same work done by
// a plain C++ function called through a pointer (so both sides pay one call).
//
//   alloc + free        vs malloc + free (the memory manager as built-ins use it)
//
// The data built-ins (maps, lists, text search and case) have a benchmark of their own,
// bench_data_builtin_calls, of the same shape.
//
// And the call path alone: `abs` and `point_distance` called by index, and
// `abs` called by the interpreter's call instruction (a run of calls in one
// buffer, each with its argument pushed and its result dropped), against
// the same built-in function called through a pointer with the same
// argument values.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BenchTiming.h"
#include "app/Builtin_Order.h"
#include "core/Function.h"
#include "core/MemoryManager.h"
#include "core/TypedValue.h"
#include "vm/VM_Buffer.h"
#include "vm/VM_Exec.h"
#include "vm/VmAssembler.h"

namespace {

// Divides the call counts (for profiling under callgrind).
long g_Scale = 1;

int32_t Builtin(const char* name) {
    int32_t id = -1;
    if (!Function_Find(name, &id)) {
        std::fprintf(stderr, "no built-in %s\n", name);
        std::exit(1);
    }
    return id;
}

// Calls a built-in with the given arguments `count` times, as the call path does.
struct Caller {
    int32_t id;
    std::vector<TypedValue> values;
    std::vector<TypedValue*> pointers;
    TypedValue result = TypedValue_Undefined();

    Caller(const char* name, std::vector<TypedValue> args) : id(Builtin(name)), values(std::move(args)) {
        for (TypedValue& v : values) pointers.push_back(&v);
    }
    Caller(const Caller&) = delete;
    Caller& operator=(const Caller&) = delete;
    ~Caller() {
        TypedValue_Free(result);
        for (TypedValue& v : values) TypedValue_Free(v);
    }
    TypedValue& Call() {
        CallBuiltinByIndex(nullptr, nullptr, &result, int(pointers.size()), id, pointers.data());
        return result;
    }
};

double Real(const TypedValue& v) { return v.Kind() == VALUE_REAL ? v.real : 0.0; }

void AllocFree(long bytes) {
    constexpr long kCalls = 5000000;
    const bench::Pair t = bench::Compare(
        [&] {
            for (long i = 0; i < kCalls; ++i) {
                void* p = MemoryManager::Alloc(size_t(bytes), __FILE__, __LINE__, false);
                bench::Keep(p);
                MemoryManager::Free(p);
            }
        },
        [&] {
            for (long i = 0; i < kCalls; ++i) {
                void* p = std::malloc(size_t(bytes));
                bench::Keep(p);
                std::free(p);
            }
        });
    bench::LinePerItem("memory manager alloc + free vs malloc + free", bytes, t.ours, t.reference, double(kCalls));
}

TBuiltinFunction FunctionOf(int32_t id) {
    const char* name = nullptr;
    TBuiltinFunction function = nullptr;
    int32_t count = 0;
    uint8_t flag = 0;
    Function_GetInfo(id, &name, &function, &count, &flag);
    return function;
}

// The built-in by index against its function through a pointer (read from a
// volatile place, so that the compiler cannot call it directly).
void CallPathByIndex(const char* name, std::vector<TypedValue> args) {
    Caller call(name, args);
    TBuiltinFunction volatile pointer = FunctionOf(call.id);
    TypedValue result = TypedValue_Undefined();
    const long kCalls = 10000000 / g_Scale;
    const bench::Pair t = bench::Compare(
        [&] {
            double sum = 0;
            for (long i = 0; i < kCalls; ++i) sum += Real(call.Call());
            bench::Keep(sum);
        },
        [&] {
            double sum = 0;
            for (long i = 0; i < kCalls; ++i) {
                TypedValue_Reset(result);
                pointer(result, nullptr, nullptr, int(args.size()), args.data());
                sum += Real(result);
            }
            bench::Keep(sum);
        });
    const std::string work = std::string(name) + ", by index";
    bench::LinePerItem(work.c_str(), long(args.size()), t.ours, t.reference, double(kCalls));
}

// The same with an argument that changes every call, written just before it
// as compiled code writes its argument values (kind, flags and payload
// stored apart): the call must not wait for those stores to reach memory.
// `point_distance` gets four such values.
void CallPathChanging(const char* name, int count) {
    Caller call(name, {});
    TBuiltinFunction volatile pointer = FunctionOf(call.id);
    TypedValue args[4];
    TypedValue* pointers[4] = {&args[0], &args[1], &args[2], &args[3]};
    TypedValue result = TypedValue_Undefined();
    const long kCalls = 10000000 / g_Scale;
    // Shuffled inputs, read in turn: no two neighbouring calls see the same values.
    std::vector<double> inputs(4096);
    uint32_t seed = 12345;
    for (double& d : inputs) {
        seed = seed * 1664525u + 1013904223u;
        d = (static_cast<double>(seed >> 8) - 8388608.0) / 1024.0;
    }
    auto fill = [&](long i) {
        for (int k = 0; k < count; ++k) args[k] = TypedValue_FromReal(inputs[size_t((i * 4 + k) & 4095)]);
    };
    const bench::Pair t = bench::Compare(
        [&] {
            double sum = 0;
            for (long i = 0; i < kCalls; ++i) {
                fill(i);
                CallBuiltinByIndex(nullptr, nullptr, &call.result, count, call.id, pointers);
                sum += Real(call.result);
            }
            bench::Keep(sum);
        },
        [&] {
            double sum = 0;
            for (long i = 0; i < kCalls; ++i) {
                fill(i);
                TypedValue_Reset(result);
                pointer(result, nullptr, nullptr, count, args);
                sum += Real(result);
            }
            bench::Keep(sum);
        });
    const std::string work = std::string(name) + ", by index, changing arguments";
    bench::LinePerItem(work.c_str(), count, t.ours, t.reference, double(kCalls));
}

// `abs(x)` from the call instruction: a buffer of 1000 calls, each `push.v 0;
// call abs 1; popz.v` (the argument pushed, the result dropped), against the
// same pushes, calls by pointer and drops in plain C++.
void CallPathFromInstruction() {
    constexpr int kCallsPerRun = 1000;
    std::string text = "push.d -2.5\nconv.d.v\npop.v.v 0\n";
    for (int i = 0; i < kCallsPerRun; ++i) text += "push.v 0\ncall abs 1\npopz.v\n";
    text += "exit\n";
    const std::vector<uint8_t> code = vmtest::Assemble(text);
    VMBuffer buffer(code.data(), static_cast<uint32_t>(code.size()), 1, 0);
    TBuiltinFunction volatile pointer = FunctionOf(Builtin("abs"));
    TypedValue local = TypedValue_FromReal(-2.5);
    const long kRuns = 10000 / g_Scale;
    bool ok = true;
    const bench::Pair t = bench::Compare(
        [&] {
            for (long r = 0; r < kRuns; ++r) ok = vm::VM_ExecBuffer(&buffer, nullptr, nullptr, nullptr, 0, nullptr) && ok;
        },
        [&] {
            double sum = 0;
            for (long r = 0; r < kRuns; ++r)
                for (int i = 0; i < kCallsPerRun; ++i) {
                    TypedValue argument = local;
                    TypedValue result = TypedValue_FromReal(0.0);
                    pointer(result, nullptr, nullptr, 1, &argument);
                    sum += Real(result);
                }
            bench::Keep(sum);
        });
    if (!ok) std::fprintf(stderr, "the call buffer failed: %s\n", vm::VM_LastError().c_str());
    bench::LinePerItem("abs, from the call instruction", 1, t.ours, t.reference, double(kRuns) * kCallsPerRun);
}

}  // namespace

// bench_builtin_calls [NAME] [--scale D]: only the rows whose built-in name
// holds NAME; D divides the call path's counts.
int main(int argc, char** argv) {
    InitKSLFunctions();
    const char* only = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc) {
            g_Scale = std::max(1L, std::atol(argv[++i]));
        } else {
            only = argv[i];
        }
    }
    auto wanted = [&](const char* name) { return only == nullptr || std::strstr(name, only) != nullptr; };
    bench::Header("A built-in call (registry index, arguments as values) against the same work in plain C++");
    if (wanted("call path")) {
        CallPathByIndex("abs", {TypedValue_FromReal(-2.5)});
        CallPathByIndex("point_distance", {TypedValue_FromReal(1), TypedValue_FromReal(2), TypedValue_FromReal(4),
                                           TypedValue_FromReal(6)});
        CallPathFromInstruction();
        CallPathChanging("abs", 1);
        CallPathChanging("point_distance", 4);
    }
    if (wanted("alloc"))
        for (long n : {16L, 160L, 1600L}) AllocFree(n);
    return 0;
}
