// The remote debugger's side of the interpreter: breakpoints written over
// instructions, single-stepping and pausing, serving the debugger while
// bytecode runs, and the line tables that map code offsets to source lines.
// The debugger itself (its connection, its paused loop) registers the hooks
// below; until it does, they name themselves once on the debug console.
#pragma once

#include <cstdint>


struct VMBuffer;
struct ErrorCodePosition;
class CCode;

namespace vm {

struct VMState;

constexpr int32_t BREAKPOINT_COUNT = 256;
constexpr uint32_t BREAK_WORD_BREAKPOINT = 0xFFFF0000u;
constexpr uint32_t BREAK_WORD_STEP = 0xFF0F0000u;

struct Breakpoint {
    VMBuffer* buffer;   // null when the entry is free
    uint32_t offset;    // the instruction's offset in the buffer
    uint32_t savedWord;
};

// What the debugger asks of the running code.
struct VMDebugState {
    bool connected = false;
    uint64_t lastService = 0;     // microseconds
    uint32_t instructionCounter = 0;
    // The step request: -1 none; 0 into, 1 over, 2 out. It began in this
    // code unit (none when no code was running), at this line and call depth.
    int32_t stepKind = -1;
    const CCode* stepUnit = nullptr;
    int32_t stepLine = -1;
    int32_t stepDepth = 0;
    bool pauseRequested = false;
    // Set while a debugger's watch runs: only what reads may run (VM_WatchMayRun),
    // and the watch neither stops for the debugger nor serves it.
    bool watchRunning = false;
    // The budget the watches of one debugger request share (VM_WatchBegin):
    // their instructions so far and when the request began, against its limits.
    uint32_t watchSteps = 0;
    uint64_t watchStarted = 0;
    uint32_t watchStepLimit = 0;
    uint64_t watchTimeLimit = 0;  // microseconds
    // Stops at a breakpoint so far (while the debugger holds the game the profiler's clock stands).
    uint32_t breaks = 0;
    Breakpoint breakpoints[BREAKPOINT_COUNT] = {};
};
extern VMDebugState g_VMDebug;
// Whether every instruction goes through the debugger's check (VM_DebugInstruction).
inline bool VM_DebugEveryWord() { return g_VMDebug.connected || g_VMDebug.watchRunning; }

// Start-up: clears every breakpoint and the instruction counter.
void VM_Init();
// Adds a breakpoint on the instruction at `offset`; false when the table is
// full or no instruction starts there.
bool VM_AddBreakpoint(VMBuffer* buffer, uint32_t offset);
void VM_ClearBreakpoints();
// Frees the entries of a buffer that goes away (its words are not written back).
void VM_ForgetBreakpointsIn(const VMBuffer* buffer);
// Writes the saved words back / the break word over every breakpoint.
void Breakpoint_RemoveAll();
void Breakpoint_InsertAll();

// The call depth of a state counted over every run it is nested in (a
// built-in that runs code starts a run one deeper than its caller).
int32_t VM_DebugDepth(const VMState& s);
// Records where a step begins: the running code's unit, line and depth, or
// none (line -1) when no code is running; then sets the step kind.
void VM_DebugBeginStep(int32_t kind);
// Clears where a step began (the kind stays).
void VM_DebugForgetStep();
// The budget the watches of one debugger request share: they run at most
// `instructions` instructions and `microseconds` in all (the clock is read
// before every call and every 16 instructions), so that no request, however
// many watches it holds or however long they would run, holds the game past
// it. The watch running when it is spent fails; the link answers the rest
// without running them (VM_WatchBudgetSpent).
void VM_WatchBegin(uint32_t instructions, uint64_t microseconds);
// Whether the request's budget is spent (reads the clock; counts the bytes of
// texts and arrays its watches walked and made, core/Watch_Output.h).
bool VM_WatchBudgetSpent();
// The instructions the request's watches have run so far.
uint32_t VM_WatchStepsUsed();
// Whether a watch may run the instruction: within its budget, calls only of
// built-ins that only read, each given no more bytes of texts and arrays than
// the request may still walk (counted here, core/Watch_Output.h), no store
// into a variable, no call of a script or function value and no debugger
// break. `sp` is the stack's top (a call's arguments). Answers what it
// refuses in `why` otherwise.
bool VM_WatchMayRun(uint32_t word, const uint8_t* operand, const uint8_t* sp, const char** why);

// Before an instruction while the debugger is connected: serves it now and
// then, and answers whether the instruction must stop for the debugger.
bool VM_DebugBeforeInstruction(VMState& s, uint32_t at);
// The debugger's break: holds the game in the debugger's paused loop, then
// runs the instruction that was stopped at. Answers the new stack pointer.
uint8_t* VM_DebugBreak(uint8_t* sp, VMState& s);

// Line tables: entries of {code offset, text offset}, 8 bytes each.
const uint32_t* DebugInfo_FindEntry(const VMBuffer* table, uint32_t position);
// The line of an entry (1 for the first); -1 without entry or text. A
// "#line N file" directive line restarts the count; `file` receives a copy
// of its file word (free with std::free) when given.
int32_t DebugInfo_LineNumber(const uint32_t* entry, const char* source, char** file);
// The text of the entry's line, up to a carriage return, at most 255 bytes.
const char* DebugInfo_SourceLine(const uint32_t* entry, const char* source);

// Where a state's running instruction is, for an error report: the unit's
// name (or a "#line" directive's file, copied into `file`, free with
// std::free) with its line and source text when its line table has them.
// Read only when an error is raised, so running code pays nothing for it.
// False when the state runs no known unit.
bool VM_ErrorPosition(const VMState& s, ErrorCodePosition* out, char** file);

}  // namespace vm
