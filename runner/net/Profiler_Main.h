// The frame profiler: a tree of nested sections (built-ins, code, runner
// stages) timed frame by frame, dumped to a text file or handed to the remote
// debugger as frame records. The time it spends on itself is kept out of
// every measure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class IBuffer;

constexpr int32_t PROFILE_KIND_BUILTIN = 0;
constexpr int32_t PROFILE_KIND_CODE = 1;
constexpr int32_t PROFILE_KIND_SECTION = 6;
constexpr int32_t PROFILE_SECTION_COUNT = 27;
constexpr int32_t PROFILE_SECTION_STEP = 21;  // "DoAStep"

struct ProfilerNode {
    uint32_t key = 0;  // kind << 28 | id
    uint64_t calls = 0;
    uint64_t totalTime = 0;
    int32_t firstChild = -1;
    int32_t nextSibling = -1;
    int32_t frameTime = 0;
};

class CProfiler {
public:
    void Init(const char* file, int32_t interval);
    void SetEnabled(bool on);
    void SetPaused(bool on);
    void BeginFrame();
    void EndFrame();
    void Begin(int32_t kind, int32_t id);
    void End();
    void BeginStep();
    void EndStep();
    void Reset();
    void Dump();
    void WriteToBuffer(IBuffer* buffer);
    void Free();
    bool InnermostIs(int32_t kind, int32_t id) const;

    bool initialised = false, enabled = false, paused = false, inFrame = false;
    bool recordMode = false, dumpMode = false;
    std::string dumpPath;
    uint64_t overhead = 0, publishedOverhead = 0;
    uint64_t lastDumpTime = 0;
    int32_t dumpInterval = 0;
    int32_t frameCount = 0;
    uint64_t frameStart = 0, totalFrameTime = 0, totalFrameToFrame = 0;
    uint64_t stepStart = 0, totalStepTime = 0, lastStepTime = 0;
    int32_t currentNode = 0;
    std::vector<ProfilerNode> nodes;
    std::vector<int32_t> records;
    std::vector<std::string> codeNames;
    bool codeNamesBuilt = false;
    uint64_t (*clock)() = nullptr;  // the runner's clock unless a test sets its own

private:
    struct StackEntry {
        int32_t kind, id, node;
        uint64_t start;
    };
    std::vector<StackEntry> stack_;
    uint64_t Now() const;
    void NewRoot();
};

extern CProfiler g_Profiler;
// Set while the current frame is profiled: instrumented places open sections only then.
extern bool g_ProfilerActive;

// The runner section table: the id of a section name (-1 when unknown) and its name.
int32_t Profiler_SectionId(const char* name);
const char* Profiler_SectionName(int32_t id);
// The name a dump line gives a key ("<?>" when unknown).
std::string Profiler_KeyName(int32_t kind, int32_t id, const std::vector<std::string>& codeNames);
// Connects the frame driver's and the stages' timing points to the profiler.
void Profiler_InstallSeam();
