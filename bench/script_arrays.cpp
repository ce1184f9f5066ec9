// Script Arrays of up to 1M elements against std::vector holding the same
// values (16-byte TypedValues): appending to the element store, writing
// a[i] = i by value (the interpreter's element write), indexOf's scan, and
// sort() in its default (text) order, of distinct keys and of keys mostly equal.
// Two modes apart: `shared DEPTH` (the text of arrays sharing their levels) and
// `join [COUNT [MB]]` (a join past the bound by its separators: its peak memory).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "BenchTiming.h"
#include "core/Core_Settings.h"
#include "core/Text_Limit.h"
#include "core/Text_Make.h"
#include "core/TypedValue_Convert.h"
#include "vm/JS_Global.h"
#include "vm/JS_Object.h"
#include "script/JS_Array.h"
#include "vm/JS_Convert.h"
#include "script/JS_Library.h"
#include "app/App_Seams.h"
#include "script/JS_Main.h"
#include "world/Instance_Base.h"

namespace {

QBObjectBase* g_Array = nullptr;

// Both sides keep the storage of the previous round (the vector its
// capacity, the store its slots with the count back at 0), so the figures
// compare the writes, not the allocators.
void Append(long n) {
    std::vector<TypedValue> v;
    g_Array = JS_ArrayCreate(0);
    const bench::Pair t = bench::Compare(
        [&] {
            QBObjectBase* store = JS_ElementStore(g_Array);
            for (long i = 0; i < n; ++i)
                JS_ElementStore_Set(store, static_cast<uint32_t>(i), TypedValue_FromReal(static_cast<double>(i)));
            bench::Keep(store);
        },
        [&] {
            for (long i = 0; i < n; ++i) v.push_back(TypedValue_FromReal(static_cast<double>(i)));
            bench::Keep(v);
        },
        5,
        [&] {
            JS_ElementStore(g_Array)->slotCount = 0;  // reals: nothing to release
            v.clear();
        });
    bench::LinePerItem("append a real at the end (per element)", n, t.ours, t.reference, static_cast<double>(n));
}

void WriteByValue(long n) {
    std::vector<TypedValue> v;
    g_Array = JS_ArrayCreate(0);
    const bench::Pair t = bench::Compare(
        [&] {
            const TypedValue array = JS_ObjectValue(g_Array);
            for (long i = 0; i < n; ++i) {
                const TypedValue key = TypedValue_FromReal(static_cast<double>(i));
                JS_Array_SetElement(array, key, key);
            }
            bench::Keep(array);
        },
        [&] {
            for (long i = 0; i < n; ++i) {
                if (static_cast<long>(v.size()) <= i) v.resize(static_cast<size_t>(i) + 1);
                v[static_cast<size_t>(i)] = TypedValue_FromReal(static_cast<double>(i));
            }
            bench::Keep(v);
        },
        5,
        [&] {
            JS_ElementStore(g_Array)->slotCount = 0;
            v.clear();
        });
    bench::LinePerItem("a[i] = i by value, growing (per element)", n, t.ours, t.reference, static_cast<double>(n));
}

void Scan(long n) {
    g_Array = JS_ArrayCreate(0);
    QBObjectBase* store = JS_ElementStore(g_Array);
    std::vector<TypedValue> v;
    for (long i = 0; i < n; ++i) {
        JS_ElementStore_Set(store, static_cast<uint32_t>(i), TypedValue_FromReal(static_cast<double>(i)));
        v.push_back(TypedValue_FromReal(static_cast<double>(i)));
    }
    TypedValue missing = TypedValue_FromReal(-1);
    TypedValue found = JS_Unset();
    long index = 0;
    const bench::Pair t = bench::Compare(
        [&] {
            JS_Array_indexOf(found, JS_AsSelf(g_Array), nullptr, 1, &missing);
            bench::Keep(found);
        },
        [&] {
            index = -1;
            for (size_t i = 0; i < v.size(); ++i)
                if (v[i].Kind() == VALUE_REAL && v[i].real == missing.real) {
                    index = static_cast<long>(i);
                    break;
                }
            bench::Keep(index);
        });
    bench::LinePerItem("indexOf a missing value (per element)", n, t.ours, t.reference, static_cast<double>(n));
}

// A NaN among the values stands for an undefined element.
TypedValue SortItem(double d) { return std::isnan(d) ? TypedValue_Undefined() : TypedValue_FromReal(d); }

// sort() in its default order (by the numbers' texts, undefined values last)
// against std::sort of the same values by the same texts.
void SortDefault(long n, const std::vector<double>& values, const char* what) {
    std::vector<std::pair<std::pair<bool, std::string>, TypedValue>> reference;
    TypedValue none = JS_Unset();
    const bench::Pair t = bench::Compare(
        [&] {
            JS_Array_sort(none, JS_AsSelf(g_Array), nullptr, 0, nullptr);
            bench::Keep(g_Array);
        },
        [&] {
            for (double d : values)
                reference.emplace_back(std::make_pair(std::isnan(d), std::isnan(d) ? std::string() : JS_NumberToText(d)), SortItem(d));
            std::sort(reference.begin(), reference.end(),
                      [](const auto& a, const auto& b) { return a.first < b.first; });
            bench::Keep(reference);
        },
        3,
        [&] {
            g_Array = JS_ArrayCreate(0);
            QBObjectBase* store = JS_ElementStore(g_Array);
            for (long i = 0; i < n; ++i) JS_ElementStore_Set(store, static_cast<uint32_t>(i), SortItem(values[static_cast<size_t>(i)]));
            reference.clear();
        });
    bench::LinePerItem(what, n, t.ours, t.reference, static_cast<double>(n));
}

std::vector<double> Shuffled(long n) {
    std::vector<double> values;
    for (long i = 0; i < n; ++i) values.push_back(static_cast<double>((i * 7919) % n));
    return values;
}

// A table of scores as a game keeps one: nine in ten are 0 (or unset: undefined),
// the rest 1 to 100, in no order.
std::vector<double> MostlyEqual(long n, double zero = 0.0) {
    std::vector<double> values;
    uint32_t state = 2463534242u;
    for (long i = 0; i < n; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        values.push_back(state % 10 != 0 ? zero : static_cast<double>(1 + (state >> 8) % 100));
    }
    return values;
}

}  // namespace

// `bench_script_arrays shared DEPTH`: the text `string` makes of node =
// [node, node] DEPTH times (node first -1), the arrays sharing their levels;
// the time of the one conversion, the text's length (or the bound's error,
// which ends the program). Run under /usr/bin/time for the memory.
int Shared(int depth) {
    TypedValue node = TypedValue_FromReal(-1);
    for (int k = 0; k < depth; ++k) {
        QBObjectBase* array = JS_ArrayCreate(0);
        JS_ElementStore_Set(JS_ElementStore(array), 0, node);
        JS_ElementStore_Set(JS_ElementStore(array), 1, node);
        node = JS_ObjectValue(array);
    }
    TextBuffer buffer;
    TextBuffer_Init(buffer, 256);
    const double seconds = bench::TimeOnce([&] { TypedValue_ToText(buffer, node); }, 1);
    std::printf("string() of %d doubled levels: %.3f s, %zu bytes\n", depth, seconds,
                static_cast<size_t>(buffer.cursor - buffer.start));
    TextBuffer_Free(buffer);
    return 0;
}

// `bench_script_arrays join [COUNT [MB]]` (default 100 and 25): Array.prototype.join of COUNT
// undefined elements with a separator of MB * 10^6 bytes ("é;" repeated, beyond ASCII): at the
// defaults 99 separators, some 2.475 * 10^9 bytes, past the 2,147,483,646 a string may hold. Each
// size runs in a child process of its own, which ends with the bound's error (or says the length
// it made); the child's peak resident size above what it held before the call (its inputs made)
// and the child's whole time (its inputs' making, some 0.05 s, included) are told. The join before this round copied each separator aside
// until the bound stopped it; its figures (this program built against it) are in
// history/script_arrays.md.
int WideSeparator(long count, long megabytes) {
    const size_t bytes = (static_cast<size_t>(megabytes) * 1000000 + 2) / 3 * 3;  // whole "é;"s
    std::printf("%-10s %-12s %-14s %-10s %s\n", "elements", "separator", "peak above MB", "seconds", "answer");
    std::fflush(stdout);
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return 1;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        QBObjectBase* array = JS_ArrayCreate(0);
        for (long i = 0; i < count; ++i)
            JS_ElementStore_Set(JS_ElementStore(array), static_cast<uint32_t>(i), TypedValue_Undefined());
        // Made in place, as string_repeat makes it: the peak before the call is the inputs'.
        TypedValue separator = TypedValue_Undefined();
        char* out = Text_MakeBlock(separator, bytes, "bench");
        if (out == nullptr) _exit(1);
        Text_FillRepeated(out, "\xC3\xA9;", 3, bytes);
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const double before = double(usage.ru_maxrss);
        if (write(pipeEnds[1], &before, sizeof before) != ssize_t(sizeof before)) _exit(1);
        TypedValue join = JS_Unset(), result = JS_Unset();
        JS_Get(g_JSArrayPrototype, join, "join");
        JS_CallFunctionObject(array, result, join.obj, 1, &separator);
        const char* made = TypedValue_StringText(result);
        std::printf("made a text of %zu bytes\n", made != nullptr ? std::strlen(made) : size_t(0));
        std::fflush(stdout);
        _exit(0);
    }
    close(pipeEnds[1]);
    double before = 0;
    const bool got = read(pipeEnds[0], &before, sizeof before) == ssize_t(sizeof before);
    close(pipeEnds[0]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double peak = got ? (double(usage.ru_maxrss) - before) / 1024.0 : -1;
    std::printf("%-10ld %-12zu %-14.1f %-10.2f %s\n", count, bytes, peak, seconds,
                WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "a text" : "refused (the child ended on the error)");
    return 0;
}

int main(int argc, char** argv) {
    g_ScriptObjectMode = true;
    g_InstanceVariableCount = 4;
    GlobalObject_Create();
    App_InstallSeams();
    JS_InitBuiltinObjects();
    if (argc > 2 && std::string(argv[1]) == "shared") return Shared(std::atoi(argv[2]));
    if (argc > 1 && std::string(argv[1]) == "join")
        return WideSeparator(argc > 2 ? std::atol(argv[2]) : 100, argc > 3 ? std::atol(argv[3]) : 25);
    bench::Header("Script Arrays (reference: std::vector<TypedValue>)");
    for (long n : {10000L, 100000L, 1000000L}) Append(n);
    for (long n : {10000L, 100000L, 1000000L}) WriteByValue(n);
    for (long n : {10000L, 100000L, 1000000L}) Scan(n);
    for (long n : {10000L, 100000L, 1000000L})
        SortDefault(n, Shuffled(n), "sort() by text of shuffled numbers (per element)");
    for (long n : {10000L, 100000L, 1000000L})
        SortDefault(n, MostlyEqual(n), "sort() by text of scores, nine in ten 0 (per element)");
    for (long n : {10000L, 100000L, 1000000L})
        SortDefault(n, MostlyEqual(n, std::nan("")), "sort() by text of scores, nine in ten undefined (per element)");
    return 0;
}
