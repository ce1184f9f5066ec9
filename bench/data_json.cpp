// json_encode of maps that share maps: N maps, each holding the next under
// two keys (and a text and a number of its own), the last a few values; the
// text doubles a level. Past the bound a string may hold (from about 27 maps
// on) the encode ends with the runtime error, which this collects.
//
//     bench_data_json [N ...]        (default: 21 23 41)
//
// Each line gives the processor time of one json_encode, the text's size (0
// after the error) and the time per byte of text. The walk of every path
// that the encoder once made is not built in: its figures (the same program
// built against that encoder) are in history/data_json.md.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "core/Error.h"
#include "core/Error_Report.h"
#include "core/MemoryManager.h"
#include "data/DS_Map.h"
#include "data/DS_Tables.h"
#include "data/DS_Value.h"
#include "data/Json_Convert.h"

namespace {

double ProcessorSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

TypedValue Text(const std::string& text) {
    TypedValue value = TypedValue_Undefined();
    TypedValue_MakeString(value, text.c_str());
    return value;
}

void Put(CDS_Map* map, const char* name, TypedValue value) {
    TypedValue key = Text(name);
    map->Add(key, value);
    TypedValue_Free(key);
    DS_ReleaseValue(value);
}

// The chain's first map; `maps` gets every index.
int32_t Chain(int count, std::vector<int32_t>& maps) {
    std::vector<CDS_Map*> made;
    for (int i = 0; i < count; ++i) {
        made.push_back(new CDS_Map());
        maps.push_back(DS_AllocMapIndex());
        DS_InstallMap(maps.back(), made.back());
    }
    for (int i = 0; i < count; ++i) {
        // Texts a game would keep: names in other scripts, changing numbers.
        Put(made[size_t(i)], "name", Text("чанк-" + std::to_string(i * 7919 % 1000) + "-ü"));
        Put(made[size_t(i)], "score", TypedValue_FromReal(i * 1.25 + 0.1));
        if (i + 1 == count) continue;
        for (const char* key : {"left", "right"}) {
            TypedValue next = TypedValue_FromReal(double(maps[size_t(i) + 1]));
            next.kind |= DS_MARK_MAP;
            Put(made[size_t(i)], key, next);
        }
    }
    return maps.front();
}

// The chain is freed by hand: each shared map once.
void Free(const std::vector<int32_t>& maps) {
    for (int32_t index : maps) {
        delete DS_GetMap(index);
        DS_InstallMap(index, nullptr);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
    if (counts.empty()) counts = {21, 23, 41};
    std::string reports;
    g_ErrorChildGame = true;  // the error of a text too long is reported and the program goes on
    g_ErrorReportsCollected = &reports;
    std::printf("%-40s %6s %14s %16s %14s\n", "json_encode, maps sharing maps", "maps", "seconds", "text bytes",
                "ns per byte");
    for (const int count : counts) {
        std::vector<int32_t> maps;
        const int32_t first = Chain(count, maps);
        char* text = nullptr;
        reports.clear();
        const double start = ProcessorSeconds();
        JsonEncodeMap(first, &text);
        const double seconds = ProcessorSeconds() - start;
        g_ErrorFatalLatch = false;
        const size_t bytes = text != nullptr ? std::strlen(text) : 0;
        std::printf("%-40s %6d %14.6f %16zu %14.3f%s\n", "", count, seconds, bytes,
                    bytes > 0 ? seconds / double(bytes) * 1e9 : 0.0, reports.empty() ? "" : "  (the error)");
        std::fflush(stdout);
        MemoryManager::Free(text);
        Free(maps);
    }
    g_ErrorReportsCollected = nullptr;
    return 0;
}
