/*
 * Times nested sections of a frame as a call tree and separately keeps a flat table of coloured
 * timing markers. BeginFrame raises g_ProfilerActive, Begin and End walk down and up the tree with
 * a stack of open sections, and EndFrame adds up the frame. The tree outlives the frame, so its
 * totals grow until Init or Reset replaces it. With a dump path the totals become a sorted text
 * table; without one, each frame is appended to `records` as integers. Init must come before any
 * section is opened, since it makes the root node.
 */
#include "core/Profiler.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "core/Code_Unit.h"
#include "core/Console.h"
#include "core/Function.h"
#include "core/RunSettings.h"
#include "core/Timing.h"

CProfiler g_Profiler;
bool g_ProfilerActive = false;

namespace {

// Indexed by section id, so the order must match ProfileSectionId: "DoAStep" has to stay at index
// 21, where PROFILE_SECTION_STEP expects it.
const char* const kSectionNames[PROFILE_SECTION_COUNT] = {
    "HandleCollision", "Collision_Instance", "Compute_BoundingBox", "PreciseCollision", "HandleStep",
    "HandleInstanceMovement", "PhysicsWorldUpdate", "UpdateActiveLists", "HandleAlarm", "HandleMouse",
    "HandleOther", "ParticleSystem_UpdateAll", "DrawRoom", "DrawTheRoom", "GraphicsFlush", "SpriteDraw",
    "SpriteDrawSimple", "SoundTick", "ProcessMessages", "Mainloop_Process", "RoomSpeedSync", "DoAStep",
    "RoundTrip", "ProfileCode", "TickDebugger", "Start_Frame", "End_Frame"};

// The dump's first line names the platform the runner reports as os_type.
const char* const kPlatformNames[] = {"Win32", "MacOSX", "PSP", "iOS", "Android", "Symbian", "Linux",
                                      "WindowsPhone", "Tizen", "Windows8Native", "WiiU", "3DS", "PSVita",
                                      "BB10", "PS4", "XboxOne", "PS3", "Xbox360", "Windows UWP"};
constexpr int32_t kPlatformType = 0;

// The kind takes the top four bits and the id the low 28: kind 6 with id 21 gives 0x60000015. The
// mask keeps a negative id from spilling into the kind.
uint32_t MakeKey(int32_t kind, int32_t id) {
    return (static_cast<uint32_t>(kind) << 28) | (static_cast<uint32_t>(id) & 0x0FFFFFFFu);
}

// One formatted line of the dump: at most 1021 characters and a newline.
void DumpLine(FILE* file, const char* format, ...) __attribute__((format(printf, 2, 3)));
void DumpLine(FILE* file, const char* format, ...) {
    char line[1022];
    va_list args;
    va_start(args, format);
    // A longer text is cut to fit; the newline is written separately below, so a cut line still
    // ends properly.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::fputs(line, file);
    std::fputc('\n', file);
}

// A zero denominator gives 0, so a dump made before any frame was counted still prints. The scale
// turns microseconds into milliseconds: 45000 over 3 frames with scale 1000 is 15.
float Ratio(uint64_t numerator, uint64_t denominator, long double scale) {
    if (denominator == 0) return 0.0f;
    return static_cast<float>(static_cast<long double>(numerator) / static_cast<long double>(denominator) / scale);
}

}  // namespace

int32_t Profiler_SectionId(const char* name) {
    if (name == nullptr) return -1;
    for (int32_t i = 0; i < PROFILE_SECTION_COUNT; ++i)
        if (std::strcmp(kSectionNames[i], name) == 0) return i;
    if (std::strcmp(name, "Sound_Tick") == 0) return 17;  // the audio tick's own label
    return -1;
}

const char* Profiler_SectionName(int32_t id) {
    return id >= 0 && id < PROFILE_SECTION_COUNT ? kSectionNames[id] : nullptr;
}

// Sections come out in brackets, such as "[DoAStep]". An id out of range or a code unit with an
// empty name falls through to "<?>".
std::string Profiler_KeyName(int32_t kind, int32_t id, const std::vector<std::string>& codeNames) {
    if (kind == PROFILE_KIND_SECTION && Profiler_SectionName(id) != nullptr)
        return std::string("[") + Profiler_SectionName(id) + "]";
    if (kind == PROFILE_KIND_CODE && id >= 0 && id < static_cast<int32_t>(codeNames.size()) &&
        !codeNames[static_cast<size_t>(id)].empty())
        return codeNames[static_cast<size_t>(id)];
    if (kind == PROFILE_KIND_BUILTIN && id >= 0 && id < Function_Count()) {
        const char* name = nullptr;
        Function_GetInfo(id, &name, nullptr, nullptr, nullptr);
        if (name != nullptr) return name;
    }
    return "<?>";
}

uint64_t CProfiler::Now() const { return clock != nullptr ? clock() : Timing_Now(); }

// Node 0 is the root and stands for no section; its key of 0 equals that of built-in 0, which is
// why Dump starts at node 1. The stack is emptied with the tree because its entries hold indexes
// into `nodes`.
void CProfiler::NewRoot() {
    nodes.clear();
    nodes.reserve(128);
    nodes.push_back(ProfilerNode{});
    stack_.clear();
    stack_.reserve(10);
    currentNode = 0;
}

// Only a non-empty path enables the profiler at once; in record mode it stays idle until
// SetEnabled(true). frameSerial is not restarted, so a ProfileMark taken earlier does not match
// the next frame begun.
void CProfiler::Init(const char* file, int32_t interval) {
    initialised = true;
    enabled = paused = inFrame = false;
    dumpMode = file != nullptr && file[0] != '\0';
    recordMode = !dumpMode;
    dumpInterval = interval;
    frameCount = 0;
    frameStart = totalFrameTime = totalFrameToFrame = 0;
    stepStart = totalStepTime = lastStepTime = 0;
    lastDumpTime = 0;
    overhead = publishedOverhead = 0;
    NewRoot();
    g_ProfilerActive = false;
    records.clear();
    if (recordMode) records.reserve(32768);
    if (dumpMode) {
        enabled = true;
        dumpPath = file;
    }
}

// Off the game's thread (the debugger's service thread, while a dialog holds the game and no frame
// is profiled) the frame's flag is already clear: it is only read there.
void CProfiler::SetEnabled(bool on) {
    // Turning it on takes effect at the next BeginFrame, so a frame is not joined half-way;
    // turning it off stops new sections at once.
    enabled = on;
    if (!on && g_ProfilerActive) g_ProfilerActive = false;
}

void CProfiler::SetPaused(bool on) {
    paused = on;
    if (on && g_ProfilerActive) g_ProfilerActive = false;
}

void CProfiler::BeginFrame() {
    if (!initialised || !enabled || paused) {
        g_ProfilerActive = false;
        // Zero marks a gap: the next profiled frame then adds nothing to totalFrameToFrame for the
        // time spent disabled or paused.
        frameStart = 0;
        return;
    }
    g_ProfilerActive = true;
    inFrame = true;
    if (++frameSerial == 0) frameSerial = 1;  // 0 is no frame
    // The finished frame's cost is published before the counter restarts, for
    // Profiler_FrameOverhead to read.
    publishedOverhead = overhead;
    overhead = 0;
    // Open entries hold start times reckoned against the old overhead, so none may survive its
    // reset to 0.
    stack_.clear();
    currentNode = 0;
    uint64_t now = Now();
    if (frameStart != 0) totalFrameToFrame += now - frameStart;
    frameStart = now;
}

// Finds or adds the child of the current node with this key, so one section under two parents has
// two nodes. The search is linear over the siblings; `last` remembers the tail so that a new node
// is linked at the end.
void CProfiler::Begin(int32_t kind, int32_t id) {
    uint64_t t1 = Now();
    uint32_t key = MakeKey(kind, id);
    int32_t found = -1, last = -1;
    for (int32_t n = nodes[static_cast<size_t>(currentNode)].firstChild; n >= 0;
         n = nodes[static_cast<size_t>(n)].nextSibling) {
        if (nodes[static_cast<size_t>(n)].key == key) {
            found = n;
            break;
        }
        last = n;
    }
    if (found < 0) {
        found = static_cast<int32_t>(nodes.size());
        ProfilerNode node;
        node.key = key;
        // This may move the whole array, so nodes are linked by index and no reference is held
        // across it.
        nodes.push_back(node);
        if (last < 0)
            nodes[static_cast<size_t>(currentNode)].firstChild = found;
        else
            nodes[static_cast<size_t>(last)].nextSibling = found;
    }
    currentNode = found;
    stack_.push_back(StackEntry{kind, id, found, 0});
    uint64_t t2 = Now();
    overhead += t2 - t1;
    // Taking the overhead off both here and in End leaves only what accrued in between. With
    // overhead 0, t1 = 100 and t2 = 103, start is 100. A nested Begin costing 2 raises overhead to
    // 5, and an End at 130 gives 130 - 5 - 100 = 25: the 27 since t2 less the nested 2.
    stack_.back().start = t2 - overhead;
}

void CProfiler::End() {
    // An End with nothing open is ignored, as after the stack was cleared by a new frame.
    if (stack_.empty()) return;
    uint64_t now = Now();
    StackEntry entry = stack_.back();
    stack_.pop_back();
    // The time includes nested sections; only the cost of opening them is removed.
    uint64_t elapsed = now - overhead - entry.start;
    ProfilerNode& node = nodes[static_cast<size_t>(entry.node)];
    node.calls += 1;
    node.totalTime += elapsed;
    node.frameTime += static_cast<int32_t>(elapsed);
    // Back to the enclosing section, or to the root when none is left.
    currentNode = stack_.empty() ? 0 : stack_.back().node;
}

// Closes through End, so sections abandoned by an interrupted run still get their call and time
// counted, innermost first.
void CProfiler::EndTo(int32_t count) {
    if (count < 0) count = 0;
    while (static_cast<int32_t>(stack_.size()) > count) End();
}

bool CProfiler::InnermostIs(int32_t kind, int32_t id) const {
    return !stack_.empty() && stack_.back().kind == kind && stack_.back().id == id;
}

void CProfiler::BeginStep() {
    // Stored net of overhead, as in Begin, so that EndStep can subtract the grown overhead and
    // lose only what was spent during the step.
    stepStart = Now() - overhead;
    // A frame that ends with its step still open records 0 here, not the time of an earlier step.
    lastStepTime = 0;
    Begin(PROFILE_KIND_SECTION, PROFILE_SECTION_STEP);
}

void CProfiler::EndStep() {
    // The section is closed first, so the step time also covers the work of End itself.
    End();
    lastStepTime = Now() - overhead - stepStart;
    totalStepTime += lastStepTime;
}

void CProfiler::EndFrame() {
    inFrame = false;
    // A frame whose flag dropped part-way is left out of the count and the totals, which keeps the
    // averages to whole frames.
    if (!g_ProfilerActive || frameStart == 0) return;
    ++frameCount;
    uint64_t duration = Now() - frameStart - overhead;
    totalFrameTime += duration;
    if (recordMode) {
        int32_t n = static_cast<int32_t>(nodes.size());
        // Each frame starts with duration, step time and node count; three integers per node
        // follow, in index order. A count of 1 means only the root exists, and no node entries
        // follow.
        records.push_back(static_cast<int32_t>(duration));
        records.push_back(static_cast<int32_t>(lastStepTime));
        records.push_back(n);
        if (n > 1) {
            for (ProfilerNode& node : nodes) {
                // Kind and id are joined in decimal: section 14 becomes 600014.
                records.push_back(ProfilerKey_Kind(node.key) * 100000 + ProfilerKey_Id(node.key));
                records.push_back(node.frameTime);
                node.frameTime = 0;
                // The two links share one integer, sibling in the high half and child in the low.
                // An absent link of -1 becomes 0xFFFF, so no sibling and first child 2 give
                // 0xFFFF0002.
                records.push_back(static_cast<int32_t>((static_cast<uint32_t>(node.nextSibling) & 0xFFFFu) << 16 |
                                                       (static_cast<uint32_t>(node.firstChild) & 0xFFFFu)));
            }
        }
    }
    // The interval is in seconds against a microsecond clock; below 1 there are no periodic dumps.
    // The first frame to get here only starts the wait.
    if (dumpMode && dumpInterval >= 1) {
        uint64_t now = Now();
        if (lastDumpTime == 0) {
            lastDumpTime = now;
        } else if (now - lastDumpTime > static_cast<uint64_t>(dumpInterval) * 1000000u) {
            Dump();
            lastDumpTime = now;
        }
    }
}

void CProfiler::Reset() {
    frameCount = 0;
    totalFrameTime = totalStepTime = totalFrameToFrame = 0;
    NewRoot();
}

void CProfiler::Dump() {
    // Opening for writing empties the file, so each dump replaces the one before; the totals are
    // cumulative, so nothing is lost by that.
    FILE* file = std::fopen(dumpPath.c_str(), "w");
    dbg_csol->Output("Dumping profile data to %s\n", dumpPath.c_str());
    if (file == nullptr) {
        dbg_csol->Output("...FAILED to open file\n");
        return;
    }
    // Built at the first dump, and again when units were made since (a bytecode game makes a
    // script's unit when the script is first called), so that a later dump names them too.
    if (!codeNamesBuilt || codeNamesFor != g_CodeListCount) {
        codeNamesBuilt = true;
        codeNamesFor = g_CodeListCount;
        codeNames.clear();
        for (CCode* code = g_CodeList; code != nullptr; code = code->next) {
            // The list is indexed by code index, so units without one cannot be placed.
            if (code->index < 0) continue;
            if (static_cast<size_t>(code->index) >= codeNames.size()) codeNames.resize(code->index + 1u);
            codeNames[static_cast<size_t>(code->index)] = code->name != nullptr ? code->name : "";
        }
        // A compiled game's scripts are rows of its script table without a unit of their own.
        for (int32_t i = 0; g_ScriptTable != nullptr && i < g_ScriptTableCount; ++i) {
            if (g_ScriptTable[i].name == nullptr) continue;
            if (static_cast<size_t>(i) >= codeNames.size()) codeNames.resize(static_cast<size_t>(i) + 1u);
            // Only gaps are filled: a name already given by a code unit wins over the script
            // table's.
            if (codeNames[static_cast<size_t>(i)].empty()) codeNames[static_cast<size_t>(i)] = g_ScriptTable[i].name;
        }
    }
    // The same key under different parents makes one row.
    struct Row {
        uint32_t key;
        uint64_t calls, time;
    };
    std::vector<Row> rows;
    std::unordered_map<uint32_t, size_t> byKey;
    for (size_t i = 1; i < nodes.size(); ++i) {
        // rows.size() is the position a new row is about to take, so the map entry is right once
        // the row is pushed below; for a known key it is ignored.
        auto [it, fresh] = byKey.try_emplace(nodes[i].key, rows.size());
        if (fresh) rows.push_back(Row{nodes[i].key, 0, 0});
        rows[it->second].calls += nodes[i].calls;
        rows[it->second].time += nodes[i].totalTime;
    }
    // Most expensive first. Times include nested sections, so the rows overlap and do not add up
    // to the frame total.
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.time > b.time; });

    uint64_t frames = frameCount > 0 ? static_cast<uint64_t>(frameCount) : 0;
    const char* platform = kPlatformNames[kPlatformType];
    // The format's own newline plus DumpLine's leaves a blank line under the title.
    DumpLine(file, "%s (%s)\n", g_GameFile != nullptr ? g_GameFile : "", platform);
    DumpLine(file, "%-30s %d", "Frame Count:", frameCount);
    DumpLine(file, "%-30s %d", "Frame total ms:", static_cast<int32_t>(totalFrameTime / 1000));
    DumpLine(file, "%-30s %.2f", "Average frame time(ms):", static_cast<double>(Ratio(totalFrameTime, frames, 1000)));
    DumpLine(file, "%-30s %.2f", "Average step time(ms):", static_cast<double>(Ratio(totalStepTime, frames, 1000)));
    DumpLine(file, "%s", "");
    DumpLine(file, "%-50s %-12s %-12s %s", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME");
    for (const Row& row : rows) {
        std::string name = Profiler_KeyName(ProfilerKey_Kind(row.key), ProfilerKey_Id(row.key), codeNames);
        DumpLine(file, "%-50s %-12.3f %-12.3f %.3f", name.c_str(), static_cast<double>(Ratio(row.time, frames, 1000)),
                 static_cast<double>(Ratio(row.time, row.calls, 1000)),
                 static_cast<double>(Ratio(row.calls, frames, 1)));
    }
    std::fclose(file);
}

// Afterwards there is no root node, so Begin must not run until Init is called again; clearing
// g_ProfilerActive holds back the callers that test it.
void CProfiler::Free() {
    if (!initialised) return;
    initialised = enabled = false;
    g_ProfilerActive = false;
    nodes = {};
    stack_ = {};
    records = {};
    codeNames = {};
    codeNamesBuilt = false;
    dumpPath.clear();
}

void Profiler_Begin(const char* label) {
    if (!g_ProfilerActive) return;
    // Labels are literals: remember each one's section once.
    static std::unordered_map<const char*, int32_t> ids;
    // Keyed by the pointer, not the text: a label must keep its address and content for the whole
    // run. The same text at two addresses merely takes two entries.
    auto [it, fresh] = ids.try_emplace(label, 0);
    if (fresh) it->second = Profiler_SectionId(label);
    if (it->second == PROFILE_SECTION_STEP)
        g_Profiler.BeginStep();
    else
        g_Profiler.Begin(PROFILE_KIND_SECTION, it->second < 0 ? 0x0FFFFFFF : it->second);
}

// A section closes only when one was opened in this frame (the flag may drop mid-frame).
void Profiler_End() {
    if (!g_ProfilerActive) return;
    // Profiler_End gets no label, so the innermost open section decides whether the step's time
    // must be finished as well.
    if (g_Profiler.InnermostIs(PROFILE_KIND_SECTION, PROFILE_SECTION_STEP))
        g_Profiler.EndStep();
    else
        g_Profiler.End();
}

int32_t Profiler_CodeIndexOf(const char* name) {
    if (name == nullptr) return -1;
    // Built on first use and again when the list of units changes (another game loaded).
    static std::unordered_map<std::string, int32_t> byName;
    static int32_t builtFor = -1;
    static const CCode* builtHead = nullptr;
    static const ScriptTable* builtTable = nullptr;
    // The list head and the table are compared as well as the count, since another game may have
    // the same number of units.
    if (builtFor != g_CodeListCount || builtHead != g_CodeList || builtTable != g_ScriptTable) {
        byName.clear();
        for (const CCode* code = g_CodeList; code != nullptr; code = code->next)
            if (code->index >= 0 && code->name != nullptr) byName.emplace(code->name, code->index);
        // A compiled game's scripts have rows but no unit of their own: row i is code index i.
        for (int32_t i = 0; g_ScriptTable != nullptr && i < g_ScriptTableCount; ++i)
            if (g_ScriptTable[i].name != nullptr) byName.emplace(g_ScriptTable[i].name, i);
        builtFor = g_CodeListCount;
        builtHead = g_CodeList;
        builtTable = g_ScriptTable;
    }
    auto it = byName.find(name);
    return it != byName.end() ? it->second : -1;
}

int64_t Profiler_FrameOverhead() { return static_cast<int64_t>(g_Profiler.publishedOverhead); }

void Profiler_DumpIfAsked() {
    // Has to run before Free, which clears both the path and `initialised`.
    if (g_Profiler.initialised && g_Profiler.dumpMode && !g_Profiler.dumpPath.empty()) g_Profiler.Dump();
}

TimingMarkers g_TimingMarkers;

uint64_t TimingMarkers_Now() { return g_TimingMarkers.clock != nullptr ? g_TimingMarkers.clock() : Timing_Now(); }

void TimingMarkers_BeginFrame() {
    TimingMarkers& m = g_TimingMarkers;
    m.openCount = 0;
    // Must be set before the "Total" marker is opened below, because TimingMarkers_Begin calls
    // back here while it is false.
    m.inFrame = true;
    m.frameStart = TimingMarkers_Now();
    m.markerCount = 0;
    // "Total" takes the first slot of both tables, leaving 1023 markers and 19 nested levels for
    // the rest of the frame. In alpha, blue, green, red order the colour is an opaque dark red.
    TimingMarkers_Begin(0xFF000080u, "Total");
}

DebugOverlayMarker* TimingMarkers_Begin(uint32_t colour, const char* name) {
    TimingMarkers& o = g_TimingMarkers;
    if (!o.inFrame) TimingMarkers_BeginFrame();
    if (o.markerCount >= DEBUG_OVERLAY_MARKERS || o.openCount >= DEBUG_OVERLAY_OPEN_MARKERS) return nullptr;
    DebugOverlayMarker& m = o.markers[o.markerCount];
    // Start and end begin equal, so a marker not yet closed has zero length.
    m.start = m.end = TimingMarkers_Now();
    m.colour = colour;
    // Only the pointer is kept, so the text must live as long as the marker is read.
    m.name = name != nullptr ? name : "";
    // The open stack holds indexes into `markers`; closing pops the index while the marker stays
    // in the table in opening order.
    o.open[o.openCount++] = o.markerCount++;
    return &m;
}

void TimingMarkers_End() {
    TimingMarkers& o = g_TimingMarkers;
    // An End with no open marker does nothing.
    if (o.openCount == 0) return;
    o.markers[o.open[--o.openCount]].end = TimingMarkers_Now();
}
