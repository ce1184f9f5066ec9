// The runner's own chunk readers (objects and timelines) over a container: the
// OBJT and TMLN chunks found by walking the chunk list from byte 8 are read
// (or, when none is found, a body at byte 8). A refused chunk leaves no table
// behind.
#include <cstring>
#include <vector>

#include "FuzzTargets.h"
#include "world/Object_Main.h"
#include "world/Timeline_Main.h"
#include "world/RunState.h"

namespace {

void ReadObjects(const uint8_t* body, uint32_t length, const ChunkContext& context) {
    Object_Free();
    Object_Init();
    if (!Object_Load(body, length, context)) FuzzCheck(g_ObjectCount == 0, "a refused OBJT chunk left objects behind");
    Object_Free();
}

void ReadTimelines(const uint8_t* body, uint32_t length, const ChunkContext& context) {
    TimeLine_Init();
    if (!TimeLine_Load(body, length, context)) FuzzCheck(TimeLine_Count() == 0, "a refused TMLN chunk left timelines behind");
    TimeLine_Free();
}

}  // namespace

int Fuzz_Chunks(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The game data stays where the readers can see it while they run.
    std::vector<uint8_t> container(data + 1, data + size);
    const uint8_t* base = container.data();
    g_GameDataBase = base;
    g_GameDataSize = container.size();
    g_GameDataVersion = (data[0] & 1) ? 15 : 8;
    const ChunkContext context{base, static_cast<uint32_t>(container.size()), false};
    bool found = false;
    for (uint64_t at = 8; at + 8 <= container.size();) {
        uint32_t length;
        std::memcpy(&length, base + at + 4, 4);
        if (at + 8 + length > container.size()) break;
        if (std::memcmp(base + at, "OBJT", 4) == 0) ReadObjects(base + at + 8, length, context), found = true;
        if (std::memcmp(base + at, "TMLN", 4) == 0) ReadTimelines(base + at + 8, length, context), found = true;
        at += 8 + uint64_t(length);
    }
    if (!found && container.size() >= 8) {
        const uint32_t length = static_cast<uint32_t>(container.size() - 8);
        if (data[0] & 2)
            ReadTimelines(base + 8, length, context);
        else
            ReadObjects(base + 8, length, context);
    }
    g_GameDataBase = nullptr;
    g_GameDataSize = 0;
    return 0;
}
