// swapem-play: the `swapem` program as a test runs it. Everything after "--" goes to the game as its
// own command line; the options before it make the run repeatable and watchable:
//
//   swapem-play [--script FILE] [--shots N,N,...] [--shot-prefix PATH] [--steps-file FILE] -- <swapem options>
//
// - every frame starts exactly 1/60 s after the one before (a clock of our own, no sleeping), and
//   `randomize` seeds with a fixed number, so two runs with the same input are the same run;
// - --script: input for chosen steps, one line each ("STEP key down|up CODE", "STEP mouse move X Y",
//   "STEP mouse down|up BUTTON"; "# ..." is a comment), handed over as the window would between two
//   steps; "every A B K key CODE" presses and releases CODE at each step A, A+K, ... below B. With
//   swapem's "-record FILE" the input ends up in a recording that "-playback FILE" plays again;
// - --shots: the application surface of those steps is written as PATH<step>.png (after the step
//   has drawn, before it is shown), and the whole window as the player sees it (the picture in its
//   bands, the GUI layer and the cursor) as PATH<step>_window.png;
// - --globals PATH: every global of the game as "name = value" lines, written to PATH<step>.txt at
//   each --shots step and to PATH"end".txt when the game ends;
// - --steps-file: the number of steps run is written there at the end;
// - --nodraw A B: steps A to B run without drawing (as draw_enable_drawevent(0) would): most of a
//   match's time is drawing, under a software renderer;
// - --stop-after N: the game ends after step N, as game_end would (0: after the first frame shown);
// - --report: "first_present_ns T" (the real-time clock when the first frame was shown) and
//   "first_present_window W H" (the window it was shown in), then
//   "rss_kb STEP KB" and "textures_kb STEP KB" (the bytes of every texture and surface on the
//   device) every 600 steps and "peak_rss_kb KB" at the end, for the benchmarks; also
//   "sample STEP SECONDS RSS_KB ANON_KB HEAP_KB HELD_KB" every 600 steps (real seconds since the
//   start, the anonymous part of the resident size, the C heap's bytes in use and what the allocator
//   holds from the system), "room STEP NAME" whenever another room runs and, with --repeat-playback,
//   "pass ..." with the same fields at the end of each pass; written line by line;
// - --repeat-playback: with swapem's "-playback FILE", the recording starts again from its first
//   step when it is used up, so that one run plays it over and over (the soak benchmark);
// - --draw-every K: only every K-th step draws (counted from the start of each pass through the
//   recording when it repeats), the others run as --nodraw's do;
// - --run-for S: the game ends after the first step that finishes S seconds (real time) after start;
// - --frame-times FILE: "STEP MICROSECONDS" for every step, the real time from the end of the step
//   before to the end of this one (its events, drawing and presenting), for the frame benchmark.
//
// The sound (unless the game is told -noaudio) goes to a loopback device that each step's end mixes
// for exactly one step's time, its streams decoded there too: a device playing by the wall clock
// would end a sound after however many steps the machine ran meanwhile, and the game asks whether
// its sounds still play.
#include <malloc.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/Run_Stages.h"
#include "app/Runner_Entry.h"
#include "audio/Audio_Ogg.h"
#include "audio/Audio_SteppedMix.h"
#include "core/Common_Random.h"
#include "core/Error_Report.h"
#include "core/Function.h"
#include "core/Process_Exit.h"
#include "core/MemoryManager.h"
#include "core/Run_Clock.h"
#include "core/RunSettings.h"
#include "gfx/Surface_Main.h"
#include "game/Game_Module.h"
#include "game/ksl/Ksl_Names.h"
#include "game/ksl/Ksl_Value.h"
#include "gfx/GPUTexture.h"
#include "gfx/Graphics_Window.h"
#include "gfx/Graphics_ReadBack.h"
#include "gfx/Image_Decode.h"
#include "gfx/TexturePage.h"
#include "input/IO_Main.h"
#include "input/IO_Record.h"
#include "platform/audio/Platform_Audio.h"
#include "world/Graphics_WindowView.h"
#include "world/Instance_Base.h"
#include "world/Room_Main.h"
#include "world/RunState.h"
#include "world/Variable_BuiltIn.h"

namespace {

constexpr int32_t kSeed = 12345;
constexpr int64_t kStepMicros = 16666;

int64_t g_Now = 1'000'000;
uint64_t FixedNow() { return static_cast<uint64_t>(g_Now); }
uint32_t FixedSleep(int64_t) { return static_cast<uint32_t>(g_Now); }

BUILTIN_DEFINITION(randomize) {
    Random_Seed(kSeed);
    Builtin_SetReal(result, kSeed);
}

struct Action {
    enum Kind { KeyDown, KeyUp, MouseMove, MouseDown, MouseUp } kind;
    int32_t a = 0, b = 0;
};

std::multimap<int32_t, Action> g_Script;
std::set<int32_t> g_Shots;
std::string g_ShotPrefix = "shot_";
std::string g_StepsFile;
std::string g_GlobalsPrefix;
std::FILE* g_Report = nullptr;
int32_t g_Step = 0;  // steps run so far
int32_t g_StopAfter = -1;
int32_t g_NoDrawFrom = -1, g_NoDrawTo = -1;
bool g_RepeatPlayback = false;
int32_t g_PassSteps = -1;  // steps of one pass through the recording (-1: not known yet)
int32_t g_PassStart = 0;   // the step before the current pass's first
int32_t g_DrawEvery = 1;
double g_RunFor = -1;  // seconds of real time, or below 0: no limit
std::FILE* g_FrameTimes = nullptr;
int32_t g_RoomShown = -1;

bool ReadScript(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "swapem-play: cannot read the script %s\n", path.c_str());
        return false;
    }
    std::string line;
    for (int32_t number = 1; std::getline(in, line); ++number) {
        std::istringstream words(line);
        std::string first;
        if (!(words >> first) || first[0] == '#') continue;
        bool ok = true;
        if (first == "every") {
            int32_t from = 0, below = 0, each = 0, code = 0;
            std::string key;
            ok = static_cast<bool>(words >> from >> below >> each >> key >> code) && key == "key" && each > 0;
            for (int32_t s = from; ok && s < below; s += each) {
                g_Script.insert({s, {Action::KeyDown, code}});
                g_Script.insert({s + 1, {Action::KeyUp, code}});
            }
        } else {
            const int32_t step = std::atoi(first.c_str());
            std::string device, verb;
            int32_t a = 0, b = 0;
            ok = static_cast<bool>(words >> device >> verb >> a);
            if (ok && device == "key" && (verb == "down" || verb == "up"))
                g_Script.insert({step, {verb == "down" ? Action::KeyDown : Action::KeyUp, a}});
            else if (ok && device == "mouse" && verb == "move" && (words >> b))
                g_Script.insert({step, {Action::MouseMove, a, b}});
            else if (ok && device == "mouse" && (verb == "down" || verb == "up"))
                g_Script.insert({step, {verb == "down" ? Action::MouseDown : Action::MouseUp, a}});
            else
                ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "swapem-play: %s:%d: cannot read \"%s\"\n", path.c_str(), number, line.c_str());
            return false;
        }
    }
    return true;
}

void Perform(const Action& action) {
    IOPointer& mouse = g_PointerCurrent[0];
    switch (action.kind) {
        case Action::KeyDown: IO_WindowKeyDown(action.a, false); break;
        case Action::KeyUp: IO_WindowKeyUp(action.a, 0); break;
        case Action::MouseMove:
            IO_WindowMouseMove(action.a, action.b);
            mouse.x = action.a;
            mouse.y = action.b;
            break;
        case Action::MouseDown: IO_WindowMouseDown(action.a, mouse.x, mouse.y); break;
        case Action::MouseUp: IO_WindowMouseUp(action.a, mouse.x, mouse.y); break;
    }
}

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM").
long StatusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t length = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':')
            return std::atol(line.c_str() + length + 1);
    return -1;
}

void WriteGlobals(const std::string& path) {
    if (g_pGlobal == nullptr) return;
    std::ofstream out(path);
    for (int32_t slot = 0; slot < int32_t(ksl::G::Count); ++slot) {
        const ksl::Value value = ksl::Value::Of(*g_pGlobal->GetVariableSlot(slot));
        out << ksl::Name(ksl::G(slot)) << " = ";
        if (value.IsText()) out << '"' << value.Text() << '"';
        else if (value.IsUndefined()) out << "undefined";
        else if (value.v.Kind() == VALUE_UNSET) out << "unset";  // no game code has written it yet
        else {
            char text[64];
            std::snprintf(text, sizeof text, "%.10g", value.Real());
            out << text;
        }
        out << "\n";
    }
    // Where the mouse is in the room, as the game's mouse_x and mouse_y read it.
    out << "(mouse in the room) = " << Window_ViewsMouseGetX(0) << " " << Window_ViewsMouseGetY(0) << "\n";
}

// Pixels as words 0xAARRGGBB, which in memory are B, G, R, A, into a PNG file (R, G, B, A).
void WritePng(const std::string& path, const uint8_t* pixels, int32_t width, int32_t height) {
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = pixels[i + 2];
        rgba[i + 1] = pixels[i + 1];
        rgba[i + 2] = pixels[i];
        rgba[i + 3] = pixels[i + 3];
    }
    if (!write_png_file(path.c_str(), rgba.data(), width, height))
        std::fprintf(stderr, "swapem-play: cannot write %s\n", path.c_str());
}

void WriteShot(int32_t step) {
    int32_t windowWidth = 0, windowHeight = 0;
    if (uint32_t* window = Display_ReadWholeBackBuffer(&windowWidth, &windowHeight)) {
        WritePng(g_ShotPrefix + std::to_string(step) + "_window.png", reinterpret_cast<const uint8_t*>(window),
                 windowWidth, windowHeight);
        MemoryManager::Free(window);
    }
    const int32_t id = g_ApplicationSurface;
    if (!SurfaceExistsDirect(id)) return;
    GPUTexture* texture = TexturePage_GetTexture(SurfaceGetTextureDirect(id));
    const int32_t width = SurfaceGetWidthDirect(id), height = SurfaceGetHeightDirect(id);
    uint8_t* pixels = texture != nullptr ? GPUTexture_ReadPixels(texture, 0, 0, width, height) : nullptr;
    if (pixels == nullptr) return;
    WritePng(g_ShotPrefix + std::to_string(step) + ".png", pixels, width, height);
    MemoryManager::Free(pixels);
}

double RealSeconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + now.tv_nsec / 1e9;
}
const double g_StartSeconds = RealSeconds();

// The steps one pass through the playback's file holds.
int32_t RecordedSteps() {
    struct stat info;
    if (stat(g_IORecordFileName, &info) != 0) return 0;
    return static_cast<int32_t>(info.st_size / IO_RECORD_SIZE);
}

// "KEY STEP SECONDS RSS_KB ANON_KB HEAP_KB HELD_KB" into the report (HELD: what the allocator has
// taken from the system, the free chunks it keeps included).
void WriteSample(const char* key) {
    const struct mallinfo2 heap = mallinfo2();
    std::fprintf(g_Report, "%s %d %.3f %ld %ld %zu %zu\n", key, g_Step, RealSeconds() - g_StartSeconds,
                 StatusKiB("VmRSS"), StatusKiB("RssAnon"), (heap.uordblks + heap.hblkhd) / 1024,
                 (heap.arena + heap.hblkhd) / 1024);
}

// After each step has drawn: its picture when asked for, then the input of the next step, handed
// over as the window would between two frames (live input only: playback takes none).
void EndFrame(RunStageCall& call) {
    const bool present = call.present;
    ++g_Step;
    if (g_Shots.count(g_Step) != 0) {
        WriteShot(g_Step);
        if (!g_GlobalsPrefix.empty()) WriteGlobals(g_GlobalsPrefix + std::to_string(g_Step) + ".txt");
    }
    call.RunService();  // the runner's own end of a frame
    if (!g_NoAudio) Audio_MixSteppedTime(kStepMicros);
    if (g_FrameTimes != nullptr) {
        static double last = g_StartSeconds;
        const double now = RealSeconds();
        std::fprintf(g_FrameTimes, "%d %.0f\n", g_Step, (now - last) * 1e6);
        last = now;
    }
    if (g_Report != nullptr) {
        static bool shown = false;
        if (present && !shown) {
            shown = true;
            timespec now;
            clock_gettime(CLOCK_REALTIME, &now);
            std::fprintf(g_Report, "first_present_ns %lld\n", now.tv_sec * 1000000000LL + now.tv_nsec);
            // The window that frame was shown in, for a program compared with the game's start-up.
            std::fprintf(g_Report, "first_present_window %d %d\n", Window_GetWidth(), Window_GetHeight());
        }
        if (g_RunRoomIndex != g_RoomShown) {
            g_RoomShown = g_RunRoomIndex;
            const char* name = Room_Name(g_RunRoomIndex);
            std::fprintf(g_Report, "room %d %s\n", g_Step, name != nullptr ? name : "?");
        }
        if (g_Step % 600 == 0) {
            std::fprintf(g_Report, "rss_kb %d %ld\n", g_Step, StatusKiB("VmRSS"));
            std::fprintf(g_Report, "textures_kb %d %llu\n", g_Step,
                         static_cast<unsigned long long>(GPUTexture_DeviceBytes() / 1024));
            WriteSample("sample");
        }
    }
    g_Now += kStepMicros;
    if (g_Step == g_StopAfter || (g_StopAfter == 0 && present)) g_PendingRoom = -100;
    if (g_Step + 1 == g_NoDrawFrom) g_DrawEnabled = false;
    if (g_Step == g_NoDrawTo) g_DrawEnabled = true;
    if (g_RunFor >= 0 && RealSeconds() - g_StartSeconds >= g_RunFor) g_PendingRoom = -100;
    if (g_RepeatPlayback && IO_PlaybackActive()) {
        if (g_PassSteps < 0) g_PassSteps = RecordedSteps();
        if (g_PassSteps > 0 && g_Step - g_PassStart == g_PassSteps) {
            if (g_Report != nullptr) WriteSample("pass");
            IO_RecordOpen();  // the next step reads the first record again
            g_PassStart = g_Step;
        }
    }
    if (g_DrawEvery > 1) g_DrawEnabled = (g_Step + 1 - g_PassStart) % g_DrawEvery == 0;
    if (!IO_PlaybackActive()) {
        auto [from, to] = g_Script.equal_range(g_Step + 1);
        for (auto it = from; it != to; ++it) Perform(it->second);
    }
}

}  // namespace

int main(int argc, char** argv) {
    int first = 1;
    for (; first < argc; ++first) {
        const std::string option = argv[first];
        auto value = [&]() -> std::string { return first + 1 < argc ? argv[++first] : ""; };
        if (option == "--") {
            ++first;
            break;
        } else if (option == "--script") {
            if (!ReadScript(value())) return 2;
        } else if (option == "--shots") {
            std::istringstream list(value());
            for (std::string step; std::getline(list, step, ',');) g_Shots.insert(std::atoi(step.c_str()));
        } else if (option == "--shot-prefix") {
            g_ShotPrefix = value();
        } else if (option == "--report") {
            const std::string path = value();
            g_Report = std::fopen(path.c_str(), "w");
            if (g_Report == nullptr) {
                std::fprintf(stderr, "swapem-play: cannot write %s\n", path.c_str());
                return 2;
            }
            std::setvbuf(g_Report, nullptr, _IOLBF, 0);  // watchable while the game runs
        } else if (option == "--nodraw") {
            g_NoDrawFrom = std::atoi(value().c_str());
            g_NoDrawTo = std::atoi(value().c_str());
        } else if (option == "--repeat-playback") {
            g_RepeatPlayback = true;
        } else if (option == "--draw-every") {
            g_DrawEvery = std::max(1, std::atoi(value().c_str()));
        } else if (option == "--run-for") {
            g_RunFor = std::atof(value().c_str());
        } else if (option == "--frame-times") {
            const std::string path = value();
            g_FrameTimes = std::fopen(path.c_str(), "w");
            if (g_FrameTimes == nullptr) {
                std::fprintf(stderr, "swapem-play: cannot write %s\n", path.c_str());
                return 2;
            }
        } else if (option == "--stop-after") {
            g_StopAfter = std::atoi(value().c_str());
        } else if (option == "--globals") {
            g_GlobalsPrefix = value();
        } else if (option == "--steps-file") {
            g_StepsFile = value();
        } else {
            std::fprintf(stderr, "swapem-play: unknown option %s\n", option.c_str());
            return 2;
        }
    }
    // The game's command line as the program would have it: its own name first.
    std::vector<char*> gameArgs{argv[0]};
    for (int i = first; i < argc; ++i) gameArgs.push_back(argv[i]);

    g_RunClock = RunClock{FixedNow, FixedSleep};
    // The runner's sound start-up takes the loopback device in the default one's place (and closes
    // it at the end); it is opened meanwhile, as the runner's own would be.
    Audio_SetStreamsPumped(true);
    if (std::find_if(gameArgs.begin(), gameArgs.end(), [](const char* a) { return std::strcmp(a, "-noaudio") == 0; }) ==
        gameArgs.end())
        PlatformAudio_OpenLoopbackAhead(AUDIO_STEPPED_MIX_RATE);
    // Registered first, so that the name answers with this one.
    Function_Add("randomize", F_randomize, 0, 0);
    Random_Seed(kSeed);

    // Each frame's end is watched; the globals as the game leaves them are written while they still
    // exist, when the game ends.
    g_RunStageObserver.Set([](RunStageCall& call) {
        if (call.stage == RunStage::EndFrame) {
            EndFrame(call);
            return true;
        }
        if (call.stage == RunStage::GameEnd && !g_GlobalsPrefix.empty()) WriteGlobals(g_GlobalsPrefix + "end.txt");
        return false;
    });
    const int status = Runner_Main({gameArgs.begin(), gameArgs.end()}, game::FillCompiledCodeDescriptor);
    if (!g_StepsFile.empty()) std::ofstream(g_StepsFile) << g_Step << "\n";
    if (g_FrameTimes != nullptr) std::fclose(g_FrameTimes);
    if (g_Report != nullptr) {
        std::fprintf(g_Report, "peak_rss_kb %ld\n", StatusKiB("VmHWM"));
        std::fclose(g_Report);
    }
    // As the runner's own main: no static object's destructor runs after the shut-down.
    Process_Exit(status);
}
