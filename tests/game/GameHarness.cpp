#include "GameHarness.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <utility>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/Game_Load.h"
#include "app/Run_Frame.h"
#include "app/Runner_Entry.h"
#include "app/Run_Stages.h"
#include "app/Runner_Layers.h"
#include "app/Run_Game.h"
#include "app/Runner_StartUp.h"
#include "app/Window_Main.h"
#include "core/Code_Variable.h"
#include "core/Common_Random.h"
#include "core/Console.h"
#include "core/Core_Settings.h"
#include "core/Error.h"
#include "core/Error_Report.h"
#include "core/MemoryManager.h"
#include "draw/Draw_Room.h"
#include "gfx/Surface_Main.h"
#include "gfx/Graphics_Device.h"
#include "gfx/Graphics_Window.h"
#include "gfx/Graphics_ReadBack.h"
#include "gfx/TexturePage.h"
#include "core/Function.h"
#include "core/Run_Clock.h"
#include "core/RunSettings.h"
#include "core/Timing.h"
#include "data/File_Area.h"
#include "game/GameCode_Rows.h"
#include "game/Game_Module.h"
#include "game/ksl/Ksl_Assets.h"
#include "game/ksl/Ksl_Frame.h"
#include "game/ksl/Ksl_Names.h"
#include "gamedata/swapem/embed/SwapemEmbedded.h"
#include "input/IO_Main.h"
#include "world/Graphics_WindowView.h"
#include "world/Instance_Class.h"
#include "world/Object_Main.h"
#include "world/Room_Class.h"
#include "world/Room_Main.h"
#include "world/RunState.h"
#include "world/Run_Commands.h"
#include "world/Variable_Access.h"
#include "app/CommandLine.h"
#include "audio/Audio_Ogg.h"
#include "audio/Audio_SteppedMix.h"
#include "core/Core_Seams.h"
#include "platform/audio/Platform_Audio.h"

namespace game_test {
namespace {

// ---- the clock: each frame starts exactly one step time after the one before ----
int64_t g_Now = 1'000'000;
uint64_t Now() { return static_cast<uint64_t>(g_Now); }
uint32_t Sleep(int64_t) { return static_cast<uint32_t>(g_Now); }

// ---- fixture built-ins ----
int32_t g_DisplayWidth = 1920, g_DisplayHeight = 1080;
double g_Surface[2] = {0, 0}, g_Gui[2] = {0, 0};

// The runner's own entry of a name registered after a fixture's, or null.
TBuiltinFunction RunnerBuiltin(const char* name, TBuiltinFunction fixture) {
    // The entry after the fixture's own: a built-in both recorded and logged goes through each
    // fixture once, then to the runner.
    bool pastFixture = false;
    for (int32_t i = 0; i < Function_Count(); ++i) {
        const char* entryName = nullptr;
        TBuiltinFunction function = nullptr;
        Function_GetInfo(i, &entryName, &function, nullptr, nullptr);
        if (entryName == nullptr || std::strcmp(entryName, name) != 0) continue;
        if (pastFixture) return function;
        pastFixture = function == fixture;
    }
    return nullptr;
}

BUILTIN_DEFINITION(display_get_width) { Builtin_SetReal(result, g_DisplayWidth); }
BUILTIN_DEFINITION(display_get_height) { Builtin_SetReal(result, g_DisplayHeight); }

BUILTIN_DEFINITION(surface_resize) {
    g_Surface[0] = std::trunc(QBGetReal(args, 1));
    g_Surface[1] = std::trunc(QBGetReal(args, 2));
    if (TBuiltinFunction own = RunnerBuiltin("surface_resize", F_surface_resize)) own(result, self, other, argc, args);
}

BUILTIN_DEFINITION(display_set_gui_size) {
    g_Gui[0] = QBGetReal(args, 0);
    g_Gui[1] = QBGetReal(args, 1);
    if (TBuiltinFunction own = RunnerBuiltin("display_set_gui_size", F_display_set_gui_size))
        own(result, self, other, argc, args);
}

// The sound assets the game asked to play, in order.
std::vector<int32_t> g_SoundRequests;

BUILTIN_DEFINITION(audio_play_sound) {
    if (argc > 0) g_SoundRequests.push_back(static_cast<int32_t>(QBGetReal(args, 0)));
    if (TBuiltinFunction own = RunnerBuiltin("audio_play_sound", F_audio_play_sound)) own(result, self, other, argc, args);
}

// The call log: a fixture per logged name, each writing its call and handing it on.
constexpr int kLogSlots = 12;
std::string g_LoggedNames[kLogSlots];
std::vector<std::string> g_CallLog;

std::string ArgumentText(const TypedValue& value) { return ValueText(ksl::Value::Of(value)); }

template <int N>
BUILTIN_DEFINITION(logged) {
    std::string line = g_LoggedNames[N] + "(";
    for (int i = 0; i < argc; ++i) line += (i > 0 ? ", " : "") + ArgumentText(args[i]);
    g_CallLog.push_back(line + ")");
    if (TBuiltinFunction own = RunnerBuiltin(g_LoggedNames[N].c_str(), F_logged<N>)) own(result, self, other, argc, args);
}

template <int... N>
constexpr std::array<TBuiltinFunction, sizeof...(N)> LoggedFixtures(std::integer_sequence<int, N...>) {
    return {F_logged<N>...};
}
constexpr auto kLoggedFixtures = LoggedFixtures(std::make_integer_sequence<int, kLogSlots>());

std::string g_FailingName;
BUILTIN_DEFINITION(failing) { Error_RuntimeError("%s failed (a fault the test injected)", g_FailingName.c_str()); }

// The game's descriptor, its container read from the run's folder (so that the folder beside the
// "program" is the test's own).
CompiledCodeDescriptor* Fill(CompiledCodeDescriptor* descriptor) {
    game::FillCompiledCodeDescriptor(descriptor);
    descriptor->data = nullptr;
    descriptor->dataSize = 0;
    return descriptor;
}

void WriteFile(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

bool g_HarnessStarted = false;  // a harness has started a game that has not ended

// The runner's own log lines (chunks read, start-up steps) fill a hundred lines a game; printed for
// every test they bury a failing test's messages. While a harness runs they go to the -output file
// and to a buffer here, and the buffer is printed only after a test that failed.
std::string g_RunnerLog;
constexpr size_t kRunnerLogKeep = 256 * 1024;

struct QuietConsole final : tagIConsole {
    bool Query() override { return true; }
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3))) {
        if (format == nullptr) return;
        char buffer[4096];
        va_list args;
        va_start(args, format);
        std::vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
        if (g_CoreSeam.debugger != nullptr) g_CoreSeam.debugger->CaptureConsole(buffer);
        if (g_OutputFileGiven)
            if (FILE* f = std::fopen(g_OutputFileName, "a")) {
                std::fputs(buffer, f);
                std::fclose(f);
            }
        if (g_RunnerLog.size() > kRunnerLogKeep) g_RunnerLog.erase(0, g_RunnerLog.size() - kRunnerLogKeep / 2);
        g_RunnerLog += buffer;
    }
};
QuietConsole g_QuietConsole;
tagIConsole* g_ConsoleBeforeHarness = nullptr;

class RunnerLogOnFailure final : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo& test) override {
        if (test.result()->Failed() && !g_RunnerLog.empty())
            std::printf("---- the runner's log during %s.%s ----\n%s---- end of the runner's log ----\n",
                        test.test_suite_name(), test.name(), g_RunnerLog.c_str());
        g_RunnerLog.clear();
    }
};
[[maybe_unused]] const bool g_RunnerLogListener = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new RunnerLogOnFailure);
    return true;
}();

}  // namespace

std::string ValueText(const ksl::Value& value) {
    switch (value.v.Kind()) {
        case VALUE_UNDEFINED: return "undefined";
        case VALUE_UNSET: return "unset";  // a slot no game code has written yet
        case VALUE_STRING: return "\"" + value.Text() + "\"";
        default: {
            char text[64];
            std::snprintf(text, sizeof text, "%.10g", value.Real());
            return text;
        }
    }
}

GameHarness::GameHarness(Options options) : options_(std::move(options)) {
    char pattern[] = "/tmp/swapem_game_XXXXXX";
    const char* made = mkdtemp(pattern);
    folder_ = made != nullptr ? made : "/tmp";
}

GameHarness::~GameHarness() {
    for (auto it = actedFor_.rbegin(); it != actedFor_.rend(); ++it)
        const_cast<ScriptTable&>(game::ScriptTableRows()[it->first]).function = it->second;
    if (started_) {
        Run_Stage({RunStage::GameEnd}, Game_End);
        Runner_EndRun();
        Window_PostQuit();
        Runner_ShutDown();
        Run_FreeGlobals();
        RunClock_UseReal();
        FileArea_SetProgramFolder(nullptr);
        g_HarnessStarted = false;
    }
    if (ownsDevice_) {
        if (PlatformAudio_IsLoopback()) PlatformAudio_Close();  // the shut-down closes it when the sound started
        Audio_SetStreamsPumped(false);
    }
    if (g_ConsoleBeforeHarness != nullptr && dbg_csol == &g_QuietConsole) {
        dbg_csol = g_ConsoleBeforeHarness;
        g_ConsoleBeforeHarness = nullptr;
    }
    std::error_code error;
    std::filesystem::remove_all(folder_, error);
}

std::string GameHarness::SaveFolder() const { return folder_ + "/save/SwapemFrenzy"; }

bool GameHarness::Start() {
    if (g_HarnessStarted) return false;  // one game at a time
    if (dbg_csol != &g_QuietConsole) {
        g_ConsoleBeforeHarness = dbg_csol;
        dbg_csol = &g_QuietConsole;
    }
    const Options& o = options_;
    // The program folder: the container, lang.data; the save area under it. The container is the
    // file the build wrote (the bytes the game embeds), copied by the system: reading the embedded
    // copy would leave its pages resident in this process, which the game's own program never reads.
    std::filesystem::create_directories(folder_);
    std::error_code copyError;
    std::filesystem::copy_file(SWAPEM_BIN_DIR "/swapem.win", folder_ + "/swapem.win",
                               std::filesystem::copy_options::overwrite_existing, copyError);
    if (copyError) {
        const std::string container(reinterpret_cast<const char*>(swapem::EmbeddedContainerData()),
                                    swapem::EmbeddedContainerSize());
        WriteFile(folder_ + "/swapem.win", container);
    }
    if (o.lang == Options::Lang::Generated) WriteFile(folder_ + "/lang.data", ReadFile(SWAPEM_BIN_DIR "/lang.data"));
    if (o.lang == Options::Lang::Given) WriteFile(folder_ + "/lang.data", o.langText);
    if (o.music)
        for (const char* track : {"snd_music_track_01", "snd_music_track_02", "snd_music_track_03",
                                  "snd_music_track_04", "snd_music_track_05", "snd_music_menu"})
            WriteFile(folder_ + "/" + track + ".ogg", ReadFile(std::string(SWAPEM_BIN_DIR "/") + track + ".ogg"));
    if (o.settingsIni) WriteFile(SaveFolder() + "/settings.ini", *o.settingsIni);
    if (o.statsIni) WriteFile(SaveFolder() + "/stats.ini", *o.statsIni);
    FileArea_SetProgramFolder(folder_.c_str());
    setenv("XDG_DATA_HOME", (folder_ + "/save").c_str(), 1);
    setenv("LANG", o.locale.c_str(), 1);
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");

    g_DisplayWidth = o.displayWidth;
    g_DisplayHeight = o.displayHeight;
    g_Surface[0] = g_Surface[1] = g_Gui[0] = g_Gui[1] = 0;
    g_Now = 1'000'000;
    g_RunClock = RunClock{Now, Sleep};

    // Fixture built-ins go first in the registry, so that their names answer with them.
    Function_Add("display_get_width", F_display_get_width, 0, 0);
    Function_Add("display_get_height", F_display_get_height, 0, 0);
    Function_Add("surface_resize", F_surface_resize, 3, 0);
    Function_Add("display_set_gui_size", F_display_set_gui_size, 2, 0);
    Function_Add("audio_play_sound", F_audio_play_sound, 3, 0);
    g_SoundRequests.clear();
    g_CallLog.clear();
    for (size_t i = 0; i < o.loggedBuiltins.size() && i < size_t(kLogSlots); ++i) {
        g_LoggedNames[i] = o.loggedBuiltins[i];
        Function_Add(g_LoggedNames[i].c_str(), kLoggedFixtures[i], -1, 0);
    }
    if (!o.failingBuiltin.empty()) {
        g_FailingName = o.failingBuiltin;
        Function_Add(g_FailingName.c_str(), F_failing, -1, 0);
    }

    // The runner's sound start-up takes the loopback device in the default one's place (opened
    // meanwhile, as the runner opens its own while it makes the window).
    if (!PlatformAudio_IsOpen()) {
        PlatformAudio_OpenLoopbackAhead(AUDIO_STEPPED_MIX_RATE);
        ownsDevice_ = true;
        Audio_SetStreamsPumped(true);
    }
    Audio_ResetSteppedMix();

    g_RunnerExitCode = 0;
    Runner_RegisterLayers();
    const std::string command = "swapem-test -game \"" + folder_ + "/swapem.win\" -noerrors -output \"" + folder_ +
                                "/log.txt\" -debugoutput \"" + folder_ + "/errors.txt\"";
    ParseCommandLine(command.c_str());
    Runner_InitSubsystems();
    if (Runner_StartUp(Fill) != StartUpResult::Started) return false;
    started_ = true;
    g_HarnessStarted = true;
    if (!PlatformAudio_IsLoopback()) {
        ADD_FAILURE() << "the game's sound is not on a loopback device that the steps mix";
        return false;
    }
    Random_Seed(static_cast<int32_t>(o.seed));
    // Start-up lays out the screens (the same values) just before it leaves for the intro; a test
    // that makes a match's objects straight from room_init has the layout too (the pause menu
    // places itself by it).
    if (CInstance* init = Instance("obj_main_init")) CallScript("script_ad_dependant_position_vars", init);
    // The first room asked for a window of its size (the offscreen display's, here): it is given at
    // once, so that the device's reset that follows it does not fall inside a test's steps.
    if (g_PendingResetCounter > 0) {
        Display_ApplyWindowSize();
        Display_ResetAndRestore();
        g_PendingResetCounter = 0;
    }
    return true;
}

void GameHarness::Step(int32_t frames) {
    for (int32_t i = 0; i < frames && ::g_Running; ++i) {
        g_Now += options_.stepMicros;
        IO_CopyPointerTables();
        Run_Frame();
        PumpMessages();
        Audio_MixSteppedTime(options_.stepMicros);
    }
}

void GameHarness::GotoRoom(int32_t room) {
    g_PendingRoom = room;
    Step(1);
}

int32_t GameHarness::Room() const { return g_RunRoomIndex; }
int32_t GameHarness::PendingRoom() const { return g_PendingRoom; }

ksl::Value GameHarness::Global(const std::string& name) const {
    const int32_t slot = ksl::GlobalSlot(name.c_str());
    if (slot < 0) ADD_FAILURE() << "the game has no global " << name;
    return slot < 0 ? ksl::Value() : ksl::Value::Of(*g_pGlobal->GetVariableSlot(slot));
}

void GameHarness::SetGlobal(const std::string& name, const ksl::Value& value) {
    const int32_t slot = ksl::GlobalSlot(name.c_str());
    if (slot < 0) {
        ADD_FAILURE() << "the game has no global " << name;
        return;
    }
    ksl::Set(*g_pGlobal->GetVariableSlot(slot), value);
}

CInstance* GameHarness::Instance(const std::string& object, int32_t n) const {
    const int32_t index = Object_Find(object.c_str());
    if (index < 0 || g_RunRoom == nullptr) return nullptr;
    for (int32_t i = 0; i < g_RunRoom->active.count; ++i) {
        CInstance* instance = InstanceList_At(g_RunRoom->active, i);
        if (instance != nullptr && instance->objectIndex == index && instance->IsLive() && n-- == 0)
            return instance;
    }
    return nullptr;
}

int32_t GameHarness::InstanceCount(const std::string& object) const {
    int32_t count = 0;
    while (Instance(object, count) != nullptr) ++count;
    return count;
}

ksl::Value GameHarness::Get(CInstance* instance, const std::string& name) const {
    if (instance == nullptr) return ksl::Value();
    const int32_t slot = ksl::InstanceSlot(name.c_str());
    if (slot >= 0) return ksl::Value::Of(*instance->GetVariableSlot(slot));
    const int32_t builtin = BuiltinVariable_Find(name.c_str());
    ksl::Value value;
    if (builtin >= 0) Variable_GetById(instance, builtin, ARRAY_INDEX_NO_INDEX, &value.v);
    else ADD_FAILURE() << "no instance variable " << name;
    return value;
}

void GameHarness::Set(CInstance* instance, const std::string& name, const ksl::Value& value) {
    if (instance == nullptr) return;
    const int32_t slot = ksl::InstanceSlot(name.c_str());
    if (slot >= 0) {
        ksl::Set(*instance->GetVariableSlot(slot), value);
        return;
    }
    const int32_t builtin = BuiltinVariable_Find(name.c_str());
    ksl::Value copy = value;
    if (builtin >= 0) Variable_SetById(instance, builtin, ARRAY_INDEX_NO_INDEX, &copy.v);
    else ADD_FAILURE() << "no instance variable " << name;
}

void GameHarness::KeyDown(int32_t key) { IO_WindowKeyDown(key, false); }
void GameHarness::KeyUp(int32_t key) { IO_WindowKeyUp(key, 0); }
void GameHarness::MouseMove(int32_t x, int32_t y) {
    IO_WindowMouseMove(x, y);
    g_PointerCurrent[0].x = x;
    g_PointerCurrent[0].y = y;
}
void GameHarness::MouseDown(int32_t button) {
    IO_WindowMouseDown(button, g_PointerCurrent[0].x, g_PointerCurrent[0].y);
}
void GameHarness::MouseUp(int32_t button) { IO_WindowMouseUp(button, g_PointerCurrent[0].x, g_PointerCurrent[0].y); }
void GameHarness::MouseWheel(bool up) { up ? IO_WindowWheelUp() : IO_WindowWheelDown(); }
void GameHarness::PointAtRoom(double x, double y) {
    // Where the drawing pass puts the room point, worked out from what it draws with (not from the
    // runner's own mouse mapping, which this is to check): the room to the application surface
    // through view 0 (the game's rooms have that one view or none) and the port scale ...
    const CRoom* room = g_RunRoom;
    const double aw = g_AppSurface.width, ah = g_AppSurface.height;
    // The surface gets its size in the first drawn frame: before it no room point has a place.
    if (aw <= 0 || ah <= 0) {
        ADD_FAILURE() << "PointAtRoom before the first drawn frame: draw one first";
        return;
    }
    double sx = x, sy = y;
    if (room != nullptr && room->viewsEnabled && room->views[0].visible) {
        const RoomView& v = room->views[0];
        sx = (v.portX + (x - v.x) * v.portWidth / v.width) * g_ViewPortScaleX;
        sy = (v.portY + (y - v.y) * v.portHeight / v.height) * g_ViewPortScaleY;
    } else if (room != nullptr) {
        sx = x * aw / room->width;
        sy = y * ah / room->height;
    }
    // ... then the surface into the back buffer: copied there by the pass with bars that keep its
    // shape, or (the game's match rooms) drawn by the game over the GUI area through the GUI transform.
    const double bw = Display_FrameWidth(), bh = Display_FrameHeight();
    double wx, wy;
    if (g_AppSurface.drawEnabled) {
        double left = 0, top = 0, drawnW = bw, drawnH = bh;
        if (g_Display.keepAspect) {
            if (bh > bw * ah / aw) drawnH = bw * ah / aw, top = (bh - drawnH) / 2;
            else drawnW = bh * aw / ah, left = (bw - drawnW) / 2;
        }
        wx = left + sx * drawnW / aw;
        wy = top + sy * drawnH / ah;
    } else {
        float view[16], inverse[16], scaleX, scaleY, offsetX, offsetY;
        GUI_ComputeTransform(view, inverse, &scaleX, &scaleY, &offsetX, &offsetY);
        const double guiW = g_GUISettings.width > 0 ? g_GUISettings.width : bw;
        const double guiH = g_GUISettings.height > 0 ? g_GUISettings.height : bh;
        wx = bw / 2 + offsetX + sx * guiW / aw * scaleX;
        wy = bh / 2 + offsetY + sy * guiH / ah * scaleY;
    }
    // The back buffer is shown stretched over the window's client area.
    if (g_WindowClientWidth > 0 && g_WindowClientHeight > 0) {
        wx *= g_WindowClientWidth / bw;
        wy *= g_WindowClientHeight / bh;
    }
    // The runner reads a pixel's corner: the first pixel whose corner is at or past the point.
    MouseMove(int32_t(std::ceil(wx - 1e-6)), int32_t(std::ceil(wy - 1e-6)));
}

void GameHarness::ClickAtRoom(double x, double y) {
    PointAtRoom(x, y);
    Step(1);
    MouseDown(1);
    Step(1);
    MouseUp(1);
    Step(1);
}

void GameHarness::TouchDown(int32_t pointer, int32_t x, int32_t y) {
    if (pointer < 1 || pointer >= IO_POINTER_COUNT) return;
    g_PointerCurrent[pointer] = IOPointer{IO_POINTER_DOWN, x, y, 0, 0};
}
void GameHarness::TouchUp(int32_t pointer) {
    if (pointer < 1 || pointer >= IO_POINTER_COUNT) return;
    g_PointerCurrent[pointer].state &= ~IO_POINTER_DOWN;
}

ksl::Value GameHarness::Call(const std::string& builtin, std::initializer_list<ksl::Value> arguments) {
    int32_t id = -1;
    ksl::Value result;
    if (!Function_Find(builtin.c_str(), &id) || id >= FUNCTION_ID_SCRIPT_BASE) {
        ADD_FAILURE() << "no built-in " << builtin;
        return result;
    }
    std::vector<TypedValue*> pointers;
    for (const ksl::Value& argument : arguments) pointers.push_back(const_cast<TypedValue*>(&argument.v));
    CallBuiltinByIndex(nullptr, nullptr, &result.v, static_cast<int>(pointers.size()), id, pointers.data());
    return result;
}

ksl::Value GameHarness::CallScript(const std::string& script, CInstance* self,
                                   std::initializer_list<ksl::Value> arguments) {
    std::vector<TypedValue*> pointers;
    for (const ksl::Value& argument : arguments) pointers.push_back(const_cast<TypedValue*>(&argument.v));
    ksl::Value result;
    game::ScriptByName(script.c_str())(self, self, &result.v, static_cast<int32_t>(pointers.size()), pointers.data());
    return result;
}

void GameHarness::Seed(uint32_t seed) { Random_Seed(static_cast<int32_t>(seed)); }

int32_t GameHarness::SoundRequests(int32_t sound) const {
    return static_cast<int32_t>(std::count(g_SoundRequests.begin(), g_SoundRequests.end(), sound));
}

bool GameHarness::ActFor(const std::string& script, ksl::ScriptFn function) {
    return ActForEvent("ksl_Script_" + script, reinterpret_cast<TCompiledCode>(reinterpret_cast<void (*)()>(function)));
}

namespace {

// The effects' particle systems: each script makes its system (drawn by the game, but for the
// mega-power one), and each burst its own.
template <ksl::G System, bool DrawnByItself>
void ActForSystemCreate(CInstance* self, CInstance* other, TypedValue*, int32_t, TypedValue**) {
    static const ksl::Code code{"test: a particle system of the effects"};
    ksl::Frame f(code, self, other);
    ksl::Set(f.Global(System), f.Call(ksl::Fn::part_system_create));
    f.Call(ksl::Fn::part_system_automatic_draw, {ksl::Value::Of(f.Global(System)), DrawnByItself ? 1 : 0});
}

void ActForExplosionCreate(CInstance* self, CInstance* other) {
    static const ksl::Code code{"test: an explosion's particle system"};
    ksl::Frame f(code, self, other);
    ksl::Set(f.Self(ksl::I::particle_sys_explode), f.Call(ksl::Fn::part_system_create));
}

}  // namespace

void GameHarness::ActForParticleSystems() {
    const std::pair<const char*, ksl::ScriptFn> scripts[] = {
        {"script_part_powerball_create", ActForSystemCreate<ksl::G::particle_sys_powerball, false>},
        {"script_part_teleport_create", ActForSystemCreate<ksl::G::particle_sys_teleport, false>},
        {"script_part_running_create", ActForSystemCreate<ksl::G::particle_sys_running, false>},
        {"script_part_megapower_create", ActForSystemCreate<ksl::G::ps_mega, true>},
    };
    // Start-up has run the game's own rows already: the stand-ins make their systems now.
    for (const auto& [script, function] : scripts)
        if (ActFor(script, function) && started_) CallScript(script, nullptr);
    ActForEvent("ksl_Object_obj_particle_explode_Create_0", ActForExplosionCreate);
}

bool GameHarness::ActForEvent(const std::string& frameName, TCompiledCode function) {
    for (int32_t row = 0; row < game::kCodeCount; ++row) {
        if (game::FrameName(row) != frameName) continue;
        if (!game::IsUnwritten(row)) return false;
        // The table is the runner's too: a call by name or by the runner reaches the stand-in.
        auto& entry = const_cast<ScriptTable&>(game::ScriptTableRows()[row]);
        actedFor_.emplace_back(row, entry.function);
        entry.function = function;
        return true;
    }
    ADD_FAILURE() << "the game has no row " << frameName;
    return false;
}

std::string GameHarness::DumpGlobals() const {
    std::string text;
    for (int32_t slot = 0; slot < int32_t(ksl::G::Count); ++slot)
        text += std::string(ksl::Name(ksl::G(slot))) + " = " + ValueText(ksl::Value::Of(*g_pGlobal->GetVariableSlot(slot))) +
                "\n";
    return text;
}

std::string GameHarness::DumpBoard() const {
    if (g_RunRoom == nullptr || Room() != Room_Find("room_game")) return "no board\n";
    // One character per piece; pieces stand at a cell's corner, balls and creators at its centre.
    struct Piece {
        const char* object;
        char mark;
    };
    static const Piece kPieces[] = {
        {"obj_arrow", 'A'},        {"obj_arrow_black", 'K'},  {"obj_block", 'B'},
        {"obj_top_metal_block", 'M'}, {"obj_powerbonus", 'P'}, {"obj_bonus_1", '1'},
        {"obj_bonus_2", '2'},      {"obj_bonus_3", '3'},      {"obj_bonus_4", '4'},
        {"obj_bonus_5", '5'},      {"obj_teleport", 'T'},     {"obj_grill_cell", '#'},
        {"obj_ball_blue", 'g'},    {"obj_ball_red", 'r'},     {"obj_ball_creator_blue", 'G'},
        {"obj_ball_creator_red", 'R'},
    };
    std::vector<std::string> rows(17, std::string(30, '.'));
    for (int32_t i = 0; i < g_RunRoom->active.count; ++i) {
        CInstance* instance = InstanceList_At(g_RunRoom->active, i);
        if (instance == nullptr || instance->markedDeleted) continue;
        for (const Piece& piece : kPieces) {
            if (instance->objectIndex != Object_Find(piece.object)) continue;
            char mark = piece.mark;
            if (mark == 'A' && ksl::Equal(*instance->GetVariableSlot(ksl::InstanceSlot("arrow_variable")), 1)) mark = 'a';
            const int32_t column = static_cast<int32_t>(std::floor((instance->x - 224.0) / 56.0));
            const int32_t row = static_cast<int32_t>(std::floor((instance->y - 112.0) / 56.0));
            if (column >= 0 && column < 30 && row >= 0 && row < 17) rows[size_t(row)][size_t(column)] = mark;
        }
    }
    std::string text;
    for (const std::string& row : rows) text += row + "\n";
    return text;
}

double GameHarness::SurfaceWidth() const { return g_Surface[0]; }
double GameHarness::SurfaceHeight() const { return g_Surface[1]; }
double GameHarness::GuiWidth() const { return g_Gui[0]; }
double GameHarness::GuiHeight() const { return g_Gui[1]; }

const std::vector<std::string>& GameHarness::CallLog() const { return g_CallLog; }
void GameHarness::ClearCallLog() { g_CallLog.clear(); }

Picture GameHarness::ReadSurface(double surface) const {
    Picture picture;
    const int32_t id = static_cast<int32_t>(surface);
    if (!SurfaceExistsDirect(id)) return picture;
    GPUTexture* texture = TexturePage_GetTexture(SurfaceGetTextureDirect(id));
    const int32_t width = SurfaceGetWidthDirect(id), height = SurfaceGetHeightDirect(id);
    uint8_t* pixels = texture != nullptr ? GPUTexture_ReadPixels(texture, 0, 0, width, height) : nullptr;
    if (pixels == nullptr) return picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.resize(size_t(width) * size_t(height));
    std::memcpy(picture.pixels.data(), pixels, picture.pixels.size() * 4);
    MemoryManager::Free(pixels);
    return picture;
}

std::string GameHarness::Log() const { return ReadFile(folder_ + "/log.txt"); }
std::string GameHarness::ErrorLog() const { return ReadFile(folder_ + "/errors.txt"); }

GameHarness* g_Game = nullptr;

void GameSuite::StartSuiteGame(Options options) {
    g_Game = new GameHarness(std::move(options));
    ASSERT_TRUE(g_Game->Start());
    g_Game->Step();
}

void GameSuite::TearDownTestSuite() {
    delete g_Game;
    g_Game = nullptr;
}

void EnterEmptyMatchRoom(GameHarness& game, std::initializer_list<int32_t> keep) {
    game.GotoRoom(ksl::room_game);
    game.Call("instance_deactivate_all", {0});
    game.Call("instance_activate_object", {ksl::obj_delta_control});
    for (const int32_t object : keep) game.Call("instance_activate_object", {object});
    game.Step();  // the room's lists take the change at the step's first stage
    ASSERT_EQ(game.Instance("obj_main_control"), nullptr);
}

CInstance* Make(const char* object, double x, double y) {
    return Command_CreateInstance(Object_Find(object), static_cast<float>(x), static_cast<float>(y));
}

CInstance* MakeInstance(GameHarness& game, const char* object) {
    const double id = game.Call("instance_create", {0, 0, game.Call("asset_get_index", {object})}).Real();
    for (int32_t n = 0; CInstance* instance = game.Instance(object, n); ++n)
        if (game.Get(instance, "id").Real() == id) return instance;
    return nullptr;
}

double Num(CInstance* instance, const char* name) { return Game().Get(instance, name).Real(); }

double Alarm(CInstance* instance, int32_t n) {
    ksl::Value value;
    Variable_GetById(instance, BuiltinVariable_Find("alarm"), n, &value.v);
    return value.Real();
}

}  // namespace game_test
