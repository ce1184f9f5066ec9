// The data built-ins as a game calls them: 100,000 operations through the
// registry's call path (CallBuiltinByIndex, arguments as values, the result
// into a value the caller keeps), against the same work in plain C++ behind a
// function that is not inlined (so both sides pay one call an operation).
//
//   ds_map_add / ds_map_find_value   vs std::unordered_map emplace / find
//                                      (text keys, and number keys)
//   ds_list_add / ds_list_find_value vs std::vector<double> push_back / read
//                                      (called directly; last, through a pointer)
//   string_pos                       vs std::string_view::find
//   string_upper                     vs a loop over the bytes into a new std::string
//   string_replace_all               vs a find-and-append loop into a new std::string
//
// bench_data_builtin_calls [NAME [SIZE]]: only the rows whose built-in name holds NAME
// (and, given SIZE, only those of that size; the map and list rows have none).
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "BenchTiming.h"
#include "app/Builtin_Order.h"
#include "core/Function.h"
#include "core/TypedValue.h"

namespace {

constexpr long kOperations = 100000;

int32_t Builtin(const char* name) {
    int32_t id = -1;
    if (!Function_Find(name, &id)) {
        std::fprintf(stderr, "no built-in %s\n", name);
        std::exit(1);
    }
    return id;
}

TypedValue Text(const std::string& s) {
    TypedValue v = TypedValue_Undefined();
    TypedValue_MakeString(v, s.c_str());
    return v;
}

// One call through the registry, as an instruction makes it: the arguments are
// the caller's values, the result a value the caller keeps between calls.
struct Call {
    int32_t id;
    TypedValue result = TypedValue_Undefined();
    explicit Call(const char* name) : id(Builtin(name)) {}
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;
    ~Call() { TypedValue_Free(result); }
    const TypedValue& operator()(std::initializer_list<TypedValue*> args) {
        CallBuiltinByIndex(nullptr, nullptr, &result, int(args.size()), id, const_cast<TypedValue**>(args.begin()));
        return result;
    }
};

double Real(const TypedValue& v) { return v.Kind() == VALUE_REAL ? v.real : 0.0; }

// A new structure's index as a value.
TypedValue Create(const char* name) {
    Call create(name);
    return TypedValue_FromReal(Real(create({})));
}

void Destroy(const char* name, TypedValue& index) {
    Call destroy(name);
    destroy({&index});
}

// ---- Maps -------------------------------------------------------------------

__attribute__((noinline)) bool TextMapAdd(std::unordered_map<std::string, double>& map, const std::string& key,
                                          double value) {
    return map.emplace(key, value).second;
}

__attribute__((noinline)) double TextMapFind(const std::unordered_map<std::string, double>& map,
                                             const std::string& key) {
    auto it = map.find(key);
    return it == map.end() ? 0.0 : it->second;
}

__attribute__((noinline)) bool NumberMapAdd(std::unordered_map<double, double>& map, double key, double value) {
    return map.emplace(key, value).second;
}

__attribute__((noinline)) double NumberMapFind(const std::unordered_map<double, double>& map, double key) {
    auto it = map.find(key);
    return it == map.end() ? 0.0 : it->second;
}

// Adds kOperations keys to a new map, then finds each of them with a key made
// apart with the same value (a game rarely looks up with the very string it stored).
void MapTextKeys() {
    std::vector<std::string> names;
    std::vector<TypedValue> keys, probes, values;
    for (long i = 0; i < kOperations; ++i) {
        names.push_back("item_" + std::to_string(i * 2654435761u % 1000000007u));
        keys.push_back(Text(names.back()));
        probes.push_back(Text(names.back()));
        values.push_back(TypedValue_FromReal(double(i)));
    }
    TypedValue map = Create("ds_map_create");
    Call add("ds_map_add"), find("ds_map_find_value"), clear("ds_map_clear");
    std::unordered_map<std::string, double> reference;
    const bench::Pair adding = bench::Compare(
        [&] {
            double added = 0;
            for (long i = 0; i < kOperations; ++i) added += Real(add({&map, &keys[size_t(i)], &values[size_t(i)]}));
            bench::Keep(added);
        },
        [&] {
            double added = 0;
            for (long i = 0; i < kOperations; ++i) added += TextMapAdd(reference, names[size_t(i)], double(i));
            bench::Keep(added);
        },
        5,
        [&] {
            clear({&map});
            reference = {};
        });
    bench::LinePerItem("ds_map_add, text keys (new map)", kOperations, adding.ours, adding.reference, double(kOperations));
    const bench::Pair finding = bench::Compare(
        [&] {
            double sum = 0;
            for (long i = 0; i < kOperations; ++i) sum += Real(find({&map, &probes[size_t(i)]}));
            bench::Keep(sum);
        },
        [&] {
            double sum = 0;
            for (long i = 0; i < kOperations; ++i) sum += TextMapFind(reference, names[size_t(i)]);
            bench::Keep(sum);
        });
    bench::LinePerItem("ds_map_find_value, text keys", kOperations, finding.ours, finding.reference,
                       double(kOperations));
    Destroy("ds_map_destroy", map);
    for (std::vector<TypedValue>* list : {&keys, &probes})
        for (TypedValue& v : *list) TypedValue_Free(v);
}

void MapNumberKeys() {
    std::vector<double> numbers;
    std::vector<TypedValue> keys, values;
    for (long i = 0; i < kOperations; ++i) {
        numbers.push_back(double(i * 2654435761u % 1000000007u) / 4.0);
        keys.push_back(TypedValue_FromReal(numbers.back()));
        values.push_back(TypedValue_FromReal(double(i)));
    }
    TypedValue map = Create("ds_map_create");
    Call add("ds_map_add"), find("ds_map_find_value"), clear("ds_map_clear");
    std::unordered_map<double, double> reference;
    const bench::Pair adding = bench::Compare(
        [&] {
            double added = 0;
            for (long i = 0; i < kOperations; ++i) added += Real(add({&map, &keys[size_t(i)], &values[size_t(i)]}));
            bench::Keep(added);
        },
        [&] {
            double added = 0;
            for (long i = 0; i < kOperations; ++i) added += NumberMapAdd(reference, numbers[size_t(i)], double(i));
            bench::Keep(added);
        },
        5,
        [&] {
            clear({&map});
            reference = {};
        });
    bench::LinePerItem("ds_map_add, number keys (new map)", kOperations, adding.ours, adding.reference,
                       double(kOperations));
    const bench::Pair finding = bench::Compare(
        [&] {
            double sum = 0;
            for (long i = 0; i < kOperations; ++i) sum += Real(find({&map, &keys[size_t(i)]}));
            bench::Keep(sum);
        },
        [&] {
            double sum = 0;
            for (long i = 0; i < kOperations; ++i) sum += NumberMapFind(reference, numbers[size_t(i)]);
            bench::Keep(sum);
        });
    bench::LinePerItem("ds_map_find_value, number keys", kOperations, finding.ours, finding.reference,
                       double(kOperations));
    Destroy("ds_map_destroy", map);
}

// ---- Lists ------------------------------------------------------------------

__attribute__((noinline)) void VectorAdd(std::vector<double>& v, double value) { v.push_back(value); }

__attribute__((noinline)) double VectorRead(const std::vector<double>& v, long i) {
    return i >= 0 && size_t(i) < v.size() ? v[size_t(i)] : 0.0;
}

// The reference called directly (a call the compiler sees, so the reference loop's running sum
// stays in a register it knows the callee leaves alone) or, kByPointer, through a pointer the
// compiler cannot see through, as bench_builtin_calls calls its own: across such a call (ours,
// through the registry's pointer, and these references) the sum goes to memory and back at every
// operation. The rows by pointer run last.
void (*volatile g_VectorAdd)(std::vector<double>&, double) = VectorAdd;
double (*volatile g_VectorRead)(const std::vector<double>&, long) = VectorRead;

template <bool kByPointer>
void Lists() {
    constexpr const char* kSuffix = kByPointer ? ", reference by pointer" : "";
    std::vector<TypedValue> values;
    for (long i = 0; i < kOperations; ++i) values.push_back(TypedValue_FromReal(double(i)));
    TypedValue list = Create("ds_list_create");
    Call add("ds_list_add"), find("ds_list_find_value"), clear("ds_list_clear");
    std::vector<double> reference;
    const bench::Pair adding = bench::Compare(
        [&] {
            for (long i = 0; i < kOperations; ++i) add({&list, &values[size_t(i)]});
        },
        [&] {
            if constexpr (kByPointer) {
                auto vectorAdd = g_VectorAdd;
                for (long i = 0; i < kOperations; ++i) vectorAdd(reference, double(i));
            } else {
                for (long i = 0; i < kOperations; ++i) VectorAdd(reference, double(i));
            }
        },
        5,
        [&] {
            // Both start empty with no storage, and grow as they go.
            clear({&list});
            Destroy("ds_list_destroy", list);
            list = Create("ds_list_create");
            reference = {};
        });
    bench::LinePerItem((std::string("ds_list_add") + (kByPointer ? "" : " (new list)") + kSuffix).c_str(),
                       kOperations, adding.ours, adding.reference, double(kOperations));
    // Reads in a scattered order, the positions held as values as a caller holds them.
    std::vector<long> order;
    std::vector<TypedValue> positions;
    for (long i = 0; i < kOperations; ++i) {
        order.push_back(i * 7919 % kOperations);
        positions.push_back(TypedValue_FromReal(double(order.back())));
    }
    const bench::Pair reading = bench::Compare(
        [&] {
            double sum = 0;
            for (long i = 0; i < kOperations; ++i) sum += Real(find({&list, &positions[size_t(i)]}));
            bench::Keep(sum);
        },
        [&] {
            double sum = 0;
            if constexpr (kByPointer) {
                auto vectorRead = g_VectorRead;
                for (long i = 0; i < kOperations; ++i) sum += vectorRead(reference, order[size_t(i)]);
            } else {
                for (long i = 0; i < kOperations; ++i) sum += VectorRead(reference, order[size_t(i)]);
            }
            bench::Keep(sum);
        });
    bench::LinePerItem((std::string("ds_list_find_value") + kSuffix).c_str(), kOperations, reading.ours,
                       reading.reference, double(kOperations));
    Destroy("ds_list_destroy", list);
}

// ---- Strings ----------------------------------------------------------------

__attribute__((noinline)) double Pos(std::string_view needle, std::string_view haystack) {
    const size_t at = haystack.find(needle);
    return at == std::string_view::npos ? 0.0 : double(at + 1);
}

void StringPos(long length) {
    std::string haystack;
    for (long i = 0; haystack.size() < size_t(length); ++i) haystack += "abcdefghij"[i % 10];
    haystack.replace(haystack.size() - 4, 4, "WXYZ");
    TypedValue needle = Text("WXYZ"), text = Text(haystack);
    // The reference searches the very bytes ours does: where a text lies
    // (its offset in a cache line, in a page) moves a short search's time,
    // and apart copies would lie apart by chance.
    const std::string_view needleText(needle.str->text, size_t(needle.str->length));
    const std::string_view haystackText(text.str->text, size_t(text.str->length));
    Call pos("string_pos");
    const bench::Pair t = bench::Compare(
        [&] {
            double sum = 0;
            for (long i = 0; i < kOperations; ++i) sum += Real(pos({&needle, &text}));
            bench::Keep(sum);
        },
        [&] {
            double sum = 0;
            for (long i = 0; i < kOperations; ++i) sum += Pos(needleText, haystackText);
            bench::Keep(sum);
        });
    bench::LinePerItem("string_pos (match at the end)", length, t.ours, t.reference, double(kOperations));
    TypedValue_Free(needle), TypedValue_Free(text);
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
    std::string source;
    for (long i = 0; source.size() < size_t(length); ++i) source += "Hello, world ";
    source.resize(size_t(length));
    TypedValue text = Text(source);
    Call upper("string_upper");
    const bench::Pair t = bench::Compare(
        [&] {
            size_t sum = 0;
            for (long i = 0; i < kOperations; ++i) sum += upper({&text}).Kind() == VALUE_STRING ? 1 : 0;
            bench::Keep(sum);
        },
        [&] {
            size_t sum = 0;
            for (long i = 0; i < kOperations; ++i) sum += Upper(source).size() > 0 ? 1 : 0;
            bench::Keep(sum);
        });
    bench::LinePerItem("string_upper", length, t.ours, t.reference, double(kOperations));
    TypedValue_Free(text);
}

__attribute__((noinline)) std::string ReplaceAll(std::string_view text, std::string_view needle, std::string_view with) {
    std::string out;
    out.reserve(text.size());
    size_t at = 0;
    for (size_t hit; (hit = text.find(needle, at)) != std::string_view::npos; at = hit + needle.size()) {
        out.append(text, at, hit - at);
        out.append(with);
    }
    out.append(text, at);
    return out;
}

// A match every ten bytes, replaced by a longer text: kOperations replacements
// in all at every size (fewer calls on longer texts), so the time per
// replacement stays flat when the work is linear.
void StringReplaceAll(long length) {
    std::string source;
    while (long(source.size()) < length) source += "abcdefghi,";
    TypedValue text = Text(source), needle = Text(","), with = Text(";;");
    const long calls = kOperations * 10 / length;
    Call replace("string_replace_all");
    const bench::Pair t = bench::Compare(
        [&] {
            size_t sum = 0;
            for (long i = 0; i < calls; ++i) {
                const TypedValue& r = replace({&text, &needle, &with});
                sum += r.Kind() == VALUE_STRING && r.str ? size_t(r.str->length) : 0;
            }
            bench::Keep(sum);
        },
        [&] {
            size_t sum = 0;
            for (long i = 0; i < calls; ++i) sum += ReplaceAll(source, ",", ";;").size();
            bench::Keep(sum);
        });
    bench::LinePerItem("string_replace_all (per replacement)", length, t.ours, t.reference, double(calls * length / 10));
    TypedValue_Free(text), TypedValue_Free(needle), TypedValue_Free(with);
}

}  // namespace

int main(int argc, char** argv) {
    InitKSLFunctions();
    auto wanted = [&](const char* name) { return argc < 2 || std::strstr(name, argv[1]) != nullptr; };
    const long onlySize = argc >= 3 ? std::atol(argv[2]) : 0;
    auto sized = [&](long n) { return onlySize == 0 || n == onlySize; };
    bench::Header("Data built-ins through the call path, 100,000 operations, against plain C++");
    if (wanted("ds_map")) MapTextKeys(), MapNumberKeys();
    if (wanted("ds_list")) Lists<false>();
    if (wanted("string_pos"))
        for (long n : {16L, 160L, 1600L})
            if (sized(n)) StringPos(n);
    if (wanted("string_upper"))
        for (long n : {16L, 160L, 1600L})
            if (sized(n)) StringUpper(n);
    if (wanted("string_replace_all"))
        for (long n : {10000L, 100000L, 1000000L})
            if (sized(n)) StringReplaceAll(n);
    if (wanted("ds_list")) Lists<true>();
    return 0;
}
