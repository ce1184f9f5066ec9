#include "vm/VM_Debug.h"

#include <cstdlib>
#include <cstring>

#include "core/Code_Unit.h"
#include "core/Timing.h"
#include "vm/VM_Buffer.h"
#include "vm/VM_Exec.h"
#include "vm/VM_Format.h"
#include "vm/VM_Fuse.h"
#include "vm/VM_Seams.h"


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

bool VM_DebugBeforeInstruction(VMState& s, uint32_t at) {
    VMDebugState& d = g_VMDebug;
    if (++d.instructionCounter > 20000) {
        d.instructionCounter = 0;
        const uint64_t now = Timing_Now();
        if (now - d.lastService > 500000) {
            d.lastService = now;
            g_VMSeam.debuggerPoll();
        }
    }
    if (d.pauseRequested) {
        d.pauseRequested = false;
        d.stepKind = -1;
        return true;
    }
    if (d.stepKind < 0) return false;
    const char* source = s.unit != nullptr ? s.unit->sourceText : nullptr;
    if (source == nullptr || *source == '\0') return false;
    const int32_t line = LineOf(s, at);
    if (source == d.stepSource && line == d.stepLine) return false;
    if (d.stepKind == 1 && s.callDepth > d.stepDepth) return false;
    if (d.stepKind == 2 && !(s.callDepth <= d.stepDepth && source != d.stepSource)) return false;
    d.stepKind = -1;
    return true;
}

uint8_t* VM_DebugBreak(uint8_t* sp, VMState& s) {
    g_VMSeam.setProfilerPaused(true);
    const uint32_t at = s.currentPosition;
    Breakpoint_RemoveAll();
    if (g_VMDebug.connected) g_VMSeam.debuggerPausedLoop();
    g_VMSeam.setProfilerPaused(false);
    // Run the instruction that was stopped at, as it is now.
    const VMDecoded& d = s.buffer->decoded[at / 4];
    s.position = d.next;
    uint8_t* next = d.word >> 24 == 0xFF && (d.word & 0xffff) == 0 ? sp : d.handler(d.word, sp, s.buffer->code.data() + at + 4, s);
    Breakpoint_InsertAll();
    return next;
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
    for (;;) {
        if (at == 0) return count + 1;
        // One UTF-8 character back.
        do --at;
        while (at > 0 && (static_cast<unsigned char>(source[at]) & 0xC0) == 0x80);
        if (source[at] != '\n') continue;
        if (std::strncmp(source + at + 1, "#line ", 6) == 0) {
            const char* p = source + at + 7;
            while (*p == ' ' || *p == '\t') ++p;
            const char* word = p;
            while (*p != '\0' && *p != ' ' && *p != '\t' && *p != '\n') ++p;
            const char* wordEnd = p;
            while (*p == ' ' || *p == '\t') ++p;
            const int32_t number = std::atoi(p);
            if (file != nullptr) {
                const size_t n = static_cast<size_t>(wordEnd - word);
                *file = static_cast<char*>(std::malloc(n + 1));
                std::memcpy(*file, word, n);
                (*file)[n] = '\0';
            }
            return number + count - 1;
        }
        ++count;
    }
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
