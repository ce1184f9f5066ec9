#include "vm/VM_Debug.h"

#include <cstdlib>
#include <cstring>

#include "core/Code_Unit.h"
#include "core/Error_Report.h"
#include "core/Function.h"
#include "core/Profiler.h"
#include "core/Timing.h"
#include "core/Text_Limit.h"
#include "core/Watch_Output.h"
#include "vm/VM_Buffer.h"
#include "vm/VM_Exec.h"
#include "vm/VM_Format.h"
#include "vm/VM_Fuse.h"
#include "vm/VM_Stack.h"
#include "vm/VM_WatchWalk.h"
#include "core/Core_Seams.h"


namespace vm {

VMDebugState g_VMDebug;

namespace {

void WriteWord(VMBuffer* buffer, uint32_t offset, uint32_t word) {
    std::memcpy(buffer->code.data() + offset, &word, 4);
    // The loop runs the pre-decoded form: it follows the word.
    VM_DecodeInstruction(*buffer, static_cast<size_t>(buffer->number[offset / 4]));
    // Fused runs follow the words too: none may run past a breakpoint.
    VM_FuseBuffer(*buffer);
}

int32_t LineOf(const VMState& s, uint32_t at) {
    if (s.unit == nullptr) return -1;
    return DebugInfo_LineNumber(DebugInfo_FindEntry(s.unit->lineTable, at + 4), s.unit->sourceText, nullptr);
}

}  // namespace

void VM_Init() {
    VM_ClearBreakpoints();
    g_VMDebug.instructionCounter = 0;
}

bool VM_AddBreakpoint(VMBuffer* buffer, uint32_t offset) {
    if (buffer == nullptr || !buffer->Prepare() || offset % 4 != 0 || offset >= buffer->Size() ||
        buffer->number[offset / 4] < 0)
        return false;
    for (Breakpoint& b : g_VMDebug.breakpoints) {
        if (b.buffer != nullptr) continue;
        std::memcpy(&b.savedWord, buffer->code.data() + offset, 4);
        b.buffer = buffer;
        b.offset = offset;
        WriteWord(buffer, offset, BREAK_WORD_BREAKPOINT);
        return true;
    }
    return false;
}

void VM_ForgetBreakpointsIn(const VMBuffer* buffer) {
    for (Breakpoint& b : g_VMDebug.breakpoints)
        if (b.buffer == buffer) b = Breakpoint{nullptr, 0, 0};
}

void VM_ClearBreakpoints() {
    Breakpoint_RemoveAll();
    for (Breakpoint& b : g_VMDebug.breakpoints) b = Breakpoint{nullptr, 0, 0};
}

void Breakpoint_RemoveAll() {
    for (Breakpoint& b : g_VMDebug.breakpoints)
        if (b.buffer != nullptr) WriteWord(b.buffer, b.offset, b.savedWord);
}

void Breakpoint_InsertAll() {
    for (Breakpoint& b : g_VMDebug.breakpoints)
        if (b.buffer != nullptr) WriteWord(b.buffer, b.offset, BREAK_WORD_BREAKPOINT);
}

int32_t VM_DebugDepth(const VMState& s) {
    int32_t depth = s.CallDepth();
    for (const VMState* outer = s.outer; outer != nullptr; outer = outer->outer) depth += outer->CallDepth() + 1;
    return depth;
}

void VM_DebugBeginStep(int32_t kind) {
    VMDebugState& d = g_VMDebug;
    VM_DebugForgetStep();
    const VMState* s = VM_CurrentState();
    if (s != nullptr && s->buffer != nullptr) {
        d.stepUnit = s->unit;
        d.stepLine = LineOf(*s, s->currentPosition);
        d.stepDepth = VM_DebugDepth(*s);
    }
    d.stepKind = kind;
}

void VM_DebugForgetStep() {
    g_VMDebug.stepUnit = nullptr;
    g_VMDebug.stepLine = -1;
    g_VMDebug.stepDepth = 0;
}

void VM_WatchBegin(uint32_t instructions, uint64_t microseconds) {
    VMDebugState& d = g_VMDebug;
    d.watchSteps = 0;
    d.watchStarted = Timing_Now();
    d.watchStepLimit = instructions;
    d.watchTimeLimit = microseconds;
}

bool VM_WatchBudgetSpent() {
    const VMDebugState& d = g_VMDebug;
    return d.watchSteps >= d.watchStepLimit || Watch_BytesOver() || Timing_Now() - d.watchStarted > d.watchTimeLimit;
}

uint32_t VM_WatchStepsUsed() { return g_VMDebug.watchSteps; }

bool VM_WatchMayRun(uint32_t word, const uint8_t* operand, const uint8_t* sp, const char** why) {
    VMDebugState& d = g_VMDebug;
    // The clock is read before every call (a built-in may take long) and every 16 instructions.
    const bool clock = (++d.watchSteps & 15) == 0 || Word_Opcode(word) == OP_CALL;
    if (d.watchSteps > d.watchStepLimit || Watch_BytesOver() ||
        (clock && Timing_Now() - d.watchStarted > d.watchTimeLimit)) {
        *why = "an instruction past the budget its request's watches share";
        return false;
    }
    switch (Word_Opcode(word)) {
        case OP_CALL: {
            if (Word_Type1(word) != T_INT32 || !(word & WORD_HAS_OPERAND)) {
                *why = "a call of a function value";
                return false;
            }
            const int32_t id = LoadI32(operand);
            if (id >= FUNCTION_ID_SCRIPT_BASE) {
                *why = "a call of a script or extension";
                return false;
            }
            if (!Function_ReadsOnly(id)) {
                *why = "a call of a built-in that may change the game or reach outside it";
                return false;
            }
            // What the built-in is given it may walk whole, and no clock stops it once it has begun:
            // the texts and arrays, and what it walks of the structures they name (a data structure's
            // entries or cells, a JSON tree, nested arrays, a changed path's points), are counted first
            // against what the request's watches may still walk.
            const auto* args = reinterpret_cast<const TypedValue*>(sp);
            const int argc = static_cast<int>(word & 0xffff);
            uint64_t given = 0;
            for (int k = 0; k < argc; ++k) given = Text_AddBytes(given, Watch_ValueBytes(args[k]));
            const uint64_t left = Watch_BytesLeft();
            if (given <= left)
                given = Text_AddBytes(given, VM_WatchWalkBytes(g_BuiltinFunctions[id].function, argc, args, left - given));
            if (!Watch_TakeBytes(given)) {
                *why = "a call that would walk more bytes of texts, arrays or data structures than its request's watches may still walk";
                return false;
            }
            return true;
        }
        case OP_POP:
            // The stack shuffle moves items only; every other pop stores into a variable.
            if (Word_Type1(word) == T_IMMEDIATE) return true;
            *why = "a store into a variable";
            return false;
        case OP_BREAK:
            if ((word & 0xffff) != 0) return true;
            *why = "a debugger break";
            return false;
        default:
            return true;
    }
}

bool VM_DebugBeforeInstruction(VMState& s, uint32_t at) {
    VMDebugState& d = g_VMDebug;
    // A watch runs while the debugger is being served: it neither serves nor stops.
    if (d.watchRunning) return false;
    if (++d.instructionCounter > 20000) {
        d.instructionCounter = 0;
        const uint64_t now = Timing_Now();
        if (now - d.lastService > 500000) {
            d.lastService = now;
            if (g_CoreSeam.debugger != nullptr) g_CoreSeam.debugger->Poll();
        }
    }
    if (d.pauseRequested) {
        d.pauseRequested = false;
        d.stepKind = -1;
        return true;
    }
    if (d.stepKind < 0) return false;
    // Code without source has no lines: a step runs through it.
    if (s.unit == nullptr || s.unit->sourceText == nullptr || *s.unit->sourceText == '\0') return false;
    const int32_t line = LineOf(s, at);
    const int32_t depth = VM_DebugDepth(s);
    // Where the step began is a frame (a code unit at a depth) and a line in it.
    const bool startFrame = s.unit == d.stepUnit && depth == d.stepDepth;
    const bool moved = !(startFrame && line == d.stepLine);
    bool stop = false;
    switch (d.stepKind) {
        case 0: stop = moved; break;
        case 1: stop = moved && depth <= d.stepDepth; break;
        // Out: the frame is left when the code is shallower, or when another
        // code unit runs at its depth (the code the step began in has ended).
        default: stop = depth < d.stepDepth || (depth == d.stepDepth && s.unit != d.stepUnit); break;
    }
    if (!stop) return false;
    d.stepKind = -1;
    return true;
}

uint8_t* VM_DebugBreak(uint8_t* sp, VMState& s) {
    g_Profiler.SetPaused(true);
    ++g_VMDebug.breaks;
    const uint32_t at = s.currentPosition;
    Breakpoint_RemoveAll();
    // While held, the code stands at the word it stopped at (the debugger
    // reads that offset) and is about to run it.
    s.position = at;
    if (g_VMDebug.connected && g_CoreSeam.debugger != nullptr) g_CoreSeam.debugger->PausedLoop();
    g_Profiler.SetPaused(false);
    // Run the instruction that was stopped at, as it is now.
    const VMDecoded& d = s.buffer->decoded[at / 4];
    s.position = d.next;
    uint8_t* after = d.word >> 24 == 0xFF && (d.word & 0xffff) == 0 ? sp : d.handler(d.word, sp, s.buffer->code.data() + at + 4, s);
    Breakpoint_InsertAll();
    return after;
}

const uint32_t* DebugInfo_FindEntry(const VMBuffer* table, uint32_t position) {
    if (table == nullptr || table->Size() < 8) return nullptr;
    const uint32_t* entries = reinterpret_cast<const uint32_t*>(table->code.data());
    const uint32_t count = table->Size() / 8;
    if (entries[0] > position) return nullptr;
    // Entries are in code order: the last one not above the position.
    uint32_t low = 0, high = count;
    while (high - low > 1) {
        const uint32_t mid = (low + high) / 2;
        if (entries[2 * mid] <= position) low = mid;
        else high = mid;
    }
    return entries + 2 * low;
}

int32_t DebugInfo_LineNumber(const uint32_t* entry, const char* source, char** file) {
    if (entry == nullptr || source == nullptr || *source == '\0') return -1;
    const size_t length = std::strlen(source);
    size_t at = entry[1] < length ? entry[1] : length - 1;
    int32_t count = 0;
    // A "#line FILE NUMBER" directive at a line's start renumbers the lines
    // after it (NUMBER is the next line's) and names their file.
    auto directive = [&](const char* line, int32_t* number) {
        if (std::strncmp(line, "#line ", 6) != 0) return false;
        const char* p = line + 6;
        while (*p == ' ' || *p == '\t') ++p;
        const char* word = p;
        while (*p != '\0' && *p != ' ' && *p != '\t' && *p != '\n') ++p;
        const char* wordEnd = p;
        while (*p == ' ' || *p == '\t') ++p;
        *number = std::atoi(p);
        if (file != nullptr) {
            const size_t n = static_cast<size_t>(wordEnd - word);
            *file = static_cast<char*>(std::malloc(n + 1));
            std::memcpy(*file, word, n);
            (*file)[n] = '\0';
        }
        return true;
    };
    int32_t number = 0;
    for (;;) {
        if (at == 0) {
            // The text's first line has no line feed before it and may be a directive too.
            return directive(source, &number) ? number + count - 1 : count + 1;
        }
        // One UTF-8 character back.
        do --at;
        while (at > 0 && (static_cast<unsigned char>(source[at]) & 0xC0) == 0x80);
        if (source[at] != '\n') continue;
        if (directive(source + at + 1, &number)) return number + count - 1;
        ++count;
    }
}

bool VM_ErrorPosition(const VMState& s, ErrorCodePosition* out, char** file) {
    *file = nullptr;
    if (s.unit == nullptr) return false;
    *out = ErrorCodePosition{s.unit->name != nullptr ? s.unit->name : "", -1, nullptr, false};
    const uint32_t* entry = DebugInfo_FindEntry(s.unit->lineTable, s.currentPosition + 4);
    const int32_t line = DebugInfo_LineNumber(entry, s.unit->sourceText, file);
    if (line < 0) return true;
    if (*file != nullptr) out->name = *file;
    out->line = line;
    out->sourceLine = DebugInfo_SourceLine(entry, s.unit->sourceText);
    out->hasDebugInfo = true;
    return true;
}

const char* DebugInfo_SourceLine(const uint32_t* entry, const char* source) {
    static char line[256];
    if (entry == nullptr || source == nullptr) return "<unknown source line>";
    // The entry's text offset counted in characters.
    const char* p = source;
    for (uint32_t i = 0; i < entry[1] && *p != '\0'; ++i) {
        ++p;
        while ((static_cast<unsigned char>(*p) & 0xC0) == 0x80) ++p;
    }
    const char* start = p;
    while (start > source && start[-1] != '\n') --start;
    size_t n = 0;
    while (start[n] != '\0' && start[n] != '\r' && start[n] != '\n' && n < sizeof line - 1) ++n;
    std::memcpy(line, start, n);
    line[n] = '\0';
    return line;
}

}  // namespace vm

VMBuffer::~VMBuffer() { vm::VM_ForgetBreakpointsIn(this); }
