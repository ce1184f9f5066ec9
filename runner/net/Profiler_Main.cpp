/*
 * Both functions work on the one g_Profiler: the first picks the path it dumps to and passes on
 * the interval, the second turns what it gathered into a run of 4-byte values and then resets it.
 */
#include "net/Profiler_Main.h"

#include <cstring>

#include "core/Profiler.h"
#include "data/File_Area.h"
#include "data/File_Support.h"
#include "data/IBuffer.h"
#include "vm/VM_Debug.h"

namespace {


void PutS32(IBuffer* b, int32_t v) { b->WriteData(&v, 4, 1); }
void PutU32(IBuffer* b, uint32_t v) { b->WriteData(&v, 4, 1); }
void PutF32(IBuffer* b, float v) { b->WriteData(&v, 4, 1); }

}  // namespace

void Profiler_Start(const char* file, int32_t interval) {
    // A bare file name goes to the save area; a path is used as it stands.
    if (file != nullptr && file[0] != '\0' && std::strchr(file, '/') == nullptr && std::strchr(file, '\\') == nullptr) {
        // When no save path can be made from the name, the name itself is used.
        char mapped[1024];
        if (!SaveFile_MapPath(mapped, sizeof mapped, file)) {
            g_Profiler.Init(file, interval);
            return;
        }
        // A game's first run has no save folder yet: the dumps go into it all the same.
        CreateDirectoryForFile(mapped);
        g_Profiler.Init(mapped, interval);
        return;
    }
    g_Profiler.Init(file, interval);
}

void Profiler_WriteToBuffer(IBuffer* buffer) {
    CProfiler& p = g_Profiler;
    if (p.frameCount == 0 || p.inFrame) {
        PutS32(buffer, 0);
        return;
    }
    PutS32(buffer, p.frameCount);
    // The totals are divided as doubles and narrowed last, so a large count keeps its precision
    // through the division.
    PutF32(buffer, static_cast<float>(static_cast<double>(p.totalFrameTime) / 1000.0));
    PutF32(buffer, static_cast<float>(static_cast<double>(p.totalStepTime) / 1000.0));
    PutF32(buffer, static_cast<float>(static_cast<double>(p.totalFrameToFrame) / 1000.0));
    int32_t n = static_cast<int32_t>(p.nodes.size());
    PutS32(buffer, n);
    // A tree of a single node is sent as the count 1 with no node after it, so a reader must
    // expect nodes only for a count above 1.
    if (n > 1) {
        for (const ProfilerNode& node : p.nodes) {
            // Kind and id share one word: kind 2 with id 37 is sent as 200037.
            PutU32(buffer, static_cast<uint32_t>(ProfilerKey_Kind(node.key) * 100000 + ProfilerKey_Id(node.key)));
            PutU32(buffer, static_cast<uint32_t>(node.calls));
            PutU32(buffer, static_cast<uint32_t>(node.totalTime));
            PutS32(buffer, node.firstChild);
            PutS32(buffer, node.nextSibling);
        }
    }
    PutU32(buffer, p.recordMode ? 1u : 0u);
    if (p.recordMode) {
        if (!p.records.empty()) buffer->WriteData(p.records.data(), 4, static_cast<int32_t>(p.records.size()));
        p.records.clear();
    }
    p.Reset();
}

