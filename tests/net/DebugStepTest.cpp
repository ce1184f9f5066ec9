// The debugger holding the game inside bytecode, driven by a client over
// loopback from its own thread while the game's thread runs the code: the
// three step kinds measured from the frame and line where the step began
// (from event code, a script and a script that script calls), and watches
// evaluated in the held frame with its locals, where only what reads may run.
#include "DebugWorld.h"

#include <filesystem>
#include <memory>

#include "../vm/VmAssembler.h"
#include "app/App_Seams.h"
#include "app/Code_Chunks.h"
#include "app/Game_Load.h"
#include "core/Code_Unit.h"
#include "core/Code_Variable.h"
#include "core/Error.h"
#include "core/Profiler.h"
#include "core/Function.h"
#include "core/Function_Math.h"
#include "core/Core_Settings.h"
#include "gamedata/writer/ContainerWriter.h"
#include "data/Function_File.h"
#include "net/Debug_Values.h"
#include "net/Profiler_Main.h"
#include "vm/VM_Buffer.h"
#include "vm/VM_Debug.h"
#include "vm/VM_Exec.h"
#include "vm/VM_CodeUnits.h"
#include "world/Instance_Class.h"
#include "world/RunState.h"
#include "world/Variable_BuiltIn.h"
#include "services/Services_Variables.h"

namespace {

// A code unit with bytecode, its source (one line of assembly per source
// line) and the line table that maps each line's first instruction to it.
struct SourceUnit {
    std::unique_ptr<CCode> code;
    std::string name;
    std::string source;
    std::unique_ptr<VMBuffer> lines;

    SourceUnit(int32_t codeId, const std::string& unitName, const std::vector<std::string>& sourceLines,
               int32_t locals) : name(unitName) {
        std::vector<uint8_t> bytes;
        std::vector<uint32_t> table;
        for (const std::string& line : sourceLines) {
            // A line is looked up at the offset just past its first word.
            table.push_back(static_cast<uint32_t>(bytes.size()) + 4);
            table.push_back(static_cast<uint32_t>(source.size()));
            std::string text = line;
            for (char& c : text)
                if (c == ';') c = '\n';
            const std::vector<uint8_t> code = vmtest::Assemble(text);
            bytes.insert(bytes.end(), code.begin(), code.end());
            source += line + "\n";
        }
        code = std::make_unique<CCode>(codeId, 0);  // in the list of live units: breakpoints find it
        code->name = name.c_str();
        code->scriptRow = nullptr;
        code->bytecode = new VMBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()), locals, 0);
        lines = std::make_unique<VMBuffer>(reinterpret_cast<const uint8_t*>(table.data()),
                                           static_cast<uint32_t>(table.size() * 4), 0, 0);
        code->lineTable = lines.get();
        code->sourceText = source.c_str();
    }
    ~SourceUnit() { delete code->bytecode; }
    uint64_t At(uint32_t offset) const { return Debug_CodeHandle(code->bytecode) + offset; }
};

// Where the held code stands, as the paused-state reply gives it.
struct Place {
    uint64_t code = 0;
    uint32_t offset = 0;
    bool operator==(const Place&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Place& p) {
    return out << std::hex << p.code << std::dec << "+" << p.offset;
}


class DebugStepTest : public DebugWorld {
protected:
    void SetUp() override {
        SetUpDebugWorld();
        int32_t id = 0;
        if (!Function_Find("abs", &id)) InitMathFunctions();
        if (!Function_Find("execute_program", &id)) InitFileFunctions();
        object = AddObject("oThing", {});
        Load();
        thing = Make(object, 10.0f, 20.0f);
        // Event code: a local, a call of the script, another local.
        event = std::make_unique<SourceUnit>(
            30, "gml_Object_oThing_Step_0",
            std::vector<std::string>{"pushi -4;conv.i.v;pop.v.v 0", "call script:0 0;popz.v", "pushi 3;conv.i.v;pop.v.v 1",
                                     "pushi 0;conv.i.v;ret.v"},
            2);
        // The script: a local, a call of the nested script, its answer.
        script = std::make_unique<SourceUnit>(
            31, "gml_Script_outer",
            std::vector<std::string>{"pushi 10;conv.i.v;pop.v.v 0", "call script:1 0;popz.v", "pushi 12;conv.i.v;ret.v"}, 1);
        nested = std::make_unique<SourceUnit>(
            32, "gml_Script_inner", std::vector<std::string>{"pushi 20;conv.i.v;pop.v.v 0", "pushi 21;conv.i.v;ret.v"}, 1);
        // Other event code that runs after the first, as the next handler of a step would.
        next = std::make_unique<SourceUnit>(33, "gml_Object_oThing_Step_1",
                                            std::vector<std::string>{"pushi 5;conv.i.v;pop.v.v 0", "pushi 0;conv.i.v;ret.v"}, 1);
        // A script that calls itself once (when given an argument), and event code that calls it.
        recursive = std::make_unique<SourceUnit>(
            34, "gml_Script_again",
            std::vector<std::string>{"pushb b:argument_count;conv.v.b;bf 4", "call script:2 0;popz.v", "pushi 7;conv.i.v;ret.v"}, 0);
        caller = std::make_unique<SourceUnit>(
            35, "gml_Object_oThing_Step_2", std::vector<std::string>{"pushi 1;conv.i.v;call script:2 1;popz.v", "pushi 0;conv.i.v;ret.v"}, 0);
        vm::VM_PlaceScript(0, script->code.get());
        vm::VM_PlaceScript(1, nested->code.get());
        vm::VM_PlaceScript(2, recursive->code.get());
        StartLink();
    }
    void TearDown() override {
        client.reset();
        Debug_Stop();
        vm::VM_ClearBreakpoints();
        vm::g_VMDebug.stepKind = -1;
        for (int32_t index = 0; index < 3; ++index) vm::VM_PlaceScript(index, nullptr);
        event.reset();
        script.reset();
        nested.reset();
        next.reset();
        recursive.reset();
        caller.reset();
        g_Profiler.Free();
        g_DebuggerPaused = false;
        EventWorld::TearDown();
    }

    // A breakpoint set by the client, as a debugger sets one.
    void SetBreakpoint(uint64_t address) {
        client->Send({DEBUG_MAGIC, 44, 32, 9, 1, uint32_t(address), uint32_t(address >> 32), 1});
        for (int i = 0; i < 1000 && !HasBreakpoint(); ++i) {
            Debug_Poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(HasBreakpoint());
    }
    static bool HasBreakpoint() {
        for (const vm::Breakpoint& b : vm::g_VMDebug.breakpoints)
            if (b.buffer != nullptr) return true;
        return false;
    }

    // Runs the two pieces of event code on this thread, as a step runs its
    // handlers, while `act` drives the client from another thread; then
    // serves the link until the client is done.
    void RunWhile(const std::function<void()>& act, const SourceUnit* first = nullptr) {
        std::atomic<bool> done{false};
        client->serve = false;
        std::thread debugger([&] {
            act();
            done = true;
        });
        TypedValue result = TypedValue_Undefined();
        vm::VM_ExecScript((first != nullptr ? first : event.get())->code.get(), thing, thing, &result, 0, nullptr);
        TypedValue_Free(result);
        vm::VM_ExecScript(next->code.get(), thing, thing, &result, 0, nullptr);
        TypedValue_Free(result);
        for (int i = 0; i < 10000 && !done; ++i) {
            Debug_Poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        debugger.join();
        client->serve = true;
    }

    // From the client's thread: asks for the paused state until the game is
    // held, and answers where the held code stands ({0, 0} when it never is).
    Place WaitHeld() {
        for (int tries = 0; tries < 300; ++tries) {
            const std::vector<uint8_t> r = AskDebugger(*client, 11, Fields().U32(0));
            ReplyReader in(r);
            if (in.U32() == 1) {
                in.U32();
                in.U64();
                Place p;
                p.code = in.U64();
                p.offset = in.U32();
                return p;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return {};
    }

    int32_t object = -1;
    CInstance* thing = nullptr;
    std::unique_ptr<SourceUnit> event, script, nested, next, recursive, caller;
};

// Each case: a breakpoint, then steps of a kind, each with the place it must
// stop at; the game is then let go. The offsets are of the units above:
// event code lines at 0, 16, 28, 44; the script's at 0, 16, 28; the nested
// script's at 0, 16; the next event code's at 0; the recursive script's at
// 0, 16, 28 (its first line skips the call when it has no argument).
TEST_F(DebugStepTest, StepsStopWhereTheLineOrFrameTheyBeganInIsLeft) {
    struct Step {
        int32_t kind;
        const SourceUnit* unit;
        uint32_t offset;
    };
    struct Case {
        const char* what;
        const SourceUnit* breakUnit;
        uint32_t breakOffset;
        std::vector<Step> steps;
    };
    const SourceUnit* e = event.get();
    const SourceUnit* s = script.get();
    const SourceUnit* n = nested.get();
    const SourceUnit* f = next.get();
    const std::vector<Case> cases = {
        {"into: the rest of a line runs, then the next line", e, 0, {{0, e, 16}}},
        {"into from event code, along the script, into the nested call", e, 16, {{0, s, 0}, {0, s, 16}, {0, n, 0}}},
        {"into at a script's end: back in its caller", n, 16, {{0, s, 24}}},
        {"over from event code: the call on the line runs whole", e, 16, {{1, e, 28}}},
        {"over in a script: the nested call on the line runs whole", s, 16, {{1, s, 28}}},
        {"over at the end of a nested call: the caller, on its own line", n, 0, {{1, n, 16}, {1, s, 24}}},
        {"out of a nested call, then out of the script", n, 0, {{2, s, 24}, {2, e, 24}}},
        {"out of event code: the next code that runs at its depth", e, 0, {{2, f, 0}}},
        // The inner call of a script that called itself: its caller is the same code, one frame out.
        {"out of a recursive call: the calling frame of the same script", recursive.get(), 28, {{2, recursive.get(), 24}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vm::VM_ClearBreakpoints();
        SetBreakpoint(c.breakUnit->At(c.breakOffset));
        std::vector<Place> seen;
        const SourceUnit* first = c.breakUnit == recursive.get() ? caller.get() : nullptr;
        RunWhile([&] {
            seen.push_back(WaitHeld());
            for (const Step& step : c.steps) {
                client->Packet(6, {uint32_t(step.kind)});
                seen.push_back(WaitHeld());
            }
            const uint64_t at = c.breakUnit->At(c.breakOffset);
            client->Send({DEBUG_MAGIC, 44, 32, 9, 1, uint32_t(at), uint32_t(at >> 32), 0});  // cleared, then let go
            client->Packet(4);
        }, first);
        std::vector<Place> expected = {{Debug_CodeHandle(c.breakUnit->code->bytecode), c.breakOffset}};
        for (const Step& step : c.steps) expected.push_back({Debug_CodeHandle(step.unit->code->bytecode), step.offset});
        EXPECT_EQ(seen, expected);
        EXPECT_EQ(vm::g_VMDebug.stepKind, -1);
    }
}

// Reads a watch reply's entries: id, then the value's kind and real or text.
struct WatchAnswer {
    uint32_t id;
    uint32_t kind;
    double real;
    std::string text;
};

std::vector<WatchAnswer> ReadWatchAnswers(const std::vector<uint8_t>& r) {
    ReplyReader in(r);
    std::vector<WatchAnswer> out;
    const uint32_t count = in.U32();
    for (uint32_t i = 0; i < count && !in.shortRead; ++i) {
        WatchAnswer a{in.U32(), in.U32(), 0, {}};
        const uint32_t kind = a.kind & 0xffffff;
        if (kind == VALUE_STRING) a.text = in.Text();
        else if (kind == VALUE_REAL || kind == VALUE_BOOL) a.real = in.F64();
        out.push_back(a);
    }
    return out;
}

// One watch block: id, text, code, variable fix-ups {name, offset}, function
// fix-ups {name, offset}, strings and the offsets that mark string pushes.
void AddWatch(Fields& f, uint32_t id, const std::string& code, const std::vector<std::pair<std::string, uint32_t>>& variables,
              const std::vector<std::pair<std::string, uint32_t>>& functions, const std::vector<std::string>& strings = {},
              const std::vector<uint32_t>& marks = {}) {
    std::string lines = code;
    for (char& c : lines)
        if (c == ';') c = '\n';
    const std::vector<uint8_t> bytes = vmtest::Assemble(lines);
    f.U32(id).Block(std::string("watch", 6)).U32(uint32_t(bytes.size())).Raw(bytes.data(), bytes.size());
    for (const auto* names : {&variables, &functions}) {
        f.U32(uint32_t(names->size()));
        for (const auto& [name, offset] : *names) f.Block(name + '\0').U32(1).U32(offset);
    }
    f.U32(uint32_t(strings.size()));
    for (const std::string& s : strings) f.Block(s + '\0');
    f.U32(uint32_t(marks.size()));
    for (uint32_t m : marks) f.U32(m);
}

// Held at the event code's third line: its first local is -4, its self the
// instance. Watches read that frame; a watch that would run a program, open
// a file for writing or store into a variable is answered as unevaluable and
// nothing of it happens.
TEST_F(DebugStepTest, WatchesReadTheHeldFrameAndRunNothingThatChangesTheGame) {
    // The local names of the event code, as the game data lists them.
    std::vector<uint8_t> names(8, 0);
    auto text = [&](const std::string& t) {
        const uint32_t length = uint32_t(t.size());
        names.insert(names.end(), reinterpret_cast<const uint8_t*>(&length), reinterpret_cast<const uint8_t*>(&length) + 4);
        const uint32_t at = uint32_t(names.size());
        names.insert(names.end(), t.begin(), t.end());
        names.push_back(0);
        return at;
    };
    const uint32_t unitName = text(event->name), first = text("dist"), second = text("count");
    const uint32_t body = uint32_t(names.size());
    for (uint32_t w : {1u, 2u, unitName, 0u, first, 1u, second})
        names.insert(names.end(), reinterpret_cast<const uint8_t*>(&w), reinterpret_cast<const uint8_t*>(&w) + 4);
    const uint8_t* savedBase = g_GameDataBase;
    const size_t savedSize = g_GameDataSize;
    g_GameDataBase = names.data();
    g_GameDataSize = names.size();
    ASSERT_TRUE(Variable_LoadLocalNames(names.data() + body, uint32_t(names.size() - body)));
    g_GameDataBase = savedBase;
    g_GameDataSize = savedSize;

    thing->imageXScale = 2.0f;
    thing->imageYScale = 3.0f;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("swapem_watch_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string ran = (folder / "ran").string(), written = (folder / "written").string();

    Fields f;
    f.U32(7);
    AddWatch(f, 1, "push.v local id:0;ret.v", {{"dist", 0}}, {});
    AddWatch(f, 2, "push.v self id:0;ret.v", {{"image_xscale", 0}}, {});
    AddWatch(f, 3, "push.v local id:0;call id:0 1;ret.v", {{"dist", 0}}, {{"abs", 8}});
    // execute_program("/usr/bin/touch", ran, true): the arguments pushed last first.
    AddWatch(f, 4, "pushi 1;conv.i.v;word 0;word 1;conv.s.v;word 0;word 0;conv.s.v;call id:0 3;ret.v", {},
             {{"execute_program", 32}}, {"/usr/bin/touch", ran}, {12, 24});
    AddWatch(f, 5, "word 0;word 0;conv.s.v;call id:0 1;ret.v", {}, {{"file_text_open_write", 12}}, {written}, {4});
    // dist = 99, then dist: the store is refused and the local keeps its value.
    AddWatch(f, 6, "pushi 99;conv.i.v;pop.v.v local id:0;pushi 0;conv.i.v;ret.v", {{"dist", 8}}, {});
    AddWatch(f, 7, "push.v local id:0;ret.v", {{"dist", 0}}, {});

    SetBreakpoint(event->At(28));
    std::vector<uint8_t> reply;
    RunWhile([&] {
        WaitHeld();
        reply = AskDebugger(*client, 10, f);
        client->Packet(4);
    });
    std::filesystem::path ranPath(ran), writtenPath(written);
    const bool programRan = std::filesystem::exists(ranPath), fileWritten = std::filesystem::exists(writtenPath);

    ASSERT_EQ(DebugClient::Word(reply, 2), 10u);
    const std::vector<WatchAnswer> answers = ReadWatchAnswers(reply);
    ASSERT_EQ(answers.size(), 7u);
    EXPECT_EQ(answers[0].real, -4.0);  // the held frame's local
    EXPECT_EQ(answers[1].real, 2.0);   // the held frame's self: its x scale, not the variable after it
    EXPECT_EQ(answers[2].real, 4.0);   // a built-in that only reads runs
    for (size_t i : {3u, 4u, 5u}) {
        EXPECT_EQ(answers[i].id, i + 1);
        EXPECT_EQ(answers[i].kind & 0xffffff, uint32_t(VALUE_STRING)) << i;
        EXPECT_EQ(answers[i].text, "Unable to evaluate") << i;
    }
    EXPECT_EQ(answers[6].real, -4.0);
    EXPECT_FALSE(programRan);
    EXPECT_FALSE(fileWritten);

    // The same program call outside a watch does run: the refusal is what kept it from running.
    TypedValue result = TypedValue_Undefined();
    builtincall::Call(result, "execute_program", thing, thing, {std::string("/usr/bin/touch"), ran, 1.0});
    TypedValue_Free(result);
    EXPECT_TRUE(std::filesystem::exists(ranPath));
    std::filesystem::remove_all(folder);
    // The event code's names go: an empty list.
    std::vector<uint8_t> none(4, 0);
    g_GameDataBase = none.data();
    g_GameDataSize = none.size();
    Variable_LoadLocalNames(none.data(), 4);
    g_GameDataBase = savedBase;
    g_GameDataSize = savedSize;
}

// A game's own code and its debug file, as the loader reads them: a step
// over a line of the unit made from the CODE chunk stops on its next line.
TEST_F(DebugStepTest, AStepOverALineUsesTheLinesOfTheDebugFile) {
    const std::vector<std::string> lines = {"pushi 1;conv.i.v;pop.v.v 0", "pushi 2;conv.i.v;pop.v.v 1", "pushi 0;conv.i.v;ret.v"};
    gamedata::GameData game;
    game.header.formatVersion = 15;
    game.chunkOrder = {"GEN8", "CODE", "STRG"};
    gamedata::CodeEntry entry;
    entry.name = "gml_Object_oThing_Step_0";
    entry.locals = 2;
    gamedata::CodeDebug debug;
    debug.source = "";
    std::vector<uint32_t> starts;
    for (const std::string& line : lines) {
        std::string text = line;
        for (char& c : text)
            if (c == ';') c = '\n';
        const std::vector<uint8_t> code = vmtest::Assemble(text);
        starts.push_back(uint32_t(entry.bytecode.size()));
        // A line is looked up at the offset just past its first word.
        debug.lines.push_back({uint32_t(entry.bytecode.size()) + 4, uint32_t(debug.source->size())});
        entry.bytecode.insert(entry.bytecode.end(), code.begin(), code.end());
        *debug.source += line + "\n";
    }
    game.bytecode.code = {entry};
    const std::vector<uint8_t> container = gamedata::WriteContainer(game);
    const std::vector<uint8_t> debugFile = gamedata::WriteDebugFile({{debug}, {}});
    const uint8_t* savedBase = g_GameDataBase;
    const uint64_t savedSize = g_GameDataSize;
    const int32_t savedVersion = g_GameDataVersion;
    const bool savedCompiled = g_CodeIsCompiled;
    g_GameDataBase = container.data();
    g_GameDataSize = container.size();
    g_GameDataVersion = 15;
    g_CodeIsCompiled = false;
    // The code table as the header scan keeps it, and the debug file through the loader.s reader.
    size_t at = 8;
    while (at + 8 <= container.size() && std::memcmp(container.data() + at, "CODE", 4) != 0) {
        uint32_t length;
        std::memcpy(&length, container.data() + at + 4, 4);
        at += 8 + length;
    }
    ASSERT_LT(at, container.size());
    std::memcpy(&g_CodeEntryCount, container.data() + at + 8, 4);
    g_CodeEntryOffsets = container.data() + at + 12;
    g_HasCodeChunk = true;
    ProcessDebugChunks(debugFile.data(), debugFile.size());
    {
        CCode unit(0, 0);
        ASSERT_NE(unit.bytecode, nullptr);
        ASSERT_NE(unit.lineTable, nullptr);
        const uint64_t code = Debug_CodeHandle(unit.bytecode);
        SetBreakpoint(code + starts[0]);
        std::vector<Place> seen;
        std::atomic<bool> done{false};
        client->serve = false;
        std::thread debugger([&] {
            seen.push_back(WaitHeld());
            client->Packet(6, {1u});
            seen.push_back(WaitHeld());
            client->Send({DEBUG_MAGIC, 44, 32, 9, 1, uint32_t(code), uint32_t(code >> 32), 0});
            client->Packet(4);
            done = true;
        });
        TypedValue result = TypedValue_Undefined();
        vm::VM_ExecScript(&unit, thing, thing, &result, 0, nullptr);
        TypedValue_Free(result);
        for (int i = 0; i < 10000 && !done; ++i) {
            Debug_Poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        debugger.join();
        client->serve = true;
        const std::vector<Place> expected = {{code, starts[0]}, {code, starts[1]}};
        EXPECT_EQ(seen, expected);
        vm::VM_ClearBreakpoints();
    }
    FreeGameData();
    g_GameDataBase = savedBase;
    g_GameDataSize = savedSize;
    g_GameDataVersion = savedVersion;
    g_CodeIsCompiled = savedCompiled;
}

}  // namespace
