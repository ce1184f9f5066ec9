// The cost of a built-in call as a game pays it: the registry's function
// called by index with its arguments as values (CallBuiltinByIndex, the path
// the interpreter and the compiled game take), against the same work done by
// a plain C++ function called through a pointer (so both sides pay one call).
//
//   ds_map_find_value   vs std::unordered_map<std::string, double>::find
//   ds_list_find_value  vs a std::vector<double> read
//   string_pos          vs std::string_view::find
//   string_upper        vs a loop over the UTF-8 bytes into a new std::string
//   alloc + free        vs malloc + free (the memory manager as built-ins use it)
//
// And the call path alone: `abs` and `point_distance` called by index, and
// `abs` called by the interpreter's call instruction (a run of calls in one
// buffer, each with its argument pushed and its result dropped), against
// the same built-in function called through a pointer with the same
// argument values.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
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

TypedValue Text(const std::string& s) {
    TypedValue v = TypedValue_Undefined();
    TypedValue_MakeString(v, s.c_str());
    return v;
}

__attribute__((noinline)) double MapFind(const std::unordered_map<std::string, double>& map, const std::string& key) {
    auto it = map.find(key);
    return it == map.end() ? 0.0 : it->second;
}

void MapFindValue(long keys) {
    const int32_t create = Builtin("ds_map_create");
    TypedValue map = TypedValue_Undefined();
    CallBuiltinByIndex(nullptr, nullptr, &map, 0, create, nullptr);
    std::unordered_map<std::string, double> reference;
    std::vector<std::string> names;
    for (long i = 0; i < keys; ++i) {
        names.push_back("key_" + std::to_string(i * 7919));
        reference.emplace(names.back(), double(i));
        Caller add("ds_map_add", {map, Text(names.back()), TypedValue_FromReal(double(i))});
        add.Call();
    }
    constexpr long kProbe = 16;
    std::vector<std::unique_ptr<Caller>> finders;
    for (long p = 0; p < kProbe; ++p)
        finders.push_back(std::make_unique<Caller>(
            "ds_map_find_value", std::vector<TypedValue>{map, Text(names[size_t(p * keys / kProbe)])}));
    constexpr long kCalls = 2000000;
    const bench::Pair t = bench::Compare(
        [&] {
            double sum = 0;
            for (long i = 0; i < kCalls; ++i) sum += Real(finders[size_t(i % kProbe)]->Call());
            bench::Keep(sum);
        },
        [&] {
            double sum = 0;
            for (long i = 0; i < kCalls; ++i) sum += MapFind(reference, names[size_t((i % kProbe) * keys / kProbe)]);
            bench::Keep(sum);
        });
    bench::LinePerItem("ds_map_find_value (text key)", keys, t.ours, t.reference, double(kCalls));
    Caller destroy("ds_map_destroy", {map});
    destroy.Call();
}

__attribute__((noinline)) double VectorRead(const std::vector<double>& v, long i) {
    return i >= 0 && size_t(i) < v.size() ? v[size_t(i)] : 0.0;
}

void ListFindValue(long items) {
    const int32_t create = Builtin("ds_list_create");
    TypedValue list = TypedValue_Undefined();
    CallBuiltinByIndex(nullptr, nullptr, &list, 0, create, nullptr);
    std::vector<double> reference;
    for (long i = 0; i < items; ++i) {
        reference.push_back(double(i));
        Caller add("ds_list_add", {list, TypedValue_FromReal(double(i))});
        add.Call();
    }
    Caller find("ds_list_find_value", {list, TypedValue_FromReal(0)});
    // The positions as values of their own, as a caller holds them.
    std::vector<TypedValue> positions;
    for (long i = 0; i < items; ++i) positions.push_back(TypedValue_FromReal(double(i)));
    constexpr long kCalls = 5000000;
    const bench::Pair t = bench::Compare(
        [&] {
            double sum = 0;
            for (long i = 0; i < kCalls; ++i) {
                find.pointers[1] = &positions[size_t(i % items)];
                sum += Real(find.Call());
            }
            bench::Keep(sum);
        },
        [&] {
            double sum = 0;
            for (long i = 0; i < kCalls; ++i) sum += VectorRead(reference, i % items);
            bench::Keep(sum);
        });
    bench::LinePerItem("ds_list_find_value", items, t.ours, t.reference, double(kCalls));
    Caller destroy("ds_list_destroy", {list});
    destroy.Call();
}

__attribute__((noinline)) double Pos(std::string_view needle, std::string_view haystack) {
    const size_t at = haystack.find(needle);
    return at == std::string_view::npos ? 0.0 : double(at + 1);
}

void StringPos(long length) {
    std::string haystack;
    for (long i = 0; haystack.size() < size_t(length); ++i) haystack += "abcdefghij"[i % 10];
    haystack.replace(haystack.size() - 4, 4, "WXYZ");
    Caller pos("string_pos", {Text("WXYZ"), Text(haystack)});
    const long calls = 20000000 / length;
    const bench::Pair t = bench::Compare(
        [&] {
            double sum = 0;
            for (long i = 0; i < calls; ++i) sum += Real(pos.Call());
            bench::Keep(sum);
        },
        [&] {
            double sum = 0;
            for (long i = 0; i < calls; ++i) sum += Pos("WXYZ", haystack);
            bench::Keep(sum);
        });
    bench::LinePerItem("string_pos (match at the end)", length, t.ours, t.reference, double(calls));
}

__attribute__((noinline)) std::string Upper(std::string_view text) {
    std::string out(text.size(), '\0');
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        out[i] = (c >= 'a' && c <= 'z') ? char(c - 32) : c;
    }
    return out;
}

void StringUpper(long length) {
    std::string text;
    for (long i = 0; text.size() < size_t(length); ++i) text += "Hello, world ";
    text.resize(size_t(length));
    Caller upper("string_upper", {Text(text)});
    const long calls = 20000000 / length;
    const bench::Pair t = bench::Compare(
        [&] {
            size_t sum = 0;
            for (long i = 0; i < calls; ++i) {
                const TypedValue& r = upper.Call();
                sum += r.Kind() == VALUE_STRING ? 1 : 0;
            }
            bench::Keep(sum);
        },
        [&] {
            size_t sum = 0;
            for (long i = 0; i < calls; ++i) sum += Upper(text).size() > 0 ? 1 : 0;
            bench::Keep(sum);
        });
    bench::LinePerItem("string_upper", length, t.ours, t.reference, double(calls));
}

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
    constexpr long kCalls = 10000000;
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
    constexpr long kRuns = 10000;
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

// bench_builtin_calls [NAME]: only the rows whose built-in name holds NAME.
int main(int argc, char** argv) {
    InitKSLFunctions();
    auto wanted = [&](const char* name) { return argc < 2 || std::strstr(name, argv[1]) != nullptr; };
    bench::Header("A built-in call (registry index, arguments as values) against the same work in plain C++");
    if (wanted("ds_map_find_value"))
        for (long n : {100L, 1000L, 10000L}) MapFindValue(n);
    if (wanted("ds_list_find_value"))
        for (long n : {100L, 1000L, 10000L}) ListFindValue(n);
    if (wanted("string_pos"))
        for (long n : {16L, 160L, 1600L}) StringPos(n);
    if (wanted("string_upper"))
        for (long n : {16L, 160L, 1600L}) StringUpper(n);
    if (wanted("call path")) {
        CallPathByIndex("abs", {TypedValue_FromReal(-2.5)});
        CallPathByIndex("point_distance", {TypedValue_FromReal(1), TypedValue_FromReal(2), TypedValue_FromReal(4),
                                           TypedValue_FromReal(6)});
        CallPathFromInstruction();
    }
    if (wanted("alloc"))
        for (long n : {16L, 160L, 1600L}) AllocFree(n);
    return 0;
}
