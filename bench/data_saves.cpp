// The saved form of a value whose levels share their parts (node = [node, node] N times from the
// real 0), as game_save writes it: into a grow buffer of 131,072 bytes, then read back. The form
// writes each array in full where it is held, so it doubles a level (1,572,852 bytes at 16 levels);
// from about 27 levels on it is past the 2,147,483,646 bytes a save may hold, and the value is
// refused.
//
//     bench_data_saves [N ...]        (default: 16 17 18 19 20 21 22 999)
//
// Each line gives the processor time of the save, the bytes written (0: refused), the time per
// byte, and the time of the load of what was written. The walk of every path that the writer
// once made is not built in: its figures (the same program built against that writer) are in
// history/data_saves.md.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "core/TypedValue.h"
#include "data/Buffer_Standard.h"
#include "data/TypedValue_Save.h"
#include "support/SharedLevels.h"

namespace {

double ProcessorSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
    if (counts.empty()) counts = {16, 17, 18, 19, 20, 21, 22, 999};
    std::printf("%-32s %6s %12s %14s %12s %12s\n", "saved form of shared levels", "levels", "save s", "bytes",
                "ns per byte", "load s");
    for (const int count : counts) {
        TypedValue value = SharedLevels(count);
        Buffer_Standard buffer(131072, BUFFER_GROW, 1);
        const double start = ProcessorSeconds();
        TypedValue_Save(value, &buffer);
        const double seconds = ProcessorSeconds() - start;
        const int64_t bytes = buffer.writeRefused ? 0 : buffer.cursor;
        double loadSeconds = 0;
        if (bytes > 0) {
            buffer.usedSize = buffer.cursor;
            buffer.cursor = 0;
            TypedValue loaded;
            loaded.flags = 0;
            const double loadStart = ProcessorSeconds();
            const bool read = TypedValue_Load(loaded, &buffer);
            loadSeconds = ProcessorSeconds() - loadStart;
            if (read) TypedValue_Free(loaded);
        }
        std::printf("%-32s %6d %12.6f %14lld %12.3f %12.6f%s\n", "", count, seconds, static_cast<long long>(bytes),
                    bytes > 0 ? seconds / double(bytes) * 1e9 : 0.0, loadSeconds,
                    buffer.writeRefused ? "  (refused)" : "");
        std::fflush(stdout);
        TypedValue_Free(value);
    }
    return 0;
}
