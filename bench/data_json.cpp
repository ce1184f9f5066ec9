// json_encode of maps that share maps: N maps, each holding the next under
// two keys (and a text and a number of its own), the last a few values; the
// text doubles a level. Past the bound a string may hold (from about 27 maps
// on) the encode ends with the runtime error, which this collects.
//
//     bench_data_json [N ...]        (default: 21 23 41)
//     bench_data_json decode [BYTES]  (default: 1048576)
//
// Each line gives the processor time of one json_encode, the text's size (0
// after the error) and the time per byte of text. The walk of every path
// that the encoder once made is not built in: its figures (the same program
// built against that encoder) are in history/data_json.md.
//
// `decode` gives json_decode's peak for the texts that cost it most: BYTES of
// `[{},{},...]`, of `[[[...]]]` and of `{"k":{"k":...}}`, each decoded in a
// child process of its own, whose peak resident memory above what it held
// before the call is told beside the text's size, with the processor time and
// the heap bytes the child still holds after the call (the maps and lists
// made: what the decode could not do with less).
//
//     bench_data_json bound [MB]      (default: 64)
//
// `bound` gives what a text past the bound a string may hold costs before it
// is refused, and what one within it costs to make: a text of MB megabytes
// (words of several scripts with quotes, slashes and line ends, shuffled)
// held under 40 keys of a map (about 2.7 GB of JSON, refused) and under 16
// (about 1.1 GB, made), by json_encode and by JSON.stringify of an object
// of as many members (its members' text made into the value), each in a child process of its own: the processor time and
// the peak resident memory of the call above what the child held before it. The
// old encoder's figures (the same program built against it) are in
// history/data_json.md. Then one long text under one key, of control bytes
// (3 x MB megabytes, six bytes each escaped) and of plain bytes (18 x MB),
// each about 1.1 GB of JSON at the default: what making it holds beside the
// text itself.
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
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

// The resident bytes the process holds now.
int64_t ResidentBytes() {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return 0;
    char line[256];
    long long kb = 0;
    while (std::fgets(line, sizeof line, status) != nullptr)
        if (std::sscanf(line, "VmRSS: %lld kB", &kb) == 1) break;
    std::fclose(status);
    return int64_t(kb) * 1024;
}

// The most resident since the peak was last reset (VmHWM).
int64_t PeakResidentBytes() {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return 0;
    char line[256];
    long long kb = 0;
    while (std::fgets(line, sizeof line, status) != nullptr)
        if (std::sscanf(line, "VmHWM: %lld kB", &kb) == 1) break;
    std::fclose(status);
    return int64_t(kb) * 1024;
}

std::string Shape(const std::string& name, size_t bytes) {
    std::string text;
    text.reserve(bytes + 8);
    if (name == "[{},{},...]") {
        text = "[{}";
        while (text.size() + 4 <= bytes) text += ",{}";
        return text + "]";
    }
    if (name == "[[[...]]]") return std::string(bytes / 2, '[') + std::string(bytes / 2, ']');
    const size_t levels = bytes / 6;  // {"k": and }
    for (size_t i = 0; i < levels; ++i) text += "{\"k\":";
    text += "1";
    return text + std::string(levels, '}');
}

// One shape decoded in a child: its peak above its start and its time go back
// through a pipe; the peak of the whole child through wait4.
void Decode(const std::string& name, size_t bytes) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return;
    const pid_t child = fork();
    if (child == 0) {
        const std::string text = Shape(name, bytes);
        TypedValue argument = Text(text);
        TypedValue result = TypedValue_FromReal(0.0);
        const int64_t before = ResidentBytes();
        const size_t inUse = mallinfo2().uordblks;
        const double start = ProcessorSeconds();
        F_json_decode(result, nullptr, nullptr, 1, &argument);
        const double seconds = ProcessorSeconds() - start;
        const double report[4] = {double(before), seconds, result.real, double(mallinfo2().uordblks) - double(inUse)};
        if (write(pipeEnds[1], report, sizeof report) != ssize_t(sizeof report)) _exit(1);
        _exit(0);
    }
    close(pipeEnds[1]);
    double report[4] = {0, 0, -1, 0};
    const bool got = read(pipeEnds[0], report, sizeof report) == ssize_t(sizeof report);
    close(pipeEnds[0]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    const int64_t peak = int64_t(usage.ru_maxrss) * 1024 - int64_t(report[0]);
    std::printf("%-24s %12zu %10.3f %10.1f %12.0f %12.1f%s\n", name.c_str(), bytes, report[1], double(peak) / 1048576.0,
                double(peak) / double(bytes), report[3] / 1048576.0, got && report[2] >= 0 ? "" : "  (no map)");
    std::fflush(stdout);
}

// A text of `bytes` bytes of words a game would keep, in several scripts and
// with the characters JSON escapes, in a shuffled order.
std::string Words(size_t bytes) {
    const char* const words[] = {"score",  "\xD1\x87\xD0\xB0\xD0\xBD\xD0\xBA", "\"quoted\"", "a/b", "line\n",
                                 "\xC3\xBC\xC3\x9F", "\xE6\xBC\xA2\xE5\xAD\x97", "tab\t", "level-12", "\xF0\x9F\x8E\xAE"};
    std::mt19937 random(1234);
    std::string text;
    text.reserve(bytes + 16);
    while (text.size() < bytes) {
        text += words[random() % (sizeof words / sizeof *words)];
        text += ' ';
    }
    text.resize(bytes);
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
    if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0) text.pop_back();
    return text;
}

// The value's text: "words" (Words), "control" (0x01 bytes, six a byte
// escaped) or "plain" (letters, as they are).
std::string ValueText(const char* kind, size_t bytes) {
    if (std::strcmp(kind, "control") == 0) return std::string(bytes, '\x01');
    if (std::strcmp(kind, "plain") == 0) return std::string(bytes, 'p');
    return Words(bytes);
}

// One encode in a child: its time, its peak above its start and the size of
// what it made (0 when refused) come back through a pipe and wait4.
void Bounded(const char* how, int keys, size_t textBytes, const char* kind = "words") {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return;
    const pid_t child = fork();
    if (child == 0) {
        std::string reports;
        g_ErrorChildGame = true;
        g_ErrorReportsCollected = &reports;
        TypedValue text = Text(ValueText(kind, textBytes));
        auto* map = new CDS_Map();
        const int32_t index = DS_AllocMapIndex();
        DS_InstallMap(index, map);
        std::vector<std::pair<std::string, const TypedValue*>> members;
        std::vector<std::string> names;
        for (int k = 0; k < keys; ++k) names.push_back("\xD0\xBA\xD0\xBB\xD1\x8E\xD1\x87-" + std::to_string(k * 37 % 101));
        for (const std::string& name : names) {
            TypedValue key = Text(name);
            map->Add(key, text);
            TypedValue_Free(key);
            members.emplace_back(name, &text);
        }
        // The peak from here on: the text's making held it twice.
        malloc_trim(0);
        const int64_t before = ResidentBytes();
        if (FILE* clear = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", clear);
            std::fclose(clear);
        }
        const double start = ProcessorSeconds();
        double made = 0;
        if (std::strcmp(how, "json_encode") == 0) {
            TypedValue argument = TypedValue_FromReal(index), result = TypedValue_FromReal(0.0);
            F_json_encode(result, nullptr, nullptr, 1, &argument);
            made = double(result.Kind() == VALUE_STRING && result.str != nullptr ? result.str->length : 0);
        } else {
            TypedValue result = TypedValue_FromReal(0.0);
            JsonMembersMake(members, result);
            made = double(result.Kind() == VALUE_STRING && result.str != nullptr ? result.str->length : 0);
        }
        const double seconds = ProcessorSeconds() - start;
        const double report[3] = {double(PeakResidentBytes() - before), seconds, made};
        if (write(pipeEnds[1], report, sizeof report) != ssize_t(sizeof report)) _exit(1);
        _exit(0);
    }
    close(pipeEnds[1]);
    double report[3] = {0, 0, 0};
    const bool got = read(pipeEnds[0], report, sizeof report) == ssize_t(sizeof report);
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    const double peak = report[0] / 1048576.0;
    std::printf("%-28s %-8s %5d %10.0f %14.0f %10.3f %10.1f%s\n", how, kind, keys, double(textBytes) / 1048576.0,
                report[2], report[1], peak, !got ? "  (no report)" : report[2] == 0 ? "  (refused)" : "");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "bound") == 0) {
        const size_t mb = argc > 2 ? size_t(std::atoll(argv[2])) : 64;
        std::printf("%-28s %-8s %5s %10s %14s %10s %10s\n", "text past / within the bound", "value", "keys", "value MB",
                    "text bytes", "seconds", "peak MB");
        for (const char* how : {"json_encode", "JSON.stringify, an object"})
            for (const int keys : {40, 16}) Bounded(how, keys, mb << 20);
        // One long text under one key: of control bytes, 3 x MB (six times as long
        // escaped), and of plain bytes, 18 x MB: each about 1.1 GB of JSON at 64.
        for (const char* how : {"json_encode", "JSON.stringify, an object"}) {
            Bounded(how, 1, (mb * 3) << 20, "control");
            Bounded(how, 1, (mb * 18) << 20, "plain");
        }
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "decode") == 0) {
        const size_t bytes = argc > 2 ? size_t(std::atoll(argv[2])) : size_t(1) << 20;
        std::printf("%-24s %12s %10s %10s %12s %12s\n", "json_decode", "text bytes", "seconds", "peak MB",
                    "peak / text", "kept MB");
        for (const char* name : {"[{},{},...]", "[[[...]]]", "{\"k\":{\"k\":...}}"}) Decode(name, bytes);
        return 0;
    }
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
