// The timing points every layer marks: the frame profiler's sections (a tree
// of nested built-ins, code and runner stages timed frame by frame and dumped
// to a text file) and the debug overlay's coloured markers of the current
// frame. They live in the core so that any layer opens and closes them with a
// direct call; handing the profile to the remote debugger and drawing the
// overlay's bars are the networking and debugging layer's (net/Profiler_Main.h,
// net/DebugOverlay.h). The time the profiler spends on itself is kept out of
// every measure.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t PROFILE_KIND_BUILTIN = 0;
constexpr int32_t PROFILE_KIND_CODE = 1;
constexpr int32_t PROFILE_KIND_SECTION = 6;
constexpr int32_t PROFILE_SECTION_COUNT = 27;
constexpr int32_t PROFILE_SECTION_STEP = 21;  // "DoAStep"

// The runner sections (kind 6) by id: the index of each name in the section table.
enum ProfileSectionId : int32_t {
    PROFILE_SECTION_HANDLE_COLLISION = 0,
    PROFILE_SECTION_COLLISION_INSTANCE = 1,
    PROFILE_SECTION_COMPUTE_BOUNDING_BOX = 2,
    PROFILE_SECTION_PRECISE_COLLISION = 3,
    PROFILE_SECTION_HANDLE_STEP = 4,
    PROFILE_SECTION_HANDLE_INSTANCE_MOVEMENT = 5,
    PROFILE_SECTION_PHYSICS_WORLD_UPDATE = 6,
    PROFILE_SECTION_UPDATE_ACTIVE_LISTS = 7,
    PROFILE_SECTION_HANDLE_ALARM = 8,
    PROFILE_SECTION_HANDLE_MOUSE = 9,
    PROFILE_SECTION_HANDLE_OTHER = 10,
    PROFILE_SECTION_PARTICLE_UPDATE_ALL = 11,
    PROFILE_SECTION_DRAW_ROOM = 12,
    PROFILE_SECTION_DRAW_THE_ROOM = 13,
    PROFILE_SECTION_GRAPHICS_FLUSH = 14,
    PROFILE_SECTION_SPRITE_DRAW = 15,
    PROFILE_SECTION_SPRITE_DRAW_SIMPLE = 16,
    PROFILE_SECTION_SOUND_TICK = 17,
    PROFILE_SECTION_ROOM_SPEED_SYNC = 20,
    PROFILE_SECTION_START_FRAME = 25,
    PROFILE_SECTION_END_FRAME = 26,
};

struct ProfilerNode {
    uint32_t key = 0;  // kind << 28 | id
    uint64_t calls = 0;
    uint64_t totalTime = 0;
    int32_t firstChild = -1;
    int32_t nextSibling = -1;
    int32_t frameTime = 0;
};

// The parts of a node's key.
inline int32_t ProfilerKey_Kind(uint32_t key) { return static_cast<int32_t>(key >> 28); }
inline int32_t ProfilerKey_Id(uint32_t key) { return static_cast<int32_t>(key & 0x0FFFFFFFu); }

class CProfiler {
public:
    // `file` is the dump's path as it will be opened (none: record frames for the debugger).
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
    void Free();
    bool InnermostIs(int32_t kind, int32_t id) const;
    // How many sections are open, and closing the innermost ones down to such a count: a run of
    // code that stops part-way (an error, a value thrown past it) closes what it opened.
    int32_t OpenCount() const { return static_cast<int32_t>(stack_.size()); }
    void EndTo(int32_t count);

    bool initialised = false, enabled = false, inFrame = false;
    // Set by the game's thread around a modal dialog and by the debugger's commands, which the
    // link's service thread serves while the dialog runs.
    std::atomic<bool> paused{false};
    bool recordMode = false, dumpMode = false;
    std::string dumpPath;
    uint64_t overhead = 0, publishedOverhead = 0;
    uint64_t lastDumpTime = 0;
    int32_t dumpInterval = 0;
    int32_t frameCount = 0;
    uint64_t frameStart = 0, totalFrameTime = 0, totalFrameToFrame = 0;
    uint64_t stepStart = 0, totalStepTime = 0, lastStepTime = 0;
    uint32_t frameSerial = 0;  // counts the profiled frames begun: tells a mark of an earlier frame
    int32_t currentNode = 0;
    std::vector<ProfilerNode> nodes;
    std::vector<int32_t> records;
    std::vector<std::string> codeNames;
    bool codeNamesBuilt = false;
    int32_t codeNamesFor = -1;  // the number of code units when the names were built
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
// A runner section by its label (a literal), opened and closed only while the
// frame is profiled; "DoAStep" is the step's own section.
void Profiler_Begin(const char* label);
void Profiler_End();
// Microseconds the profiler spent on itself in the last frame (the frame driver takes them off).
int64_t Profiler_FrameOverhead();
// Writes the dump when the profiler was started with a file and has data.
void Profiler_DumpIfAsked();

// The instrumented places: a section opens only while the frame is profiled, so that with the
// profiler off each place costs one test of the flag. A place that closes what it opened closes
// only while the flag still stands (the debugger may pause the profiler in between; the next frame
// starts with no section open).
inline void Profiler_Open(int32_t kind, int32_t id) {
    if (g_ProfilerActive) [[unlikely]]
        g_Profiler.Begin(kind, id);
}
inline void Profiler_EndIfEnabled() {
    if (g_ProfilerActive) [[unlikely]]
        g_Profiler.End();
}
// A section for the life of the object: a runner section by id, or any kind.
struct ProfileScope {
    explicit ProfileScope(ProfileSectionId section) : ProfileScope(PROFILE_KIND_SECTION, section) {}
    ProfileScope(int32_t kind, int32_t id) : open_(g_ProfilerActive) {
        if (open_) [[unlikely]]
            g_Profiler.Begin(kind, id);
    }
    ~ProfileScope() {
        if (open_ && g_ProfilerActive) [[unlikely]]
            g_Profiler.End();
    }
    ProfileScope(const ProfileScope&) = delete;
    ProfileScope& operator=(const ProfileScope&) = delete;

private:
    bool open_;
};
// What a run of code opened: the sections open before it and the frame, so that its end closes
// the sections it left open in that frame only. `frame` 0: nothing was opened.
struct ProfileMark {
    int32_t open = 0;
    uint32_t frame = 0;
};
// The sections open now, when the frame is profiled (else a mark that closes nothing).
inline ProfileMark Profiler_Mark() {
    if (!g_ProfilerActive) [[likely]]
        return ProfileMark{};
    return ProfileMark{g_Profiler.OpenCount(), g_Profiler.frameSerial};
}
// Opens a code section (kind 1) for a run of the code unit `codeIndex` when the frame is profiled.
inline ProfileMark Profiler_OpenCode(int32_t codeIndex) {
    const ProfileMark mark = Profiler_Mark();
    if (mark.frame != 0) [[unlikely]]
        g_Profiler.Begin(PROFILE_KIND_CODE, codeIndex);
    return mark;
}
// Closes what the run that made `mark` left open (its own section too).
inline void Profiler_CloseCode(const ProfileMark& mark) {
    if (mark.frame != 0 && g_ProfilerActive && mark.frame == g_Profiler.frameSerial) [[unlikely]]
        g_Profiler.EndTo(mark.open);
}
// The code index of the unit named `name` (compiled code knows its functions by name), -1 when none.
int32_t Profiler_CodeIndexOf(const char* name);

// The debug overlay's timing markers of the current frame, in the order opened.
constexpr int32_t DEBUG_OVERLAY_MARKERS = 1024;
constexpr int32_t DEBUG_OVERLAY_OPEN_MARKERS = 20;

struct DebugOverlayMarker {
    uint64_t start = 0, end = 0;  // microseconds
    uint32_t colour = 0;          // engine order: alpha, blue, green, red
    const char* name = "";
};

struct TimingMarkers {
    DebugOverlayMarker markers[DEBUG_OVERLAY_MARKERS];
    int32_t markerCount = 0;
    int32_t open[DEBUG_OVERLAY_OPEN_MARKERS] = {};
    int32_t openCount = 0;
    bool inFrame = false;
    uint64_t frameStart = 0;
    uint64_t (*clock)() = nullptr;  // the runner's clock unless a test sets its own
};
extern TimingMarkers g_TimingMarkers;

// Starts the frame's markers afresh with the whole frame's "Total" marker open.
void TimingMarkers_BeginFrame();
// Opens a marker (starting the frame when none is open); none past the table's limits.
DebugOverlayMarker* TimingMarkers_Begin(uint32_t colour, const char* name);
void TimingMarkers_End();
uint64_t TimingMarkers_Now();

// A profiler section or an overlay marker open for the life of the object.
struct ProfileSection {
    explicit ProfileSection(const char* name) { Profiler_Begin(name); }
    ~ProfileSection() { Profiler_End(); }
    ProfileSection(const ProfileSection&) = delete;
    ProfileSection& operator=(const ProfileSection&) = delete;
};
struct OverlayMarker {
    OverlayMarker(uint32_t colour, const char* name) { TimingMarkers_Begin(colour, name); }
    ~OverlayMarker() { TimingMarkers_End(); }
    OverlayMarker(const OverlayMarker&) = delete;
    OverlayMarker& operator=(const OverlayMarker&) = delete;
};
