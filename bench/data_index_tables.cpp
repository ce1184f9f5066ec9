// Index tables: lists made by one json_decode of "[[],[],...]", by a loop of
// ds_list_create, and by a game that destroys a shuffled quarter of its lists
// and makes as many again, against the index search the tables used before (a
// walk from index 0 for every new structure, the table grown 16 slots at a
// time), run beside it. The time a list should not grow with the count.
//
//   bench_data_index_tables [COUNT...]    (default 35000 100000 350000)
//
// Then a game that makes a temporary list (and a map) each step and destroys
// it, COUNT times over (30 million by default; `cycle [COUNT]` runs these
// rows alone): the process's resident memory and the bytes the table keeps
// to find free indices, before and after. Built against the old table (the
// heap that grew by one index a cycle) the same rows give the old figures.
//
// Last, the ds text reader beside it: a text whose nested counts each announce
// a quarter of the bytes behind them, read in time and memory in proportion
// to the text.
//
// The old search runs once at each count (at 350,000 it takes tens of seconds);
// ours is the best of three. json_decode reaches the table through the
// runner's own allocation, so its old figure is the decode as it runs now
// with the new search's share replaced by the old search's for the same
// sequence of indices (both replayed on tables of their own, timed apart).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <unistd.h>
#include <string>
#include <vector>

#include "BenchTiming.h"
#include "core/MemoryManager.h"
#include "core/TypedValue.h"
#include "core/Memory_Peak.h"
#include "data/DS_List.h"
#include "data/DS_Tables.h"
#include "data/Function_Data_Structures.h"
#include "data/Json_Convert.h"

namespace {

// The index search as it was: the lowest free slot found by a walk from 0,
// the table grown by 16 slots when full.
struct OldTable {
    int32_t capacity = 0;
    int32_t slotCount = 0;
    CDS_List** slots = nullptr;

    int32_t Alloc() {
        for (int32_t i = 0; i < slotCount; ++i)
            if (slots[i] == nullptr) return i;
        if (slotCount >= capacity) {
            MemoryManager::SetLength(&slots, sizeof(CDS_List*) * static_cast<size_t>(slotCount + 16), __FILE__,
                                     __LINE__);
            capacity = slotCount + 16;
        }
        return slotCount++;
    }
    void Free() {
        for (int32_t i = 0; i < slotCount; ++i) delete slots[i];
        MemoryManager::Free(slots);
        *this = OldTable();
    }
};

// One line: ours and the old search per item, and how many times faster ours is.
void Line(const char* work, long size, double ours, double old, double items) {
    std::printf("%-52s %9ld %10.1f ns %12.1f ns %10.1f x\n", work, size, ours / items * 1e9, old / items * 1e9,
                ours > 0 ? old / ours : 0.0);
    std::fflush(stdout);
}

double Seconds(const std::function<void()>& f) { return bench::TimeOnce(f, 1); }

double BestOf3(const std::function<void()>& f, const std::function<void()>& after) {
    double best = 1e300;
    for (int r = 0; r < 3; ++r) {
        best = std::min(best, Seconds(f));
        after();
    }
    return best;
}

void Check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "bench_data_index_tables: %s\n", what);
    std::exit(1);
}

TypedValue Real(double d) { return TypedValue_FromReal(d); }

// ds_list_create count times, as a game's loop calls it.
void CreateLoop(long count) {
    const double ours = BestOf3(
        [&] {
            TypedValue result = TypedValue_Undefined();
            for (long i = 0; i < count; ++i) F_ds_list_create(result, nullptr, nullptr, 0, nullptr);
            Check(result.real == static_cast<double>(count - 1), "the last list's index");
        },
        DS_FreeAll);
    OldTable old;
    const double before = Seconds([&] {
        for (long i = 0; i < count; ++i) {
            const int32_t index = old.Alloc();
            old.slots[index] = new CDS_List();
        }
    });
    Check(old.slotCount == count, "the old table's count");
    old.Free();
    Line("ds_list_create in a loop (per list)", count, ours, before, static_cast<double>(count));
}

// count lists, then eight rounds of destroying a shuffled quarter and making
// as many again: every new list takes the lowest free index.
void Churn(long count) {
    std::mt19937 random(11);
    std::vector<int32_t> order(static_cast<size_t>(count));
    for (long i = 0; i < count; ++i) order[static_cast<size_t>(i)] = static_cast<int32_t>(i);
    std::vector<std::vector<int32_t>> rounds(8);
    for (auto& round : rounds) {
        std::shuffle(order.begin(), order.end(), random);
        round.assign(order.begin(), order.begin() + count / 4);
    }
    const double made = static_cast<double>(rounds.size()) * static_cast<double>(count / 4);

    double ours = 1e300;
    for (int r = 0; r < 3; ++r) {
        TypedValue result = TypedValue_Undefined();
        for (long i = 0; i < count; ++i) F_ds_list_create(result, nullptr, nullptr, 0, nullptr);
        ours = std::min(ours, Seconds([&] {
                            for (const auto& round : rounds) {
                                int32_t lowest = INT32_MAX;
                                for (int32_t index : round) {
                                    TypedValue arg = Real(index);
                                    F_ds_list_destroy(result, nullptr, nullptr, 1, &arg);
                                    lowest = std::min(lowest, index);
                                }
                                F_ds_list_create(result, nullptr, nullptr, 0, nullptr);
                                Check(result.real == lowest, "a new list did not take the lowest free index");
                                for (size_t k = 1; k < round.size(); ++k)
                                    F_ds_list_create(result, nullptr, nullptr, 0, nullptr);
                            }
                        }));
        Check(g_DSLists.slotCount == count, "the table grew while indices were free");
        DS_FreeAll();
    }

    OldTable old;
    for (long i = 0; i < count; ++i) {
        const int32_t index = old.Alloc();
        old.slots[index] = new CDS_List();
    }
    const double before = Seconds([&] {
        for (const auto& round : rounds) {
            for (int32_t index : round) {
                delete old.slots[index];
                old.slots[index] = nullptr;
            }
            for (size_t k = 0; k < round.size(); ++k) {
                const int32_t index = old.Alloc();
                old.slots[index] = new CDS_List();
            }
        }
    });
    Check(old.slotCount == count, "the old table grew while indices were free");
    old.Free();
    Line("destroy a shuffled quarter, make it again (per list)", count, ours, before, made);

    // The index search's share: the same slots emptied and filled again in a
    // table of its own, with no list made or destroyed.
    static CDS_List filler;
    DSIndexTable<CDS_List> now;
    for (long i = 0; i < count; ++i) {
        const int32_t index = now.Alloc();
        now.slots[index] = &filler;
    }
    const double nowShare = Seconds([&] {
        for (const auto& round : rounds) {
            for (int32_t index : round) now.Take(index);
            for (size_t k = 0; k < round.size(); ++k) {
                const int32_t index = now.Alloc();
                now.slots[index] = &filler;
            }
        }
    });
    Check(now.slotCount == count, "the search's table grew while indices were free");
    now.Reset();
    std::printf("%-52s %9ld %10.1f ns\n", "  of which emptying and finding the slots", count, nowShare / made * 1e9);
    std::fflush(stdout);
}

// One json_decode of "[[],[],...]": count empty lists and the one holding them.
void Decode(long count) {
    std::string text = "[";
    for (long i = 0; i < count; ++i) text += i == 0 ? "[]" : ",[]";
    text += "]";
    TypedValue arg = TypedValue_Undefined();
    TypedValue_MakeString(arg, text.c_str());

    const double ours = BestOf3(
        [&] {
            TypedValue result = TypedValue_Undefined();
            F_json_decode(result, nullptr, nullptr, 1, &arg);
            // A top-level array comes back in a map, under "default".
            Check(result.real == 0.0 && g_DSMaps.slotCount == 1, "the decoded map's index");
            Check(g_DSLists.slotCount == count + 1, "the decoded lists' count");
        },
        DS_FreeAll);
    TypedValue_Free(arg);

    // The same count + 1 indices from each search, each slot filled as the
    // decode fills it.
    static CDS_List filler;
    DSIndexTable<CDS_List> now;
    const double nowShare = Seconds([&] {
        for (long i = 0; i <= count; ++i) {
            const int32_t index = now.Alloc();
            now.slots[index] = &filler;
        }
    });
    now.Reset();
    OldTable old;
    const double oldShare = Seconds([&] {
        for (long i = 0; i <= count; ++i) {
            const int32_t index = old.Alloc();
            old.slots[index] = &filler;
        }
    });
    MemoryManager::Free(old.slots);
    const double before = ours - nowShare + oldShare;
    Line("json_decode of [[],[],...] (per list)", count, ours, before, static_cast<double>(count + 1));
    std::printf("%-52s %9ld %10.1f ns %12.1f ns\n", "  of which the index search", count,
                nowShare / static_cast<double>(count + 1) * 1e9, oldShare / static_cast<double>(count + 1) * 1e9);
    std::fflush(stdout);
}

// ds_list_read of a text of `digits` hexadecimal digits whose one value nests
// arrays that each announce a quarter of the bytes behind them: the time and
// the most held at once (the reader's large blocks). The old reader made every
// level's announced values before reading any; what it asked for is summed
// here from the text (it cannot be run: a mebibyte asked for tens of gigabytes).
void NestedRead(long digits) {
    auto hex = [](uint32_t v) {
        static const char* d = "0123456789ABCDEF";
        std::string out;
        for (int i = 0; i < 4; ++i) {
            const uint8_t b = static_cast<uint8_t>(v >> (8 * i));
            out += d[b >> 4];
            out += d[b & 15];
        }
        return out;
    };
    const size_t bytes = static_cast<size_t>(digits) / 2;
    std::string text = hex(302) + hex(1);
    double oldBytes = 0;
    for (size_t at = 8 + 12; at <= bytes; at += 12) {
        const uint32_t announced = static_cast<uint32_t>((bytes - at) / 4);
        text += hex(VALUE_ARRAY) + hex(1) + hex(announced);
        oldBytes += sizeof(RefArrayRow) + static_cast<double>(announced) * sizeof(TypedValue);
    }
    TypedValue args[2] = {TypedValue_Undefined(), TypedValue_Undefined()};
    TypedValue result = TypedValue_Undefined();
    F_ds_list_create(result, nullptr, nullptr, 0, nullptr);
    args[0] = result;
    TypedValue_MakeString(args[1], text.c_str());
    int64_t peak = 0;
    const double ours = BestOf3(
        [&] {
            Memory_PeakReset();
            F_ds_list_read(result, nullptr, nullptr, 2, args);
            peak = Memory_PeakAbove();
        },
        [] {});
    TypedValue_Free(args[1]);
    DS_FreeAll();
    std::printf("%-52s %9ld %10.3f ms %9.1f MB held; the old reader asked %.1f MB (%.0f x the text)\n",
                "ds_list_read, levels announcing a quarter (digits)", digits, ours * 1e3,
                static_cast<double>(peak) / 1e6, oldBytes / 1e6, oldBytes / static_cast<double>(digits));
    std::fflush(stdout);
}

// The process's resident bytes (/proc/self/statm), 0 where it cannot be read.
double ResidentBytes() {
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr) return 0;
    long pages = 0, resident = 0;
    const bool read = std::fscanf(f, "%ld %ld", &pages, &resident) == 2;
    std::fclose(f);
    return read ? static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) : 0;
}

// What a table keeps to find free indices: its own count where it has one,
// else the room of the heap it kept (the table before).
template <typename Table>
double FreeIndexBytes(const Table& table) {
    if constexpr (requires { table.FreeIndexBytes(); })
        return static_cast<double>(table.FreeIndexBytes());
    else
        return static_cast<double>(table.mayBeFree.capacity() * sizeof(table.mayBeFree[0]));
}

using Builtin = void (*)(TypedValue&, CInstance*, CInstance*, int, TypedValue*);

// ds_x_destroy(ds_x_create()) count times, one structure kept at index 0.
void Cycle(const char* work, long count, Builtin create, Builtin destroy, const auto& table) {
    TypedValue result = TypedValue_Undefined();
    create(result, nullptr, nullptr, 0, nullptr);
    const double residentBefore = ResidentBytes();
    const double tableBefore = FreeIndexBytes(table);
    const double seconds = Seconds([&] {
        for (long i = 0; i < count; ++i) {
            TypedValue made = TypedValue_Undefined();
            create(made, nullptr, nullptr, 0, nullptr);
            destroy(result, nullptr, nullptr, 1, &made);
        }
    });
    Check(table.slotCount == 2, "a cycle took a new index");
    std::printf("%-40s %11ld %8.1f ns  resident %7.1f -> %7.1f MB  free-index bytes %.0f -> %.0f\n", work, count,
                seconds / static_cast<double>(count) * 1e9, residentBefore / 1e6, ResidentBytes() / 1e6, tableBefore,
                FreeIndexBytes(table));
    std::fflush(stdout);
    DS_FreeAll();
}

void Cycles(long count) {
    std::printf("Create and destroy cycles\n%-40s %11s %11s\n", "work", "count", "per cycle");
    Cycle("ds_list_destroy(ds_list_create())", count, F_ds_list_create, F_ds_list_destroy, g_DSLists);
    Cycle("ds_map_destroy(ds_map_create())", count / 10, F_ds_map_create, F_ds_map_destroy, g_DSMaps);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "cycle") == 0) {
        Cycles(argc > 2 ? std::atol(argv[2]) : 30000000L);
        return 0;
    }
    std::vector<long> counts;
    for (int i = 1; i < argc; ++i) counts.push_back(std::atol(argv[i]));
    if (counts.empty()) counts = {35000, 100000, 350000};
    std::printf("Index tables against the old index search (a walk from 0, 16 slots at a time)\n%-52s %9s %13s %15s %12s\n",
                "work", "count", "ours", "old", "old / ours");
    for (long n : counts) CreateLoop(n);
    for (long n : counts) Churn(n);
    for (long n : counts) Decode(n);
    for (long digits : {96L << 10, 192L << 10, 1L << 20}) NestedRead(digits);
    Cycles(30000000L);
    return 0;
}
